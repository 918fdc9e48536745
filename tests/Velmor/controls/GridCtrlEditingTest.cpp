#include "Velmor/controls/GridCellEditors.h"
#include "Velmor/controls/GridCellTip.h"
#include "Velmor/controls/GridCellValues.h"
#include "Velmor/controls/GridCtrl.h"

#include "GridCtrlFixture.h"
#include "InLocale.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

class GridInputTest : public GridCtrlTest
{
protected:
    // A grid of rows x columns (20 x 50 pixels, one heading row and column)
    // in an owner window that logs what the grid tells it.
    CGridCtrl* Make(int rows, int columns)
    {
        owner = std::make_unique<RecordingOwner>();
        owner->resize(400, 300);
        grid = MakeGrid(rows, columns, QSize(400, 300), owner.get()).release();
        owner->show();
        owner->activateWindow();
        grid->setFocus();
        QApplication::processEvents();
        return grid;
    }
    // A list whose first column is read-only, as a folder column is; its
    // beeps are counted.
    void MakeListWithReadOnlyFirstColumn(int rows, int columns)
    {
        Make(rows, columns);
        grid->SetListMode(true);
        grid->SetBeep([this] { ++beepCount; });
        for (int row = 1; row < rows; ++row)
            grid->SetItemReadOnly(row, 1, true);
    }
    std::vector<std::string>& Log() { return owner->log; }
    // The log without the key notifications.
    std::vector<std::string> Changes() const
    {
        std::vector<std::string> changes;
        for (const std::string& entry : owner->log)
            if (entry.rfind("-105", 0) == 0 || entry.rfind("-106", 0) == 0)
                changes.push_back(entry.substr(0, entry.find(' ', 5)));
        return changes;
    }
    QLineEdit* LineEditor() const { return dynamic_cast<QLineEdit*>(grid->GetEditor()); }
    CGridListEditor* ListEditor() const
    {
        return dynamic_cast<CGridListEditor*>(grid->GetEditor());
    }
    // The item of the open editor's own menu whose text begins so; the
    // menu stays open.
    QAction* EditorMenuItem(const QString& name) const
    {
        QContextMenuEvent open(QContextMenuEvent::Mouse, QPoint(2, 2),
                               LineEditor()->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(LineEditor(), &open);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return nullptr;
        for (QAction* action : menu->actions())
            if (action->text().remove(QLatin1Char('&')).startsWith(name))
                return action;
        return nullptr;
    }
    // Drags the text over the open editor and drops it at the point, as a
    // drag from another program does; whether the drop was taken (and, given
    // action, with what action).
    bool Drop(const QString& text, QPoint at, Qt::DropAction* action = nullptr) const
    {
        QMimeData data;
        data.setText(text);
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, {});
        QApplication::sendEvent(LineEditor(), &enter);
        QDropEvent drop(at, actions, &data, Qt::LeftButton, {});
        QApplication::sendEvent(LineEditor(), &drop);
        if (action)
            *action = drop.dropAction();
        return drop.isAccepted();
    }
    QPoint CentreOf(int row, int column) const
    {
        Rect bounds;
        grid->GetCellBounds(row, column, &bounds);
        return QPoint((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2);
    }
    void Click(int row, int column, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, CentreOf(row, column));
    }
    // Drags the data into the grid, over the cell and drops it there, as a
    // drag from another program does; whether the move and the drop were
    // taken.
    std::pair<bool, bool> DragAndDrop(const QMimeData& data, int row, int column) const
    {
        const QPoint at = CentreOf(row, column);
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, {});
        QApplication::sendEvent(grid->viewport(), &enter);
        QDragMoveEvent move(at, actions, &data, Qt::LeftButton, {});
        QApplication::sendEvent(grid->viewport(), &move);
        if (!move.isAccepted())
            return {false, false};
        QDropEvent drop(at, actions, &data, Qt::LeftButton, {});
        QApplication::sendEvent(grid->viewport(), &drop);
        return {true, drop.isAccepted()};
    }
    // A right click on the cell, scrolled into view, as the mouse gives it.
    void RightClick(int row, int column)
    {
        grid->EnsureVisible(row, column);
        const QPoint at = CentreOf(row, column);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &event);
    }
    // The texts of the row's non-fixed cells.
    std::vector<std::string> Texts(int row) const
    {
        std::vector<std::string> texts;
        for (int column = 1; column < grid->GetColumnCount(); ++column)
            texts.push_back(grid->GetItemText(row, column));
        return texts;
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = {}, QWidget* to = nullptr)
    {
        QTest::keyClick(to ? to : grid, Qt::Key(key), modifiers);
    }

    std::unique_ptr<RecordingOwner> owner;
    CGridCtrl* grid = nullptr; // owned by the owner window
    int beepCount = 0;
};

void SendMouse(QWidget* widget, QEvent::Type type, QPoint point, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, point, widget->mapToGlobal(point),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// What puts new clipboard data for each paste of a table of cases: plain
// text, or every form of data copied before.
std::function<QMimeData*()> PlainText(const char* text)
{
    return [text] {
        auto* data = new QMimeData;
        data->setText(text);
        return data;
    };
}
std::function<QMimeData*()> CopiesOf(const QMimeData& copied)
{
    return [&copied] {
        auto* data = new QMimeData;
        for (const QString& format : copied.formats())
            data->setData(format, copied.data(format));
        return data;
    };
}

} // namespace

TEST_F(GridInputTest, KeysMoveTheFocusSkipHiddenRowsAndShiftExtendsFromTheAnchor)
{
    Make(8, 4);
    grid->SetFocusCell(2, 1);
    grid->SetSelectionAnchor(GridCellRef{2, 1});
    Key(Qt::Key_Down, Qt::ShiftModifier);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(grid->GetFocusCell(), (GridCellRef{4, 1}));
    EXPECT_EQ(grid->GetSelectedCells(), (std::set<GridCellRef>{{2, 1}, {3, 1}, {4, 1}}));
    EXPECT_EQ(grid->GetSelectionAnchor(), (GridCellRef{2, 1}));

    Key(Qt::Key_Up);
    EXPECT_EQ(grid->GetSelectedCells(), (std::set<GridCellRef>{{3, 1}}));
    grid->SetRowHeight(4, 0);
    grid->SetRowHeight(5, 0);
    Key(Qt::Key_Down);
    EXPECT_EQ(grid->GetFocusCell(), (GridCellRef{6, 1}));

    struct Step
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        GridCellRef focus;
    };
    const std::vector<Step> steps = {
        {Qt::Key_Right, {}, {6, 2}},
        {Qt::Key_End, {}, {6, 3}},
        {Qt::Key_Right, {}, {6, 3}},
        {Qt::Key_Tab, {}, {7, 1}},
        {Qt::Key_Tab, Qt::ShiftModifier, {6, 3}},
        {Qt::Key_Home, {}, {6, 1}},
        {Qt::Key_Home, Qt::ControlModifier, {1, 1}},
        {Qt::Key_Left, {}, {1, 1}},
        {Qt::Key_End, Qt::ControlModifier, {7, 1}},
    };
    for (const Step& step : steps) {
        Key(step.key, step.modifiers);
        EXPECT_EQ(grid->GetFocusCell(), step.focus) << step.key;
    }

    // Down on the last row: only the key notification.
    Log().clear();
    Key(Qt::Key_Down);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].substr(0, 4), "-120");
}

TEST_F(GridInputTest, TheTextEditorCommitsOnEnterAndPutsBackOnEscape)
{
    Make(5, 4);
    grid->SetFocusCell(2, 1);
    Key(Qt::Key_7);
    ASSERT_NE(LineEditor(), nullptr);
    EXPECT_EQ(LineEditor()->text(), "7"); // a typed character replaces the text
    Key(Qt::Key_Return, {}, LineEditor());
    EXPECT_EQ(grid->GetEditor(), nullptr);
    EXPECT_EQ(grid->GetItemText(2, 1), "7");
    EXPECT_TRUE(grid->GetModified(2, 1));
    EXPECT_EQ(Changes(), (std::vector<std::string>{"-105 2,1", "-106 2,1"}));

    Key(Qt::Key_F2);
    QTest::keyClicks(LineEditor(), "xyz");
    Key(Qt::Key_Escape, {}, LineEditor());
    EXPECT_EQ(grid->GetItemText(2, 1), "7");

    // The editor widens as text is typed, up to the grid's right edge.
    Key(Qt::Key_F2);
    QTest::keyClicks(LineEditor(), "a longer text");
    EXPECT_GT(LineEditor()->width(), 51);
    QTest::keyClicks(LineEditor(), " and longer still, far beyond the grid's edge");
    EXPECT_EQ(LineEditor()->geometry().right(), grid->viewport()->width() - 1);
    Key(Qt::Key_Escape, {}, LineEditor());

    grid->SetFocusCell(2, 2);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(LineEditor()->text(), "2,");
    grid->EndEditing(); // as a click elsewhere does
    EXPECT_EQ(grid->GetItemText(2, 2), "2,");

    // Started by typing, Right ends the edit and the next cell's edit
    // starts with the key (text selected).
    grid->SetFocusCell(3, 1);
    Key(Qt::Key_A);
    Key(Qt::Key_Right, {}, LineEditor());
    EXPECT_EQ(grid->GetItemText(3, 1), "a");
    EXPECT_EQ(grid->GetFocusCell(), (GridCellRef{3, 2}));
    ASSERT_NE(LineEditor(), nullptr);
    EXPECT_EQ(LineEditor()->selectedText(), "3,2");
    grid->EndEditing();
}

