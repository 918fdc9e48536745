#include "engine/ImageCodec.h"

#include "engine/ByteIO.h"
#include "engine/Dib.h"
#include "engine/EngineObject.h"
#include "engine/RasterOps.h"
#include "platform/icm/ColorTransform.h"
#include "engine/IccEmbedding.h"
#include "engine/JpegBands.h"
#include "engine/JpegSplit.h"
#include "platform/icm/IccProfile.h"
#include "platform/storage/SafeSave.h"
#include "platform/storage/StorageErrors.h"
#include "platform/sync/ParallelRows.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <libexif/exif-data.h>
#include <tiffio.h>
#include <turbojpeg.h>
// After cstdio, which it needs.
#include <cstdio>
#include <jpeglib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

namespace mzrImage {

namespace {

[[noreturn]] void Damaged(const std::string& what)
{
    ThrowEngineError(E_FAIL, GUID_NULL, "The picture file cannot be read: " + what);
}

// How many pixels a byte of a file can honestly hold is bounded by the densest
// file its format's encoders make of a flat picture; each reader names its
// format's figure below. Any file may hold a megapixel, whatever its size.
//
// Formats without a figure of their own: deflate, the best of the common
// compressions, packs at most 1032 bytes into one; at one bit a pixel that is
// about 8,200 pixels a byte.
constexpr double AnyPixelsPerByte = 8192;

std::int64_t HonestPixels(std::size_t bytes, double pixelsPerByte)
{
    const double honest = double(bytes) * pixelsPerByte + double(1 << 20);
    return honest >= double(MaxBitmapPixels) ? MaxBitmapPixels : std::int64_t(honest);
}

void CheckHonestSize(std::int64_t width, std::int64_t height, std::size_t bytes,
                     double pixelsPerByte)
{
    if (width < 1 || height < 1)
        Damaged("the picture has no pixels");
    if (width * height > HonestPixels(bytes, pixelsPerByte))
        Damaged("the size in the header (" + std::to_string(width) + " x " +
                std::to_string(height) + ") does not fit the file");
    CheckBitmapSize(width, height);
}

bool IsJpeg(std::span<const std::uint8_t> b)
{
    return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

bool IsTiff(std::span<const std::uint8_t> b)
{
    return b.size() >= 4 &&
           ((b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0) ||
            (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43)));
}

// Up to `count` bytes of the file at `offset`; fewer only at its end or on
// a read error.
std::size_t ReadAt(int fd, std::uint64_t offset, std::uint8_t* out, std::size_t count)
{
    std::size_t total = 0;
    while (total < count) {
        const ssize_t n = ::pread(fd, out + total, count - total, off_t(offset + total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += std::size_t(n);
    }
    return total;
}

// Opens a regular file for reading (never waiting on a FIFO or a device) and
// gives its size; throws STG_E_FILENOTFOUND, STG_E_ACCESSDENIED or, for a
// file of more than 4 GB, STG_E_READFAULT.
int OpenToRead(const std::string& path, std::uint64_t& size)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st
    {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool missing = fd < 0 && (errno == ENOENT || errno == ENOTDIR);
        if (fd >= 0)
            ::close(fd);
        ThrowEngineError(missing ? STG_E_FILENOTFOUND : STG_E_ACCESSDENIED, GUID_NULL,
                         "The file " + path + " cannot be opened");
    }
    if (st.st_size > (off_t(1) << 32)) {
        ::close(fd);
        ThrowEngineError(STG_E_READFAULT, GUID_NULL, "The file " + path + " is too large");
    }
    size = std::uint64_t(st.st_size);
    return fd;
}

double DpiFromUnits(int unit, double value)
{
    if (value <= 0 || !std::isfinite(value))
        return 96;
    return unit == 3 ? value * 2.54 : value;
}

// --- JPEG -------------------------------------------------------------------

struct TjHandle
{
    explicit TjHandle(bool compress) : h(compress ? tjInitCompress() : tjInitDecompress())
    {
        if (!h)
            ThrowEngineError(E_OUTOFMEMORY, GUID_NULL, "The JPEG codec cannot start");
    }
    ~TjHandle() { tjDestroy(h); }
    TjHandle(const TjHandle&) = delete;
    TjHandle& operator=(const TjHandle&) = delete;
    tjhandle h;
};

// One decompressor per thread: a fresh one allocates its row buffers anew,
// which costs more than decoding a small picture. One that failed is not used
// again: a header read that stops at a marker the codec does not know leaves
// the decompressor refusing every later picture with the same message, which
// on a pool thread would refuse sound files of later imports at random.
std::unique_ptr<TjHandle>& ThreadDecompressor()
{
    thread_local std::unique_ptr<TjHandle> tj;
    return tj;
}

tjhandle Decompressor()
{
    std::unique_ptr<TjHandle>& tj = ThreadDecompressor();
    if (!tj)
        tj = std::make_unique<TjHandle>(false);
    return tj->h;
}

// The codec's message for the thread's decompressor, which is then dropped.
std::string DecompressorFailure(tjhandle h)
{
    std::string why = tjGetErrorStr2(h);
    ThreadDecompressor().reset();
    return why;
}

// A profile embedded in APP2 markers: "ICC_PROFILE", a 0, the chunk's number
// (from 1) and the count of chunks, then the chunk. Gives the chunks joined in
// order, or nothing when one is missing, repeated or numbered wrongly.
class JpegIccChunks
{
public:
    void Add(std::span<const std::uint8_t> marker)
    {
        static constexpr char Tag[] = "ICC_PROFILE";
        if (marker.size() < sizeof Tag + 2 || std::memcmp(marker.data(), Tag, sizeof Tag) != 0)
            return;
        const int number = marker[sizeof Tag], count = marker[sizeof Tag + 1];
        if (m_Count == 0)
            m_Count = count;
        if (number < 1 || number > count || count != m_Count) {
            m_Bad = true;
            return;
        }
        m_Chunks.emplace_back(number, marker.subspan(sizeof Tag + 2));
    }
    std::vector<std::uint8_t> Joined() const
    {
        auto chunks = m_Chunks;
        std::sort(chunks.begin(), chunks.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::uint8_t> bytes;
        if (m_Bad || int(chunks.size()) != m_Count)
            return bytes;
        for (int i = 0; i < m_Count; ++i) {
            if (chunks[std::size_t(i)].first != i + 1)
                return {};
            const auto chunk = chunks[std::size_t(i)].second;
            bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        }
        return bytes;
    }

private:
    std::vector<std::pair<int, std::span<const std::uint8_t>>> m_Chunks;
    int m_Count = 0;
    bool m_Bad = false;
};

struct JpegHeader
{
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    bool progressive = false;
    bool arithmetic = false;
    bool adobe = false; // an Adobe APP14 marker
    double dpiX = 96, dpiY = 96;
    // The embedded colour profile, in the bytes read.
    JpegIccChunks icc;

    bool Cmyk() const { return colorspace == TJCS_CMYK || colorspace == TJCS_YCCK; }
};

// Pixels a byte of a JPEG can honestly hold. Huffman coding spends at least a
// bit on every 8 x 8 block: the densest files encoders make of a flat picture
// hold 255 pixels a byte (grey, baseline, optimised tables: two bits a block;
// progressive ones 170), and a progressive grey file that codes nothing but
// each block's DC in one bit would hold 512. Arithmetic coding has no such
// floor (a flat 16-megapixel grey picture takes 125 bytes); such files are
// rare, and get the bound of any format rather than one that would let a few
// kilobytes claim the largest picture.
constexpr double JpegHuffmanPixelsPerByte = 1024;
constexpr double JpegArithmeticPixelsPerByte = AnyPixelsPerByte;

double JpegPixelsPerByte(const JpegHeader& header)
{
    return header.arithmetic ? JpegArithmeticPixelsPerByte : JpegHuffmanPixelsPerByte;
}

JpegHeader ReadJpegHeader(tjhandle h, std::span<const std::uint8_t> b)
{
    JpegHeader header;
    if (tjDecompressHeader3(h, b.data(), static_cast<unsigned long>(b.size()), &header.width,
                            &header.height, &header.subsamp, &header.colorspace) != 0)
        Damaged(DecompressorFailure(h));
    // Walk the markers up to the frame header for the density, the kind and
    // the colour profile.
    std::size_t i = 2;
    while (i + 4 <= b.size() && b[i] == 0xFF) {
        const std::uint8_t m = b[i + 1];
        const std::size_t len = (std::size_t(b[i + 2]) << 8) | b[i + 3];
        if (m == 0xE0 && len >= 14 && i + 2 + len <= b.size() &&
            std::memcmp(&b[i + 4], "JFIF", 5) == 0) {
            const int unit = b[i + 11];
            const int x = (b[i + 12] << 8) | b[i + 13], y = (b[i + 14] << 8) | b[i + 15];
            if (unit == 1 || unit == 2) {
                header.dpiX = DpiFromUnits(unit + 1, x);
                header.dpiY = DpiFromUnits(unit + 1, y);
            }
        }
        if (m == 0xEE && len >= 14 && i + 2 + len <= b.size() &&
            std::memcmp(&b[i + 4], "Adobe", 5) == 0)
            header.adobe = true;
        if (m == 0xE2 && len >= 2 && i + 2 + len <= b.size())
            header.icc.Add(b.subspan(i + 4, len - 2));
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            header.progressive = (m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE);
            header.arithmetic = m >= 0xC9;
            break;
        }
        i += 2 + len;
    }
    return header;
}

// The smallest DCT scaling that keeps both sides at least `atLeast`.
tjscalingfactor JpegScale(int width, int height, Size atLeast)
{
    tjscalingfactor best{1, 1};
    if (atLeast.cx <= 0 && atLeast.cy <= 0)
        return best;
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    std::int64_t bestPixels = std::int64_t(width) * height;
    for (int i = 0; i < count; ++i) {
        const tjscalingfactor f = factors[i];
        if (f.num > f.denom)
            continue;
        const int w = TJSCALED(width, f), h = TJSCALED(height, f);
        if (w >= atLeast.cx && h >= atLeast.cy && std::int64_t(w) * h < bestPixels) {
            best = f;
            bestPixels = std::int64_t(w) * h;
        }
    }
    return best;
}

// The transform from a picture's embedded CMYK profile to sRGB; null when
// there is none, or the bytes are no CMYK profile Little CMS can use. There is
// no default CMYK profile: pictures without one are converted naively.
std::shared_ptr<icm::ColorTransform> CmykTransform(std::span<const std::uint8_t> icc)
{
    if (icc.empty())
        return nullptr;
    HRESULT hr = S_OK;
    const auto profile = icm::ColorProfile::FromBytes(icc, &hr);
    if (!profile || profile->ColorSpace() != icm::IccSig("CMYK"))
        return nullptr;
    return icm::TransformCache::Instance().Get(profile, icm::PixelFormat::Cmyk32,
                                               icm::ColorProfile::Srgb(), icm::PixelFormat::Rgb24,
                                               icm::kIntentPerceptual, nullptr, &hr);
}

// The one place where CMYK pixels become RGB: rows of width pixels, through
// the picture's profile when it has one, else naively, ink by ink. Files with
// Adobe's marker store the inks inverted (255 = no ink), as Adobe's programs
// write them; others store them plain. Inverted inks are turned plain in
// place before a transform.
void CmykToRgb(std::uint8_t* cmyk, std::size_t cmykStride, std::uint8_t* rgb, std::size_t rgbStride,
               int width, int height, bool inverted, const icm::ColorTransform* transform)
{
    if (transform) {
        if (inverted)
            for (int y = 0; y < height; ++y)
                for (std::uint8_t *p = cmyk + std::size_t(y) * cmykStride, *end = p + width * 4;
                     p != end; ++p)
                    *p = std::uint8_t(255 - *p);
        transform->Apply(cmyk, cmykStride, rgb, rgbStride, width, height);
        return;
    }
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = cmyk + std::size_t(y) * cmykStride;
        std::uint8_t* out = rgb + std::size_t(y) * rgbStride;
        for (int i = 0; i < width; ++i, in += 4, out += 3) {
            const unsigned white = inverted ? in[3] : 255u - in[3];
            for (int c = 0; c < 3; ++c) {
                const unsigned left = inverted ? in[c] : 255u - in[c];
                out[c] = std::uint8_t((left * white + 127) / 255);
            }
        }
    }
}

// Whether the decoder's message says the data ended early ("Premature end of
// JPEG file", "premature end of data segment").
bool EndedEarly(std::string why)
{
    std::transform(why.begin(), why.end(), why.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return why.find("premature end") != std::string::npos;
}

// Decodes a JPEG's rows a few at a time, as TurboJPEG does in one call
// (accurate DCT, smooth upsampling, at most 500 scans), telling progress in
// between. One decoder per thread, as for the header.
class JpegRows
{
public:
    JpegRows()
    {
        m_Info.err = jpeg_std_error(&m_Errors.mgr);
        m_Errors.mgr.error_exit = ErrorExit;
        m_Errors.mgr.emit_message = EmitMessage;
        jpeg_create_decompress(&m_Info);
        m_Scans.progress_monitor = LimitScans;
    }
    ~JpegRows() { jpeg_destroy_decompress(&m_Info); }
    JpegRows(const JpegRows&) = delete;
    JpegRows& operator=(const JpegRows&) = delete;

    // Decodes into width x height pixels, rows of `pitch` bytes from
    // `target`, scaled by the largest of TurboJPEG's factors that fits, as
    // TurboJPEG chooses; false on a fatal error (Message()). A first warning
    // is kept (Warning()).
    bool Decode(std::span<const std::uint8_t> b, bool cmyk, std::uint8_t* target, int pitch,
                int width, int height, const WorkProgress& progress,
                const std::function<void(int)>& rowsDone = {})
    {
        m_Errors.message[0] = m_Errors.warning[0] = 0;
        m_Errors.warned = false;
        // Left as it was however the decoding ends.
        struct Abort
        {
            j_decompress_ptr info;
            ~Abort() { jpeg_abort_decompress(info); }
        } abort{&m_Info};
        if (setjmp(m_Errors.jump))
            return false;
        jpeg_mem_src(&m_Info, b.data(), static_cast<unsigned long>(b.size()));
        m_Info.progress = &m_Scans;
        jpeg_read_header(&m_Info, TRUE);
        m_Info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGB;
        int count = 0;
        const tjscalingfactor* factors = tjGetScalingFactors(&count);
        for (int i = 0; i < count; ++i) {
            if (TJSCALED(int(m_Info.image_width), factors[i]) <= width &&
                TJSCALED(int(m_Info.image_height), factors[i]) <= height) {
                m_Info.scale_num = unsigned(factors[i].num);
                m_Info.scale_denom = unsigned(factors[i].denom);
                break;
            }
        }
        jpeg_start_decompress(&m_Info);
        if (int(m_Info.output_height) != height || int(m_Info.output_width) != width) {
            std::snprintf(m_Errors.message, sizeof m_Errors.message, "%s",
                          "The JPEG's size changed while it was read");
            return false;
        }
        // A member: a jump out of libjpeg must skip no destructor.
        std::vector<JSAMPROW>& rows = m_Rows;
        rows.resize(m_Info.output_height);
        for (std::size_t y = 0; y < rows.size(); ++y)
            rows[y] = target + std::ptrdiff_t(y) * pitch;
        JDIMENSION reported = 0, told = 0;
        while (m_Info.output_scanline < m_Info.output_height) {
            if (progress && m_Info.output_scanline >= reported + 64) {
                reported = m_Info.output_scanline;
                progress(double(reported) / m_Info.output_height);
            }
            jpeg_read_scanlines(&m_Info, &rows[m_Info.output_scanline],
                                m_Info.output_height - m_Info.output_scanline);
            if (rowsDone && m_Info.output_scanline >= told + 16) {
                told = m_Info.output_scanline;
                rowsDone(int(told));
            }
        }
        jpeg_finish_decompress(&m_Info);
        return true;
    }
    const char* Message() const { return m_Errors.message; }
    const char* Warning() const { return m_Errors.warned ? m_Errors.warning : nullptr; }

private:
    struct Errors
    {
        jpeg_error_mgr mgr;
        std::jmp_buf jump;
        char message[JMSG_LENGTH_MAX];
        char warning[JMSG_LENGTH_MAX];
        bool warned;
    };
    static void ErrorExit(j_common_ptr info)
    {
        auto* errors = reinterpret_cast<Errors*>(info->err);
        info->err->format_message(info, errors->message);
        std::longjmp(errors->jump, 1);
    }
    static void EmitMessage(j_common_ptr info, int level)
    {
        auto* errors = reinterpret_cast<Errors*>(info->err);
        if (level < 0 && !errors->warned) {
            info->err->format_message(info, errors->warning);
            errors->warned = true;
        }
    }
    static void LimitScans(j_common_ptr info)
    {
        if (info->is_decompressor &&
            reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > 500) {
            auto* errors = reinterpret_cast<Errors*>(info->err);
            std::snprintf(errors->message, sizeof errors->message, "%s",
                          "Progressive JPEG image has more than 500 scans");
            std::longjmp(errors->jump, 1);
        }
    }

    Errors m_Errors{};
    jpeg_decompress_struct m_Info{};
    jpeg_progress_mgr m_Scans{};
    std::vector<JSAMPROW> m_Rows;
};

// The eighths at which a reduced JPEG is to be decoded on several cores, or
// 0 where it is decoded on one: a small file, a thread with one core, a kind
// of file or a scale that only libjpeg-turbo takes. The split decoder
// itself refuses the files its markers rule out (JpegSplitTakes).
int SplitEighths(std::span<const std::uint8_t> b, const JpegHeader& header, tjscalingfactor f)
{
    constexpr std::size_t kSmallFile = 256 * 1024;
    if (header.Cmyk() || header.progressive || header.arithmetic || b.size() < kSmallFile ||
        f.num >= f.denom || (f.num * 8) % f.denom != 0 || threading::ThreadCores() < 2)
        return 0;
    // At a half, TurboJPEG's own decoding on one core is as quick.
    const int eighths = f.num * 8 / f.denom;
    return eighths <= 3 ? eighths : 0;
}

// `writable`, where not empty, is b's bytes with room after them that the
// decoder may use (ImageInput::Writable).
BitmapData DecodeJpeg(std::span<const std::uint8_t> b, Size atLeast, QImage* reuse,
                      const WorkProgress& progress, const DecodedRows* told = nullptr,
                      std::span<std::uint8_t> writable = {})
{
    tjhandle tj = Decompressor();
    const JpegHeader header = ReadJpegHeader(tj, b);
    CheckHonestSize(header.width, header.height, b.size(), JpegPixelsPerByte(header));
    const tjscalingfactor f = JpegScale(header.width, header.height, atLeast);
    const int w = TJSCALED(header.width, f), h = TJSCALED(header.height, f);

    BitmapData data;
    if (reuse && reuse->format() == QImage::Format_RGB888 && reuse->width() == w &&
        reuse->height() == h && reuse->isDetached()) {
        data.rgb = std::move(*reuse);
        *reuse = QImage();
    } else {
        data.rgb = NewRgbImage(w, h);
    }
    data.extent = QSizeF(header.width, header.height) * f.num / f.denom;
    // CMYK and YCCK files decode to CMYK, which becomes RGB row by row. The
    // decoder writes every byte: nothing is cleared first.
    std::unique_ptr<std::uint8_t[]> inks;
    // Taken before the picture is shared with `told`: bits() then would copy it.
    std::uint8_t* const pixels = data.rgb.bits();
    std::uint8_t* target = pixels;
    int pitch = int(data.rgb.bytesPerLine());
    if (header.Cmyk()) {
        inks = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(w) * 4 * std::size_t(h));
        target = inks.get();
        pitch = w * 4;
    }
    if (told)
        told->started(data.rgb, data.extent);
    // CMYK rows are whole once converted, below.
    std::function<void(int)> rowsDone;
    if (told && !header.Cmyk())
        rowsDone = told->done;
    // A reduced decode of a large file on several cores; a file it does not
    // take, or any fault in it, is left to libjpeg-turbo, which tells what
    // it is.
    const int eighths = SplitEighths(b, header, f);
    const auto split = [&] {
        return writable.empty()
                   ? DecodeJpegSplit(b, eighths, target, pitch, w, h)
                   : DecodeJpegSplitInPlace(writable, b.size(), eighths, target, pitch, w, h);
    };
    if (!eighths || !split()) {
        thread_local JpegRows rows;
        if (!rows.Decode(b, header.Cmyk(), target, pitch, w, h, progress, rowsDone))
            Damaged(rows.Message());
        // A damaged end leaves part of the picture grey: refuse it rather
        // than keep a picture that silently lost its bottom. Other damage is
        // read past, and said.
        if (rows.Warning() && EndedEarly(rows.Warning()))
            Damaged(rows.Warning());
        if (rows.Warning())
            data.damage = rows.Warning();
    }
    if (header.Cmyk())
        CmykToRgb(inks.get(), std::size_t(pitch), pixels, std::size_t(data.rgb.bytesPerLine()), w,
                  h, header.adobe, CmykTransform(header.icc.Joined()).get());
    if (told)
        told->done(h);
    data.dpiX = header.dpiX;
    data.dpiY = header.dpiY;
    return data;
}

void PatchJfifDensity(std::vector<std::uint8_t>& jpeg, double dpiX, double dpiY)
{
    if (jpeg.size() < 20 || jpeg[2] != 0xFF || jpeg[3] != 0xE0 ||
        std::memcmp(&jpeg[6], "JFIF", 5) != 0)
        return;
    const auto x = std::uint32_t(std::clamp(std::lround(dpiX), 1L, 65535L));
    const auto y = std::uint32_t(std::clamp(std::lround(dpiY), 1L, 65535L));
    jpeg[13] = 1;
    jpeg[14] = std::uint8_t(x >> 8);
    jpeg[15] = std::uint8_t(x);
    jpeg[16] = std::uint8_t(y >> 8);
    jpeg[17] = std::uint8_t(y);
}

std::vector<std::uint8_t> EncodeJpeg(const BitmapData& data, bool grey, std::int32_t quality)
{
    const int q = JpegQuality(quality);
    const QImage source = grey ? GreyLevels(data.rgb) : data.rgb;
    const int subsamp = grey ? TJSAMP_GRAY : (q >= 90 ? TJSAMP_444 : TJSAMP_420);
    // A large picture in bands side by side, else in one pass.
    if (std::vector<std::uint8_t> bands = EncodeJpegInBands(source, subsamp, q); !bands.empty()) {
        PatchJfifDensity(bands, data.dpiX, data.dpiY);
        return bands;
    }
    TjHandle tj(true);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (tjCompress2(tj.h, source.constBits(), source.width(), int(source.bytesPerLine()),
                    source.height(), grey ? TJPF_GRAY : TJPF_RGB, &buffer, &size, subsamp, q,
                    0) != 0) {
        tjFree(buffer);
        ThrowEngineError(E_FAIL, GUID_NULL, std::string("JPEG: ") + tjGetErrorStr2(tj.h));
    }
    std::vector<std::uint8_t> out(buffer, buffer + size);
    tjFree(buffer);
    PatchJfifDensity(out, data.dpiX, data.dpiY);
    return out;
}

// --- TIFF -------------------------------------------------------------------

// What libtiff reads from or writes to: bytes in memory, or (for reading) an
// open file, read in the pieces libtiff asks for.
struct TiffMemory
{
    std::span<const std::uint8_t> in;
    std::vector<std::uint8_t>* out = nullptr;
    std::uint64_t pos = 0;
    std::string error;
    int fd = -1;
    std::uint64_t fileSize = 0;

