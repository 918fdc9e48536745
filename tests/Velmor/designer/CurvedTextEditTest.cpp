// Editing a curved text through a text object: the copy there and back keeps
// the runs, labels, insertion format, alignment, reference length and scale.
//
// The golden pictures live in tests/data/designer/. To make them again after
// a deliberate change of the drawing, run with VELMOR_UPDATE_GOLDEN=1 in the
// environment, look at every picture written, and commit them saying so.
#include "Velmor/designer/CurvedTextEdit.h"

#include "CurvedTextFixture.h"
#include "DesignTestSupport.h"
#include "GoldenImage.h"
#include "engine/TextEditing.h"

#include <gtest/gtest.h>

using namespace mzrImage;
using namespace designtest;

namespace {

// The edit the golden "after" picture shows, made as the text dialog makes
// it: "Smith" typed over as "Jones" (in the format of what it replaces),
// "2026" set in DejaVu Serif, and the kerning 140%.
void EditedAsInTheDialog(const ComPtr<ICurvedText>& curved)
{
    const auto text = CurvedToText(curved.get());
    TextEditing editing(text.get());
    editing.Select(14, 19);
    editing.Replace(u"Jones");
    editing.Select(9, 13);
    CharFormat serif;
    serif.mask = CharFormat::MaskFace;
    serif.SetFace(u"DejaVu Serif");
    editing.ApplyCharFormat(serif);
    TextToCurved(curved.get(), text.get());
    EXPECT_EQ(curved->PutKerning(1.4), S_OK);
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
    const auto curved = CurvedTextFixture();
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
    const auto curved = CurvedTextFixture();
    const auto before = CopyOf(curved);
    TextToCurved(curved.get(), CurvedToText(curved.get()).get());
    EXPECT_TRUE(SameText(curved.as<IImage>(), before.as<IImage>()));
}

TEST(CurvedTextEdit, EditedTextComesBackWithItsLabels)
{
    const auto curved = CurvedTextFixture();
    const auto text = CurvedToText(curved.get());

    // One run's font changed: the labels stay where they were.
    EXPECT_EQ(text->SetCharFormat(9, 4, RunFormat(u"DejaVu Serif", 1.0)), S_OK);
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
    const auto curved = CurvedTextFixture();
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

// A failing engine call is an error, not a partial copy taken for a whole
// one: in particular a label walk that fails does not end quietly, which
// would drop the labels at OK.
TEST(CurvedTextEdit, FailuresRaiseTheEnginesError)
{
    const auto curved = CurvedTextFixture();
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

TEST(CurvedTextEdit, GoldenBeforeAndAfterAnEdit)
{
    auto curved = CurvedTextFixture();
    EXPECT_TRUE(testsupport::MatchesGolden(CurvedTextPicture(curved),
                                           VELMOR_TEST_DATA "/designer/curved-edit-before.png",
                                           kCurvedTextTolerance, kCurvedTextEdgePixels));

    EditedAsInTheDialog(curved);
    EXPECT_TRUE(testsupport::MatchesGolden(CurvedTextPicture(curved),
                                           VELMOR_TEST_DATA "/designer/curved-edit-after.png",
                                           kCurvedTextTolerance, kCurvedTextEdgePixels));
}

} // namespace
