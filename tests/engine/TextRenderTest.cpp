// Drawing texts, curved texts, group names and effects: golden pages, sizes
// that follow the reference length, and auto-fit.
//
// Golden pictures live in tests/data/render/. To make them again after a
// deliberate change of the drawing, run this test executable with
// VELMOR_UPDATE_GOLDEN=1 in the environment, look at every picture written,
// and commit them saying so.
#include "engine/TextRender.h"

#include "DesignTestSupport.h"
#include "GoldenImage.h"
#include "RenderTestSupport.h"
#include "engine/Effects.h"
#include "engine/GroupNames.h"
#include "engine/Text.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace mzrImage;
using namespace designtest;

namespace {

// The page drawn at a resolution; nothing may fail.
QImage Drawn(IImage* page, double dpi)
{
    std::vector<RenderFailure> failures;
    // Starts as a failure, so a Render that never wrote its result would be noticed.
    HRESULT hr = E_FAIL;
    const QImage image = designtest::Render(page, dpi, nullptr, &failures, &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(failures.empty());
    return image;
}

// The tests fill this by position, so the order of the fields is part of its use: a field added in
// the middle would shift the values of every longer initialiser. New fields belong at the end,
// with a default.
struct TextSpec
{
    const char16_t* text;
    std::uint32_t alignment = ParaFormat::AlignLeft;
    std::int32_t vertical = ITextBox::AlignTop;
    bool wrap = false;
    bool autoFit = false;
    double scale = 1.0;
    double height = 1.0;
    COLORREF color = 0;
    const char16_t* face = u"Arial";
};

ComPtr<ITextBox> Text(const TextSpec& spec)
{
    auto text = CreateObject<ITextBox>(CLSID_TextObject);
    EXPECT_EQ(text->SetText(Bstr(spec.text), -1), S_OK);
    CharFormat format;
    format.mask = CharFormat::MaskSize | CharFormat::MaskColor | CharFormat::MaskFace;
    format.height = spec.height;
    format.color = spec.color;
    format.SetFace(spec.face);
    // Comes after SetText because the range covers the characters that are there, with the closing
    // mark among them.
    EXPECT_EQ(text->SetCharFormat(0, -1, format), S_OK);
    ParaFormat para;
    para.mask = ParaFormat::MaskAlignment;
    para.alignment = spec.alignment;
    EXPECT_EQ(text->SetParaFormat(0, -1, para), S_OK);
    EXPECT_EQ(text->PutVerticalAlignment(spec.vertical), S_OK);
    EXPECT_EQ(text->PutWordWrap(spec.wrap ? 3 : 0), S_OK);
    EXPECT_EQ(text->PutAutoFit(spec.autoFit ? 1 : 0), S_OK);
    EXPECT_EQ(text->PutScale(spec.scale), S_OK);
    return text;
}

// A page with a thin grey box behind every frame, to show where texts sit.
void AddBoxed(const ComPtr<ICompositeDocument>& page, const ComPtr<IImage>& object,
              const TMzrFrame& frame)
{
    auto box = CreateObject<IFill>(CLSID_Fill);
    box->PutColors(RGB(230, 230, 230), 0);
    box->PutOpacity(1);
    // Goes in before the object because later children are drawn over earlier ones; the other way
    // round the opaque box would hide the text.
    AddChild(page, box.as<IImage>(), frame);
    AddChild(page, object, frame);
}

// Tolerance: a channel may differ by 8, and a few hundred pixels (letter
// edges that another rasteriser smooths differently) by more.
constexpr int Tolerance = 8;
// The pages of 3 by 2 inches at 100 dpi have 60,000 pixels, so this lets about 0.7 per cent of
// them differ by more than the tolerance; on the smaller effects page it is about 1.1 per cent.
constexpr int EdgePixels = 400;

TEST(TextRender, GoldenTextsAlignmentsWrapScaleAutoFitAndScripts)
{
    auto page = NewComposite();
    ImageOf(page)->SetSize(FrameSize(UnitInch, 3.0, 2.0));
    TextSpec left{u"Left top"};
    TextSpec centre{u"Centred\rmiddle", ParaFormat::AlignCentre, ITextBox::AlignMiddle};
    TextSpec right{u"Right bottom", ParaFormat::AlignRight, ITextBox::AlignBottom};
    // The only text here that wraps, in a frame too narrow for the sentence on one line; the
    // golden picture fixes where its lines break.
    TextSpec wrapped{u"Word wrap breaks this sentence at the frame's width.", ParaFormat::AlignLeft,
                     ITextBox::AlignTop, true};
    TextSpec scaled{u"Scale 0.5", ParaFormat::AlignLeft, ITextBox::AlignTop, false, false, 0.5};
    TextSpec fitted{u"Auto-fit", ParaFormat::AlignCentre, ITextBox::AlignMiddle, false, true};
    // One run under one face mixes Latin, Greek, Cyrillic and Japanese, so the characters which
    // Arial lacks have to come from another font.
    TextSpec scripts{u"Zoë Ærø Ελένη Дмитрий 山田太郎",
                     ParaFormat::AlignLeft,
                     ITextBox::AlignTop,
                     false,
                     false,
                     1.0,
                     1.0,
                     RGB(20, 40, 160)};
    // The first two numbers of a frame are its centre. With a width of 0.9 the three boxes of this
    // row span 0.1 to 1.0, 1.05 to 1.95 and 2.0 to 2.9 inches, side by side on the 3 inch page.
    AddBoxed(page, Text(left).as<IImage>(), {UnitInch, 0.55, 0.3, 0.9, 0.45});
    AddBoxed(page, Text(centre).as<IImage>(), {UnitInch, 1.5, 0.3, 0.9, 0.45});
    AddBoxed(page, Text(right).as<IImage>(), {UnitInch, 2.45, 0.3, 0.9, 0.45});
    AddBoxed(page, Text(wrapped).as<IImage>(), {UnitInch, 0.75, 0.9, 1.3, 0.55});
    AddBoxed(page, Text(scaled).as<IImage>(), {UnitInch, 2.0, 0.8, 0.9, 0.3});
    AddBoxed(page, Text(fitted).as<IImage>(), {UnitInch, 2.2, 1.2, 1.3, 0.35, 0.05});
    AddBoxed(page, Text(scripts).as<IImage>(), {UnitInch, 1.5, 1.7, 2.8, 0.3});
    const QImage image = Drawn(ImageOf(page).get(), 100);
    EXPECT_TRUE(testsupport::MatchesGolden(image, VELMOR_TEST_DATA "/render/text.png", Tolerance,
                                           EdgePixels));
}

TEST(TextRender, GoldenCurvedTextAndNames)
{
    auto page = NewComposite();
    ImageOf(page)->SetSize(FrameSize(UnitInch, 3.0, 2.0));

    auto curved = CreateObject<ICurvedText>(CLSID_CurvedText);
    auto merge = curved.as<ITextMerge>();
    CharFormat format;
    format.mask = CharFormat::MaskSize | CharFormat::MaskColor | CharFormat::MaskFace;
    format.height = 0.9;
    format.color = RGB(160, 20, 20);
    format.SetFace(u"Arial");
    // Must come before Insert, because inserted text takes the insertion format of that moment;
    // set afterwards, it would leave these characters unformatted.
    merge->PutInsertionFormat(format);
    merge->Insert(Bstr(u"Class of 2026 · Ærø"), -1);
    curved->PutKerning(1.1);
    curved->PutAlignment(ParaFormat::AlignCentre);
    AddBoxed(page, curved.as<IImage>(), {UnitInch, 0.8, 0.55, 1.5, 1.0});

    // Takes the settings interface that the row and the column objects share, so all three objects
    // get the same names and fonts and differ only in layout and settings.
    const auto fill = [](IGroupNamesSettings* names) {
        names->PutFont(false, FontSpec{u"Arial", 10, true});
        names->PutFont(true, FontSpec{u"Times New Roman", 10});
        names->PutColor(false, RGB(0, 90, 0));
        std::int16_t row = 0, at = 0;
        // AddRow writes the index of the new row into "row", and the AddName calls after it use
        // that index. The second AddRow replaces it, so names have to be added before the next row
        // is begun.
        names->AddRow(Bstr(u"Front row:"), &row);
        for (const char16_t* n : {u"Zoë Ångström", u"José Núñez", u"Łukasz Wróbel"})
            names->AddName(row, Bstr(n), &at);
        names->AddRow(Bstr(u"Back row:"), &row);
        // A name far longer than the others and two in other scripts make the layouts deal with
        // uneven widths.
        for (const char16_t* n : {u"Maximilian Alexander Featherstonehaugh-Worthington",
                                  u"Ελένη Παπαδοπούλου", u"Дмитрий Иванов"})
            names->AddName(row, Bstr(n), &at);
    };
    auto rows = CreateObject<IGroupNames>(CLSID_GroupNamesRows);
    fill(rows.get());
    AddBoxed(page, rows.as<IImage>(), {UnitInch, 1.5, 1.35, 2.8, 0.35});
    auto columns = CreateObject<IGroupNamesColumns>(CLSID_GroupNamesColumns);
    fill(columns.get());
    columns->PutSetting(IGroupNamesSettings::LabelsAlign, 1);
    AddBoxed(page, columns.as<IImage>(), {UnitInch, 2.25, 0.55, 1.3, 0.9});
    // The same names and class as the first object, with three settings changed, so the picture
    // shows both layouts on one page.
    auto justified = CreateObject<IGroupNames>(CLSID_GroupNamesRows);
    fill(justified.get());
    justified->PutSetting(IGroupNamesSettings::AlignOn, 1);
    justified->PutSetting(IGroupNamesSettings::Alignment, 3);
    justified->PutSetting(IGroupNamesSettings::ScaleRule, 1);
    AddBoxed(page, justified.as<IImage>(), {UnitInch, 1.5, 1.78, 2.8, 0.3});

    const QImage image = Drawn(ImageOf(page).get(), 100);
    EXPECT_TRUE(testsupport::MatchesGolden(image, VELMOR_TEST_DATA "/render/curved_names.png",
                                           Tolerance, EdgePixels));
}

TEST(TextRender, GoldenEffects)
{
    auto page = NewComposite();
    ImageOf(page)->SetSize(FrameSize(UnitInch, 3.0, 1.2));
    // Puts one effect on one object, a text or a plain filled box, so the picture shows each
    // effect on letter shapes and on a straight-edged area.
    const auto add = [&](CLSID effect, double cx, double cy, bool text) {
        ComPtr<IImage> object;
        if (text) {
            object = Text({u"Fx", ParaFormat::AlignCentre, ITextBox::AlignMiddle, false, true, 1.0,
                           1.0, RGB(40, 90, 200)})
                         .as<IImage>();
        } else {
            auto fill = CreateObject<IFill>(CLSID_Fill);
            fill->PutColors(RGB(40, 90, 200), 0);
            fill->PutOpacity(1);
            object = fill.as<IImage>();
        }
        // Created by class id and used with the values it starts with, so a change of those
        // defaults changes the golden picture too.
        ComPtr<IUnknown> e = CreateObject<IUnknown>(effect);
        EXPECT_EQ(object.as<IEffects>()->AddEffect(e.get()), S_OK);
        AddChild(page, object, {UnitInch, cx, cy, 0.4, 0.35});
    };
    const CLSID effects[] = {CLSID_DropShadow, CLSID_OuterGlow, CLSID_InnerGlow, CLSID_Outline,
                             CLSID_Bevel};
    // The centres run from 0.35 to 2.67 inches in steps of 0.58, which leaves 0.18 between objects
    // 0.4 wide. A sixth effect would be centred at 3.25, outside the page, so it needs a smaller
    // step or a wider page besides a new loop bound.
    for (int i = 0; i < 5; ++i) {
        add(effects[i], 0.35 + 0.58 * i, 0.3, false);
        add(effects[i], 0.35 + 0.58 * i, 0.85, true);
    }
    const QImage image = Drawn(ImageOf(page).get(), 100);
    EXPECT_TRUE(testsupport::MatchesGolden(image, VELMOR_TEST_DATA "/render/effects.png", Tolerance,
                                           EdgePixels));
}

// Effects of absurd lengths, on a text of an absurd size, still draw within
// the page.
TEST(TextRender, HugeEffectsAndSizesDrawWithoutFailing)
{
    auto page = NewComposite();
    ImageOf(page)->SetSize(FrameSize(UnitInch, 1.0, 1.0));
    auto text = Text({u"Big", ParaFormat::AlignLeft, ITextBox::AlignTop, true, false, 1.0, 1e6});
    auto shadow = CreateObject<IDropShadow>(CLSID_DropShadow);
    // Size and distance are both huge, so the shadow is as far out of proportion as the letters
    // that cast it.
    shadow->PutSize(1e6);
    shadow->PutDistance(1e6);
    EXPECT_EQ(text.as<IEffects>()->AddEffect(shadow.get()), S_OK);
    auto glow = CreateObject<IOuterGlow>(CLSID_OuterGlow);
    glow->PutSize(1e6);
    EXPECT_EQ(text.as<IEffects>()->AddEffect(glow.get()), S_OK);
    AddChild(page, text.as<IImage>(), {UnitInch, 0.5, 0.5, 0.5, 0.5, 0.1});
    // The picture is not looked at: the checks are inside Drawn, which expects S_OK and an empty
    // list of failures.
    Drawn(ImageOf(page).get(), 50);
}

// Sizes follow the reference length: a capital's height at 300 and 600 dpi
// doubles, and a reference of 24 points draws letters twice as high as 12.
int InkHeight(const QImage& image)
{
    // Both limits start outside the picture, so the first dark pixel sets them, and a picture
    // without any ends with bottom below top and gives 0. Otherwise the rows are counted with both
    // ends: ink from row 10 to row 45 is 36 high. Pixels of 128 or lighter, such as faint letter
    // edges, do not count.
    int top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return bottom < top ? 0 : bottom - top + 1;
}

TEST(TextRender, SizesFollowTheReferenceLength)
{
    const auto height = [](double points, double dpi) {
        auto page = NewComposite();
        ImageOf(page)->SetSize(FrameSize(UnitInch, 1.0, 1.0));
        // "H" has a flat top and foot and nothing below the baseline, so its ink is the height of
        // a capital. Its size of 1.0 makes the em equal to the reference length.
        auto text = Text({u"H"});
        ReferenceLength reference;
        // A point is 1/72 inch, so 12 points give a length of one sixth of an inch.
        reference.length = points / 72;
        EXPECT_EQ(text->PutReferenceLength(reference), S_OK);
        AddChild(page, text.as<IImage>(), {UnitInch, 0.5, 0.5, 1, 1});
        return InkHeight(Drawn(ImageOf(page).get(), dpi));
    };
    // 12 points at 300 dpi make an em of 50 pixels, and 0.716 of it is 35.8, the height expected
    // here within 2 pixels.
    const int base = height(12, 300);
    // Liberation Sans's capitals are 0.716 of the em high.
    EXPECT_NEAR(base, 12.0 / 72 * 300 * 0.716, 2);
    // Both larger cases have an em of 100 pixels and so about 71.6 of ink. They are held against
    // the measured base, where one pixel of rounding is doubled, hence the margin of 2.
    EXPECT_NEAR(height(24, 300), 2 * base, 2);
    EXPECT_NEAR(height(12, 600), 2 * base, 2);
}

// Width and height are in pixels and go to the fitting functions as they are, with no page or
// resolution between.
struct FitCase
{
    const char16_t* text;
    double width, height;
    bool wrap;
};

// Pins the chosen size from both sides: the text must fit at that size and no longer fit a quarter
// of a pixel above it. For an answer of 40 that means 40 fits and 40.25 does not, so a size that
// is merely small enough fails the test.
TEST(TextRender, AutoFitChoosesTheLargestSizeThatFits)
{
    const FitCase cases[] = {
        {u"A", 200, 200, false},
        {u"Wide line of text", 600, 80, false},
        {u"Tall\rtext\rof\rfour lines", 120, 400, false},
        {u"Wrapped words fill a narrow frame", 150, 300, true},
        {u"Zoë Ελένη Дмитрий 山田", 400, 60, false},
        {u"Mixed", 1, 1, false},
    };
    for (const FitCase& c : cases) {
        auto text = Text({c.text, ParaFormat::AlignLeft, ITextBox::AlignTop, c.wrap, true});
        const double chosen = AutoFitPixels(text.get(), c.width, c.height);
        SCOPED_TRACE(QString::fromStdU16String(c.text).toStdString());
        // Holds for the frame of one pixel too, where a search that found no fitting size must
        // still not answer zero.
        EXPECT_GT(chosen, 0);
        if (c.width > 1) { // nothing fits a pixel: the least size is taken
            EXPECT_TRUE(TextFits(text.get(), c.width, c.height, chosen)) << chosen;
        }
        // Checked for every row: in the one-pixel frame even the least size is too large, so a
        // larger one cannot fit either.
        EXPECT_FALSE(TextFits(text.get(), c.width, c.height, chosen + 0.25)) << chosen;
    }
}

} // namespace
