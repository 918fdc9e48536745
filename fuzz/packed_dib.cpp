// Reads arbitrary bytes as a packed DIB (the clipboard's and the job file's
// form of a bitmap). Whatever is accepted must write back as a DIB that reads
// as the same pixels.
#include "engine/Dib.h"
#include "platform/com/Unknown.h"

#include <cstdint>
#include <cstring>
#include <span>

using namespace mzrImage;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const BitmapData read = ReadPackedDib(std::span<const std::uint8_t>(data, size));
        const BitmapData back = ReadPackedDib(WritePackedDib(read));
        if (back.rgb.size() != read.rgb.size())
            __builtin_trap();
        const auto row = std::size_t(read.rgb.width()) * 3;
        for (int y = 0; y < read.rgb.height(); ++y)
            if (std::memcmp(read.rgb.constScanLine(y), back.rgb.constScanLine(y), row) != 0)
                __builtin_trap();
    } catch (const ComError&) {
    }
    return 0;
}
