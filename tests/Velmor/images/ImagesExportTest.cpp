/*
 * Tests the image export from its stored settings to the files on disk. Settings pass through the
 * profile, an ImageExportNamer makes file names from them, and an ImageExportShape tells
 * MakeExportBitmap how to cut, scale and mask a picture. RunImagesExport joins these parts: it
 * fetches pictures from an IImagesExportHost, here FakeHost, puts its questions to that host and
 * returns counts, which the tests compare with the files in a temporary folder. The profile
 * outlives the settings objects, so the test that uses it clears it first and last. Host, namer
 * and stop flag must live until a run returns.
 */
#include "Velmor/images/ImagesExport.h"

#include "EngineBitmaps.h"
#include "IccTestProfiles.h"
#include "TestSupport.h"
#include "FolderSyncFails.h"
#include "engine/ImageCodec.h"
#include "platform/registry/Profile.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using mzrImage::BitmapData;

// A null key drops a whole section, while a null value drops one key. "LUTs" therefore loses its
// ImageExport entry alone and keeps those of other users.
void ClearExportProfile()
{
    WriteProfileString("Image Export", nullptr, nullptr);
    WriteProfileString("Sharpen\\ImageExport", nullptr, nullptr);
    WriteProfileString("LUTs", "ImageExport", nullptr);
}

TEST(ImagesExportSettings, DefaultsRepairsAndPlacesOfTheirOwn)
{
    // The defaults show only when Load finds nothing stored, so values left by an earlier run have
    // to go first.
    ClearExportProfile();
    ImagesExportSettings fresh;
    fresh.Load();
    EXPECT_FALSE(fresh.keepFileName);
    EXPECT_EQ(fresh.numberWidth, 1);
    EXPECT_EQ(fresh.extension, "jpg");
    EXPECT_EQ(fresh.type, 10);
    EXPECT_EQ(fresh.bits, 24);
    EXPECT_TRUE(fresh.sameSize);
    EXPECT_EQ(fresh.width, 100);
    EXPECT_EQ(fresh.height, 100);
    EXPECT_EQ(fresh.dpi, 75);
    EXPECT_EQ(fresh.sharpen, (SharpenValues{false, 3, 50}));
    EXPECT_FALSE(fresh.transparencyUse);

    // Stored values the export cannot use are repaired on load.
    WriteProfileInt("Image Export", "Type", 2);
    WriteProfileInt("Image Export", "Bits", 16);
    WriteProfileInt("Sharpen\\ImageExport", "Kernel", 4);
    // Type 2 is not among the types the export writes and loads as 10, 16 bits load as 24, and the
    // even kernel 4 loads as 3. Each result is also the default checked above, so the test does
    // not tell a fallback to the default from a rounding to the nearest usable value.
    ImagesExportSettings repaired;
    repaired.Load();
    EXPECT_EQ(repaired.type, 10);
    EXPECT_EQ(repaired.bits, 24);
    EXPECT_EQ(repaired.sharpen.m_Kernel, 3);

    // The export's sharpening and tables leave the hot-source import's alone.
    WriteProfileInt("Sharpen\\ImportFromHot", "Strength", 77);
    // Where a default was checked above, the value set here differs from it (type 56 against 10, 8
    // bits against 24), so a field that Save or Load passed over would come back as the default
    // and be noticed.
    ImagesExportSettings saved;
    saved.path = "/out";
    saved.keepFileName = true;
    saved.type = 56;
    saved.bits = 8;
    saved.sameSize = false;
    saved.sharpen = {true, 7, 20};
    saved.transparencyUse = true;
    saved.transparencyColor = 0x00FF00;
    saved.doFiltered = true;
    saved.Save();
    EXPECT_EQ(GetProfileInt("Sharpen\\ImportFromHot", "Strength", 0), 77u);
    ImagesExportSettings loaded;
    loaded.Load();
    EXPECT_EQ(loaded.path, "/out");
    EXPECT_TRUE(loaded.keepFileName);
    EXPECT_EQ(loaded.type, 56);
    EXPECT_EQ(loaded.bits, 8);
    EXPECT_FALSE(loaded.sameSize);
    EXPECT_EQ(loaded.sharpen, saved.sharpen);
    EXPECT_TRUE(loaded.transparencyUse);
    EXPECT_EQ(loaded.transparencyColor, COLORREF(0x00FF00));
    EXPECT_TRUE(loaded.doFiltered);
    ClearExportProfile();
    // ClearExportProfile leaves this section alone, so the test removes what it stored there
    // itself.
    WriteProfileString("Sharpen\\ImportFromHot", nullptr, nullptr);
}

