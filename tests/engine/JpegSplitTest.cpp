// The split JPEG decoder: TurboJPEG's scaled pixels within a level or two,
// the same pixels on any number of threads, and false (never a partial
// picture, never a read outside the bytes) for whatever it does not take.
#include "engine/JpegSplit.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <jpeglib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
// With `inPlace`, DecodeJpegSplitInPlace of a copy of the file followed by
// its room (filled with 0xFF, which the padding must not take for data)
// gives the same answer and rows, and the file's bytes back as they were.
Bytes Split(const Bytes& jpeg, int eighths, int width, int height, int threads, bool inPlace = true)
{
    Bytes rgb(std::size_t(width) * std::size_t(height) * 3, 0x5A);
    const bool ok = DecodeJpegSplit(jpeg, eighths, rgb.data(), std::ptrdiff_t(width) * 3, width,
                                    height, threads);
    if (inPlace) {
        Bytes file(jpeg);
        file.resize(jpeg.size() + kJpegSplitRoom, 0xFF);
        Bytes rows(rgb.size(), 0x5A);
        const bool inPlaceOk =
            DecodeJpegSplitInPlace(file, jpeg.size(), eighths, rows.data(),
                                   std::ptrdiff_t(width) * 3, width, height, threads);
        EXPECT_EQ(inPlaceOk, ok) << "decoded in place, " << threads << " threads";
        EXPECT_TRUE(!ok || !inPlaceOk || rows == rgb)
            << "decoded in place, other rows, " << threads << " threads";
        EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.end(), file.begin()))
            << "decoded in place, the file's bytes were not given back, " << threads << " threads";
    }
    if (!ok)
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

// --- Files made coefficient by coefficient -------------------------------

// A grey file of the given coefficients (quantized, natural order, blocks
// row by row), every quantization step `step`.
Bytes GreyCoefficients(int width, int height, int step,
                       const std::vector<std::array<int, 64>>& blocks)
{
    jpeg_compress_struct cinfo{};
    LibJpegError error{};
    cinfo.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = Throw;
    error.mgr.emit_message = [](j_common_ptr, int) {};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    unsigned steps[64];
    std::fill(std::begin(steps), std::end(steps), unsigned(step));
    jpeg_add_quant_table(&cinfo, 0, steps, 100, TRUE);
    const JDIMENSION across = JDIMENSION((width + 7) / 8), down = JDIMENSION((height + 7) / 8);
    jvirt_barray_ptr arrays[1] = {cinfo.mem->request_virt_barray(
        reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, TRUE, across, down, 1)};
    jpeg_write_coefficients(&cinfo, arrays);
    for (JDIMENSION by = 0; by < down; ++by) {
        JBLOCKARRAY row = cinfo.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&cinfo),
                                                        arrays[0], by, 1, TRUE);
        for (JDIMENSION bx = 0; bx < across; ++bx)
            for (int k = 0; k < 64; ++k)
                row[0][bx][k] = JCOEF(blocks[std::size_t(by * across + bx)][std::size_t(k)]);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Each channel within the rounding the decoder states: a level of Y, Cb
// and Cr. Grey is Y: one level. Red is Y + 1.402 Cr and blue Y + 1.772 Cb:
// 2.4 and 2.8 levels, three once rounded; green is Y - 0.344 Cb - 0.714 Cr,
// 2.06 levels, three once rounded too (the made corpus never shows more
// than two).
testing::AssertionResult WithinRounding(const Bytes& split, const Decoded& reference)
{
    if (split.size() != reference.rgb.size())
        return testing::AssertionFailure()
               << "sizes " << split.size() << " and " << reference.rgb.size();
    const int most = reference.grey ? 1 : 3;
    for (std::size_t i = 0; i < split.size(); ++i) {
        const int d = std::abs(int(split[i]) - int(reference.rgb[i]));
        if (d > most)
            return testing::AssertionFailure()
                   << "pixel " << i / 3 << " channel " << i % 3 << " is " << int(split[i])
                   << ", libjpeg's " << int(reference.rgb[i]);
    }
    return testing::AssertionSuccess();
}

