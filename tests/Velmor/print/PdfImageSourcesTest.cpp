/*
 * Checks how CPdfImageSources turns pictures into image objects of a CPdf: a job's unchanged JPEG
 * goes in as its own bytes, other pictures are encoded from their pixels, and equal content gives
 * the object written before. FakeJob answers for the job, and a test fills it before adding
 * pictures. The object numbers returned while adding link both halves of a test, since after
 * Finish the same numbers are looked up in the bytes of the file. The temporary folder has to
 * exist before a picture is encoded and has to be empty again afterwards.
 */
#include "Velmor/print/PdfImageSources.h"

#include "EngineBitmaps.h"
#include "PdfTestSupport.h"
#include "TestSupport.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

using namespace pdftest;
using mzrImage::DisplayItem;
using testsupport::TempDir;

class FakeJob : public PdfJobSource
{
public:
    std::int32_t GetJobColorSpace() override { return space; }
    bool ReadJobColorProfile(std::vector<std::uint8_t>& bytes) override
    {
        ++profileReads;
        // The bytes are handed over even when the answer is false, so the unreadable profile case
        // shows that the answer counts and not what lies in the buffer.
        bytes = profile;
        return profileReadable;
    }
    std::optional<SourceFile> GetUnchangedSource(const std::string& id) override
    {
        const auto it = sources.find(id);
        return it == sources.end() ? std::nullopt : std::optional<SourceFile>(it->second);
    }

    // In the colour space test 0 goes with no colour space and -2 with an embedded profile taken
    // from the field below.
    std::int32_t space = 0;
    std::vector<std::uint8_t> profile;
    bool profileReadable = true;
    int profileReads = 0;
    // Keyed by the item's id. The second member of a SourceFile is the number of quarter turns
    // made on import.
    std::map<std::string, SourceFile> sources;
};

// A picture item showing its pixels in a w x h rectangle.
DisplayItem PictureItem(const QImage& pixels, double w, double h)
{
    DisplayItem item;
    // A frame takes its centre before its size, so 80 x 40 is centred on (40, 20) and starts at
    // the origin.
    item.frame = mzrImage::TMzrFrame(mzrImage::UnitDevice, w / 2, h / 2, w, h);
    item.isImage = true;
    item.placed = QRectF(0, 0, w, h);
    // RGB888 has no alpha channel, so a picture encoded from this bitmap brings no soft mask of
    // its own.
    item.bitmap = testsupport::BitmapOf(pixels.convertToFormat(QImage::Format_RGB888));
    return item;
}

std::vector<std::uint8_t> ProfileBytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    // The first call has no buffer and just reports the size; the second one fills the buffer. The
    // profile is closed here, so callers can pass a freshly made handle but must not use it
    // afterwards.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class PdfImageSourcesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sources object does not make this folder: with a missing one AddBitmap fails with
        // ENOENT, as the last test shows.
        std::filesystem::create_directory(temp);
        photo = MakeJpeg(dir.file("photo.jpg"), Halves(40, 20, Qt::red, Qt::blue));
        grey = MakeJpeg(
            dir.file("grey.jpg"),
            Halves(16, 8, Qt::black, Qt::white).convertToFormat(QImage::Format_Grayscale8));
        // 30 x 15 has the same 2:1 proportions as the 40 x 20 photo but another size, so a
        // returned width tells the route taken: 40 means the file was used, 30 the pixels.
        processed = Halves(30, 15, Qt::green, Qt::yellow);
    }
    std::string Finish(CPdf& pdf)
    {
        pdf.Finish();
        return testsupport::ReadFileBytes(path);
    }
    // No temporary file is left behind.
    void ExpectTempFolderEmpty() { EXPECT_TRUE(std::filesystem::is_empty(temp)); }

    // Stands before temp and path because their initialisers call dir.file and members are
    // initialised in the order of their declaration.
    TempDir dir;
    std::string temp = dir.file("run.tmp");
    std::string path = dir.file("out.pdf");
    std::string photo, grey;
    QImage processed;
    FakeJob job;
};

