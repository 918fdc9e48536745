/*
 * Drives the aspect ratio dialog through its grid, controls and handlers, mostly without running
 * it modally, and checks what reaches the caller's AspectRatios. The dialog fills its rows from
 * that object and writes back to it only when accept succeeds; the line style goes to CAppOptions
 * instead. The fixture supplies two guides, a trim and some fields the dialog does not show, so
 * that each test can tell what was changed, reset or left alone. The last test goes through
 * EditDefaultAspectRatios, which does run the dialog modally.
 */
#include "Velmor/shell/ui/AspectRatiosDlg.h"

#include "Velmor/controls/GridCtrl.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/DefaultAspectRatios.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

using Dlg = CAspectRatiosDlg;

// Finds a control by its object name, which is the numeric id in decimal. The check is an EXPECT
// because ASSERT cannot be used in a function that returns a value.
template <class W>
W* Control(QWidget& dialog, int id)
{
    W* w = dialog.findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

class AspectRatiosDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The option belongs to the whole process, so it is kept here and put back in TearDown.
        m_Solid = CAppOptions::Instance().m_SolidARLines;
        CAppOptions::Instance().m_SolidARLines = false;
        AspectRatioEntry second("5:7", 5, 7, 0x00FFFF);
        second.m_On = false;
        // The grid has no column for the ID, so it shows whether a guide is rebuilt or merely
        // edited in place.
        second.m_ID = CObjectID("17");
        m_Ratios.m_Entries = AspectRatioList({AspectRatioEntry("4:5", 4, 5, 0x0000FF), second});
        m_Ratios.m_Trim = {true, 3, 2};
        // The flag and the two integers have no control in the dialog and must come through OK
        // unchanged.
        m_Ratios.m_GuideFlag = true;
        m_Ratios.m_GuideInts = {7, 9};
    }
    void TearDown() override { CAppOptions::Instance().m_SolidARLines = m_Solid; }

    AspectRatios m_Ratios;
    bool m_Solid = false;
};

TEST_F(AspectRatiosDlgTest, RowsAndControlsShowTheGuides)
{
    Dlg dlg(m_Ratios);
    CGridCtrl& grid = dlg.GetGrid();
    // Row 0 holds the headings, so two guides make three rows and guide n is in row n.
    ASSERT_EQ(grid.GetRowCount(), 3);
    EXPECT_EQ(grid.GetColumnCount(), 6);
    const char* headings[] = {"Description", "Width", "Height", "Color", "On"};
    for (int column = 1; column <= 5; ++column)
        EXPECT_EQ(grid.GetItemText(0, column), headings[column - 1]);
    EXPECT_EQ(grid.GetItemKind(1, Dlg::ColWidth), GCK_INTEGER);
    EXPECT_EQ(grid.GetItemKind(1, Dlg::ColColor), GCK_OWNERDRAW);
    EXPECT_EQ(grid.GetItemKind(1, Dlg::ColOn), GCK_CHECKBOX);
    EXPECT_EQ(grid.GetItemText(2, Dlg::ColDescription), "5:7");
    EXPECT_EQ(grid.GetItemValue(2, Dlg::ColHeight).lVal(), 7);
    // A COLORREF holds red in its low byte, so 0x00FFFF is full red and green: yellow.
    EXPECT_EQ(grid.GetItemValue(2, Dlg::ColColor).lVal(), 0x00FFFF);
    EXPECT_FALSE(grid.GetItemValue(2, Dlg::ColOn).boolVal());
    EXPECT_TRUE(Control<QCheckBox>(dlg, Dlg::IDC_TRIM)->isChecked());
    EXPECT_EQ(Control<QLineEdit>(dlg, Dlg::IDC_TRIM_WIDTH)->text(), "3");
    // Dotted follows from SetUp, which turns the solid lines option off.
    EXPECT_TRUE(Control<QRadioButton>(dlg, Dlg::IDC_DOTTED)->isChecked());
    // Nothing has the focus: only New works.
    EXPECT_FALSE(Control<QPushButton>(dlg, Dlg::IDC_REMOVE)->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(dlg, Dlg::IDC_UP)->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(dlg, Dlg::IDC_NEW)->isEnabled());
    // Each narrow column shows its heading and values whole, not "W...".
    for (std::int32_t column = Dlg::ColWidth; column <= Dlg::ColOn; ++column)
        for (std::int32_t row = 0; row < grid.GetRowCount(); ++row)
            EXPECT_GE(grid.GetColumnWidth(column), grid.GetCellExtent(row, column).cx)
                << grid.GetItemText(0, column);
}

