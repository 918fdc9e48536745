// The names mode on the class of 30 pupils in three rows of ten: the Edit
// commands on the rows, finding and placing pupils by name and by barcode,
// the points at which the edited rows reach the job, the photo pane, and the
// mode's two dialogs.
#include "Velmor/document/JobImages.h"
#include "Velmor/groups/ui/GroupNamesFrame.h"

#include "GroupPageFixture.h"
#include "InLocale.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/groups/GroupNamesImport.h"
#include "Velmor/groups/GroupsResources.h"
#include "Velmor/groups/ui/GroupCopiesDlg.h"
#include "Velmor/groups/ui/GroupImageSelectDlg.h"
#include "Velmor/groups/ui/GroupNamesCommands.h"
#include "Velmor/groups/ui/GroupNamesDataView.h"
#include "Velmor/groups/ui/GroupNamesImageView.h"
#include "Velmor/shell/ui/MySplitterWnd.h"
#include "Velmor/document/DocumentCommands.h"
#include "Velmor/ui/RegisterModes.h"
#include "platform/registry/Profile.h"
#include "platform/ui/MenuResource.h"
#include "platform/ui/ModalQuestion.h"
#include "platform/ui/ui/QtMenus.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/document/JobSubjects.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <memory>
#include <sstream>

using namespace grouppagetest;

namespace {

class NamesMode : public GroupPageJob
{
protected:
    void SetUp() override
    {
        GroupPageJob::SetUp();
        // A pupil's barcode is the field "Code": P0 .. P29.
        DefaultDetailSetup setup;
        setup.subjectFields.Add({"N", "Firstname", dftText, "", "", dskFirstName});
        setup.subjectFields.Add({"L", "Lastname", dftText, "", "", dskLastName});
        setup.subjectFields.Add({"C", "Code", dftText, "", "", dskUnique});
        setup.folderFields.Add({"T", "Teacher", dftText, "", "", dskNone});
        m_Doc.Subjects().SetDetailSetup(setup);
        for (std::size_t i = 0; i < m_Pupils.size(); ++i)
            m_Doc.Subjects().SetSubjectValue(m_Pupils[i], "C",
                                             Variant(("P" + std::to_string(i)).c_str()));
        // A pupil of another class, and that class's group.
        m_Class4 = m_Doc.Subjects().NewFolder(m_School, "Class 4A", {});
        DetailValues values;
        values.SetValue("N", Variant("Ola"));
        values.SetValue("L", Variant("Ortmann"));
        m_Other = m_Doc.Subjects().NewSubject(m_Class4, "Ola Ortmann", values);
        m_Group4 = m_Doc.AddGroup(m_Class4, GroupCopies(), GroupImages());

        WriteProfileString("Group Names Frame\\Split\\", nullptr, nullptr);
        m_Frame = std::make_unique<CGroupNamesFrame>(&m_Doc);
        m_Frame->resize(900, 600);
        Data().SetBeep([this] { ++m_Beeps; });
        Data().SetBarcodeBeep([this] { ++m_Beeps; });
        m_Frame->SelectGroup(m_Group, -1);
    }
    void TearDown() override
    {
        m_Frame.reset();
        GroupPageJob::TearDown();
    }

    CGroupNamesDataView& Data() { return m_Frame->GetDataView(); }

    // The pupil's number, "o" for the other class's pupil, "-" for an empty
    // position, "t:" and the text of a text.
    std::string Entry(const GroupNameEntry& e) const
    {
        if (e.kind == GroupNameEntry::Text)
            return "t:" + e.text;
        if (e.kind != GroupNameEntry::Subject)
            return "-";
        if (e.subject.Text() == m_Other)
            return "o";
        for (std::size_t i = 0; i < m_Pupils.size(); ++i)
            if (m_Pupils[i] == e.subject.Text())
                return std::to_string(i);
        return "?";
    }
    std::string Row(const GroupNames& names, std::int32_t row) const
    {
        std::string text = names.GetRowCaption(row);
        for (std::int32_t p = 0; p < names.GetEntryCount(row); ++p)
            text += " " + Entry(names.GetEntry(row, p));
        return text;
    }
    std::vector<std::string> Rows(const GroupNames& names) const
    {
        std::vector<std::string> rows;
        for (std::int32_t r = 0; r < names.GetRowCount(); ++r)
            rows.push_back(Row(names, r));
        return rows;
    }
    std::vector<std::string> Editing() { return Rows(Data().GetWorkingCopy().Build()); }
    std::vector<std::string> Stored() { return Rows(m_Doc.GetGroup(m_Group).names); }

    bool Enabled(UINT id)
    {
        ui::CCmdUI state(id);
        ui::UpdateCommandUI(*m_Frame, state);
        return state.IsEnabled();
    }
    bool Run(UINT id) { return ui::ExecuteCommand(*m_Frame, id); }
    // The frame shown as the active window; false where the platform gives
    // no focus.
    bool ShowWithFocus()
    {
        m_Frame->show();
        QApplication::setActiveWindow(m_Frame.get());
        return QTest::qWaitForWindowActive(m_Frame.get());
    }

    void TypeFind(const char* text) { Data().GetFind().setText(QString::fromUtf8(text)); }
    void PressInFind(int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&Data().GetFind(), &press);
    }

    // Runs a command that opens a modal dialog; act sees the dialog and ends it.
    template <class Dialog>
    void RunDialogCommand(UINT id, const std::function<void(Dialog&)>& act)
    {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = true;
            act(*dialog);
        });
        EXPECT_TRUE(Run(id));
        EXPECT_TRUE(seen);
    }

    std::unique_ptr<CGroupNamesFrame> m_Frame;
    std::string m_Class4, m_Other, m_Group4;
    int m_Beeps = 0;
};

const char* const kBack = "Back row: 0 1 2 3 4 5 6 7 8 9";
const char* const kMiddle = "Middle row: 10 11 12 13 14 15 16 17 18 19";
const char* const kFront = "Front row: 20 21 22 23 24 25 26 27 28 29";

