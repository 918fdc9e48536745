// The split JPEG decoder: TurboJPEG's scaled pixels within a level or two,
// the same pixels on any number of threads, and false (never a partial
// picture, never a read outside the bytes) for whatever it does not take.
#include "engine/JpegSplit.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <jpeglib.h>

using namespace mzrImage;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Picture
{
    int width = 0, height = 0, channels = 3;
    Bytes pixels;
};

enum class Content
{
    Photo,    // gradients, hard edges and noise everywhere
    Backdrop, // a flat backdrop left and right of a busy subject: runs of
              // identical blocks whose codes repeat bit for bit
    Stripes,  // red and blue stripes 16 pixels wide: chroma changes at every MCU
};

// Smooth gradients, a disc, stripes and noise: blocks with many AC
// coefficients and DC levels that wander, as in a photograph.
Picture MakePicture(int width, int height, int channels, Content content, unsigned seed)
{
    Picture p{width, height, channels, Bytes(std::size_t(width) * height * channels)};
    std::uint32_t state = seed * 2654435761u + 1;
    const double cx = width * 0.55, cy = height * 0.45;
    const double r2 = std::pow(std::min(width, height) * 0.3, 2);
    std::uint8_t* out = p.pixels.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool subject = content == Content::Photo || (x > width / 3 && x < 2 * width / 3);
            const bool disc = (x - cx) * (x - cx) + (y - cy) * (y - cy) < r2;
            const bool stripe = (x / 23 + y / 17) % 3 == 0;
            for (int c = 0; c < channels; ++c) {
                if (content == Content::Stripes) {
                    const int stripe = x / 16 % 2 ? 2 - c : c;
                    *out++ = std::uint8_t(stripe == 0 ? 200 : stripe == 1 ? 40 : 30);
                    continue;
                }
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                int v = 120 + 25 * c;
                if (subject)
                    v = 30 + (150 * x) / std::max(width, 1) + (60 * y) / std::max(height, 1) +
                        (disc ? 50 - 30 * c : 0) + (stripe ? 35 : 0) + int(state % 25) - 12;
                *out++ = std::uint8_t(std::clamp(v, 0, 255));
            }
        }
    return p;
}

Bytes TurboJpeg(const Picture& p, int subsampling, int quality, int flags = 0)
{
    tjhandle tj = tjInitCompress();
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const int format = p.channels == 1 ? TJPF_GRAY : p.channels == 4 ? TJPF_CMYK : TJPF_RGB;
    const int failed = tjCompress2(tj, p.pixels.data(), p.width, p.width * p.channels, p.height,
                                   format, &buffer, &size, subsampling, quality, flags);
    tjDestroy(tj);
    Bytes out;
    if (!failed)
        out.assign(buffer, buffer + size);
    tjFree(buffer);
    return out;
}

// What libjpeg's own compressor is asked for where TurboJPEG has no say.
struct Coding
{
    int quality = 90;
    bool forceBaseline = true;                     // false: 16-bit tables at low quality (SOF1)
    J_COLOR_SPACE space = JCS_YCbCr;               // as stored in the file
    int sampling[3][2] = {{2, 2}, {1, 1}, {1, 1}}; // h, v of each component
    unsigned restartInterval = 0;                  // in MCUs
    int restartRows = 0;                           // in MCU rows
    bool optimize = false;                         // Huffman tables made for the picture
    bool arithmetic = false;
    bool separateScans = false; // sequential, one scan per component
    bool adobeMarker = true;    // for RGB: without it only the component ids tell
};

struct LibJpegError
{
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    bool warning = false;
};

void Throw(j_common_ptr c)
{
    std::longjmp(reinterpret_cast<LibJpegError*>(c->err)->jump, 1);
}

Bytes LibJpeg(const Picture& p, const Coding& coding)
{
    jpeg_compress_struct cinfo{};
    LibJpegError error{};
    cinfo.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = Throw;
    error.mgr.emit_message = [](j_common_ptr, int) {}; // the coarse tables' caution
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<JSAMPROW> rows(std::size_t(p.height));
    for (int y = 0; y < p.height; ++y)
        rows[std::size_t(y)] = const_cast<JSAMPROW>(p.pixels.data()) +
                               std::size_t(y) * std::size_t(p.width) * std::size_t(p.channels);
    static const jpeg_scan_info separate[3] = {
        {1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}};
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(p.width);
    cinfo.image_height = JDIMENSION(p.height);
    cinfo.input_components = p.channels;
    cinfo.in_color_space = p.channels == 1 ? JCS_GRAYSCALE : p.channels == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, coding.space);
    if (coding.space == JCS_RGB && !coding.adobeMarker)
        cinfo.write_Adobe_marker = FALSE;
    jpeg_set_quality(&cinfo, coding.quality, coding.forceBaseline);
    for (int c = 0; c < cinfo.num_components && c < 3; ++c) {
        cinfo.comp_info[c].h_samp_factor = coding.sampling[c][0];
        cinfo.comp_info[c].v_samp_factor = coding.sampling[c][1];
    }
    cinfo.restart_interval = coding.restartInterval;
    cinfo.restart_in_rows = coding.restartRows;
    cinfo.optimize_coding = coding.optimize;
    cinfo.arith_code = coding.arithmetic;
    cinfo.dct_method = JDCT_ISLOW;
    if (coding.separateScans) {
        cinfo.scan_info = separate;
        cinfo.num_scans = 3;
    }
    jpeg_start_compress(&cinfo, TRUE);
    jpeg_write_scanlines(&cinfo, rows.data(), JDIMENSION(p.height));
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