    std::uint64_t Size() const { return out ? out->size() : fd >= 0 ? fileSize : in.size(); }
};

tmsize_t TiffRead(thandle_t h, void* buf, tmsize_t size)
{
    auto* m = static_cast<TiffMemory*>(h);
    if (m->out || size < 0 || m->pos >= m->Size())
        return 0;
    const auto n = std::min<std::uint64_t>(std::uint64_t(size), m->Size() - m->pos);
    if (m->fd >= 0) {
        const std::size_t got = ReadAt(m->fd, m->pos, static_cast<std::uint8_t*>(buf), n);
        m->pos += got;
        return tmsize_t(got);
    }
    std::memcpy(buf, m->in.data() + m->pos, n);
    m->pos += n;
    return tmsize_t(n);
}

tmsize_t TiffWrite(thandle_t h, void* buf, tmsize_t size)
{
    auto* m = static_cast<TiffMemory*>(h);
    if (!m->out || size < 0)
        return -1;
    if (m->out->size() < m->pos + std::uint64_t(size))
        m->out->resize(m->pos + std::uint64_t(size));
    std::memcpy(m->out->data() + m->pos, buf, std::size_t(size));
    m->pos += std::uint64_t(size);
    return size;
}

toff_t TiffSeek(thandle_t h, toff_t off, int whence)
{
    auto* m = static_cast<TiffMemory*>(h);
    std::uint64_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->Size() : 0;
    m->pos = base + off;
    return m->pos;
}

int TiffClose(thandle_t)
{
    return 0;
}

toff_t TiffSize(thandle_t h)
{
    return static_cast<TiffMemory*>(h)->Size();
}

int TiffError(TIFF*, void* user, const char*, const char* fmt, va_list ap)
{
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    auto* m = static_cast<TiffMemory*>(user);
    if (m->error.empty())
        m->error = text;
    return 1;
}

int TiffWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

class TiffFile
{
public:
    TiffFile(TiffMemory& memory, const char* mode)
    {
        TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(opts, TiffError, &memory);
        TIFFOpenOptionsSetWarningHandlerExtR(opts, TiffWarning, &memory);
        TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(MaxBitmapPixels) * 4);
        m_Tif = TIFFClientOpenExt("memory", mode, &memory, TiffRead, TiffWrite, TiffSeek, TiffClose,
                                  TiffSize, nullptr, nullptr, opts);
        TIFFOpenOptionsFree(opts);
        if (!m_Tif)
            Damaged("TIFF: " + memory.error);
    }
    ~TiffFile()
    {
        if (m_Tif)
            TIFFClose(m_Tif);
    }
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;
    TIFF* get() const { return m_Tif; }

private:
    TIFF* m_Tif = nullptr;
};

constexpr int MaxTiffImages = 1000;

TiffMemory TiffSource(const ImageInput& input)
{
    TiffMemory memory;
    if (input.Fd() >= 0) {
        memory.fd = input.Fd();
        memory.fileSize = input.Size();
    } else {
        memory.in = input.Bytes();
    }
    return memory;
}

void ProbeTiff(const ImageInput& input, ImageFileInfo& info)
{
    TiffMemory memory = TiffSource(input);
    TiffFile tif(memory, "rm");
    info.format = FormatTIFF;
    int count = 0;
    do {
        std::uint32_t w = 0, h = 0;
        std::uint16_t spp = 1, bps = 1;
        TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bps);
        info.images.push_back({std::int32_t(std::min<std::uint32_t>(w, INT32_MAX)),
                               std::int32_t(std::min<std::uint32_t>(h, INT32_MAX))});
        info.bits.push_back(spp >= 4 ? 32 : spp == 3 ? 24 : std::min<int>(bps, 8));
        if (count == 0) {
            char* text = nullptr;
            if (TIFFGetField(tif.get(), TIFFTAG_IMAGEDESCRIPTION, &text) && text)
                info.tags[270] = text;
        }
    } while (++count < MaxTiffImages && TIFFReadDirectory(tif.get()));
}

