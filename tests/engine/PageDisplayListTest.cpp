/*
 * Builds small pages of pictures, fills, a barcode and a text, runs them through BuildDisplayList
 * into a PageDisplayList and checks the items that come out: device frames, PDF operators, picture
 * files, ids and keys. Frames in inches pass through a FrameMapping fitted at 300 pixels an inch,
 * so the expected numbers are inches times 300. Two callbacks, set before the build, decide
 * whether a picture comes with its pixels: SetShowsSource is asked by id and place, SetHasPicture
 * by id and key. The last test also drives the Renderer with a sink of its own, without a list
 * between.
 */
#include "engine/PageDisplayList.h"

#include "DesignTestSupport.h"
#include "EngineBitmaps.h"
#include "InLocale.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using namespace mzrImage;
using namespace designtest;

namespace {

// The type is left at the default of a new fill, where Page() asks for Gradient; the tests expect
// one "rg" colour and one path from it.
ComPtr<IImage> SolidFill(COLORREF color)
{
    auto fill = CreateObject<IFill>(CLSID_Fill);
    fill->PutColors(color, 0);
    return fill.as<IImage>();
}

// A page of 2 x 1 inches: a masked picture in a hole, a red fill, a
// gradient, a barcode and a text (which draws nothing yet).
ComPtr<ICompositeDocument> Page()
{
    auto page = NewComposite();
    ImageOf(page)->SetSize(FrameSize(UnitInch, 2, 1));
    QImage picture(60, 40, QImage::Format_RGB888);
    picture.fill(QColor(20, 120, 200));
    auto render = CreateObject<IBitmapRender>(CLSID_BitmapRender);
    render->SetBitmap(testsupport::BitmapOf(picture).get());
    QImage mask(60, 40, QImage::Format_RGB888);
    mask.fill(Qt::black);
    // A single white pixel marks a corner where the picture is not shown. Drawn at three times the
    // size, 60 x 40 to 180 x 120, it covers about 3 x 3 pixels, enough to be found again in a
    // lossy JPEG.
    mask.setPixelColor(0, 0, Qt::white);
    render.as<IMaskable>()->SetMask(testsupport::BitmapOf(mask).get());
    // The id is set on the picture, not on the hole around it, and is the one the display item has
    // to carry.
    render.as<IImage>()->SetAttribute(Bstr::FromUtf8("id"), Variant::FromString("IMG-7"));
    auto hole = CreateObject<IHolder>(CLSID_ImageHole);
    hole->SetContent(render.as<IImage>().get());
    // Frames give the centre, then the size: this hole runs from 0.2 to 0.8 inch across. The order
    // of the AddChild calls is the drawing order, and the tests index the items by it.
    AddChild(page, hole.as<IImage>(), {UnitInch, 0.5, 0.5, 0.6, 0.4});
    AddChild(page, SolidFill(RGB(255, 0, 0)), {UnitInch, 1.5, 0.25, 1, 0.5});
    auto gradient = CreateObject<IFill>(CLSID_Fill);
    gradient->PutType(IFill::Gradient);
    gradient->PutColors(RGB(255, 255, 255), RGB(0, 0, 0));
    // The last number is the rotation in whole turns, so 0.25 is a quarter turn.
    AddChild(page, gradient.as<IImage>(), {UnitInch, 1.5, 0.75, 1, 0.5, 0.25});
    auto barcode = CreateObject<IBarcode>(CLSID_Barcode);
    barcode->PutText(Bstr::FromUtf8("42"));
    barcode->PutSymbology(IBarcode::Code128);
    AddChild(page, barcode.as<IImage>(), {UnitInch, 0.5, 0.9, 0.8, 0.15});
    AddChild(page, CreateObject<IImage>(CLSID_TextObject), {UnitInch, 1, 0.5, 0.2, 0.2});
    return page;
}

// Positions and sizes may differ by rounding in the inch to pixel mapping; the unit and the
// rotation are passed through and must match exactly.
void ExpectFrame(const TMzrFrame& actual, const TMzrFrame& expected)
{
    EXPECT_EQ(actual.unit, expected.unit);
    EXPECT_NEAR(actual.cx, expected.cx, 1e-6);
    EXPECT_NEAR(actual.cy, expected.cy, 1e-6);
    EXPECT_NEAR(actual.width, expected.width, 1e-6);
    EXPECT_NEAR(actual.height, expected.height, 1e-6);
    EXPECT_EQ(actual.rotation, expected.rotation);
}

// Draws a 2 x 1 inch page into 600 x 300 pixels and returns a copy of the items, which outlives
// the list made here. Object failures are collected apart from the result, so both are checked.
std::vector<DisplayItem> ListAt300(IImage* page, const std::string& folder)
{
    const TMzrFrame frame(UnitInch, 1, 0.5, 2, 1);
    FrameMapping mapping;
    mapping.FitFrame(frame, Rect{0, 0, 600, 300});
    PageDisplayList list(folder);
    std::vector<RenderFailure> failures;
    EXPECT_EQ(BuildDisplayList(page, mapping, frame, list, nullptr, &failures), S_OK);
    EXPECT_TRUE(failures.empty());
    return list.Items();
}

TEST(PageDisplayList, ItemsInDrawingOrderWithFramesAtThePagesResolution)
{
    // Has to outlive the checks below: the picture and mask files are opened after the list is
    // gone, and the folder is deleted with this object.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto page = Page();
    const std::vector<DisplayItem> items =
        ListAt300(ImageOf(page).get(), folder.path().toStdString());
    // Five children give four items, because the text adds none.
    ASSERT_EQ(items.size(), 4u);

    // The picture: fitted into the hole, written as a JPEG, with its mask.
    const DisplayItem& picture = items[0];
    EXPECT_TRUE(picture.isImage);
    EXPECT_EQ(picture.id, "IMG-7");
    ExpectFrame(picture.frame, TMzrFrame(UnitDevice, 150, 150, 180, 120));
    // The place is counted from the item's own top-left corner, not the page's. The 60 x 40
    // picture has the hole's 3:2 shape, so it fills all 180 x 120 pixels.
    EXPECT_EQ(picture.placed.toRect(), QRect(0, 0, 180, 120));
    ASSERT_TRUE(picture.mask);
    QFile file(QString::fromStdString(picture.file));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(2) == QByteArray("\xFF\xD8")); // a JPEG, as the PDF embeds it
    QImageReader reader(QString::fromStdString(picture.file));
    // The file holds the pixels at the size drawn, 180 x 120, not the 60 x 40 of the source.
    EXPECT_EQ(reader.size(), QSize(180, 120));
    const QImage mask(QString::fromStdString(picture.maskFile));
    EXPECT_EQ(QImageReader(QString::fromStdString(picture.maskFile)).format(), "jpeg");
    EXPECT_TRUE(mask.isGrayscale());
    EXPECT_GT(qGray(mask.pixel(0, 0)), 128); // white where the picture is not shown
    // The centre lies far from the white corner. The limits are loose because JPEG does not keep
    // exact greys.
    EXPECT_LT(qGray(mask.pixel(90, 60)), 32);