struct Decoded
{
    bool ok = false;      // decoded without an error or a warning
    bool warning = false; // decoded, with a warning (damaged data)
    bool grey = false;
    int width = 0, height = 0;
    Bytes rgb;
};

// TurboJPEG's decoding at eighths/8, accurate transform, fancy upsampling.
Decoded Turbo(const Bytes& jpeg, int eighths)
{
    Decoded d;
    tjhandle tj = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, space = 0;
    if (tjDecompressHeader3(tj, jpeg.data(), (unsigned long)jpeg.size(), &width, &height,
                            &subsampling, &space) == 0) {
        const tjscalingfactor scale{eighths, 8};
        d.grey = subsampling == TJSAMP_GRAY;
        d.width = TJSCALED(width, scale);
        d.height = TJSCALED(height, scale);
        d.rgb.resize(std::size_t(d.width) * std::size_t(d.height) * 3);
        const int failed =
            tjDecompress2(tj, jpeg.data(), (unsigned long)jpeg.size(), d.rgb.data(), d.width,
                          d.width * 3, d.height, TJPF_RGB, TJFLAG_ACCURATEDCT);
        d.ok = !failed;
        d.warning = failed && tjGetErrorCode(tj) == TJERR_WARNING;
    }
    tjDestroy(tj);
    return d;
}

// The same through libjpeg's own interface, which (unlike TurboJPEG's) reads
// every sampling factor the standard allows.
Decoded LibJpegDecoded(const Bytes& jpeg, int eighths)
{
    Decoded d;
    jpeg_decompress_struct cinfo{};
    LibJpegError error{};
    cinfo.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = Throw;
    error.mgr.emit_message = [](j_common_ptr c, int level) {
        if (level < 0)
            reinterpret_cast<LibJpegError*>(c->err)->warning = true;
    };
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return d;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), (unsigned long)jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = unsigned(eighths);
    cinfo.scale_denom = 8;
    cinfo.out_color_space = JCS_RGB;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    d.grey = cinfo.num_components == 1;
    d.width = int(cinfo.output_width);
    d.height = int(cinfo.output_height);
    d.rgb.resize(std::size_t(d.width) * std::size_t(d.height) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = d.rgb.data() + std::size_t(cinfo.output_scanline) * std::size_t(d.width) * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    d.ok = !error.warning;
    d.warning = error.warning;
    return d;
}

// DecodeJpegSplit into rows of exactly width * 3 bytes (so that a write past
// the picture is one past the allocation); empty when it returns false.
Bytes Split(const Bytes& jpeg, int eighths, int width, int height, int threads)
{
    Bytes rgb(std::size_t(width) * std::size_t(height) * 3, 0x5A);
    if (!DecodeJpegSplit(jpeg, eighths, rgb.data(), std::ptrdiff_t(width) * 3, width, height,
                         threads))
        return {};
    return rgb;
}

// Within a level or two of each of Y, Cb and Cr: two levels of grey, three
// of red or blue (a level of Cr is 1.4 of red, one of Cb 1.8 of blue).
testing::AssertionResult Near(const Bytes& split, const Decoded& reference)
{
    const Bytes& turbo = reference.rgb;
    const int most = reference.grey ? 2 : 3;
    if (split.size() != turbo.size())
        return testing::AssertionFailure() << "sizes " << split.size() << " and " << turbo.size();
    int worst = 0;
    std::size_t worstAt = 0;
    double sum[3] = {};
    for (std::size_t i = 0; i < split.size(); ++i) {
        const int d = std::abs(int(split[i]) - int(turbo[i]));
        sum[i % 3] += d;
        if (d > worst) {
            worst = d;
            worstAt = i;
        }
    }
    // The mean tells a bias apart from rounding only over many pixels.
    const double pixels = double(split.size() / 3);
    for (int c = 0; c < 3 && pixels >= 256; ++c)
        if (sum[c] / pixels >= 0.3)
            return testing::AssertionFailure()
                   << "channel " << c << " differs by " << sum[c] / pixels << " on average";
    if (worst > most)
        return testing::AssertionFailure()
               << "byte " << worstAt << " (pixel " << worstAt / 3 << ") differs by " << worst;
    return testing::AssertionSuccess();
}

// 4:4:0 files would need their chroma rows upsampled: left to TurboJPEG.
void ExpectLeftToTurbo(const Bytes& jpeg)
{
    ASSERT_FALSE(jpeg.empty());
    for (int eighths = 1; eighths <= 4; ++eighths)
        EXPECT_FALSE(JpegSplitTakes(jpeg, eighths)) << eighths;
}

