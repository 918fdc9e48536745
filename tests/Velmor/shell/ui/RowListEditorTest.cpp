/*
 * Checks the helper that ties New, Remove and the two move buttons to the focus row of a grid. The
 * fixture builds a grid with a heading and the rows a, b and c, and hands the editor callbacks
 * that either append a row or call back into the editor. Tests set the focus, click the buttons
 * and compare two short strings, one for the row order and one for the enabled buttons. A last
 * test uses plain grids to cover a list without moves and the other button order.
 */
#include "Velmor/shell/ui/RowListEditor.h"

#include "DialogDriving.h"
#include "Velmor/controls/GridCtrl.h"

#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Button ids, passed to the editor in the order New, Remove, up, down and used again to look the
// buttons up.
enum : int
{
    kNew = 11,
    kRemove = 12,
    kUp = 13,
    kDown = 14,
};

// A list of texts below a heading row, edited as the list dialogs do: New
// appends a row and focuses it, Remove and the moves work on the grid.
class RowListEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Grid = new CGridCtrl(&m_Parent);
        // The grid gets its single row before that row is fixed as the heading, so the texts
        // inserted later start at row 1.
        m_Grid->SetListMode(true);
        m_Grid->SetSingleSelection(true);
        m_Grid->SetColumnCount(2);
        m_Grid->SetRowCount(1);
        m_Grid->SetFixedRowCount(1);
        m_Grid->SetFixedColumnCount(1);
        // The 1 after the grid is the first row below the heading. The callbacks read m_Rows when
        // a button is clicked, by which time this assignment is done.
        m_Rows = new CRowListEditor(
            *m_Grid, 1, &m_Parent, {kNew, kRemove, kUp, kDown}, CRowListEditor::Arrows::BesideGrid,
            {[this] { Append("new"); }, [this] { m_Rows->RemoveFocusRow(); },
             [this](int by) { m_Rows->MoveFocusRow(by, 1); }});
        for (const char* text : {"a", "b", "c"})
            m_Grid->SetItemText(m_Grid->InsertRow(""), 1, text);
        m_Rows->UpdateButtons();
        m_Parent.resize(300, 200);
        m_Parent.show();
    }

    void Append(const char* text)
    {
        const std::int32_t row = m_Grid->InsertRow("");
        m_Grid->SetItemText(row, 1, text);
        Focus(row);
    }
    // The buttons are refreshed last because their state depends on the focus row set just before.
    // Column 1 holds the text; column 0 is fixed.
    void Focus(std::int32_t row)
    {
        m_Grid->FocusAndSelectRow(row, true);
        m_Grid->SetFocusCell(row, 1);
        m_Rows->UpdateButtons();
    }
    // Joins the texts from row 1 on, leaving out the heading, so the order of one-letter rows
    // reads as a word such as "abc".
    std::string Texts() const
    {
        std::string texts;
        for (std::int32_t row = 1; row < m_Grid->GetRowCount(); ++row)
            texts += m_Grid->GetItemText(row, 1);
        return texts;
    }
    // Which of New, Remove, up and down are enabled, as "NRUD" with '-' for
    // a greyed one.
    std::string Enabled() const
    {
        std::string state;
        for (const auto& [id, mark] :
             {std::pair{kNew, 'N'}, {kRemove, 'R'}, {kUp, 'U'}, {kDown, 'D'}})
            state += m_Rows->Button(id)->isEnabled() ? mark : '-';
        return state;
    }

    QWidget m_Parent;
    CGridCtrl* m_Grid = nullptr;
    CRowListEditor* m_Rows = nullptr;
};

TEST_F(RowListEditorTest, ButtonsFollowTheFocusRowToTheEnds)
{
    EXPECT_EQ(Enabled(), "N---");
    struct Case
    {
        std::int32_t row;
        const char* enabled;
    };
    // Row 1 cannot go up and row 3 cannot go down. Row 0 is the heading, so focusing it counts as
    // having no row to work on.
    for (const Case& c : {Case{1, "NR-D"}, Case{2, "NRUD"}, Case{3, "NRU-"}, Case{0, "N---"}}) {
        Focus(c.row);
        EXPECT_EQ(Enabled(), c.enabled) << c.row;
    }
    // The buttons are made under their ids, the arrows first (the tab order
    // of a column beside the grid), and none is the dialog's default.
    const QList<QPushButton*> buttons = m_Parent.findChildren<QPushButton*>();
    // findChildren lists the buttons in the order they were made, which is why the indexes below
    // can stand for the tab order.
    ASSERT_EQ(buttons.size(), 4);
    EXPECT_EQ(buttons[0], m_Rows->UpButton());
    EXPECT_EQ(buttons[2], m_Rows->NewButton());
    EXPECT_EQ(m_Rows->NewButton()->text(), "&New");
    EXPECT_EQ(m_Rows->RemoveButton()->text(), "&Remove");
    for (QPushButton* button : buttons)
        EXPECT_FALSE(button->autoDefault());
    EXPECT_EQ(m_Rows->Button(99), nullptr);
}

