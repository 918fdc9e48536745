// Reads arbitrary bytes with the split JPEG decoder at a scale chosen by the
// first byte. One thread and two take the same files and give the same
// pixels; where libjpeg-turbo decodes the file without a warning, those are
// its pixels within the rounding of another IDCT: two levels of grey, three
// of red or blue (where a level of Cr or Cb comes to 1.4 or 1.8).
//
// That libjpeg-turbo reads a file cleanly does not mean the split decoder
// must: libjpeg-turbo passes over some data the standard forbids (an AC
// value above ten bits), which the split decoder leaves to it.
//
// Files small enough to fuzz quickly are decoded in one piece whatever the
// threads; so one input in four is instead a list of changes to the data of
// a file made here, large enough to be cut between two threads.
#include "engine/JpegSplit.h"

#include <turbojpeg.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include <jpeglib.h>

using namespace mzrImage;

namespace {

// Scaled pictures above this are skipped: the fuzzer stays fast.
constexpr long long MaxPixels = 4'000'000;

struct Turbo
{
    tjhandle handle = tjInitDecompress();
    ~Turbo() { tjDestroy(handle); }
};

// A 4:2:0 file of a busy picture, with a restart marker after every MCU row
// or none; about 300 KB.
std::vector<std::uint8_t> LargeFile(bool restarts)
{
    const int width = 640, height = 480;
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 3);
    std::uint32_t state = 1;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        state = state * 1103515245u + 12345u;
        const int x = int(i / 3 % width), y = int(i / 3 / width);
        pixels[i] = std::uint8_t(40 + x / 4 + y / 5 + ((x / 9 + y / 7) % 2) * 40 + (state >> 27));
    }
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 97, TRUE);
    cinfo.restart_in_rows = restarts ? 1 : 0;
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < height; ++y) {
        JSAMPROW row = pixels.data() + std::size_t(y) * width * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// The large file with changes, each four bytes of the input: where (three
// bytes, taken within the file's last 95 %, its data) and what to XOR there.
std::vector<std::uint8_t> Changed(std::span<const std::uint8_t> changes, bool restarts)
{
    static const std::vector<std::uint8_t> plain = LargeFile(false), marked = LargeFile(true);
    std::vector<std::uint8_t> jpeg = restarts ? marked : plain;
    const std::size_t from = jpeg.size() / 20, span = jpeg.size() - from;
    for (std::size_t i = 0; i + 4 <= changes.size() && i < 64; i += 4) {
        const std::size_t at =
            (std::size_t(changes[i]) << 16 | std::size_t(changes[i + 1]) << 8 | changes[i + 2]) %
            span;
        jpeg[from + at] ^= changes[i + 3];
    }
    return jpeg;
}

void Check(std::span<const std::uint8_t> jpeg, int eighths)
{
    const bool takes = JpegSplitTakes(jpeg, eighths);
    if (eighths < 1 || eighths > 4) {
        if (takes)
            __builtin_trap();
        return;
    }
    if (!takes)
        return;

    static Turbo turbo;
    int width = 0, height = 0, subsampling = 0, space = 0;
    if (tjDecompressHeader3(turbo.handle, jpeg.data(), (unsigned long)jpeg.size(), &width, &height,
                            &subsampling, &space) != 0)
        return;
    const tjscalingfactor scale{eighths, 8};
    const int w = TJSCALED(width, scale), h = TJSCALED(height, scale);
    if (w < 1 || h < 1 || (long long)w * h > MaxPixels)
        return;
    const std::size_t bytes = std::size_t(w) * std::size_t(h) * 3;
    std::vector<std::uint8_t> one(bytes), two(bytes), reference(bytes);
    const bool oneOk = DecodeJpegSplit(jpeg, eighths, one.data(), w * 3, w, h, 1);
    const bool twoOk = DecodeJpegSplit(jpeg, eighths, two.data(), w * 3, w, h, 2);
    if (oneOk != twoOk || (oneOk && one != two))
        __builtin_trap();

    // Any warning (data that ends early, a bad code, a restart marker out
    // of turn) makes tjDecompress2 fail with TJERR_WARNING: only a clean
    // decoding is a reference.
    if (!oneOk || tjDecompress2(turbo.handle, jpeg.data(), (unsigned long)jpeg.size(),
                                reference.data(), w, w * 3, h, TJPF_RGB, TJFLAG_ACCURATEDCT) != 0)
        return;
    const int most = subsampling == TJSAMP_GRAY ? 2 : 3;
    for (std::size_t i = 0; i < bytes; ++i)
        if (std::abs(int(one[i]) - int(reference[i])) > most)
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if ((data[0] & 0xC0) == 0x40) {
        Check(Changed(rest, data[0] & 0x20), 1 + data[0] % 4);
        return 0;
    }
    // Mostly the scales it makes; now and then one it must refuse.
    Check(rest, data[0] & 0x80 ? int(data[0] % 11) - 1 : 1 + data[0] % 4);
    return 0;
}