// Pixels a byte of a TIFF can honestly hold, by its compression. Stored bytes
// hold at most this many bytes of pixels: 1 uncompressed, 64 with PackBits
// (128 bytes in two), 1032 with deflate, and with LZW about 1,400 (codes of 9
// to 12 bits for strings of up to 4,094 bytes; flat pictures measured 479 and
// deflate 821). JPEG pixels count as in JPEG files. The fax codes spend at
// least a bit on each row; blank pages measured 9,400 pixels a byte at 2000
// pixels wide and 29,000 at 8000, so they are held to 65,536. Other
// compressions count as any format.
double TiffPixelsPerByte(TIFF* tif, std::uint32_t width)
{
    std::uint16_t compression = COMPRESSION_NONE, spp = 1, bps = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    const double bitsPerPixel = std::max(1, int(spp) * int(bps));
    switch (compression) {
    case COMPRESSION_NONE:
        return 8 / bitsPerPixel;
    case COMPRESSION_PACKBITS:
        return 64 * 8 / bitsPerPixel;
    case COMPRESSION_LZW:
        return 2048 * 8 / bitsPerPixel;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
        return 1032 * 8 / bitsPerPixel;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
        return JpegHuffmanPixelsPerByte;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        return std::min(8.0 * width, 65536.0);
    default:
        return AnyPixelsPerByte;
    }
}

