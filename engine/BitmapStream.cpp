#include "engine/BitmapStream.h"

#include "engine/ByteIO.h"
#include "engine/EngineObject.h"
#include "engine/PersistStream.h"
#include "engine/UnclearedBytes.h"
#include "platform/sync/ParallelRows.h"

// The buffer-less compression below writes the same bytes as one call
// over the whole plane, a piece at a time.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <utility>

namespace mzrImage {

namespace {

constexpr std::uint16_t FlagAlpha = 1;
constexpr int ZstdLevel = 1;
constexpr std::uint32_t FixedPart = 4 + 4 + 8 + 8 + 4;

[[noreturn]] void Damaged(const char* what)
{
    ThrowEngineError(STG_E_INVALIDHEADER, GUID_NULL,
                     std::string("The stored bitmap is damaged: ") + what);
}

// The rows filtered or unpacked: every byte is written, so growing it
// clears nothing.
UnclearedBytes& Scratch()
{
    thread_local UnclearedBytes buffer;
    return buffer;
}

// Rows between two reports of progress while rows are filtered.
constexpr int RowsPerReport = 256;
// Bytes packed or unpacked between two reports of progress: whole blocks of
// zstd's (128 KiB), so that packing in pieces changes no byte.
constexpr std::size_t BytesPerReport = std::size_t(64) << 17;

// Rows of `channels` bytes a pixel, each byte minus its left neighbour's.
void FilterRows(const QImage& image, int channels, UnclearedBytes& out,
                const WorkProgress& progress)
{
    const std::size_t row = std::size_t(image.width()) * std::size_t(channels);
    out.resize(row * std::size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        if (progress && y % RowsPerReport == 0)
            progress(double(y) / image.height());
        const std::uint8_t* s = image.constScanLine(y);
        std::uint8_t* d = out.data() + row * std::size_t(y);
        for (int c = 0; c < channels && std::size_t(c) < row; ++c)
            d[c] = s[c];
        for (std::size_t i = std::size_t(channels); i < row; ++i)
            d[i] = std::uint8_t(s[i] - s[i - std::size_t(channels)]);
    }
}

// One row undone: each byte plus the same channel's byte of the pixel to
// its left, as it comes out.
void UnfilterRow(const std::uint8_t* s, std::uint8_t* d, std::size_t row, int channels)
{
    std::size_t i = 0;
#ifdef __SSE2__
    if (channels == 3) {
        // A colour pixel at a time, its sum carried in a register: four
        // bytes read and written, the fourth being the next pixel's, which
        // its own turn writes again. The last pixel is left to the bytes
        // below, so that nothing is touched beyond the row.
        __m128i sum = _mm_setzero_si128();
        for (std::size_t left = row / 3; left > 1; --left, i += 3) {
            std::int32_t bytes;
            std::memcpy(&bytes, s + i, 4);
            sum = _mm_add_epi8(sum, _mm_cvtsi32_si128(bytes));
            bytes = _mm_cvtsi128_si32(sum);
            std::memcpy(d + i, &bytes, 4);
        }
    }
#endif
    for (; i < std::size_t(channels) && i < row; ++i)
        d[i] = s[i];
    for (; i < row; ++i)
        d[i] = std::uint8_t(s[i] + d[i - std::size_t(channels)]);
}

// Rows stand alone: they are undone on every core, in bands of rows between
// which progress is told on the calling thread.
void UnfilterRows(const std::uint8_t* in, int channels, QImage& image, const WorkProgress& progress)
{
    const std::size_t row = std::size_t(image.width()) * std::size_t(channels);
    const int height = image.height();
    image.detach();
    const auto rows = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            UnfilterRow(in + row * std::size_t(y), image.scanLine(y), row, channels);
    };
    const int band = progress ? RowsPerReport : std::max(height, 1);
    for (int first = 0; first < height; first += band) {
        if (progress)
            progress(double(first) / height);
        const int last = std::min(height, first + band);
        threading::ParallelRows(last - first,
                                [&](int y0, int y1) { rows(first + y0, first + y1); });
    }
}

// One zstd frame of the bytes at `level`, written a piece at a time with the
// parameters one call over all of them would choose: the same bytes.
std::size_t Compress(ZSTD_CCtx* ctx, std::uint8_t* out, std::size_t capacity,
                     const UnclearedBytes& in, const WorkProgress& progress)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const ZSTD_parameters params = ZSTD_getParams(ZstdLevel, in.size(), 0);
    std::size_t written = ZSTD_compressBegin_advanced(ctx, nullptr, 0, params, in.size());
    if (ZSTD_isError(written))
        return written;
    written = 0;
    for (std::size_t at = 0;; at += BytesPerReport) {
        if (progress)
            progress(in.empty() ? 0 : double(at) / double(in.size()));
        const std::size_t n = std::min(BytesPerReport, in.size() - at);
        const bool last = at + n == in.size();
        const std::size_t piece =
            last ? ZSTD_compressEnd(ctx, out + written, capacity - written, in.data() + at, n)
                 : ZSTD_compressContinue(ctx, out + written, capacity - written, in.data() + at, n);
        if (ZSTD_isError(piece))
            return piece;
        written += piece;
        if (last)
            return written;
    }
#pragma GCC diagnostic pop
}