// A and T name the same photo but differ in the import turn, so they become two objects with equal
// bytes, while A shown at two sizes stays one object.
TEST_F(PdfImageSourcesTest, UnchangedJobImagesAreTheirOwnFilesOncePerFile)
{
    job.sources["A"] = {photo, 0};
    job.sources["G"] = {grey, 0};
    job.sources["T"] = {photo, 1};
    CPdf pdf(path, 1.5);
    CPdfImageSources sources(pdf, job, temp, false);

    const PdfImageInfo a = sources.AddJobImage("A", PictureItem(processed, 80, 40));
    EXPECT_EQ(a.width, 40);
    EXPECT_EQ(a.height, 20);
    // Drawn again (another page, another size): the same object.
    EXPECT_EQ(sources.AddJobImage("A", PictureItem(processed, 160, 80)).object, a.object);
    EXPECT_EQ(sources.GetImportRotation(a.object), 0);

    const PdfImageInfo g = sources.AddJobImage("G", PictureItem(processed, 32, 16));
    // Turned a quarter on import: the unturned file, drawn turned.
    const PdfImageInfo t = sources.AddJobImage("T", PictureItem(processed, 20, 40));
    // Width and height are those of the stored file, although the item shows it as 20 x 40.
    EXPECT_EQ(t.width, 40);
    EXPECT_EQ(t.height, 20);
    EXPECT_NE(t.object, a.object);
    EXPECT_EQ(sources.GetImportRotation(t.object), 1);

    const std::string file = Finish(pdf);
    // Equality of all bytes rules out that the photo was decoded and encoded again on its way.
    EXPECT_EQ(StreamBytes(file, a.object), testsupport::ReadFileBytes(photo));
    EXPECT_EQ(StreamBytes(file, t.object), testsupport::ReadFileBytes(photo));
    EXPECT_EQ(StreamBytes(file, g.object), testsupport::ReadFileBytes(grey));
    // A grey photo is a grey picture, not an inverted mask.
    const std::string greyObject = ObjectText(file, g.object);
    // CPdf::AddImage gives a grey JPEG /S /Alpha and /Decode [ 1 0 ]. A job's grey photo must come
    // without them, or it would show as its own negative.
    EXPECT_NE(greyObject.find("/ColorSpace /DeviceGray"), std::string::npos);
    EXPECT_EQ(greyObject.find("/Decode"), std::string::npos) << greyObject;
    EXPECT_EQ(greyObject.find("/S /Alpha"), std::string::npos);
    ExpectValidPdf(path, false);
    ExpectTempFolderEmpty();
}

// Each case breaks one condition for taking the file over as it is. The result must then be a JPEG
// of the item's own 30 x 15 pixels, whatever the file holds.
TEST_F(PdfImageSourcesTest, AnythingButAnUnchangedJpegIsWrittenFromThePixels)
{
    std::string cmyk = testsupport::ReadFileBytes(photo);
    const auto sof = cmyk.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    // Two marker bytes, two of length, one of precision, two of height and two of width come
    // before the component count, which puts it at offset 9. The picture data itself is left as it
    // was.
    cmyk[sof + 9] = 4;
    testsupport::WriteFileBytes(dir.file("cmyk.jpg"), cmyk);
    ASSERT_TRUE(Halves(40, 20, Qt::red, Qt::blue).save(QString::fromStdString(dir.file("p.png"))));

    struct Case
    {
        const char* name;
        std::optional<PdfJobSource::SourceFile> source;
        bool masked;
        double w, h; // where the item shows the picture
    };
    // The photo fits a 2:1 rectangle. 80 x 80 would stretch it, and entered with one quarter turn
    // it would need 1:2, so 80 x 40 is wrong for that source.
    const Case cases[] = {
        {"processed in the job (no unchanged source)", std::nullopt, false, 80, 40},
        {"masked on the page", PdfJobSource::SourceFile{photo, 0}, true, 80, 40},
        {"stretched to other proportions", PdfJobSource::SourceFile{photo, 0}, false, 80, 80},
        {"turned source shown unturned", PdfJobSource::SourceFile{photo, 1}, false, 80, 40},
        {"a PNG file", PdfJobSource::SourceFile{dir.file("p.png"), 0}, false, 80, 40},
        {"a CMYK JPEG", PdfJobSource::SourceFile{dir.file("cmyk.jpg"), 0}, false, 80, 40},
        {"a missing file", PdfJobSource::SourceFile{dir.file("gone.jpg"), 0}, false, 80, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        const std::string casePath = out.file("case.pdf");
        // The cases share the fixture's job, so a case without a source must not find the X of the
        // one before.
        job.sources.clear();
        if (c.source)
            job.sources["X"] = *c.source;
        CPdf pdf(casePath, 1.5);
        CPdfImageSources sources(pdf, job, temp, false);
        DisplayItem item = PictureItem(processed, c.w, c.h);
        if (c.masked)
            item.mask = testsupport::BitmapOf(
                Halves(30, 15, Qt::black, Qt::white).convertToFormat(QImage::Format_Grayscale8));
        const PdfImageInfo info = sources.AddJobImage("X", item);
        EXPECT_EQ(info.width, 30);
        EXPECT_EQ(info.height, 15);
        // The pixels are drawn as they stand, so no import turn may be reported, not even for the
        // source entered with 1.
        EXPECT_EQ(sources.GetImportRotation(info.object), 0);
        pdf.Finish();
        const std::string bytes = StreamBytes(testsupport::ReadFileBytes(casePath), info.object);
        EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(bytes), "JPG").size(), QSize(30, 15));
        ExpectValidPdf(casePath, false);
    }
    ExpectTempFolderEmpty();
}