// Averages blocks of shrink x shrink pixels of rows that arrive top to bottom
// into the reduced picture (the blocks of the last row and column may be
// smaller).
class BlockAverage
{
public:
    BlockAverage(BitmapData& out, std::uint32_t width, std::uint32_t height, std::uint32_t shrink)
        : m_Out(out), m_Width(width), m_Height(height), m_Shrink(shrink),
          m_Sums(std::size_t(out.rgb.width()) * 4, 0)
    {
    }

    // Row y of the picture, as libtiff's ABGR words.
    void AddRow(std::uint32_t y, const std::uint32_t* s)
    {
        const int oy = int(y / m_Shrink);
        std::uint8_t* d = m_Out.rgb.scanLine(oy);
        std::uint8_t* a = m_Out.alpha.isNull() ? nullptr : m_Out.alpha.scanLine(oy);
        if (m_Shrink == 1) {
            for (std::uint32_t x = 0; x < m_Width; ++x, d += 3) {
                d[0] = std::uint8_t(TIFFGetR(s[x]));
                d[1] = std::uint8_t(TIFFGetG(s[x]));
                d[2] = std::uint8_t(TIFFGetB(s[x]));
                if (a)
                    a[x] = std::uint8_t(TIFFGetA(s[x]));
            }
            return;
        }
        for (std::uint32_t x = 0; x < m_Width; ++x) {
            std::uint32_t* sum = m_Sums.data() + std::size_t(x / m_Shrink) * 4;
            sum[0] += TIFFGetR(s[x]);
            sum[1] += TIFFGetG(s[x]);
            sum[2] += TIFFGetB(s[x]);
            sum[3] += TIFFGetA(s[x]);
        }
        if ((y + 1) % m_Shrink != 0 && y + 1 != m_Height)
            return;
        const std::uint32_t rows = y % m_Shrink + 1;
        for (int ox = 0; ox < m_Out.rgb.width(); ++ox, d += 3) {
            std::uint32_t* sum = m_Sums.data() + std::size_t(ox) * 4;
            const std::uint32_t cols = std::min(m_Shrink, m_Width - std::uint32_t(ox) * m_Shrink);
            const std::uint32_t n = rows * cols;
            for (int c = 0; c < 3; ++c)
                d[c] = std::uint8_t((sum[c] + n / 2) / n);
            if (a)
                a[ox] = std::uint8_t((sum[3] + n / 2) / n);
            std::fill(sum, sum + 4, 0u);
        }
    }

private:
    BitmapData& m_Out;
    std::uint32_t m_Width, m_Height, m_Shrink;
    std::vector<std::uint32_t> m_Sums;
};