// An open editor takes its own keys before the shortcuts of its window, as
// a mode binds them: Escape puts the text back and ends the edit, the keys
// of either set cut, copy and paste, Alt+Backspace undoes and Ctrl+Y redoes
// in the editor. Without an editor the window's shortcuts act.
TEST_F(GridInputTest, AnOpenEditorTakesItsKeysBeforeTheWindowsShortcuts)
{
    Make(4, 3);
    if (!QTest::qWaitForWindowActive(owner.get()))
        GTEST_SKIP() << "the platform gives no focus";
    std::vector<std::string> ran;
    for (const char* key : {"Esc", "Ctrl+C", "Ctrl+Ins", "Ctrl+V", "Shift+Ins", "Ctrl+X",
                            "Shift+Del", "Alt+Backspace", "Shift+Alt+Backspace", "Ctrl+Z", "Ctrl+Y",
                            "Shift+Ctrl+Z", "Ctrl+A", "Del", "Home", "End"}) {
        auto* action = new QAction(owner.get());
        action->setShortcut(QKeySequence(QString::fromLatin1(key)));
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered, [&ran, key] { ran.push_back(key); });
        owner->addAction(action);
    }
    const auto press = [this](int key, Qt::KeyboardModifiers modifiers = {}) {
        ASSERT_NE(LineEditor(), nullptr);
        QTest::keyClick(LineEditor(), Qt::Key(key), modifiers);
    };

    grid->EditCell(1, 1, GVK_LBUTTON);
    QTest::keyClicks(LineEditor(), "WRONG");
    press(Qt::Key_Escape);
    EXPECT_EQ(LineEditor(), nullptr);
    EXPECT_EQ(grid->GetItemText(1, 1), "1,1");
    EXPECT_FALSE(grid->GetModified(1, 1));

    grid->EditCell(1, 1, GVK_RETURN); // the caret at the end
    QGuiApplication::clipboard()->setText("PASTED");
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(LineEditor()->text(), "1,1PASTED");
    press(Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_EQ(LineEditor()->text(), "1,1");
    press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(LineEditor()->text(), "1,1PASTED");
    press(Qt::Key_Z, Qt::ControlModifier);
    press(Qt::Key_Backspace, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(LineEditor()->text(), "1,1PASTED");
    press(Qt::Key_Home);
    press(Qt::Key_Delete);
    press(Qt::Key_End);
    EXPECT_EQ(LineEditor()->text(), ",1PASTED");
    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), ",1PASTED");
    press(Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(LineEditor()->text(), "");
    press(Qt::Key_Insert, Qt::ShiftModifier);
    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_X, Qt::ControlModifier);
    press(Qt::Key_V, Qt::ControlModifier);
    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(LineEditor()->text(), ",1PASTED");
    EXPECT_EQ(ran, std::vector<std::string>{});
    press(Qt::Key_Escape);

    // No editor open: the window's keys act.
    Key(Qt::Key_Escape);
    Key(Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_EQ(ran, (std::vector<std::string>{"Esc", "Alt+Backspace"}));
}

TEST_F(GridInputTest, NumberFiltersLineBreaksAndTheMouseStartedEditor)
{
    Make(5, 4);
    grid->SetItemKind(1, 1, GCK_INTEGER);
    grid->SetItemKind(1, 2, GCK_REAL, 2);
    grid->SetItemKind(1, 3, GCK_TEXTVALUE);

    grid->EditCell(1, 1, '5');
    QTest::keyClicks(LineEditor(), ".a-");
    EXPECT_EQ(LineEditor()->text(), "5-");
    grid->EndEditing();
    grid->EditCell(1, 2, '1');
    QTest::keyClicks(LineEditor(), ",.5");
    EXPECT_EQ(LineEditor()->text(), "1,.5");
    grid->EndEditing();

    grid->EditCell(1, 3, 'a');
    Key(Qt::Key_Return, Qt::ShiftModifier, LineEditor());
    QTest::keyClicks(LineEditor(), "b");
    Key(Qt::Key_Return, {}, LineEditor());
    EXPECT_EQ(grid->GetItemText(1, 3), "a\rb");

    // The editor's line-break sign typed: a line break where the cell takes
    // them, a blank in plain text.
    const QString pilcrow(QChar(0x00B6));
    const auto typePilcrow = [this, &pilcrow] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_paragraph, Qt::NoModifier, pilcrow);
        QApplication::sendEvent(LineEditor(), &press);
    };
    grid->EditCell(1, 3, 'a');
    typePilcrow();
    QTest::keyClicks(LineEditor(), "b");
    EXPECT_EQ(LineEditor()->text(), "a" + pilcrow + "b");
    grid->EndEditing();
    grid->EditCell(3, 2, 'a');
    typePilcrow();
    QTest::keyClicks(LineEditor(), "b");
    Key(Qt::Key_Return, {}, LineEditor());
    EXPECT_EQ(grid->GetItemText(3, 2), "a b");

    grid->EditCell(2, 1, GVK_LBUTTON);
    Key(Qt::Key_Left, {}, LineEditor());
    ASSERT_NE(LineEditor(), nullptr); // the arrows move the caret
    grid->EndEditing();
    grid->EditCell(2, 2, GVK_SPACE);
    Key(Qt::Key_Return, Qt::ShiftModifier, LineEditor()); // no line breaks in plain text
    EXPECT_EQ(LineEditor(), nullptr);
}

TEST_F(GridInputTest, BoxesToggleWithoutAnEditor)
{
    Make(4, 4);
    grid->SetItemKind(1, 1, GCK_CHECKBOX);
    grid->SetItemKind(1, 2, GCK_PLUSMINUS);
    grid->SetItemKind(1, 3, GCK_CHECKBOX);
    grid->SetItemValue(1, 1, Variant(false));
    grid->SetItemValue(1, 2, Variant(false));

    grid->SetFocusCell(1, 1);
    Key(Qt::Key_F2);
    EXPECT_EQ(grid->GetItemValue(1, 1).boolVal(), VARIANT_TRUE);
    EXPECT_EQ(Changes(), (std::vector<std::string>{"-105 1,1", "-106 1,1"}));
    EXPECT_EQ(grid->GetEditor(), nullptr);

    Log().clear();
    grid->EditCell(1, 3, GVK_SPACE); // empty: nothing
    grid->EditCell(1, 2, '-');       // already false: nothing
    EXPECT_TRUE(Changes().empty());
    grid->EditCell(1, 2, '+');
    EXPECT_EQ(grid->GetItemValue(1, 2).boolVal(), VARIANT_TRUE);
    EXPECT_TRUE(grid->GetModified(1, 2));
    EXPECT_EQ(Changes(), (std::vector<std::string>{"-105 1,2", "-106 1,2"}));

    grid->SetItemReadOnly(1, 1, true);
    Log().clear();
    grid->EditCell(1, 1, GVK_LBUTTON);
    EXPECT_TRUE(Changes().empty());
}