    // The fill: PDF operators from the item's bottom-left corner, y up.
    const DisplayItem& fill = items[1];
    EXPECT_FALSE(fill.isImage);
    ExpectFrame(fill.frame, TMzrFrame(UnitDevice, 450, 75, 300, 150));
    // A 1 x 0.5 inch fill is 300 x 150 units. With y up, the path starts at the top-left corner, 0
    // 150, and goes round clockwise.
    EXPECT_EQ(fill.pdfCode, "1 0 0 rg\n0 150 m\n300 150 l\n300 0 l\n0 0 l\n0 150 l\nh\nf\n");

    // The turned gradient: cut to its path, bands from white to black.
    const DisplayItem& gradient = items[2];
    EXPECT_EQ(gradient.frame.rotation, 0.25);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(gradient.pdfCode.rfind("q\n0 150 m\n", 0), 0u);
    EXPECT_NE(gradient.pdfCode.find("W n\n"), std::string::npos);
    // The outermost bands stop one step short of the pure colours: 254/255 is 0.996 and 1/255 is
    // 0.004.
    EXPECT_NE(gradient.pdfCode.find("0.996 0.996 0.996 rg"), std::string::npos);
    EXPECT_NE(gradient.pdfCode.find("0.004 0.004 0.004 rg"), std::string::npos);