void AppendPlane(const QImage& image, int channels, UnclearedBytes& out,
                 const WorkProgress& progress, double from, double to)
{
    thread_local std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> ctx(ZSTD_createCCtx(),
                                                                          ZSTD_freeCCtx);
    UnclearedBytes& filtered = Scratch();
    const double filteredAt = from + (to - from) * 0.2;
    FilterRows(image, channels, filtered, PartOf(progress, from, filteredAt));
    const std::size_t at = out.size();
    const std::size_t bound = ZSTD_compressBound(filtered.size());
    // Room for the frame, not cleared: zstd writes what it uses.
    out.resize(at + 4 + bound);
    const std::size_t n =
        Compress(ctx.get(), out.data() + at + 4, bound, filtered, PartOf(progress, filteredAt, to));
    if (ZSTD_isError(n) || n > 0xFFFFFFFFu)
        ThrowEngineError(E_FAIL, GUID_NULL, "The bitmap cannot be compressed");
    SetU32(out.data() + at, std::uint32_t(n));
    out.resize(at + 4 + n);
}

class Reader
{
public:
    Reader(const UnclearedBytes& b) : m_b(b) {}
    const std::uint8_t* Take(std::size_t n)
    {
        if (m_b.size() - m_Pos < n)
            Damaged("it ends early");
        const std::uint8_t* p = m_b.data() + m_Pos;
        m_Pos += n;
        return p;
    }
    std::uint32_t U32() { return GetU32(Take(4)); }
    double F64()
    {
        const std::uint8_t* p = Take(8);
        const std::uint64_t v = std::uint64_t(GetU32(p)) | (std::uint64_t(GetU32(p + 4)) << 32);
        return std::bit_cast<double>(v);
    }
    bool AtEnd() const { return m_Pos == m_b.size(); }

private:
    const UnclearedBytes& m_b;
    std::size_t m_Pos = 0;
};

// Unpacks a plane of width x height pixels of `channels` bytes into plain.
// A zstd block of at most 128 KiB takes at least 4 bytes, which bounds what
// a size can claim.
void ReadPlane(Reader& r, std::int32_t width, std::int32_t height, int channels,
               UnclearedBytes& plain, const WorkProgress& progress)
{
    thread_local std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> ctx(ZSTD_createDCtx(),
                                                                          ZSTD_freeDCtx);
    const std::uint32_t size = r.U32();
    const std::uint8_t* packed = r.Take(size);
    const std::uint64_t expected =
        std::uint64_t(width) * std::uint64_t(channels) * std::uint64_t(height);
    if (ZSTD_getFrameContentSize(packed, size) != expected ||
        expected > std::uint64_t(size) * 32768 + 131072)
        Damaged("the pixel data has the wrong size");
    plain.resize(expected);
    ZSTD_DCtx_reset(ctx.get(), ZSTD_reset_session_only);
    ZSTD_outBuffer out{plain.data(), plain.size(), 0};
    ZSTD_inBuffer in{packed, 0, 0};
    std::size_t left = 1;
    while (left != 0) {
        if (progress)
            progress(plain.empty() ? 0 : double(out.pos) / double(plain.size()));
        const std::size_t inAt = in.pos, outAt = out.pos;
        in.size = std::min<std::size_t>(size, in.pos + BytesPerReport);
        left = ZSTD_decompressStream(ctx.get(), &out, &in);
        // Stuck: no byte read and none written.
        if (ZSTD_isError(left) || (left != 0 && in.pos == inAt && out.pos == outAt))
            Damaged("the pixel data is unreadable");
    }
    if (out.pos != expected || in.pos != size)
        Damaged("the pixel data is unreadable");
}

// The bytes after the stream's position, when it can tell them.
std::optional<std::uint64_t> BytesLeft(IStream* stream)
{
    std::uint64_t at = 0;
    STATSTG st;
    if (FAILED(stream->Seek(0, STREAM_SEEK_CUR, &at)) ||
        FAILED(stream->Stat(&st, STATFLAG_NONAME)) || st.cbSize < at)
        return std::nullopt;
    return st.cbSize - at;
}

// An image of the size and format: the offered one when it fits and is not
// shared, else a new one.
QImage ImageFor(QImage* offered, std::int32_t width, std::int32_t height, int channels)
{
    const QImage::Format format = channels == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8;
    if (offered && offered->format() == format && offered->width() == width &&
        offered->height() == height && offered->isDetached())
        return std::exchange(*offered, QImage());
    return channels == 3 ? NewRgbImage(width, height) : NewGreyImage(width, height);
}

} // namespace