struct RgbaImage
{
    TIFFRGBAImage image{};
    bool started = false;
    // The embedded profile's transform of CMYK pictures (PutCmykRows).
    const icm::ColorTransform* cmyk = nullptr;
    ~RgbaImage()
    {
        if (started)
            TIFFRGBAImageEnd(&image);
    }
};
static_assert(std::is_standard_layout_v<RgbaImage>);

// libtiff's routine for 8-bit CMYK pixels stored together, converting through
// the picture's profile instead of naively: h rows of w pixels from pp to cp,
// each followed by the skews.
void PutCmykRows(TIFFRGBAImage* image, std::uint32_t* cp, std::uint32_t, std::uint32_t,
                 std::uint32_t w, std::uint32_t h, std::int32_t fromskew, std::int32_t toskew,
                 unsigned char* pp)
{
    const auto* self = reinterpret_cast<const RgbaImage*>(image);
    thread_local std::vector<std::uint8_t> rgb;
    rgb.resize(std::size_t(w) * 3);
    const std::size_t samples = image->samplesperpixel;
    for (; h > 0; --h) {
        CmykToRgb(pp, std::size_t(w) * samples, rgb.data(), rgb.size(), int(w), 1, false,
                  self->cmyk);
        for (std::uint32_t x = 0; x < w; ++x)
            *cp++ = std::uint32_t(rgb[3 * x]) | std::uint32_t(rgb[3 * x + 1]) << 8 |
                    std::uint32_t(rgb[3 * x + 2]) << 16 | 0xFF000000u;
        cp += toskew;
        pp += (std::ptrdiff_t(w) + fromskew) * std::ptrdiff_t(samples);
    }
}

// Decodes picture `index` in bands of rows (a strip, or a row of tiles) and,
// when `atLeast` allows, reduces each band by whole blocks as it arrives: no
// more than the reduced picture and one band are held at once.
BitmapData DecodeTiff(const ImageInput& input, std::int32_t index, Size atLeast,
                      const WorkProgress& progress)
{
    TiffMemory memory = TiffSource(input);
    TiffFile tif(memory, "rm");
    if (index > 0 && !TIFFSetDirectory(tif.get(), tdir_t(index)))
        Damaged("TIFF: no picture " + std::to_string(index));
    std::uint32_t w = 0, h = 0, band = 0;
    std::uint16_t extra = 0, unit = 2, orientation = ORIENTATION_TOPLEFT;
    std::uint16_t* extraTypes = nullptr;
    float rx = 0, ry = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
    CheckHonestSize(w, h, memory.Size(), TiffPixelsPerByte(tif.get(), w));

    std::uint32_t shrink = 1;
    if (atLeast.cx > 0 || atLeast.cy > 0)
        shrink = std::max<std::uint32_t>(1, std::min(w / std::uint32_t(std::max(1, atLeast.cx)),
                                                     h / std::uint32_t(std::max(1, atLeast.cy))));
    if (TIFFIsTiled(tif.get()))
        TIFFGetField(tif.get(), TIFFTAG_TILELENGTH, &band);
    else
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &band);
    // Pictures stored bottom up are read whole: libtiff turns rows over
    // within what it is asked for.
    if (band == 0 || band > h ||
        (orientation != ORIENTATION_TOPLEFT && orientation != ORIENTATION_TOPRIGHT))
        band = h;

    RgbaImage rgba;
    char why[1024] = "";
    if (!TIFFRGBAImageOK(tif.get(), why) || !TIFFRGBAImageBegin(&rgba.image, tif.get(), 1, why))
        Damaged(std::string("TIFF: ") + why);
    rgba.started = true;
    rgba.image.req_orientation = ORIENTATION_TOPLEFT;
    // CMYK inks with an embedded profile become RGB through it.
    std::shared_ptr<icm::ColorTransform> cmyk;
    std::uint32_t iccSize = 0;
    void* icc = nullptr;
    if (rgba.image.photometric == PHOTOMETRIC_SEPARATED && rgba.image.isContig &&
        rgba.image.bitspersample == 8 && rgba.image.samplesperpixel == 4 &&
        TIFFGetField(tif.get(), TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc)
        cmyk = CmykTransform({static_cast<const std::uint8_t*>(icc), iccSize});
    if (cmyk) {
        rgba.cmyk = cmyk.get();
        rgba.image.put.contig = PutCmykRows;
    }

    BitmapData data;
    const auto ow = std::int32_t((w + shrink - 1) / shrink);
    const auto oh = std::int32_t((h + shrink - 1) / shrink);
    data.rgb = NewRgbImage(ow, oh);
    if (extra > 0)
        data.alpha = NewGreyImage(ow, oh);
    data.extent = QSizeF(w, h) / shrink;
    BlockAverage reduce(data, w, h, shrink);
    std::vector<std::uint32_t> raster(std::size_t(w) * band);
    for (std::uint32_t top = 0; top < h; top += band) {
        if (progress)
            progress(double(top) / h);
        const std::uint32_t rows = std::min(band, h - top);
        rgba.image.row_offset = int(top);
        rgba.image.col_offset = 0;
        if (!TIFFRGBAImageGet(&rgba.image, raster.data(), w, rows))
            Damaged("TIFF: " +
                    (memory.error.empty() ? std::string("unreadable pixels") : memory.error));
        for (std::uint32_t y = 0; y < rows; ++y)
            reduce.AddRow(top + y, raster.data() + std::size_t(y) * w);
    }
    if (TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &rx) &&
        TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &ry)) {
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
        if (unit == 2 || unit == 3) {
            data.dpiX = DpiFromUnits(unit, rx);
            data.dpiY = DpiFromUnits(unit, ry);
        }
    }
    return data;
}

std::vector<std::uint8_t> EncodeTiff(const BitmapData& data, bool grey,
                                     std::span<const std::uint8_t> profile,
                                     const WorkProgress& progress)
{
    std::vector<std::uint8_t> out;
    TiffMemory memory{{}, &out, 0, {}};
    {
        TiffFile tif(memory, "w");
        TIFF* t = tif.get();
        const bool alpha = !grey && !data.alpha.isNull();
        const std::uint32_t w = std::uint32_t(data.rgb.width()),
                            h = std::uint32_t(data.rgb.height());
        const int spp = grey ? 1 : alpha ? 4 : 3;
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, float(data.dpiX));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, float(data.dpiY));
        if (alpha) {
            const std::uint16_t types[1] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, types);
        }
        if (!profile.empty())
            TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(profile.size()), profile.data());
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
        std::vector<std::uint8_t> row(std::size_t(w) * std::size_t(spp));
        for (std::uint32_t y = 0; y < h; ++y) {
            if (progress && y % 64 == 0)
                progress(double(y) / h);
            const std::uint8_t* s = data.rgb.constScanLine(int(y));
            const std::uint8_t* a = alpha ? data.alpha.constScanLine(int(y)) : nullptr;
            for (std::uint32_t x = 0; x < w; ++x, s += 3) {
                std::uint8_t* d = row.data() + std::size_t(x) * std::size_t(spp);
                if (grey) {
                    d[0] = Luma(s);
                } else {
                    d[0] = s[0];
                    d[1] = s[1];
                    d[2] = s[2];
                    if (a)
                        d[3] = a[x];
                }
            }
            if (TIFFWriteScanline(t, row.data(), y, 0) < 0)
                ThrowEngineError(E_FAIL, GUID_NULL, "TIFF: " + memory.error);
        }
    }
    return out;
}

// --- Qt's readers and writers -------------------------------------------------

std::int32_t FormatOfQtName(const QByteArray& name)
{
    if (name == "png")
        return FormatPNG;
    if (name == "bmp")
        return FormatBMP;
    if (name == "tga")
        return FormatTARGA;
    return 0;
}