TEST_F(GridInputTest, TheChoiceListCommitsTheChosenValueAndNothingWithoutOne)
{
    Make(4, 3);
    GridChoiceList choices;
    AppendChoiceItem(choices, Variant(std::int32_t(10)), "ten");
    AppendChoiceItem(choices, Variant(std::int32_t(20)), "twenty");
    grid->SetColumnChoices(1, choices);
    for (int row = 1; row <= 2; ++row)
        grid->SetItemKind(row, 1, GCK_CHOICE);
    grid->SetItemValue(1, 1, Variant(std::int32_t(10)));
    grid->SetItemValue(2, 1, Variant(std::int32_t(99))); // not among the choices

    grid->SetFocusCell(1, 1);
    Key(Qt::Key_T);
    EXPECT_EQ(grid->GetEditor(), nullptr); // typing opens no list
    EXPECT_EQ(Changes(), (std::vector<std::string>{"-105 1,1"}));

    Key(Qt::Key_F2);
    CGridListEditor* list = ListEditor();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetSelection(), 0);
    Rect cell;
    grid->GetCellBounds(1, 1, &cell);
    EXPECT_EQ(list->height(), 4 * (cell.Height() + 1));
    Key(Qt::Key_Down, {}, list);
    Key(Qt::Key_Return, {}, list);
    EXPECT_EQ(grid->GetEditor(), nullptr);
    EXPECT_EQ(grid->GetItemValue(1, 1).lVal(), 20);
    EXPECT_EQ(grid->GetItemText(1, 1), "twenty");

    // Ctrl+F2 on a text cell of a column with choices: the list of texts.
    grid->SetFocusCell(3, 1);
    Key(Qt::Key_F2, Qt::ControlModifier);
    ASSERT_NE(ListEditor(), nullptr);
    EXPECT_EQ(ListEditor()->GetSelection(), -1);
    Key(Qt::Key_Down, {}, ListEditor());
    Key(Qt::Key_Tab, {}, ListEditor());
    EXPECT_EQ(grid->GetItemText(3, 1), "ten");
    EXPECT_TRUE(grid->GetItemValue(3, 1).IsEmpty()); // plain text keeps its value apart
    grid->EndEditing();

    // Nothing chosen, then Escape: the cell keeps its value.
    grid->EditCell(2, 1, GVK_LBUTTON);
    ASSERT_NE(ListEditor(), nullptr);
    EXPECT_EQ(ListEditor()->GetSelection(), -1);
    Key(Qt::Key_Escape, {}, ListEditor());
    EXPECT_EQ(grid->GetItemValue(2, 1).lVal(), 99);
    EXPECT_FALSE(grid->GetModified(2, 1));
}

TEST_F(GridInputTest, AmountAndDateEditorsCommitTheCanonicalForm)
{
    InLocale english("en_US");
    Make(4, 3);
    grid->SetItemKind(1, 1, GCK_CURRENCY);
    grid->SetItemKind(1, 2, GCK_DATE);
    grid->SetItemValue(1, 1, Variant::FromCy(CY{15000}));
    grid->SetModified(false);

    grid->EditCell(1, 1, GVK_SPACE);
    ASSERT_NE(LineEditor(), nullptr);
    QTest::keyClicks(LineEditor(), "99");
    Key(Qt::Key_Escape, {}, LineEditor());
    EXPECT_FALSE(grid->GetModified(1, 1));

    grid->EditCell(1, 1, '3');
    Key(Qt::Key_Return, {}, LineEditor());
    EXPECT_EQ(grid->GetItemText(1, 1), FormatCurrency(ParseCurrency("3")));
    EXPECT_EQ(grid->GetItemValue(1, 1).cyVal().int64, 30000);

    grid->EditCell(1, 2, '3');
    QTest::keyClicks(LineEditor(), "/4/2021");
    Key(Qt::Key_Tab, {}, LineEditor());
    EXPECT_EQ(grid->GetItemText(1, 2), FormatShortDate(ParseShortDate("3/4/2021")));
    grid->EndEditing();
}

// A date in the international form is taken in any locale; one that cannot
// be read leaves the cell's date as it was, with a beep; an emptied editor
// empties the cell.
TEST_F(GridInputTest, TheDateEditorTakesYearMonthDayAndKeepsTheDateForNonsense)
{
    InLocale english("en_US");
    Make(4, 3);
    int beeps = 0;
    grid->SetBeep([&beeps] { ++beeps; });
    grid->SetItemKind(1, 1, GCK_DATE);
    const COleDateTime old(2020, 1, 2, 0, 0, 0);
    grid->SetItemValue(1, 1, Variant::FromDate(old.m_dt));
    grid->SetModified(false);
    const auto type = [&](const char* text) {
        grid->EditCell(1, 1, GVK_SPACE);
        ASSERT_NE(LineEditor(), nullptr);
        LineEditor()->setText(QString::fromUtf8(text));
        Key(Qt::Key_Return, {}, LineEditor());
    };

    for (const char* text : {"2013-05-04x", "31/31/2013", "abc"}) {
        type(text);
        EXPECT_EQ(grid->GetItemValue(1, 1).date(), old.m_dt) << text;
        EXPECT_FALSE(grid->GetModified(1, 1)) << text;
    }
    EXPECT_EQ(beeps, 3);

    type("2013-05-04");
    EXPECT_EQ(grid->GetItemText(1, 1), "5/4/2013");
    EXPECT_EQ(grid->GetItemValue(1, 1).date(), COleDateTime(2013, 5, 4, 0, 0, 0).m_dt);
    type(" ");
    EXPECT_EQ(grid->GetItemText(1, 1), "");
    EXPECT_EQ(grid->GetItemValue(1, 1).vt(), VT_EMPTY);
    EXPECT_EQ(beeps, 3);
}

// The menu key (a context-menu event of the keyboard) and Shift+F10 open
// the menu below the focus cell and leave the selection as it stands.
TEST_F(GridInputTest, TheKeyboardsContextMenuActsOnTheSelectionAtTheFocusCell)
{
    Make(12, 3);
    grid->SetListMode(true);
    std::vector<QPoint> opened;
    grid->SetContextMenuHandler([&opened](const QPoint& global) { opened.push_back(global); });
    Click(2, 1);
    ASSERT_EQ(grid->GetSelectedRows(), (std::set<std::int32_t>{2}));
    Rect focus;
    ASSERT_TRUE(grid->GetCellBounds(2, 1, &focus));
    const QPoint below = grid->viewport()->mapToGlobal(QPoint(focus.left, focus.bottom));

    // Qt gives the middle of the grid, over row 7.
    const QPoint middle(grid->width() / 2, grid->height() / 2);
    QContextMenuEvent key(QContextMenuEvent::Keyboard, middle, grid->mapToGlobal(middle));
    QApplication::sendEvent(grid, &key);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.back(), below);
    EXPECT_EQ(grid->GetSelectedRows(), (std::set<std::int32_t>{2}));
    EXPECT_EQ(grid->GetFocusCell(), (GridCellRef{2, 1}));

    Key(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened.back(), below);
    EXPECT_EQ(grid->GetSelectedRows(), (std::set<std::int32_t>{2}));
    Key(Qt::Key_F10);
    EXPECT_EQ(opened.size(), 2u);

    // A row chosen by its heading: below the row's first cell.
    Click(5, 0);
    ASSERT_EQ(grid->GetSelectedRows(), (std::set<std::int32_t>{5}));
    ASSERT_TRUE(grid->GetCellBounds(5, 1, &focus));
    QApplication::sendEvent(grid, &key);
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened.back(), grid->viewport()->mapToGlobal(QPoint(focus.left, focus.bottom)));
    EXPECT_EQ(grid->GetSelectedRows(), (std::set<std::int32_t>{5}));

    // A right click still selects the row under the mouse.
    const QPoint at = CentreOf(7, 1);
    QContextMenuEvent mouse(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &mouse);
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_EQ(grid->GetSelectedRows(), (std::set<std::int32_t>{7}));
}

// A row chosen by its heading takes the paste from its first cell on, not
// the top-left cell of the grid; rows a list copied whole go back column by
// column, wherever in the row the focus stands.
TEST_F(GridInputTest, PastesIntoAListLandInTheChosenRow)
{
    Make(6, 4);
    grid->SetListMode(true);
    Click(4, 0);
    ASSERT_EQ(grid->GetSelectedRows(), (std::set<std::int32_t>{4}));
    QGuiApplication::clipboard()->setText("p\tq");
    grid->OnEditPaste();
    EXPECT_EQ(grid->GetItemText(4, 1), "p");
    EXPECT_EQ(grid->GetItemText(4, 2), "q");
    EXPECT_EQ(grid->GetItemText(1, 1), "1,1");

    Click(2, 2);
    grid->OnEditCopy();
    Click(5, 3);
    ASSERT_EQ(grid->GetFocusCell(), (GridCellRef{5, 3}));
    grid->OnEditPaste();
    for (const int column : {1, 2, 3})
        EXPECT_EQ(grid->GetItemText(5, column), "2," + std::to_string(column));
}