TEST(ImagesExportNames, SampleAndNumberWidth)
{
    // The sample uses number 3. The width is a minimum number of digits: 4 gives 0003 and 0 gives
    // a bare 3. It is capped at nine, so 12 gives 000000003.
    const struct
    {
        int width;
        std::string ext, sample;
    } cases[] = {
        {4, "jpg", "IMG0003_a.jpg"},
        {0, "jpg", "IMG3_a.jpg"},
        {12, "jpeg", "IMG000000003_a.jpeg"},
        {2, "", "IMG03_a"}, // as written: no dot without an extension
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExportSampleFileName("IMG", c.width, "_a", c.ext, 10), c.sample) << c.width;
}

TEST(ImagesExportNames, NumbersTitlesAndNoFileReplacesAnother)
{
    ImagesExportSettings settings;
    settings.prefix = "IMG";
    settings.numberWidth = 3;
    {
        // A namer remembers the names it has given, so each group of checks gets a namer of its
        // own. Width 3 pads 7 to 007 and 12 to 012.
        ImageExportNamer namer(settings);
        EXPECT_EQ(namer.FileName({"a", 7}), "IMG007.jpg");
        EXPECT_EQ(namer.FileName({"b", 12}), "IMG012.jpg");
    }
    settings.extension.clear();
    EXPECT_EQ(ImageExportNamer(settings).FileName({"a", 7}), "IMG007");

    settings.keepFileName = true;
    settings.postfix = "_x";
    settings.extension = "png";
    settings.type = 75;
    ImageExportNamer namer(settings);
    // With keepFileName a linked item takes the title of its file, without folder and extension,
    // in place of the number. Prefix and postfix still go around it.
    EXPECT_EQ(namer.FileName({"a", 1, true, "/shoot/a/DSC_0042.JPG"}), "IMGDSC_0042_x.png");
    // An item without a linked file has no title, so its number stands in brackets, unpadded
    // although the width is 3.
    EXPECT_EQ(namer.FileName({"b", 5, false, ""}), "IMG[5]_x.png");
    // The same title from another folder does not take the first one's name.
    EXPECT_EQ(namer.FileName({"c", 8, true, "/shoot/b/DSC_0042.JPG"}), "IMGDSC_0042_8_x.png");
    // The title is taken, and so is the title with _8, because this item has the same number as
    // the one before. A counter starting at 2 then settles it, still ahead of the postfix.
    EXPECT_EQ(namer.FileName({"d", 8, true, "/shoot/c/DSC_0042.JPG"}), "IMGDSC_0042_8_2_x.png");
}