// Every sampling with factors of 1 and 2: taken and libjpeg's pixels, or
// refused; those that are common stay taken.
TEST(JpegSplitSamplings, EveryFactorOfOneOrTwoIsRightOrRefused)
{
    const Picture colour = MakePicture(53, 41, 3, Content::Photo, 71);
    int taken = 0, files = 0;
    for (int code = 0; code < 64; ++code) {
        Coding coding;
        for (int c = 0; c < 3; ++c) {
            coding.sampling[c][0] = 1 + (code >> (2 * c) & 1);
            coding.sampling[c][1] = 1 + (code >> (2 * c + 1) & 1);
        }
        const std::string name =
            std::to_string(coding.sampling[0][0]) + "x" + std::to_string(coding.sampling[0][1]) +
            "," + std::to_string(coding.sampling[1][0]) + "x" +
            std::to_string(coding.sampling[1][1]) + "," + std::to_string(coding.sampling[2][0]) +
            "x" + std::to_string(coding.sampling[2][1]);
        SCOPED_TRACE(name);
        const Bytes jpeg = LibJpeg(colour, coding);
        if (jpeg.empty())
            continue; // a sampling libjpeg does not write
        ++files;
        for (int eighths = 1; eighths <= 4; ++eighths) {
            SCOPED_TRACE("eighths " + std::to_string(eighths));
            const Decoded libjpeg = LibJpegDecoded(jpeg, eighths);
            ASSERT_TRUE(libjpeg.ok);
            const bool takes = JpegSplitTakes(jpeg, eighths);
            for (int threads : {1, 3}) {
                const Bytes split = Split(jpeg, eighths, libjpeg.width, libjpeg.height, threads);
                EXPECT_EQ(!split.empty(), takes) << threads << " threads";
                if (!split.empty())
                    EXPECT_TRUE(WithinRounding(split, libjpeg)) << threads << " threads";
            }
            taken += takes;
            const bool common = name == "2x2,1x1,1x1" || name == "2x1,1x1,1x1" ||
                                name == "1x1,1x1,1x1" || name == "1x1,2x2,2x2";
            if (common)
                EXPECT_TRUE(takes);
        }
    }
    EXPECT_EQ(files, 63); // all twelve blocks of 2x2,2x2,2x2 are more than an MCU holds
    std::printf("samplings: %d files, %d of %d scales taken\n", files, taken, files * 4);
}

// Sums outside the sample range: libjpeg limits a block's DC and AC summed,
// once, and its limit wraps more than a whole range outside 0..255. A block
// whose DC lies far below black and whose AC brings part of it back is
// refused; ordinary clipped highlights and shadows (the ringing of hard
// black and white edges) are taken and right.
TEST(JpegSplitRange, SumsBeyondTheSampleRange)
{
    std::vector<std::array<int, 64>> blocks(16, std::array<int, 64>{});
    blocks[5][0] = -20;
    blocks[5][1] = 20;
    const Bytes far = GreyCoefficients(32, 32, 255, blocks);
    ASSERT_FALSE(far.empty());
    // A DC far above white alone, with nothing to bring it back.
    std::vector<std::array<int, 64>> bright(16, std::array<int, 64>{});
    bright[10][0] = 30;
    const Bytes above = GreyCoefficients(32, 32, 255, bright);
    // Hard black and white squares at a low quality: samples well outside
    // 0..255 before the limit, within a range of it.
    Picture squares{96, 64, 3, Bytes(96 * 64 * 3)};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x)
            for (int c = 0; c < 3; ++c)
                squares.pixels[std::size_t((y * 96 + x) * 3 + c)] =
                    ((x / 5 + y / 7) % 2) ? (c == 1 ? 0 : 255) : (c == 2 ? 255 : 0);
    Coding low;
    low.quality = 20;
    low.sampling[0][0] = low.sampling[0][1] = 1;
    const Bytes clipped = LibJpeg(squares, low);
    for (int eighths = 1; eighths <= 4; ++eighths) {
        SCOPED_TRACE("eighths " + std::to_string(eighths));
        for (const Bytes* jpeg : {&far, &above}) {
            const Decoded libjpeg = LibJpegDecoded(*jpeg, eighths);
            ASSERT_TRUE(libjpeg.ok);
            for (int threads : {1, 2}) {
                const Bytes split = Split(*jpeg, eighths, libjpeg.width, libjpeg.height, threads);
                EXPECT_TRUE(split.empty() || WithinRounding(split, libjpeg));
                EXPECT_TRUE(split.empty()) << "a value where libjpeg's limit wraps";
            }
        }
        const Decoded libjpeg = LibJpegDecoded(clipped, eighths);
        ASSERT_TRUE(libjpeg.ok);
        const Bytes split = Split(clipped, eighths, libjpeg.width, libjpeg.height, 2);
        ASSERT_FALSE(split.empty()) << "clipped shadows and highlights are taken";
        EXPECT_TRUE(WithinRounding(split, libjpeg));
    }
}