TEST_F(PdfImageSourcesTest, OnlyNetworkFilesAreReferencedAndOnlyWhenAsked)
{
    // A path that starts with two backslashes, relative to the folder.
    const std::string network = "\\\\server\\share\\photo.jpg";
    // The link below has a relative name, so the working folder has to be dir while the images are
    // added. It belongs to the whole process and is put back before the checks.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // Backslashes are ordinary characters in a POSIX file name, so the link can carry a network
    // style name and still lead to a local photo whose header can be read.
    ASSERT_EQ(::symlink(photo.c_str(), network.c_str()), 0);
    struct Case
    {
        std::string file;
        bool references;
        bool referenced;
    };
    // A reference needs both the network name and the wish for references; the second and third
    // case each lack one of them.
    const Case cases[] = {
        {network, true, true},
        {network, false, false},
        {photo, true, false},
    };
    CPdf pdf(path, 1.5);
    std::vector<std::uint32_t> objects;
    for (const Case& c : cases) {
        job.sources["N"] = {c.file, 0};
        CPdfImageSources sources(pdf, job, temp, c.references);
        objects.push_back(sources.AddJobImage("N", PictureItem(processed, 80, 40)).object);
    }
    const std::string file = Finish(pdf);
    std::filesystem::current_path(before);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string text = ObjectText(file, objects[i]);
        // /FFilter describes data in an outside file and /Filter data in the object itself, so an
        // object must have one and not the other.
        EXPECT_EQ(text.find("/FFilter /DCTDecode") != std::string::npos, cases[i].referenced);
        EXPECT_EQ(text.find("\t/Filter /DCTDecode") != std::string::npos, !cases[i].referenced);
    }
    // The two leading backslashes become a single slash, as do the separators further on.
    EXPECT_NE(file.find("/F (/server/share/photo.jpg)"), std::string::npos);
    ExpectValidPdf(path, false);
}