// TARGA files have no signature at their start, so Qt finds them only by a
// file's suffix: name the format when the header and footer say TARGA 2.0.
QByteArray QtFormatHint(std::span<const std::uint8_t> b)
{
    static constexpr char Footer[] = "TRUEVISION-XFILE.";
    if (b.size() >= 18 + sizeof Footer &&
        std::memcmp(b.data() + b.size() - sizeof Footer, Footer, sizeof Footer) == 0)
        return "tga";
    return {};
}

// Bits per pixel from the header of a PNG, BMP or TARGA file; 24 for others.
// (Qt's readers may answer an undefined pixel format for damaged files.)
std::int32_t HeaderBits(std::span<const std::uint8_t> b, std::int32_t format)
{
    if (format == FormatPNG && b.size() > 25) {
        static constexpr std::int32_t ByColourType[7] = {8, 0, 24, 8, 32, 0, 32};
        return b[25] < 7 && ByColourType[b[25]] ? ByColourType[b[25]] : 24;
    }
    if (format == FormatBMP && b.size() > 29) {
        const std::uint32_t bits = GetU16(b.data() + 28);
        return bits == 32 ? 32 : bits && bits <= 8 ? std::int32_t(bits) : 24;
    }
    if (format == FormatTARGA && b.size() > 16)
        return b[16] == 32 ? 32 : b[16] == 8 ? 8 : 24;
    return 24;
}

// Pixels a byte of a file read by Qt can honestly hold, from its header.
// PNG: deflate packs at most 1032 bytes of rows into one. BMP: uncompressed
// rows are all there; run-length codes give at most 255 pixels for two bytes.
// TARGA: uncompressed pixels are all there; a run packet of a pixel and its
// head gives at most 128.
double QtPixelsPerByte(std::span<const std::uint8_t> b, std::int32_t format)
{
    if (format == FormatPNG && b.size() > 25) {
        static constexpr int Channels[7] = {1, 0, 3, 1, 2, 0, 4};
        const int bits = b[25] < 7 ? Channels[b[25]] * b[24] : 0;
        return bits > 0 ? 1032 * 8.0 / bits : AnyPixelsPerByte;
    }
    if (format == FormatBMP && b.size() >= 34) {
        const std::uint32_t header = GetU32(b.data() + 14);
        const std::uint32_t bits = header == 12 ? GetU16(b.data() + 24) : GetU16(b.data() + 28);
        const std::uint32_t compression = header == 12 ? 0 : GetU32(b.data() + 30);
        if (compression == 1 || compression == 2)
            return 128;
        if ((compression == 0 || compression == 3) && bits > 0)
            return 8.0 / bits;
        return AnyPixelsPerByte;
    }
    if (format == FormatTARGA && b.size() > 16) {
        const int type = b[2], bits = std::max<int>(8, b[16]);
        if (type >= 1 && type <= 3)
            return 8.0 / bits;
        if (type >= 9 && type <= 11)
            return 128.0 / (1 + bits / 8);
    }
    return AnyPixelsPerByte;
}

// A PNG chunk that claims more bytes than the file has left is damaged, and
// is refused before libpng allocates what its length says.
void CheckPngChunks(std::span<const std::uint8_t> b)
{
    std::size_t i = 8;
    while (i + 12 <= b.size()) {
        const std::uint32_t length = GetU32BE(b.data() + i);
        if (length > b.size() - i - 12)
            Damaged("a PNG chunk runs past the end of the file");
        if (std::memcmp(b.data() + i + 4, "IEND", 4) == 0)
            return;
        i += 12 + std::size_t(length);
    }
}

void ProbeQt(std::span<const std::uint8_t> b, ImageFileInfo& info)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, QtFormatHint(b));
    if (!reader.canRead())
        Damaged("unknown or damaged format");
    const QSize size = reader.size();
    info.format = FormatOfQtName(reader.format());
    info.images.push_back({size.width(), size.height()});
    info.bits.push_back(HeaderBits(b, info.format));
}

BitmapData DecodeQt(std::span<const std::uint8_t> b)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, QtFormatHint(b));
    if (!reader.canRead())
        Damaged("unknown or damaged format");
    const QSize size = reader.size();
    const std::int32_t format = FormatOfQtName(reader.format());
    if (format == FormatPNG)
        CheckPngChunks(b);
    const double pixelsPerByte = QtPixelsPerByte(b, format);
    if (size.isValid())
        CheckHonestSize(size.width(), size.height(), b.size(), pixelsPerByte);
    reader.setAllocationLimit(
        int(std::min<std::int64_t>(HonestPixels(b.size(), pixelsPerByte) * 8 >> 20, 2047) + 1));
    QImage image;
    if (!reader.read(&image))
        Damaged(reader.errorString().toStdString());
    return BitmapDataFromImage(std::move(image));
}

std::vector<std::uint8_t> EncodePng(const BitmapData& data, bool grey)
{
    QImage image = grey ? GreyLevels(data.rgb) : ComposeImage(data);
    image.setDotsPerMeterX(int(std::lround(data.dpiX / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(data.dpiY / 0.0254)));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        ThrowEngineError(E_FAIL, GUID_NULL, "PNG: " + writer.errorString().toStdString());
    const QByteArray& bytes = buffer.data();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// --- TARGA, PCX, PICT ----------------------------------------------------------

std::vector<std::uint8_t> EncodeTarga(const BitmapData& data, bool grey)
{
    const int w = data.rgb.width(), h = data.rgb.height();
    if (w > 0xFFFF || h > 0xFFFF)
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "The picture is too large for TARGA");
    const bool alpha = !grey && !data.alpha.isNull();
    const int bpp = grey ? 8 : alpha ? 32 : 24;
    std::vector<std::uint8_t> out;
    out.reserve(18 + std::size_t(w) * std::size_t(h) * std::size_t(bpp / 8));
    ByteWriter wr(out);
    wr.U8(0);            // no id
    wr.U8(0);            // no colour map
    wr.U8(grey ? 3 : 2); // uncompressed grey or true colour
    wr.Zeros(5);         // colour map specification
    wr.U16(0);           // origin
    wr.U16(0);
    wr.U16(std::uint32_t(w));
    wr.U16(std::uint32_t(h));
    wr.U8(std::uint32_t(bpp));
    wr.U8(alpha ? 8 : 0); // alpha bits; rows bottom-up
    for (int y = h - 1; y >= 0; --y) {
        const std::uint8_t* s = data.rgb.constScanLine(y);
        const std::uint8_t* a = alpha ? data.alpha.constScanLine(y) : nullptr;
        for (int x = 0; x < w; ++x, s += 3) {
            if (grey) {
                wr.U8(Luma(s));
                continue;
            }
            wr.U8(s[2]);
            wr.U8(s[1]);
            wr.U8(s[0]);
            if (a)
                wr.U8(a[x]);
        }
    }
    // The TARGA 2.0 footer: no extension or developer area.
    wr.U32(0);
    wr.U32(0);
    const char signature[] = "TRUEVISION-XFILE.";
    wr.Bytes(reinterpret_cast<const std::uint8_t*>(signature), sizeof signature);
    return out;
}

void PcxRunLength(ByteWriter& w, const std::uint8_t* p, std::size_t n)
{
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = 1;
        while (i + run < n && run < 63 && p[i + run] == p[i])
            ++run;
        if (run > 1 || (p[i] & 0xC0) == 0xC0)
            w.U8(0xC0 | std::uint32_t(run));
        w.U8(p[i]);
        i += run;
    }
}