// A row chosen by its heading takes a paste from its first editable cell on,
// past a read-only first column; whole rows, the grid's own or a spreadsheet
// line with a field for every column, land from the row's first cell on.
TEST_F(GridInputTest, PastesAtARowChosenByItsHeadingSkipItsReadOnlyFirstColumn)
{
    MakeListWithReadOnlyFirstColumn(6, 5);
    Click(2, 1);
    const std::unique_ptr<QMimeData> ownRows = grid->CopyTextFromGrid(); // row 2 whole
    const struct
    {
        const char* name;
        std::function<QMimeData*()> data;
        std::vector<std::string> row4;
    } cases[] = {
        {"spreadsheet cells", PlainText("Fox, Jr.\t\tG-77\n"), {"4,1", "Fox, Jr.", "", "G-77"}},
        {"an editor's text",
         [] { return CGridCtrl::CopyCellText("Fox, Jr.").release(); },
         {"4,1", "Fox, Jr.", "4,3", "4,4"}},
        {"a spreadsheet row", PlainText("Folder\tGray\tAnn\t6C\n"), {"4,1", "Gray", "Ann", "6C"}},
        {"the grid's own row", CopiesOf(*ownRows), {"4,1", "2,2", "2,3", "2,4"}},
    };
    for (const auto& paste : cases) {
        SCOPED_TRACE(paste.name);
        for (int column = 1; column < 5; ++column)
            grid->SetItemText(4, column, ("4," + std::to_string(column)).c_str());
        Click(4, 0);
        ASSERT_EQ(grid->GetSelectedRows(), (std::set<std::int32_t>{4}));
        QGuiApplication::clipboard()->setMimeData(paste.data());
        grid->OnEditPaste();
        EXPECT_EQ(Texts(4), paste.row4);
        EXPECT_EQ(Texts(1), (std::vector<std::string>{"1,1", "1,2", "1,3", "1,4"}));
    }
    EXPECT_EQ(beepCount, 0);
}

// In a list, a paste at a cell that takes nothing (the read-only first
// column, the first cell a user sees in the row) goes as a paste at the row
// chosen by its heading: from the first editable cell to its right, whole
// rows from the row's first cell. A spreadsheet line with a field for each
// column that has a heading is a whole row too. At an editable focus cell a
// paste goes from that cell, and a grid of cells keeps its read-only cells.
// A drop on the row's heading, on the read-only cell or on an editable cell
// goes as the paste there.
TEST_F(GridInputTest, APasteAtAListsReadOnlyCellGoesAsAtItsRow)
{
    // Column 1 read-only, as a folder column; 5 read-only without a heading.
    MakeListWithReadOnlyFirstColumn(6, 6);
    grid->EnableDragAndDrop(true);
    grid->SetItemText(0, 5, "");
    for (int row = 1; row < 6; ++row)
        grid->SetItemReadOnly(row, 5, true);
    grid->SetContextMenuHandler([this](const QPoint&) { grid->OnEditPaste(); });
    Click(2, 0);
    const std::unique_ptr<QMimeData> ownRow = grid->CopyTextFromGrid(); // row 2 whole
    const struct
    {
        const char* name;
        std::function<QMimeData*()> data;
        std::vector<std::string> atRow;  // at the heading or a read-only cell
        std::vector<std::string> atCell; // at the editable cell (4, 2)
    } cases[] = {
        {"spreadsheet cells",
         PlainText("Fox, Jr.\t\tG-77\n"),
         {"4,1", "Fox, Jr.", "", "G-77", "4,5"},
         {"4,1", "Fox, Jr.", "", "G-77", "4,5"}},
        {"a row of the columns with a heading",
         PlainText("3B\tSheet6\tSix\t1106\n"),
         {"4,1", "Sheet6", "Six", "1106", "4,5"},
         {"4,1", "3B", "Sheet6", "Six", "4,5"}},
        {"a row of every column",
         PlainText("3B\tSheet6\tSix\t1106\tend\n"),
         {"4,1", "Sheet6", "Six", "1106", "4,5"},
         {"4,1", "3B", "Sheet6", "Six", "4,5"}},
        {"the grid's own row",
         CopiesOf(*ownRow),
         {"4,1", "2,2", "2,3", "2,4", "4,5"},
         {"4,1", "2,2", "2,3", "2,4", "4,5"}},
    };
    const struct
    {
        const char* name;
        std::function<void()> paste;
        bool atCell;
    } roads[] = {
        {"the row's heading clicked",
         [this] {
             Click(4, 0);
             grid->OnEditPaste();
         },
         false},
        {"the read-only cell clicked",
         [this] {
             Click(4, 1);
             ASSERT_EQ(grid->GetFocusCell(), (GridCellRef{4, 1}));
             grid->OnEditPaste();
         },
         false},
        {"the menu of the read-only cell", [this] { RightClick(4, 1); }, false},
        {"an editable cell clicked",
         [this] {
             Click(4, 2);
             grid->OnEditPaste();
         },
         true},
        {"a drop on the row's heading",
         [this] {
             EXPECT_EQ(DragAndDrop(*QGuiApplication::clipboard()->mimeData(), 4, 0),
                       std::make_pair(true, true));
         },
         false},
        {"a drop on the read-only cell",
         [this] {
             EXPECT_EQ(DragAndDrop(*QGuiApplication::clipboard()->mimeData(), 4, 1),
                       std::make_pair(true, true));
         },
         false},
        {"a drop on an editable cell",
         [this] {
             EXPECT_EQ(DragAndDrop(*QGuiApplication::clipboard()->mimeData(), 4, 2),
                       std::make_pair(true, true));
         },
         true},
    };
    for (const auto& road : roads) {
        for (const auto& paste : cases) {
            SCOPED_TRACE(std::string(road.name) + ", " + paste.name);
            for (int column = 1; column < 6; ++column)
                grid->SetItemText(4, column, ("4," + std::to_string(column)).c_str());
            grid->ClearSelection();
            QGuiApplication::clipboard()->setMimeData(paste.data());
            road.paste();
            EXPECT_EQ(Texts(4), road.atCell ? paste.atCell : paste.atRow);
            EXPECT_EQ(Texts(3), (std::vector<std::string>{"3,1", "3,2", "3,3", "3,4", "3,5"}));
        }
    }
    EXPECT_EQ(beepCount, 0);

    // Nothing editable to the right of the cell: nothing lands.
    Click(4, 5);
    QGuiApplication::clipboard()->setText("z");
    grid->OnEditPaste();
    EXPECT_EQ(beepCount, 1);
    EXPECT_EQ(Texts(4), (std::vector<std::string>{"4,1", "2,2", "2,3", "2,4", "4,5"}));

    // A grid of cells passes its read-only cells over from the focus cell.
    grid->SetListMode(false);
    grid->SetFocusCell(3, 1);
    QGuiApplication::clipboard()->setText("a\tb");
    grid->OnEditPaste();
    EXPECT_EQ(Texts(3), (std::vector<std::string>{"3,1", "b", "3,3", "3,4", "3,5"}));

    // The columns with a heading make a whole row only as the leading ones: with
    // a column without a heading among them, a line of as many fields goes
    // from the row's first editable cell, each field in the column it was
    // copied beside.
    grid->SetListMode(true);
    grid->SetItemText(0, 3, "");
    Click(3, 0);
    QGuiApplication::clipboard()->setText("a\tb\tc\n");
    grid->OnEditPaste();
    EXPECT_EQ(Texts(3), (std::vector<std::string>{"3,1", "a", "b", "c", "3,5"}));
}

// A right click on a row's heading chooses that row as a left click on the
// heading does, so that the menu's Paste lands there and not in the row
// chosen before; on a row already chosen the choice stays and the focus
// moves to that row, without a column. A column's heading changes nothing.
TEST_F(GridInputTest, ARightClickOnARowHeadingChoosesThatRow)
{
    MakeListWithReadOnlyFirstColumn(20, 4);
    int menus = 0;
    bool paste = true;
    grid->SetContextMenuHandler([&](const QPoint&) {
        ++menus;
        if (paste)
            grid->OnEditPaste();
    });
    Click(3, 2);
    QGuiApplication::clipboard()->setText("PASTED\tX");
    RightClick(16, 0);
    ASSERT_EQ(menus, 1);
    EXPECT_EQ(grid->GetSelectedRows(), (std::set<std::int32_t>{16}));
    EXPECT_EQ(grid->GetFocusCell(), (GridCellRef{16, -1}));
    EXPECT_EQ(Texts(16), (std::vector<std::string>{"16,1", "PASTED", "X"}));
    EXPECT_EQ(Texts(3), (std::vector<std::string>{"3,1", "3,2", "3,3"}));

    grid->EnsureVisible(5, 0);
    Click(5, 0);
    Click(8, 0, Qt::ShiftModifier);
    ASSERT_EQ(grid->GetSelectedRows(), (std::set<std::int32_t>{5, 6, 7, 8}));
    QGuiApplication::clipboard()->setText("Again");
    RightClick(7, 0);
    EXPECT_EQ(grid->GetSelectedRows(), (std::set<std::int32_t>{5, 6, 7, 8}));
    EXPECT_EQ(grid->GetFocusCell(), (GridCellRef{7, -1}));
    EXPECT_EQ(grid->GetItemText(7, 2), "Again");
    EXPECT_EQ(grid->GetItemText(5, 2), "5,2");
    EXPECT_EQ(grid->GetItemText(8, 2), "8,2");

    paste = false;
    RightClick(0, 2);
    RightClick(0, 0);
    EXPECT_EQ(menus, 4);
    EXPECT_EQ(grid->GetSelectedRows(), (std::set<std::int32_t>{5, 6, 7, 8}));
    EXPECT_EQ(grid->GetFocusCell(), (GridCellRef{7, -1}));

    // A grid of cells chooses the row's cells.
    grid->SetListMode(false);
    grid->EnsureVisible(2, 2);
    Click(2, 2);
    RightClick(4, 0);
    EXPECT_EQ(grid->GetSelectionBounds(), (GridCellRange{4, 1, 4, 3}));
    EXPECT_EQ(grid->GetFocusCell(), (GridCellRef{4, -1}));
    EXPECT_EQ(beepCount, 0);
}