    EXPECT_NE(items[3].pdfCode.find("0 0 0 rg\n"), std::string::npos);
}

TEST(PageDisplayList, NumbersIgnoreTheLocale)
{
    // Named, so that it lasts to the end of the test, past the build. German writes a decimal
    // comma, which PDF operators do not accept.
    InLocale german("de_DE");
    auto page = NewComposite();
    ImageOf(page)->SetSize(FrameSize(UnitInch, 2, 1));
    // Sizes and colour are picked to need decimals: 0.3333 x 300 is 99.99, and 128/255 is 0.502.
    AddChild(page, SolidFill(RGB(128, 0, 0)), {UnitInch, 1.0005, 0.5, 0.3333, 0.5});
    const std::vector<DisplayItem> items = ListAt300(ImageOf(page).get(), {});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].pdfCode.find(','), std::string::npos) << items[0].pdfCode;
    EXPECT_EQ(items[0].pdfCode.rfind("0.502 0 0 rg\n0 150 m\n99.99 150 l", 0), 0u)
        << items[0].pdfCode;
    EXPECT_TRUE(items[0].file.empty());
}

// A picture of the given id (masked or not) in a hole, of its own pixels or
// the bitmap's.
ComPtr<IImage> PictureInHole(const char* id, bool masked, ComPtr<IBitmap> bitmap = {})
{
    // Without a bitmap each call makes a new one, so two such pictures have equal colours but
    // never the same pixels object.
    if (!bitmap) {
        QImage picture(60, 40, QImage::Format_RGB888);
        picture.fill(QColor(20, 120, 200));
        bitmap = testsupport::BitmapOf(picture);
    }
    auto render = CreateObject<IBitmapRender>(CLSID_BitmapRender);
    render->SetBitmap(bitmap.get());
    if (masked) {
        QImage mask(60, 40, QImage::Format_RGB888);
        mask.fill(Qt::black);
        mask.setPixelColor(0, 0, Qt::white);
        render.as<IMaskable>()->SetMask(testsupport::BitmapOf(mask).get());
    }
    render.as<IImage>()->SetAttribute(Bstr::FromUtf8("id"), Variant::FromString(id));
    auto hole = CreateObject<IHolder>(CLSID_ImageHole);
    hole->SetContent(render.as<IImage>().get());
    return hole.as<IImage>();
}