// At every scale taken: TurboJPEG's pixels, and the same bytes on 1, 2 and 4
// threads.
void ExpectTurboPixels(const Bytes& jpeg)
{
    ASSERT_FALSE(jpeg.empty());
    for (int eighths = 1; eighths <= 4; ++eighths) {
        SCOPED_TRACE("eighths " + std::to_string(eighths));
        const Decoded turbo = Turbo(jpeg, eighths);
        ASSERT_TRUE(turbo.ok);
        EXPECT_TRUE(JpegSplitTakes(jpeg, eighths));
        const Bytes one = Split(jpeg, eighths, turbo.width, turbo.height, 1);
        ASSERT_FALSE(one.empty());
        EXPECT_TRUE(Near(one, turbo));
        for (int threads : {2, 4})
            EXPECT_TRUE(Split(jpeg, eighths, turbo.width, turbo.height, threads) == one)
                << threads << " threads";
    }
}

struct Marker
{
    std::size_t at; // of its 0xFF
    std::uint8_t code;
    std::size_t length; // of the segment after the marker, its length field included
};

// The file's marker segments up to and including its first SOS.
std::vector<Marker> Markers(const Bytes& jpeg)
{
    std::vector<Marker> out;
    std::size_t i = 2;
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
        if (jpeg[i + 1] == 0xFF) { // a fill byte
            ++i;
            continue;
        }
        const std::size_t length = std::size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        out.push_back({i, jpeg[i + 1], length});
        if (jpeg[i + 1] == 0xDA)
            break;
        i += 2 + length;
    }
    return out;
}

Marker Find(const std::vector<Marker>& markers, std::uint8_t code)
{
    for (const Marker& m : markers)
        if (m.code == code)
            return m;
    ADD_FAILURE() << "no marker " << int(code);
    return {0, 0, 0};
}

// Where the entropy-coded data starts (after SOS) and ends (at EOI).
std::size_t DataStart(const Bytes& jpeg)
{
    const Marker sos = Find(Markers(jpeg), 0xDA);
    return sos.at + 2 + sos.length;
}

std::size_t DataEnd(const Bytes& jpeg)
{
    return jpeg.size() - 2;
}

std::vector<std::size_t> RestartMarkers(const Bytes& jpeg)
{
    std::vector<std::size_t> at;
    for (std::size_t i = DataStart(jpeg); i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7)
            at.push_back(i);
    return at;
}

Bytes Insert(Bytes jpeg, std::size_t at, const Bytes& bytes)
{
    jpeg.insert(jpeg.begin() + std::ptrdiff_t(at), bytes.begin(), bytes.end());
    return jpeg;
}

Bytes Segment(std::uint8_t code, const Bytes& body)
{
    Bytes s{0xFF, code, std::uint8_t((body.size() + 2) >> 8), std::uint8_t(body.size() + 2)};
    s.insert(s.end(), body.begin(), body.end());
    return s;
}

// ---------------------------------------------------------------------------

