// The renderer: golden pages of every kind it draws, the colour callback and
// barcodes read back with zxing-cpp.
//
// Golden pictures live in tests/data/render/. To make them again after a
// deliberate change of the drawing, run this test executable with
// VELMOR_UPDATE_GOLDEN=1 in the environment, look at every picture written,
// and commit them saying so.
#include "engine/Renderer.h"

#include "engine/PageDisplayList.h"

#include "DesignTestSupport.h"
#include "EngineBitmaps.h"
#include "GoldenImage.h"
#include "RenderTestSupport.h"

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <QPainter>
#include <QRadialGradient>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace mzrImage;
using namespace designtest;

namespace {

// A picture whose orientation shows: four coloured quarters, a white disc in
// the middle and a black bar along the top.
QImage Picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    QPainter p(&image);
    p.fillRect(0, 0, width / 2, height / 2, QColor(220, 40, 40));
    p.fillRect(width / 2, 0, width - width / 2, height / 2, QColor(40, 180, 60));
    p.fillRect(0, height / 2, width / 2, height - height / 2, QColor(40, 70, 220));
    p.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, QColor(240, 210, 40));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(width / 2.0, height / 2.0), height / 4.0, height / 4.0);
    p.fillRect(0, 0, width, height / 10, Qt::black);
    return image;
}

// A mask showing an ellipse (white = transparent around it).
QImage EllipseMask(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(0, 0, width, height).adjusted(4, 4, -4, -4));
    return image;
}

QImage Checker(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y,
                                ((x / 8 + y / 8) % 2) ? QColor(90, 90, 90) : QColor(200, 200, 200));
    return image;
}

ComPtr<IImage> RenderObject(const QImage& picture)
{
    auto render = CreateObject<IBitmapRender>(CLSID_BitmapRender);
    EXPECT_EQ(render->SetBitmap(testsupport::BitmapOf(picture).get()), S_OK);
    return render.as<IImage>();
}

// A metafile render object over a WMF box of width x height pixels.
ComPtr<IImage> Vector(int width, int height)
{
    auto graphic = CreateObject<IVectorGraphic>(CLSID_VectorGraphic);
    const std::vector<std::uint8_t> bytes = SmallWmf(std::int16_t(width), std::int16_t(height));
    EXPECT_EQ(graphic->LoadBytes(bytes), S_OK);
    auto render = CreateObject<IMetafileRender>(CLSID_MetafileRender);
    EXPECT_EQ(render->SetContent(graphic.get()), S_OK);
    return render.as<IImage>();
}

ComPtr<IImage> Hole(const ComPtr<IImage>& content, std::int32_t fitMode)
{
    auto hole = CreateObject<IHolder>(CLSID_ImageHole);
    EXPECT_EQ(hole->SetContent(content.get()), S_OK);
    auto image = hole.as<IImage>();
    EXPECT_EQ(image->SetFitMode(fitMode), S_OK);
    return image;
}

ComPtr<IImage> Fill(COLORREF from, COLORREF to, bool gradient, float opacity, float angle = 0)
{
    auto fill = CreateObject<IFill>(CLSID_Fill);
    fill->PutColors(from, to);
    fill->PutType(gradient ? IFill::Gradient : IFill::Solid);
    fill->PutOpacity(opacity);
    fill->PutAngle(angle);
    return fill.as<IImage>();
}

ComPtr<IImage> Barcode(const char* text, std::int32_t symbology, std::int32_t cpi)
{
    auto barcode = CreateObject<IBarcode>(CLSID_Barcode);
    barcode->PutText(Bstr::FromUtf8(text));
    barcode->PutSymbology(symbology);
    barcode->PutCharsPerInch(cpi);
    return barcode.as<IImage>();
}