// Bytes between the last MCU and the end marker: libjpeg warns of them
// (extraneous bytes before the marker) and so the decoder refuses, with or
// without restart markers and however the data is cut; the padding bits of
// the last byte alone are no such bytes. (A byte or two that libjpeg has
// read ahead goes untold there; refused all the same.)
TEST(JpegSplitDamagedData, BytesLeftAfterTheLastMcu)
{
    Coding restarts;
    restarts.restartInterval = 4;
    const struct
    {
        const char* name;
        Bytes jpeg;
    } cases[] = {
        {"small", TurboJpeg(MakePicture(61, 47, 3, Content::Photo, 81), TJSAMP_420, 90)},
        {"restart markers", LibJpeg(MakePicture(70, 50, 3, Content::Photo, 82), restarts)},
        {"cut between threads",
         TurboJpeg(MakePicture(700, 500, 3, Content::Photo, 83), TJSAMP_444, 95)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.jpeg.empty());
        for (const std::size_t extra : {1, 2, 9, 678}) {
            Bytes junk(extra);
            for (std::size_t i = 0; i < extra; ++i)
                junk[i] = std::uint8_t(0x35 + i % 100); // never 0xFF
            const Bytes jpeg = Insert(c.jpeg, DataEnd(c.jpeg), junk);
            for (int eighths : {1, 3}) {
                const Decoded libjpeg = LibJpegDecoded(jpeg, eighths);
                // A byte or two may already be in libjpeg's bit buffer when
                // the data ends, and go untold; more are always told.
                if (extra > 4)
                    ASSERT_TRUE(libjpeg.warning) << extra << " bytes, eighths " << eighths;
                for (int threads : {1, 4})
                    EXPECT_TRUE(
                        Split(jpeg, eighths, libjpeg.width, libjpeg.height, threads).empty())
                        << extra << " bytes, eighths " << eighths << ", " << threads << " threads";
            }
        }
        for (int eighths : {1, 3}) {
            const Decoded libjpeg = LibJpegDecoded(c.jpeg, eighths);
            EXPECT_FALSE(Split(c.jpeg, eighths, libjpeg.width, libjpeg.height, 4).empty());
        }
    }
}

// Six stuffed 0xFF bytes: 48 one bits, which hold a code no table has
// wherever the reading stands (every code has a zero, and a code with its
// value takes at most 27 bits).
Bytes BadCodeAt(const Bytes& jpeg, std::size_t at)
{
    Bytes out(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(at));
    for (int i = 0; i < 6; ++i)
        out.insert(out.end(), {0xFF, 0x00});
    std::size_t from = at;
    for (int taken = 0; taken < 6 && from < jpeg.size(); ++taken)
        from += jpeg[from] == 0xFF ? 2 : 1;
    out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(from), jpeg.end());
    return out;
}

// The byte of the file where byte `n` of the data without its stuffing is.
std::size_t FileByteOfData(const Bytes& jpeg, std::size_t n)
{
    std::size_t at = DataStart(jpeg);
    for (std::size_t k = 0; k < n && at < jpeg.size(); ++k)
        at += jpeg[at] == 0xFF ? 2 : 1;
    return at;
}

// The data's bytes without stuffing.
std::size_t DataBytes(const Bytes& jpeg)
{
    std::size_t n = 0;
    for (std::size_t at = DataStart(jpeg); at < DataEnd(jpeg); ++n)
        at += jpeg[at] == 0xFF ? 2 : 1;
    return n;
}