// No file's name ends in the extension of a picture type other than the one
// written, whichever part of the name brings it: that ending becomes the
// type's own. Other endings, and other spellings of the type's own, stay as
// typed; a dot typed before the extension is not doubled.
TEST(ImagesExportNames, NoFileGetsTheExtensionOfAnotherPictureType)
{
    // The finished name is judged by its last ending alone. "web.jpg" for type 75 gives 1.web.png,
    // but "jpg.bak" stays, since bak belongs to no picture type, and "_web.jpg" with "png" stays,
    // since the last ending is already right. "_jpg" has no dot and so is no ending. A lone "."
    // vanishes, and "..png" comes down to one dot. The prefix "100%s_" shows that the parts are
    // not read as a format string.
    const struct
    {
        const char* prefix;
        const char* postfix;
        const char* extension;
        std::int32_t type;
        const char* name;
    } cases[] = {
        {"", "", ".JPG", 75, "1.png"},
        {"", "", "web.jpg", 75, "1.web.png"},
        {"", "_web.jpg", "", 75, "1_web.png"},
        {"", "", ".img", 75, "1.img"},
        {"", "", "jpg", 75, "1.png"},
        {"", "", "JPEG", 3, "1.tif"},
        {"", "", "JPE", 75, "1.png"},
        {"", "", "png", 10, "1.jpg"},
        {"", "", "tiff", 6, "1.bmp"},
        {"", "", "bmp", 4, "1.tga"},
        {"", "", "Tif", 56, "1.pct"},
        {"", "", "tga", 10, "1.jpg"},
        {"", "", "pcx", 75, "1.png"},
        {"", "", "PICT", 3, "1.tif"},
        {"", "", "pct", 1, "1.pcx"},
        {"", "_web.TGA", "", 56, "1_web.pct"},
        {"", "", "jpeg", 10, "1.jpeg"},
        {"", "", ".TIFF", 3, "1.TIFF"},
        {"", "_web.Pict", "", 56, "1_web.Pict"},
        {"", "", "raw", 75, "1.raw"},
        {"", "", "jpg.bak", 75, "1.jpg.bak"},
        {"", "_web.jpg", "png", 75, "1_web.jpg.png"},
        {"", "_jpg", "", 75, "1_jpg"},
        {"", "", ".", 75, "1"},
        {"", "", "..png", 75, "1.png"},
        {"", "", "", 75, "1"},
        {"100%s_", "", "jpg", 10, "100%s_1.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + "|" + c.postfix + "|" + c.extension + " " +
                     std::to_string(c.type));
        ImagesExportSettings settings;
        settings.prefix = c.prefix;
        settings.postfix = c.postfix;
        settings.extension = c.extension;
        settings.type = c.type;
        // A new namer for each case has no names taken yet, so repeated results such as 1.png get
        // no suffix.
        EXPECT_EQ(ImageExportNamer(settings).FileName({"a", 1}), c.name);
    }
    // The linked file's title is a part of the name like any other.
    ImagesExportSettings settings;
    settings.keepFileName = true;
    settings.extension.clear();
    settings.type = 75;
    ImageExportNamer namer(settings);
    // Taking off .tif leaves the title "b.jpg". With no extension set, that .jpg is the ending of
    // the whole name and becomes .png. The next title, DSC_0042, has no ending left, and none is
    // added.
    EXPECT_EQ(namer.FileName({"a", 1, true, "/shoot/b.jpg.tif"}), "b.png");
    EXPECT_EQ(namer.FileName({"b", 2, true, "/shoot/DSC_0042.JPG"}), "DSC_0042");
}

// Three bands across: red, green, blue.
QImage Bands(int width, int height, int side)
{
    // The green fill comes first, and the outer columns are painted over it. The right band
    // mirrors the left: x = 0 is paired with width - 1. A side of at most half the width keeps the
    // bands from overlapping.
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(Qt::green);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < side; ++x) {
            image.setPixelColor(x, y, Qt::red);
            image.setPixelColor(width - 1 - x, y, Qt::blue);
        }
    return image;
}

TEST(MakeExportBitmap, ToSizeCutsTheMiddleAndSameSizeKeepsThePixels)
{
    // A square target takes the largest centred square of the 300 x 200 picture: 200 x 200,
    // columns 50 to 249. The side bands fill columns 0 to 49 and 250 to 299, so they are cut off
    // exactly, and a cut that is off by more than a little lets red or blue in at a corner.
    ImageExportShape shape;
    shape.sameSize = false;
    shape.width = 100;
    shape.height = 100;
    shape.dpi = 300;
    ImageExportSource source;
    source.image = mzrImage::BitmapDataFromImage(Bands(300, 200, 50));
    BitmapData out = MakeExportBitmap(source, shape, true);
    ASSERT_EQ(out.rgb.size(), QSize(100, 100));
    EXPECT_EQ(out.dpiX, 300);
    // Only the green middle is left.
    for (const QPoint p : {QPoint(0, 0), QPoint(50, 50), QPoint(99, 99)})
        EXPECT_EQ(out.rgb.pixelColor(p), QColor(Qt::green)) << p.x();
    // The preview keeps the cut-out at its size.
    EXPECT_EQ(MakeExportBitmap(source, shape, false).rgb.size(), QSize(200, 200));

    // With sameSize the 100 x 100 still set in the shape is ignored, but the resolution is applied
    // all the same.
    shape.sameSize = true;
    out = MakeExportBitmap(source, shape, true);
    EXPECT_EQ(out.rgb.size(), QSize(300, 200));
    EXPECT_EQ(out.dpiY, 300);
}