TEST_F(PdfImageSourcesTest, TheJobsColourSpaceIsOneObjectAndTagsItsImages)
{
    const std::vector<std::uint8_t> rgb = ProfileBytes(cmsCreate_sRGBProfile());
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    const std::vector<std::uint8_t> gray = ProfileBytes(cmsCreateGrayProfile(cmsD50_xyY(), gamma));
    // The curve stays with the caller after cmsCreateGrayProfile, so it is freed here, once the
    // profile has been saved to memory.
    cmsFreeToneCurve(gamma);
    // Marked RGB, but no profile that colour management (or a reader) can use.
    std::vector<std::uint8_t> noSignature = rgb;
    std::copy_n("none", 4, noSignature.begin() + 36);
    // 200 bytes keep the whole 128-byte ICC header, so a check of the header alone would accept
    // this profile.
    const std::vector<std::uint8_t> cutOff(rgb.begin(), rgb.begin() + 200);
    struct Case
    {
        const char* name;
        std::int32_t space;
        std::vector<std::uint8_t> profile;
        bool readable;
        bool icc;
    };
    const Case cases[] = {
        {"embedded RGB profile", -2, rgb, true, true},
        {"named space without a shipped profile", 3, {}, true, false},
        {"no colour space", 0, {}, true, false},
        {"unreadable profile", -2, rgb, false, false},
        {"grey profile", -2, gray, true, false},
        {"RGB profile without its signature", -2, noSignature, true, false},
        {"RGB profile cut off", -2, cutOff, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        const std::string casePath = out.file("case.pdf");
        job.space = c.space;
        job.profile = c.profile;
        job.profileReadable = c.readable;
        job.sources["A"] = {photo, 0};
        CPdf pdf(casePath, 1.5);
        CPdfImageSources sources(pdf, job, temp, false);
        // Asked for twice on purpose: the count of /ICCBased below must still be one.
        sources.GetColorSpace(-1);
        sources.GetColorSpace(-1);
        // Object 0 heads the free list of a PDF and is never a real object, so it can stand for no
        // profile.
        const std::uint32_t space = sources.ColorSpaceOf(-1);
        EXPECT_EQ(space != 0, c.icc);
        const PdfImageInfo a = sources.AddJobImage("A", PictureItem(processed, 80, 40));
        // B has no source and is encoded from its pixels, so both ways of writing an image are
        // checked for the same tag.
        const PdfImageInfo b = sources.AddJobImage("B", PictureItem(processed, 80, 40));
        pdf.Finish();
        const std::string file = testsupport::ReadFileBytes(casePath);
        EXPECT_EQ(Count(file, "/ICCBased"), c.icc ? 1 : 0);
        const std::string tag = c.icc ? "/ColorSpace " + std::to_string(space) + " 0 R"
                                      : std::string("/ColorSpace /DeviceRGB");
        EXPECT_NE(ObjectText(file, a.object).find(tag), std::string::npos);
        EXPECT_NE(ObjectText(file, b.object).find(tag), std::string::npos);
        ExpectValidPdf(casePath, false);
    }
}

TEST_F(PdfImageSourcesTest, PicturesAndMasksAreWrittenOncePerPixels)
{
    CPdf pdf(path, 1.5);
    CPdfImageSources sources(pdf, job, temp, false);
    const PdfImageInfo first = sources.AddBitmap(testsupport::BitmapOf(processed).get(), 0);
    // The same pixels in another bitmap.
    EXPECT_EQ(sources.AddBitmap(testsupport::BitmapOf(processed.copy()).get(), 0).object,
              first.object);
    // The mirror image has the same size and the same colours in equal amounts, so only the place
    // of the pixels tells it from the first.
    EXPECT_NE(
        sources.AddBitmap(testsupport::BitmapOf(processed.mirrored(true, false)).get(), 0).object,
        first.object);

    // Shown on the left, transparent on the right.
    QImage withAlpha(30, 15, QImage::Format_ARGB32);
    withAlpha.fill(QColor(200, 20, 20, 255));
    for (int y = 0; y < 15; ++y)
        for (int x = 15; x < 30; ++x)
            withAlpha.setPixelColor(x, y, QColor(200, 20, 20, 0));
    const PdfImageInfo alpha = sources.AddBitmap(testsupport::BitmapOf(withAlpha).get(), 0);
    // The same colours under another alpha: another picture, with another mask.
    QImage otherAlpha = withAlpha.copy();
    // Row 7 alone changes, and in alpha alone: a comparison of the colours would find both
    // pictures equal.
    for (int x = 15; x < 30; ++x)
        otherAlpha.setPixelColor(x, 7, QColor(200, 20, 20, 255));
    EXPECT_NE(sources.AddBitmap(testsupport::BitmapOf(otherAlpha).get(), 0).object, alpha.object);
    // Rows are told apart by their pixels, not by the padding after them.
    std::vector<uchar> clean(24 * 5, 0), dirty(24 * 5, 0xEE);
    // 7 pixels of 3 bytes take 21 of the 24 bytes in a row. These get the same values in both
    // buffers, while the last 3 stay 0 in one and 0xEE in the other.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 21; ++x)
            clean[std::size_t(y * 24 + x)] = dirty[std::size_t(y * 24 + x)] = uchar(x * 11 + y);
    // A QImage made on outside memory does not copy it, so both vectors have to outlive the
    // images.
    const QImage cleanRows(clean.data(), 7, 5, 24, QImage::Format_RGB888);
    const QImage dirtyRows(dirty.data(), 7, 5, 24, QImage::Format_RGB888);
    EXPECT_EQ(sources.AddBitmap(testsupport::BitmapOf(cleanRows).get(), 0).object,
              sources.AddBitmap(testsupport::BitmapOf(dirtyRows).get(), 0).object);

    const QImage maskPixels =
        Halves(30, 15, Qt::white, Qt::black).convertToFormat(QImage::Format_Grayscale8);
    const PdfImageInfo mask = sources.AddMaskBitmap(testsupport::BitmapOf(maskPixels).get());
    EXPECT_EQ(sources.AddMaskBitmap(testsupport::BitmapOf(maskPixels.copy()).get()).object,
              mask.object);

    const std::string file = Finish(pdf);
    EXPECT_EQ(ObjectText(file, first.object).find("/SMask"), std::string::npos);
    const std::string alphaText = ObjectText(file, alpha.object);
    const auto at = alphaText.find("/SMask ");
    ASSERT_NE(at, std::string::npos);
    // The key with its blank is 7 characters long, and stoul stops at the blank after the number,
    // so "/SMask 12 0 R" gives 12.
    const auto softMask = std::uint32_t(std::stoul(alphaText.substr(at + 7)));
    // The soft mask is a grey mask read inverted: black where the picture shows.
    const std::string softMaskText = ObjectText(file, softMask);
    EXPECT_NE(softMaskText.find("/DeviceGray"), std::string::npos);
    EXPECT_NE(softMaskText.find("/Decode [ 1 0 ]"), std::string::npos);
    const QImage stored = QImage::fromData(QByteArray::fromStdString(StreamBytes(file, softMask)));
    ASSERT_EQ(stored.size(), QSize(30, 15));
    // Both points lie well away from the edge at column 15, and the bounds leave room for what
    // JPEG does to pure black and white.
    EXPECT_LT(qGray(stored.pixel(5, 7)), 30);
    EXPECT_GT(qGray(stored.pixel(25, 7)), 225);
    // The pictures are processed, its mirror image, the two with alpha and the padded rows; the
    // masks are the two soft masks and the one from AddMaskBitmap.
    EXPECT_EQ(Count(file, "/Subtype /Image"), 8); // five pictures, three masks
    ExpectValidPdf(path, false);
    ExpectTempFolderEmpty();
}

TEST_F(PdfImageSourcesTest, PicturesWithoutPixelsAreShownFromTheirSource)
{
    job.sources["A"] = {photo, 0};
    job.sources["T"] = {photo, 1};
    job.sources["BAD"] = {dir.file("no such photo.jpg"), 0};
    CPdf pdf(path, 1.5);
    CPdfImageSources sources(pdf, job, temp, false);
    struct Case
    {
        const char* id;
        double w, h;
        bool shows;
    };
    // The photo fits 80 x 40, and turned a quarter 20 x 40. BAD has an entry but no file, and NONE
    // has no entry at all.
    for (const Case& c :
         {Case{"A", 80, 40, true}, Case{"A", 80, 80, false}, Case{"T", 20, 40, true},
          Case{"T", 40, 20, false}, Case{"BAD", 80, 40, false}, Case{"NONE", 80, 40, false}})
        EXPECT_EQ(sources.ShowsUnchanged(c.id, QRectF(0, 0, c.w, c.h)), c.shows) << c.id;

    DisplayItem item = PictureItem(processed, 80, 40);
    item.bitmap = nullptr;
    const PdfImageInfo a = sources.AddJobImage("A", item);
    // Asked about pixels it does not have, the run fails cleanly.
    item.placed = QRectF(0, 0, 80, 80);
    // 80 x 80 does not fit the photo, so the item needs its pixels and the null bitmap is refused,
    // although an object for A has been written already.
    ExpectThrowsCode([&] { sources.AddJobImage("A", item); }, E_NOINTERFACE);
    const std::string file = Finish(pdf);
    EXPECT_EQ(StreamBytes(file, a.object), testsupport::ReadFileBytes(photo));
    ExpectValidPdf(path, false);
    ExpectTempFolderEmpty();
}

TEST_F(PdfImageSourcesTest, MissingBitmapsAndTemporaryFolderAreErrors)
{
    CPdf pdf(path, 1.5);
    CPdfImageSources sources(pdf, job, temp, false);
    ExpectThrowsCode([&] { sources.AddBitmap(nullptr, 0); }, E_NOINTERFACE);
    ExpectThrowsCode([&] { sources.AddMaskBitmap(nullptr); }, E_NOINTERFACE);
    CPdfImageSources lost(pdf, job, dir.file("no such folder"), false);
    // Making the sources object with a missing folder succeeds; the error comes when a picture has
    // to be encoded.
    ExpectThrowsCode([&] { lost.AddBitmap(testsupport::BitmapOf(processed).get(), 0); },
                     HResultFromErrno(ENOENT));
    // The file goes on: nothing half written.
    EXPECT_EQ(sources.AddBitmap(testsupport::BitmapOf(processed).get(), 0).object, 1u);
    Finish(pdf);
    ExpectValidPdf(path, false);
}

} // namespace
