/*
 * Checks text boxes and curved texts through their interfaces: formats, paragraphs, labels,
 * insertion, refused calls, storing and cloning. Small builders make format records whose mask
 * names the fields that count; the tests set them over ranges given as start and count, then read
 * records, runs and label ranges back. Several interfaces reach one and the same object, so a
 * change made through ITextMerge shows through ITextBox. A count of -1 runs to the end of the
 * text, and the closing paragraph mark is part of every length.
 */
#include "engine/Text.h"

#include "DesignTestSupport.h"
#include "engine/ImageStore.h"

#include <gtest/gtest.h>

using namespace mzrImage;
using namespace designtest;

namespace {

constexpr std::uint32_t Bold = CharFormat::EffectBold;

ComPtr<ITextBox> NewText(const char16_t* text)
{
    auto t = CreateObject<ITextBox>(CLSID_TextObject);
    EXPECT_EQ(t->SetText(Bstr(text), -1), S_OK);
    return t;
}

CharFormat Format(std::uint32_t mask)
{
    // Only the mask is set here; the caller fills in the fields it names, and the rest keep what
    // the constructor gave them.
    CharFormat f;
    f.mask = mask;
    return f;
}

CharFormat BoldFormat(bool on)
{
    CharFormat f = Format(CharFormat::MaskBold);
    // Turning bold off still names it in the mask. With the bit missing from the mask the call
    // would leave the weight as it was.
    f.effects = on ? Bold : 0;
    return f;
}

CharFormat ColorFormat(std::uint32_t color)
{
    CharFormat f = Format(CharFormat::MaskColor);
    f.color = color;
    return f;
}

CharFormat FaceFormat(const char16_t* face, double height)
{
    CharFormat f = Format(CharFormat::MaskFace | CharFormat::MaskSize);
    f.SetFace(face);
    f.height = height;
    return f;
}

ParaFormat Alignment(std::uint32_t a)
{
    ParaFormat p;
    p.mask = ParaFormat::MaskAlignment;
    // The value goes in unchecked, so the tests can also build an alignment that the text object
    // refuses.
    p.alignment = a;
    return p;
}

// A text with three paragraphs, runs of bold, colour and face, labels and
// its own settings.
ComPtr<ITextBox> RichText()
{
    // Offsets used below: "@first" is 5 to 10, its paragraph mark is 12, "Welcome" is 13 to 19
    // with its mark at 20, "to" starts at 21 and "team" at 28. A change of this string moves them
    // all, here and in the label test.
    auto t = NewText(u"Dear @first,\rWelcome\rto the team");
    t->SetCharFormat(0, 4, BoldFormat(true));
    t->SetCharFormat(5, 6, ColorFormat(0x0000FF));
    t->SetCharFormat(13, 7, FaceFormat(u"Courier New", 1.5));
    // One character is enough, because an alignment belongs to the whole paragraph that holds it.
    t->SetParaFormat(13, 1, Alignment(ParaFormat::AlignCentre));
    t->SetParaFormat(21, 3, Alignment(ParaFormat::AlignRight));
    t->SetLabel(5, 6, Bstr(u"first"));
    t->SetLabel(21, 2, Bstr(u"team"));
    // The second range with the name "team": names are listed once, ranges each on their own, and
    // the label test needs both.
    t->SetLabel(28, 4, Bstr(u"team"));
    CharFormat insertion = FaceFormat(u"Times New Roman", 0.75);
    // Added to the face and size bits, so that one record carries all three.
    insertion.mask |= CharFormat::MaskItalic;
    insertion.effects = CharFormat::EffectItalic;
    t->SetInsertionFormat(insertion);
    t->PutAutoFit(1);
    t->PutReferenceLength({UnitMillimetre, 0, 4.5});
    t->PutScale(0.85);
    t->PutVerticalAlignment(ITextBox::AlignBottom);
    t->PutWordWrap(0);
    return t;
}

} // namespace