TEST(JpegSplit, TurboJpegFilesGiveTurboJpegsScaledPixels)
{
    const struct
    {
        const char* name;
        int width, height;
        int subsampling, quality;
        Content content;
    } cases[] = {
        {"4:2:0, odd sides", 1003, 757, TJSAMP_420, 90, Content::Photo},
        {"4:4:4 at high quality", 1003, 757, TJSAMP_444, 98, Content::Photo},
        {"4:2:2", 1003, 757, TJSAMP_422, 75, Content::Photo},
        {"4:4:0 at low quality", 757, 1003, TJSAMP_440, 50, Content::Photo},
        {"grey", 1003, 757, TJSAMP_GRAY, 85, Content::Photo},
        {"4:2:0, less than an MCU", 17, 9, TJSAMP_420, 90, Content::Photo},
        {"4:2:2, less than an MCU", 17, 9, TJSAMP_422, 95, Content::Photo},
        {"4:4:0, less than an MCU", 9, 17, TJSAMP_440, 60, Content::Photo},
        {"4:4:4, one block", 8, 8, TJSAMP_444, 90, Content::Photo},
        {"4:2:0, one block", 8, 8, TJSAMP_420, 90, Content::Photo},
        {"grey, one block", 8, 8, TJSAMP_GRAY, 90, Content::Photo},
        {"4:2:0, one pixel", 1, 1, TJSAMP_420, 90, Content::Photo},
        {"4:2:2, one pixel", 1, 1, TJSAMP_422, 90, Content::Photo},
        // At 1/8 libjpeg widens chroma by repeating it (no smoothing).
        {"4:2:2, chroma changing at every MCU", 64, 8, TJSAMP_422, 100, Content::Stripes},
        {"grey, one pixel", 1, 1, TJSAMP_GRAY, 90, Content::Photo},
        {"4:2:0, large", 2000, 1500, TJSAMP_420, 92, Content::Photo},
        {"4:4:4, a flat backdrop", 1003, 757, TJSAMP_444, 85, Content::Backdrop},
        {"4:2:2, a flat backdrop", 1003, 757, TJSAMP_422, 95, Content::Backdrop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = MakePicture(c.width, c.height, c.subsampling == TJSAMP_GRAY ? 1 : 3,
                                            c.content, unsigned(c.width + c.quality));
        if (c.subsampling == TJSAMP_440)
            ExpectLeftToTurbo(TurboJpeg(picture, c.subsampling, c.quality));
        else
            ExpectTurboPixels(TurboJpeg(picture, c.subsampling, c.quality));
    }
}

// Files that other encoders write: restart markers, tables made for the
// picture, sampling factors TurboJPEG does not choose, markers before the
// frame, bytes after its end.
TEST(JpegSplit, OtherSequentialFilesGiveTurboJpegsScaledPixels)
{
    const Picture colour = MakePicture(1003, 757, 3, Content::Photo, 5);
    const Picture backdrop = MakePicture(1003, 757, 3, Content::Backdrop, 6);
    const Picture grey = MakePicture(1003, 757, 1, Content::Photo, 7);
    const Picture small = MakePicture(203, 157, 3, Content::Photo, 8);
    Coding restartEveryMcu, restartOdd, restartRows, greyRows, optimized, optimizedRestart, greyTwo,
        restart440;
    restartEveryMcu.restartInterval = 1;
    restartOdd.sampling[0][0] = restartOdd.sampling[0][1] = 1; // 4:4:4
    restartOdd.restartInterval = 7;
    restartRows.sampling[0][1] = 1; // 4:2:2
    restartRows.restartRows = 1;
    greyRows.space = JCS_GRAYSCALE;
    greyRows.sampling[0][0] = greyRows.sampling[0][1] = 1;
    greyRows.restartRows = 3;
    optimized.optimize = true;
    optimizedRestart.optimize = true;
    optimizedRestart.restartInterval = 100;
    greyTwo.space = JCS_GRAYSCALE; // sampled 2 x 2, yet its MCUs are single blocks
    restart440.sampling[0][0] = 1;
    restart440.restartInterval = 13;

    const Bytes plain = TurboJpeg(colour, TJSAMP_420, 90);
    // A camera's file: Exif with a thumbnail (itself a whole JPEG file) and a
    // comment before the frame, fill bytes before a marker, data after EOI.
    Bytes thumbnail = TurboJpeg(MakePicture(40, 30, 3, Content::Photo, 9), TJSAMP_422, 80);
    Bytes exif{'E', 'x', 'i', 'f', 0, 0};
    exif.insert(exif.end(), thumbnail.begin(), thumbnail.end());
    Bytes camera = Insert(plain, 2, Segment(0xE1, exif));
    camera = Insert(camera, Find(Markers(camera), 0xDA).at, Bytes{0xFF, 0xFF, 0xFF});
    camera = Insert(camera, Find(Markers(camera), 0xC0).at, Segment(0xFE, {'h', 'i', 0xFF, 0xD9}));
    camera.insert(camera.end(), {0, 1, 2, 0xFF, 0xD8, 0xFF});

    const struct
    {
        const char* name;
        Bytes jpeg;
    } cases[] = {
        {"a restart marker after every MCU", LibJpeg(small, restartEveryMcu)},
        {"restart every 7 MCUs, across rows", LibJpeg(colour, restartOdd)},
        {"restart every MCU row, a flat backdrop", LibJpeg(backdrop, restartRows)},
        {"grey, restart every 3 MCU rows", LibJpeg(grey, greyRows)},
        {"4:4:0, restart every 13 MCUs", LibJpeg(colour, restart440)},
        {"optimized Huffman tables", LibJpeg(backdrop, optimized)},
        {"optimized Huffman tables and restarts", LibJpeg(colour, optimizedRestart)},
        {"grey sampled 2 x 2", LibJpeg(grey, greyTwo)},
        {"a camera's markers and bytes after the end", camera},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string_view(c.name).starts_with("4:4:0"))
            ExpectLeftToTurbo(c.jpeg);
        else
            ExpectTurboPixels(c.jpeg);
    }
}