TEST_F(AspectRatiosDlgTest, TrimNeedsBothSidesBeforeOk)
{
    Dlg dlg(m_Ratios);
    auto* trim = Control<QCheckBox>(dlg, Dlg::IDC_TRIM);
    auto* width = Control<QLineEdit>(dlg, Dlg::IDC_TRIM_WIDTH);
    auto* height = Control<QLineEdit>(dlg, Dlg::IDC_TRIM_HEIGHT);
    EXPECT_TRUE(dlg.GetOkButton()->isEnabled());
    height->setText("");
    EXPECT_FALSE(dlg.GetOkButton()->isEnabled());
    height->setText("0");
    EXPECT_FALSE(dlg.GetOkButton()->isEnabled());
    // The height is still "0" here: the sides count only while trimming is on, and turning it on
    // again brings the refusal back.
    trim->setChecked(false);
    EXPECT_FALSE(width->isEnabled());
    EXPECT_TRUE(dlg.GetOkButton()->isEnabled());
    trim->setChecked(true);
    EXPECT_TRUE(width->isEnabled());
    EXPECT_FALSE(dlg.GetOkButton()->isEnabled());
    height->setText("4");
    EXPECT_TRUE(dlg.GetOkButton()->isEnabled());

    // No number is typed that would read as 0.
    width->clear();
    // Keys are sent one by one, as a user types. Of the eleven digits the field keeps nine; even
    // 999999999 fits in 32 bits.
    QTest::keyClicks(width, "12345678901");
    EXPECT_EQ(width->text(), "123456789");
    dlg.accept();
    EXPECT_EQ(m_Ratios.m_Trim.m_Width, 123456789);
}

TEST_F(AspectRatiosDlgTest, OkRebuildsTheGuidesFromTheRows)
{
    Dlg dlg(m_Ratios);
    dlg.resize(500, 400);
    dlg.show();
    CGridCtrl& grid = dlg.GetGrid();
    // The second row moves up, a new row is added and given a colour.
    grid.FocusAndSelectRow(2, true);
    // The button handlers act on the row with the focus, so it is set before OnUp is called.
    grid.SetFocusCell(2, 1);
    dlg.OnUp();
    // The focus moves with the row: "5:7" is now row 1 and "4:5" row 2.
    EXPECT_EQ(grid.GetFocusCell().row, 1);
    dlg.OnNew();
    // Ends any cell edit still open after OnNew, before the focus and the buttons are checked.
    grid.EndEditing();
    EXPECT_EQ(grid.GetFocusCell().row, 3);
    EXPECT_TRUE(Control<QPushButton>(dlg, Dlg::IDC_REMOVE)->isEnabled());
    // The new row is the last, so it cannot go further down.
    EXPECT_FALSE(Control<QPushButton>(dlg, Dlg::IDC_DOWN)->isEnabled());
    // Stands in for the colour dialog, which would wait for a user. A new row starts black, hence
    // the initial 0.
    dlg.SetColourChooser([](COLORREF initial, QWidget*) -> std::optional<COLORREF> {
        EXPECT_EQ(initial, 0u);
        return COLORREF(0x123456);
    });
    grid.EditCell(3, Dlg::ColColor, GVK_LBUTTON);
    // An empty width is accepted once trimming is off and is stored as 0, while the height keeps
    // its 2.
    Control<QLineEdit>(dlg, Dlg::IDC_TRIM_WIDTH)->setText("");
    Control<QCheckBox>(dlg, Dlg::IDC_TRIM)->setChecked(false);
    Control<QRadioButton>(dlg, Dlg::IDC_SOLID)->setChecked(true);
    dlg.accept();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);

    ASSERT_EQ(m_Ratios.m_Entries->size(), 3u);
    const AspectRatioEntry& first = (*m_Ratios.m_Entries)[0];
    EXPECT_EQ(first.m_Description, "5:7");
    EXPECT_FALSE(first.m_On);
    // Fields the dialog does not show start afresh.
    EXPECT_TRUE(first.m_ID.IsEmpty());
    // Apart from the chosen colour, a new row is an empty description with the ratio 1:1.
    const AspectRatioEntry fresh("", 1, 1, 0x123456);
    EXPECT_EQ((*m_Ratios.m_Entries)[2], fresh);
    EXPECT_EQ(m_Ratios.m_Trim, (AspectTrim{false, 0, 2}));
    EXPECT_TRUE(m_Ratios.m_GuideFlag);
    EXPECT_EQ(m_Ratios.m_GuideInts, (std::array<std::int32_t, 2>{7, 9}));
    EXPECT_TRUE(CAppOptions::Instance().m_SolidARLines);
}