// A right click on a cell inside the choice keeps the choice and moves the
// focus to that cell, so that the menu's Paste starts where the user
// pointed; a list's cell that cannot be edited gives the focus to its row,
// without a column, as the row's heading does. Copy still takes the choice.
TEST_F(GridInputTest, ARightClickInsideTheChoiceMovesTheFocusThere)
{
    MakeListWithReadOnlyFirstColumn(20, 4);
    std::function<void()> menu = [this] { grid->OnEditPaste(); };
    grid->SetContextMenuHandler([&menu](const QPoint&) { menu(); });
    const std::set<std::int32_t> chosen{5, 6, 7, 8};
    grid->EnsureVisible(5, 0);
    Click(5, 0);
    Click(8, 0, Qt::ShiftModifier);
    ASSERT_EQ(grid->GetSelectedRows(), chosen);

    QGuiApplication::clipboard()->setText("PASTED\tX");
    RightClick(6, 1);
    EXPECT_EQ(grid->GetSelectedRows(), chosen);
    EXPECT_EQ(grid->GetFocusCell(), (GridCellRef{6, -1}));
    EXPECT_EQ(Texts(6), (std::vector<std::string>{"6,1", "PASTED", "X"}));
    EXPECT_EQ(Texts(8), (std::vector<std::string>{"8,1", "8,2", "8,3"}));

    QGuiApplication::clipboard()->setText("Y");
    RightClick(7, 3);
    EXPECT_EQ(grid->GetSelectedRows(), chosen);
    EXPECT_EQ(grid->GetFocusCell(), (GridCellRef{7, 3}));
    EXPECT_EQ(Texts(7), (std::vector<std::string>{"7,1", "7,2", "Y"}));
    EXPECT_EQ(Texts(8), (std::vector<std::string>{"8,1", "8,2", "8,3"}));

    menu = [this] { grid->OnEditCopy(); };
    RightClick(6, 2);
    EXPECT_EQ(grid->GetFocusCell(), (GridCellRef{6, 2}));
    EXPECT_EQ(QGuiApplication::clipboard()->text().count(QLatin1Char('\n')), 3);

    // One row chosen by a click on one cell, the menu opened on another.
    menu = [this] { grid->OnEditPaste(); };
    grid->EnsureVisible(14, 2);
    Click(14, 2);
    QGuiApplication::clipboard()->setText("NEWID");
    RightClick(14, 3);
    EXPECT_EQ(Texts(14), (std::vector<std::string>{"14,1", "14,2", "NEWID"}));

    // A grid of cells likewise.
    grid->SetListMode(false);
    grid->EnsureVisible(2, 1);
    Click(2, 2);
    Click(3, 3, Qt::ShiftModifier);
    ASSERT_EQ(grid->GetSelectionBounds(), (GridCellRange{2, 2, 3, 3}));
    QGuiApplication::clipboard()->setText("Z");
    RightClick(3, 2);
    EXPECT_EQ(grid->GetSelectionBounds(), (GridCellRange{2, 2, 3, 3}));
    EXPECT_EQ(grid->GetFocusCell(), (GridCellRef{3, 2}));
    EXPECT_EQ(grid->GetItemText(3, 2), "Z");
    EXPECT_EQ(grid->GetItemText(2, 2), "2,2");
    EXPECT_EQ(beepCount, 0);
}

// Rows chosen and no focus cell (the focus row taken out of the choice with
// Ctrl): a list pastes into its chosen row nearest the top, never the first
// row in view; with no row chosen it pastes nothing and beeps.
TEST_F(GridInputTest, WithoutAFocusCellAListPastesIntoItsTopChosenRow)
{
    MakeListWithReadOnlyFirstColumn(12, 4);
    Click(7, 0);
    Click(4, 0, Qt::ControlModifier);
    Click(9, 0, Qt::ControlModifier);
    Click(9, 0, Qt::ControlModifier);
    ASSERT_EQ(grid->GetSelectedRows(), (std::set<std::int32_t>{4, 7}));
    ASSERT_EQ(grid->GetFocusCell(), (GridCellRef{-1, -1}));
    QGuiApplication::clipboard()->setText("PASTED\tX\r\nnext\r\n");
    grid->OnEditPaste();
    EXPECT_EQ(grid->GetItemText(4, 2), "PASTED");
    EXPECT_EQ(grid->GetItemText(4, 3), "X");
    EXPECT_EQ(grid->GetItemText(5, 2), "next");
    EXPECT_EQ(grid->GetItemText(1, 2), "1,2");
    EXPECT_EQ(grid->GetItemText(7, 2), "7,2");
    EXPECT_EQ(beepCount, 0);

    grid->ClearSelection();
    Log().clear();
    grid->OnEditPaste();
    EXPECT_EQ(beepCount, 1);
    EXPECT_TRUE(Changes().empty());
    EXPECT_EQ(grid->GetItemText(1, 2), "1,2");
}

// A paste or a drop that reaches the append row makes a real row of it for
// each line, with a new empty append row below, as an edit of it does; a
// line that changes nothing there adds no row.
TEST_F(GridInputTest, LinesPastedIntoTheAppendRowEachAddARow)
{
    Make(3, 3);
    grid->SetAppendRow(true);
    grid->SetFocusCell(2, 1);
    QGuiApplication::clipboard()->setText("A1\tB1\r\nA2\tB2\r\nA3\tB3\r\n");
    grid->OnEditPaste();
    EXPECT_EQ(grid->GetRowCount(false), 5);
    EXPECT_EQ(grid->GetRowCount(true), 6);
    for (int row = 2; row < 5; ++row) {
        EXPECT_EQ(grid->GetItemText(row, 1), "A" + std::to_string(row - 1));
        EXPECT_EQ(grid->GetItemText(row, 2), "B" + std::to_string(row - 1));
    }
    EXPECT_EQ(grid->GetItemText(5, 1), "");
    EXPECT_EQ(grid->GetItemText(5, 2), "");

    grid->EnableDragAndDrop(true);
    QMimeData text;
    text.setText("d1\n\nd2");
    const Point cell{CentreOf(5, 2).x(), CentreOf(5, 2).y()};
    ASSERT_EQ(grid->OnDragOver(&text, {}, cell, nullptr), Qt::CopyAction);
    EXPECT_EQ(grid->OnDrop(&text, cell, Qt::CopyAction), Qt::CopyAction);
    EXPECT_EQ(grid->GetRowCount(false), 7);
    EXPECT_EQ(grid->GetItemText(5, 2), "d1");
    EXPECT_EQ(grid->GetItemText(6, 2), "d2");
    EXPECT_EQ(grid->GetItemText(7, 2), "");
    EXPECT_EQ(grid->GetRowCount(true), 8);
}

TEST_F(GridInputTest, TabAfterChangingTheAppendRowAddsARowAndEditsOn)
{
    Make(3, 3);
    grid->SetAppendRow(true);
    ASSERT_EQ(grid->GetRowCount(true), 4);
    grid->SetFocusCell(3, 2);
    Key(Qt::Key_N);
    Key(Qt::Key_Tab, {}, LineEditor());
    EXPECT_EQ(grid->GetItemText(3, 2), "n");
    EXPECT_EQ(grid->GetRowCount(true), 5);
    EXPECT_EQ(grid->GetFocusCell(), (GridCellRef{4, 1}));
    EXPECT_NE(LineEditor(), nullptr);
    grid->EndEditing();

    // Read-only cells are passed over by the key that ended the edit.
    grid->SetItemReadOnly(1, 2, true);
    grid->SetFocusCell(1, 1);
    grid->EditCell(1, 1, GVK_SPACE);
    Key(Qt::Key_Right, {}, LineEditor());
    EXPECT_EQ(grid->GetFocusCell(), (GridCellRef{1, 2})); // nothing beyond it
    EXPECT_EQ(grid->GetEditor(), nullptr);
}