TEST_F(NamesMode, TheFrameShowsThePhotoAboveTheRows)
{
    EXPECT_EQ(m_Frame->GetSplitter().GetRowCount(), 2);
    EXPECT_EQ(m_Frame->GetSplitter().GetPane(0, 0), &m_Frame->GetImageView());
    EXPECT_EQ(m_Frame->GetSplitter().GetPane(1, 0), &Data());
    EXPECT_EQ(m_Frame->GetImageView().GetImages(), std::vector<std::string>{m_Photo});
    EXPECT_EQ(m_Frame->GetImageView().GetIndex(), 0);
    EXPECT_EQ(Data().GetRowsGrid().GetRowCount(), 1 + 3); // heading and three rows
    EXPECT_EQ(Data().GetRowsGrid().GetItemText(2, 0), "Middle row:");
    EXPECT_EQ(Data().GetRowsGrid().GetItemText(2, 1), "10");
    Data().FocusRow(0);
    EXPECT_EQ(Data().GetNamesGrid().GetItemText(1, 1), m_Doc.Subjects().GetSubjectTag(m_Pupils[0]));
    EXPECT_TRUE(Data().GetNamesGrid().IsCellReadOnly(1, 1));
    EXPECT_TRUE(Data().GetFind().isEnabled());
    EXPECT_EQ(Editing(), (std::vector<std::string>{kBack, kMiddle, kFront}));

    // Too small a pane shows only its message.
    m_Frame->show();
    Data().resize(200, 60);
    EXPECT_TRUE(Data().IsTooSmall());
    EXPECT_FALSE(Data().GetContent().isVisibleTo(&Data()));
    Data().resize(700, 300);
    EXPECT_FALSE(Data().IsTooSmall());
}

// A frame made and closed without ever being shown (the program started in
// another mode) keeps no pane sizes, so the photo pane of the next start is
// laid out as on a first run rather than restored empty.
TEST_F(NamesMode, AFrameNeverShownKeepsNoPaneSizes)
{
    WriteProfileString("Group Names Frame\\Split\\", nullptr, nullptr);
    std::make_unique<CGroupNamesFrame>(&m_Doc).reset();
    EXPECT_EQ(GetProfileInt("Group Names Frame\\Split\\", "Row0 Size", -1), UINT(-1));
    CGroupNamesFrame next(&m_Doc);
    next.resize(900, 600);
    next.show();
    QApplication::processEvents();
    EXPECT_GT(next.GetImageView().height(), 0);
}

TEST_F(NamesMode, EditCommandsChangeTheRowsBeingEdited)
{
    struct Case
    {
        const char* name;
        std::function<void()> select;
        UINT command;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"insert",
         [&] { Data().FocusRow(0), Data().FocusPosition(2); },
         ID_NAMES_INSERT_POSITION,
         {"Back row: 0 1 - 2 3 4 5 6 7 8 9", kMiddle, kFront}},
        {"delete two",
         [&] {
             Data().FocusRow(1), Data().SelectPositions({1, 3});
         },
         ID_NAMES_DELETE_POSITION,
         {kBack, "Middle row: 10 12 14 15 16 17 18 19", kFront}},
        {"empty two",
         [&] {
             Data().FocusRow(2), Data().SelectPositions({0, 9});
         },
         ID_NAMES_EMPTY_POSITION,
         {kBack, kMiddle, "Front row: - 21 22 23 24 25 26 27 28 -"}},
        {"name up",
         [&] { Data().FocusRow(0), Data().FocusPosition(1); },
         ID_NAMES_MOVE_NAME_UP,
         {"Back row: 1 0 2 3 4 5 6 7 8 9", kMiddle, kFront}},
        {"name down",
         [&] { Data().FocusRow(0), Data().FocusPosition(8); },
         ID_NAMES_MOVE_NAME_DOWN,
         {"Back row: 0 1 2 3 4 5 6 7 9 8", kMiddle, kFront}},
        {"row down", [&] { Data().FocusRow(0); }, ID_NAMES_MOVE_ROW_DOWN, {kMiddle, kBack, kFront}},
        {"row up", [&] { Data().FocusRow(2); }, ID_NAMES_MOVE_ROW_UP, {kBack, kFront, kMiddle}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        m_Frame->SelectGroup(m_Group4, -1); // drops nothing: nothing was edited there
        m_Frame->SelectGroup(m_Group, -1);
        test.select();
        ASSERT_TRUE(Enabled(test.command));
        EXPECT_TRUE(Run(test.command));
        EXPECT_EQ(Editing(), test.rows);
        // Until written back the job keeps its rows.
        EXPECT_EQ(Stored(), (std::vector<std::string>{kBack, kMiddle, kFront}));
        Data().CommitNames();
        EXPECT_EQ(Stored(), test.rows);
        // Back to the fixture's rows for the next case.
        GroupNames names;
        for (int r = 0; r < kRows; ++r) {
            names.AppendRow(GroupNameRow{kRowCaptions[r], 0, {}});
            for (int i = 0; i < kPerRow; ++i) {
                GroupNameEntry e;
                e.kind = GroupNameEntry::Subject;
                e.subject = m_Pupils[std::size_t(r * kPerRow + i)];
                names.AppendEntry(r, e);
            }
        }
        m_Doc.SetGroupNames(m_Group, names);
    }

    // The end of a row and the top of the list cannot move further.
    Data().FocusRow(0);
    Data().FocusPosition(9);
    EXPECT_FALSE(Enabled(ID_NAMES_MOVE_NAME_DOWN));
    EXPECT_FALSE(Enabled(ID_NAMES_MOVE_ROW_UP));
    // A row with names cannot be removed; emptied and counted to 0 it can.
    EXPECT_FALSE(Enabled(ID_NAMES_REMOVE_ROW));
}

