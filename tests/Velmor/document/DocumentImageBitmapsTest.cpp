#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"

#include "DamagedJpeg.h"
#include "DocumentTestSupport.h"
#include "EngineBitmaps.h"
#include "JobOptionsScope.h"
#include "MyException.h"
#include "TestSupport.h"
#include "Velmor/images/ImageAdjustments.h"
#include "Velmor/render/Render.h"
#include "engine/DamagedFiles.h"
#include "engine/EngineObject.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

using mzrImage::IBitmap;

namespace {

constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// Levels that run linearly over the picture, so that any resampling of it
// gives the level of the point sampled.
QImage Gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor(40 + 2 * x, 30 + 3 * y, 100 + x + y));
    return image;
}

// The intensity curve of the correction's definition: the level raised to
// 1 / (1 + s / 20) for s above 0.
double IntensityLevel(double level, int s)
{
    return 255.0 * std::pow(level / 255.0, 1.0 / (1.0 + s / 20.0));
}

class DocumentImageBitmaps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string path = m_Dir.file("job.hvj");
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
        m_Doc.AttachJob(root, path, false);
    }
    std::string Add(const QImage& picture, std::uint32_t flags = 0)
    {
        ImageRecord record;
        if (!(flags & ImageRecord::FlagBlank))
            record.id =
                m_Doc.Images().StoreNewImage(testsupport::BitmapOf(picture).get(), false, {}).id;
        else
            record.id = "blank" + std::to_string(m_Doc.Images().GetImageCount());
        record.number = m_Doc.Images().GetImageCount() + 1;
        record.flags = flags;
        CTheDocumentTestAccess(m_Doc).Images().Add(record);
        return record.id;
    }

    testsupport::TempDir m_Dir;
    testsupport::JobOptionsScope m_Options{m_Dir.path()};
    CTheDocument m_Doc;
};

TEST_F(DocumentImageBitmaps, OutputMatchesAPictureComputedFromTheSettings)
{
    constexpr int kWidth = 90, kHeight = 60, kRotation = 100, kIntensity = 20;
    const std::string id = Add(Gradient(kWidth, kHeight));
    m_Doc.Images().AddImageRotation(id, kRotation);
    m_Doc.Images().SetImageColorCorrection(id, {0, 0, 0, kIntensity, 0, 0});
    CropScale crop;
    crop.x = 0.125;
    crop.y = -0.0625;
    crop.scale = 0.75;
    m_Doc.Images().SetImageCropScale(id, crop); // placed by the page, not cut here

    const ComPtr<IBitmap> output = m_Doc.Images().GetOutputImageBitmap(id);
    const QImage out = output->ToImage().convertToFormat(QImage::Format_RGB888);
    // The canvas grows to hold the turned picture.
    const double angle = kRotation / 3600.0 * 2 * M_PI;
    const double c = std::cos(angle), s = std::sin(angle);
    EXPECT_NEAR(out.width(), kWidth * c + kHeight * s, 2.0);
    EXPECT_NEAR(out.height(), kWidth * s + kHeight * c, 2.0);

    // At print size the page takes the part of it that the crop shows (the
    // same window as the export's cut), as the images view draws it: the
    // scale 0.75 shows the picture 1.25 times as large, so the window is
    // 1 / 1.25 of each side, and the picture moves right by 0.125 and up by
    // 0.0625 of that larger size: 0.1 and 0.05 of the picture's own.
    const QImage cut = ApplyCropScale(output.get(), m_Doc.Images().GetImageCropScale(id))
                           ->ToImage()
                           .convertToFormat(QImage::Format_RGB888);
    const double cutWidth = out.width() / 1.25, cutHeight = out.height() / 1.25;
    EXPECT_EQ(cut.width(), std::lround(cutWidth));
    EXPECT_EQ(cut.height(), std::lround(cutHeight));
    const long left = std::lround(out.width() / 2.0 - 0.1 * out.width() - cutWidth / 2);
    const long top = std::lround(out.height() / 2.0 + 0.05 * out.height() - cutHeight / 2);

    // Each pixel of the cut inside the picture against the point it came
    // from, turned back (counter-clockwise on the screen, y running down),
    // with the intensity curve applied to its levels.
    double worst = 0;
    int compared = 0;
    for (int cy = 0; cy < cut.height(); ++cy)
        for (int cx = 0; cx < cut.width(); ++cx) {
            const long ox = cx + left, oy = cy + top;
            const double u = ox + 0.5 - out.width() / 2.0, v = oy + 0.5 - out.height() / 2.0;
            const double x = u * c - v * s + kWidth / 2.0 - 0.5;
            const double y = u * s + v * c + kHeight / 2.0 - 0.5;
            if (x < 3 || y < 3 || x > kWidth - 4 || y > kHeight - 4)
                continue;
            const QColor got = cut.pixelColor(cx, cy);
            const double expected[3] = {IntensityLevel(40 + 2 * x, kIntensity),
                                        IntensityLevel(30 + 3 * y, kIntensity),
                                        IntensityLevel(100 + x + y, kIntensity)};
            const int actual[3] = {got.red(), got.green(), got.blue()};
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(actual[k] - expected[k]));
            ++compared;
        }
    EXPECT_GT(compared, kWidth * kHeight / 3);
    // Within 2 levels: resampling and rounding (1.1 measured).
    EXPECT_LE(worst, 2.0);
}

