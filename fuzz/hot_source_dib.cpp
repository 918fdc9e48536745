// Reads arbitrary bytes as a picture handed over by capture software: the
// header check must never describe more bytes than arrived, and what it
// passes is read by the engine's DIB reader without reading past it.
#include "Velmor/images/HotSource.h"
#include "engine/Dib.h"
#include "platform/com/Unknown.h"

#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const HotDibCheck check = CheckHotDib(std::span<const std::uint8_t>(data, size));
    if (!check.Ok())
        return 0;
    if (check.byteCount > size)
        __builtin_trap();
    // A copy of exactly the described bytes, so that a read past them is seen.
    const std::vector<std::uint8_t> block(data, data + check.byteCount);
    try {
        (void)mzrImage::ReadPackedDib(block);
    } catch (const ComError&) {
    }
    return 0;
}