void SaveBitmapData(const BitmapData& data, UnclearedBytes& out, const WorkProgress& progress)
{
    const std::size_t start = out.size();
    BasicByteWriter<UnclearedBytes> w(out);
    const bool alpha = !data.IsEmpty() && !data.alpha.isNull();
    w.U16(BitmapStreamVersion);
    w.U16(alpha ? FlagAlpha : 0);
    w.U32(0); // length: patched below
    w.U32(std::uint32_t(data.rgb.width()));
    w.U32(std::uint32_t(data.rgb.height()));
    w.U32(std::uint32_t(std::bit_cast<std::uint64_t>(data.dpiX)));
    w.U32(std::uint32_t(std::bit_cast<std::uint64_t>(data.dpiX) >> 32));
    w.U32(std::uint32_t(std::bit_cast<std::uint64_t>(data.dpiY)));
    w.U32(std::uint32_t(std::bit_cast<std::uint64_t>(data.dpiY) >> 32));
    w.U32(data.transparent);
    if (!data.IsEmpty()) {
        // The alpha plane is a third of the colour planes' size.
        const double rgbPart = alpha ? 0.75 : 1;
        AppendPlane(data.rgb, 3, out, progress, 0, rgbPart);
        if (alpha)
            AppendPlane(data.alpha, 1, out, progress, rgbPart, 1);
    }
    const std::size_t length = out.size() - start - 8;
    if (length > 0xFFFFFFFFu)
        ThrowEngineError(E_OUTOFMEMORY, GUID_NULL, "The bitmap is too large to store");
    SetU32(out.data() + start + 4, std::uint32_t(length));
}

BitmapData LoadBitmapData(IStream* stream, BitmapData* reuse, const WorkProgress& progress)
{
    if (!stream)
        ThrowEngineError(E_POINTER, GUID_NULL);
    std::uint8_t head[8];
    CheckHr(ReadExact(stream, head, 8));
    if (GetU16(head) >> 8 != BitmapStreamVersion >> 8)
        Damaged("unknown version");
    const std::uint32_t flags = GetU16(head + 2);
    const std::uint32_t length = GetU32(head + 4);
    if (length < FixedPart)
        Damaged("the length is wrong");
    // A length beyond the stream's end fails before it is allocated: at once
    // when the stream tells its size, else by reading in steps that grow with
    // what has been read (up to a bound, to tell progress), so that the memory
    // taken stays within twice the bytes present.
    const auto left = BytesLeft(stream);
    if (left && length > *left)
        Damaged("it ends early");
    // The body is read straight into the buffer's bytes, never cleared
    // first; a stream that tells its size has room made for it at once.
    thread_local UnclearedBytes body;
    body.clear();
    if (left)
        body.reserve(length);
    std::uint32_t step = 1 << 16;
    const WorkProgress reading = PartOf(progress, 0, 0.1);
    while (body.size() < length) {
        if (reading)
            reading(double(body.size()) / length);
        const std::uint32_t n = std::min<std::uint32_t>(step, length - std::uint32_t(body.size()));
        const std::size_t at = body.size();
        body.resize(at + n);
        if (FAILED(ReadExact(stream, body.data() + at, n)))
            Damaged("it ends early");
        step = std::uint32_t(std::min<std::size_t>(body.size(), BytesPerReport));
    }
    Reader r(body);
    const std::int32_t width = std::int32_t(r.U32());
    const std::int32_t height = std::int32_t(r.U32());
    BitmapData data;
    data.dpiX = r.F64();
    data.dpiY = r.F64();
    data.transparent = r.U32();
    if (!std::isfinite(data.dpiX) || !std::isfinite(data.dpiY))
        Damaged("the resolution is wrong");
    const bool pixels = width != 0 || height != 0;
    const bool alpha = pixels && (flags & FlagAlpha);
    thread_local UnclearedBytes alphaPlain;
    if (pixels) {
        if (width < 1 || height < 1)
            Damaged("the size is wrong");
        CheckBitmapSize(width, height);
        ReadPlane(r, width, height, 3, Scratch(), PartOf(progress, 0.1, alpha ? 0.55 : 0.7));
        if (alpha)
            ReadPlane(r, width, height, 1, alphaPlain, PartOf(progress, 0.55, 0.7));
    }
    if (!r.AtEnd())
        Damaged("the length is wrong");
    // Everything is read and checked: only now are offered buffers taken.
    if (pixels) {
        data.rgb = ImageFor(reuse ? &reuse->rgb : nullptr, width, height, 3);
        UnfilterRows(Scratch().data(), 3, data.rgb, PartOf(progress, 0.7, alpha ? 0.925 : 1));
        if (alpha) {
            data.alpha = ImageFor(reuse ? &reuse->alpha : nullptr, width, height, 1);
            UnfilterRows(alphaPlain.data(), 1, data.alpha, PartOf(progress, 0.925, 1));
        }
    }
    return data;
}

} // namespace mzrImage