TEST_F(RowListEditorTest, MovesKeepTheRowSelectedAndStopAtTheEnds)
{
    Focus(1);
    // The focus follows the moved row, so two clicks carry the same text on: abc, bac, bca.
    Click(m_Rows->DownButton());
    Click(m_Rows->DownButton());
    EXPECT_EQ(Texts(), "bca");
    EXPECT_EQ(m_Rows->FocusRow(), 3);
    EXPECT_TRUE(m_Grid->IsRowSelected(3));
    // A move must not leave the row's former place selected as well.
    EXPECT_EQ(m_Grid->GetSelectedRows().size(), 1u);
    EXPECT_EQ(Enabled(), "NRU-");
    // Down at the last row does nothing.
    EXPECT_FALSE(m_Rows->MoveFocusRow(1, 1));
    Click(m_Rows->UpButton());
    EXPECT_EQ(Texts(), "bac");
    EXPECT_EQ(m_Rows->FocusRow(), 2);
    EXPECT_TRUE(m_Grid->IsRowSelected(2));
    EXPECT_EQ(Enabled(), "NRUD");
}

TEST_F(RowListEditorTest, RemovingTheLastRowsLeavesOnlyNew)
{
    Focus(3);
    Click(m_Rows->RemoveButton());
    EXPECT_EQ(Texts(), "ab");
    // No neighbour takes over the focus after a removal, so a second Remove has nothing to act on
    // and returns false.
    EXPECT_EQ(m_Rows->FocusRow(), -1);
    EXPECT_EQ(Enabled(), "N---");
    EXPECT_FALSE(m_Rows->RemoveFocusRow());
    // Going from the bottom up keeps the remaining row number valid after the first removal.
    for (std::int32_t row : {2, 1}) {
        Focus(row);
        Click(m_Rows->RemoveButton());
    }
    // The heading is the one row left.
    EXPECT_EQ(m_Grid->GetRowCount(), 1);
    EXPECT_EQ(Enabled(), "N---");
    Click(m_Rows->NewButton());
    EXPECT_EQ(Texts(), "new");
    // A sole row is first and last at once, so it can be removed but not moved.
    EXPECT_EQ(Enabled(), "NR--");
}

// A list without moves (New and Remove only), its moves after Remove.
TEST(RowListEditor, ListsWithoutMovesAndTheRowOrder)
{
    QWidget parent;
    CGridCtrl grid(&parent);
    int news = 0;
    // With two ids and an empty move callback the editor makes no arrows, and looking one up gives
    // null. The last argument replaces the label "&New".
    CRowListEditor rows(grid, 0, &parent, {kNew, kRemove}, CRowListEditor::Arrows::AfterRemove,
                        {[&news] { ++news; }, [] {}, {}}, QStringLiteral("&Add"));
    EXPECT_EQ(rows.UpButton(), nullptr);
    EXPECT_EQ(rows.Button(kUp), nullptr);
    EXPECT_EQ(rows.NewButton()->text(), "&Add");
    rows.UpdateButtons();
    EXPECT_FALSE(rows.RemoveButton()->isEnabled());
    rows.NewButton()->click();
    EXPECT_EQ(news, 1);

    QWidget other;
    CGridCtrl otherGrid(&other);
    // With AfterRemove the arrows come behind New and Remove, so down is last, whereas BesideGrid
    // puts up first.
    CRowListEditor row(otherGrid, 1, &other, {kNew, kRemove, kUp, kDown},
                       CRowListEditor::Arrows::AfterRemove, {[] {}, [] {}, [](int) {}});
    const QList<QPushButton*> buttons = other.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 4);
    EXPECT_EQ(buttons[0], row.NewButton());
    EXPECT_EQ(buttons[3], row.DownButton());
}

} // namespace