TEST(PageDisplayList, PicturesShownFromTheirSourceGetNoPixels)
{
    // Drawn as a page's items (made ahead) and as a single object.
    auto page = NewComposite();
    ImageOf(page)->SetSize(FrameSize(UnitInch, 2, 1));
    AddChild(page, PictureInHole("OPAQUE", false), {UnitInch, 0.5, 0.5, 0.6, 0.4});
    AddChild(page, PictureInHole("MASKED", true), {UnitInch, 1.5, 0.5, 0.6, 0.4});
    const ComPtr<IImage> single = PictureInHole("OPAQUE", false);
    struct Case
    {
        IImage* object;
        TMzrFrame frame;
        std::size_t items;
    };
    // The page gives two items and the lone picture one. The mapping keeps 300 pixels an inch in
    // both cases, so 0.6 x 0.4 inch becomes 180 x 120.
    for (const Case& c : {Case{ImageOf(page).get(), {UnitInch, 1, 0.5, 2, 1}, 2},
                          Case{single.get(), {UnitInch, 0.3, 0.2, 0.6, 0.4}, 1}}) {
        FrameMapping mapping;
        mapping.FitFrame(c.frame, Rect{0, 0, int(c.frame.width * 300), int(c.frame.height * 300)});
        PageDisplayList plain, withoutPixels;
        std::vector<std::pair<std::string, QRectF>> asked;
        // Answering true tells the list that the picture can be shown without pixels. The calls
        // are recorded to prove that the masked picture is not asked about.
        withoutPixels.SetShowsSource([&](const std::string& id, const QRectF& placed) {
            asked.emplace_back(id, placed);
            return true;
        });
        ASSERT_EQ(BuildDisplayList(c.object, mapping, c.frame, plain), S_OK);
        ASSERT_EQ(BuildDisplayList(c.object, mapping, c.frame, withoutPixels), S_OK);
        ASSERT_EQ(plain.Items().size(), c.items);
        ASSERT_EQ(withoutPixels.Items().size(), c.items);

        // Only the opaque picture is asked about, at the place it is drawn.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].first, "OPAQUE");
        EXPECT_EQ(asked[0].second, plain.Items()[0].placed);
        const DisplayItem& shown = withoutPixels.Items()[0];
        EXPECT_TRUE(shown.isImage);
        EXPECT_EQ(shown.id, "OPAQUE");
        // Just the pixels are left out; id, place, frame and clips must equal those of the plain
        // list, or the source would be shown elsewhere.
        EXPECT_FALSE(shown.bitmap);
        EXPECT_EQ(shown.placed, plain.Items()[0].placed);
        ExpectFrame(shown.frame, plain.Items()[0].frame);
        EXPECT_EQ(shown.clips.size(), plain.Items()[0].clips.size());
        if (c.items == 2) {
            // A masked picture keeps its pixels and its mask even though the callback answers true
            // to everything.
            EXPECT_TRUE(withoutPixels.Items()[1].bitmap);
            EXPECT_TRUE(withoutPixels.Items()[1].mask);
        }
    }

    // A sink that wants the pixels gets them.
    PageDisplayList wants;
    wants.SetShowsSource([](const std::string&, const QRectF&) { return false; });
    const TMzrFrame frame(UnitInch, 0.3, 0.2, 0.6, 0.4);
    FrameMapping mapping;
    mapping.FitFrame(frame, Rect{0, 0, 180, 120});
    ASSERT_EQ(BuildDisplayList(single.get(), mapping, frame, wants), S_OK);
    ASSERT_EQ(wants.Items().size(), 1u);
    ASSERT_TRUE(wants.Items()[0].bitmap);
    EXPECT_EQ(wants.Items()[0].bitmap->GetWidth(), 180);
}

TEST(PageDisplayList, PicturesMadeTheSameWayFromTheSamePixelsShareAKey)
{
    QImage pixels(60, 40, QImage::Format_RGB888);
    pixels.fill(QColor(20, 120, 200));
    const ComPtr<IBitmap> shared = testsupport::BitmapOf(pixels);
    auto page = NewComposite();
    ImageOf(page)->SetSize(FrameSize(UnitInch, 2, 1));
    AddChild(page, PictureInHole("P", false, shared), {UnitInch, 0.5, 0.5, 0.6, 0.4});
    AddChild(page, PictureInHole("P", false, shared), {UnitInch, 1.5, 0.5, 0.6, 0.4});
    AddChild(page, PictureInHole("P", false, shared), {UnitInch, 1.0, 0.5, 0.3, 0.2});
    // Same size and colour as the first, but from a bitmap of its own: the key follows the source
    // pixels, not a comparison of their colours.
    AddChild(page, PictureInHole("P", false), {UnitInch, 1.5, 0.2, 0.6, 0.4});
    const auto build = [&](PageDisplayList& list) {
        const TMzrFrame frame(UnitInch, 1, 0.5, 2, 1);
        FrameMapping mapping;
        mapping.FitFrame(frame, Rect{0, 0, 600, 300});
        EXPECT_EQ(BuildDisplayList(ImageOf(page).get(), mapping, frame, list), S_OK);
        EXPECT_EQ(list.Items().size(), 4u);
    };
    // A user that keeps every picture it is given.
    std::set<std::string> kept;
    PageDisplayList list;
    list.SetHasPicture([&](const std::string& id, const std::string& key) {
        EXPECT_EQ(id, "P");
        // insert reports true for a new key, so the answer is false at first sight and true from
        // then on. The second picture therefore arrives with its key but no bitmap.
        return !kept.insert(key).second;
    });
    build(list);
    const std::vector<DisplayItem>& items = list.Items();
    // The same size from the same pixels: made once.
    EXPECT_FALSE(items[0].key.empty());
    EXPECT_EQ(items[1].key, items[0].key);
    EXPECT_TRUE(items[0].bitmap);
    EXPECT_FALSE(items[1].bitmap);
    // Another size, other pixels of the same colours: made again.
    EXPECT_NE(items[2].key, items[0].key);
    EXPECT_NE(items[3].key, items[0].key);
    EXPECT_TRUE(items[2].bitmap);
    EXPECT_TRUE(items[3].bitmap);

    // Changed pixels are another picture.
    QImage changed = pixels;
    changed.setPixelColor(3, 3, Qt::red);
    // The holes still hold the same bitmap object, so a key made from the object alone would miss
    // the change.
    ASSERT_EQ(shared->AdoptImage(changed), S_OK);
    PageDisplayList again;
    build(again);
    EXPECT_NE(again.Items()[0].key, items[0].key);
}

