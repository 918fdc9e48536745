#include "engine/ImageFile.h"

#include "BitmapTestSupport.h"
#include "IccTestProfiles.h"
#include "PhotoPictures.h"
#include "TestSupport.h"
#include "engine/Bitmap.h"
#include "engine/BitmapAccess.h"
#include "engine/ImageCodec.h"
#include "engine/Resample.h"

#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>

#include <libexif/exif-data.h>

#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <tuple>

using namespace mzrImage;
using namespace bitmaptest;

namespace {

Bstr Path(const std::string& path)
{
    return Bstr::FromUtf8(path);
}

// The picture as an outside reader sees it: Qt where it knows the format,
// else ImageMagick's convert to PNG.
QImage ReadOutside(const std::string& path, bool qt)
{
    if (qt)
        return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB888);
    const QString png = QString::fromStdString(path) + ".png";
    const int rc = QProcess::execute("convert", {QString::fromStdString(path), png});
    EXPECT_EQ(rc, 0) << "convert could not read " << path;
    return QImage(png).convertToFormat(QImage::Format_RGB888);
}

int MaxDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

// A photo-like picture (smooth, so that JPEG stays close).
QImage Smooth(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
    return image;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs an outside tool; false when it failed.
bool RunTool(const QString& tool, const QStringList& args)
{
    return QProcess::execute(tool, args) == 0;
}

// The bytes without their Adobe APP14 marker.
std::vector<std::uint8_t> WithoutAdobeMarker(std::vector<std::uint8_t> jpeg)
{
    for (std::size_t i = 2; i + 4 <= jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] != 0xDA;) {
        const std::size_t length = (std::size_t(jpeg[i + 2]) << 8) | jpeg[i + 3];
        if (jpeg[i + 1] == 0xEE) {
            jpeg.erase(jpeg.begin() + std::ptrdiff_t(i),
                       jpeg.begin() + std::ptrdiff_t(i + 2 + length));
            continue;
        }
        i += 2 + length;
    }
    return jpeg;
}

// A CMYK profile whose inks are not what their names say: cyan takes away
// green and magenta red (the naive reading has them the other way round), so
// a picture read through it has its red and green swapped.
std::vector<std::uint8_t> SwappedInksProfile()
{
    struct Model
    {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile(), lab = cmsCreateLab4Profile(nullptr);
        cmsHTRANSFORM toLab =
            cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
        ~Model()
        {
            cmsDeleteTransform(toLab);
            cmsCloseProfile(srgb);
            cmsCloseProfile(lab);
        }
    } model;
    auto sample = [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) -> int {
        const double white = 1 - in[3] / 65535.0;
        const double rgb[3] = {(1 - in[1] / 65535.0) * white, (1 - in[0] / 65535.0) * white,
                               (1 - in[2] / 65535.0) * white};
        cmsCIELab lab;
        cmsDoTransform(static_cast<Model*>(cargo)->toLab, rgb, &lab, 1);
        cmsFloat2LabEncodedV2(out, &lab);
        return 1;
    };
    // 17 points a side: larger than one JPEG marker holds.
    return icctest::TakeProfileBytes(icctest::CmykPrinterProfile(sample, &model, 17));
}

bool Near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The CRC of a PNG chunk's type and data.
std::uint32_t Crc32(const std::uint8_t* p, std::size_t n)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void PutU32BE(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (24 - 8 * i));
}

// The JPEG with the size in its frame header set to width x height.
std::vector<std::uint8_t> WithFrameSize(std::vector<std::uint8_t> jpeg, int width, int height)
{
    for (std::size_t i = 2; i + 9 <= jpeg.size() && jpeg[i] == 0xFF;) {
        const std::uint8_t m = jpeg[i + 1];
        if (m >= 0xC0 && m <= 0xC2) {
            jpeg[i + 5] = std::uint8_t(height >> 8), jpeg[i + 6] = std::uint8_t(height);
            jpeg[i + 7] = std::uint8_t(width >> 8), jpeg[i + 8] = std::uint8_t(width);
            return jpeg;
        }
        i += 2 + ((std::size_t(jpeg[i + 2]) << 8) | jpeg[i + 3]);
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

} // namespace

TEST(ImageFileTest, EveryWrittenFormatIsReadBackOutsideAndByUs)
{
    struct Case
    {
        const char* name;
        std::int32_t format;
        bool qtReads;
        bool weRead;
        int tolerance;
    };
    const Case cases[] = {
        {"pcx", FormatPCX, false, false, 0}, {"tif", FormatTIFF, true, true, 0},
        {"tga", FormatTARGA, true, true, 0}, {"bmp", FormatBMP, true, true, 0},
        {"jpg", FormatJPEG, true, true, 6},  {"pct", FormatPICT, false, false, 0},
        {"png", FormatPNG, true, true, 0},
    };
    testsupport::TempDir dir;
    const QImage picture = Smooth(31, 17); // odd width: row padding everywhere
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IBitmap> bitmap = MakeBitmap(picture);
        bitmap.query<IBitmapResolution>()->SetResolution(300, 300);
        const std::string path = dir.file(std::string("picture.") + c.name);
        ASSERT_EQ(bitmap->SaveFile(Path(path), c.format, 24, c.format == FormatJPEG ? 95 : 0),
                  S_OK);
        EXPECT_LE(MaxDifference(ReadOutside(path, c.qtReads), picture), c.tolerance);
        if (!c.weRead)
            continue;
        ComPtr<IBitmap> back = CreateObject<IBitmap>(CLSID_Bitmap);
        try {
            ASSERT_EQ(back->LoadFile(Path(path), 24), S_OK);
        } catch (const ComError& e) {
            FAIL() << e.what();
        }
        EXPECT_LE(MaxDifference(Rgb(back), picture), c.tolerance);
        if (c.format != FormatTARGA) {
            double dx = 0, dy = 0;
            back.query<IBitmapResolution>()->GetResolution(&dx, &dy);
            EXPECT_NEAR(dx, 300, 0.5);
            EXPECT_NEAR(dy, 300, 0.5);
        }
    }
}