TEST(TextObjectTest, FormatsOverRangesClearTheBitsThatVary)
{
    // "Hello world": bold 0-4, red 3-6, face and size on "world".
    auto t = NewText(u"Hello world");
    EXPECT_EQ(t->GetLength(), 12); // with the closing paragraph mark
    t->SetCharFormat(0, 5, BoldFormat(true));
    t->SetCharFormat(3, 4, ColorFormat(0x0000FF));
    t->SetCharFormat(6, 5, FaceFormat(u"Courier New", 2.0));

    constexpr std::uint32_t All = CharFormat::MaskAll;
    // Each row holds a range, the mask that must come back and the values read. A field that
    // varies loses its mask bit but still reports the value of the first character: for {4, 2},
    // character 4 is bold and 5 is not, so the bold bit leaves the mask while the effect reads as
    // bold.
    const struct
    {
        std::int32_t start, count;
        std::uint32_t mask;
        bool bold;
        std::uint32_t color;
        const char16_t* face;
    } cases[] = {
        {0, 3, All, true, 0, u"Arial"},
        {0, 5, All & ~CharFormat::MaskColor, true, 0, u"Arial"},
        {3, 2, All, true, 0x0000FF, u"Arial"},
        {4, 2, All & ~CharFormat::MaskBold, true, 0x0000FF, u"Arial"},
        {5, 2, All & ~(CharFormat::MaskSize | CharFormat::MaskFace), false, 0x0000FF, u"Arial"},
        {6, 5, All & ~CharFormat::MaskColor, false, 0x0000FF, u"Courier New"},
        {0, -1,
         All & ~(CharFormat::MaskBold | CharFormat::MaskColor | CharFormat::MaskSize |
                 CharFormat::MaskFace),
         true, 0, u"Arial"},
        {7, 0, All, false, 0, u"Courier New"}, // empty: the character at the start
        {12, 0, All, false, 0, u"Arial"},      // at the end: the closing mark
        // cut at the end, with the closing mark
        {6, 100, All & ~(CharFormat::MaskColor | CharFormat::MaskSize | CharFormat::MaskFace),
         false, 0x0000FF, u"Courier New"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "," << c.count);
        CharFormat f;
        ASSERT_EQ(t->GetCharFormat(c.start, c.count, &f), S_OK);
        // The record must keep its full size through the read, since a record of another size is
        // refused when it is passed back in.
        EXPECT_EQ(f.size, 96u);
        EXPECT_EQ(f.mask, c.mask);
        EXPECT_EQ((f.effects & Bold) != 0, c.bold);
        EXPECT_EQ(f.color, c.color);
        EXPECT_EQ(f.Face(), c.face);
    }

    // Runs follow every change of format; a range cuts them.
    EXPECT_EQ(AllRanges(t->EnumRuns(0, -1, -1)),
              (std::vector<TextRange>{{0, 3}, {3, 2}, {5, 1}, {6, 1}, {7, 4}, {11, 1}}));
    // Characters 4 to 7 only: the run {3, 2} gives its second character and the run {7, 4} its
    // first.
    EXPECT_EQ(AllRanges(t.as<ITextMerge>()->Runs(4, 4, -1)),
              (std::vector<TextRange>{{4, 1}, {5, 1}, {6, 1}, {7, 1}}));

    // Setting only some fields keeps the others; the section-end mark is
    // kept per character.
    CharFormat mark = Format(CharFormat::MaskSectionEnd);
    mark.marks = 1;
    t->SetCharFormat(4, 1, mark);
    CharFormat f;
    t->GetCharFormat(4, 1, &f);
    EXPECT_TRUE(f.effects & Bold);
    EXPECT_EQ(f.color, 0x0000FFu);
    EXPECT_EQ(f.marks, 1u);
    // Character 3 has no mark and character 4 now has one, so the field varies over the two and
    // its bit must be cleared.
    t->GetCharFormat(3, 2, &f);
    EXPECT_FALSE(f.mask & CharFormat::MaskSectionEnd);
}