TEST(PageDisplayList, APictureShownTwiceOnAPageIsMadeOnce)
{
    QImage pixels(60, 40, QImage::Format_RGB888);
    pixels.fill(QColor(200, 40, 10));
    const ComPtr<IBitmap> shared = testsupport::BitmapOf(pixels);
    auto page = NewComposite();
    ImageOf(page)->SetSize(FrameSize(UnitInch, 2, 1));
    AddChild(page, PictureInHole("P", false, shared), {UnitInch, 0.5, 0.5, 0.6, 0.4});
    AddChild(page, PictureInHole("P", false, shared), {UnitInch, 1.5, 0.5, 0.6, 0.4});
    AddChild(page, PictureInHole("P", false, shared), {UnitInch, 1.0, 0.5, 0.3, 0.2});
    const TMzrFrame frame(UnitInch, 1, 0.5, 2, 1);
    FrameMapping mapping;
    mapping.FitFrame(frame, Rect{0, 0, 600, 300});

    // Every picture handed over with pixels: those of one key are one make.
    struct Pixels : RenderSink
    {
        void BeginObject(IImage*, const TMzrFrame&) override {}
        void Picture(const RenderPicture& picture) override
        {
            // Copies of a QImage share a cacheKey until one is modified, so equal keys mean one
            // set of pixels handed over twice, not two equal results.
            made.push_back(picture.pixels.cacheKey());
            at.push_back(picture.frame.cx);
        }
        void Shapes(const RenderShapes&) override {}
        std::vector<qint64> made;
        std::vector<double> at;
    } sink;
    Renderer renderer(sink, nullptr, nullptr);
    ASSERT_EQ(renderer.Draw(ImageOf(page).get(), mapping, frame), S_OK);
    ASSERT_EQ(sink.made.size(), 3u);
    EXPECT_EQ(sink.made[1], sink.made[0]);
    // The third is drawn at 90 x 60 instead of 180 x 120 and needs pixels of its own.
    EXPECT_NE(sink.made[2], sink.made[0]);
    EXPECT_NE(sink.at[1], sink.at[0]); // each at its own place

    // A list whose user knows no picture of the page yet (the PDF output
    // learns them when the page is drawn) holds the first pixels twice.
    PageDisplayList list;
    list.SetHasPicture([](const std::string&, const std::string&) { return false; });
    ASSERT_EQ(BuildDisplayList(ImageOf(page).get(), mapping, frame, list), S_OK);
    const std::vector<DisplayItem>& items = list.Items();
    ASSERT_EQ(items.size(), 3u);
    ASSERT_TRUE(items[0].bitmap);
    // Compares pointers: both items must hold the same bitmap object, while their centres differ,
    // 150 and 450 pixels across.
    EXPECT_EQ(items[1].bitmap.get(), items[0].bitmap.get());
    EXPECT_NE(items[1].frame.cx, items[0].frame.cx);
    EXPECT_NE(items[2].bitmap.get(), items[0].bitmap.get());
}

} // namespace