// A page of 2 x 1.25 inches with every kind the renderer draws, each turned
// by `turn`, and a turned group with relative frames.
ComPtr<ICompositeDocument> KindsPage(double turn)
{
    auto page = NewComposite();
    EXPECT_EQ(ImageOf(page)->SetSize(FrameSize(UnitInch, 2.0, 1.25)), S_OK);
    const QImage picture = Picture(120, 80);

    AddChild(page, Fill(RGB(230, 60, 60), RGB(40, 60, 200), true, 1.0f, 0.125f),
             TMzrFrame(UnitInch, 0.4, 0.3, 0.6, 0.4, turn));
    AddChild(page, Hole(RenderObject(picture), IImage::FitInside),
             TMzrFrame(UnitInch, 1.05, 0.3, 0.45, 0.45, turn));

    // Fill mode with the picture cropped, zoomed and trimmed to a square.
    ComPtr<IImage> cropped = RenderObject(picture);
    auto crop = cropped.as<IBitmapCrop>();
    crop->PutCropX(0.15);
    crop->PutScale(0.5);
    auto aspect = cropped.as<IBitmapAspect>();
    aspect->PutFixedAspect(1);
    aspect->PutAspectWidth(1);
    aspect->PutAspectHeight(1);
    AddChild(page, Hole(cropped, IImage::FitFill), TMzrFrame(UnitInch, 1.65, 0.3, 0.5, 0.35, turn));

    // Masked onto a background, drawn by itself.
    ComPtr<IImage> masked = RenderObject(picture);
    masked.as<IMaskable>()->SetMask(testsupport::BitmapOf(EllipseMask(60, 40)).get());
    masked.as<IBitmapBackground>()->SetBackground(testsupport::BitmapOf(Checker(60, 40)).get());
    AddChild(page, masked, TMzrFrame(UnitInch, 0.4, 0.9, 0.55, 0.4, turn));

    AddChild(page, Hole(RenderObject(picture), IImage::FitStretch),
             TMzrFrame(UnitInch, 1.0, 0.9, 0.4, 0.4, turn));

    // A group: its members in relative frames, turned with it.
    auto group = NewComposite();
    AddChild(group, Fill(RGB(255, 170, 0), 0, false, 1.0f),
             TMzrFrame(UnitRelative, 0.5, 0.5, 1, 1));
    AddChild(group, Hole(RenderObject(picture), IImage::FitInside),
             TMzrFrame(UnitRelative, 0.5, 0.5, 0.8, 0.5, 0.125));
    AddChild(page, ImageOf(group), TMzrFrame(UnitInch, 1.6, 0.9, 0.45, 0.4, turn));

    // A vector graphic by itself, and one in a hole filled by it.
    AddChild(page, Vector(96, 48), TMzrFrame(UnitInch, 0.75, 0.62, 0.4, 0.12, turn));
    AddChild(page, Hole(Vector(48, 48), IImage::FitFill),
             TMzrFrame(UnitInch, 1.35, 0.62, 0.3, 0.12, turn));

    // See-through green over the first fill and the first picture.
    AddChild(page, Fill(RGB(0, 160, 0), 0, false, 0.5f),
             TMzrFrame(UnitInch, 0.75, 0.3, 0.35, 0.15, turn));
    return page;
}

struct GoldenCase
{
    const char* name;
    double turn;
};

class RendererGolden : public ::testing::TestWithParam<GoldenCase>
{
};