TEST(TextObjectTest, ParagraphAlignmentCoversWholeParagraphs)
{
    auto t = NewText(u"One\rTwo\rThree");
    // The paragraph marks of this text lie at 3, 7 and 13, so 5 is the "w" of "Two" and the call
    // reaches 4 to 7.
    t->SetParaFormat(5, 1, Alignment(ParaFormat::AlignCentre)); // inside "Two"
    auto paragraphs = t.as<ITextParagraphs>();
    // An empty range still names a paragraph, the one that holds its start.
    paragraphs->PutParagraphFormat(8, 0, Alignment(ParaFormat::AlignRight)); // "Three"

    // With "even" false the range touches paragraphs of different alignment: the mask comes back
    // without its bit, and the value is that of the first paragraph. {2, 3} takes the end of
    // "One", its mark and the "T" of "Two", so it reads left.
    const struct
    {
        std::int32_t start, count;
        bool even;
        std::uint32_t alignment;
    } cases[] = {
        {0, 4, true, ParaFormat::AlignLeft},   // "One" and its mark
        {3, 1, true, ParaFormat::AlignLeft},   // the mark alone
        {4, 4, true, ParaFormat::AlignCentre}, // "Two\r"
        {7, 0, true, ParaFormat::AlignCentre}, // the mark of "Two"
        {2, 3, false, ParaFormat::AlignLeft},  // across two paragraphs
        {8, -1, true, ParaFormat::AlignRight}, // "Three" with the closing mark
        {0, -1, false, ParaFormat::AlignLeft},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "," << c.count);
        ParaFormat p;
        ASSERT_EQ(t->GetParaFormat(c.start, c.count, &p), S_OK);
        EXPECT_EQ(p.size, 16u);
        EXPECT_EQ(p.mask == ParaFormat::MaskAlignment, c.even);
        EXPECT_EQ(p.alignment, c.alignment);
    }

    // A mask without the alignment bit changes nothing.
    ParaFormat none = Alignment(ParaFormat::AlignRight);
    // The record still says right, so a call that ignored the mask would show in the read below.
    none.mask = 0;
    t->SetParaFormat(0, 1, none);
    ParaFormat p;
    t->GetParaFormat(0, 1, &p);
    EXPECT_EQ(p.alignment, ParaFormat::AlignLeft);

    // Joining two paragraphs: the joined one takes the alignment of the mark
    // that closes it.
    auto merge = t.as<ITextMerge>();
    merge->Delete(7, 1); // the mark between "Two" and "Three"
    Bstr text;
    merge->Range(0, -1, &text);
    EXPECT_EQ(text.Text(), u"One\rTwoThree\r");
    // Characters 4 to 11 are the eight letters of "TwoThree", so the check also covers "Two",
    // which was centred until its mark went.
    t->GetParaFormat(4, 8, &p);
    EXPECT_EQ(p.mask, ParaFormat::MaskAlignment);
    EXPECT_EQ(p.alignment, ParaFormat::AlignRight);
}

TEST(TextObjectTest, LabelsOnRanges)
{
    auto t = RichText();
    Bstr name;
    // A range has a label only when all of it carries the same one. {6, 2} lies inside "@first"
    // and finds it; {4, 2} begins one character early and does not. {21, 8} begins and ends on
    // "team" but crosses characters without a label. {10, 0} finds nothing although character 10
    // is labelled, unlike an empty range in GetCharFormat, which reads the character at its start.
    const struct
    {
        std::int32_t start, count;
        HRESULT hr;
        const char16_t* label;
    } cases[] = {
        {5, 6, S_OK, u"first"}, {6, 2, S_OK, u"first"}, {4, 2, S_FALSE, u""},  {0, 4, S_FALSE, u""},
        {21, 2, S_OK, u"team"}, {21, 8, S_FALSE, u""},  {10, 0, S_FALSE, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "," << c.count);
        EXPECT_EQ(t->GetLabel(c.start, c.count, &name), c.hr);
        EXPECT_EQ(name.Text(), c.label);
        // Tells a null string from an empty one, and shows that a name read by an earlier row does
        // not linger.
        EXPECT_EQ(name.IsNull(), c.hr == S_FALSE);
    }
    EXPECT_EQ(AllNames(t->EnumLabelNames(0, -1)), (std::vector<std::u16string>{u"first", u"team"}));
    EXPECT_EQ(AllNames(t->EnumLabelNames(20, -1)), (std::vector<std::u16string>{u"team"}));
    EXPECT_EQ(AllRanges(t->EnumLabelRanges(0, -1, Bstr(u"team"))),
              (std::vector<TextRange>{{21, 2}, {28, 4}}));
    // The range is 22 to 29, so "to" is cut to its "o" and "team" to its first two letters.
    EXPECT_EQ(AllRanges(t->EnumLabelRanges(22, 8, Bstr(u"team"))),
              (std::vector<TextRange>{{22, 1}, {28, 2}}));
    EXPECT_TRUE(AllRanges(t->EnumLabelRanges(0, -1, Bstr(u"nobody"))).empty());

    // An empty name removes the label; a label over another splits it.
    t->SetLabel(0, -1, Bstr(u""));
    t->SetLabel(5, 6, Bstr(u"first"));
    // Takes characters 7 and 8 out of "first", which is left with 5 to 6 and 9 to 10 as two ranges
    // of one name.
    t->SetLabel(7, 2, Bstr(u"last"));
    EXPECT_EQ(AllNames(t->EnumLabelNames(0, -1)), (std::vector<std::u16string>{u"first", u"last"}));
    EXPECT_EQ(AllRanges(t->EnumLabelRanges(0, -1, Bstr(u"first"))),
              (std::vector<TextRange>{{5, 2}, {9, 2}}));
}

