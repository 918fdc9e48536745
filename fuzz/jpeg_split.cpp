// Reads arbitrary bytes with the split JPEG decoder at a scale chosen by the
// first byte. Whatever it decodes is the same on one thread and on two, and
// a file that libjpeg-turbo decodes without a warning it decodes too, to
// within two levels of libjpeg-turbo's pixels.
#include "engine/JpegSplit.h"

#include <turbojpeg.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

using namespace mzrImage;

namespace {

// Scaled pictures above this are skipped: the fuzzer stays fast.
constexpr long long MaxPixels = 4'000'000;

struct Turbo
{
    tjhandle handle = tjInitDecompress();
    ~Turbo() { tjDestroy(handle); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // Mostly the scales it makes; now and then one it must refuse.
    const int eighths = data[0] & 0x80 ? int(data[0] % 11) - 1 : 1 + data[0] % 4;
    const std::span<const std::uint8_t> jpeg(data + 1, size - 1);
    const bool takes = JpegSplitTakes(jpeg, eighths);
    if (eighths < 1 || eighths > 4) {
        if (takes)
            __builtin_trap();
        return 0;
    }
    if (!takes)
        return 0;

    static Turbo turbo;
    int width = 0, height = 0, subsampling = 0, space = 0;
    if (tjDecompressHeader3(turbo.handle, jpeg.data(), (unsigned long)jpeg.size(), &width, &height,
                            &subsampling, &space) != 0)
        return 0;
    const tjscalingfactor scale{eighths, 8};
    const int w = TJSCALED(width, scale), h = TJSCALED(height, scale);
    if (w < 1 || h < 1 || (long long)w * h > MaxPixels)
        return 0;
    const std::size_t bytes = std::size_t(w) * std::size_t(h) * 3;
    std::vector<std::uint8_t> one(bytes), two(bytes), reference(bytes);
    const bool oneOk = DecodeJpegSplit(jpeg, eighths, one.data(), w * 3, w, h, 1);
    const bool twoOk = DecodeJpegSplit(jpeg, eighths, two.data(), w * 3, w, h, 2);
    if (oneOk && twoOk && one != two)
        __builtin_trap();

    // Any warning (data that ends early, a bad code, a restart marker out
    // of turn) makes tjDecompress2 fail with TJERR_WARNING: only a clean
    // decoding is a reference.
    if (tjDecompress2(turbo.handle, jpeg.data(), (unsigned long)jpeg.size(), reference.data(), w,
                      w * 3, h, TJPF_RGB, TJFLAG_ACCURATEDCT) != 0)
        return 0;
    if (!oneOk || !twoOk)
        __builtin_trap();
    for (std::size_t i = 0; i < bytes; ++i)
        if (std::abs(int(one[i]) - int(reference[i])) > 2)
            __builtin_trap();
    return 0;
}