// Files it may leave to libjpeg, but if it takes them their pixels are right:
// RGB stored without a colour transform, sampling factors where chroma is
// sampled more often than luma (which TurboJPEG's interface does not read),
// and the 16-bit quantisation steps of very low qualities (extended
// sequential).
TEST(JpegSplit, UnusualFilesAreLeftAloneOrDecodedRight)
{
    const Picture colour = MakePicture(203, 157, 3, Content::Photo, 11);
    Coding rgbAdobe, rgbIds, chromaTwice, mixed, sixteenBit;
    rgbAdobe.space = rgbIds.space = JCS_RGB;
    rgbAdobe.sampling[0][0] = rgbAdobe.sampling[0][1] = 1;
    rgbIds.sampling[0][0] = rgbIds.sampling[0][1] = 1;
    rgbIds.adobeMarker = false;
    chromaTwice.sampling[0][0] = chromaTwice.sampling[0][1] = 1;
    chromaTwice.sampling[1][0] = chromaTwice.sampling[1][1] = 2;
    chromaTwice.sampling[2][0] = chromaTwice.sampling[2][1] = 2;
    mixed.sampling[0][1] = 1;
    mixed.sampling[1][1] = 2; // Y 2 x 1, Cb 1 x 2, Cr 1 x 1
    sixteenBit.quality = 3;
    sixteenBit.forceBaseline = false;
    const struct
    {
        const char* name;
        Coding coding;
    } cases[] = {
        {"RGB, Adobe marker", rgbAdobe},
        {"RGB, component ids only", rgbIds},
        {"chroma sampled twice as often as luma", chromaTwice},
        {"mixed sampling factors", mixed},
        {"16-bit quantisation tables", sixteenBit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes jpeg = LibJpeg(colour, c.coding);
        ASSERT_FALSE(jpeg.empty());
        for (int eighths = 1; eighths <= 4; ++eighths) {
            SCOPED_TRACE("eighths " + std::to_string(eighths));
            const Decoded libjpeg = LibJpegDecoded(jpeg, eighths);
            ASSERT_TRUE(libjpeg.ok);
            const Bytes split = Split(jpeg, eighths, libjpeg.width, libjpeg.height, 2);
            EXPECT_EQ(!split.empty(), JpegSplitTakes(jpeg, eighths));
            if (!split.empty())
                EXPECT_TRUE(Near(split, libjpeg));
        }
    }
}

TEST(JpegSplitRefusal, FilesItDoesNotTake)
{
    const Picture colour = MakePicture(61, 47, 3, Content::Photo, 21);
    const Bytes good = TurboJpeg(colour, TJSAMP_420, 90);
    Coding arithmetic, separate, threeWide;
    arithmetic.arithmetic = true;
    separate.separateScans = true;
    threeWide.sampling[0][0] = 3;
    threeWide.sampling[0][1] = 1;
    Picture cmyk = MakePicture(61, 47, 4, Content::Photo, 22);

    // The frame header patched: its kind, precision, sides, components.
    const auto frame = [&](auto&& patch) {
        Bytes jpeg = good;
        patch(jpeg, Find(Markers(jpeg), 0xC0).at);
        return jpeg;
    };
    const auto segmentOf = [&](std::uint8_t code) {
        for (const Marker& m : Markers(good))
            if (m.code == code)
                return Bytes(good.begin() + std::ptrdiff_t(m.at),
                             good.begin() + std::ptrdiff_t(m.at + 2 + m.length));
        return Bytes();
    };
    Bytes twoFrames = good;
    const Bytes sof = segmentOf(0xC0);
    twoFrames = Insert(twoFrames, Find(Markers(good), 0xDA).at, sof);

    const struct
    {
        const char* name;
        Bytes jpeg;
    } cases[] = {
        {"progressive", TurboJpeg(colour, TJSAMP_420, 90, TJFLAG_PROGRESSIVE)},
        {"arithmetic coding", LibJpeg(colour, arithmetic)},
        {"one scan per component", LibJpeg(colour, separate)},
        {"CMYK", TurboJpeg(cmyk, TJSAMP_444, 90)},
        {"4:1:1", TurboJpeg(colour, TJSAMP_411, 90)},
        {"luma sampled 3 x 1", LibJpeg(colour, threeWide)},
        {"12-bit", frame([](Bytes& j, std::size_t at) {
             j[at + 1] = 0xC1;
             j[at + 4] = 12;
         })},
        {"lossless", frame([](Bytes& j, std::size_t at) { j[at + 1] = 0xC3; })},
        {"hierarchical", frame([](Bytes& j, std::size_t at) { j[at + 1] = 0xC5; })},
        {"baseline data under a progressive frame",
         frame([](Bytes& j, std::size_t at) { j[at + 1] = 0xC2; })},
        {"height given later (DNL)",
         frame([](Bytes& j, std::size_t at) { j[at + 5] = j[at + 6] = 0; })},
        {"no width", frame([](Bytes& j, std::size_t at) { j[at + 7] = j[at + 8] = 0; })},
        {"a sampling factor of 0", frame([](Bytes& j, std::size_t at) { j[at + 11] = 0x01; })},
        {"a sampling factor of 4", frame([](Bytes& j, std::size_t at) { j[at + 11] = 0x42; })},
        {"an undefined quantisation table",
         frame([](Bytes& j, std::size_t at) { j[at + 12] = 3; })},
        {"two frames", twoFrames},
        {"empty", {}},
        {"SOI only", {0xFF, 0xD8}},
        {"SOI and EOI", {0xFF, 0xD8, 0xFF, 0xD9}},
        {"not a JPEG", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}},
        {"noise after SOI",
         [] {
             Bytes b{0xFF, 0xD8};
             std::uint32_t s = 1;
             for (int i = 0; i < 3000; ++i)
                 b.push_back(std::uint8_t((s = s * 1103515245u + 12345u) >> 24));
             return b;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int eighths = 1; eighths <= 4; ++eighths) {
            EXPECT_FALSE(JpegSplitTakes(c.jpeg, eighths)) << eighths;
            // A caller that decodes without asking first gets false too.
            EXPECT_TRUE(
                Split(c.jpeg, eighths, (61 * eighths + 7) / 8, (47 * eighths + 7) / 8, 2).empty())
                << eighths;
        }
    }

    // Scales it does not make.
    for (int eighths : {-1, 0, 5, 6, 7, 8, 16}) {
        EXPECT_FALSE(JpegSplitTakes(good, eighths)) << eighths;
        const int w = std::max(1, (61 * eighths + 7) / 8), h = std::max(1, (47 * eighths + 7) / 8);
        EXPECT_TRUE(Split(good, eighths, w, h, 1).empty()) << eighths;
    }
}

// The caller's rows: a size other than TurboJPEG's is refused, and the bytes
// between the rows of a wider pitch are left as they were.
TEST(JpegSplit, WritesOnlyThePictureIntoTheCallersRows)
{
    // Large enough to be cut between threads.
    const Bytes jpeg = TurboJpeg(MakePicture(701, 501, 3, Content::Photo, 31), TJSAMP_444, 95);
    const Decoded turbo = Turbo(jpeg, 3);
    ASSERT_TRUE(turbo.ok);
    EXPECT_TRUE(Split(jpeg, 3, turbo.width + 1, turbo.height, 2).empty());
    EXPECT_TRUE(Split(jpeg, 3, turbo.width, turbo.height - 1, 2).empty());
    EXPECT_TRUE(Split(jpeg, 3, turbo.width - 1, turbo.height + 1, 2).empty());
    EXPECT_TRUE(Split(jpeg, 3, 0, 0, 2).empty());

    const std::ptrdiff_t pitch = turbo.width * 3 + 13;
    Bytes rows(std::size_t(pitch) * std::size_t(turbo.height), 0xA5);
    // Threads 0: as many as the calling thread has cores.
    ASSERT_TRUE(DecodeJpegSplit(jpeg, 3, rows.data(), pitch, turbo.width, turbo.height, 0));
    Bytes picture;
    for (int y = 0; y < turbo.height; ++y) {
        const auto row = rows.begin() + y * pitch;
        picture.insert(picture.end(), row, row + turbo.width * 3);
        EXPECT_TRUE(std::all_of(row + turbo.width * 3, row + pitch,
                                [](std::uint8_t b) { return b == 0xA5; }))
            << "row " << y;
    }
    EXPECT_TRUE(picture == Split(jpeg, 3, turbo.width, turbo.height, 1));
}

// Fill bytes (0xFF) may stand before any marker. With 0 to 8 of them before
// each marker of the data, in turn, the markers and the stuffed zeros fall
// at every place within the eight bytes the data is taken in at a time: the
// picture is the one of the file without them.
TEST(JpegSplit, FillBytesBeforeMarkersAtEveryPlace)
{
    Coding restarts;
    restarts.restartInterval = 2;
    const Bytes jpeg = LibJpeg(MakePicture(160, 96, 3, Content::Photo, 61), restarts);
    ASSERT_FALSE(jpeg.empty());
    const Decoded turbo = Turbo(jpeg, 2);
    ASSERT_TRUE(turbo.ok);
    const Bytes plain = Split(jpeg, 2, turbo.width, turbo.height, 1);
    ASSERT_FALSE(plain.empty());
    ASSERT_TRUE(Near(plain, turbo));
    for (int shift = 0; shift < 9; ++shift) {
        Bytes filled(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(DataStart(jpeg)));
        int markers = 0;
        for (std::size_t i = DataStart(jpeg); i < jpeg.size(); ++i) {
            if (jpeg[i] == 0xFF && i + 1 < jpeg.size() && jpeg[i + 1] != 0x00)
                filled.insert(filled.end(), std::size_t((markers++ + shift) % 9), 0xFF);
            filled.push_back(jpeg[i]);
        }
        ASSERT_GT(markers, 8);
        EXPECT_EQ(Split(filled, 2, turbo.width, turbo.height, 1), plain) << "shift " << shift;
    }
}

// A file cut short is refused wherever it ends: data missing from the
// picture never passes as a picture (libjpeg would say the data ended
// early). Only the end marker may be missing.
TEST(JpegSplitRefusal, AFileCutShort)
{
    Coding restarts;
    restarts.restartInterval = 3;
    Coding restartRows;
    restartRows.restartRows = 2;
    const struct
    {
        const char* name;
        Bytes jpeg;
        int threads;
        std::size_t points; // cut points tried in the data; 0: every byte
    } cases[] = {
        {"4:2:0", TurboJpeg(MakePicture(61, 47, 3, Content::Photo, 41), TJSAMP_420, 90), 1, 0},
        {"grey", TurboJpeg(MakePicture(45, 37, 1, Content::Photo, 42), TJSAMP_GRAY, 80), 2, 0},
        {"restart markers", LibJpeg(MakePicture(70, 50, 3, Content::Photo, 43), restarts), 2, 0},
        {"split between threads",
         TurboJpeg(MakePicture(700, 500, 3, Content::Photo, 44), TJSAMP_444, 95), 4, 30},
        {"split at restart markers",
         LibJpeg(MakePicture(700, 500, 3, Content::Photo, 45), restartRows), 4, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.jpeg.empty());
        const std::size_t end = DataEnd(c.jpeg);
        std::vector<std::size_t> cuts;
        for (std::size_t cut = 0; cut < DataStart(c.jpeg) + 64 && cut < end; ++cut)
            cuts.push_back(cut);
        const std::size_t first = DataStart(c.jpeg) + 64;
        const std::size_t step = c.points ? std::max<std::size_t>((end - first) / c.points, 1) : 1;
        for (std::size_t cut = first; cut < end; cut += step)
            cuts.push_back(cut);
        // The last bytes of the data, where only a few blocks are missing.
        for (std::size_t back = 1; back <= 16 && back <= end; ++back)
            cuts.push_back(end - back);
        for (int eighths : {1, 4}) {
            SCOPED_TRACE("eighths " + std::to_string(eighths));
            const Decoded turbo = Turbo(c.jpeg, eighths);
            ASSERT_TRUE(turbo.ok);
            const Bytes whole = Split(c.jpeg, eighths, turbo.width, turbo.height, c.threads);
            ASSERT_FALSE(whole.empty());
            for (std::size_t cut : cuts) {
                // Exactly the bytes kept: a read past them is one past the allocation.
                const Bytes part(c.jpeg.begin(), c.jpeg.begin() + std::ptrdiff_t(cut));
                EXPECT_TRUE(Split(part, eighths, turbo.width, turbo.height, c.threads).empty())
                    << "cut at " << cut << " of " << c.jpeg.size();
            }
            for (std::size_t cut : {end, end + 1}) {
                const Bytes part(c.jpeg.begin(), c.jpeg.begin() + std::ptrdiff_t(cut));
                const Bytes split = Split(part, eighths, turbo.width, turbo.height, c.threads);
                EXPECT_TRUE(split.empty() || split == whole) << "cut at " << cut;
            }
        }
    }
}

// Bytes of the data changed: the decoder refuses, or, where the codes still
// read (a coefficient's bits changed), gives a picture, libjpeg's where
// libjpeg saw nothing wrong; either way the same on any number of threads.
TEST(JpegSplitDamagedData, IsRefusedOrDecodedAsLibjpegDoes)
{
    Coding restarts;
    restarts.restartInterval = 5;
    const struct
    {
        const char* name;
        Bytes jpeg;
        std::size_t points; // bytes changed in the data; 0: every byte
    } cases[] = {
        {"4:2:0", TurboJpeg(MakePicture(61, 47, 3, Content::Photo, 51), TJSAMP_420, 90), 0},
        {"restart markers", LibJpeg(MakePicture(70, 50, 3, Content::Photo, 52), restarts), 0},
        {"split between threads",
         TurboJpeg(MakePicture(700, 500, 3, Content::Photo, 53), TJSAMP_444, 95), 12},
    };
    const std::uint8_t changes[] = {0x01, 0x10, 0xFF};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.jpeg.empty());
        const int eighths = 2;
        const Decoded intact = Turbo(c.jpeg, eighths);
        ASSERT_TRUE(intact.ok);
        const std::size_t start = DataStart(c.jpeg), end = DataEnd(c.jpeg);
        const std::size_t step = c.points ? std::max<std::size_t>((end - start) / c.points, 1) : 1;
        // One message for each kind of fault, with its first case and count.
        std::string split, unlike;
        int splits = 0, unlikes = 0;
        for (std::size_t at = start; at < end; at += step)
            for (std::uint8_t change : changes) {
                Bytes jpeg = c.jpeg;
                jpeg[at] ^= change;
                const std::string where =
                    "byte " + std::to_string(at) + " ^ " + std::to_string(change);
                const Bytes one = Split(jpeg, eighths, intact.width, intact.height, 1);
                const Bytes four = Split(jpeg, eighths, intact.width, intact.height, 4);
                // The exact reading decides: the threads take the same files.
                if (one != four && !splits++)
                    split = where;
                const Decoded turbo = Turbo(jpeg, eighths);
                if (turbo.ok && !one.empty()) {
                    const testing::AssertionResult near = Near(one, turbo);
                    if (!near && !unlikes++)
                        unlike = where + ": " + near.message();
                }
            }
        EXPECT_EQ(splits, 0) << "1 and 4 threads differ, first at " << split;
        EXPECT_EQ(unlikes, 0) << "not libjpeg's pixels, first at " << unlike;
    }
}