// Tolerance: a channel may differ by 6, and up to 150 pixels (edges that
// another rasteriser smooths differently) by more.
TEST_P(RendererGolden, KindsPageAt300Dpi)
{
    auto page = KindsPage(GetParam().turn);
    std::vector<RenderFailure> failures;
    HRESULT hr = E_FAIL;
    const QImage image = Render(ImageOf(page).get(), 300, nullptr, &failures, &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(testsupport::MatchesGolden(
        image, std::string(VELMOR_TEST_DATA "/render/kinds_") + GetParam().name + ".png", 6, 150));
}

INSTANTIATE_TEST_SUITE_P(Turns, RendererGolden,
                         ::testing::Values(GoldenCase{"0", 0.0}, GoldenCase{"90", 0.25},
                                           GoldenCase{"33", 33.0 / 360.0}),
                         [](const auto& info) { return std::string("Turn") + info.param.name; });

// Records what the renderer asks, and refuses one object.
class RecordingCallback : public IRenderIcmCallback
{
public:
    HRESULT OnRenderIcm(QPainter*, IUnknown* source) override
    {
        asked.emplace_back(source);
        return refuse && SameObject(source, refuse.get()) ? E_ACCESSDENIED : S_OK;
    }
    std::shared_ptr<icm::ColorTransform> IcmTransform(icm::PixelFormat format) override
    {
        return format == icm::PixelFormat::Rgb24 ? transform : nullptr;
    }

    std::vector<ComPtr<IUnknown>> asked;
    ComPtr<IUnknown> refuse;
    std::shared_ptr<icm::ColorTransform> transform;
};

// A crop's offsets move the printed picture the way the images view shows
// it: right and down for positive offsets.
TEST(Renderer, CropOffsetsMoveThePicture)
{
    const QImage picture = Picture(120, 80);
    ComPtr<IImage> content = RenderObject(picture);
    auto crop = content.as<IBitmapCrop>();
    crop->PutCropX(0.25);
    crop->PutCropY(0.25);
    auto page = NewComposite();
    ImageOf(page)->SetSize(FrameSize(UnitInch, 1.5, 1.0));
    AddChild(page, Hole(content, IImage::FitStretch), TMzrFrame(UnitInch, 0.75, 0.5, 1.5, 1.0));
    HRESULT hr = E_FAIL;
    const QImage image = Render(ImageOf(page).get(), 100, nullptr, nullptr, &hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(image.size(), QSize(150, 100));
    // The middle of the page shows the middle of the picture's top left
    // quarter; the bottom right of the page, its bottom right quarter.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue()) <=
               12;
    };
    EXPECT_TRUE(near(image.pixelColor(75, 50), picture.pixelColor(30, 20)));
    EXPECT_TRUE(near(image.pixelColor(140, 90), picture.pixelColor(82, 52)));
}

TEST(Renderer, AsksTheCallbackOncePerObjectInDrawingOrder)
{
    auto page = NewComposite();
    ImageOf(page)->SetSize(FrameSize(UnitInch, 1, 1));
    ComPtr<IImage> first =
        AddChild(page, Fill(RGB(255, 0, 0), 0, false, 1), {UnitInch, 0.3, 0.3, 0.4, 0.4});
    ComPtr<IImage> content = RenderObject(Picture(20, 20));
    ComPtr<IImage> hole =
        AddChild(page, Hole(content, IImage::FitInside), {UnitInch, 0.7, 0.3, 0.4, 0.4});
    auto group = NewComposite();
    ComPtr<IImage> inner = AddChild(group, Fill(0, 0, false, 1), {UnitRelative, 0.5, 0.5, 1, 1});
    AddChild(page, ImageOf(group), {UnitInch, 0.5, 0.7, 0.4, 0.4});
    ComPtr<IImage> last =
        AddChild(page, Barcode("12", IBarcode::Code128, 10), {UnitInch, 0.5, 0.9, 0.8, 0.1});
    // The group was put in as it is; its member is the one drawn.
    inner = ComPtr<ICompositeDocument>(page->GetItemObject(Index(2)).as<ICompositeDocument>())
                ->GetItemObject(Index(0));
    content = hole.as<IHolder>()->GetContent();

    RecordingCallback callback;
    HRESULT hr = E_FAIL;
    Render(ImageOf(page).get(), 50, &callback, nullptr, &hr);
    EXPECT_EQ(hr, S_OK);
    // The hole is drawn as its content, which carries the colour attribute.
    const std::vector<ComPtr<IImage>> expected{first, content, inner, last};
    ASSERT_EQ(callback.asked.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(SameObject(callback.asked[i].get(), ComPtr<IUnknown>(expected[i].get()).get()))
            << i;
}

TEST(Renderer, AFailingCallbackFailsThatObjectOnly)
{
    auto page = NewComposite();
    ImageOf(page)->SetSize(FrameSize(UnitInch, 1, 1));
    ComPtr<IImage> red =
        AddChild(page, Fill(RGB(255, 0, 0), 0, false, 1), {UnitInch, 0.25, 0.5, 0.5, 1});
    AddChild(page, Fill(RGB(0, 0, 255), 0, false, 1), {UnitInch, 0.75, 0.5, 0.5, 1});

    RecordingCallback callback;
    callback.refuse = ComPtr<IUnknown>(red.get());
    std::vector<RenderFailure> failures;
    HRESULT hr = S_OK;
    const QImage image = Render(ImageOf(page).get(), 20, &callback, &failures, &hr);
    EXPECT_EQ(hr, E_ACCESSDENIED);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].index, 0);
    EXPECT_TRUE(
        SameObject(ComPtr<IUnknown>(failures[0].object.get()).get(), callback.refuse.get()));
    EXPECT_EQ(image.pixelColor(5, 10), QColor(Qt::white)); // the refused object is not drawn
    EXPECT_EQ(image.pixelColor(15, 10), QColor(Qt::blue));

    // Through the drawing interface the failure is the call's, naming it.
    QImage target(20, 20, QImage::Format_RGB32);
    QPainter painter(&target);
    FrameMapping mapping;
    const TMzrFrame frame(UnitInch, 0.5, 0.5, 1, 1);
    mapping.FitFrame(frame, Rect{0, 0, 20, 20});
    try {
        ImageOf(page).as<IRenderWithIcm>()->DrawWithIcm(&painter, mapping, frame, FrameList(frame),
                                                        0, &callback);
        ADD_FAILURE() << "no error";
    } catch (const ComError& e) {
        EXPECT_EQ(e.Error(), E_ACCESSDENIED);
        EXPECT_EQ(e.Interface(), IRenderWithIcm::iid);
        EXPECT_NE(e.Description().find("Object 1"), std::string::npos) << e.Description();
    }
}