TEST(ExportReadScale, TheShareThatKeepsTheTargetsPartAtLeastTheTarget)
{
    // Each variant is a copy of toSize with one thing changed, so a different share can be put
    // down to that change.
    ImageExportShape toSize;
    toSize.sameSize = false;
    toSize.width = 1800;
    toSize.height = 1200;
    ImageExportShape sharpened = toSize;
    sharpened.sharpen.m_On = true;
    ImageExportShape sameSize = toSize;
    sameSize.sameSize = true;
    ImageExportShape portrait = toSize;
    std::swap(portrait.width, portrait.height);
    const CropScale whole;
    const CropScale zoomed{0, 0, 0.5}; // shown 1.5 times as large: 4000 x 2667 of 6000 x 4000
    // The share is the target's size over the part of the picture it uses: 1800 / 6000 = 0.3 for
    // the whole picture and 1800 / 4000 = 0.45 when zoomed. The portrait target of 1200 x 1800 is
    // bound by height, 1800 / 4000 = 0.45. A picture smaller than the target stays at 1, as
    // reading cannot add detail. Sharpening and sameSize need the full pixels and give 1 too, and
    // so does an empty picture, which has no size to divide by.
    const struct
    {
        Size picture;
        CropScale crop;
        const ImageExportShape* shape;
        double share;
    } cases[] = {
        {{6000, 4000}, whole, &toSize, 0.3},
        {{6000, 4000}, zoomed, &toSize, 0.45},
        // A portrait target in a landscape picture takes its full height.
        {{6000, 4000}, whole, &portrait, 0.45},
        {{1200, 800}, whole, &toSize, 1},
        {{6000, 4000}, whole, &sharpened, 1},
        {{6000, 4000}, whole, &sameSize, 1},
        {{0, 0}, whole, &toSize, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.picture.cx << "x" << c.picture.cy << " share " << c.share);
        EXPECT_NEAR(ExportReadScale(c.picture, c.crop, *c.shape), c.share, 1e-9);
    }
}