namespace {

// Counts the progress an operation reports before its end.
struct PartWaySink : ComObject<IBitmapEvents>
{
    std::int16_t OnStart(std::int32_t) override { return 1; }
    std::int16_t OnRegion(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t, std::int32_t, std::int32_t, std::int64_t) override
    {
        return 1;
    }
    std::int16_t OnProgress(std::int32_t, std::int32_t done, std::int32_t total, std::int32_t,
                            std::int32_t, std::int64_t) override
    {
        if (done > 0 && done < total)
            ++partWay;
        return 1;
    }
    int partWay = 0;
};

// TurboJPEG's own decoding of a whole file to RGB, at the largest of its
// scalings that fits within width x height.
QImage TurboJpegPixels(const std::vector<std::uint8_t>& jpeg, int width, int height)
{
    tjhandle tj = tjInitDecompress();
    QImage image(width, height, QImage::Format_RGB888);
    EXPECT_EQ(tjDecompress2(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), image.bits(),
                            width, int(image.bytesPerLine()), height, TJPF_RGB, 0),
              0);
    tjDestroy(tj);
    return image;
}

} // namespace

// A large picture's loads and saves tell their progress part-way through, so
// that the windows can run meanwhile, and write and read exactly what they do
// with nobody listening.
TEST(ImageFileTest, LongLoadsAndSavesTellProgressPartWayAndChangeNothing)
{
    testsupport::TempDir dir;
    const QImage picture = Pattern(2000, 1600);
    const ComPtr<IBitmap> quiet = MakeBitmap(picture);
    const ComPtr<IBitmap> listened = MakeBitmap(picture);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(listened.query<IConnectionPointContainer>()->FindConnectionPoint(IBitmapEvents::iid,
                                                                               point.put()),
              S_OK);
    ComPtr<PartWaySink> sink(new PartWaySink);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(static_cast<IBitmapEvents*>(sink.get()), &cookie), S_OK);
    listened->SetProgress(100, 0);

    const auto streamBytes = [](const ComPtr<IBitmap>& bitmap) {
        ComPtr<IStream> stream = CreateMemoryStream();
        EXPECT_EQ(bitmap->SaveToStream(stream.get(), 0), S_OK);
        return MemoryStreamBytes(stream.get());
    };
    const std::string tiff = dir.file("quiet.tif"), jpeg = dir.file("quiet.jpg");
    ASSERT_EQ(quiet->SaveFile(Path(tiff), FormatTIFF, 24, 0), S_OK);
    ASSERT_EQ(quiet->SaveFile(Path(jpeg), FormatJPEG, 24, 90), S_OK);
    const std::vector<std::uint8_t> stored = streamBytes(quiet);

    const struct
    {
        const char* name;
        std::function<void()> run;
    } operations[] = {
        {"stream save", [&] { EXPECT_EQ(streamBytes(listened), stored); }},
        {"stream load",
         [&] {
             ComPtr<IStream> stream = CreateMemoryStream();
             stream->Write(stored.data(), ULONG(stored.size()), nullptr);
             stream->Seek(0, STREAM_SEEK_SET, nullptr);
             ASSERT_EQ(listened->LoadFromStream(stream.get(), 0), S_OK);
             EXPECT_EQ(Rgb(listened), picture);
         }},
        {"TIFF save",
         [&] {
             const std::string path = dir.file("listened.tif");
             ASSERT_EQ(listened->SaveFile(Path(path), FormatTIFF, 24, 0), S_OK);
             EXPECT_EQ(ReadBytes(path), ReadBytes(tiff));
         }},
        {"TIFF load",
         [&] {
             ASSERT_EQ(listened->LoadFile(Path(tiff), 24), S_OK);
             EXPECT_EQ(Rgb(listened), picture);
         }},
        {"JPEG load",
         [&] {
             ASSERT_EQ(listened->LoadFile(Path(jpeg), 24), S_OK);
             EXPECT_EQ(Rgb(listened), TurboJpegPixels(ReadBytes(jpeg), 2000, 1600));
         }},
    };
    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.name);
        sink->partWay = 0;
        operation.run();
        EXPECT_GT(sink->partWay, 1);
    }
    EXPECT_EQ(point->Unadvise(cookie), S_OK);

    // Scaled in the DCT, the rows decode to TurboJPEG's pixels too: the
    // same where one core decodes, within the rounding of another IDCT where
    // the file is cut between cores.
    for (const Size atLeast : {Size{1000, 800}, Size{300, 200}, Size{1, 1}}) {
        const BitmapData scaled = DecodeImage(ReadBytes(jpeg), -1, atLeast);
        const QImage turbo =
            TurboJpegPixels(ReadBytes(jpeg), scaled.rgb.width(), scaled.rgb.height());
        ASSERT_EQ(scaled.rgb.size(), turbo.size());
        int most = 0;
        for (int y = 0; y < turbo.height(); ++y)
            for (int i = 0; i < turbo.width() * 3; ++i)
                most = std::max(most, std::abs(int(scaled.rgb.constScanLine(y)[i]) -
                                               int(turbo.constScanLine(y)[i])));
        EXPECT_LE(most, 3) << atLeast.cx;
        EXPECT_LT(testsupport::MeanDifference(scaled.rgb, turbo), 0.05) << atLeast.cx;
    }
}