TEST(TextObjectTest, InsertionFormatAndMerge)
{
    auto t = RichText();
    auto merge = t.as<ITextMerge>();
    CharFormat f;
    merge->InsertionFormat(&f);
    EXPECT_EQ(f.Face(), u"Times New Roman");
    EXPECT_TRUE(f.effects & CharFormat::EffectItalic);

    // Only the fields the mask names change.
    merge->PutInsertionFormat(ColorFormat(0x00FF00));
    merge->InsertionFormat(&f);
    // The insertion format is a single format and not a range, so no field can vary and the full
    // mask comes back.
    EXPECT_EQ(f.mask, std::uint32_t(CharFormat::MaskAll));
    EXPECT_EQ(f.Face(), u"Times New Roman");
    EXPECT_EQ(f.color, 0x00FF00u);

    // Clearing keeps the closing mark and its paragraph; inserted text takes
    // the insertion format, in pieces of several formats.
    ASSERT_EQ(merge->Delete(0, -1), S_OK);
    EXPECT_EQ(merge->Length(), 1);
    merge->SetInsertionPoint(0);
    // Bold joins the green colour set above, so "Ann" gets both; the checks of characters 0 to 2
    // below rely on it.
    merge->PutInsertionFormat(BoldFormat(true));
    // The count cuts the string, so only "Ann" goes in.
    merge->Insert(Bstr(u"Ann and more"), 3);
    merge->PutInsertionFormat(BoldFormat(false));
    // No insertion point is set in between: the first insertion left it after "Ann", at 3, and
    // this text follows there.
    merge->Insert(Bstr(u", hi\r2"), -1);
    Bstr text;
    merge->Range(0, -1, &text);
    EXPECT_EQ(text.Text(), u"Ann, hi\r2\r");
    // The closing mark keeps the format it had.
    EXPECT_EQ(AllRanges(merge->Runs(0, -1, -1)), (std::vector<TextRange>{{0, 3}, {3, 6}, {9, 1}}));
    merge->RangeFormat(0, 3, &f);
    EXPECT_TRUE(f.effects & Bold);
    EXPECT_EQ(f.color, 0x00FF00u);

    // A point past the end inserts before the closing mark.
    merge->SetInsertionPoint(100);
    // The text is ten characters long with its mark at 9, so the point 100 becomes 9 and the mark
    // moves on to 10.
    merge->Insert(Bstr(u"!"), 1);
    merge->Range(0, -1, &text);
    EXPECT_EQ(text.Text(), u"Ann, hi\r2!\r");
}