// A run of zeros that passes the block's last coefficient: damage that
// libjpeg passes over without a warning (it stores the value as the last
// coefficient). Refused, or decoded as libjpeg does; never a third picture.
TEST(JpegSplitDamagedData, ARunPastTheLastCoefficient)
{
    const Bytes flat = TurboJpeg(Picture{8, 8, 1, Bytes(64, 128)}, TJSAMP_GRAY, 100);
    ASSERT_FALSE(flat.empty());
    // With the standard tables: DC 0, three runs of sixteen zeros (to the
    // 49th coefficient), then run 15 and a 10-bit value, which lands on
    // the 65th; padding ones.
    std::string bits = "00";
    for (int i = 0; i < 3; ++i)
        bits += "11111111001";
    bits += "1111111111111110"
            "1111111111";
    bits.append((8 - bits.size() % 8) % 8, '1');
    Bytes jpeg(flat.begin(), flat.begin() + std::ptrdiff_t(DataStart(flat)));
    for (std::size_t i = 0; i < bits.size(); i += 8) {
        jpeg.push_back(std::uint8_t(std::stoi(bits.substr(i, 8), nullptr, 2)));
        if (jpeg.back() == 0xFF)
            jpeg.push_back(0);
    }
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    for (int eighths = 1; eighths <= 4; ++eighths) {
        SCOPED_TRACE("eighths " + std::to_string(eighths));
        const Decoded turbo = Turbo(jpeg, eighths);
        ASSERT_TRUE(turbo.ok) << "libjpeg sees nothing wrong";
        const Bytes split = Split(jpeg, eighths, turbo.width, turbo.height, 1);
        if (!split.empty())
            EXPECT_TRUE(Near(split, turbo));
    }
}