TEST(ImageFileTest, ReducedLoadsResampleTheScaledDecodeAsItArrives)
{
    // The resampling follows the decoder row by row on a second thread: its
    // result is the scaled decode resampled whole, for rows that arrive in
    // many bands (colour, grey), all at once (CMYK, converted at the end) and
    // for a size the decoder gives itself (nothing left to resample).
    testsupport::TempDir dir;
    const std::string rgb = dir.file("rgb.jpg"), grey = dir.file("grey.jpg"),
                      cmyk = dir.file("cmyk.jpg");
    MakeBitmap(Pattern(1203, 803))->SaveFile(Path(rgb), FormatJPEG, 24, 90);
    MakeBitmap(Pattern(1203, 803))->SaveFile(Path(grey), FormatJPEG, 8, 90);
    ASSERT_TRUE(RunTool("convert", {QString::fromStdString(rgb), "-colorspace", "CMYK",
                                    QString::fromStdString(cmyk)}));
    struct Case
    {
        std::string path;
        int side;
    };
    for (const Case& c : {Case{rgb, 256}, Case{rgb, 700}, Case{rgb, 100}, Case{grey, 300},
                          Case{cmyk, 256}, Case{rgb, 1203}}) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.side));
        ComPtr<IBitmap> thumb = CreateObject<IBitmap>(CLSID_Bitmap);
        ASSERT_EQ(thumb->LoadFileScaled(Path(c.path), c.side, c.side, true), S_OK);
        const int w = c.side, h = int(std::lround(803.0 * c.side / 1203));
        ASSERT_EQ(thumb->GetWidth(), w);
        ASSERT_EQ(thumb->GetHeight(), h);
        const BitmapData scaled = DecodeImage(ReadBytes(c.path), -1, Size{w, h});
        EXPECT_EQ(Rgb(thumb),
                  ResampleImage(scaled.rgb, w, h, ResampleFilter::Lanczos3, {}, scaled.extent));
    }
}

// Where a step from 40 to 200 stands along row `line` (or down column
// `line`) of a channel, to a fraction of a pixel: the pixels' length less
// the share of 200 they hold. The middle of a ramp; unmoved by rounding to
// levels or by ringing either side.
double EdgeAt(const QImage& image, bool across, int line, int channel)
{
    const int n = across ? image.width() : image.height();
    double light = 0;
    for (int i = 0; i < n; ++i)
        light += (across ? image.constScanLine(line)[i * 3 + channel]
                         : image.constScanLine(i)[line * 3 + channel]) -
                 40.0;
    return n - light / 160;
}

TEST(ImageFileTest, ReducedLoadsOfOddSidesKeepTheWholePicturesGeometry)
{
    // A picture 2001 x 1503, red rising from 40 to 200 over the 96 pixels
    // about x = 1800 and green about y = 1350. Scaled in the DCT (or a TIFF
    // reduced by blocks) its last column and row stand for part of a pixel;
    // every road that reads it reduced puts the ramps' middles where the
    // whole decode resampled to the same size puts them. Taking the partial
    // pixels as whole ones would set them a third to half a pixel short.
    testsupport::TempDir dir;
    QImage picture(2001, 1503, QImage::Format_RGB888);
    const auto ramp = [](int i, int middle) {
        return std::uint8_t(
            std::lround(std::clamp(120 + (i + 0.5 - middle) * 160 / 96, 40.0, 200.0)));
    };
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            std::uint8_t* p = picture.scanLine(y) + x * 3;
            p[0] = ramp(x, 1800);
            p[1] = ramp(y, 1350);
            p[2] = 128;
        }
    const std::string jpeg = dir.file("odd.jpg"), tiff = dir.file("odd.tif");
    ASSERT_EQ(MakeBitmap(picture)->SaveFile(Path(jpeg), FormatJPEG, 24, 100), S_OK);
    ASSERT_EQ(MakeBitmap(picture)->SaveFile(Path(tiff), FormatTIFF, 24, 0), S_OK);
    enum Road
    {
        Thumbnail,     // LoadFileScaled, high quality
        FastThumbnail, // LoadFileScaled, the fast filter
        Draft,         // ReadImageFile at an exact size, as the import's drafts
        Drawn,         // decoded at least a size and handed over, as a page's pictures
    };
    struct Case
    {
        const char* name;
        std::string path;
        Road road;
        int side;
    };
    for (const Case& c :
         {Case{"thumbnail", jpeg, Thumbnail, 256}, Case{"draft size", jpeg, Thumbnail, 700},
          Case{"fast", jpeg, FastThumbnail, 256}, Case{"import draft", jpeg, Draft, 500},
          Case{"page picture", jpeg, Drawn, 600}, Case{"TIFF", tiff, Thumbnail, 256}}) {
        SCOPED_TRACE(c.name);
        ComPtr<IBitmap> reduced = CreateObject<IBitmap>(CLSID_Bitmap);
        switch (c.road) {
        case Thumbnail:
        case FastThumbnail:
            ASSERT_EQ(reduced->LoadFileScaled(Path(c.path), c.side, c.side, c.road == Thumbnail),
                      S_OK);
            break;
        case Draft: {
            ComPtr<IImageFile> file = CreateObject<IImageFile>(CLSID_ImageFile);
            ASSERT_EQ(file->Open(Path(c.path)), S_OK);
            ASSERT_EQ(reduced->ReadImageFile(file.get(), c.side, c.side * 3 / 4, 24), S_OK);
            break;
        }
        case Drawn:
            reduced.query<IBitmapDataAccess>()->Replace(
                DecodeImage(ReadBytes(c.path), -1, Size{c.side, c.side * 3 / 4}));
            break;
        }
        const int w = reduced->GetWidth(), h = reduced->GetHeight();
        ASSERT_LT(w, 1000);
        ComPtr<IBitmap> whole = CreateObject<IBitmap>(CLSID_Bitmap);
        ASSERT_EQ(whole->LoadFile(Path(c.path), 0), S_OK);
        ASSERT_EQ(c.road == FastThumbnail ? whole->Resize(w, h, 24) : whole->Resample(w, h, 24),
                  S_OK);
        const QImage got = Rgb(reduced), want = Rgb(whole);
        EXPECT_NEAR(EdgeAt(got, true, h / 2, 0), EdgeAt(want, true, h / 2, 0), 0.1);
        EXPECT_NEAR(EdgeAt(got, false, w / 2, 1), EdgeAt(want, false, w / 2, 1), 0.1);
    }
}