TEST(MakeExportBitmap, MaskShowsTheTransparencyColourOrGoesAlong)
{
    // Black in the mask means transparent and white means kept. A single black pixel lets the test
    // compare a masked pixel with its unmasked neighbour.
    QImage mask(4, 2, QImage::Format_RGB888);
    mask.fill(Qt::white);
    mask.setPixelColor(0, 0, Qt::black);
    ImageExportSource source;
    QImage red(4, 2, QImage::Format_RGB888);
    red.fill(Qt::red);
    source.image = mzrImage::BitmapDataFromImage(red);
    source.mask = mzrImage::BitmapDataFromImage(mask);

    ImageExportShape shape;
    shape.transparencyUse = true;
    // A COLORREF holds red in its lowest byte. Blue is a telling choice: with the channels swapped
    // it would turn red, the colour of the picture itself, and the check would fail.
    shape.transparencyColor = RGB(0, 0, 255);
    BitmapData out = MakeExportBitmap(source, shape, true);
    EXPECT_EQ(out.rgb.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(out.rgb.pixelColor(1, 0), QColor(Qt::red));
    // Once the colour is painted in, the mask is used up and no alpha goes out with the picture.
    EXPECT_TRUE(out.alpha.isNull());

    // Without a transparency colour the picture keeps its red under the masked pixel, and the mask
    // goes out as alpha instead, 0 for black and 255 for white.
    shape.transparencyUse = false;
    out = MakeExportBitmap(source, shape, true);
    EXPECT_EQ(out.rgb.pixelColor(0, 0), QColor(Qt::red));
    ASSERT_FALSE(out.alpha.isNull());
    EXPECT_EQ(qGray(out.alpha.pixel(0, 0)), 0);
    EXPECT_EQ(qGray(out.alpha.pixel(1, 0)), 255);
}

// A host that hands out pictures of a size and records what it is told.
class FakeHost : public IImagesExportHost
{
public:
    QSize size{120, 80};
    std::set<std::int32_t> skip;          // numbers left out
    // Each question takes one answer from the front. When none are left the host answers Abort, so
    // an unexpected question ends the run and cannot be retried forever.
    std::vector<Answer> answers;          // to write failures, in turn
    std::vector<std::string> failedPaths; // asked about
    std::int32_t stopAt = -1;             // sets stop when this index starts
    // Borrowed from the test, which owns the flag. While it is null, stopAt has no effect.
    std::atomic<bool>* stop = nullptr;
    std::vector<std::string> started;
    std::set<std::int32_t> failing;            // numbers whose maker throws, until retried
    std::vector<Answer> sourceAnswers;         // to failed makers, in turn
    std::vector<std::int32_t> sourcesAskedFor; // numbers asked about

    Fetch FetchImage(const ImageExportItem& item, ImageExportSource& source) override
    {
        // Skip is looked at before failing, so a number in both sets is left out and its maker is
        // not set up.
        if (skip.count(item.number))
            return Fetch::Skip;
        if (failing.count(item.number)) {
            // Fails on its worker the first time, makes the picture when tried again.
            auto tries = std::make_shared<int>(0);
            // The lambda goes into a function object that may be copied, so the count sits behind
            // a shared_ptr: copies then share it, and a second call through another copy still
            // counts as the retry. It also captures this, so the host must outlive the source.
            source.make = [this, tries](ImageExportSource& made) {
                if ((*tries)++ == 0)
                    throw std::runtime_error("unreadable");
                made.image = mzrImage::BitmapDataFromImage(Bands(size.width(), size.height(), 10));
                return true;
            };
            return Fetch::Ok;
        }
        source.image = mzrImage::BitmapDataFromImage(Bands(size.width(), size.height(), 10));
        return Fetch::Ok;
    }
    Answer SourceFailed(const ImageExportItem& item, std::exception_ptr) override
    {
        // The number is noted before the answer is chosen, so a question that ends in Abort is
        // recorded too.
        sourcesAskedFor.push_back(item.number);
        if (sourceAnswers.empty())
            return Answer::Abort;
        const Answer a = sourceAnswers.front();
        sourceAnswers.erase(sourceAnswers.begin());
        return a;
    }
    Answer WriteFailed(const std::string& path, int) override
    {
        // Noting the path at every call makes a failed retry show up as the same path twice.
        failedPaths.push_back(path);
        if (answers.empty())
            return Answer::Abort;
        const Answer a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    void Starting(std::int32_t index, std::int32_t, const std::string& name) override
    {
        // The name is recorded before the stop is set, so the image that triggers the stop is in
        // the list as well.
        started.push_back(name);
        if (index == stopAt && stop)
            *stop = true;
    }
    std::function<void(std::int32_t index)> done; // told when an image is done
    void Done(std::int32_t index, std::int32_t) override
    {
        // Calling an empty std::function throws, and most tests leave this one unset.
        if (done)
            done(index);
    }
};

std::vector<ImageExportItem> Items(int count)
{
    // Numbers start at 1 while the run's indexes start at 0, so index 0 is number 1 with the id
    // "id1".
    std::vector<ImageExportItem> items;
    for (int i = 1; i <= count; ++i)
        items.push_back({"id" + std::to_string(i), i});
    return items;
}

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted to be comparable with a
    // written list.
    std::sort(names.begin(), names.end());
    return names;
}

// What ImageMagick reads: "width height xres magick".
std::string Identify(const std::string& path)
{
    const std::string command =
        "identify -units PixelsPerInch -format '%w %h %[fx:round(resolution.x)] %m' '" + path +
        "' 2>/dev/null";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    // If the program cannot be started or cannot read the file, the text is empty, since its error
    // output is dropped. Callers then find no size or format and their checks fail.
    return out;
}

TEST(RunImagesExport, WritesEveryTypeThatOtherReadersRead)
{
    testsupport::TempDir dir;
    const struct
    {
        std::int32_t type;
        const char* ext;
        const char* magick;
        bool keepsResolution; // as ImageMagick reads it (TARGA has no field; its PICT
                              // reader answers 72 whatever the file holds)
        bool carriesProfile;
    } types[] = {
        {10, "jpg", "JPEG", true, true},   {75, "png", "PNG", true, true},
        {3, "tif", "TIFF", true, true},    {4, "tga", "TGA", false, false},
        {6, "bmp", "BMP3", true, false},   {1, "pcx", "PCX", true, false},
        {56, "pct", "PICT", false, false},
    };
    const auto profile = std::make_shared<const std::vector<std::uint8_t>>(
        icctest::TakeProfileBytes(cmsCreate_sRGBProfile()));
    // The table has to keep pace with the types on offer: a type added to the export fails here
    // until it gets a row.
    ASSERT_EQ(std::size(types), ImageExportTypes().size());
    for (const auto& t : types) {
        SCOPED_TRACE(t.ext);
        ImagesExportSettings settings;
        settings.prefix = std::string("T") + t.ext + "_";
        settings.numberWidth = 2;
        settings.extension = t.ext;
        settings.type = t.type;
        settings.sameSize = false;
        // The host's pictures are 120 x 80, the same 3:2 shape as 60 x 40, so they are halved with
        // nothing cut off.
        settings.width = 60;
        settings.height = 40;
        settings.dpi = 150;
        ImageExportNamer namer(settings);
        FakeHost host;
        std::atomic<bool> stop{false};
        ImageExportShape shape = ImageExportShape::FromSettings(settings);
        shape.profile = profile;
        const ImagesExportResult result =
            RunImagesExport(Items(2), dir.path(), namer, shape, host, stop);
        EXPECT_EQ(result.written, 2);
        EXPECT_FALSE(result.stopped);
        // The second of the two files is examined, for instance Tjpg_02.jpg, which checks the
        // padding to two digits along with the content.
        const std::string path = dir.path() + "/" + settings.prefix + "02." + t.ext;
        std::istringstream read(Identify(path));
        int w = 0, h = 0, dpi = 0;
        std::string magick;
        read >> w >> h >> dpi >> magick;
        EXPECT_EQ(w, 60);
        EXPECT_EQ(h, 40);
        EXPECT_EQ(magick, t.magick);
        if (t.keepsResolution)
            EXPECT_EQ(dpi, 150);
        // A type that carries no profile must yield no bytes at all, although the shape hands the
        // same profile to every type.
        EXPECT_EQ(icctest::EmbeddedProfileOf(path),
                  t.carriesProfile ? *profile : std::vector<std::uint8_t>());
    }
}

// An exported file is written once it has its name, also when its folder
// cannot be synced after: it is counted, nothing is asked, and it is noted for
// the warning.
TEST(RunImagesExport, AFileInPlaceIsWrittenWhenItsFolderCannotBeSynced)
{
    testsupport::TempDir dir;
    ImagesExportSettings settings;
    settings.prefix = "S";
    settings.numberWidth = 1;
    settings.extension = "png";
    settings.type = 75;
    ImageExportNamer namer(settings);
    FakeHost host;
    std::atomic<bool> stop{false};
    // Set up before the run, so that the folder syncs after both files fall under it.
    testsupport::FolderSyncFails fails;
    const ImagesExportResult result = RunImagesExport(
        Items(2), dir.path(), namer, ImageExportShape::FromSettings(settings), host, stop);
    EXPECT_EQ(result.written, 2);
    std::vector<std::string> noted = testsupport::FolderSyncFails::Noted();
    // Sorting keeps the check independent of the order in which the two files were noted.
    std::sort(noted.begin(), noted.end());
    EXPECT_EQ(noted, (std::vector<std::string>{dir.file("S1.png"), dir.file("S2.png")}));
    EXPECT_TRUE(host.failedPaths.empty());
}

TEST(RunImagesExport, StopLeavesOnlyWholeFilesAndCountsThem)
{
    testsupport::TempDir dir;
    ImagesExportSettings settings;
    settings.type = 75;
    settings.extension = "png";
    ImageExportNamer namer(settings);
    FakeHost host;
    host.size = QSize(400, 300);
    std::atomic<bool> stop{false};
    host.stop = &stop;
    // Index 4 is the fifth of twenty images, so the stop falls in the middle of the run.
    host.stopAt = 4;
    const ImagesExportResult result = RunImagesExport(
        Items(20), dir.path(), namer, ImageExportShape::FromSettings(settings), host, stop, 2);
    EXPECT_TRUE(result.stopped);
    const std::vector<std::string> files = FilesIn(dir.path());
    // Every file in the folder has to be a counted one, so a leftover temporary would fail this
    // check as well.
    EXPECT_EQ(std::int32_t(files.size()), result.written);
    // Only bounds are checked, because how many of the images already begun get finished is not
    // fixed.
    EXPECT_GE(result.written, 2);
    EXPECT_LT(result.written, 20);
    for (const std::string& name : files) {
        // Decoding to the full 400 x 300 shows that a file under its final name is complete and
        // not cut short by the stop.
        const BitmapData data =
            mzrImage::DecodeImage(mzrImage::ReadWholeFile(dir.path() + "/" + name));
        EXPECT_EQ(data.rgb.size(), QSize(400, 300)) << name;
    }
}

TEST(RunImagesExport, LeftOutImagesAreNotCounted)
{
    testsupport::TempDir dir;
    ImagesExportSettings settings;
    // These settings are not loaded, so the struct's own defaults apply: the jpg extension and
    // numbers without padding.
    ImageExportNamer namer(settings);
    FakeHost host;
    host.skip = {2};
    std::atomic<bool> stop{false};
    const ImagesExportResult result = RunImagesExport(
        Items(3), dir.path(), namer, ImageExportShape::FromSettings(settings), host, stop);
    EXPECT_EQ(result.written, 2);
    // The left-out image leaves a gap: the third item stays 3.jpg and does not move up to 2.jpg.
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"1.jpg", "3.jpg"}));
    // Starting is told of the left-out image too, hence three names for two files.
    EXPECT_EQ(host.started.size(), 3u);
}

