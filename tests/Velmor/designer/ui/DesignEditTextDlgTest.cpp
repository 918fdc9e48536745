// The text dialog on a text object: what it shows of the selection, what
// each group of its fields does to the object, OK and Cancel.
#include "Velmor/designer/ui/DesignEditTextDlg.h"

#include "Velmor/shell/AppOptions.h"

#include "DesignTestSupport.h"
#include "engine/ui/TextImageCtl.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace mzrImage;
using namespace designtest;

namespace {

// "Hello world": "Hello" bold at size 0.5, " world" at size 1.0; a 10 mm
// reference length, scale 0.85, no auto-fit, no wrap, at the top.
ComPtr<ITextBox> Fixture(double referenceMm = 10)
{
    // The text, its formats and its flags are set through the same interface the dialog edits, and
    // every call is checked with EXPECT, so a setup that fails shows up in the test's report
    // instead of as a puzzling mismatch later.
    auto text = CreateObject<ITextBox>(CLSID_TextObject);
    EXPECT_EQ(text->SetText(Bstr(u"Hello world"), -1), S_OK);
    // Two passes build the two runs. A count of -1 covers the whole text; the second call then
    // overrides characters 0 to 4. The mask limits what a call writes: head names size and bold
    // only, so "Hello" keeps the face set by the first pass.
    CharFormat all;
    all.mask = CharFormat::MaskSize | CharFormat::MaskFace;
    all.height = 1.0;
    all.SetFace(u"Liberation Serif");
    EXPECT_EQ(text->SetCharFormat(0, -1, all), S_OK);
    CharFormat head;
    head.mask = CharFormat::MaskSize | CharFormat::MaskBold;
    head.height = 0.5;
    head.effects = CharFormat::EffectBold;
    EXPECT_EQ(text->SetCharFormat(0, 5, head), S_OK);
    // Character heights are fractions of this length: 0.5 of 10 mm reads as 5mm in the size field
    // and 1.0 as 10mm. A test that passes another length changes the millimetres, not the stored
    // heights.
    EXPECT_EQ(text->PutReferenceLength({UnitMillimetre, 0, referenceMm}), S_OK);
    // Any value other than 1.0 would do: the dialog works at 1.0, and only a different start shows
    // whether OK put the old scale back.
    EXPECT_EQ(text->PutScale(0.85), S_OK);
    EXPECT_EQ(text->PutAutoFit(0), S_OK);
    EXPECT_EQ(text->PutWordWrap(0), S_OK);
    EXPECT_EQ(text->PutVerticalAlignment(ITextBox::AlignTop), S_OK);
    return text;
}

CharFormat FormatOf(IText* text, std::int32_t start, std::int32_t count)
{
    // A failed read is recorded by EXPECT and f comes back with its defaults, so the caller's
    // comparisons still run. Callers pass ranges that lie within one run, where a single height
    // and face describe all the characters.
    CharFormat f;
    EXPECT_EQ(text->GetCharFormat(start, count, &f), S_OK);
    return f;
}

// Holds one dialog at a time and drives it without a modal loop: tests set the selection, trigger
// commands and call accept() or reject() themselves, then read the text object. The measuring
// system sits in the CAppOptions singleton, which outlives a test and so has to be put back.
class EditTextDlg : public ::testing::Test
{
protected:
    // Sizes show in the user's measuring system: the fixture's texts are
    // measured in millimetres, for a user of metric units.
    void SetUp() override
    {
        // Read before it is overwritten, so TearDown can restore it even for a test that changes
        // the option again midway.
        m_Metric = CAppOptions::Instance().m_UseMetricUnits;
        CAppOptions::Instance().m_UseMetricUnits = true;
    }
    void TearDown() override
    {
        // The dialog goes first, while the option still has the value it was opened under.
        m_Dialog.reset();
        CAppOptions::Instance().m_UseMetricUnits = m_Metric;
    }
    void Open(IUnknown* text, int flags = 0)
    {
        // The text and flags are handed over before OnInitDialog, which is called directly because
        // nothing executes the dialog. On a second Open the new dialog is constructed before the
        // assignment destroys the old one, and is initialised after that.
        m_Dialog = std::make_unique<CDesignEditTextDlg>();
        m_Dialog->SetTextObject(text, flags);
        m_Dialog->OnInitDialog();
    }
    CDesignEditTextDlg& Dialog() { return *m_Dialog; }
    CMzrTextImageCtl& Control() { return m_Dialog->GetControl(); }
    QAction* Button(int id) { return m_Dialog->GetCommand(id); }
    void Select(std::int32_t anchor, std::int32_t caret) { Control().SetSelection(anchor, caret); }
    void Click(int id)
    {
        // ASSERT_TRUE leaves only this helper, not the test that called it; it keeps a missing
        // command from being dereferenced below.
        ASSERT_TRUE(Button(id)) << id;
        Button(id)->trigger();
    }