TEST(ImageFileTest, EncodingIntoAStreamIsDeterministic)
{
    for (std::int32_t format : {FormatPNG, FormatJPEG}) {
        std::vector<std::uint8_t> bytes[2];
        for (auto& b : bytes) {
            ComPtr<IStream> stream = CreateMemoryStream();
            MakeBitmap(Smooth(20, 10))->SaveEncoded(stream.get(), format, 0, 2);
            b = MemoryStreamBytes(stream.get());
        }
        EXPECT_FALSE(bytes[0].empty());
        EXPECT_EQ(bytes[0], bytes[1]);
    }
}

TEST(ImageFileTest, MultiPictureTiffOffersTheLargest)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("pages.tif");
    ASSERT_EQ(
        QProcess::execute("convert", {"-size", "10x10", "xc:red", "-size", "30x20", "xc:blue",
                                      "-size", "30x20", "xc:green", QString::fromStdString(path)}),
        0);
    ComPtr<IImageFile> file = CreateObject<IImageFile>(CLSID_ImageFile);
    ASSERT_EQ(file->Open(Path(path)), S_OK);
    EXPECT_EQ(file->GetFormat(), FormatTIFF);
    EXPECT_EQ(file->GetImageCount(), 3);
    std::int32_t w = 0, h = 0;
    file->GetImageSize(0, &w, &h);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(file->GetWidth(), 30); // the largest, the first of equal ones
    EXPECT_GT(file->GetFileSize(), 0);

    ComPtr<IBitmap> bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
    bitmap->ReadImageFile(file.get(), 0, 0, 24);
    EXPECT_EQ(Rgb(bitmap).pixel(5, 5), qRgb(0, 0, 255));
    bitmap->LoadFile(Path(path), 0);
    EXPECT_EQ(bitmap->GetWidth(), 30);
    file->SelectImage(0);
    bitmap->ReadImageFile(file.get(), 5, 5, 24);
    EXPECT_EQ(bitmap->GetWidth(), 5);
    EXPECT_EQ(Rgb(bitmap).pixel(2, 2), qRgb(255, 0, 0));
}

TEST(ImageFileTest, JpegTagsAndScaledLoading)
{
    testsupport::TempDir dir;
    const std::string plain = dir.file("plain.jpg");
    MakeBitmap(Smooth(800, 600))->SaveFile(Path(plain), FormatJPEG, 24, 90);

    // Put an EXIF block with a description and a user comment after the SOI.
    ExifData* exif = exif_data_new();
    exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_INTEL);
    ExifEntry* description = exif_entry_new();
    exif_content_add_entry(exif->ifd[EXIF_IFD_0], description);
    exif_entry_initialize(description, EXIF_TAG_IMAGE_DESCRIPTION);
    const char text[] = "Class 4B";
    free(description->data);
    description->data = static_cast<unsigned char*>(malloc(sizeof text));
    std::memcpy(description->data, text, sizeof text);
    description->size = description->components = sizeof text;
    description->format = EXIF_FORMAT_ASCII;
    ExifEntry* comment = exif_entry_new();
    exif_content_add_entry(exif->ifd[EXIF_IFD_EXIF], comment);
    exif_entry_initialize(comment, EXIF_TAG_USER_COMMENT);
    const char user[] = "ASCII\0\0\0Row 2";
    free(comment->data);
    comment->data = static_cast<unsigned char*>(malloc(sizeof user - 1));
    std::memcpy(comment->data, user, sizeof user - 1);
    comment->size = comment->components = sizeof user - 1;
    unsigned char* block = nullptr;
    unsigned int blockSize = 0;
    exif_data_save_data(exif, &block, &blockSize);
    std::vector<std::uint8_t> jpeg = ReadBytes(plain);
    std::vector<std::uint8_t> app1{0xFF, 0xE1, std::uint8_t((blockSize + 2) >> 8),
                                   std::uint8_t(blockSize + 2)};
    app1.insert(app1.end(), block, block + blockSize);
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    free(block);
    exif_entry_unref(description);
    exif_entry_unref(comment);
    exif_data_unref(exif);
    const std::string tagged = dir.file("tagged.jpg");
    WriteBytes(tagged, jpeg);

    ComPtr<IImageFile> file = CreateObject<IImageFile>(CLSID_ImageFile);
    ASSERT_EQ(file->Open(Path(tagged)), S_OK);
    EXPECT_EQ(file->GetFormat(), FormatJPEG);
    EXPECT_EQ(file->GetBitsPerPixel(), 24);
    auto tags = file.query<IImageFileTags>();
    Bstr value;
    EXPECT_EQ(tags->GetTag(IImageFileTags::TagImageDescription, &value), S_OK);
    EXPECT_EQ(value.ToUtf8(), "Class 4B");
    EXPECT_EQ(tags->GetTag(IImageFileTags::TagUserComment, &value), S_OK);
    EXPECT_EQ(value.ToUtf8(), "Row 2");
    EXPECT_EQ(tags->GetTag(305, &value), S_FALSE);

    ComPtr<IBitmap> thumb = CreateObject<IBitmap>(CLSID_Bitmap);
    thumb->LoadFileScaled(Path(tagged), 256, 256, true);
    EXPECT_EQ(thumb->GetWidth(), 256);
    EXPECT_EQ(thumb->GetHeight(), 192);
    EXPECT_LE(MaxDifference(Rgb(thumb), Smooth(256, 192)), 12);
}