// Damaged tables and restart markers out of place: refused.
TEST(JpegSplitRefusal, DamagedTablesAndRestartMarkers)
{
    Coding restarts;
    restarts.restartInterval = 2;
    const Bytes jpeg = LibJpeg(MakePicture(203, 157, 3, Content::Photo, 61), restarts);
    ASSERT_FALSE(jpeg.empty());
    const std::vector<std::size_t> rst = RestartMarkers(jpeg);
    ASSERT_GT(rst.size(), 20u);
    const std::vector<Marker> markers = Markers(jpeg);

    // A Huffman table's code lengths changed so that three codes have one
    // bit: more codes than the lengths allow.
    Bytes oversubscribed = jpeg;
    {
        const std::size_t at = Find(markers, 0xC4).at + 5; // the first table's 16 counts
        int total = 0;
        for (int i = 0; i < 16; ++i)
            total += oversubscribed[at + std::size_t(i)];
        ASSERT_GE(total, 3);
        for (int i = 0; i < 16; ++i)
            oversubscribed[at + std::size_t(i)] = 0;
        oversubscribed[at] = 3;
        oversubscribed[at + 15] = std::uint8_t(total - 3);
    }
    // The scan names a table that is not there.
    Bytes missingTable = jpeg;
    missingTable[Find(markers, 0xDA).at + 6] = 0x33;
    // Every component sampled 2 x 2: twelve blocks in an MCU, more than a
    // decoder has room for.
    Bytes twelveBlocks = jpeg;
    for (std::size_t c = 0; c < 3; ++c)
        twelveBlocks[Find(markers, 0xC0).at + 11 + 3 * c] = 0x22;
    // The scan names a component that is not in the frame.
    Bytes strangeComponent = jpeg;
    strangeComponent[Find(markers, 0xDA).at + 5] = 9;
    const auto restart = [&](auto&& change) {
        Bytes b = jpeg;
        change(b);
        return b;
    };
    const std::size_t dri = Find(markers, 0xDD).at;
    const struct
    {
        const char* name;
        Bytes jpeg;
        bool inMarkers = false; // where JpegSplitTakes sees it
    } cases[] = {
        {"a Huffman table with too many short codes", oversubscribed, true},
        {"a Huffman table that is not defined", missingTable, true},
        {"a component that is not in the frame", strangeComponent, true},
        {"twelve blocks in an MCU", twelveBlocks, true},
        {"two restart markers swapped",
         restart([&](Bytes& b) { std::swap(b[rst[4] + 1], b[rst[5] + 1]); })},
        {"a restart marker's number repeated",
         restart([&](Bytes& b) { b[rst[9] + 1] = b[rst[8] + 1]; })},
        {"a restart marker left out", restart([&](Bytes& b) {
             b.erase(b.begin() + std::ptrdiff_t(rst[7]), b.begin() + std::ptrdiff_t(rst[7] + 2));
         })},
        {"the last restart marker left out", restart([&](Bytes& b) {
             b.erase(b.begin() + std::ptrdiff_t(rst.back()),
                     b.begin() + std::ptrdiff_t(rst.back() + 2));
         })},
        {"a longer restart interval", restart([&](Bytes& b) { b[dri + 5] = 3; })},
        {"a shorter restart interval", restart([&](Bytes& b) { b[dri + 5] = 1; })},
        {"no restart interval but markers", restart([&](Bytes& b) {
             b.erase(b.begin() + std::ptrdiff_t(dri), b.begin() + std::ptrdiff_t(dri + 6));
         })},
        {"a restart marker turned into another marker",
         restart([&](Bytes& b) { b[rst[3] + 1] = 0xC4; })},
    };
    const Decoded intact = Turbo(jpeg, 4);
    ASSERT_TRUE(intact.ok);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Turbo(c.jpeg, 4).ok) << "libjpeg sees the damage";
        if (c.inMarkers)
            EXPECT_FALSE(JpegSplitTakes(c.jpeg, 4));
        for (int threads : {1, 4})
            for (int eighths : {1, 4}) {
                const Decoded turbo = Turbo(jpeg, eighths);
                EXPECT_TRUE(Split(c.jpeg, eighths, turbo.width, turbo.height, threads).empty())
                    << threads << " threads, eighths " << eighths;
            }
    }
}

} // namespace