TEST(Renderer, VisibleFramesLeaveOutAndCutWhatTheyDoNotShow)
{
    // A 1-inch page at 100 dpi: red across the top, green bottom left, blue
    // bottom right.
    auto page = NewComposite();
    ImageOf(page)->SetSize(FrameSize(UnitInch, 1, 1));
    ComPtr<IImage> red =
        AddChild(page, Fill(RGB(255, 0, 0), 0, false, 1), {UnitInch, 0.5, 0.25, 1, 0.5});
    ComPtr<IImage> green =
        AddChild(page, Fill(RGB(0, 255, 0), 0, false, 1), {UnitInch, 0.25, 0.75, 0.4, 0.4});
    ComPtr<IImage> blue =
        AddChild(page, Fill(RGB(0, 0, 255), 0, false, 1), {UnitInch, 0.75, 0.75, 0.4, 0.4});
    const TMzrFrame pageFrame(UnitInch, 0.5, 0.5, 1, 1);
    const TMzrFrame leftHalf(UnitInch, 0.25, 0.5, 0.5, 1);

    FrameList none;
    FrameList left(leftHalf);
    FrameList leftAndBlue(leftHalf);
    leftAndBlue.count = 2;
    leftAndBlue.frames[1] = TMzrFrame(UnitInch, 0.75, 0.75, 0.5, 0.5);
    FrameList tooMany(leftHalf); // a count beyond the room: the frames there are read
    tooMany.count = 1000;
    const QColor white(Qt::white);
    struct Case
    {
        const char* name;
        const FrameList* visible;
        std::vector<ComPtr<IImage>> asked;
        QColor topRight, bottomRight;
    } cases[] = {
        {"no list", nullptr, {red, green, blue}, Qt::red, Qt::blue},
        {"no frames", &none, {red, green, blue}, Qt::red, Qt::blue},
        {"left half", &left, {red, green}, white, white},
        {"two frames", &leftAndBlue, {red, green, blue}, white, Qt::blue},
        {"bad count", &tooMany, {red, green}, white, white},
    };
    for (const Case& c : cases) {
        QImage image(100, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        FrameMapping mapping;
        mapping.FitFrame(pageFrame, Rect{0, 0, 100, 100});
        RecordingCallback callback;
        EXPECT_EQ(RenderToPainter(&painter, ImageOf(page).get(), mapping, pageFrame, c.visible, 0,
                                  &callback),
                  S_OK);
        ASSERT_EQ(callback.asked.size(), c.asked.size()) << c.name;
        for (std::size_t i = 0; i < c.asked.size(); ++i)
            EXPECT_TRUE(
                SameObject(callback.asked[i].get(), ComPtr<IUnknown>(c.asked[i].get()).get()))
                << c.name << " " << i;
        // Cut at the frame's edge, nothing lost inside it.
        EXPECT_EQ(image.pixelColor(49, 25), QColor(Qt::red)) << c.name;
        EXPECT_EQ(image.pixelColor(50, 25), c.topRight) << c.name;
        EXPECT_EQ(image.pixelColor(25, 75), QColor(Qt::green)) << c.name;
        EXPECT_EQ(image.pixelColor(75, 75), c.bottomRight) << c.name;
        // The painter is left as it was given.
        EXPECT_FALSE(painter.hasClipping()) << c.name;
    }
}

TEST(Renderer, AppliesTheCallbacksTransformToColoursAndPictures)
{
    auto page = NewComposite();
    ImageOf(page)->SetSize(FrameSize(UnitInch, 1, 1));
    AddChild(page, Fill(RGB(255, 0, 0), 0, false, 1), {UnitInch, 0.25, 0.5, 0.5, 1});
    QImage red(4, 4, QImage::Format_RGB888);
    red.fill(QColor(255, 0, 0));
    AddChild(page, Hole(RenderObject(red), IImage::FitStretch), {UnitInch, 0.75, 0.5, 0.5, 1});

    RecordingCallback callback;
    // sRGB into a wider space: pure red is no longer 255, 0, 0.
    callback.transform =
        icm::ColorTransform::Make(icm::ColorProfile::Srgb(), icm::PixelFormat::Rgb24,
                                  icm::ColorProfile::Named(9), icm::PixelFormat::Rgb24, 0, nullptr);
    ASSERT_TRUE(callback.transform);
    std::uint8_t in[3] = {255, 0, 0}, out[3] = {};
    callback.transform->Apply(in, 3, out, 3, 1, 1);
    ASSERT_NE(QColor(out[0], out[1], out[2]), QColor(255, 0, 0));

    const QImage image = Render(ImageOf(page).get(), 20, &callback);
    EXPECT_EQ(image.pixelColor(5, 10), QColor(out[0], out[1], out[2]));
    const QColor picture = image.pixelColor(15, 10);
    EXPECT_NEAR(picture.red(), out[0], 2);
    EXPECT_NEAR(picture.green(), out[1], 2);
    EXPECT_NEAR(picture.blue(), out[2], 2);
}

TEST(Renderer, FitModesPlaceHoleContent)
{
    // A 2:1 picture in a square hole of a 1-inch page at 100 dpi.
    QImage picture(40, 20, QImage::Format_RGB888);
    picture.fill(QColor(0, 0, 0));
    struct Case
    {
        std::int32_t fit;
        QRect drawn;
    } cases[] = {
        {IImage::FitInside, QRect(0, 25, 100, 50)},
        {IImage::FitFill, QRect(0, 0, 100, 100)},
        {IImage::FitStretch, QRect(0, 0, 100, 100)},
    };
    for (const Case& c : cases) {
        auto page = NewComposite();
        ImageOf(page)->SetSize(FrameSize(UnitInch, 1, 1));
        AddChild(page, Hole(RenderObject(picture), c.fit), {UnitInch, 0.5, 0.5, 1, 1});
        const QImage image = Render(ImageOf(page).get(), 100);
        QRect black;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    black |= QRect(x, y, 1, 1);
        EXPECT_EQ(black, c.drawn) << c.fit;
    }
}

TEST(Renderer, AHolesMaskCutsItsContentOverTheHolesFrame)
{
    // The hole's mask hides its left half; the content, zoomed 1.5 times, has
    // its own mask hiding its bottom half. Both cut what the hole shows: the
    // hole's over the hole, whatever the content's crop.
    QImage leftWhite(40, 40, QImage::Format_RGB888);
    leftWhite.fill(Qt::black);
    QPainter(&leftWhite).fillRect(0, 0, 20, 40, Qt::white);
    QImage bottomWhite(40, 40, QImage::Format_RGB888);
    bottomWhite.fill(Qt::black);
    QPainter(&bottomWhite).fillRect(0, 20, 40, 20, Qt::white);
    QImage red(40, 40, QImage::Format_RGB888);
    red.fill(QColor(255, 0, 0));

    for (const bool contentMask : {false, true}) {
        auto page = NewComposite();
        ImageOf(page)->SetSize(FrameSize(UnitInch, 1, 1));
        ComPtr<IImage> content = RenderObject(red);
        content.as<IBitmapCrop>()->PutScale(0.5);
        if (contentMask)
            content.as<IMaskable>()->SetMask(testsupport::BitmapOf(bottomWhite).get());
        ComPtr<IImage> hole =
            AddChild(page, Hole(content, IImage::FitStretch), {UnitInch, 0.5, 0.5, 1, 1});
        hole.as<IMaskable>()->SetMask(testsupport::BitmapOf(leftWhite).get());

        const QImage image = Render(ImageOf(page).get(), 100);
        EXPECT_EQ(image.pixelColor(25, 20), QColor(Qt::white)) << contentMask;
        EXPECT_EQ(image.pixelColor(25, 80), QColor(Qt::white)) << contentMask;
        EXPECT_EQ(image.pixelColor(75, 30), QColor(255, 0, 0)) << contentMask;
        // The content's own mask goes with its crop: the middle of the
        // picture is the middle of the hole.
        EXPECT_EQ(image.pixelColor(75, 70), contentMask ? QColor(Qt::white) : QColor(255, 0, 0))
            << contentMask;

        // The page display list keeps the mask with the picture.
        PageDisplayList list;
        FrameMapping mapping;
        const TMzrFrame frame(UnitInch, 0.5, 0.5, 1, 1);
        mapping.FitFrame(frame, Rect{0, 0, 100, 100});
        EXPECT_EQ(BuildDisplayList(ImageOf(page).get(), mapping, frame, list), S_OK);
        ASSERT_EQ(list.Items().size(), 1u);
        EXPECT_TRUE(list.Items()[0].mask);
    }
}

TEST(Renderer, VectorGraphicsArePlayedIntoTheirPlace)
{
    // A 2:1 box fitted into a square: its outline spans the width, half the height.
    auto page = NewComposite();
    ImageOf(page)->SetSize(FrameSize(UnitInch, 1, 1));
    AddChild(page, Vector(96, 48), {UnitInch, 0.5, 0.5, 1, 1});
    const QImage image = Render(ImageOf(page).get(), 100);
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ink |= QRect(x, y, 1, 1);
    EXPECT_NEAR(ink.left(), 0, 1);
    EXPECT_NEAR(ink.right(), 99, 1);
    EXPECT_NEAR(ink.top(), 25, 1);
    EXPECT_NEAR(ink.bottom(), 74, 1);
}

TEST(Renderer, BadBarcodeFailsThatObjectWithTheEnginesMessage)
{
    auto page = NewComposite();
    ImageOf(page)->SetSize(FrameSize(UnitInch, 1, 1));
    AddChild(page, Barcode("12A", IBarcode::Interleaved2of5, 10), {UnitInch, 0.5, 0.25, 1, 0.5});
    AddChild(page, Barcode("12", 7, 10), {UnitInch, 0.5, 0.75, 1, 0.5});
    std::vector<RenderFailure> failures;
    HRESULT hr = S_OK;
    Render(ImageOf(page).get(), 100, nullptr, &failures, &hr);
    EXPECT_EQ(hr, E_INVALIDARG);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_NE(failures[0].description.find("cannot be encoded"), std::string::npos);
    EXPECT_NE(failures[1].description.find("symbology"), std::string::npos);
}

struct BarcodeCase
{
    const char* name;
    std::int32_t symbology;
    const char* text;
    ZXing::BarcodeFormat format;
    const char* decoded;
};

class RendererBarcode : public ::testing::TestWithParam<std::tuple<BarcodeCase, int>>
{
};

// Each symbology at each resolution, read back from the picture.
TEST_P(RendererBarcode, DecodesBackToItsText)
{
    const auto& [c, dpi] = GetParam();
    auto page = NewComposite();
    ImageOf(page)->SetSize(FrameSize(UnitInch, 3, 1));
    AddChild(page, Barcode(c.text, c.symbology, 8), {UnitInch, 1.5, 0.5, 2.6, 0.6});
    const QImage image =
        Render(ImageOf(page).get(), dpi).convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(image.constBits(), image.width(), image.height(),
                                ZXing::ImageFormat::Lum, int(image.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(c.format);
    hints.setTryCode39ExtendedMode(c.symbology == IBarcode::Code39Extended);
    hints.setReturnCodabarStartEnd(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    ASSERT_TRUE(result.isValid()) << c.name << " at " << dpi;
    EXPECT_EQ(result.text(), c.decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Symbologies, RendererBarcode,
    ::testing::Combine(
        ::testing::Values(BarcodeCase{"Code39", IBarcode::Code39, "VLX-0042",
                                      ZXing::BarcodeFormat::Code39, "VLX-0042"},
                          BarcodeCase{"Code39Extended", IBarcode::Code39Extended, "Vlx-42a",
                                      ZXing::BarcodeFormat::Code39, "Vlx-42a"},
                          BarcodeCase{"Code128", IBarcode::Code128, "Smith 1234",
                                      ZXing::BarcodeFormat::Code128, "Smith 1234"},
                          BarcodeCase{"Interleaved2of5", IBarcode::Interleaved2of5, "00123456",
                                      ZXing::BarcodeFormat::ITF, "00123456"},
                          BarcodeCase{"Codabar", IBarcode::Codabar, "40156",
                                      ZXing::BarcodeFormat::Codabar, "A40156B"}),
        ::testing::Values(300, 600)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "At" +
               std::to_string(std::get<1>(info.param));
    });

} // namespace