// A bad code at or just before the place where the data is cut for 2 to 8
// threads: refused on every number of threads, as libjpeg warns of it.
TEST(JpegSplitThreads, ABadCodeWhereTheDataIsCut)
{
    const Bytes jpeg = TurboJpeg(MakePicture(1600, 1600, 1, Content::Photo, 91), TJSAMP_GRAY, 97);
    ASSERT_FALSE(jpeg.empty());
    const std::size_t data = DataBytes(jpeg);
    ASSERT_GE(data, std::size_t(8) << 16) << "eight pieces";
    const int eighths = 1;
    const Decoded intact = LibJpegDecoded(jpeg, eighths);
    ASSERT_TRUE(intact.ok);
    // Each place with the thread count that cuts the data there, and one.
    std::vector<std::pair<std::size_t, int>> places;
    for (int pieces : {2, 3, 4, 8})
        for (int k = 1; k < pieces; ++k)
            for (int back = 8; back >= -1; --back)
                places.emplace_back(data * std::size_t(k) / std::size_t(pieces) - std::size_t(back),
                                    pieces);
    int wrong = 0;
    std::string first;
    for (const auto& [place, pieces] : places) {
        const Bytes damaged = BadCodeAt(jpeg, FileByteOfData(jpeg, place));
        ASSERT_TRUE(LibJpegDecoded(damaged, eighths).warning);
        for (int threads : {1, pieces})
            if (!Split(damaged, eighths, intact.width, intact.height, threads).empty() && !wrong++)
                first = "data byte " + std::to_string(place) + " on " + std::to_string(threads) +
                        " threads";
    }
    EXPECT_EQ(wrong, 0) << "taken where libjpeg warns, first at " << first;
}

// The highest resident memory of this process's pages so far (VmHWM: of
// its own memory since it started, which getrusage's peak is not: that
// carries the parent's peak over into a process it starts).
std::size_t PeakResident()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    std::size_t kib = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %zu kB", &kib) == 1)
            break;
    std::fclose(status);
    return kib * 1024;
}

// A 4:4:4 file of about 729 KB whose frame claims `side` x `side` pixels,
// decoded at 1/8 on eight threads: the decoder sets aside no more than the
// data's bits can fill, at most 64 MiB beside the picture asked for. Run in
// a process of its own (this test's executable again), where nothing else
// has raised the peak.
TEST(JpegSplitMemory, AHeaderClaimingAHugePicture)
{
    if (const char* side = std::getenv("VELMOR_SPLIT_MEMORY_SIDE")) {
        Bytes jpeg = TurboJpeg(MakePicture(840, 720, 3, Content::Photo, 101), TJSAMP_444, 97);
        ASSERT_NEAR(double(jpeg.size()), 729e3, 150e3);
        const std::size_t sof = Find(Markers(jpeg), 0xC0).at;
        const int claimed = std::atoi(side);
        jpeg[sof + 5] = jpeg[sof + 7] = std::uint8_t(claimed >> 8);
        jpeg[sof + 6] = jpeg[sof + 8] = std::uint8_t(claimed);
        const int w = (claimed + 7) / 8;
        Bytes picture(std::size_t(w) * std::size_t(w) * 3, 1); // resident before the peak is read
        const std::size_t before = PeakResident();
        EXPECT_FALSE(DecodeJpegSplit(jpeg, 1, picture.data(), w * 3, w, w, 8));
        const std::size_t grown = PeakResident() - before;
        std::printf("claimed %d x %d: %zu KiB beside the picture\n", claimed, claimed, grown >> 10);
        EXPECT_LE(grown, std::size_t(64) << 20);
        return;
    }
    for (const char* side : {"65500", "16384"}) {
        SCOPED_TRACE(side);
        const std::string variable = std::string("VELMOR_SPLIT_MEMORY_SIDE=") + side;
        std::vector<char*> environment;
        for (char** e = environ; *e; ++e)
            environment.push_back(*e);
        environment.push_back(const_cast<char*>(variable.c_str()));
        environment.push_back(nullptr);
        std::string self = "/proc/self/exe", filter = "--gtest_filter=JpegSplitMemory.*";
        char* argv[] = {self.data(), filter.data(), nullptr};
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, environment.data()),
                  0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's test failed";
    }
}

