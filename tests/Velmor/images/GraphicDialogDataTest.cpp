/*
 * Checks the logic behind the graphic dialog without opening a window: placing the preview,
 * picking a colour from it, and tracking the chosen picture. GraphicDialogData starts from a
 * GraphicValue, changes through ChooseFile, PickColour and MakeEmpty, and reports the outcome
 * through its getters and button states. BitmapMaskChoice is tested on its own, applied straight
 * to a bitmap.
 */
#include "Velmor/images/GraphicDialogData.h"

#include "EngineBitmaps.h"
#include "TestSupport.h"
#include "Velmor/images/LibrarySettings.h"

#include <QColor>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using mzrImage::IBitmap;

namespace {

TEST(GraphicDialogData, PreviewFitsThePictureInsideTheMargins)
{
    struct Case
    {
        Rect client;
        std::int32_t width, height;
        Rect expected;
    };
    // This client area leaves margins of 10 at the sides and 5 above and below, so 180 x 90
    // remains. A 400 x 100 picture scales to 180 x 45, and half of the spare 45 rounds down to 22,
    // giving top 5 + 22 = 27. A 50 x 100 picture becomes 45 x 90 with left 10 + 67 = 77. Zero
    // width collapses to the corner of the margins.
    const Case cases[] = {
        {{0, 0, 200, 100}, 400, 100, {10, 27, 190, 72}}, // wide: fills the width
        {{0, 0, 200, 100}, 50, 100, {77, 5, 122, 95}},   // tall: fills the height
        {{0, 0, 200, 100}, 0, 10, {10, 5, 10, 5}},       // no picture
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GraphicPreviewRect(c.client, c.width, c.height), c.expected)
            << c.width << "x" << c.height;
    }
}

TEST(GraphicDialogData, ClickPicksTheColourUnderItAsColorref)
{
    QImage image(5, 3, QImage::Format_RGB888);
    image.fill(Qt::white);
    image.setPixelColor(1, 0, QColor(10, 20, 30)); // top row
    image.setPixelColor(4, 2, QColor(200, 100, 50));
    std::vector<std::uint8_t> dib;
    testsupport::BitmapOf(image)->GetDib(&dib);
    // As large as the 5 x 3 image, so a point maps to a pixel by subtracting 100 and 50: {104, 52}
    // is pixel (4, 2). The two picks lie in the top and bottom rows, so reading the rows upside
    // down would fail. COLORREF keeps red in the low byte, hence 10, 20, 30 becomes 0x1E140A.
    const Rect preview{100, 50, 105, 53};
    EXPECT_EQ(PickDibColour(dib, preview, {101, 50}), COLORREF(0x1E140A));
    EXPECT_EQ(PickDibColour(dib, preview, {104, 52}), COLORREF(0x3264C8));
    EXPECT_EQ(PickDibColour(dib, preview, {99, 51}), std::nullopt); // the hatched margin
    // The right edge is exclusive: 105 is already outside, while 104 still hits the last column.
    EXPECT_EQ(PickDibColour(dib, preview, {105, 51}), std::nullopt);
    // With the data cut to 45 bytes, the same point that gave a colour above must give none
    // instead of reading past the end.
    EXPECT_EQ(PickDibColour(std::span(dib).first(45), preview, {104, 52}), std::nullopt);
}