TEST(RunImagesExport, PngDataIsNotWrittenUnderAJpegName)
{
    const struct
    {
        const char* postfix;
        const char* extension;
        const char* file;
    } cases[] = {
        {"", "jpg", "1.png"},          {"", ".JPG", "1.png"}, {"", "web.jpg", "1.web.png"},
        {"_web.jpg", "", "1_web.png"}, {"", ".img", "1.img"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.postfix) + "|" + c.extension);
        // Each case gets its own folder, because the check expects exactly one file there and two
        // cases give the same 1.png.
        testsupport::TempDir dir;
        ImagesExportSettings settings;
        settings.type = 75;
        settings.postfix = c.postfix;
        settings.extension = c.extension;
        ImageExportNamer namer(settings);
        FakeHost host;
        std::atomic<bool> stop{false};
        const ImagesExportResult result = RunImagesExport(
            Items(1), dir.path(), namer, ImageExportShape::FromSettings(settings), host, stop);
        EXPECT_EQ(result.written, 1);
        EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{c.file});
        // The type decides the data whatever the name says: even 1.img, whose ending is kept,
        // holds PNG.
        EXPECT_NE(Identify(dir.path() + "/" + c.file).find("PNG"), std::string::npos);
    }
}

// The run sweeps its folder once: the abandoned temporaries of its names
// there at the start go, those of other names stay, and one left after its
// first file stays too (a save of its own would take it).
TEST(RunImagesExport, TheRunSweepsItsFolderOnce)
{
    testsupport::TempDir dir;
    // Items(3) gives the names 1.jpg to 3.jpg, so the first leftover belongs to this run and the
    // one for 9.jpg does not.
    for (const char* name : {"1.jpg.tmp-Ab12Cd", "9.jpg.tmp-Ab12Cd"})
        testsupport::WriteFileBytes(dir.file(name), "left");
    ImagesExportSettings settings;
    ImageExportNamer namer(settings);
    FakeHost host;
    // The late leftover bears a name the run writes as well. Its survival tells one sweep at the
    // start from a sweep at every save.
    host.done = [&dir](std::int32_t index) {
        if (index == 0)
            testsupport::WriteFileBytes(dir.file("3.jpg.tmp-Later1"), "left later");
    };
    std::atomic<bool> stop{false};
    const ImagesExportResult result = RunImagesExport(
        Items(3), dir.path(), namer, ImageExportShape::FromSettings(settings), host, stop, 1);
    EXPECT_EQ(result.written, 3);
    EXPECT_EQ(FilesIn(dir.path()),
              (std::vector<std::string>{"1.jpg", "2.jpg", "3.jpg", "3.jpg.tmp-Later1",
                                        "9.jpg.tmp-Ab12Cd"}));
}

