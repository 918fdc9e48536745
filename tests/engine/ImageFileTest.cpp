#include "engine/ImageFile.h"

#include "BitmapTestSupport.h"
#include "TestSupport.h"
#include "engine/Bitmap.h"

#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>

#include <libexif/exif-data.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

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

TEST(ImageFileTest, DamagedFilesFailWithTheEnginesError)
{
    testsupport::TempDir dir;
    const std::string jpg = dir.file("good.jpg"), png = dir.file("good.png");
    MakeBitmap(Smooth(64, 48))->SaveFile(Path(jpg), FormatJPEG, 24, 90);
    MakeBitmap(Smooth(64, 48))->SaveFile(Path(png), FormatPNG, 24, 0);
    std::vector<std::uint8_t> truncatedJpeg = ReadBytes(jpg);
    truncatedJpeg.resize(truncatedJpeg.size() / 2);
    std::vector<std::uint8_t> badPng = ReadBytes(png);
    badPng[40] ^= 0xFF; // inside IDAT: its CRC no longer matches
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
    const Case cases[] = {{"truncated.jpg", truncatedJpeg},
                          {"badchunk.png", badPng},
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
    }
    ComPtr<IBitmap> bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
    try {
        bitmap->LoadFile(Path(dir.file("missing.jpg")), 0);
        ADD_FAILURE();
    } catch (const ComError& e) {
        EXPECT_EQ(e.Error(), STG_E_FILENOTFOUND);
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