    std::unique_ptr<CDesignEditTextDlg> m_Dialog;
    bool m_Metric = false;
};

TEST_F(EditTextDlg, ShowsTheFormatOfTheSelection)
{
    const ComPtr<ITextBox> text = Fixture();
    Open(text.get());
    // The scale is 1.0 while the dialog is open.
    EXPECT_DOUBLE_EQ(text->GetScale(), 1.0);

    // At the caret (0): the first character's format, 0.5 of 10 mm.
    EXPECT_EQ(Dialog().GetSizeEdit().text(), "5mm");
    EXPECT_EQ(Dialog().GetFaceList().currentText(), "Liberation Serif");
    EXPECT_TRUE(Button(CDesignEditTextDlg::ID_BOLD)->isChecked());
    // The fixture sets no paragraph format, so left is the alignment a new text starts with.
    EXPECT_TRUE(Button(CDesignEditTextDlg::ID_ALIGN_LEFT)->isChecked());
    EXPECT_TRUE(Button(CDesignEditTextDlg::ID_VALIGN_TOP)->isChecked());
    EXPECT_FALSE(Button(CDesignEditTextDlg::ID_VALIGN_MIDDLE)->isChecked());
    EXPECT_FALSE(Button(CDesignEditTextDlg::ID_WORD_WRAP)->isChecked());
    EXPECT_FALSE(Button(CDesignEditTextDlg::ID_AUTOFIT)->isChecked());

    // Across both runs: no size, bold indeterminate.
    Select(2, 8);
    // Characters 2 to 4 have height 0.5 and are bold, 5 to 7 have 1.0 and are not. A mixed button
    // is reported through IsIndeterminate while its checked state stays false, so isChecked()
    // alone cannot tell mixed from off. Italic is off in both runs and therefore determinate.
    EXPECT_EQ(Dialog().GetSizeEdit().text(), "");
    EXPECT_TRUE(Dialog().IsIndeterminate(CDesignEditTextDlg::ID_BOLD));
    EXPECT_FALSE(Button(CDesignEditTextDlg::ID_BOLD)->isChecked());
    EXPECT_FALSE(Dialog().IsIndeterminate(CDesignEditTextDlg::ID_ITALIC));
    // Inside the second run.
    Select(7, 9);
    EXPECT_EQ(Dialog().GetSizeEdit().text(), "10mm");
    EXPECT_FALSE(Dialog().IsIndeterminate(CDesignEditTextDlg::ID_BOLD));
    EXPECT_FALSE(Button(CDesignEditTextDlg::ID_BOLD)->isChecked());

    // The face list: installed outline fonts, sorted, each once.
    QComboBox& faces = Dialog().GetFaceList();
    // With an empty list the loop below would compare nothing and pass. Neighbours must be
    // strictly less, so a repeated name, which compares as 0, fails as well as a wrong order.
    ASSERT_GT(faces.count(), 0);
    for (int i = 1; i < faces.count(); ++i)
        EXPECT_LT(faces.itemText(i - 1).compare(faces.itemText(i), Qt::CaseInsensitive), 0);
    EXPECT_GE(faces.findText("Liberation Serif"), 0);
}

TEST_F(EditTextDlg, EachGroupOfFieldsSetsTheSelectionAndOkPutsTheScaleBack)
{
    const ComPtr<ITextBox> text = Fixture();
    Open(text.get());
    Select(0, 5);

    QComboBox& faces = Dialog().GetFaceList();
    // Needs this font installed along with the fixture's serif one; the assertion stops the test
    // before an index of -1 is used.
    const int face = faces.findText("Liberation Sans");
    ASSERT_GE(face, 0);
    faces.setCurrentIndex(face);
    // QComboBox emits activated only for a choice by the user, not for setCurrentIndex, so the
    // signal is sent by hand.
    emit faces.activated(face);
    // A number without a unit is read in the unit the field shows: 4 mm of the 10 mm reference
    // length gives the height 0.4 checked below.
    Dialog().GetSizeEdit().setText("4"); // 4 mm
    Click(CDesignEditTextDlg::ID_BOLD);  // bold was on: off
    Click(CDesignEditTextDlg::ID_ITALIC);
    Click(CDesignEditTextDlg::ID_UNDERLINE);
    Dialog().OnColourPickerNotify(Dialog().GetColourPicker(), CDesignEditTextDlg::IDC_COLOUR,
                                  CPN_SELCHANGE, 0x0000FF);
    Click(CDesignEditTextDlg::ID_ALIGN_RIGHT);
    Click(CDesignEditTextDlg::ID_VALIGN_BOTTOM);
    Click(CDesignEditTextDlg::ID_WORD_WRAP);
    EXPECT_TRUE(Button(CDesignEditTextDlg::ID_ALIGN_RIGHT)->isChecked());
    EXPECT_FALSE(Button(CDesignEditTextDlg::ID_ALIGN_LEFT)->isChecked());

    // OK comes before the object is read because the scale, 1.0 while the dialog is open, returns
    // to 0.85 only here.
    Dialog().accept();
    EXPECT_EQ(Dialog().result(), QDialog::Accepted);

    const CharFormat head = FormatOf(text.get(), 0, 5);
    EXPECT_EQ(head.Face(), u"Liberation Sans");
    EXPECT_DOUBLE_EQ(head.height, 0.4);
    EXPECT_EQ(head.effects & 0x7, CharFormat::EffectItalic | CharFormat::EffectUnderline);
    EXPECT_EQ(head.color, 0x0000FFu);
    // The rest of the text kept its format.
    const CharFormat tail = FormatOf(text.get(), 5, 6);
    // Range 5 to 10 is " world", right behind the selection. It catches a field that writes to the
    // whole text instead of the selected part.
    EXPECT_EQ(tail.Face(), u"Liberation Serif");
    EXPECT_DOUBLE_EQ(tail.height, 1.0);
    EXPECT_EQ(tail.effects, 0u);
    EXPECT_EQ(tail.color, 0u);

    ParaFormat para;
    ASSERT_EQ(text->GetParaFormat(0, 1, &para), S_OK);
    EXPECT_EQ(para.alignment, ParaFormat::AlignRight);
    EXPECT_EQ(text->GetVerticalAlignment(), ITextBox::AlignBottom);
    EXPECT_NE(text->GetWordWrap(), 0);
    EXPECT_DOUBLE_EQ(text->GetScale(), 0.85);
}

TEST_F(EditTextDlg, TypedSizesBelowTheMinimumAreIgnored)
{
    const ComPtr<ITextBox> text = Fixture(50);
    Open(text.get());
    Select(6, 11);
    Dialog().GetSizeEdit().setText("4"); // 4 of 50 mm: 0.08
    // The limit applies to the fraction, not to the millimetres: 4 mm of a 10 mm reference is 0.4
    // and is accepted, but here it is 0.08 and the run keeps its 1.0. Ten of 50 mm gives 0.2,
    // which is written at once, without OK.
    EXPECT_DOUBLE_EQ(FormatOf(text.get(), 6, 5).height, 1.0);
    Dialog().GetSizeEdit().setText("10");
    EXPECT_DOUBLE_EQ(FormatOf(text.get(), 6, 5).height, 0.2);
}

TEST_F(EditTextDlg, UpDownStepsEachRunAndAutoFitLocksTheSizeOfTheWholeText)
{
    const ComPtr<ITextBox> text = Fixture();
    Open(text.get());
    // The selection crosses the border at 5, so the step has to be added to each run's own height:
    // 0.5 becomes 0.6 and 1.0 becomes 1.1. Setting one common size would lose the difference.
    Select(3, 8);
    // The sign runs against the size: -1 enlarges by 0.1, +1 reduces by 0.1. The two reductions
    // below take 0.6 to 0.4.
    Dialog().OnSizeDelta(-1); // the up arrow
    EXPECT_DOUBLE_EQ(FormatOf(text.get(), 3, 2).height, 0.6);
    EXPECT_DOUBLE_EQ(FormatOf(text.get(), 5, 3).height, 1.1);
    EXPECT_DOUBLE_EQ(FormatOf(text.get(), 0, 1).height, 0.5);
    Dialog().OnSizeDelta(1);
    Dialog().OnSizeDelta(1);
    EXPECT_DOUBLE_EQ(FormatOf(text.get(), 3, 2).height, 0.4);

    Click(CDesignEditTextDlg::ID_AUTOFIT);
    EXPECT_NE(text->GetAutoFit(), 0);
    // Auto-fitting: sizes in the text's own measure.
    Select(0, 11);
    // With auto-fit on, the size of the whole text is locked, but a part of it can still be sized.
    // Characters 0 to 2 lay outside the stepped selection, so they still show 0.5, now without a
    // unit.
    EXPECT_FALSE(Dialog().GetSizeEdit().isEnabled());
    EXPECT_FALSE(Dialog().GetSizeUpDown().isEnabled());
    Select(0, 3);
    EXPECT_TRUE(Dialog().GetSizeEdit().isEnabled());
    EXPECT_EQ(Dialog().GetSizeEdit().text(), "0.5");
}

TEST_F(EditTextDlg, TypingInTheControlAndAnEmptiedTextStartingAgainAtSizeOne)
{
    const ComPtr<ITextBox> text = Fixture();
    Open(text.get());
    Select(0, 11);
    // Typing over a selection replaces it, and the new characters take the format at its start,
    // 0.5, rather than that of the second run.
    QTest::keyClicks(&Control(), "Hi");
    Bstr typed;
    ASSERT_EQ(text->GetTextRange(0, -1, &typed), S_OK);
    // The text ends in a closing paragraph mark that counts towards its length: "Hi" has length 3,
    // and Return makes it 4.
    EXPECT_EQ(typed.Text(), u"Hi\r");
    EXPECT_DOUBLE_EQ(FormatOf(text.get(), 0, 2).height, 0.5);

    QTest::keyClick(&Control(), Qt::Key_Return);
    EXPECT_EQ(text->GetLength(), 4);

    // Takes "Hi" and the typed break but leaves the closing mark, so an emptied text has length 1,
    // not 0.
    Select(0, 3);
    QTest::keyClick(&Control(), Qt::Key_Delete);
    EXPECT_EQ(text->GetLength(), 1);
    // Pending events run first, so that anything the deletion queued is done before the size is
    // read.
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(FormatOf(text.get(), 0, -1).height, 1.0);

    // Pasted line breaks of either style are one break each.
    Control().TypeText(u"a\r\nb\nc");
    ASSERT_EQ(text->GetTextRange(0, -1, &typed), S_OK);
    EXPECT_EQ(typed.Text(), u"a\rb\rc\r");
}

TEST_F(EditTextDlg, MouseAndArrowKeysMoveTheCaretAndSelect)
{
    const ComPtr<ITextBox> text = Fixture();
    Open(text.get());
    Dialog().show();
    // The clicks below are placed by the control's width, which needs a window that has been laid
    // out and shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog()));
    const QImage shown = Control().grab().toImage();
    EXPECT_FALSE(shown.isNull());

    // A click far right of the line puts the caret at its end.
    const QPoint right(Control().width() - 6, 12);
    QTest::mouseClick(&Control(), Qt::LeftButton, {}, right);
    // The end of the line is 11, in front of the closing mark at index 11, not behind it at 12.
    EXPECT_EQ(Control().GetCaret(), 11);
    EXPECT_EQ(Dialog().GetSizeEdit().text(), "10mm");
    QTest::mouseClick(&Control(), Qt::LeftButton, {}, QPoint(2, 12));
    EXPECT_EQ(Control().GetCaret(), 0);
    EXPECT_EQ(Dialog().GetSizeEdit().text(), "5mm");

    QTest::keyClick(&Control(), Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(Control().Editing().SelectedText(), u"Hello world");
    // Left with a selection goes to the selection's start. A plain step back from the caret at 11
    // would give 10.
    QTest::keyClick(&Control(), Qt::Key_Left);
    EXPECT_EQ(Control().GetCaret(), 0);
    QTest::keyClick(&Control(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&Control(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(Control().Editing().SelectedText(), u"He");
    Dialog().reject();
}

// Ctrl with the arrows moves to the start of the next or previous word, as
// in any text field; with Shift it selects a word with its trailing space.
TEST_F(EditTextDlg, ControlArrowsMoveByWords)
{
    const ComPtr<ITextBox> text = Fixture();
    Open(text.get());
    Select(0, 0);
    // Goes from 0 to 6, the start of "world", which is why the space belongs to the selection.
    QTest::keyClick(&Control(), Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Control().Editing().SelectedText(), u"Hello ");
    // Starts at the caret, 6, and drops the selection. As no further word follows, the caret stops
    // at the end of the text, 11, and the same key pressed again leaves it there.
    QTest::keyClick(&Control(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(Control().GetCaret(), 11);
    EXPECT_FALSE(Control().Editing().HasSelection());
    QTest::keyClick(&Control(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(Control().GetCaret(), 11);
    QTest::keyClick(&Control(), Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(Control().GetCaret(), 6);
    // Selects the same six characters backwards, with the caret at 0, so the last key below has
    // nowhere left to go.
    QTest::keyClick(&Control(), Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Control().Editing().SelectedText(), u"Hello ");
    QTest::keyClick(&Control(), Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(Control().GetCaret(), 0);
}

// The size field is wide enough for the longest sizes it writes: a new text's
// size in inches shows from its first character.
TEST_F(EditTextDlg, TheSizeFieldShowsTheWholeSize)
{
    const auto text = CreateObject<ITextBox>(CLSID_TextObject);
    ASSERT_EQ(text->SetText(Bstr(u"Hi"), -1), S_OK);
    // A sixth of an inch has no finite decimal form, so the field is filled with all six decimals.
    // A new text has size 1.0, hence the whole reference length is shown.
    ASSERT_EQ(text->PutReferenceLength({UnitInch, 0, 1.0 / 6}), S_OK);
    // Overrides SetUp's metric choice, and must come before Open so that the field is first filled
    // in inches.
    CAppOptions::Instance().m_UseMetricUnits = false;
    Open(text.get());
    Dialog().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog()));
    QLineEdit& size = Dialog().GetSizeEdit();
    EXPECT_EQ(size.text(), "0.166667\"");
    // A line edit scrolls to keep its cursor visible. With the cursor at the end, a field that is
    // too narrow would push its first characters out on the left.
    size.setCursorPosition(int(size.text().size()));
    // The leftmost character shown is the first.
    EXPECT_EQ(size.cursorPositionAt(QPoint(size.contentsRect().left() + 4, size.height() / 2)), 0);
    Dialog().reject();
}

TEST_F(EditTextDlg, TheLabelListFollowsAndSetsTheLabelOfTheSelection)
{
    const ComPtr<ITextBox> text = Fixture();
    // SetLabel takes a start and a count, Select an anchor and a caret: (6, 5) here and Select(6,
    // 11) below both mean "world". Labelled before Open, so the list finds the name when it is
    // filled.
    ASSERT_EQ(text->SetLabel(6, 5, Bstr(u"@folders:Teacher")), S_OK);
    Open(text.get());
    QComboBox& labels = Dialog().GetLabelList();
    // isHidden() rather than isVisible(): the dialog is not shown in this test, so isVisible()
    // would be false whatever the list's own state.
    EXPECT_TRUE(labels.isHidden());
    EXPECT_EQ(labels.itemText(0), "[no label]");
    EXPECT_GE(labels.findText("@folders:Teacher"), 1);

    Select(6, 11);
    EXPECT_EQ(labels.currentText(), "@folders:Teacher");
    EXPECT_TRUE(labels.isEnabled());
    Select(0, 0);
    // A caret without a selection has no characters to label, so the list is blank and disabled.
    EXPECT_EQ(labels.currentText(), "");
    EXPECT_FALSE(labels.isEnabled());

    // Typing a name labels the selection; the first item takes it away.
    Select(0, 5);
    labels.setEditText("Pupil");
    Bstr name;
    EXPECT_EQ(text->GetLabel(0, 5, &name), S_OK);
    EXPECT_EQ(name.Text(), u"Pupil");
    Select(6, 11);
    emit labels.activated(0);
    // S_FALSE is a success code that here means no label, so the exact value is compared; a
    // SUCCEEDED test could not tell it from S_OK.
    EXPECT_EQ(text->GetLabel(6, 5, &name), S_FALSE);
}

TEST_F(EditTextDlg, FlagsHideButtonsAndASingleLineDropsEnter)
{
    const ComPtr<ITextBox> text = Fixture();
    Open(text.get(), CDesignEditTextDlg::FlagNoAutoFit | CDesignEditTextDlg::FlagSingleLine |
                         CDesignEditTextDlg::FlagNoCentring);
    // These are actions, whose visibility is a property of their own, so isVisible() can be asked
    // although the dialog is not shown.
    for (int id : {CDesignEditTextDlg::ID_AUTOFIT, CDesignEditTextDlg::ID_WORD_WRAP,
                   CDesignEditTextDlg::ID_VALIGN_TOP, CDesignEditTextDlg::ID_ALIGN_CENTRE,
                   CDesignEditTextDlg::ID_VALIGN_BOTTOM, CDesignEditTextDlg::ID_SIZE_UP,
                   CDesignEditTextDlg::ID_SIZE_DOWN})
        EXPECT_FALSE(Button(id)->isVisible()) << id;
    // A plain text has no kerning field.
    EXPECT_FALSE(Button(CDesignEditTextDlg::ID_KERNING_PLACE));
    EXPECT_TRUE(Dialog().GetKerningEdit().isHidden());

    Select(5, 5);
    QTest::keyClick(&Control(), Qt::Key_Return);
    // Eleven characters and the closing mark: a break let through would make it 13.
    EXPECT_EQ(text->GetLength(), 12);
    // Nor does a pasted line break make a second line.
    Control().TypeText(u"\r\n\n");
    EXPECT_EQ(text->GetLength(), 12);

    // Flag 1: sizes in the reference length even when auto-fitting.
    ASSERT_EQ(text->PutAutoFit(1), S_OK);
    // Auto-fit was switched on directly in the object, so a new selection is needed to make the
    // dialog refresh its fields. Without the flag the size would read 0.5, as in the auto-fit test
    // above.
    Select(0, 1);
    EXPECT_EQ(Dialog().GetSizeEdit().text(), "5mm");
}

TEST_F(EditTextDlg, CancelLeavesTheScaleAtOneForTheCallerToDrop)
{
    const ComPtr<ITextBox> text = Fixture();
    Open(text.get());
    Dialog().reject();
    EXPECT_EQ(Dialog().result(), QDialog::Rejected);
    // Cancel does not restore 0.85, so a caller that went on using this object would keep the
    // scale of 1.0.
    EXPECT_DOUBLE_EQ(text->GetScale(), 1.0);
}

TEST_F(EditTextDlg, TheLastWindowSizeIsSharedByEveryOpening)
{
    // The last size is static and may come from an earlier test. Clearing it makes the first
    // opening use the dialog's usual size; it is cleared again at the end for the tests that
    // follow.
    CDesignEditTextDlg::SetLastSize({});
    const ComPtr<ITextBox> text = Fixture();
    Open(text.get());
    const QSize usual = Dialog().size();
    Dialog().show();
    const QSize larger = usual + QSize(120, 60);
    Dialog().resize(larger);
    Dialog().reject();
    EXPECT_EQ(CDesignEditTextDlg::GetLastSize(), larger);

    Open(text.get());
    // This is a new dialog object, so the size can only have come through the static value stored
    // on closing.
    EXPECT_EQ(Dialog().size(), larger);
    CDesignEditTextDlg::SetLastSize({});
}

} // namespace
