// Reads arbitrary bytes with the split JPEG decoder at a scale chosen by the
// first byte. One, two, three, four and eight threads take the same files
// and give the same pixels; a picture is given only where libjpeg, decoding
// at exactly the same eighths/8, reads the file without a warning, and then
// its pixels are libjpeg's within the rounding of another IDCT: a level of
// grey, three of red, green or blue (a level of Cr or Cb comes to 1.4 or
// 1.8, and green takes a part of each).
//
// Decoded in the file's own bytes (DecodeJpegSplitInPlace), it gives the same
// answer and pixels and gives the bytes back as they were.
//
// That libjpeg reads a file cleanly does not mean the split decoder must:
// it leaves some files to libjpeg (an AC value above ten bits, a sum that
// libjpeg's range limit may wrap).
//
// Files small enough to fuzz quickly are decoded in one piece whatever the
// threads; so one input in four is instead a list of changes to the data of
// a file made here, large enough to be cut into eight pieces.
#include "engine/JpegSplit.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include <jpeglib.h>

using namespace mzrImage;

namespace {

// Scaled pictures above this are skipped: the fuzzer stays fast.
constexpr long long MaxPixels = 4'000'000;

struct Reference
{
    bool clean = false; // decoded without an error or a warning
    int width = 0, height = 0;
    bool grey = false;
    std::vector<std::uint8_t> rgb;
};

struct LibJpegError
{
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    bool warned = false;
};

// libjpeg's decoding at exactly eighths/8: accurate IDCT, smooth upsampling.
// Only the header is read when the picture would be too large.
Reference LibJpeg(std::span<const std::uint8_t> jpeg, int eighths)
{
    // Not a local of this frame: what it holds stays known after a jump.
    const auto r = std::make_unique<Reference>();
    jpeg_decompress_struct cinfo{};
    LibJpegError error{};
    cinfo.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = [](j_common_ptr c) {
        std::longjmp(reinterpret_cast<LibJpegError*>(c->err)->jump, 1);
    };
    error.mgr.emit_message = [](j_common_ptr c, int level) {
        if (level < 0)
            reinterpret_cast<LibJpegError*>(c->err)->warned = true;
    };
    jpeg_create_decompress(&cinfo);
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        r->clean = false;
        return std::move(*r);
    }
    jpeg_mem_src(&cinfo, jpeg.data(), (unsigned long)jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = unsigned(eighths);
    cinfo.scale_denom = 8;
    cinfo.out_color_space = JCS_RGB;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_calc_output_dimensions(&cinfo);
    r->width = int(cinfo.output_width);
    r->height = int(cinfo.output_height);
    r->grey = cinfo.num_components == 1;
    if ((long long)r->width * r->height > MaxPixels) {
        jpeg_destroy_decompress(&cinfo);
        return std::move(*r);
    }
    jpeg_start_decompress(&cinfo);
    r->rgb.resize(std::size_t(r->width) * std::size_t(r->height) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row =
            r->rgb.data() + std::size_t(cinfo.output_scanline) * std::size_t(r->width) * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    r->clean = !error.warned;
    return std::move(*r);
}

// A 4:2:0 file of a busy picture, with a restart marker after every MCU row
// or none; about 700 KB, more than eight pieces of 64 KiB.
std::vector<std::uint8_t> LargeFile(bool restarts)
{
    const int width = 1024, height = 768;
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 3);
    std::uint32_t state = 1;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        state = state * 1103515245u + 12345u;
        const int x = int(i / 3 % width), y = int(i / 3 / width);
        pixels[i] = std::uint8_t(40 + x / 6 + y / 6 + ((x / 9 + y / 7) % 2) * 40 + (state >> 26));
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

    const Reference reference = LibJpeg(jpeg, eighths);
    const int w = reference.width, h = reference.height;
    if (w < 1 || h < 1 || (long long)w * h > MaxPixels)
        return;
    const std::size_t bytes = std::size_t(w) * std::size_t(h) * 3;
    std::vector<std::uint8_t> one(bytes), other(bytes);
    const bool oneOk = DecodeJpegSplit(jpeg, eighths, one.data(), w * 3, w, h, 1);
    for (int threads : {2, 3, 4, 8}) {
        const bool ok = DecodeJpegSplit(jpeg, eighths, other.data(), w * 3, w, h, threads);
        if (ok != oneOk || (ok && one != other))
            __builtin_trap();
    }
    // Decoded in the file's own bytes (room after them filled with 0xFF):
    // the same answer and rows, and the bytes given back as they were.
    std::vector<std::uint8_t> file(jpeg.begin(), jpeg.end());
    file.resize(jpeg.size() + kJpegSplitRoom, 0xFF);
    const bool inPlaceOk =
        DecodeJpegSplitInPlace(file, jpeg.size(), eighths, other.data(), w * 3, w, h, 3);
    if (inPlaceOk != oneOk || (oneOk && one != other) ||
        !std::equal(jpeg.begin(), jpeg.end(), file.begin()))
        __builtin_trap();
    if (!oneOk)
        return;
    // A picture only where libjpeg saw nothing wrong.
    if (!reference.clean || reference.rgb.size() != bytes)
        __builtin_trap();
    const int most = reference.grey ? 1 : 3;
    for (std::size_t i = 0; i < bytes; ++i)
        if (std::abs(int(one[i]) - int(reference.rgb[i])) > most)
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