TEST_F(NamesMode, FillAndRemoveRows)
{
    // Two pupils leave the front row; the fill puts them at the end of the
    // back row in the subject order, and a second fill adds nothing.
    Data().FocusRow(2);
    Data().SelectPositions({0, 1});
    ASSERT_TRUE(Run(ID_NAMES_DELETE_POSITION));
    Data().FocusRow(0);
    ASSERT_TRUE(Enabled(ID_NAMES_FILL_ROW));
    ASSERT_TRUE(Run(ID_NAMES_FILL_ROW));
    const SharedStringVector order = m_Doc.Subjects().SortSubjects(
        SharedStringVector(std::vector<std::string>{m_Pupils[20], m_Pupils[21]}), CItemsSort());
    const std::string first = order.GetAt(0) == m_Pupils[20] ? "20 21" : "21 20";
    EXPECT_EQ(Editing(), (std::vector<std::string>{std::string(kBack) + " " + first, kMiddle,
                                                   "Front row: 22 23 24 25 26 27 28 29"}));
    EXPECT_EQ(Data().GetRowsGrid().GetItemText(1, 1), "12");
    const auto before = Editing();
    ASSERT_TRUE(Run(ID_NAMES_FILL_ROW));
    EXPECT_EQ(Editing(), before);

    // Count 0 on a row of empty positions leaves none; then it can go.
    Data().FocusRow(1);
    Data().SelectPositions({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    ASSERT_TRUE(Run(ID_NAMES_EMPTY_POSITION));
    CGridCtrl& rows = Data().GetRowsGrid();
    rows.SetItemText(2, 1, "0");
    Data().OnGridNotify({&rows, CGroupNamesDataView::IDC_ROWS, GN_ENDCHANGE, 2, 1, -1, -1});
    EXPECT_EQ(rows.GetItemText(2, 1), "");
    ASSERT_TRUE(Enabled(ID_NAMES_REMOVE_ROW));
    ASSERT_TRUE(Run(ID_NAMES_REMOVE_ROW));
    EXPECT_EQ(Data().GetWorkingCopy().GetRowCount(), 2);
    EXPECT_EQ(rows.GetRowCount(), 1 + 2);
}

TEST_F(NamesMode, ACountBelowTheLastNameIsRaisedWithABeep)
{
    Data().FocusRow(0);
    Data().SelectPositions({9});
    ASSERT_TRUE(Run(ID_NAMES_EMPTY_POSITION));
    CGridCtrl& rows = Data().GetRowsGrid();
    rows.SetItemText(1, 1, "2");
    Data().OnGridNotify({&rows, CGroupNamesDataView::IDC_ROWS, GN_ENDCHANGE, 1, 1, -1, -1});
    EXPECT_EQ(m_Beeps, 1);
    EXPECT_EQ(rows.GetItemText(1, 1), "9");
    EXPECT_EQ(Editing()[0], "Back row: 0 1 2 3 4 5 6 7 8");
}

// A count beyond the most positions a row holds is bounded as a count below
// the last name is raised: a beep and the count the row really gets.
TEST_F(NamesMode, ACountBeyondTheBoundIsCutToItWithABeep)
{
    CGridCtrl& rows = Data().GetRowsGrid();
    const struct
    {
        const char* typed;
        const char* shown;
        int beeps;
    } cases[] = {
        {"200000", "9999", 1},
        {"99999999999999999999", "9999", 2}, // past every integer type
        {"9999", "9999", 2},
        {"12", "12", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        rows.SetItemText(2, 1, c.typed);
        Data().OnGridNotify({&rows, CGroupNamesDataView::IDC_ROWS, GN_ENDCHANGE, 2, 1, -1, -1});
        EXPECT_EQ(m_Beeps, c.beeps);
        EXPECT_EQ(rows.GetItemText(2, 1), c.shown);
        EXPECT_EQ(Data().GetWorkingCopy().GetEntryCount(1), std::atoi(c.shown));
    }
    // The names stay where they were.
    EXPECT_EQ(Editing()[1], std::string(kMiddle) + " - -");
}

// A count with a minus sign, -0 too, is no count: the row keeps its count
// and its empty positions, with a beep. A plus sign reads as the number.
TEST_F(NamesMode, ACountWithAMinusSignKeepsTheCountWithABeep)
{
    CGridCtrl& rows = Data().GetRowsGrid();
    rows.SetItemText(2, 1, "12");
    Data().OnGridNotify({&rows, CGroupNamesDataView::IDC_ROWS, GN_ENDCHANGE, 2, 1, -1, -1});
    m_Beeps = 0;
    const struct
    {
        const char* typed;
        const char* shown;
        int beeps;
    } cases[] = {{"-3", "12", 1}, {"-0", "12", 2}, {" -12 ", "12", 3}, {"+11", "11", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        rows.SetItemText(2, 1, c.typed);
        Data().OnGridNotify({&rows, CGroupNamesDataView::IDC_ROWS, GN_ENDCHANGE, 2, 1, -1, -1});
        EXPECT_EQ(m_Beeps, c.beeps);
        EXPECT_EQ(rows.GetItemText(2, 1), c.shown);
        EXPECT_EQ(Data().GetWorkingCopy().GetEntryCount(1), std::atoi(c.shown));
    }
    EXPECT_EQ(Editing()[1], std::string(kMiddle) + " -");
}

// A row's Count is a whole-number cell: text that does not read whole as a
// number keeps the count, with a beep, by every road (a paste into the cell,
// a paste or typing into its editor); an emptied Count is 0.
TEST_F(NamesMode, ACountTakesOnlyAWholeNumber)
{
    if (!ShowWithFocus())
        GTEST_SKIP() << "the platform gives no focus";
    CGridCtrl& rows = Data().GetRowsGrid();
    rows.SetBeep([this] { ++m_Beeps; });
    // The middle row: 4 empty positions and no names.
    Data().FocusRow(1);
    Data().SelectPositions({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    ASSERT_TRUE(Run(ID_NAMES_EMPTY_POSITION));
    rows.SetItemText(2, 1, "4");
    Data().OnGridNotify({&rows, CGroupNamesDataView::IDC_ROWS, GN_ENDCHANGE, 2, 1, -1, -1});
    ASSERT_EQ(Editing()[1], "Middle row: - - - -");
    m_Beeps = 0;

    rows.setFocus();
    for (const char* pasted : {"abc", "n/a", "12abc", "1-2", "4.5", "1,234", "1,5", "1e3"}) {
        SCOPED_TRACE(pasted);
        rows.SetFocusCell(2, 1);
        QApplication::clipboard()->setText(pasted);
        const int beeps = m_Beeps;
        rows.OnEditPaste();
        EXPECT_EQ(m_Beeps, beeps + 1);
        EXPECT_EQ(rows.GetItemText(2, 1), "4");
        EXPECT_EQ(Editing()[1], "Middle row: - - - -");
    }
    // Text set in the cell by no editor is held to the same rule.
    rows.SetItemText(2, 1, "n/a");
    Data().OnGridNotify({&rows, CGroupNamesDataView::IDC_ROWS, GN_ENDCHANGE, 2, 1, -1, -1});
    EXPECT_EQ(rows.GetItemText(2, 1), "4");
    EXPECT_EQ(Editing()[1], "Middle row: - - - -");
    QApplication::clipboard()->setText(" 6 ");
    rows.OnEditPaste();
    EXPECT_EQ(rows.GetItemText(2, 1), "6");
    EXPECT_EQ(Editing()[1], "Middle row: - - - - - -");

    // In the editor: pasted or typed, what is not a whole number stays out.
    const auto edit = [&](const std::function<void(QWidget*)>& act) {
        rows.SetFocusCell(2, 1);
        rows.EditCell(2, 1, GVK_LBUTTON);
        QWidget* editor = rows.GetEditor();
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        act(editor);
        QTest::keyClick(editor, Qt::Key_Return);
    };
    const int beeps = m_Beeps;
    edit([](QWidget* editor) {
        QApplication::clipboard()->setText("12abc");
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    });
    EXPECT_EQ(m_Beeps, beeps + 1);
    EXPECT_EQ(rows.GetItemText(2, 1), "6");
    edit([](QWidget* editor) { QTest::keyClicks(editor, "4x"); });
    EXPECT_GT(m_Beeps, beeps + 1);
    EXPECT_EQ(rows.GetItemText(2, 1), "4");
    EXPECT_EQ(Editing()[1], "Middle row: - - - -");
    edit([](QWidget* editor) { QTest::keyClick(editor, Qt::Key_Delete); });
    EXPECT_EQ(rows.GetItemText(2, 1), "");
    EXPECT_EQ(Editing()[1], "Middle row:");
}

// A count dropped on a row's Count cell is taken as a paste of it is: a
// whole number sets the count, other text keeps it, with a beep.
TEST_F(NamesMode, ACountIsTakenByADropAsByAPaste)
{
    m_Frame->show();
    CGridCtrl& rows = Data().GetRowsGrid();
    rows.SetBeep([this] { ++m_Beeps; });
    // The middle row: 4 empty positions and no names.
    Data().FocusRow(1);
    Data().SelectPositions({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    ASSERT_TRUE(Run(ID_NAMES_EMPTY_POSITION));
    rows.SetItemText(2, 1, "4");
    Data().OnGridNotify({&rows, CGroupNamesDataView::IDC_ROWS, GN_ENDCHANGE, 2, 1, -1, -1});
    ASSERT_EQ(Editing()[1], "Middle row: - - - -");
    // Enter, move and drop over the cell, as a drag from another program.
    const auto drop = [&rows](const char* text) {
        QMimeData data;
        data.setText(QString::fromUtf8(text));
        Rect cell;
        rows.GetCellBounds(2, 1, &cell);
        const QPoint at((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, {});
        QApplication::sendEvent(rows.viewport(), &enter);
        QDragMoveEvent move(at, actions, &data, Qt::LeftButton, {});
        QApplication::sendEvent(rows.viewport(), &move);
        if (!move.isAccepted())
            return false;
        QDropEvent dropped(at, actions, &data, Qt::LeftButton, {});
        QApplication::sendEvent(rows.viewport(), &dropped);
        return dropped.isAccepted();
    };
    m_Beeps = 0;
    EXPECT_TRUE(drop("6"));
    EXPECT_EQ(rows.GetItemText(2, 1), "6");
    EXPECT_EQ(Editing()[1], "Middle row: - - - - - -");
    EXPECT_EQ(m_Beeps, 0);
    for (const char* text : {"abc", "1,234", "1,5"}) {
        SCOPED_TRACE(text);
        m_Beeps = 0;
        EXPECT_FALSE(drop(text));
        EXPECT_EQ(m_Beeps, 1);
        EXPECT_EQ(rows.GetItemText(2, 1), "6");
        EXPECT_EQ(Editing()[1], "Middle row: - - - - - -");
    }
    // A count the row puts back after the grid took it (a minus sign), from a
    // widget of this program that proposes a Move, is answered Copy: its
    // source keeps the text. A count taken whole keeps the Move.
    Rect cell;
    rows.GetCellBounds(2, 1, &cell);
    const Point at{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    QMimeData data;
    data.setText(QStringLiteral("-3"));
    m_Beeps = 0;
    EXPECT_EQ(rows.OnDrop(&data, at, Qt::MoveAction), Qt::CopyAction);
    EXPECT_EQ(m_Beeps, 1);
    EXPECT_EQ(rows.GetItemText(2, 1), "6");
    data.setText(QStringLiteral("5"));
    EXPECT_EQ(rows.OnDrop(&data, at, Qt::MoveAction), Qt::MoveAction);
    EXPECT_EQ(rows.GetItemText(2, 1), "5");
}

TEST_F(NamesMode, PlacingByATypedPrefix)
{
    Data().FocusRow(0);
    Data().FocusPosition(10); // the append line
    // Lower case finds the same: the one folder match is chosen at once.
    TypeFind("ort");
    ASSERT_EQ(Data().GetPickIds().size(), 3u); // Ortiz, separator, Ortmann
    EXPECT_EQ(Data().GetPickIds()[0], m_Pupils[1]);
    EXPECT_EQ(Data().GetPickIds()[2], m_Other);
    EXPECT_EQ(Data().GetPickList().GetSelection(), 0);
    PressInFind(Qt::Key_Return);
    // Ortiz stands twice now: placed, with a beep, shown in red.
    EXPECT_EQ(m_Beeps, 1);
    EXPECT_EQ(Editing()[0], std::string(kBack) + " 1");
    EXPECT_EQ(Data().GetRowsGrid().GetItemText(1, 1), "11");
    GridItem twice;
    twice.row = 2;
    twice.column = 1;
    twice.mask = GIM_FGCOLOUR;
    ASSERT_TRUE(Data().GetNamesGrid().GetItem(twice));
    EXPECT_EQ(twice.fgColour, RGB(255, 0, 0));
    EXPECT_EQ(Data().GetNamesGrid().GetFocusCell().row, 12); // the new append line
    EXPECT_EQ(Data().GetFind().text(), "");

    // No folder match and one other: that one is chosen.
    TypeFind("ortm");
    EXPECT_EQ(Data().GetPickList().GetSelection(), 1);
    PressInFind(Qt::Key_Return);
    EXPECT_EQ(Editing()[0], std::string(kBack) + " 1 o");
    // Nothing chosen: a beep and nothing placed.
    TypeFind("zz");
    PressInFind(Qt::Key_Return);
    EXPECT_EQ(m_Beeps, 2);
    // Down skips the separator.
    TypeFind("ort");
    PressInFind(Qt::Key_Down);
    EXPECT_EQ(Data().GetPickIds()[std::size_t(Data().GetPickList().GetSelection())], m_Other);
}

// The names offered do not depend on the group: another group's class
// comes first without the names being made again, and a change of a
// subject's name is found at the next key.
TEST_F(NamesMode, AnotherGroupPutsItsOwnClassFirst)
{
    TypeFind("ort");
    ASSERT_EQ(Data().GetPickIds(), (std::vector<std::string>{m_Pupils[1], "", m_Other}));
    m_Frame->SelectGroup(m_Group4, -1);
    Data().FocusRow(0);
    TypeFind("ort");
    EXPECT_EQ(Data().GetPickIds(), (std::vector<std::string>{m_Other, "", m_Pupils[1]}));
    m_Doc.Subjects().SetSubjectValue(m_Other, "L", Variant("Berg"));
    TypeFind("ort");
    EXPECT_EQ(Data().GetPickIds(), (std::vector<std::string>{"", m_Pupils[1]}));
    m_Frame->SelectGroup(m_Group, -1);
    TypeFind("ber");
    EXPECT_EQ(Data().GetPickIds(), (std::vector<std::string>{"", m_Other}));
}

// Another Via and back finds the same people in the same order, a name
// changed while another field was searched included; the names already
// placed in the group show greyed, the others not.
TEST_F(NamesMode, AnotherViaAndBackFindsTheSameInTheSameOrder)
{
    Data().FocusRow(0);
    Data().FocusPosition(10);
    const auto via = [&](std::int32_t key) {
        Data().GetVia().SelectKey(key);
        Data().OnMenuListNotify(Data().GetVia(), CGroupNamesDataView::IDC_VIA, MLN_SELCHANGE);
    };
    // Listed by their shown texts: Abe Olsen before Ben Ortiz.
    TypeFind("o");
    ASSERT_EQ(Data().GetPickIds(),
              (std::vector<std::string>{m_Pupils[26], m_Pupils[1], "", m_Other}));
    CPickListCtrl& pick = Data().GetPickList();
    EXPECT_TRUE(pick.IsGreyed(0));
    EXPECT_TRUE(pick.IsGreyed(1));
    EXPECT_FALSE(pick.IsGreyed(3)) << "the other class's pupil is not placed";
    via(CGroupNamesDataView::ViaFirstField + 2); // Code
    TypeFind("p2");
    const std::vector<std::string> byCode = Data().GetPickIds();
    ASSERT_EQ(byCode.size(), 12u); // P2 and P20 .. P29, then the separator
    EXPECT_TRUE(byCode.back().empty());
    EXPECT_EQ(byCode[0], m_Pupils[26]); // Abe, Bea, Cai, ...
    // Abe Olsen becomes Cal Olsen: after Ben Ortiz once the names are back.
    m_Doc.Subjects().SetSubjectValue(m_Pupils[26], "N", Variant("Cal"));
    via(CGroupNamesDataView::ViaName);
    TypeFind("o");
    EXPECT_EQ(Data().GetPickIds(),
              (std::vector<std::string>{m_Pupils[1], m_Pupils[26], "", m_Other}));
    via(CGroupNamesDataView::ViaFirstField + 2);
    TypeFind("p2");
    const std::vector<std::string> again = Data().GetPickIds();
    ASSERT_EQ(again.size(), byCode.size());
    EXPECT_EQ(again[0], byCode[1]);
    EXPECT_EQ(again[1], byCode[2]);
    EXPECT_EQ(again[2], m_Pupils[26]); // Bea, Cai, Cal, ...
}

// Names typed on a keyboard without their letters are found: the typed
// beginning matches without case or accents, in the list's own order.
TEST_F(NamesMode, FindingIgnoresAccentsAsWellAsCase)
{
    const auto pupil = [&](const char* first, const char* last) {
        DetailValues values;
        values.SetValue("N", Variant(first));
        values.SetValue("L", Variant(last));
        return m_Doc.Subjects().NewSubject(m_Class4, std::string(first) + " " + last, values);
    };
    const std::string angstrom = pupil("Lars", "Ångström");
    const std::string angel = pupil("Aino", "Angel");
    const std::string oster = pupil("Ole", "Østergaard");
    const std::string emond = pupil("Élise", "Émond");
    Data().FocusRow(0);
    Data().FocusPosition(10);
    const struct
    {
        const char* typed;
        std::vector<std::string> found; // the class's, "", the others'
    } cases[] = {
        {"Ang", {"", angel, angstrom}}, {"ång", {"", angel, angstrom}},
        {"Ost", {"", oster}},           {"Em", {"", emond}},
        {"ÉMO", {"", emond}},           {"Eg", {m_Pupils[11], ""}}, // Egan of the class, not Émond
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TypeFind(c.typed);
        EXPECT_EQ(Data().GetPickIds(), c.found);
    }
    // The one match outside the class is chosen and placed.
    TypeFind("ost");
    PressInFind(Qt::Key_Return);
    EXPECT_EQ(Data().GetWorkingCopy().GetEntry(0, 10).subject.Text(), oster);
}

// Within a run of subject changes (an import) the offered names are not
// gathered again for each new subject but once, at the run's outermost end,
// and then stand as a fresh search would show them.
TEST_F(NamesMode, ARunOfSubjectChangesRefreshesTheOfferedNamesAtItsEnd)
{
    Data().FocusRow(0);
    Data().FocusPosition(10);
    TypeFind("ort");
    const std::vector<std::string> before = Data().GetPickIds();
    m_Doc.FireDocumentEvent(ItemMultipleBeginEvent());
    m_Doc.FireDocumentEvent(ItemMultipleBeginEvent());
    DetailValues values;
    values.SetValue("N", Variant("Otto"));
    values.SetValue("L", Variant("Ortlieb"));
    const std::string added = m_Doc.Subjects().NewSubject(m_Class4, "Otto Ortlieb", values);
    EXPECT_EQ(Data().GetPickIds(), before);
    m_Doc.FireDocumentEvent(ItemMultipleEndEvent());
    EXPECT_EQ(Data().GetPickIds(), before) << "an inner run's end is not the run's";
    m_Doc.FireDocumentEvent(ItemMultipleEndEvent());
    const std::vector<std::string> after = Data().GetPickIds();
    EXPECT_NE(std::find(after.begin(), after.end(), added), after.end());
    TypeFind("");
    TypeFind("ort");
    EXPECT_EQ(Data().GetPickIds(), after);
}

// The mode's keys for cut, copy and paste reach the rows editor, which acts
// on the texts of the grid that has the focus.
TEST_F(NamesMode, ClipboardKeysReachTheRowsEditor)
{
    const std::optional<ui::AcceleratorTable> keys = ui::LoadAccelerators(IDR_MODE_NAMES);
    ASSERT_TRUE(keys.has_value());
    int clipboardKeys = 0;
    for (const ui::Accelerator& key : *keys)
        if (key.id == ID_EDIT_CUT || key.id == ID_EDIT_COPY || key.id == ID_EDIT_PASTE) {
            ++clipboardKeys;
            EXPECT_TRUE(m_Frame->OnCmdMsg(key.id, ui::CommandCode::Query, nullptr)) << key.key;
        }
    EXPECT_EQ(clipboardKeys, 5);

    if (!ShowWithFocus())
        GTEST_SKIP() << "the platform gives no focus";
    Data().FocusRow(0);
    CGridCtrl& rows = Data().GetRowsGrid();
    rows.setFocus();
    ASSERT_TRUE(Run(ID_EDIT_COPY));
    EXPECT_EQ(QApplication::clipboard()->text(), "Back row:\t10");

    CGridCtrl& names = Data().GetNamesGrid();
    names.setFocus();
    QApplication::clipboard()->setText("Guest");
    // A pupil's position takes no text; the append line does.
    names.SetFocusCell(4, 1);
    ASSERT_TRUE(Run(ID_EDIT_PASTE));
    EXPECT_EQ(Editing()[0], kBack);
    names.SetFocusCell(11, 1);
    ASSERT_TRUE(Run(ID_EDIT_PASTE));
    EXPECT_EQ(Editing()[0], std::string(kBack) + " t:Guest");
    EXPECT_EQ(rows.GetItemText(1, 1), "11");
    // Cut takes the text and leaves its position empty.
    QApplication::clipboard()->clear();
    Data().SelectPositions({10});
    ASSERT_TRUE(Run(ID_EDIT_CUT));
    EXPECT_EQ(Editing()[0], std::string(kBack) + " -");
    EXPECT_EQ(QApplication::clipboard()->text(), "Guest");
}

// With the mode's keys on its window, an open cell editor takes its own keys
// first: Escape puts back a name or a row's caption and ends the edit, so
// that nothing typed is stored; with no editor open Escape is the mode's.
TEST_F(NamesMode, EscapeInAnOpenEditorPutsTheTextBack)
{
    ui::QtMenuBar menus(m_Frame.get(), *m_Frame);
    menus.SetAccelerators(ui::LoadAccelerators(IDR_MODE_NAMES).value());
    int undos = 0;
    for (QAction* action : menus.AcceleratorActions())
        if (ui::CommandIdOf(action) == ID_EDIT_UNDO)
            QObject::connect(action, &QAction::triggered, [&undos] { ++undos; });
    if (!ShowWithFocus())
        GTEST_SKIP() << "the platform gives no focus";
    Data().FocusRow(0);
    CGridCtrl& names = Data().GetNamesGrid();
    names.setFocus();
    names.SetFocusCell(11, 1);
    QApplication::clipboard()->setText("Grant");
    ASSERT_TRUE(Run(ID_EDIT_PASTE));
    ASSERT_EQ(Editing()[0], std::string(kBack) + " t:Grant");

    // As a click on the focus cell opens its editor.
    const auto typeAndEscape = [](CGridCtrl& grid, std::int32_t row, std::int32_t column) {
        grid.setFocus();
        grid.SetFocusCell(row, column);
        grid.EditCell(row, column, GVK_LBUTTON);
        QWidget* editor = grid.GetEditor();
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, "WRONG");
        QTest::keyClick(editor, Qt::Key_Escape);
        EXPECT_EQ(grid.GetEditor(), nullptr);
        grid.SetFocusCell(row + 1, column); // another one
    };
    typeAndEscape(names, 11, 1);
    EXPECT_EQ(Editing()[0], std::string(kBack) + " t:Grant");
    CGridCtrl& rows = Data().GetRowsGrid();
    typeAndEscape(rows, 1, 0);
    EXPECT_EQ(Editing()[0], std::string(kBack) + " t:Grant");
    EXPECT_EQ(undos, 0);

    QTest::keyClick(&rows, Qt::Key_Escape);
    EXPECT_EQ(undos, 1);
}

TEST_F(NamesMode, PlacingByInitialsListsOnlyTheClass)
{
    Data().FocusRow(0);
    Data().GetVia().SelectKey(CGroupNamesDataView::ViaInitials);
    Data().OnMenuListNotify(Data().GetVia(), CGroupNamesDataView::IDC_VIA, MLN_SELCHANGE);
    TypeFind("o");
    ASSERT_FALSE(Data().GetPickIds().empty());
    EXPECT_TRUE(Data().GetPickIds().back().empty()); // the separator, nothing after it
}

TEST_F(NamesMode, PlacingByABarcodeScan)
{
    Data().FocusRow(1);
    Data().FocusPosition(0);
    // Another mode active: nothing happens.
    Data().OnBarcode("P5");
    EXPECT_EQ(Editing()[1], kMiddle);
    m_Frame->OnActivateMode();
    Data().OnBarcode("p5");
    EXPECT_EQ(Editing()[1], "Middle row: 5 11 12 13 14 15 16 17 18 19");
    EXPECT_EQ(m_Beeps, 1); // pupil 5 stands twice
    EXPECT_EQ(Data().GetNamesGrid().GetFocusCell().row, 2);
    Data().OnBarcode("nobody");
    EXPECT_EQ(m_Beeps, 2);
    EXPECT_EQ(Editing()[1], "Middle row: 5 11 12 13 14 15 16 17 18 19");
}

TEST_F(NamesMode, EditsReachTheJobAtEachWriteBackPoint)
{
    const auto edit = [&] {
        Data().FocusRow(0);
        Data().FocusPosition(0);
        ASSERT_TRUE(Run(ID_NAMES_MOVE_NAME_DOWN));
    };
    const std::string moved = "Back row: 1 0 2 3 4 5 6 7 8 9";
    const std::string back = "Back row: 0 1 2 3 4 5 6 7 8 9";

    edit();
    m_Frame->SelectGroup(m_Group4, -1); // another group
    EXPECT_EQ(Stored()[0], moved);

    m_Frame->SelectGroup(m_Group, -1);
    edit();
    m_Frame->OnDeactivateMode(); // another mode
    EXPECT_EQ(Stored()[0], back);

    edit();
    ASSERT_TRUE(m_Doc.SaveJob()); // saving freezes the job first
    EXPECT_EQ(Stored()[0], moved);

    edit();
    m_Doc.FireDocumentEvent(PrePrintEvent()); // what a print run fires first
    EXPECT_EQ(Stored()[0], back);

    // An import starts from what was typed.
    edit();
    m_Doc.FireDocumentEvent(GroupNameMultipleBeginEvent());
    EXPECT_EQ(Stored()[0], moved);
    EXPECT_TRUE(Data().GetGroup().empty());
}

// The editor sets its group aside while an import runs and shows it again,
// with the names the import placed, when the import ends; a group removed in
// the meantime is not brought back.
TEST_F(NamesMode, AnImportShowsTheGroupAgainWithTheImportedNames)
{
    struct Restore
    {
        GroupNamesImportSettings saved = GetGroupNamesImportSettings();
        ~Restore() { GetGroupNamesImportSettings() = saved; }
    } restore;
    GroupNamesImportSettings& s = GetGroupNamesImportSettings();
    s = GroupNamesImportSettings();
    s.fileType = 1;
    s.formGroup = 2;
    s.item.number = 1;
    s.row.number = 2;
    s.position.number = 3;
    s.uniqueField = "Code";
    const std::string path = m_Dir.file("names.txt");
    std::ofstream(path) << "P5,1,11\n";

    Data().FocusRow(0);
    Data().FocusPosition(0);
    ASSERT_TRUE(Run(ID_NAMES_MOVE_NAME_DOWN)); // typed before the import
    ui::ModalHook hook{};
    ASSERT_TRUE(ImportGroupNamesFile(m_Doc, path));
    EXPECT_EQ(Data().GetGroup(), m_Group);
    EXPECT_TRUE(Data().GetRowsGrid().isEnabled());
    const std::vector<std::string> expected{"Back row: 1 0 2 3 4 5 6 7 8 9",
                                            "Middle row: 10 11 12 13 14 15 16 17 18 19",
                                            "Front row: 20 21 22 23 24 25 26 27 28 29 5"};
    EXPECT_EQ(Editing(), expected);
    EXPECT_EQ(Stored(), expected);

    m_Doc.FireDocumentEvent(GroupNameMultipleBeginEvent());
    m_Doc.RemoveGroup(m_Group);
    m_Doc.FireDocumentEvent(GroupNameMultipleEndEvent());
    EXPECT_TRUE(Data().GetGroup().empty());
    EXPECT_FALSE(Data().GetRowsGrid().isEnabled());
    EXPECT_TRUE(hook.MessageBoxes().empty());
}

// A save that fails loses nothing typed: the job and the rows being edited
// both keep the edit.
TEST_F(NamesMode, AFailedSaveKeepsTheEdits)
{
    Data().FocusRow(0);
    Data().FocusPosition(0);
    ASSERT_TRUE(Run(ID_NAMES_MOVE_NAME_DOWN));
    const std::string moved = "Back row: 1 0 2 3 4 5 6 7 8 9";
    const int result = testsupport::RunWithFileSizeLimit(2000, [&] {
        ui::ModalHook hook{};
        bool saved = true;
        try {
            saved = m_Doc.SaveJob();
        } catch (const std::exception&) {
            saved = false;
        }
        if (saved)
            return 2;
        return Stored()[0] == moved && Editing()[0] == moved ? 1 : 3;
    });
    EXPECT_EQ(result, 1);
}

TEST_F(NamesMode, ThePhotoStepsThroughTheGroupsImages)
{
    GroupImages images = m_Doc.GetGroup(m_Group).images;
    for (int i = 0; i < 2; ++i) {
        const std::string id =
            m_Doc.Images().StoreNewImage(testsupport::BitmapOf(GroupPhoto()).get(), false, {}).id;
        m_Doc.Images().InsertImage(-1, id, m_Dir.file("more" + std::to_string(i) + ".jpg"), false,
                                   {});
        images.Add(GroupImageEntry{id, {}, {}});
    }
    m_Doc.SetGroupImages(m_Group, images);
    m_Frame->SelectGroup(m_Group, 5);
    EXPECT_EQ(m_Frame->GetImageView().GetIndex(), 2);
    EXPECT_FALSE(Enabled(ID_NAMES_NEXT_GROUP_IMAGE));
    EXPECT_TRUE(Enabled(ID_NAMES_PREVIOUS_GROUP_IMAGE));
    ASSERT_TRUE(Run(ID_NAMES_PREVIOUS_GROUP_IMAGE));
    EXPECT_EQ(m_Frame->GetImageView().GetIndex(), 1);

    // The photo is drawn inside the pane, the caption is the folder path.
    CGroupNamesImageView& view = m_Frame->GetImageView();
    m_Frame->show();
    view.resize(300, 200);

    QImage shot(view.size(), QImage::Format_RGB32);
    view.render(&shot);
    const Rect area = view.PhotoArea({0, 0, 300, 200});
    EXPECT_NE(shot.pixelColor(area.left + area.Width() / 2, area.top + area.Height() / 2),
              QColor(192, 192, 192));
    EXPECT_EQ(m_Doc.Subjects().GetGroupFolderPath(m_Group), "Northfield School, Class 3B");

    m_Doc.RemoveGroup(m_Group);
    EXPECT_TRUE(view.GetGroup().empty());
    EXPECT_TRUE(Data().GetGroup().empty());
    EXPECT_TRUE(m_Frame->GetGroup().empty());
}

TEST_F(NamesMode, TheCopiesDialog)
{
    GroupCopies rule;
    rule.from = 3;
    rule.count = 4;
    rule.extra = 1;
    rule.reserved = 77;
    m_Doc.SetGroupCopies(m_Group, rule);
    const GroupCopies defaults = GetGroupCopiesDefaults();
    RunDialogCommand<CGroupCopiesDlg>(ID_SET_COPIES, [](CGroupCopiesDlg& dialog) {
        EXPECT_TRUE(dialog.GetCount().isEnabled());
        dialog.GetRadio(1).click();
        EXPECT_FALSE(dialog.GetCount().isEnabled());
        EXPECT_EQ(dialog.GetCount().text(), "4");
        dialog.GetExtra().setText("2");
        dialog.GetSaveAsDefault().click();
        EXPECT_TRUE(dialog.isVisible());
        dialog.accept();
    });
    const GroupCopies stored = m_Doc.GetGroup(m_Group).copies;
    EXPECT_EQ(stored.from, 1);
    EXPECT_EQ(stored.count, 4);
    EXPECT_EQ(stored.extra, 2);
    EXPECT_EQ(stored.reserved, 77);
    EXPECT_EQ(GetGroupCopiesDefaults().from, 1);
    EXPECT_EQ(GetGroupCopiesDefaults().reserved, 0);

    // Cancel keeps the rule, and the default saved before.
    RunDialogCommand<CGroupCopiesDlg>(ID_SET_COPIES, [](CGroupCopiesDlg& dialog) {
        dialog.GetRadio(0).click();
        dialog.GetSaveAsDefault().click();
        dialog.reject();
    });
    EXPECT_EQ(m_Doc.GetGroup(m_Group).copies.from, 1);
    EXPECT_EQ(GetGroupCopiesDefaults().from, 0);
    GetGroupCopiesDefaults() = defaults;
}

// The counts are typed as plain digits in every locale: a group separator
// is refused as it is typed, so a thousand copies are never stored as none.
TEST(GroupCopiesDlg, GroupSeparatorsAreRefusedNotReadAsNoCopies)
{
    const struct
    {
        const char* locale;
        const char* count;
        const char* extra;
    } cases[] = {{"en_US", "1,000", "-2,500"}, {"de_DE", "1.000", "-2.500"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        InLocale in(c.locale);
        GroupCopies rule;
        rule.from = 3;
        CGroupCopiesDlg dialog(rule);
        dialog.GetCount().clear();
        dialog.GetExtra().clear();
        QTest::keyClicks(&dialog.GetCount(), c.count);
        QTest::keyClicks(&dialog.GetExtra(), c.extra);
        EXPECT_EQ(dialog.GetCount().text(), "1000");
        EXPECT_EQ(dialog.GetExtra().text(), "-2500");
        dialog.accept();
        EXPECT_EQ(dialog.GetRule().count, 1000);
        EXPECT_EQ(dialog.GetRule().extra, -2500);
    }
    // Five digits can be typed on the way to a count within the range; one
    // above it is refused with its message, not stored as another number.
    std::vector<std::string> boxes;
    ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
        if (const auto* box = std::get_if<ui::MessageBoxQuestion>(&q))
            boxes.push_back(box->text);
        return ui::ModalAnswer{1, {}};
    });
    GroupCopies rule;
    rule.from = 3;
    rule.count = 4;
    CGroupCopiesDlg dialog(rule);
    dialog.GetCount().setText("40000");
    dialog.GetSaveAsDefault().click();
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetRule().count, 4);
    EXPECT_EQ(boxes, std::vector<std::string>(2, "Please enter an integer between 0 and 32767."));

    // A greyed count the user cannot mend keeps the rule's and stops no OK.
    boxes.clear();
    dialog.GetRadio(0).click();
    ASSERT_FALSE(dialog.GetCount().isEnabled());
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetRule().from, 0);
    EXPECT_EQ(dialog.GetRule().count, 4);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(NamesMode, TheGroupSelectDialog)
{
    {
        CGroupImageSelectDlg gone(&m_Doc, "{no such group}");
        EXPECT_TRUE(gone.GetSelectedGroup().empty());
        EXPECT_FALSE(gone.GetOk().isEnabled());
        gone.accept(); // OK by the keyboard does nothing
        EXPECT_EQ(gone.result(), 0);
    }
    {
        CGroupImageSelectDlg noImages(&m_Doc, m_Group4);
        EXPECT_EQ(noImages.GetSelectedGroup(), m_Group4);
        EXPECT_FALSE(noImages.GetImages().isEnabled());
        EXPECT_TRUE(noImages.GetOk().isEnabled());
    }
    // Choosing the other class in the mode shows its rows and photo.
    RunDialogCommand<CGroupImageSelectDlg>(ID_NAMES_SELECT_GROUP, [&](CGroupImageSelectDlg& d) {
        EXPECT_EQ(d.GetSelectedGroup(), m_Group);
        EXPECT_EQ(d.GetImages().GetCellCount(), 1);
        d.OnGroupSelected(m_Group4);
        d.OnDblClick();
    });
    EXPECT_EQ(m_Frame->GetGroup(), m_Group4);
    EXPECT_EQ(Data().GetGroup(), m_Group4);
    EXPECT_EQ(m_Frame->GetImageView().GetGroup(), m_Group4);
    EXPECT_EQ(m_Frame->GetImageView().GetIndex(), -1);
}

TEST_F(NamesMode, TheImportAndExportJoinTheJobsCommands)
{
    RegisterModes();
    for (const UINT id : {ID_IMPORT_GROUP_NAMES, ID_EXPORT_GROUP_NAMES}) {
        const auto& commands = GetDocumentCommands();
        const auto found = std::find_if(commands.begin(), commands.end(),
                                        [id](const DocumentCommand& c) { return c.id == id; });
        ASSERT_NE(found, commands.end()) << id;
        EXPECT_EQ(found->update, DocumentUpdateRule::NeedsJob);
    }
}

} // namespace