TEST_F(GridInputTest, ClicksSelectAndAClickOnTheFocusCellEdits)
{
    Make(6, 5);
    grid->SetDlgCtrlID(41);
    Click(2, 2);
    EXPECT_EQ(grid->GetFocusCell(), (GridCellRef{2, 2}));
    EXPECT_EQ(grid->GetSelectedCells(), (std::set<GridCellRef>{{2, 2}}));
    EXPECT_EQ(Log().front(), "-2 2,2 -1,-1");
    EXPECT_TRUE(owner->commands.empty()); // posted, after the click
    QApplication::processEvents();
    EXPECT_EQ(owner->commands, (std::vector<std::int32_t>{41}));

    Click(3, 3, Qt::ShiftModifier);
    EXPECT_EQ(grid->GetSelectedCells(), (std::set<GridCellRef>{{2, 2}, {2, 3}, {3, 2}, {3, 3}}));
    Click(1, 1, Qt::ControlModifier);
    EXPECT_EQ(grid->GetSelectedCells().size(), 5u);
    Click(4, 1);
    EXPECT_EQ(grid->GetSelectedCells(), (std::set<GridCellRef>{{4, 1}}));

    Click(0, 2); // headings take no clicks unless they sort
    EXPECT_EQ(grid->GetSelectionBounds(), (GridCellRange{4, 1, 4, 1}));
    grid->SetSortOnHeadingClick(true);
    Click(0, 2); // outside list mode a heading selects its column
    EXPECT_EQ(grid->GetSelectionBounds(), (GridCellRange{1, 2, 5, 2}));
    Click(3, 0); // a fixed column its row
    EXPECT_EQ(grid->GetSelectionBounds(), (GridCellRange{3, 1, 3, 4}));

    Click(2, 2);
    EXPECT_EQ(grid->GetEditor(), nullptr);
    Click(2, 2);
    EXPECT_NE(LineEditor(), nullptr);
    Click(4, 4); // commits the editor
    EXPECT_EQ(grid->GetEditor(), nullptr);
    QApplication::processEvents();

    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, CentreOf(4, 4));
    EXPECT_NE(LineEditor(), nullptr);
    grid->EndEditing();
    grid->SetItemReadOnly(3, 3, true);
    Log().clear();
    // A double click arrives as a press, a release, and the double click.
    Click(3, 3);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, CentreOf(3, 3));
    EXPECT_EQ(grid->GetEditor(), nullptr);
    EXPECT_TRUE(Changes().empty());
}

TEST_F(GridInputTest, LeavingTheWindowWithTheButtonDownStartsADrag)
{
    Make(5, 4);
    QWidget* view = grid->viewport();
    SendMouse(view, QEvent::MouseButtonPress, CentreOf(2, 2), Qt::LeftButton);
    SendMouse(view, QEvent::MouseMove, CentreOf(3, 3), Qt::LeftButton);
    EXPECT_EQ(grid->GetSelectedCells(), (std::set<GridCellRef>{{2, 2}})); // no change inside
    EXPECT_EQ(grid->GetFocusCell(), (GridCellRef{2, 2}));
    Log().clear();
    SendMouse(view, QEvent::MouseMove, QPoint(-5, 40), Qt::LeftButton);
    EXPECT_EQ(grid->GetMouseMode(), MOUSE_PREPARE_DRAG);
    EXPECT_TRUE(Log().empty()); // dragging is off
    grid->EnableDragAndDrop(true);
    SendMouse(view, QEvent::MouseMove, QPoint(-5, 40), Qt::LeftButton);
    EXPECT_EQ(Log(), (std::vector<std::string>{"-109 2,2 -1,-1"}));
    SendMouse(view, QEvent::MouseButtonRelease, QPoint(-5, 40), Qt::NoButton);
}

TEST_F(GridInputTest, CtrlClickTakesASelectedRowOutOfAList)
{
    Make(6, 3);
    grid->SetListMode(true);
    Click(2, 1);
    Click(4, 1, Qt::ShiftModifier);
    EXPECT_EQ(grid->GetSelectedRows(), (std::set<std::int32_t>{2, 3, 4}));
    Log().clear();
    Click(3, 1, Qt::ControlModifier);
    EXPECT_EQ(grid->GetSelectedRows(), (std::set<std::int32_t>{2, 4}));
    const std::vector<std::string> expected = {"-2 3,1 -1,-1", "-123 3,-1 -1,-1", "-124 3,-1 -1,-1",
                                               "-126 -1,-1 -1,-1"};
    EXPECT_EQ(Log(), expected);
}

TEST_F(GridInputTest, DraggingADividerSizesTheColumnAndADoubleClickFitsIt)
{
    Make(4, 4);
    grid->SetColumnResize(true);
    QWidget* view = grid->viewport();
    // The divider between columns 1 and 2 is at x = 100; pressing just right
    // of it sizes column 1.
    const QPoint press(101, 10);
    SendMouse(view, QEvent::MouseMove, press, Qt::NoButton);
    EXPECT_EQ(grid->GetMouseMode(), MOUSE_OVER_COL_DIVIDE);
    SendMouse(view, QEvent::MouseButtonPress, press, Qt::LeftButton);
    EXPECT_EQ(grid->GetMouseMode(), MOUSE_SIZING_COL);
    SendMouse(view, QEvent::MouseMove, QPoint(130, 10), Qt::LeftButton);
    SendMouse(view, QEvent::MouseButtonRelease, QPoint(130, 10), Qt::NoButton);
    EXPECT_EQ(grid->GetColumnWidth(1), 80);
    EXPECT_EQ(grid->GetMouseMode(), MOUSE_NOTHING);

    grid->SetItemText(2, 1, "a much longer text than fits");
    SendMouse(view, QEvent::MouseMove, QPoint(131, 10), Qt::NoButton);
    QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(131, 10));
    EXPECT_EQ(grid->GetColumnWidth(1), grid->GetCellExtent(2, 1).cx + 2);
}

TEST_F(GridInputTest, AHeadingClickInAListSortsAndASecondReverses)
{
    Make(4, 3);
    grid->SetListMode(true);
    grid->SetSortOnHeadingClick(true);
    grid->SetItemText(1, 1, "b");
    grid->SetItemText(2, 1, "c");
    grid->SetItemText(3, 1, "a");
    Click(0, 1);
    EXPECT_EQ(grid->GetItemText(1, 1), "a");
    EXPECT_EQ(grid->GetItemText(3, 1), "c");
    Click(0, 1);
    EXPECT_EQ(grid->GetItemText(1, 1), "c");
    grid->SetColumnFlags(2, GCF_NOHEADINGSORT);
    Click(0, 2);
    EXPECT_EQ(grid->GetSortColumn(), 1);
}

TEST_F(GridInputTest, ABlockGoesBetweenTwoGridsAndTextEditorLinesPaste)
{
    Make(4, 4);
    grid->SetSelectedRange(GridCellRange{1, 1, 2, 2});
    grid->OnEditCopy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "1,1\t1,2\n2,1\t2,2");

    // The grid's own copy pastes back as it was, commas included.
    auto other = MakeGrid(5, 5, QSize(300, 200));
    int beeps = 0;
    other->SetBeep([&beeps] { ++beeps; });
    other->SetFocusCell(2, 2);
    other->OnEditPaste();
    EXPECT_EQ(other->GetItemText(2, 2), "1,1");
    EXPECT_EQ(other->GetItemText(2, 3), "1,2");
    EXPECT_EQ(other->GetItemText(3, 2), "2,1");
    EXPECT_EQ(other->GetItemText(3, 3), "2,2");

    QGuiApplication::clipboard()->setText("x\r\ny\r\n");
    other->SetFocusCell(-1, -1);
    other->OnEditPaste(); // at the top-left non-fixed cell
    EXPECT_EQ(other->GetItemText(1, 1), "x");
    EXPECT_EQ(other->GetItemText(2, 1), "y");

    // A spreadsheet's row: a comma within a value, an empty value.
    QGuiApplication::clipboard()->setText("Fox, Jr.\t\tG-77\n");
    other->SetFocusCell(4, 1);
    other->OnEditPaste();
    EXPECT_EQ(other->GetItemText(4, 1), "Fox, Jr.");
    EXPECT_EQ(other->GetItemText(4, 2), "");
    EXPECT_EQ(other->GetItemText(4, 3), "G-77");

    // A copy of whole rows lands from its read-only first column on.
    other->SetItemReadOnly(3, 1, true);
    QGuiApplication::clipboard()->setText("Folder\tGray");
    other->SetFocusCell(3, 1);
    other->OnEditPaste();
    EXPECT_EQ(other->GetItemText(3, 1), "3,1");
    EXPECT_EQ(other->GetItemText(3, 2), "Gray");
    EXPECT_EQ(beeps, 0);
    // Nothing to land on: a beep.
    QGuiApplication::clipboard()->setText("z");
    other->OnEditPaste();
    EXPECT_EQ(other->GetItemText(3, 1), "3,1");
    EXPECT_EQ(beeps, 1);

    grid->OnEditCut();
    EXPECT_EQ(grid->GetItemText(1, 1), "");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "1,1\t1,2\n2,1\t2,2");
}

