// Editing a curved text through a text object: the copy there and back keeps
// the runs, labels, insertion format, alignment, reference length and scale.
//
// The golden pictures live in tests/data/designer/. To make them again after
// a deliberate change of the drawing, run with VELMOR_UPDATE_GOLDEN=1 in the
// environment, look at every picture written, and commit them saying so.
#include "Velmor/designer/CurvedTextEdit.h"

#include "DesignTestSupport.h"
#include "GoldenImage.h"
#include "RenderTestSupport.h"
#include "engine/DesignKinds.h"

#include <gtest/gtest.h>

using namespace mzrImage;
using namespace designtest;

namespace {

CharFormat Face(const char16_t* face, double height, COLORREF color = 0)
{
    CharFormat format;
    format.mask = CharFormat::MaskFace | CharFormat::MaskSize | CharFormat::MaskColor;
    format.SetFace(face);
    format.height = height;
    format.color = color;
    return format;
}

// "Class of 2026 Smith" in three runs (Arial 0.8, Times bold 1.2, Arial 0.8
// red), "2026" labelled "year" and "Smith" labelled "teacher", right-aligned,
// 5 mm reference, scale 0.9, kerning 1.15.
ComPtr<ICurvedText> Fixture()
{
    auto curved = CreateObject<ICurvedText>(CLSID_CurvedText);
    auto merge = curved.as<ITextMerge>();
    auto labels = curved.as<ITextLabels>();
    EXPECT_EQ(merge->PutInsertionFormat(Face(u"Arial", 0.8)), S_OK);
    EXPECT_EQ(merge->Insert(Bstr(u"Class of 2026 Smith"), -1), S_OK);
    CharFormat bold = Face(u"Times New Roman", 1.2);
    bold.mask |= CharFormat::MaskBold;
    bold.effects = CharFormat::EffectBold;
    EXPECT_EQ(merge->PutRangeFormat(9, 4, bold), S_OK);
    EXPECT_EQ(merge->PutRangeFormat(14, 5, Face(u"Arial", 0.8, RGB(200, 0, 0))), S_OK);
    EXPECT_EQ(labels->PutLabel(9, 4, Bstr(u"year")), S_OK);
    EXPECT_EQ(labels->PutLabel(14, 5, Bstr(u"teacher")), S_OK);
    EXPECT_EQ(merge->PutInsertionFormat(Face(u"DejaVu Sans", 0.7, RGB(0, 0, 200))), S_OK);
    EXPECT_EQ(curved->PutAlignment(ParaFormat::AlignRight), S_OK);
    EXPECT_EQ(curved->PutReferenceLength({UnitMillimetre, 0, 5.0}), S_OK);
    EXPECT_EQ(curved->PutScale(0.9), S_OK);
    EXPECT_EQ(curved->PutKerning(1.15), S_OK);
    return curved;
}

// The edit the golden "after" picture shows: "Smith" typed over as "Jones"
// (in the insertion format), "2026" set in DejaVu Serif, kerning 140%.
void EditedAsInTheDialog(const ComPtr<ICurvedText>& curved)
{
    const auto text = CurvedToText(curved.get());
    auto merge = text.as<ITextMerge>();
    EXPECT_EQ(merge->Delete(14, 5), S_OK);
    EXPECT_EQ(merge->SetInsertionPoint(14), S_OK);
    EXPECT_EQ(merge->Insert(Bstr(u"Jones"), -1), S_OK);
    CharFormat serif;
    serif.mask = CharFormat::MaskFace;
    serif.SetFace(u"DejaVu Serif");
    EXPECT_EQ(text->SetCharFormat(9, 4, serif), S_OK);
    TextToCurved(curved.get(), text.get());
    PutCurvedKerning(curved.get(), 1.4);
}

ComPtr<ICurvedText> CopyOf(const ComPtr<ICurvedText>& curved)
{
    return curved.as<IImage>()->Clone().as<ICurvedText>();
}

std::vector<TextRange> LabelRanges(const ComPtr<ICurvedText>& curved, const char16_t* name)
{
    return AllRanges(curved.as<ITextLabels>()->LabelRanges(0, -1, Bstr(name)));
}

std::u16string FaceAt(const ComPtr<ICurvedText>& curved, std::int32_t at)
{
    CharFormat format;
    EXPECT_EQ(curved.as<ITextMerge>()->RangeFormat(at, 1, &format), S_OK);
    return format.Face();
}

TEST(CurvedTextEdit, TextObjectHoldsTheCurvedTextsContent)
{
    const auto curved = Fixture();
    const auto text = CurvedToText(curved.get());
    auto merge = curved.as<ITextMerge>();

    Bstr a, b;
    merge->Range(0, -1, &a);
    text->GetTextRange(0, -1, &b);
    EXPECT_EQ(b.Text(), a.Text());
    const auto runs = AllRanges(merge->Runs(0, -1, -1));
    ASSERT_EQ(AllRanges(text->EnumRuns(0, -1, -1)), runs);
    EXPECT_EQ(runs.size(), 5u) << "four runs and the closing mark's own";
    for (const TextRange& r : runs) {
        CharFormat fa, fb;
        merge->RangeFormat(r.start, r.count, &fa);
        text->GetCharFormat(r.start, r.count, &fb);
        EXPECT_TRUE(SameBytes(fa, fb)) << "run at " << r.start;
    }
    CharFormat ia, ib;
    merge->InsertionFormat(&ia);
    text->GetInsertionFormat(&ib);
    EXPECT_TRUE(SameBytes(ia, ib));
    EXPECT_EQ(AllNames(text->EnumLabelNames(0, -1)),
              (std::vector<std::u16string>{u"year", u"teacher"}));
    EXPECT_EQ(AllRanges(text->EnumLabelRanges(0, -1, Bstr(u"teacher"))),
              (std::vector<TextRange>{{14, 5}}));
    ParaFormat paragraph;
    text->GetParaFormat(0, -1, &paragraph);
    EXPECT_EQ(paragraph.mask & ParaFormat::MaskAlignment, ParaFormat::MaskAlignment);
    EXPECT_EQ(paragraph.alignment, ParaFormat::AlignRight);
    EXPECT_EQ(text->GetAutoFit(), 0);
    EXPECT_TRUE(text->GetReferenceLength() == (ReferenceLength{UnitMillimetre, 0, 5.0}));
    EXPECT_EQ(text->GetScale(), 0.9);
}

// A dialog that changed nothing gives back the curved text as it was.
TEST(CurvedTextEdit, UnchangedEditGivesTheSameCurvedText)
{
    const auto curved = Fixture();
    const auto before = CopyOf(curved);
    TextToCurved(curved.get(), CurvedToText(curved.get()).get());
    EXPECT_TRUE(SameText(curved.as<IImage>(), before.as<IImage>()));
}

TEST(CurvedTextEdit, EditedTextComesBackWithItsLabels)
{
    const auto curved = Fixture();
    const auto text = CurvedToText(curved.get());

    // One run's font changed: the labels stay where they were.
    EXPECT_EQ(text->SetCharFormat(9, 4, Face(u"DejaVu Serif", 1.0)), S_OK);
    TextToCurved(curved.get(), text.get());
    EXPECT_EQ(FaceAt(curved, 10), u"DejaVu Serif");
    EXPECT_EQ(LabelRanges(curved, u"year"), (std::vector<TextRange>{{9, 4}}));
    EXPECT_EQ(LabelRanges(curved, u"teacher"), (std::vector<TextRange>{{14, 5}}));

    // Text typed before them moves them; a label removed in the dialog goes.
    auto merge = text.as<ITextMerge>();
    EXPECT_EQ(merge->SetInsertionPoint(0), S_OK);
    EXPECT_EQ(merge->Insert(Bstr(u"The "), -1), S_OK);
    EXPECT_EQ(text->SetLabel(13, 4, Bstr()), S_OK);
    TextToCurved(curved.get(), text.get());
    Bstr now;
    curved.as<ITextMerge>()->Range(0, -1, &now);
    EXPECT_EQ(now.Text(), u"The Class of 2026 Smith\r");
    EXPECT_EQ(AllNames(curved.as<ITextLabels>()->LabelNames(0, -1)),
              (std::vector<std::u16string>{u"teacher"}));
    EXPECT_EQ(LabelRanges(curved, u"teacher"), (std::vector<TextRange>{{18, 5}}));
}

TEST(CurvedTextEdit, SettingsAndAlignmentComeBack)
{
    const auto curved = Fixture();
    const auto text = CurvedToText(curved.get());
    EXPECT_EQ(text->PutReferenceLength({UnitInch, 0, 0.25}), S_OK);
    EXPECT_EQ(text->PutScale(1.3), S_OK);
    // Two paragraphs: the first one's alignment is the curved text's.
    EXPECT_EQ(text->SetText(Bstr(u"One\rTwo"), -1), S_OK);
    ParaFormat centre{16, ParaFormat::MaskAlignment, ParaFormat::AlignCentre, 0};
    ParaFormat left{16, ParaFormat::MaskAlignment, ParaFormat::AlignLeft, 0};
    EXPECT_EQ(text->SetParaFormat(0, 1, centre), S_OK);
    EXPECT_EQ(text->SetParaFormat(5, 1, left), S_OK);

    TextToCurved(curved.get(), text.get());
    EXPECT_TRUE(curved->GetReferenceLength() == (ReferenceLength{UnitInch, 0, 0.25}));
    EXPECT_EQ(curved->GetScale(), 1.3);
    EXPECT_EQ(curved->GetAlignment(), std::int32_t(ParaFormat::AlignCentre));
    EXPECT_EQ(curved->GetKerning(), 1.15) << "the kerning is put apart";
}

TEST(CurvedTextEdit, NegativeKerningGivesZero)
{
    const struct
    {
        double given, kept;
    } cases[] = {{1.0, 1.0}, {1.25, 1.25}, {0.0, 0.0}, {-0.05, 0.0}, {-3.0, 0.0}};
    const auto curved = Fixture();
    for (const auto& c : cases) {
        PutCurvedKerning(curved.get(), c.given);
        EXPECT_EQ(curved->GetKerning(), c.kept) << c.given;
    }
}

// A failing engine call is an error, not a partial copy taken for a whole
// one: in particular a label walk that fails does not end quietly, which
// would drop the labels at OK.
TEST(CurvedTextEdit, FailuresRaiseTheEnginesError)
{
    const auto curved = Fixture();
    const auto text = CurvedToText(curved.get());
    const struct
    {
        IID iid;
        int method;
        bool back; // TextToCurved, else CurvedToText
    } failing[] = {
        {IEnumNames::iid, IEnumNames::MethodNext, false},
        {IEnumTextRanges::iid, IEnumTextRanges::MethodNext, false},
        {ITextLabels::iid, ITextLabels::MethodEnumLabelNames, false},
        {ITextMerge::iid, ITextMerge::MethodGetCharFormat, false},
        {IEnumNames::iid, IEnumNames::MethodNext, true},
        {IEnumTextRanges::iid, IEnumTextRanges::MethodNext, true},
        {ITextLabels::iid, ITextLabels::MethodSetLabel, true},
        {ITextMerge::iid, ITextMerge::MethodSetCharFormat, true},
    };
    for (const auto& f : failing) {
        const ForcedResult fail(f.iid, f.method, E_FAIL);
        ExpectError(E_FAIL, f.iid, [&] {
            if (f.back)
                TextToCurved(curved.get(), text.get());
            else
                CurvedToText(curved.get());
        });
    }
}

// The curved text on a 3 x 2 inch page over a grey box, at 100 dpi.
QImage Drawn(const ComPtr<ICurvedText>& curved)
{
    auto page = NewComposite();
    ImageOf(page)->SetSize(FrameSize(UnitInch, 3.0, 2.0));
    auto box = CreateObject<IFill>(CLSID_Fill);
    box->PutColors(RGB(230, 230, 230), 0);
    box->PutOpacity(1);
    const TMzrFrame frame(UnitInch, 1.5, 1.0, 2.6, 1.6);
    AddChild(page, box.as<IImage>(), frame);
    AddChild(page, curved.as<IImage>(), frame);
    std::vector<RenderFailure> failures;
    HRESULT hr = E_FAIL;
    const QImage image = Render(ImageOf(page).get(), 100, nullptr, &failures, &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(failures.empty());
    return image;
}

// A channel may differ by 8, and a few hundred pixels (letter edges that
// another rasteriser smooths differently) by more.
constexpr int Tolerance = 8;
constexpr int EdgePixels = 400;

TEST(CurvedTextEdit, GoldenBeforeAndAfterAnEdit)
{
    auto curved = Fixture();
    EXPECT_TRUE(testsupport::MatchesGolden(
        Drawn(curved), VELMOR_TEST_DATA "/designer/curved-edit-before.png", Tolerance, EdgePixels));

    EditedAsInTheDialog(curved);
    EXPECT_TRUE(testsupport::MatchesGolden(
        Drawn(curved), VELMOR_TEST_DATA "/designer/curved-edit-after.png", Tolerance, EdgePixels));
}

} // namespace