TEST(GraphicDialogData, ChosenFileGetsItsReferenceByTheSettings)
{
    testsupport::TempDir dir;
    const std::string png = dir.file("logo.png");
    ASSERT_TRUE(QImage(6, 4, QImage::Format_RGB888).save(QString::fromStdString(png)));
    struct Case
    {
        bool reference, keepPath;
        std::string expectedReference, expectedFull;
    };
    // Without a reference both paths stay empty, whatever keepPath says. With one, keepPath
    // decides only whether the stored reference has its directory; the full path is kept either
    // way.
    const Case cases[] = {
        {false, true, "", ""},
        {true, true, png, png},
        {true, false, "logo.png", png},
    };
    for (const Case& c : cases) {
        LibrarySettings settings;
        settings.reference = c.reference;
        settings.keepPath = c.keepPath;
        GraphicDialogData data{GraphicValue()};
        data.PickColour(0xFF); // nothing to pick on
        EXPECT_FALSE(data.IsModified());
        ASSERT_TRUE(data.ChooseFile(png, settings));
        EXPECT_EQ(data.GetKind(), GraphicImage::KindBitmap);
        EXPECT_EQ(data.GetFileReference(), c.expectedReference);
        EXPECT_EQ(data.GetFullPath(), c.expectedFull);
        EXPECT_FALSE(data.GetButtons().noMask); // a file without transparency
    }

    // A metafile is kept in the job whatever the settings; other files change nothing.
    const std::string wmf = dir.file("art.wmf");
    const std::vector<std::uint8_t> bytes = testsupport::TinyWmf();
    QFile file(QString::fromStdString(wmf));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    file.close();
    GraphicDialogData data{GraphicValue()};
    ASSERT_TRUE(data.ChooseFile(wmf, LibrarySettings()));
    EXPECT_EQ(data.GetKind(), GraphicImage::KindMetafile);
    EXPECT_EQ(data.GetFileReference(), "");
    const std::string text = dir.file("notes.txt");
    // Opening for writing creates an empty file, so the refusal below concerns a file that exists,
    // and the metafile chosen before must survive it.
    ASSERT_TRUE(QFile(QString::fromStdString(text)).open(QIODevice::WriteOnly));
    EXPECT_FALSE(data.ChooseFile(text, LibrarySettings()));
    EXPECT_EQ(data.GetKind(), GraphicImage::KindMetafile);
}

TEST(GraphicDialogData, ButtonsFollowTheValue)
{
    ComPtr<IBitmap> bitmap = testsupport::BlankBitmap(4, 4);
    GraphicDialogData empty{GraphicValue()};
    EXPECT_FALSE(empty.GetButtons().empty);
    EXPECT_FALSE(empty.GetButtons().edit);

    GraphicDialogData stored{GraphicValue(GraphicImage::FromBitmap(bitmap.get()))};
    auto buttons = stored.GetButtons();
    EXPECT_TRUE(buttons.empty && buttons.edit && buttons.maskFile);
    EXPECT_FALSE(buttons.noMask || buttons.ok);
    // Picking a colour is the first change to this value, so it enables ok, and it gives noMask
    // something to remove.
    stored.PickColour(0x00FFFFFF);
    buttons = stored.GetButtons();
    EXPECT_TRUE(buttons.noMask && buttons.ok);
    EXPECT_EQ(stored.GetGraphic().GetTransparentColour(), 0x00FFFFFF);
    stored.Confirm(); // the preview's mask comes off the bitmap
    EXPECT_FALSE(stored.GetBitmap()->HasMask());
    EXPECT_FALSE(bitmap->HasMask()); // the value's own bitmap was never touched

    // A reference whose file was not found cannot be edited.
    GraphicDialogData lost{GraphicValue(GraphicImage::FromBitmap(bitmap.get()), "logo.png", "")};
    EXPECT_FALSE(lost.GetButtons().edit);
    // Emptying counts as a change, so ok becomes available although nothing is left to show.
    lost.MakeEmpty();
    EXPECT_TRUE(lost.IsEmpty());
    EXPECT_TRUE(lost.GetGraphic().IsEmpty());
    EXPECT_TRUE(lost.GetButtons().ok);
}

TEST(GraphicDialogData, MaskChoiceOnlyChangesTheBitmapWhenMade)
{
    ComPtr<IBitmap> bitmap = testsupport::BlankBitmap(4, 4);
    bitmap->SetTransparentColor(0x00FFFFFF);
    // The steps build on each other: a default choice keeps the white set above, Removed clears
    // it, and Colour then sets a new one on a bitmap without a mask.
    BitmapMaskChoice().ApplyTo(bitmap.get());
    EXPECT_EQ(bitmap->GetTransparentColor(), COLORREF(0x00FFFFFF));
    BitmapMaskChoice{BitmapMaskChoice::Removed, 0, nullptr}.ApplyTo(bitmap.get());
    EXPECT_FALSE(bitmap->HasMask());
    BitmapMaskChoice{BitmapMaskChoice::Colour, 0x00123456, nullptr}.ApplyTo(bitmap.get());
    EXPECT_EQ(bitmap->GetTransparentColor(), COLORREF(0x00123456));
}

} // namespace
