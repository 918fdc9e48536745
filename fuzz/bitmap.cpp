// Reads arbitrary bytes as a picture file (every reader the engine has) and
// as the bitmap stream form. Whatever is accepted must survive a round trip
// through the stream form unchanged.
#include "engine/BitmapStream.h"
#include "engine/ImageCodec.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

using namespace mzrImage;

namespace {

bool SamePixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    const auto row = std::size_t(a.width()) * std::size_t(a.depth() / 8);
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), row) != 0)
            return false;
    return true;
}

void CheckRoundTrip(const BitmapData& data)
{
    UnclearedBytes bytes;
    SaveBitmapData(data, bytes);
    ComPtr<IStream> stream = CreateMemoryStream({bytes.begin(), bytes.end()});
    const BitmapData back = LoadBitmapData(stream.get());
    if (!SamePixels(back.rgb, data.rgb) || back.alpha.isNull() != data.alpha.isNull() ||
        (!data.alpha.isNull() && !SamePixels(back.alpha, data.alpha)))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    try {
        if (data[0] & 1) {
            ComPtr<IStream> stream =
                CreateMemoryStream(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
            CheckRoundTrip(LoadBitmapData(stream.get()));
        } else {
            const ImageFileInfo info = ProbeImage(bytes);
            // Bit 1 asks for a DCT-scaled decode, as thumbnails do.
            const Size atLeast = (data[0] & 2) ? Size{16, 16} : Size{};
            CheckRoundTrip(DecodeImage(bytes, info.largest, atLeast));
        }
    } catch (const ComError&) {
    }
    return 0;
}