// --- Against libjpeg, over a corpus the test makes --------------------------

struct Sample
{
    std::string name;
    Bytes jpeg;
};

// Clean files of every kind the decoder meets, and damaged copies of some.
// `full` makes more of each (the command in DifferentialFullCorpus's
// comment).
std::vector<Sample> DifferentialCorpus(bool full)
{
    std::vector<Sample> out;
    const auto add = [&](std::string name, Bytes jpeg) {
        if (!jpeg.empty())
            out.push_back({std::move(name), std::move(jpeg)});
    };
    const auto sampled = [](int code) {
        Coding coding;
        for (int c = 0; c < 3; ++c) {
            coding.sampling[c][0] = 1 + (code >> (2 * c) & 1);
            coding.sampling[c][1] = 1 + (code >> (2 * c + 1) & 1);
        }
        return coding;
    };
    // The samplings with factors of 1 and 2.
    for (int code = 0; code < 64; ++code)
        add("sampling " + std::to_string(code),
            LibJpeg(
                MakePicture(full ? 203 : 37, full ? 157 : 29, 3, Content::Photo, unsigned(code)),
                sampled(code)));
    // Restart intervals of 1, 7 and a row, colour and grey.
    const Picture colour = MakePicture(203, 157, 3, Content::Photo, 3);
    const Picture grey = MakePicture(203, 157, 1, Content::Photo, 4);
    for (int code : {0, 3}) // 4:4:4, 4:2:0
        for (int interval : {1, 7, 0}) {
            Coding coding = sampled(code);
            coding.restartInterval = unsigned(interval);
            coding.restartRows = interval ? 0 : 1;
            add("restarts " + std::to_string(interval) + " sampling " + std::to_string(code),
                LibJpeg(colour, coding));
            Coding g;
            g.space = JCS_GRAYSCALE;
            g.restartInterval = coding.restartInterval;
            g.restartRows = coding.restartRows;
            if (code == 0)
                add("grey restarts " + std::to_string(interval), LibJpeg(grey, g));
        }
    // Qualities.
    for (int quality : {1, 15, 50, 100}) {
        for (int code : {0, 1, 3}) {
            Coding coding = sampled(code);
            coding.quality = quality;
            add("quality " + std::to_string(quality) + " sampling " + std::to_string(code),
                LibJpeg(colour, coding));
        }
        Coding g;
        g.space = JCS_GRAYSCALE;
        g.quality = quality;
        add("grey quality " + std::to_string(quality), LibJpeg(grey, g));
        Coding wide;
        wide.quality = quality;
        wide.forceBaseline = false;
        if (quality < 25)
            add("steps above 255, quality " + std::to_string(quality), LibJpeg(colour, wide));
    }
    // Sides of 1 to 17, and odd large ones.
    for (int side = 1; side <= 17; ++side) {
        add("4:2:0 side " + std::to_string(side),
            TurboJpeg(MakePicture(side, 18 - side, 3, Content::Photo, unsigned(side)), TJSAMP_420,
                      90));
        add("grey side " + std::to_string(side),
            TurboJpeg(MakePicture(side, side, 1, Content::Photo, unsigned(side)), TJSAMP_GRAY, 90));
        if (full)
            for (int code : {1, 3, 12, 48})
                add("sampling " + std::to_string(code) + " side " + std::to_string(side),
                    LibJpeg(MakePicture(side, side + 3, 3, Content::Stripes, 5), sampled(code)));
    }
    add("4:2:2 odd large", TurboJpeg(MakePicture(1003, 757, 3, Content::Photo, 6), TJSAMP_422, 90));
    if (full) {
        add("4:4:4 backdrop",
            TurboJpeg(MakePicture(1003, 757, 3, Content::Backdrop, 7), TJSAMP_444, 85));
        add("grey odd large",
            TurboJpeg(MakePicture(1001, 999, 1, Content::Photo, 8), TJSAMP_GRAY, 92));
    }
    // Files of three pieces and more (a piece is at least 64 KiB of data).
    const Bytes three = TurboJpeg(MakePicture(700, 500, 3, Content::Photo, 9), TJSAMP_444, 95);
    add("three pieces and more, 4:4:4", three);
    Coding rows;
    rows.restartRows = 1;
    rows.quality = 97;
    const Bytes restartPieces = LibJpeg(MakePicture(900, 700, 3, Content::Photo, 10), rows);
    add("pieces at restart markers", restartPieces);
    if (full) {
        add("eight pieces, grey",
            TurboJpeg(MakePicture(1600, 1600, 1, Content::Photo, 91), TJSAMP_GRAY, 97));
        add("eight pieces, 4:2:0",
            TurboJpeg(MakePicture(1600, 1200, 3, Content::Photo, 11), TJSAMP_420, 98));
    }
    // Made coefficient by coefficient: values beyond the range.
    {
        std::vector<std::array<int, 64>> blocks(16, std::array<int, 64>{});
        blocks[5][0] = -20;
        blocks[5][1] = 20;
        blocks[9][0] = 6;
        blocks[9][2] = -9;
        add("DC below black, AC back", GreyCoefficients(32, 32, 255, blocks));
    }

    // Damaged copies.
    std::uint32_t random = 12345;
    const auto next = [&](std::uint32_t below) {
        random = random * 1103515245u + 12345u;
        return (random >> 8) % below;
    };
    const Bytes small = TurboJpeg(MakePicture(61, 47, 3, Content::Photo, 12), TJSAMP_420, 90);
    Coding every5;
    every5.restartInterval = 5;
    const Bytes marked = LibJpeg(MakePicture(70, 50, 3, Content::Photo, 13), every5);
    const struct
    {
        const char* name;
        const Bytes& jpeg;
        int copies;
    } bases[] = {{"small", small, full ? 120 : 24},
                 {"restarts", marked, full ? 120 : 24},
                 {"three pieces", three, full ? 60 : 6},
                 {"restart pieces", restartPieces, full ? 30 : 3}};
    for (const auto& base : bases) {
        const std::size_t start = DataStart(base.jpeg), end = DataEnd(base.jpeg);
        const std::uint32_t span = std::uint32_t(end - start);
        for (int i = 0; i < base.copies; ++i) {
            const std::string n = std::string(base.name) + " " + std::to_string(i);
            const std::size_t at = start + next(span);
            Bytes b = base.jpeg;
            switch (i % 5) {
            case 0: // cut short
                b.resize(at);
                add(n + " cut", b);
                break;
            case 1: // a bit flipped
                b[at] ^= std::uint8_t(1 << next(8));
                add(n + " flipped", b);
                break;
            case 2: { // a marker inside the data
                static const std::uint8_t kinds[] = {0xD0, 0xD3, 0xD7, 0xC4, 0xD9, 0xDA, 0x01};
                add(n + " marker", Insert(b, at, {0xFF, kinds[next(7)]}));
                break;
            }
            case 3: // bytes before the end
                add(n + " left over", Insert(b, end, Bytes(1 + next(700), 0x35)));
                break;
            default: { // sides patched, up to huge ones
                const std::size_t sof = Find(Markers(b), 0xC0).at;
                const int side = i % 10 == 4 ? 65500 : int(next(4000)) + 1;
                b[sof + 5 + 2 * (i % 2)] = std::uint8_t(side >> 8);
                b[sof + 6 + 2 * (i % 2)] = std::uint8_t(side);
                add(n + " sides", b);
                break;
            }
            }
        }
    }
    return out;
}