// Every kind of input the loader meets, made by outside tools. The colour is
// rgb(200, 40, 60): ImageMagick's and libvips's CMYK for it is the inks
// (0, 204, 178, 55), stored inverted beside Adobe's marker. Without the marker
// the same bytes are plain inks, which read as another colour.
TEST(ImageFileTest, LoaderReadsCmykGreyAndDeepPictures)
{
    testsupport::TempDir dir;
    const QString colour = "xc:rgb(200,40,60)";
    const std::string tif = dir.file("cmyk.tif");
    ASSERT_TRUE(RunTool("convert", {"-size", "128x96", colour, "-colorspace", "CMYK", "-depth", "8",
                                    QString::fromStdString(tif)}));
    const std::string cmyk = dir.file("cmyk.jpg");
    ASSERT_TRUE(RunTool(
        "vips", {"copy", QString::fromStdString(tif), QString::fromStdString(cmyk) + "[Q=95]"}));
    WriteBytes(dir.file("plain.jpg"), WithoutAdobeMarker(ReadBytes(cmyk)));
    struct Case
    {
        const char* name;
        QStringList convert; // empty: the file is made above
        QRgb expected;
        std::int32_t bits;
    };
    const Case cases[] = {
        {"cmyk.jpg", {}, qRgb(200, 40, 60), 32},
        {"ycck.jpg",
         {"-size", "128x96", colour, "-colorspace", "CMYK", "-quality", "95"},
         qRgb(200, 40, 60),
         32},
        {"plain.jpg", {}, qRgb(0, 44, 38), 32},
        {"grey.jpg",
         {"-size", "128x96", "xc:gray60", "-colorspace", "Gray"},
         qRgb(153, 153, 153),
         8},
        {"deep.tif", {"-size", "128x96", colour, "-depth", "16"}, qRgb(200, 40, 60), 24},
        {"deep.png", {"-size", "128x96", colour, "-depth", "16"}, qRgb(200, 40, 60), 32},
        {"deepgrey.png",
         {"-size", "128x96", "xc:gray60", "-colorspace", "Gray", "-depth", "16"},
         qRgb(153, 153, 153),
         8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        if (!c.convert.isEmpty()) {
            ASSERT_TRUE(RunTool("convert", QStringList(c.convert) << QString::fromStdString(path)));
        }
        ComPtr<IImageFile> file = CreateObject<IImageFile>(CLSID_ImageFile);
        ASSERT_EQ(file->Open(Path(path)), S_OK);
        if (c.bits != 32 || QString(c.name).endsWith(".jpg")) {
            EXPECT_EQ(file->GetBitsPerPixel(), c.bits);
        }
        ComPtr<IBitmap> bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
        try {
            ASSERT_EQ(bitmap->LoadFile(Path(path), 0), S_OK);
        } catch (const ComError& e) {
            FAIL() << e.what();
        }
        EXPECT_EQ(bitmap->GetWidth(), 128);
        EXPECT_TRUE(Near(Rgb(bitmap).pixel(64, 48), c.expected, 3))
            << std::hex << Rgb(bitmap).pixel(64, 48);
        // Every DCT scale, from an eighth to whole.
        for (int side : {16, 40, 64, 100, 128}) {
            bitmap->LoadFileScaled(Path(path), side, side, false);
            EXPECT_EQ(bitmap->GetWidth(), side);
            EXPECT_TRUE(Near(Rgb(bitmap).pixel(side / 2, side * 3 / 8), c.expected, 3)) << side;
        }
    }
}

// CMYK pictures that carry a profile are read through it, inverted inks
// (beside Adobe's marker) turned plain first; a profile whose JPEG chunks do
// not add up is ignored and the inks are read naively.
TEST(ImageFileTest, CmykPicturesAreReadThroughTheirProfile)
{
    testsupport::TempDir dir;
    const std::string profile = dir.file("swapped.icc");
    WriteBytes(profile, SwappedInksProfile());
    ASSERT_GT(ReadBytes(profile).size(), 65519u);
    const std::string plain = dir.file("cmyk.tif");
    ASSERT_TRUE(RunTool("convert", {"-size", "128x96", "xc:rgb(200,40,60)", "-colorspace", "CMYK",
                                    "-depth", "8", QString::fromStdString(plain)}));
    for (const char* name : {"profiled.tif", "profiled.jpg"})
        ASSERT_TRUE(RunTool("convert", {QString::fromStdString(plain), "-profile",
                                        QString::fromStdString(profile), "-quality", "95",
                                        QString::fromStdString(dir.file(name))}));
    // A count of chunks one more than there are.
    std::vector<std::uint8_t> jpeg = ReadBytes(dir.file("profiled.jpg"));
    const char tag[] = "ICC_PROFILE";
    for (auto at = jpeg.begin();
         (at = std::search(at, jpeg.end(), tag, tag + sizeof tag)) != jpeg.end(); ++at)
        ++at[sizeof tag + 1];
    WriteBytes(dir.file("badchunks.jpg"), jpeg);

    const struct
    {
        const char* name;
        QRgb expected;
    } cases[] = {
        {"profiled.tif", qRgb(40, 200, 60)},
        {"profiled.jpg", qRgb(40, 200, 60)},
        {"badchunks.jpg", qRgb(200, 40, 60)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IBitmap> bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
        ASSERT_EQ(bitmap->LoadFile(Path(dir.file(c.name)), 0), S_OK);
        EXPECT_TRUE(Near(Rgb(bitmap).pixel(64, 48), c.expected, 4))
            << std::hex << Rgb(bitmap).pixel(64, 48);
        bitmap->LoadFileScaled(Path(dir.file(c.name)), 32, 32, false);
        EXPECT_TRUE(Near(Rgb(bitmap).pixel(16, 12), c.expected, 4))
            << std::hex << Rgb(bitmap).pixel(16, 12);
    }
}

// TIFF files are read a strip or a row of tiles at a time and reduced as the
// rows arrive; whatever the layout, the full picture matches ImageMagick's
// reading and the thumbnail the full picture resampled.
TEST(ImageFileTest, TiffLayoutsReadWholeAndReduced)
{
    testsupport::TempDir dir;
    const QImage picture = Smooth(301, 203);
    const std::string source = dir.file("source.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(source)));
    struct Case
    {
        const char* name;
        QStringList options;
        bool upsideDown; // the file's first row is the picture's last
    };
    const Case cases[] = {
        {"strips.tif", {"-depth", "16", "-define", "tiff:rows-per-strip=7"}, false},
        {"onestrip.tif", {"-compress", "LZW", "-define", "tiff:rows-per-strip=1000"}, false},
        {"tiles.tif", {"-compress", "Zip", "-define", "tiff:tile-geometry=64x48"}, false},
        {"bottomup.tif", {"-orient", "BottomLeft", "-define", "tiff:rows-per-strip=16"}, true},
        {"alpha.tif", {"-alpha", "set", "-define", "tiff:rows-per-strip=5"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(RunTool("convert", QStringList{QString::fromStdString(source)}
                                           << c.options << QString::fromStdString(path)));
        ComPtr<IBitmap> whole = CreateObject<IBitmap>(CLSID_Bitmap);
        try {
            ASSERT_EQ(whole->LoadFile(Path(path), 0), S_OK);
        } catch (const ComError& e) {
            FAIL() << e.what();
        }
        EXPECT_LE(MaxDifference(Rgb(whole), picture.mirrored(false, c.upsideDown)), 1);
        ComPtr<IBitmap> thumb = CreateObject<IBitmap>(CLSID_Bitmap);
        thumb->LoadFileScaled(Path(path), 60, 60, true);
        ASSERT_EQ(thumb->GetWidth(), 60);
        ASSERT_EQ(thumb->GetHeight(), 40);
        whole->Resample(60, 40, 24);
        EXPECT_LE(MaxDifference(Rgb(thumb), Rgb(whole)), 6);
    }
}

TEST(ImageFileTest, DamagedFilesFailWithTheEnginesError)
{
    testsupport::TempDir dir;
    const std::string jpg = dir.file("good.jpg"), png = dir.file("good.png");
    MakeBitmap(Smooth(64, 48))->SaveFile(Path(jpg), FormatJPEG, 24, 90);
    MakeBitmap(Smooth(64, 48))->SaveFile(Path(png), FormatPNG, 24, 0);
    std::vector<std::uint8_t> truncatedJpeg = ReadBytes(jpg);
    truncatedJpeg.resize(truncatedJpeg.size() / 2);
    // Cut short, with the end marker put back.
    std::vector<std::uint8_t> cutJpeg = truncatedJpeg;
    cutJpeg.insert(cutJpeg.end(), {0xFF, 0xD9});
    // Fill bytes and then a marker no codec knows, where the header goes on.
    std::vector<std::uint8_t> badMarker = ReadBytes(jpg);
    std::fill(badMarker.begin() + 20, badMarker.begin() + 70, 0xFF);
    std::vector<std::uint8_t> badPng = ReadBytes(png);
    badPng[40] ^= 0xFF; // inside IDAT: its CRC no longer matches
    // A text chunk before the end claiming 1.5 GB.
    std::vector<std::uint8_t> longChunk = ReadBytes(png);
    const std::uint8_t text[] = {0x5B, 0x00, 0x00, 0x00, 't', 'E', 'X', 't', 'a', 0, 'b'};
    longChunk.insert(longChunk.end() - 12, std::begin(text), std::end(text));
    // A TIFF claiming 100000 x 100000 pixels in a few bytes.
    std::vector<std::uint8_t> tiff{'I', 'I', 42, 0, 8, 0, 0, 0, 3, 0};
    auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
        const std::uint8_t e[12] = {std::uint8_t(tag),
                                    std::uint8_t(tag >> 8),
                                    std::uint8_t(type),
                                    0,
                                    1,
                                    0,
                                    0,
                                    0,
                                    std::uint8_t(value),
                                    std::uint8_t(value >> 8),
                                    std::uint8_t(value >> 16),
                                    std::uint8_t(value >> 24)};
        tiff.insert(tiff.end(), e, e + 12);
    };
    entry(256, 4, 100000);
    entry(257, 4, 100000);
    entry(273, 4, 0);
    tiff.insert(tiff.end(), 4, 0);
    // A BMP whose header says 30000 x 30000 at 24 bits.
    std::vector<std::uint8_t> bmp(14 + 40 + 16, 0);
    bmp[0] = 'B', bmp[1] = 'M', bmp[10] = 54, bmp[14] = 40;
    bmp[18] = 0x30, bmp[19] = 0x75, bmp[22] = 0x30, bmp[23] = 0x75, bmp[26] = 1, bmp[28] = 24;

    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {{"badmarker.jpg", badMarker},
                          {"truncated.jpg", truncatedJpeg},
                          {"cutshort.jpg", cutJpeg},
                          {"badchunk.png", badPng},
                          {"longchunk.png", longChunk},
                          {"absurd.tif", tiff},
                          {"lying.bmp", bmp},
                          {"empty.png", {}},
                          {"text.jpg", {'h', 'e', 'l', 'l', 'o'}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        WriteBytes(path, c.bytes);
        ComPtr<IBitmap> bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
        ExpectEngineError(IBitmap::iid, [&] { bitmap->LoadFile(Path(path), 0); });
        ExpectEngineError(IBitmap::iid, [&] { bitmap->LoadFileScaled(Path(path), 50, 50, false); });
        ComPtr<IImageFile> file = CreateObject<IImageFile>(CLSID_ImageFile);
        try {
            // Headers alone may look fine; reading the pixels must then fail.
            file->Open(Path(path));
            ExpectEngineError(IBitmap::iid, [&] { bitmap->ReadImageFile(file.get(), 0, 0, 24); });
        } catch (const ComError& e) {
            EXPECT_EQ(e.Interface(), IImageFile::iid);
        }
        // A failure leaves nothing behind on the thread: the sound picture
        // still reads, whole and reduced, opened and probed.
        EXPECT_NO_THROW(bitmap->LoadFile(Path(jpg), 0));
        EXPECT_NO_THROW(bitmap->LoadFileScaled(Path(jpg), 32, 24, false));
        ComPtr<IImageFile> sound = CreateObject<IImageFile>(CLSID_ImageFile);
        EXPECT_NO_THROW(sound->Open(Path(jpg)));
        EXPECT_NO_THROW(bitmap->ReadImageFile(sound.get(), 0, 0, 24));
        EXPECT_EQ(bitmap->GetWidth(), 64);
    }
    ComPtr<IBitmap> bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
    try {
        bitmap->LoadFile(Path(dir.file("missing.jpg")), 0);
        ADD_FAILURE();
    } catch (const ComError& e) {
        EXPECT_EQ(e.Error(), STG_E_FILENOTFOUND);
    }
}

// A picture's size must fit what its bytes can honestly hold: headers that
// claim more are refused before any pixel memory is taken, while the densest
// files that encoders make of flat pictures still load.
TEST(ImageFileTest, PictureSizesAreBoundedByWhatTheBytesCanHold)
{
    testsupport::TempDir dir;
    const std::string photo = dir.file("photo.jpg"), progressive = dir.file("progressive.jpg");
    MakeBitmap(Pattern(300, 200))->SaveFile(Path(photo), FormatJPEG, 24, 90);
    ASSERT_TRUE(RunTool("convert", {QString::fromStdString(photo), "-interlace", "JPEG",
                                    QString::fromStdString(progressive)}));
    const std::string png = dir.file("small.png");
    MakeBitmap(Pattern(30, 20))->SaveFile(Path(png), FormatPNG, 24, 0);
    std::vector<std::uint8_t> hugePng = ReadBytes(png);
    PutU32BE(&hugePng[16], 16384);
    PutU32BE(&hugePng[20], 16384);
    PutU32BE(&hugePng[29], Crc32(&hugePng[12], 17));
    // 40 KB of TIFF, LZW-compressed RGB, claiming 16384 x 16384.
    std::vector<std::uint8_t> tiff{'I', 'I', 42, 0, 8, 0, 0, 0, 7, 0};
    auto entry = [&](std::uint16_t tag, std::uint32_t value) {
        const std::uint8_t e[12] = {std::uint8_t(tag),
                                    std::uint8_t(tag >> 8),
                                    4,
                                    0,
                                    1,
                                    0,
                                    0,
                                    0,
                                    std::uint8_t(value),
                                    std::uint8_t(value >> 8),
                                    std::uint8_t(value >> 16),
                                    std::uint8_t(value >> 24)};
        tiff.insert(tiff.end(), e, e + 12);
    };
    entry(256, 16384);
    entry(257, 16384);
    entry(259, 5);
    entry(262, 2);
    entry(273, 200);
    entry(277, 3);
    entry(279, 40000);
    tiff.resize(40 * 1024, 0);
    // 40 KB of 8-bit run-length BMP claiming 16384 x 16384.
    std::vector<std::uint8_t> bmp(40 * 1024, 0);
    bmp[0] = 'B', bmp[1] = 'M', bmp[10] = 54, bmp[14] = 40;
    bmp[19] = 0x40, bmp[23] = 0x40, bmp[26] = 1, bmp[28] = 8, bmp[30] = 1;

    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case lying[] = {
        {"baseline.jpg", WithFrameSize(ReadBytes(photo), 16384, 16384)},
        {"progressive.jpg", WithFrameSize(ReadBytes(progressive), 16384, 16384)},
        {"huge.png", hugePng},
        {"huge.tif", tiff},
        {"huge.bmp", bmp},
    };
    for (const Case& c : lying) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        WriteBytes(path, c.bytes);
        ComPtr<IBitmap> bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
        for (bool scaled : {false, true}) {
            try {
                if (scaled)
                    bitmap->LoadFileScaled(Path(path), 256, 256, true);
                else
                    bitmap->LoadFile(Path(path), 0);
                ADD_FAILURE() << "accepted";
            } catch (const ComError& e) {
                EXPECT_NE(std::string(e.what()).find("does not fit the file"), std::string::npos)
                    << e.what();
            }
        }
    }

    const QString flat = "xc:gray50";
    const QStringList grey{"-size", "2000x2000", flat, "-colorspace", "Gray", "-depth", "8"};
    const Case dense[] = {{"flat.jpg", {}}, {"flatp.jpg", {}}, {"flat.png", {}},
                          {"lzw.tif", {}},  {"zip.tif", {}},   {"g4.tif", {}}};
    const QStringList options[] = {{},
                                   {"-interlace", "JPEG"},
                                   {},
                                   {"-compress", "LZW"},
                                   {"-compress", "Zip"},
                                   {"-type", "bilevel", "-compress", "Group4"}};
    for (std::size_t i = 0; i < std::size(dense); ++i) {
        SCOPED_TRACE(dense[i].name);
        const std::string path = dir.file(dense[i].name);
        ASSERT_TRUE(
            RunTool("convert", QStringList(grey) << options[i] << QString::fromStdString(path)));
        ComPtr<IBitmap> bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
        try {
            bitmap->LoadFileScaled(Path(path), 100, 100, false);
        } catch (const ComError& e) {
            FAIL() << e.what();
        }
        EXPECT_EQ(bitmap->GetWidth(), 100);
    }
}

// A picture saved over an old one replaces it only when whole: a save that
// fails part way (the disk fills) leaves the old file and no temporary file,
// and a save that succeeds keeps the old file's permissions.
TEST(ImageFileTest, FailedSaveKeepsTheOldFile)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("photo.png");
    std::ofstream(path, std::ios::binary) << "old";
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    auto bitmap = MakeBitmap(Smooth(400, 300));
    const int failed = testsupport::RunWithFileSizeLimit(1000, [&] {
        try {
            bitmap->SaveFile(Path(path), FormatPNG, 24, 0);
            return 0;
        } catch (const std::exception& e) {
            return std::string(e.what()).find("cannot be written") != std::string::npos ? 1 : 2;
        }
    });
    EXPECT_EQ(failed, 1);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    ASSERT_EQ(bitmap->SaveFile(Path(path), FormatPNG, 24, 0), S_OK);
    struct stat st
    {
    };
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadOutside(path, true).size(), QSize(400, 300));
}

namespace {

// Page faults of the calling thread so far.
long ThreadFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

} // namespace

// A camera picture's buffer, fresh, costs a fault for each page; read after
// another, a picture takes the buffer the last one let go of, with its rows
// laid out for its own width.
TEST(ImageFileTest, PicturesReadOneAfterAnotherReuseTheBuffersLetGo)
{
    testsupport::TempDir dir;
    const std::string large = dir.file("large.jpg"), smaller = dir.file("smaller.jpg");
    MakeBitmap(Smooth(3000, 2000))->SaveFile(Path(large), FormatJPEG, 24, 90);
    MakeBitmap(Smooth(2210, 1500))->SaveFile(Path(smaller), FormatJPEG, 24, 90);
    const auto load = [](const std::string& path) {
        auto bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
        EXPECT_EQ(bitmap->LoadFile(Path(path), 0), S_OK);
        return bitmap;
    };
    // Held while the others are read, so that its buffer is not the one the
    // smaller picture is read into again.
    const auto first = load(smaller);
    load(large);
    const long before = ThreadFaults();
    auto again = load(large);
    const long faults = ThreadFaults() - before;
    const long pages = 3000L * 3 * 2000 / 4096;
    EXPECT_LT(faults, pages / 4) << "page faults of a second read";
    EXPECT_EQ(again->GetWidth(), 3000);
    again.reset();
    EXPECT_EQ(Rgb(load(smaller)), Rgb(first));
}

// A kept file buffer serves the files after the one it was made for: the
// next file of a series, a few percent larger, is read into the same memory
// rather than into fresh pages the kernel clears one by one.
TEST(ImageFileTest, AKeptFileBufferTakesTheNextFileOfASeries)
{
    testsupport::TempDir dir;
    const auto write = [&](const std::string& name, std::size_t size, char fill) {
        const std::string path = dir.file(name);
        std::string bytes(size, fill);
        bytes[0] = char(0xFF), bytes[1] = char(0xD8);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    const std::size_t size = std::size_t(9) << 20;
    const std::string first = write("first.jpg", size, 'a');
    const std::string larger = write("larger.jpg", size + size / 20, 'b');
    const std::string smaller = write("smaller.jpg", size / 2, 'c');
    FileBytes buffer;
    const std::uint8_t* kept = nullptr;
    {
        const ImageInput input(first, buffer);
        ASSERT_EQ(input.Bytes().size(), size);
        kept = buffer.data();
    }
    for (const auto& [path, bytes, fill] :
         {std::tuple{larger, size + size / 20, 'b'}, std::tuple{smaller, size / 2, 'c'}}) {
        const ImageInput input(path, buffer);
        EXPECT_EQ(buffer.data(), kept) << path;
        ASSERT_EQ(input.Bytes().size(), bytes) << path;
        EXPECT_EQ(input.Bytes()[2], std::uint8_t(fill)) << path;
        EXPECT_EQ(input.Bytes().back(), std::uint8_t(fill)) << path;
    }
}
