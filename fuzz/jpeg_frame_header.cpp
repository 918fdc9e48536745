// Reads arbitrary bytes as a JPEG file whose frame header the PDF writer
// needs. Whatever is accepted must be a frame the PDF's DCT filter decodes.
#include "Velmor/print/JpegFrameHeader.h"

#include "MyException.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The reader takes a path: the bytes go into a file in memory.
    static const int fd = ::memfd_create("jpeg", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != ssize_t(size))
        return 0;
    try {
        const JpegFrameHeader header = ReadJpegFrameHeader(path);
        if (header.precision != 8 || (header.components != 1 && header.components != 3) ||
            header.width < 1 || header.height < 1)
            __builtin_trap();
    } catch (const CMyException&) {
    }
    return 0;
}
