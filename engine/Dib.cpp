/*
 * Converts between packed DIB bytes and BitmapData, whose rows run from the top down with three
 * bytes per pixel in the order red, green, blue. Reading checks the header, then the masks, colour
 * table and row bytes against the input's length, and only then allocates the image and fills it.
 * Writing goes the other way and yields one of two layouts, 24-bit colour or 8-bit grey; the BMP
 * writer puts its file header before that result. No state is kept between calls.
 */
#include "engine/Dib.h"

#include "engine/ByteIO.h"
#include "engine/EngineObject.h"

#include <cmath>
#include <cstring>

namespace mzrImage {

namespace {

// The two values of the header's compression field that the reader accepts; the writer stores only
// the first.
constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_BITFIELDS = 3;

[[noreturn]] void Damaged(const char* what)
{
    ThrowEngineError(E_FAIL, GUID_NULL, std::string("The bitmap is damaged: ") + what);
}

// An inch is 0.0254 m, so 3780 pixels per metre give 96.012 dpi. Zero or a negative number counts
// as no resolution and gives 96.
double DpiFromPpm(std::int32_t ppm)
{
    return ppm > 0 ? ppm * 0.0254 : 96.0;
}

// Rounds to the nearest whole number: 96 / 0.0254 is 3779.5, stored as 3780, which is also what a
// dpi of zero or less gets.
std::uint32_t PpmFromDpi(double dpi)
{
    return dpi > 0 ? std::uint32_t(std::lround(dpi / 0.0254)) : 3780;
}

// Counts the zero bits below the lowest set bit: 0x0000FF00 gives 8. The test of mask itself ends
// the loop for a zero mask, which gives 0.
int MaskShift(std::uint32_t mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// The channel scaled to 0..255; masks may be up to 32 bits wide, so the
// product is taken in 64 bits.
std::uint8_t MaskedChannel(std::uint32_t pixel, std::uint32_t mask)
{
    if (!mask)
        return 0;
    const int shift = MaskShift(mask);
    // The largest value the field can hold, so a full field becomes 255. With mask 0x3FF00000 the
    // shift is 20 and max is 1023; a field of 512 gives 512 * 255 / 1023 = 127, rounded down.
    const std::uint64_t max = mask >> shift;
    return std::uint8_t(std::uint64_t((pixel & mask) >> shift) * 255 / max);
}

} // namespace

BitmapData ReadPackedDib(std::span<const std::uint8_t> dib)
{
    if (dib.size() < DibHeaderSize)
        Damaged("the header is short");
    const std::uint8_t* h = dib.data();
    const std::uint32_t headerSize = GetU32(h);
    if (headerSize < DibHeaderSize || headerSize > dib.size())
        Damaged("the header size is wrong");
    const std::int32_t width = std::int32_t(GetU32(h + 4));
    const std::int32_t rawHeight = std::int32_t(GetU32(h + 8));
    const std::uint32_t bits = GetU16(h + 14);
    const std::uint32_t compression = GetU32(h + 16);
    std::uint32_t colors = GetU32(h + 32);
    // INT32_MIN is refused because its magnitude, 2^31, does not fit the 32-bit height that the
    // image is made with.
    if (width < 1 || rawHeight == 0 || rawHeight == INT32_MIN)
        Damaged("the size is wrong");
    const bool topDown = rawHeight < 0;
    const std::int64_t height = topDown ? -std::int64_t(rawHeight) : rawHeight;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        Damaged("unsupported bits per pixel");
    if (compression != BI_RGB && !(compression == BI_BITFIELDS && bits == 32))
        Damaged("unsupported compression");

    std::size_t offset = headerSize;
    std::uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    if (compression == BI_BITFIELDS) {
        // With the 40-byte header the three masks follow it and push the colour table or pixels 12
        // bytes on. Headers of 52 bytes or more hold the masks inside, at byte 40, so offset
        // stays.
        if (headerSize == DibHeaderSize) {
            if (dib.size() < offset + 12)
                Damaged("the colour masks are missing");
            for (int i = 0; i < 3; ++i)
                masks[i] = GetU32(dib.data() + offset + 4 * i);
            offset += 12;
        } else if (headerSize >= 52) {
            for (int i = 0; i < 3; ++i)
                masks[i] = GetU32(h + 40 + 4 * i);
        }
    }
    const std::uint32_t maxColors = bits <= 8 ? (1u << bits) : 0;
    // A count of 0 stands for the full table, such as 16 entries at 4 bits; a count above the
    // maximum is cut to it.
    if (bits <= 8 && (colors == 0 || colors > maxColors))
        colors = maxColors;
    if (bits > 8)
        colors = 0;
    if (dib.size() - offset < std::size_t(colors) * 4)
        Damaged("the colour table is short");
    const std::uint8_t* table = dib.data() + offset;
    offset += std::size_t(colors) * 4;

    // Rounds the row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, which take 16
    // bytes. The 64-bit product cannot overflow for a 32-bit width.
    const std::uint64_t stride = ((std::uint64_t(width) * bits + 31) / 32) * 4;
    // The rows must all be there before anything is allocated.
    if ((dib.size() - offset) / stride < std::uint64_t(height))
        Damaged("the pixel rows are short");
    CheckBitmapSize(width, height);

    BitmapData data;
    data.rgb = NewRgbImage(width, std::int32_t(height));
    data.dpiX = DpiFromPpm(std::int32_t(GetU32(h + 24)));
    data.dpiY = DpiFromPpm(std::int32_t(GetU32(h + 28)));
    const std::uint8_t* pixels = dib.data() + offset;
    for (std::int64_t y = 0; y < height; ++y) {
        // Bottom-up data stores the last row first, so image row 0 is read from stored row height
        // - 1.
        const std::uint8_t* s = pixels + stride * std::uint64_t(topDown ? y : height - 1 - y);
        std::uint8_t* d = data.rgb.scanLine(int(y));
        for (std::int32_t x = 0; x < width; ++x, d += 3) {
            switch (bits) {
            case 24:
                d[0] = s[3 * x + 2];
                d[1] = s[3 * x + 1];
                d[2] = s[3 * x];
                break;
            case 32: {
                const std::uint32_t p = GetU32(s + 4 * x);
                d[0] = MaskedChannel(p, masks[0]);
                d[1] = MaskedChannel(p, masks[1]);
                d[2] = MaskedChannel(p, masks[2]);
                break;
            }
            default: {
                const std::uint32_t perByte = 8 / bits;
                const std::uint32_t byte = s[std::uint32_t(x) / perByte];
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 reads byte 1 with
                // shift 8 - 4 * 2 = 0, the low half; x = 2 reads the same byte with shift 4.
                const std::uint32_t shift = 8 - bits * (std::uint32_t(x) % perByte + 1);
                const std::uint32_t index = (byte >> shift) & ((1u << bits) - 1);
                // A short colour table is allowed, so an index past its end must not reach the
                // table; such a pixel becomes black.
                if (index >= colors) {
                    d[0] = d[1] = d[2] = 0;
                } else {
                    d[0] = table[4 * index + 2];
                    d[1] = table[4 * index + 1];
                    d[2] = table[4 * index];
                }
            }
            }
        }
    }
    return data;
}

std::vector<std::uint8_t> WritePackedDib(const BitmapData& data, bool grey)
{
    const std::int32_t width = data.rgb.width(), height = data.rgb.height();
    const std::uint32_t bits = grey ? 8 : 24;
    const std::uint32_t stride = ((std::uint32_t(width) * bits + 31) / 32) * 4;
    const std::uint32_t colors = grey ? 256 : 0;
    std::vector<std::uint8_t> out;
    out.reserve(DibHeaderSize + colors * 4 + std::size_t(stride) * std::size_t(height));
    ByteWriter w(out);
    w.U32(DibHeaderSize);
    w.U32(std::uint32_t(width));
    w.U32(std::uint32_t(height));
    w.U16(1);
    w.U16(bits);
    w.U32(BI_RGB);
    w.U32(stride * std::uint32_t(height));
    w.U32(PpmFromDpi(data.dpiX));
    w.U32(PpmFromDpi(data.dpiY));
    w.U32(colors);
    w.U32(0);
    // Each entry has equal blue, green and red, such as 0x00808080 for 128, so a grey pixel's byte
    // is its own table index.
    for (std::uint32_t i = 0; i < colors; ++i)
        w.U32(i | (i << 8) | (i << 16));
    const std::size_t rows = out.size();
    // Filling with zeros first leaves the padding at the end of each row zero, as the loop below
    // writes only the pixels.
    out.resize(rows + std::size_t(stride) * std::size_t(height), 0);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* s = data.rgb.constScanLine(y);
        std::uint8_t* d = out.data() + rows + std::size_t(stride) * std::size_t(height - 1 - y);
        for (std::int32_t x = 0; x < width; ++x, s += 3) {
            if (grey) {
                *d++ = Luma(s);
            } else {
                *d++ = s[2];
                *d++ = s[1];
                *d++ = s[0];
            }
        }
    }
    return out;
}

std::vector<std::uint8_t> WriteBmpFile(const BitmapData& data, bool grey)
{
    const std::vector<std::uint8_t> dib = WritePackedDib(data, grey);
    std::vector<std::uint8_t> out;
    out.reserve(14 + dib.size());
    ByteWriter w(out);
    w.U8('B');
    w.U8('M');
    w.U32(std::uint32_t(14 + dib.size()));
    w.U32(0);
    // Where the pixels start in the file: 54 for colour, or 1078 for grey, whose table takes 256 *
    // 4 bytes.
    w.U32(14 + DibHeaderSize + (grey ? 1024 : 0));
    w.Bytes(dib.data(), dib.size());
    return out;
}

} // namespace mzrImage