TEST_F(DocumentImageBitmaps, BlankImagesHaveNoPicturesAndUnknownModesAreRefused)
{
    const std::string blank = Add({}, ImageRecord::FlagBlank);
    const std::string image = Add(Gradient(20, 10));
    for (std::int32_t mode : {0, 1, 2, 3, 4, 5}) {
        SCOPED_TRACE(mode);
        EXPECT_FALSE(m_Doc.Images().GetImageBitmap(blank, ImageBitmapMode(mode)));
        EXPECT_FALSE(m_Doc.Images().GetCachedImageBitmap(blank, ImageBitmapMode(mode)));
    }
    EXPECT_FALSE(m_Doc.Images().GetOutputImageBitmap(blank));
    EXPECT_FALSE(m_Doc.Images().IsImageLandscape(blank));
    try {
        m_Doc.Images().GetImageBitmap(image, ImageBitmapMode(5));
        ADD_FAILURE() << "no exception";
    } catch (const CMyException& e) {
        EXPECT_EQ(e.GetCode(), E_UNEXPECTED);
        EXPECT_NE(std::string(e.what()).find("DocumentImages(1267)"), std::string::npos);
    }
    // The display pictures come through the cache, from the draft.
    EXPECT_FALSE(m_Doc.Images().GetCachedImageBitmap(image, ImageBitmapMode::Source));
    EXPECT_TRUE(m_Doc.Images().IsImageLandscape(image));
    EXPECT_TRUE(m_Doc.Images().GetCachedImageBitmap(image, ImageBitmapMode::Keyed));
    EXPECT_EQ(m_Doc.Images().GetImageIcmTransform(image), -1);
}

TEST_F(DocumentImageBitmaps, RefusedTurnOrKeyGivesNoOutput)
{
    const std::string id = Add(Gradient(20, 10));
    m_Doc.Images().AddImageRotation(id, 50);
    {
        mzrImage::ForcedResult refuse(IBitmap::iid, IBitmap::MethodRotate, E_FAIL);
        EXPECT_FALSE(m_Doc.Images().GetOutputImageBitmap(id));
    }
    ChromaKey key;
    key.active = 1;
    key.keyColor = 1;
    m_Doc.Images().SetImageChromaKey(id, key);
    {
        mzrImage::ForcedResult refuse(IBitmap::iid, IBitmap::MethodColorKey, E_FAIL);
        EXPECT_FALSE(m_Doc.Images().GetOutputImageBitmap(id));
    }
    EXPECT_TRUE(m_Doc.Images().GetOutputImageBitmap(id));
    // An active key without a key colour leaves the picture unkeyed.
    key.keyColor = 0;
    m_Doc.Images().SetImageChromaKey(id, key);
    mzrImage::ForcedResult refuse(IBitmap::iid, IBitmap::MethodColorKey, E_FAIL);
    EXPECT_TRUE(m_Doc.Images().GetOutputImageBitmap(id));
}

// A linked photo whose file is damaged is drawn (read at the size its holes
// need, and whole) and its draft made again from it, from what could be
// read; the program hears of the file once in the session, with what is
// wrong, however often it is read, and a run watching hears of it too.
TEST_F(DocumentImageBitmaps, ALinkedFileReadPastDamageIsUsedAndToldOnce)
{
    const std::string file = m_Dir.file("IMG_0007.JPG");
    ASSERT_TRUE(testsupport::WriteDamagedPhotoJpeg(file));
    const std::string id =
        m_Doc.Images().StoreNewImage(testsupport::BitmapOf(Gradient(90, 60)).get(), true, {}).id;
    m_Doc.Images().InsertImage(-1, id, file, true, {});
    std::vector<mzrImage::DamagedFile> told;
    const mzrImage::DamagedFileListener former = mzrImage::SetDamagedFileListener(
        [&](const mzrImage::DamagedFile& damaged) { told.push_back(damaged); });
    const mzrImage::DamagedFileWatch run;
    const ComPtr<IBitmap> drawn = m_Doc.Images().GetOutputImageBitmap(id, {{200, 150, 0, 0}});
    const ComPtr<IBitmap> whole = m_Doc.Images().GetOutputImageBitmap(id);
    const bool refreshed = m_Doc.Images().RefreshImageFromFile(id);
    mzrImage::SetDamagedFileListener(former);

    ASSERT_TRUE(drawn && whole);
    EXPECT_LT(drawn->GetWidth(), 1600) << "read reduced, as a sound file is";
    EXPECT_EQ(whole->GetWidth(), 1600);
    EXPECT_TRUE(refreshed);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].path, file);
    EXPECT_EQ(told[0].what.rfind("Corrupt JPEG data", 0), 0u) << told[0].what;
    ASSERT_EQ(run.Files().size(), 1u);
    EXPECT_EQ(run.Files()[0].path, file);
}

TEST(ImageAdjustments, ClassicKeyHuesAreFractionsOfATurn)
{
    ChromaKey key;
    key.keyColor = 2;
    key.hueOffset = 150;
    key.firstRange = 370;
    const auto values = ClassicKeyValues(key);
    EXPECT_NEAR(values.hue, 30.0 / 360, 1e-6); // 390 remainder 360
    EXPECT_NEAR(values.range1, 10.0 / 360, 1e-6);
    EXPECT_NEAR(values.range2, 3.0 / 360, 1e-6);
    key.keyColor = 3;
    EXPECT_NEAR(ClassicKeyValues(key).hue, -1.0 / 360, 1e-6);
}

} // namespace
