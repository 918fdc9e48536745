// The export's sources made on its workers: a linked JPEG read at a reduced
// size, and a stored final reduced before its steps, give the export bitmap
// the whole read gives, within a small error.
#include "Velmor/document/ExportImages.h"

#include "PhotoPictures.h"
#include "TestSupport.h"
#include "engine/BitmapAccess.h"

#include <QImage>

#include <gtest/gtest.h>

using mzrImage::BitmapData;
using mzrImage::IBitmap;

namespace {

// Hands the path back so that a test can write the file and set it as a source's filePath in one
// expression.
std::string WritePhotoJpeg(const std::string& path, int width, int height)
{
    testsupport::Photo(width, height).save(QString::fromStdString(path), "JPEG", 92);
    return path;
}

// With a 1600 x 1200 file and a function asking for a quarter, the bitmap comes out 400 wide.
// Sharpening and the chroma key need the neighbours of a pixel at full size, so with either one on
// the request is ignored and the width stays 1600.
TEST(OutputImageSource, ALinkedFileIsReadAtTheSizeAskedUnlessAStepLooksAtNeighbours)
{
    testsupport::TempDir dir;
    OutputImageSource output;
    output.filePath = WritePhotoJpeg(dir.file("a.jpg"), 1600, 1200);
    Size asked;
    // Keeps the size it was called with, so the test can check that the function is given the
    // file's full size and not an already reduced one.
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

// A stored final in the job's stream form: its header, then the bitmap.
ComPtr<IStream> StoredFinal(const QImage& picture, COLORREF transparent = 0xFFFFFFFF)
{
    ComPtr<IStream> stream = CreateMemoryStream();
    const std::uint8_t header[] = {'<', 'm', 'z', 'r', '>', '\0', 0x00, 0x01};
    stream->Write(header, sizeof header, nullptr);
    auto bitmap = mzrImage::CreateObject<IBitmap>(mzrImage::CLSID_Bitmap);
    bitmap->AdoptImage(picture);
    // 0xFFFFFFFF means that no transparent colour is set. It cannot clash with a real one, since
    // RGB() leaves the top byte zero.
    if (transparent != 0xFFFFFFFF)
        bitmap->SetTransparentColor(transparent);
    bitmap->SaveToStream(stream.get(), 0);
    return stream;
}

// The reduction keeps at least twice the size asked and divides by whole numbers only. From 1600,
// a quarter asks for 400, twice that is 800, and the factor is 2; a tenth asks for 160, twice that
// is 320, and the factor is 5. Half asks for 800, twice that is the full width, so nothing is
// reduced.
TEST(OutputImageSource, AStoredFinalIsReducedByAWholeFactorToTwiceTheSizeAsked)
{
    OutputImageSource output;
    output.stored = StoredFinal(testsupport::Photo(1600, 1200));
    const auto asking = [](int divisor) {
        return OutputReadSize([divisor](Size picture) {
            return Size{picture.cx / divisor, picture.cy / divisor};
        });
    };
    // The copies share one stream with output, so making a bitmap from it must work again after an
    // earlier read has moved its position.
    OutputImageSource sharpened = output;
    sharpened.processing.sharpen.m_On = true;
    OutputImageSource keyed = output;
    keyed.chromaKey.active = 1;
    keyed.chromaKey.keyColor = 1;
    // Needs a stream of its own, because the transparent colour is saved inside the stored bitmap
    // and not in the source's settings.
    OutputImageSource transparent = output;
    transparent.stored = StoredFinal(testsupport::Photo(1600, 1200), RGB(1, 2, 3));
    const struct
    {
        const char* name;
        const OutputImageSource* source;
        OutputReadSize readSize;
        int width;
    } cases[] = {
        {"a quarter asked", &output, asking(4), 800},
        {"a tenth asked", &output, asking(10), 320},
        {"half asked", &output, asking(2), 1600},
        {"none asked", &output, {}, 1600},
        {"sharpened", &sharpened, asking(10), 1600},
        {"keyed", &keyed, asking(10), 1600},
        {"with a transparent colour", &transparent, asking(10), 1600},
    };
    for (const auto& c : cases) {
        const ComPtr<IBitmap> made = MakeOutputImageBitmap(*c.source, c.readSize);
        ASSERT_TRUE(made) << c.name;
        EXPECT_EQ(made->GetWidth(), c.width) << c.name;
        EXPECT_EQ(made->GetHeight(), c.width * 3 / 4) << c.name;
    }
}

// The whole read and the reduced one through the export: same size and
// resolution, and a mean error below 2 levels in 255 (a crop's edges round at the
// reduced size, a fraction of a pixel apart).
TEST(DeferredImageExportSource, ComesOutAsTheWholeReadWithinASmallError)
{
    testsupport::TempDir dir;
    OutputImageSource linked;
    linked.filePath = WritePhotoJpeg(dir.file("b.jpg"), 2400, 1600);
    OutputImageSource stored;
    stored.stored = StoredFinal(testsupport::Photo(2400, 1600));
    // Gives the stored final a correction to run after its reduction, so that the order of
    // reducing first and correcting second is covered by the error limit too.
    stored.correction.intensity = 10;
    for (OutputImageSource* source : {&linked, &stored}) {
        OutputImageSource& output = *source;
        SCOPED_TRACE(source == &linked ? "linked" : "stored, corrected");
        // A stored final is reduced only where a quarter of it or less is
        // asked: half the sizes.
        const int part = source == &linked ? 1 : 2;
        // 600 x 400 has the picture's own 3:2 proportions, and 300 x 450 has those of the picture
        // turned upright. The 500 x 500 and 700 x 500 cases add a crop, whose edges may round
        // differently at the reduced size.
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
            const int width = c.width / part, height = c.height / part;
            SCOPED_TRACE(testing::Message() << width << "x" << height << " turns " << c.turns);
            ImageExportShape shape;
            shape.sameSize = false;
            shape.width = width;
            shape.height = height;
            shape.dpi = 240;
            // Set on the source shared by the cases, so it has to be assigned for each one, zero
            // included; otherwise a turn would carry over into the next case.
            output.processing.rotation = c.turns;

            // The reference: the picture read at full size, with the crop applied to it directly.
            ImageExportSource whole;
            whole.image = CropToScale(
                mzrImage::BitmapDataOf(MakeOutputImageBitmap(output).get(), IBitmap::iid), c.crop);
            // Holds no picture yet, only a make function that reads one suited to the crop and
            // shape. The function is given the source itself and fills in its image.
            ImageExportSource deferred = DeferredImageExportSource(output, c.crop, {}, shape);
            ASSERT_TRUE(deferred.make);
            ASSERT_TRUE(deferred.make(deferred));
            // Without this check the comparison below would prove nothing: a deferred source that
            // read the whole picture would pass with no error at all.
            EXPECT_LT(deferred.image.rgb.width(), whole.image.rgb.width()) << "read smaller";

            const BitmapData a = MakeExportBitmap(whole, shape, true);
            const BitmapData b = MakeExportBitmap(deferred, shape, true);
            ASSERT_EQ(a.rgb.size(), QSize(width, height));
            ASSERT_EQ(b.rgb.size(), a.rgb.size());
            EXPECT_EQ(b.dpiX, 240);
            const double error = testsupport::MeanDifference(a.rgb, b.rgb);
            // Puts the measured error in the test report under a name made of source kind and
            // size, such as linked_mean_error_600x400, so a slow rise shows before the limit is
            // reached.
            RecordProperty(std::string(part == 1 ? "linked" : "stored") + "_mean_error_" +
                               std::to_string(width) + "x" + std::to_string(height),
                           std::to_string(error));
            EXPECT_LT(error, 2.0);
        }
    }
}

} // namespace