TEST_F(AspectRatiosDlgTest, CancelAndUnconvertibleRowsLeaveTheGuides)
{
    const AspectRatios before = m_Ratios;
    {
        Dlg dlg(m_Ratios);
        // Row 1 is removed twice: after the first pass the second guide has moved up into it, and
        // after the second only the headings are left.
        for (int i = 0; i < 2; ++i) {
            dlg.GetGrid().FocusAndSelectRow(1, true);
            dlg.GetGrid().SetFocusCell(1, 1);
            dlg.OnRemove();
        }
        EXPECT_EQ(dlg.GetGrid().GetRowCount(), 1);
        Control<QRadioButton>(dlg, Dlg::IDC_SOLID)->setChecked(true);
        dlg.reject();
    }
    EXPECT_EQ(*m_Ratios.m_Entries, *before.m_Entries);
    EXPECT_FALSE(CAppOptions::Instance().m_SolidARLines);

    // A value that does not convert: said once, nothing changed, still open.
    Dlg dlg(m_Ratios);
    // The bad value is in the last row, after one that converts, so the check below also shows
    // that no part of the rows is stored. The trim is changed as well, to show that it is held
    // back with them.
    dlg.GetGrid().SetItemValue(2, Dlg::ColWidth, Variant::FromString("wide"));
    Control<QCheckBox>(dlg, Dlg::IDC_TRIM)->setChecked(false);
    // Answers the message box with OK and records it; it must exist before accept, which would
    // otherwise wait for a user.
    ui::ModalHook hook{IDOK};
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_EQ(*m_Ratios.m_Entries, *before.m_Entries);
    EXPECT_EQ(m_Ratios.m_Trim, before.m_Trim);
}

// The program's defaults are edited in the dialog on a copy: Cancel leaves
// them, OK stores them in the profile.
TEST_F(AspectRatiosDlgTest, DefaultsAreStoredOnOkOnly)
{
    // The defaults are shared by the whole process, so they are put back at the end.
    const AspectRatios saved = GetDefaultAspectRatios();
    const std::size_t defaults = saved.m_Entries.GetCount();
    const auto addRowAnd = [](bool ok) {
        // EditDefaultAspectRatios does not return until its dialog closes. The timer is therefore
        // queued before the call and fires inside the dialog's own event loop, where the dialog is
        // the active modal widget.
        QTimer::singleShot(0, [ok] {
            auto* dlg = dynamic_cast<Dlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            dlg->OnNew();
            if (ok)
                dlg->accept();
            else
                dlg->reject();
        });
    };
    addRowAnd(false);
    EXPECT_FALSE(EditDefaultAspectRatios());
    EXPECT_EQ(GetDefaultAspectRatios().m_Entries.GetCount(), defaults);

    addRowAnd(true);
    EXPECT_TRUE(EditDefaultAspectRatios());
    EXPECT_EQ(GetDefaultAspectRatios().m_Entries.GetCount(), defaults + 1);
    // Loading into a fresh object shows that OK wrote to the profile and not just to the defaults
    // in memory.
    AspectRatios stored;
    ASSERT_TRUE(stored.LoadFromProfile());
    EXPECT_EQ(stored.m_Entries.GetCount(), defaults + 1);
    SetDefaultAspectRatios(saved);
}

} // namespace