std::vector<std::uint8_t> EncodePcx(const BitmapData& data, bool grey)
{
    const int w = data.rgb.width(), h = data.rgb.height();
    if (w > 0xFFFF || h > 0xFFFF)
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "The picture is too large for PCX");
    const int planes = grey ? 1 : 3;
    const std::uint32_t bytesPerLine = std::uint32_t(w + (w & 1));
    std::vector<std::uint8_t> out;
    ByteWriter wr(out);
    wr.U8(10); // manufacturer
    wr.U8(5);  // version
    wr.U8(1);  // run-length encoded
    wr.U8(8);  // bits per plane
    wr.U16(0);
    wr.U16(0);
    wr.U16(std::uint32_t(w - 1));
    wr.U16(std::uint32_t(h - 1));
    wr.U16(std::uint32_t(std::clamp(std::lround(data.dpiX), 1L, 65535L)));
    wr.U16(std::uint32_t(std::clamp(std::lround(data.dpiY), 1L, 65535L)));
    wr.Zeros(48); // EGA palette
    wr.U8(0);
    wr.U8(std::uint32_t(planes));
    wr.U16(bytesPerLine);
    wr.U16(grey ? 2 : 1);
    wr.Zeros(58);
    std::vector<std::uint8_t> plane(bytesPerLine, 0);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* s = data.rgb.constScanLine(y);
        for (int c = 0; c < planes; ++c) {
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = s + 3 * x;
                plane[std::size_t(x)] = grey ? Luma(p) : p[c];
            }
            PcxRunLength(wr, plane.data(), plane.size());
        }
    }
    if (grey) {
        wr.U8(12);
        for (std::uint32_t i = 0; i < 256; ++i) {
            wr.U8(i);
            wr.U8(i);
            wr.U8(i);
        }
    }
    return out;
}

void PackBits(ByteWriter& w, const std::uint8_t* p, std::size_t n)
{
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = 1;
        while (i + run < n && run < 128 && p[i + run] == p[i])
            ++run;
        if (run >= 3) {
            w.U8(257 - run);
            w.U8(p[i]);
            i += run;
            continue;
        }
        // A literal stretch up to the next run of three.
        std::size_t j = i;
        while (j < n && j - i < 128) {
            if (j + 2 < n && p[j] == p[j + 1] && p[j] == p[j + 2])
                break;
            ++j;
        }
        w.U8(std::uint32_t(j - i - 1));
        w.Bytes(p + i, j - i);
        i = j;
    }
}

void PictRect(ByteWriter& w, int width, int height)
{
    w.U16BE(0);
    w.U16BE(0);
    w.U16BE(std::uint32_t(height));
    w.U16BE(std::uint32_t(width));
}

std::uint32_t Fixed(double dpi)
{
    return std::uint32_t(std::clamp(std::lround(dpi * 65536.0), 65536L, 0x7FFF0000L));
}

std::vector<std::uint8_t> EncodePict(const BitmapData& data)
{
    const int w = data.rgb.width(), h = data.rgb.height();
    if (w < 2 || w > 8191 || h > 32767)
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "The picture's size does not suit PICT");
    std::vector<std::uint8_t> out(512, 0); // the file header, unused
    ByteWriter wr(out);
    wr.U16BE(0); // picture size: patched below
    PictRect(wr, w, h);
    wr.U16BE(0x0011); // version 2
    wr.U16BE(0x02FF);
    wr.U16BE(0x0C00); // extended header
    wr.U16BE(0xFFFE);
    wr.U16BE(0);
    wr.U32BE(Fixed(data.dpiX));
    wr.U32BE(Fixed(data.dpiY));
    PictRect(wr, w, h);
    wr.U32BE(0);
    wr.U16BE(0x0001); // clip region: the picture
    wr.U16BE(10);
    PictRect(wr, w, h);
    wr.U16BE(0x009A); // direct bits
    wr.U32BE(0x000000FF);
    const std::uint32_t rowBytes = std::uint32_t(w) * 4;
    wr.U16BE(rowBytes | 0x8000);
    PictRect(wr, w, h);
    wr.U16BE(0); // pixmap version
    wr.U16BE(4); // packed by component
    wr.U32BE(0); // pack size
    wr.U32BE(Fixed(data.dpiX));
    wr.U32BE(Fixed(data.dpiY));
    wr.U16BE(16); // direct pixels
    wr.U16BE(32); // pixel size
    wr.U16BE(3);  // components
    wr.U16BE(8);  // bits per component
    wr.U32BE(0);
    wr.U32BE(0);
    wr.U32BE(0);
    PictRect(wr, w, h); // source
    PictRect(wr, w, h); // destination
    wr.U16BE(0);        // copy
    std::vector<std::uint8_t> planes(std::size_t(w) * 3);
    std::vector<std::uint8_t> packed;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* s = data.rgb.constScanLine(y);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                planes[std::size_t(c * w + x)] = s[3 * x + c];
        packed.clear();
        ByteWriter pw(packed);
        PackBits(pw, planes.data(), planes.size());
        if (rowBytes > 250)
            wr.U16BE(std::uint32_t(packed.size()));
        else
            wr.U8(std::uint32_t(packed.size()));
        wr.Bytes(packed.data(), packed.size());
    }
    if (out.size() & 1)
        wr.U8(0);
    wr.U16BE(0x00FF); // end
    const std::size_t size = out.size() - 512;
    out[512] = std::uint8_t(size >> 8);
    out[513] = std::uint8_t(size);
    return out;
}

// --- tags -------------------------------------------------------------------

std::string ExifText(ExifEntry* e, ExifByteOrder order)
{
    if (!e || !e->data || e->size == 0)
        return {};
    std::string text;
    if (e->tag == EXIF_TAG_USER_COMMENT && e->size >= 8) {
        const std::uint8_t* p = e->data + 8;
        const std::size_t n = e->size - 8;
        if (std::memcmp(e->data, "UNICODE\0", 8) == 0) {
            std::u16string u;
            for (std::size_t i = 0; i + 1 < n; i += 2)
                u.push_back(order == EXIF_BYTE_ORDER_MOTOROLA ? char16_t((p[i] << 8) | p[i + 1])
                                                              : char16_t(p[i] | (p[i + 1] << 8)));
            text = Utf16ToUtf8(u);
        } else {
            text.assign(reinterpret_cast<const char*>(p), n);
        }
    } else {
        text.assign(reinterpret_cast<const char*>(e->data), e->size);
    }
    while (!text.empty() && (text.back() == '\0' || text.back() == ' '))
        text.pop_back();
    return text;
}

void ReadExifTags(std::span<const std::uint8_t> b, ImageFileInfo& info)
{
    ExifData* exif = exif_data_new_from_data(b.data(), static_cast<unsigned int>(b.size()));
    if (!exif)
        return;
    const ExifByteOrder order = exif_data_get_byte_order(exif);
    if (ExifEntry* e = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_IMAGE_DESCRIPTION))
        info.tags[270] = ExifText(e, order);
    if (ExifEntry* e = exif_content_get_entry(exif->ifd[EXIF_IFD_EXIF], EXIF_TAG_USER_COMMENT))
        info.tags[37510] = ExifText(e, order);
    if (ExifEntry* e = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
        e && e->data && e->format == EXIF_FORMAT_SHORT && e->components >= 1 && e->size >= 2) {
        const ExifShort orientation = exif_get_short(e->data, order);
        if (orientation >= 1 && orientation <= 8)
            info.tags[274] = std::to_string(orientation);
    }
    exif_data_unref(exif);
}

} // namespace

int JpegQuality(std::int32_t quality)
{
    static constexpr int Levels[] = {90, 95, 90, 75, 50};
    if (quality >= 0 && quality <= 4)
        return Levels[quality];
    if (quality <= 100)
        return quality;
    ThrowEngineError(E_INVALIDARG, GUID_NULL, "A JPEG quality is 0 to 100");
}

ImageFileInfo ProbeImage(std::span<const std::uint8_t> bytes)
{
    return ProbeImage(ImageInput(bytes));
}

