/*
 * Drives a TextEditing over a real text object and checks each edit both through the editor and
 * through the object it writes to. Most tests start from one two-format text, move the caret or
 * select, edit, then read characters and formats back. The edits change the shared text in place,
 * so every offset counts on the steps before it. The last test runs an editor that has no object
 * at all.
 */
#include "engine/TextEditing.h"

#include "DesignTestSupport.h"

#include <gtest/gtest.h>

using namespace mzrImage;
using namespace designtest;

namespace {

CharFormat Sized(double height)
{
    CharFormat f;
    f.mask = CharFormat::MaskSize;
    f.height = height;
    return f;
}

CharFormat Bold(bool on)
{
    CharFormat f;
    f.mask = CharFormat::MaskBold;
    f.effects = on ? CharFormat::EffectBold : 0;
    return f;
}

// "Hello world" with "Hello" bold at size 2 and " world" at size 1.
ComPtr<ITextBox> Fixture()
{
    auto text = CreateObject<ITextBox>(CLSID_TextObject);
    EXPECT_EQ(text->SetText(Bstr(u"Hello world"), -1), S_OK);
    EXPECT_EQ(text->SetCharFormat(0, -1, Sized(1)), S_OK);
    CharFormat head = Sized(2);
    // The bit is added to the mask that Sized made; a plain assignment would drop the size bit and
    // leave "Hello" at size 1.
    head.mask |= CharFormat::MaskBold;
    head.effects = CharFormat::EffectBold;
    EXPECT_EQ(text->SetCharFormat(0, 5, head), S_OK);
    return text;
}

double HeightAt(IText* text, std::int32_t at)
{
    // One character is asked for, so the height is that character's own and not the reading of a
    // range whose sizes vary.
    CharFormat f;
    EXPECT_EQ(text->GetCharFormat(at, 1, &f), S_OK);
    return f.height;
}

TEST(TextEditing, TypingContinuesTheFormatBeforeTheCaretAndReplacesTheSelection)
{
    const ComPtr<ITextBox> text = Fixture();
    TextEditing editing(text.get());
    // Eleven letters and the closing paragraph mark, which the text object counts.
    EXPECT_EQ(editing.Length(), 12);

    // After "Hello" the typed text is bold at size 2.
    editing.MoveCaret(5, false);
    editing.Replace(u"!");
    EXPECT_EQ(editing.Characters(), u"Hello! world\r");
    EXPECT_EQ(editing.Caret(), 6);
    EXPECT_DOUBLE_EQ(HeightAt(text.get(), 5), 2);

    // A selection is replaced in the format of its first character.
    editing.Select(7, 12);
    // The "!" moved "world" from 6 to 7, and the end of a selection is exclusive, so 7 to 12 takes
    // characters 7 to 11.
    EXPECT_EQ(editing.SelectedText(), u"world");
    editing.Replace(u"there");
    EXPECT_EQ(editing.Characters(), u"Hello! there\r");
    EXPECT_DOUBLE_EQ(HeightAt(text.get(), 7), 1);

    // The closing mark is never selected nor deleted.
    editing.Select(0, 100);
    // The text is now 13 characters long, so 100 is cut to 12, just before the mark.
    EXPECT_EQ(editing.SelectionEnd(), 12);
    editing.DeleteForward();
    EXPECT_EQ(editing.Characters(), u"\r");
    editing.DeleteForward();
    editing.DeleteBackward();
    EXPECT_EQ(editing.Length(), 1);
}

TEST(TextEditing, BackspaceAndDeleteTakeOneCharacterOrTheSelection)
{
    const ComPtr<ITextBox> text = Fixture();
    TextEditing editing(text.get());
    editing.MoveCaret(0, false);
    editing.DeleteBackward(); // nothing before the caret
    editing.DeleteForward();
    EXPECT_EQ(editing.Characters(), u"ello world\r");
    editing.MoveCaret(4, false);
    editing.DeleteBackward();
    EXPECT_EQ(editing.Characters(), u"ell world\r");
    EXPECT_EQ(editing.Caret(), 3);
    editing.MoveCaret(0, false);
    // The second argument keeps the anchor at 0, which selects "ell"; the backspace then removes
    // all three at once.
    editing.MoveCaret(3, true);
    editing.DeleteBackward();
    EXPECT_EQ(editing.Characters(), u" world\r");
}

TEST(TextEditing, FormatsOfTheSelectionOrOfTheInsertionPoint)
{
    const ComPtr<ITextBox> text = Fixture();
    TextEditing editing(text.get());

    // A selection across both runs: size and bold vary, the face does not.
    editing.Select(3, 8);
    CharFormat mixed = editing.SelectionFormat(0x13F);
    EXPECT_FALSE(mixed.mask & CharFormat::MaskSize);
    EXPECT_FALSE(mixed.mask & CharFormat::MaskBold);
    EXPECT_TRUE(mixed.mask & CharFormat::MaskFace);
    EXPECT_FALSE(mixed.mask & CharFormat::MaskSectionEnd); // not asked for

    // Applied to the selection, a format reaches exactly its characters.
    editing.ApplyCharFormat(Bold(true));
    // The fixture made 0 to 4 bold and the call above adds 3 to 7, so the first eight characters
    // are bold and 8 to 10 are not.
    for (std::int32_t i = 0; i < 11; ++i) {
        CharFormat f;
        ASSERT_EQ(text->GetCharFormat(i, 1, &f), S_OK);
        EXPECT_EQ((f.effects & CharFormat::EffectBold) != 0, i < 8) << i;
    }

    // An empty selection reads and sets the insertion format only.
    editing.MoveCaret(11, false);
    EXPECT_DOUBLE_EQ(editing.SelectionFormat(CharFormat::MaskSize).height, 1);
    editing.ApplyCharFormat(Sized(3));
    EXPECT_DOUBLE_EQ(HeightAt(text.get(), 10), 1);
    editing.Replace(u"s");
    EXPECT_DOUBLE_EQ(HeightAt(text.get(), 11), 3);

    // Paragraph format of the caret's paragraph.
    ParaFormat centre;
    centre.mask = ParaFormat::MaskAlignment;
    centre.alignment = ParaFormat::AlignCentre;
    editing.ApplyParaFormat(centre);
    EXPECT_EQ(editing.SelectionParaFormat().alignment, ParaFormat::AlignCentre);
}

TEST(TextEditing, StepSizeRaisesEachRunOfOneSizeAndKeepsTheMinimum)
{
    const ComPtr<ITextBox> text = Fixture();
    // Cuts " world" in two, so the selection meets three sizes: "lo" at 2, " wo" at 1 and "rld" at
    // 0.15.
    ASSERT_EQ(text->SetCharFormat(8, 3, Sized(0.15)), S_OK);
    TextEditing editing(text.get());
    editing.Select(3, 11);
    EXPECT_EQ(editing.UniformSizeRuns(3, 11), (std::vector<TextRange>{{3, 2}, {5, 3}, {8, 3}}));
    editing.StepSize(0.1, 0.1);
    // Character 0 shares its run with 3 and 4 but lies before the selection, so it keeps its size.
    EXPECT_DOUBLE_EQ(HeightAt(text.get(), 0), 2);
    EXPECT_DOUBLE_EQ(HeightAt(text.get(), 3), 2.1);
    EXPECT_DOUBLE_EQ(HeightAt(text.get(), 5), 1.1);
    EXPECT_DOUBLE_EQ(HeightAt(text.get(), 8), 0.25);
    editing.StepSize(-0.5, 0.1);
    EXPECT_DOUBLE_EQ(HeightAt(text.get(), 3), 1.6);
    // 0.25 less 0.5 would be negative, so the minimum of 0.1 stands; the other runs lose the full
    // 0.5.
    EXPECT_DOUBLE_EQ(HeightAt(text.get(), 8), 0.1);
}

TEST(TextEditing, WithoutAnObjectCallsFailWithEPointer)
{
    TextEditing editing;
    EXPECT_EQ(editing.Length(), 0);
    try {
        editing.Replace(u"x");
        // Reached only when Replace returns normally, so a silent return cannot pass for the
        // expected error.
        FAIL();
    } catch (const ComError& e) {
        EXPECT_EQ(e.Error(), E_POINTER);
    }
}

} // namespace