// Each refused call is paired with its error code and with the interface that must be named as the
// source. That is the interface which declares the method, not the one it was called through:
// PutScale on a text box reports ITextLayout.
TEST(TextObjectTest, BadCallsFailWithTheirInterface)
{
    auto t = NewText(u"abc");
    CharFormat f;
    // "abc" and its mark make four characters. Position 4 is still the end of the text, so 5 is
    // the first start out of range.
    ExpectError(E_INVALIDARG, IText::iid, [&] { t->GetCharFormat(5, 1, &f); });
    ExpectError(E_INVALIDARG, IText::iid, [&] { t->GetCharFormat(-1, 1, &f); });
    // Of the negative counts -1 alone has a meaning, to the end of the text; -2 is refused.
    ExpectError(E_INVALIDARG, IText::iid, [&] { t->SetCharFormat(0, -2, BoldFormat(true)); });
    CharFormat wrongSize = BoldFormat(true);
    wrongSize.size = 60;
    ExpectError(E_INVALIDARG, IText::iid, [&] { t->SetCharFormat(0, 1, wrongSize); });
    CharFormat noSize = Format(CharFormat::MaskSize);
    // The mask names the size, so the zero is looked at and refused.
    noSize.height = 0;
    ExpectError(E_INVALIDARG, ITextMerge::iid,
                [&] { t.as<ITextMerge>()->PutInsertionFormat(noSize); });
    ExpectError(E_INVALIDARG, IText::iid, [&] { t->SetParaFormat(0, 1, Alignment(3)); });
    // The count may not be longer than the string: three characters are asked for and two are
    // there.
    ExpectError(E_INVALIDARG, IText::iid, [&] { t->SetText(Bstr(u"ab"), 3); });
    ExpectError(E_INVALIDARG, ITextLayout::iid, [&] { t->PutScale(0); });
    ExpectError(E_INVALIDARG, ITextLayout::iid, [&] { t->PutReferenceLength({UnitInch, 0, -1}); });
    ExpectError(E_INVALIDARG, ITextBox::iid, [&] { t->PutVerticalAlignment(3); });
    ExpectError(E_POINTER, IText::iid, [&] { t->GetCharFormat(0, 1, nullptr); });
    auto curved = CreateObject<ICurvedText>(CLSID_CurvedText);
    ExpectError(E_INVALIDARG, ICurvedText::iid, [&] { curved->PutKerning(-0.5); });
    ExpectError(E_INVALIDARG, ICurvedText::iid, [&] { curved->PutAlignment(-1); });
    // Nothing changed.
    Bstr text;
    t->GetTextRange(0, -1, &text);
    EXPECT_EQ(text.Text(), u"abc\r");
    EXPECT_EQ(t->GetScale(), 1.0);
}

TEST(TextObjectTest, TextsRoundTripThroughTheStoreAndCloneIndependently)
{
    auto curved = CreateObject<ICurvedText>(CLSID_CurvedText);
    auto merge = curved.as<ITextMerge>();
    merge->Insert(Bstr(u"Class of 2027"), -1);
    // "2027" is 9 to 12; the format and the label share this range, so the stored text has
    // something to lose in both.
    merge->PutRangeFormat(9, 4, FaceFormat(u"Georgia", 1.25));
    curved.as<ITextLabels>()->PutLabel(9, 4, Bstr(u"year"));
    curved->PutKerning(1.2);
    curved->PutAlignment(ParaFormat::AlignCentre);
    curved->PutScale(0.9);
    curved->PutReferenceLength({UnitTwip, 0, 240});

    auto page = NewComposite();
    AddChild(page, RichText().as<IImage>(), TMzrFrame(UnitRelative, 0.5, 0.3, 0.8, 0.2));
    AddChild(page, curved.as<IImage>(), TMzrFrame(UnitRelative, 0.5, 0.7, 0.8, 0.2, 0.1));
    const auto written = WriteStoreEntry(ImageOf(page).get());
    const auto back = ReadStoreEntry(written);
    EXPECT_TRUE(SameTree(back, ImageOf(page)));
    // Writing the tree that was read must give the same entry again, which would also catch stored
    // data that the tree comparison passes over.
    EXPECT_EQ(WriteStoreEntry(back.get()), written);
    // The comparison sees a difference in any part of a text.
    auto backText = back.as<ICompositeDocument>()->GetItemObject(Index(0)).as<ITextBox>();
    // One label on one character is the smallest change made here; without this step a comparison
    // that always said yes would pass the checks above.
    backText->SetLabel(0, 1, Bstr(u"x"));
    EXPECT_FALSE(SameTree(back, ImageOf(page)));

    // A clone is equal, and nothing done to it reaches the original.
    const auto original = RichText();
    const auto clone = original.as<IImage>()->Clone();
    EXPECT_TRUE(SameTree(clone, original.as<IImage>()));
    auto cloneText = clone.as<ITextBox>();
    // The four changes reach character formats, labels, paragraphs and the object's own settings,
    // since a clone could share any one of them with its original.
    cloneText->SetCharFormat(0, -1, BoldFormat(false));
    cloneText->SetLabel(0, -1, Bstr());
    cloneText->SetParaFormat(0, -1, Alignment(ParaFormat::AlignLeft));
    cloneText->PutScale(2);
    EXPECT_FALSE(SameTree(clone, original.as<IImage>()));
    // The original is held against a newly built text and not against the clone, so a change that
    // leaked into it would show.
    EXPECT_TRUE(SameTree(RichText().as<IImage>(), original.as<IImage>()));
    const auto curvedClone = curved.as<IImage>()->Clone();
    curvedClone.as<ICurvedText>()->PutKerning(0.5);
    EXPECT_EQ(curved->GetKerning(), 1.2);
}