// What is copied or cut out of a cell being edited, with the keys or the
// editor's menu, pastes into the grid as one cell's text, commas and all;
// elsewhere it is plain text.
TEST_F(GridInputTest, TextCopiedFromAnEditorPastesBackIntoOneCell)
{
    Make(4, 4);
    grid->SetItemText(1, 1, "Fox, Jr.");
    const struct
    {
        const char* name;
        std::function<void()> copy;
        bool cuts;
    } ways[] = {
        {"Ctrl+C", [this] { Key(Qt::Key_C, Qt::ControlModifier, LineEditor()); }, false},
        {"Ctrl+X", [this] { Key(Qt::Key_X, Qt::ControlModifier, LineEditor()); }, true},
        {"menu Copy",
         [&] {
             QAction* copy = EditorMenuItem("Copy");
             ASSERT_NE(copy, nullptr);
             copy->trigger();
         },
         false},
        {"menu Cut",
         [&] {
             QAction* cut = EditorMenuItem("Cut");
             ASSERT_NE(cut, nullptr);
             cut->trigger();
         },
         true},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        QGuiApplication::clipboard()->clear();
        grid->EditCell(1, 1, GVK_SPACE);
        ASSERT_NE(LineEditor(), nullptr);
        LineEditor()->setText("Fox, Jr.");
        LineEditor()->selectAll();
        way.copy();
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "Fox, Jr.");
        EXPECT_EQ(LineEditor()->text(), way.cuts ? "" : "Fox, Jr.");
        Key(Qt::Key_Escape, {}, LineEditor());

        grid->SetItemText(2, 1, "a");
        grid->SetItemText(2, 2, "b");
        grid->SetFocusCell(2, 1);
        grid->OnEditPaste();
        EXPECT_EQ(grid->GetItemText(2, 1), "Fox, Jr.");
        EXPECT_EQ(grid->GetItemText(2, 2), "b");
    }
}