struct Tally
{
    long runs = 0, taken = 0, within = 0, refused = 0, refusedClean = 0;
    long files = 0;
    std::vector<std::string> faults;
    void Fault(std::string what)
    {
        if (faults.size() < 20)
            faults.push_back(std::move(what));
        else if (faults.size() == 20)
            faults.push_back("...");
    }
};

// The frame's sides, from its SOF0/SOF1 segment; 0 without one.
std::pair<int, int> FrameSides(const Bytes& jpeg)
{
    for (const Marker& m : Markers(jpeg))
        if ((m.code == 0xC0 || m.code == 0xC1) && m.at + 9 <= jpeg.size())
            return {int(jpeg[m.at + 7]) << 8 | jpeg[m.at + 8],
                    int(jpeg[m.at + 5]) << 8 | jpeg[m.at + 6]};
    return {0, 0};
}

// Each file at eighths 1 to 4 on 1, 2, 3, 4 and 8 threads: the same answer
// and bytes on each; a picture only where libjpeg decodes at exactly
// eighths/8 without a warning, and then within the rounding.
void Compare(const std::vector<Sample>& corpus, Tally& tally)
{
    for (const Sample& sample : corpus) {
        ++tally.files;
        const auto [frameWidth, frameHeight] = FrameSides(sample.jpeg);
        for (int eighths = 1; eighths <= 4; ++eighths) {
            const std::string where = sample.name + ", eighths " + std::to_string(eighths);
            SCOPED_TRACE(where);
            // Huge sides: libjpeg is asked only where the picture is small.
            const bool huge = std::int64_t(frameWidth) * frameHeight > 40'000'000;
            if (huge && eighths > 1)
                continue;
            Decoded libjpeg;
            if (!huge)
                libjpeg = LibJpegDecoded(sample.jpeg, eighths);
            int width = libjpeg.width, height = libjpeg.height;
            if (!width) {
                width = (frameWidth * eighths + 7) / 8;
                height = (frameHeight * eighths + 7) / 8;
            }
            if (width < 1 || height < 1)
                continue;
            Bytes first;
            bool firstDone = false;
            for (int threads : {1, 2, 3, 4, 8}) {
                ++tally.runs;
                Bytes split;
                if (huge) {
                    // Rows never touched unless the decoder writes them.
                    const std::unique_ptr<std::uint8_t[]> rows(
                        new std::uint8_t[std::size_t(width) * std::size_t(height) * 3]);
                    if (DecodeJpegSplit(sample.jpeg, eighths, rows.get(), width * 3, width, height,
                                        threads))
                        split.push_back(1);
                } else {
                    // In place too on one thread count, where the file is cut.
                    split = Split(sample.jpeg, eighths, width, height, threads, threads == 3);
                }
                if (!firstDone) {
                    first = split;
                    firstDone = true;
                } else if (split != first) {
                    tally.Fault(where + ": " + std::to_string(threads) +
                                " threads differ from one");
                }
                if (split.empty()) {
                    ++tally.refused;
                    if (libjpeg.ok && JpegSplitTakes(sample.jpeg, eighths))
                        ++tally.refusedClean;
                    continue;
                }
                ++tally.taken;
                if (!libjpeg.ok) {
                    tally.Fault(where + ": taken where libjpeg warns or fails");
                    continue;
                }
                const testing::AssertionResult near = WithinRounding(split, libjpeg);
                if (near)
                    ++tally.within;
                else
                    tally.Fault(where + ", " + std::to_string(threads) +
                                " threads: " + near.message());
            }
        }
    }
}

void ExpectAgreement(bool full)
{
    const auto started = std::chrono::steady_clock::now();
    const std::vector<Sample> corpus = DifferentialCorpus(full);
    Tally tally;
    Compare(corpus, tally);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "%ld files x 4 scales x 5 thread counts = %ld decodes: %ld taken, %ld within the "
        "rounding, %ld refused (%ld of them clean files at a scale the markers take); %.1f s\n",
        tally.files, tally.runs, tally.taken, tally.within, tally.refused, tally.refusedClean,
        seconds);
    for (const std::string& f : tally.faults)
        ADD_FAILURE() << f;
    EXPECT_EQ(tally.taken, tally.within);
}

// Run in CI.
TEST(JpegSplitAgainstLibjpeg, MadeCorpus)
{
    ExpectAgreement(false);
}

// The larger corpus, by hand:
//   build/test/tests/test_engine --gtest_also_run_disabled_tests \
//       --gtest_filter='JpegSplitAgainstLibjpeg.DISABLED_FullCorpus'
TEST(JpegSplitAgainstLibjpeg, DISABLED_FullCorpus)
{
    ExpectAgreement(true);
}

} // namespace