ImageFileInfo ProbeImage(const ImageInput& input)
{
    ImageFileInfo info;
    const std::span<const std::uint8_t> bytes = input.Bytes();
    if (input.Fd() >= 0) {
        ProbeTiff(input, info);
    } else if (IsJpeg(bytes)) {
        const JpegHeader header = ReadJpegHeader(Decompressor(), bytes);
        info.format = FormatJPEG;
        info.formatOptions = header.progressive ? 1 : 0;
        info.images.push_back({header.width, header.height});
        info.bits.push_back(header.colorspace == TJCS_GRAY ? 8 : header.Cmyk() ? 32 : 24);
        ReadExifTags(bytes, info);
    } else if (IsTiff(bytes)) {
        ProbeTiff(input, info);
    } else {
        ProbeQt(bytes, info);
    }
    for (std::size_t i = 1; i < info.images.size(); ++i) {
        const Size& a = info.images[i];
        const Size& best = info.images[std::size_t(info.largest)];
        if (std::int64_t(a.cx) * a.cy > std::int64_t(best.cx) * best.cy)
            info.largest = std::int32_t(i);
    }
    return info;
}

BitmapData DecodeImage(std::span<const std::uint8_t> bytes, std::int32_t index, Size atLeast,
                       QImage* reuse, const WorkProgress& progress)
{
    return DecodeImage(ImageInput(bytes), index, atLeast, reuse, progress);
}

BitmapData DecodeImage(const ImageInput& input, std::int32_t index, Size atLeast, QImage* reuse,
                       const WorkProgress& progress)
{
    const std::span<const std::uint8_t> bytes = input.Bytes();
    if (input.Fd() >= 0 || IsTiff(bytes)) {
        if (index < 0)
            index = ProbeImage(input).largest;
        return DecodeTiff(input, index, atLeast, progress);
    }
    if (IsJpeg(bytes))
        return DecodeJpeg(bytes, atLeast, reuse, progress, nullptr, input.Writable());
    return DecodeQt(bytes);
}

bool DecodesOnSeveralCores(const ImageInput& input, Size atLeast)
{
    const std::span<const std::uint8_t> bytes = input.Bytes();
    if (input.Fd() >= 0 || !IsJpeg(bytes))
        return false;
    try {
        const JpegHeader header = ReadJpegHeader(Decompressor(), bytes);
        const int eighths =
            SplitEighths(bytes, header, JpegScale(header.width, header.height, atLeast));
        return eighths > 0 && JpegSplitTakes(bytes, eighths);
    } catch (const ComError&) {
        return false;
    }
}

BitmapData DecodeImageRows(const ImageInput& input, std::int32_t index, Size atLeast, QImage* reuse,
                           const DecodedRows& rows)
{
    const std::span<const std::uint8_t> bytes = input.Bytes();
    if (input.Fd() < 0 && IsJpeg(bytes))
        return DecodeJpeg(bytes, atLeast, reuse, {}, &rows, input.Writable());
    BitmapData data = DecodeImage(input, index, atLeast, reuse);
    rows.started(data.rgb, data.extent);
    rows.done(data.rgb.height());
    return data;
}

namespace {

// Bytes sized for a read that writes them all: a buffer too small is
// replaced, not grown, so that its old bytes are not copied.
template <class Bytes>
void ResizeForRead(Bytes& bytes, std::size_t size)
{
    if (bytes.capacity() < size)
        bytes = Bytes();
    bytes.resize(size);
}

// The room a kept buffer takes for a file of `size` bytes: an eighth more,
// in whole large pages, so that the next file of a series (a camera's files
// differ by a few percent) fits in it rather than taking fresh pages, which
// the kernel clears one by one.
std::size_t KeptRoomFor(std::size_t size)
{
    if (size < kLargeBuffer)
        return size;
    constexpr std::size_t page = std::size_t(2) << 20;
    const std::size_t room = size + size / 8;
    return room / page * page + (room % page ? page : 0);
}

// As ResizeForRead, for a buffer kept to serve the reads after this one.
void ResizeKeptForRead(FileBytes& bytes, std::size_t size)
{
    if (bytes.capacity() < size) {
        bytes = FileBytes();
        bytes.reserve(KeptRoomFor(size));
    }
    bytes.resize(size);
}

} // namespace

ImageInput::ImageInput(std::span<const std::uint8_t> bytes) : m_Bytes(bytes), m_Size(bytes.size())
{
}

ImageInput::ImageInput(const std::string& path, FileBytes& buffer)
{
    m_Fd = OpenToRead(path, m_Size);
    std::uint8_t head[4] = {};
    if (IsTiff({head, ReadAt(m_Fd, 0, head, sizeof head)}))
        return;
    // Room after the bytes lets a reduced JPEG be decoded in them (Writable).
    const auto size = static_cast<std::size_t>(m_Size);
    ResizeKeptForRead(buffer, size + kJpegSplitRoom);
    const std::size_t got = ReadAt(m_Fd, 0, buffer.data(), size);
    ::close(std::exchange(m_Fd, -1));
    if (got != size)
        ThrowEngineError(STG_E_READFAULT, GUID_NULL, "The file " + path + " cannot be read");
    m_Bytes = std::span(buffer).first(size);
    m_Writable = buffer;
}

ImageInput::~ImageInput()
{
    if (m_Fd >= 0)
        ::close(m_Fd);
}

std::vector<std::uint8_t> EncodeImage(const BitmapData& data, std::int32_t format,
                                      std::int32_t bits, std::int32_t quality,
                                      std::span<const std::uint8_t> profile,
                                      const WorkProgress& progress)
{
    if (data.IsEmpty())
        ThrowEngineError(E_UNEXPECTED, GUID_NULL, "The bitmap holds no picture");
    const bool grey = bits == 8;
    // A colour profile does not describe grey pixels.
    if (grey)
        profile = {};
    // JPEG and PNG take the profile into the encoded file's header.
    const auto withProfile = [profile](std::vector<std::uint8_t> file) {
        if (profile.empty())
            return file;
        std::vector<std::uint8_t> out = WithIccProfile(file, profile);
        if (out.empty())
            ThrowEngineError(E_INVALIDARG, GUID_NULL,
                             "The colour profile cannot be written into the file");
        return out;
    };
    switch (format) {
    case FormatPCX:
        return EncodePcx(data, grey);
    case FormatTIFF:
        return EncodeTiff(data, grey, profile, progress);
    case FormatTARGA:
        return EncodeTarga(data, grey);
    case FormatBMP:
        return WriteBmpFile(data, grey);
    case FormatJPEG:
    case FormatJPEGExtended:
        return withProfile(EncodeJpeg(data, grey, quality));
    case FormatPICT:
        return EncodePict(data);
    case FormatPNG:
        return withProfile(EncodePng(data, grey));
    default:
        ThrowEngineError(E_INVALIDARG, GUID_NULL,
                         "Unknown file format code " + std::to_string(format));
    }
}

namespace {

template <class Bytes>
void ReadInto(const std::string& path, Bytes& bytes)
{
    std::uint64_t size = 0;
    const int fd = OpenToRead(path, size);
    ResizeForRead(bytes, static_cast<std::size_t>(size));
    const std::size_t got = ReadAt(fd, 0, bytes.data(), bytes.size());
    ::close(fd);
    if (got != bytes.size())
        ThrowEngineError(STG_E_READFAULT, GUID_NULL, "The file " + path + " cannot be read");
}

} // namespace

std::vector<std::uint8_t> ReadWholeFile(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    ReadInto(path, bytes);
    return bytes;
}

void ReadWholeFile(const std::string& path, FileBytes& bytes)
{
    ReadInto(path, bytes);
}

void WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes)
{
    storage::SafeSave save(path);
    int err = save.Open();
    if (err == 0) {
        save.Write(bytes.data(), bytes.size());
        err = save.Commit();
        // Only the folder's sync failed: the file is there whole.
        if (save.Replaced())
            err = 0;
    }
    if (err != 0)
        ThrowEngineError(PathErrnoToStg(err, path, STG_E_WRITEFAULT), GUID_NULL,
                         "The file " + path + " cannot be written");
}

} // namespace mzrImage
