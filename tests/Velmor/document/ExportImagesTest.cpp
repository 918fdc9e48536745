// The export's sources made on its workers: a linked JPEG read at a reduced
// size gives the export bitmap the whole read gives, within a small error.
#include "Velmor/document/ExportImages.h"

#include "PhotoPictures.h"
#include "TestSupport.h"
#include "engine/BitmapAccess.h"

#include <QImage>

#include <gtest/gtest.h>

using mzrImage::BitmapData;
using mzrImage::IBitmap;

namespace {

std::string WritePhotoJpeg(const std::string& path, int width, int height)
{
    testsupport::Photo(width, height).save(QString::fromStdString(path), "JPEG", 92);
    return path;
}

TEST(OutputImageSource, ALinkedFileIsReadAtTheSizeAskedUnlessAStepLooksAtNeighbours)
{
    testsupport::TempDir dir;
    OutputImageSource output;
    output.filePath = WritePhotoJpeg(dir.file("a.jpg"), 1600, 1200);
    Size asked;
    const OutputReadSize quarter = [&asked](Size picture) {
        asked = picture;
        return Size{picture.cx / 4, picture.cy / 4};
    };
    EXPECT_EQ(MakeOutputImageBitmap(output, quarter)->GetWidth(), 400);
    EXPECT_EQ(asked, (Size{1600, 1200}));
    EXPECT_EQ(MakeOutputImageBitmap(output)->GetWidth(), 1600);

    OutputImageSource sharpened = output;
    sharpened.processing.sharpen.m_On = true;
    OutputImageSource keyed = output;
    keyed.chromaKey.active = 1;
    keyed.chromaKey.keyColor = 1;
    for (const OutputImageSource* whole : {&sharpened, &keyed})
        EXPECT_EQ(MakeOutputImageBitmap(*whole, quarter)->GetWidth(), 1600);
}

// The whole read and the reduced one through the export: same size and
// resolution, and a mean error below 2 levels in 255 (a crop's edges round at the
// reduced size, a fraction of a pixel apart).
TEST(DeferredImageExportSource, ComesOutAsTheWholeReadWithinASmallError)
{
    testsupport::TempDir dir;
    OutputImageSource output;
    output.filePath = WritePhotoJpeg(dir.file("b.jpg"), 2400, 1600);
    const struct
    {
        int width, height;
        CropScale crop;
        int turns;
    } cases[] = {
        {600, 400, {}, 0},
        {500, 500, {0.1, -0.05, 0.7}, 0},
        {300, 450, {}, 1},
        {700, 500, {0, 0, 1, true, 5, 7}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " turns " << c.turns);
        ImageExportShape shape;
        shape.sameSize = false;
        shape.width = c.width;
        shape.height = c.height;
        shape.dpi = 240;
        output.processing.rotation = c.turns;

        ImageExportSource whole;
        whole.image = CropToScale(
            mzrImage::BitmapDataOf(MakeOutputImageBitmap(output).get(), IBitmap::iid), c.crop);
        ImageExportSource deferred = DeferredImageExportSource(output, c.crop, {}, shape);
        ASSERT_TRUE(deferred.make);
        ASSERT_TRUE(deferred.make(deferred));
        EXPECT_LT(deferred.image.rgb.width(), whole.image.rgb.width()) << "read smaller";

        const BitmapData a = MakeExportBitmap(whole, shape, true);
        const BitmapData b = MakeExportBitmap(deferred, shape, true);
        ASSERT_EQ(a.rgb.size(), QSize(c.width, c.height));
        ASSERT_EQ(b.rgb.size(), a.rgb.size());
        EXPECT_EQ(b.dpiX, 240);
        const double error = testsupport::MeanDifference(a.rgb, b.rgb);
        RecordProperty("mean_error_" + std::to_string(c.width) + "x" + std::to_string(c.height),
                       std::to_string(error));
        EXPECT_LT(error, 2.0);
    }
}

} // namespace