// Text pasted or dropped into an open editor goes in as typing could enter
// it, whatever the road: a TAB as a blank, a line break (CR LF counted once)
// and the pilcrow as the editor's line break where Shift+Enter types one and
// a blank elsewhere, and neither a control character nor one the filter
// refuses. A number editor takes a whole number or nothing, with a beep.
TEST_F(GridInputTest, TextPastedIntoAnEditorGoesInAsTypingCouldEnterIt)
{
    Make(3, 6);
    grid->SetItemKind(1, 2, GCK_TEXTVALUE);
    grid->SetItemKind(1, 3, GCK_INTEGER);
    grid->SetItemKind(1, 4, GCK_REAL, 2);
    grid->SetBeep([this] { ++beepCount; });
    const QString pilcrow(QChar(0x00B6));
    const struct
    {
        const char* name;
        int column;
        QString pasted;
        QString typed;
        bool beeps;
    } cases[] = {
        {"tab in a text", 1, "ED1\tED2", "ED1 ED2", false},
        {"breaks in a text", 1, "a\r\nb\rc\nd\r\n\r\ne" + QString(QChar::LineSeparator) + "f",
         "a b c d  e f", false},
        {"controls in a text", 1, QString("x\x01y\x7F") + QChar(0x85) + "z\x1B", "xyz", false},
        {"breaks in a multi-line text", 2, "a\r\nb\rc\nd\tf",
         "a" + pilcrow + "b" + pilcrow + "c" + pilcrow + "d f", false},
        {"the pilcrow in a text", 1, "a" + pilcrow + "b", "a b", false},
        {"the pilcrow in a multi-line text", 2, "a" + pilcrow + "b", "a" + pilcrow + "b", false},
        {"an integer", 3, " -12\r\n", "-12", false},
        {"integer and more", 3, "1\t2\r\n3x-", "", true},
        {"letters as an integer", 3, "abc", "", true},
        {"n/a as an integer", 3, "n/a", "", true},
        {"an integer and letters", 3, "12abc", "", true},
        {"a range as an integer", 3, "1-2", "", true},
        {"an integer beyond 32 bits", 3, "99999999999", "", true},
        {"an integer in no-break spaces", 3, QString::fromUtf8("\u00A042\u00A0"), "42", false},
        {"a real", 4, "2.25", "2.25", false},
        {"a real with a comma", 4, "1,5\t.2", "", true},
        {"nothing typable", 1, "\x01\x02", "", false},
        {"a copied cell's last break", 2, "Smith\r\n", "Smith", false},
        {"a copied column's last break", 2, "a\nb\n", "a" + pilcrow + "b", false},
    };
    // Each road puts the text in at the caret, at the end of the editor.
    const struct
    {
        const char* name;
        std::function<void(const QString&)> paste;
    } roads[] = {
        {"Ctrl+V",
         [this](const QString& text) {
             QGuiApplication::clipboard()->setText(text);
             Key(Qt::Key_V, Qt::ControlModifier, LineEditor());
         }},
        {"Shift+Insert",
         [this](const QString& text) {
             QGuiApplication::clipboard()->setText(text);
             Key(Qt::Key_Insert, Qt::ShiftModifier, LineEditor());
         }},
        {"menu Paste",
         [this](const QString& text) {
             QGuiApplication::clipboard()->setText(text);
             QAction* paste = EditorMenuItem("Paste");
             ASSERT_NE(paste, nullptr);
             paste->trigger();
             if (QWidget* popup = QApplication::activePopupWidget())
                 popup->close();
         }},
        {"middle click",
         [this](const QString& text) {
             QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
             const QPoint end(LineEditor()->width() - 3, LineEditor()->height() / 2);
             QTest::mouseClick(LineEditor(), Qt::MiddleButton, {}, end);
         }},
        {"drop",
         [this](const QString& text) {
             const QPoint end(LineEditor()->width() - 3, LineEditor()->height() / 2);
             Drop(text, end);
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        if (road.name == std::string("middle click") &&
            !QGuiApplication::clipboard()->supportsSelection())
            continue; // no selection to paste on this platform
        for (const auto& with : cases) {
            SCOPED_TRACE(with.name);
            grid->SetItemText(1, with.column, "<");
            grid->EditCell(1, with.column, GVK_RETURN); // the caret at the end
            ASSERT_NE(LineEditor(), nullptr);
            beepCount = 0;
            road.paste(with.pasted);
            ASSERT_NE(LineEditor(), nullptr) << "the paste ended the edit";
            EXPECT_EQ(LineEditor()->text().toStdString(), ("<" + with.typed).toStdString());
            EXPECT_EQ(beepCount > 0, with.beeps);
            Key(Qt::Key_Escape, {}, LineEditor());
        }
    }

    // What was pasted commits as what was typed: the line breaks as carriage
    // returns.
    grid->SetItemText(1, 2, "");
    grid->EditCell(1, 2, GVK_RETURN);
    QGuiApplication::clipboard()->setText("one\ntwo\tthree");
    Key(Qt::Key_V, Qt::ControlModifier, LineEditor());
    Key(Qt::Key_Return, {}, LineEditor());
    EXPECT_EQ(grid->GetItemText(1, 2), "one\rtwo three");

    // A drop is taken when something of it goes in, so that a move takes
    // nothing from its source otherwise; from another program as a copy.
    grid->EditCell(1, 1, GVK_RETURN);
    EXPECT_FALSE(Drop("\x01\x02", QPoint(2, 2)));
    Qt::DropAction action = Qt::IgnoreAction;
    EXPECT_TRUE(Drop("ok", QPoint(2, 2), &action));
    EXPECT_EQ(action, Qt::CopyAction);
    Key(Qt::Key_Escape, {}, LineEditor());
}

// A paste or a drop into cells without an editor goes in as typing could
// enter it: a control character is left out, and a whole-number or real
// cell keeps its value for text that does not read whole as a number, with
// a beep even when other cells took their fields.
TEST_F(GridInputTest, PastesAndDropsIntoCellsTakeOnlyWhatTypingCouldEnter)
{
    Make(3, 5);
    grid->SetBeep([this] { ++beepCount; });
    grid->EnableDragAndDrop(true);
    grid->SetItemKind(1, 2, GCK_INTEGER);
    grid->SetItemKind(1, 3, GCK_REAL, 1);
    const struct
    {
        const char* name;
        std::function<void(const char*)> paste; // at (1, 1)
    } roads[] = {
        {"a paste",
         [this](const char* text) {
             QGuiApplication::clipboard()->setText(text);
             grid->SetFocusCell(1, 1);
             grid->OnEditPaste();
         }},
        {"a drop",
         [this](const char* text) {
             QMimeData data;
             data.setText(text);
             const Point at{CentreOf(1, 1).x(), CentreOf(1, 1).y()};
             grid->OnDragEnter(&data, {}, at, nullptr);
             grid->OnDrop(&data, at, Qt::CopyAction);
         }},
    };
    const struct
    {
        const char* text;
        std::vector<std::string> row; // columns 1 to 3
        bool beeps;
    } cases[] = {
        {"CC1\x07X\t5\t2.5", {"CC1X", "5", "2.5"}, false},
        {"a\tabc\tn/a", {"a", "42", "1.5"}, true},
        {"b\t12abc\t1e3", {"b", "42", "1.5"}, true},
        {"c\t1-2\t-0.5", {"c", "42", "-0.5"}, true},
        // A whole number beyond what the cell holds is refused, not cut to 32 bits.
        {"d\t99999999999\t0.5", {"d", "42", "0.5"}, true},
        {"e\t 7\u00A0\t0.5", {"e", "7", "0.5"}, false},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            grid->SetItemText(1, 1, "old");
            grid->SetItemValue(1, 2, Variant(std::int32_t(42)));
            grid->SetItemValue(1, 3, Variant(1.5));
            beepCount = 0;
            road.paste(c.text);
            EXPECT_EQ((std::vector<std::string>{grid->GetItemText(1, 1), grid->GetItemText(1, 2),
                                                grid->GetItemText(1, 3)}),
                      c.row);
            EXPECT_EQ(beepCount > 0, c.beeps);
        }
    }
}

// A drag from a widget of this program moves, with Ctrl it copies; one
// from another program (no source here) copies, since what it deletes on a
// move is not known. The drop pastes at the drop cell.
TEST_F(GridInputTest, DropsProposeCopyWithCtrlAndPasteAtTheDropCell)
{
    Make(4, 4);
    QMimeData text;
    text.setText("dropped");
    QMimeData none;
    const QObject* here = grid; // a source in this program
    const Point cell{CentreOf(2, 2).x(), CentreOf(2, 2).y()};
    EXPECT_EQ(grid->OnDragOver(&text, {}, cell, here), Qt::IgnoreAction); // dropping off
    grid->EnableDragAndDrop(true);
    EXPECT_EQ(grid->OnDragEnter(&text, Qt::ControlModifier, cell, here), Qt::CopyAction);
    EXPECT_EQ(grid->OnDragOver(&text, {}, cell, here), Qt::MoveAction);
    EXPECT_EQ(grid->OnDragOver(&text, {}, cell, nullptr), Qt::CopyAction);
    EXPECT_EQ(grid->OnDragOver(&text, Qt::ControlModifier, cell, nullptr), Qt::CopyAction);
    EXPECT_TRUE(grid->GetItemState(2, 2) & GCS_DROPTARGET);
    EXPECT_EQ(grid->OnDragOver(&none, {}, cell, here), Qt::IgnoreAction);
    // A drag that leaves and comes back marks its cell again.
    EXPECT_EQ(grid->OnDragEnter(&text, {}, cell, here), Qt::MoveAction);
    grid->OnDragLeave();
    EXPECT_FALSE(grid->GetItemState(2, 2) & GCS_DROPTARGET);
    EXPECT_EQ(grid->OnDragEnter(&text, {}, cell, here), Qt::MoveAction);
    EXPECT_TRUE(grid->GetItemState(2, 2) & GCS_DROPTARGET);
    // The corner and a column's heading take no drop.
    EXPECT_EQ(grid->OnDragOver(&text, {}, Point{5, 5}, here), Qt::IgnoreAction);
    EXPECT_FALSE(grid->GetItemState(2, 2) & GCS_DROPTARGET);
    const QPoint heading = CentreOf(0, 2);
    EXPECT_EQ(grid->OnDragOver(&text, {}, Point{heading.x(), heading.y()}, here), Qt::IgnoreAction);
    EXPECT_EQ(grid->OnDrop(&text, Point{heading.x(), heading.y()}, Qt::MoveAction),
              Qt::IgnoreAction);
    EXPECT_EQ(grid->GetItemText(0, 2), "0,2");
    EXPECT_EQ(grid->OnDragOver(&text, {}, cell, here), Qt::MoveAction);
    EXPECT_EQ(grid->OnDrop(&text, cell, Qt::MoveAction), Qt::MoveAction);
    EXPECT_EQ(grid->GetItemText(2, 2), "dropped");
    EXPECT_FALSE(grid->GetItemState(2, 2) & GCS_DROPTARGET);
    // As the window's drag events deliver it, with no source: a copy.
    QMimeData other;
    other.setText("other");
    const QPoint at = CentreOf(1, 1);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &other, Qt::LeftButton, {});
    QApplication::sendEvent(grid->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &other, Qt::LeftButton, {});
    QApplication::sendEvent(grid->viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_EQ(move.dropAction(), Qt::CopyAction);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &other, Qt::LeftButton, {});
    QApplication::sendEvent(grid->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    EXPECT_EQ(grid->GetItemText(1, 1), "other");
}

// A move whose values do not all land is taken as a copy, so that the
// source deletes nothing the grid did not take: a field on a read-only
// cell (a row's Folder cell), one beyond the last column, one a number
// cell refuses. One whose every field lands moves.
TEST_F(GridInputTest, AMoveThatLeavesAValueIsTakenAsACopy)
{
    MakeListWithReadOnlyFirstColumn(4, 4);
    grid->EnableDragAndDrop(true);
    for (int row = 1; row < 4; ++row)
        grid->SetItemKind(row, 3, GCK_INTEGER);
    const struct
    {
        const char* text;
        int row, column; // where it is dropped
        Qt::DropAction taken;
    } cases[] = {
        {"a\t1", 1, 2, Qt::MoveAction},    // both land
        {"F\ta\t2", 1, 0, Qt::CopyAction}, // whole row from the heading: F on the read-only cell
        {"a\t3\tc", 2, 2, Qt::CopyAction}, // c beyond the last column
        {"a\tnot a number", 3, 2, Qt::CopyAction}, // refused by the number cell
        {"\t5", 3, 2, Qt::MoveAction},             // an empty field leaves nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QMimeData data;
        data.setText(QString::fromUtf8(c.text));
        const QPoint at = CentreOf(c.row, c.column);
        EXPECT_EQ(grid->OnDrop(&data, Point{at.x(), at.y()}, Qt::MoveAction), c.taken);
    }
    EXPECT_EQ(grid->GetItemText(1, 2), "a");
    EXPECT_EQ(grid->GetItemText(1, 3), "2");
    EXPECT_EQ(grid->GetItemText(3, 3), "5");
}

TEST_F(GridInputTest, TheTitleTipShowsOnlyTextsThatDoNotFit)
{
    Make(4, 4);
    grid->SetItemText(1, 1, "a text far wider than fifty pixels");
    ASSERT_NE(grid->GetTitleTip(), nullptr);
    SendMouse(grid->viewport(), QEvent::MouseMove, CentreOf(1, 2), Qt::NoButton);
    EXPECT_FALSE(grid->GetTitleTip()->isVisible());
    SendMouse(grid->viewport(), QEvent::MouseMove, CentreOf(1, 1), Qt::NoButton);
    ASSERT_TRUE(grid->GetTitleTip()->isVisible());
    EXPECT_EQ(grid->GetTitleTip()->GetShownText(), " a text far wider than fifty pixels ");
    Rect text;
    grid->GetCellTextBounds(1, 1, &text);
    EXPECT_EQ(grid->GetTitleTip()->pos(),
              grid->viewport()->mapToGlobal(QPoint(text.left, text.top)));
    Key(Qt::Key_Down);
    EXPECT_FALSE(grid->GetTitleTip()->isVisible());

    // A press on the tip goes to the cell underneath.
    SendMouse(grid->viewport(), QEvent::MouseMove, CentreOf(1, 1), Qt::NoButton);
    ASSERT_TRUE(grid->GetTitleTip()->isVisible());
    CGridCellTip* tip = grid->GetTitleTip();
    const QPoint onTip = tip->mapFromGlobal(grid->viewport()->mapToGlobal(CentreOf(1, 1)));
    SendMouse(tip, QEvent::MouseButtonPress, onTip, Qt::LeftButton);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_EQ(grid->GetFocusCell(), (GridCellRef{1, 1}));
    SendMouse(grid->viewport(), QEvent::MouseButtonRelease, CentreOf(1, 1), Qt::NoButton);

    // Focus gone to another window (as to a message box) takes the tip away.
    SendMouse(grid->viewport(), QEvent::MouseMove, CentreOf(1, 2), Qt::NoButton);
    SendMouse(grid->viewport(), QEvent::MouseMove, CentreOf(1, 1), Qt::NoButton);
    ASSERT_TRUE(tip->isVisible());
    QLineEdit other;
    other.show();
    other.activateWindow();
    other.setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), &other);
    EXPECT_FALSE(tip->isVisible());
}