// A source whose making fails on the worker is asked about on the calling
// thread: Ignore leaves it out, Retry makes it again there, Abort ends.
TEST(RunImagesExport, AFailedSourceIsAskedAboutAndTheAnswerFollowed)
{
    // Image 2 of four fails. Ignore leaves a gap at 2, and Retry fills it because the maker
    // succeeds on its second call. Abort keeps 1.jpg alone: nothing after the failed image is
    // written, even if its picture was already being made.
    const struct
    {
        IImagesExportHost::Answer answer;
        std::vector<std::string> files;
        bool aborted;
    } cases[] = {
        {IImagesExportHost::Answer::Ignore, {"1.jpg", "3.jpg", "4.jpg"}, false},
        {IImagesExportHost::Answer::Retry, {"1.jpg", "2.jpg", "3.jpg", "4.jpg"}, false},
        {IImagesExportHost::Answer::Abort, {"1.jpg"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.answer));
        testsupport::TempDir dir;
        ImagesExportSettings settings;
        ImageExportNamer namer(settings);
        FakeHost host;
        host.failing = {2};
        host.sourceAnswers = {c.answer};
        std::atomic<bool> stop{false};
        const ImagesExportResult result = RunImagesExport(
            Items(4), dir.path(), namer, ImageExportShape::FromSettings(settings), host, stop, 2);
        // One question is expected for each answer, Retry included, since the second try succeeds.
        EXPECT_EQ(host.sourcesAskedFor, std::vector<std::int32_t>{2});
        EXPECT_EQ(result.aborted, c.aborted);
        EXPECT_EQ(result.written, std::int32_t(c.files.size()));
        EXPECT_EQ(FilesIn(dir.path()), c.files);
    }
}