// The copy goes in the same order both ways: characters first, because the ranges of formats and
// labels count on them, then formats run by run, labels by name, and the alignment last.
TEST(TextObjectTest, CurvedTextKeepsItsLabelsThroughAnEditingCopy)
{
    auto curved = CreateObject<ICurvedText>(CLSID_CurvedText);
    auto cm = curved.as<ITextMerge>();
    cm->Insert(Bstr(u"Smith Family"), -1);
    cm->PutRangeFormat(0, 5, FaceFormat(u"Georgia", 1.5));
    curved.as<ITextLabels>()->PutLabel(0, 5, Bstr(u"name"));
    curved->PutAlignment(ParaFormat::AlignRight);

    // Into a text object, as the text editor does.
    auto text = CreateObject<ITextBox>(CLSID_TextObject);
    Bstr s;
    // Stops before the closing mark, since the text object keeps one of its own.
    cm->Range(0, cm->Length() - 1, &s);
    text->SetText(s, -1);
    for (const TextRange& r : AllRanges(cm->Runs(0, -1, -1))) {
        CharFormat f = Format(0xFFFFFFFF);
        // No field varies within one run, so the record holds the run's whole format and can be
        // set on the other text as it is. Both texts have the same length, so the ranges carry
        // over unchanged.
        cm->RangeFormat(r.start, r.count, &f);
        text->SetCharFormat(r.start, r.count, f);
    }
    // Labels are copied on their own, name by name and range by range, as the steps above moved
    // only characters and formats.
    auto cl = curved.as<ITextLabels>();
    for (const auto& name : AllNames(cl->LabelNames(0, -1)))
        for (const TextRange& r : AllRanges(cl->LabelRanges(0, -1, Bstr(name))))
            text->SetLabel(r.start, r.count, Bstr(name));
    // A curved text has one alignment for all of it, so it is given to every paragraph of the text
    // object.
    text->SetParaFormat(0, -1, Alignment(std::uint32_t(curved->GetAlignment())));

    // Edited, and back: the text is replaced, and the labels are set again
    // through the label interface of the curved text.
    text->SetCharFormat(6, 6, BoldFormat(true));
    text->GetTextRange(0, text->GetLength() - 1, &s);
    // Leaves the closing mark alone, so the text put back at 0 lands before it and the old ranges
    // fit again.
    cm->Delete(0, -1);
    cm->SetInsertionPoint(0);
    cm->Insert(s, -1);
    for (const TextRange& r : AllRanges(text->EnumRuns(0, -1, -1))) {
        CharFormat f = Format(0xFFFFFFFF);
        text->GetCharFormat(r.start, r.count, &f);
        cm->PutRangeFormat(r.start, r.count, f);
    }
    for (const auto& name : AllNames(text->EnumLabelNames(0, -1)))
        for (const TextRange& r : AllRanges(text->EnumLabelRanges(0, -1, Bstr(name))))
            cl->PutLabel(r.start, r.count, Bstr(name));
    ParaFormat p;
    text->GetParaFormat(0, 1, &p);
    // Stops the test when the bit is missing, because the alignment is handed to the curved text
    // next and would then mean nothing.
    ASSERT_EQ(p.mask, ParaFormat::MaskAlignment);
    curved->PutAlignment(std::int32_t(p.alignment));

    EXPECT_EQ(AllRanges(cl->LabelRanges(0, -1, Bstr(u"name"))), (std::vector<TextRange>{{0, 5}}));
    CharFormat f;
    cm->RangeFormat(0, 5, &f);
    EXPECT_EQ(f.Face(), u"Georgia");
    cm->RangeFormat(6, 6, &f);
    EXPECT_TRUE(f.effects & Bold);
    EXPECT_EQ(curved->GetAlignment(), std::int32_t(ParaFormat::AlignRight));
}