// A full disk, as a file-size limit in a child process: each failed write is
// asked about with its path, nothing is left under the file's name, and the
// answers are followed (Ignore goes on, Retry writes again, Abort ends).
TEST(RunImagesExport, FullDiskAsksAndLeavesNoPartOfAFile)
{
    testsupport::TempDir dir;
    const std::string folder = dir.path();
    // The limit holds for a whole process, so the run takes place in a child. A 200 x 200 BMP with
    // 24 bits needs about 120,000 bytes against the 4096 allowed, so every write fails, retries
    // included.
    const int code = testsupport::RunWithFileSizeLimit(4096, [&folder] {
        ImagesExportSettings settings;
        settings.type = 6; // BMP: far over the limit
        settings.extension = "bmp";
        ImageExportNamer namer(settings);
        FakeHost host;
        host.size = QSize(200, 200);
        host.answers = {IImagesExportHost::Answer::Ignore, IImagesExportHost::Answer::Retry,
                        IImagesExportHost::Answer::Abort};
        std::atomic<bool> stop{false};
        const ImagesExportResult result = RunImagesExport(
            Items(3), folder, namer, ImageExportShape::FromSettings(settings), host, stop, 1);
        // A failed expectation in the child would not reach the parent's test result, so the
        // findings go back as bits in the exit code: 1 for the counts, 2 for the questions, 4 for
        // files left behind. A code of 5 would mean wrong counts and leftovers.
        int fault = 0;
        if (result.written != 0 || !result.aborted)
            fault |= 1;
        // 1.bmp fails and is ignored, 2.bmp fails and is retried, then fails again and the run is
        // aborted. 3.bmp is not asked about.
        const std::vector<std::string> asked = {folder + "/1.bmp", folder + "/2.bmp",
                                                folder + "/2.bmp"};
        if (host.failedPaths != asked)
            fault |= 2;
        if (!FilesIn(folder).empty())
            fault |= 4;
        return fault;
    });
    EXPECT_EQ(code, 0);
}

} // namespace
