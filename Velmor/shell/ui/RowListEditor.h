#pragma once
// The New, Remove, up and down buttons of a list of rows in a grid, as the
// list dialogs have them: made under the dialog's control ids, enabled by the
// grid's focus row, and telling the dialog which was pressed. What a button
// does stays with the dialog, whose rows hold its own data; MoveFocusRow and
// RemoveFocusRow do the plain case on the grid.
//
// Remove is enabled with a focus row, up when it is not the first row of
// the list, down when it is not the last. The buttons are never the dialog's
// default button, so that Return still presses OK.
#include <QObject>
#include <QString>

#include <functional>

class CGridCtrl;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

class CRowListEditor : public QObject
{
public:
    // The control ids; up and down 0 leave out the moves.
    struct Ids
    {
        int newRow = 0;
        int remove = 0;
        int up = 0;
        int down = 0;
    };
    // What the buttons ask of the dialog: a new row, removing the focus row,
    // moving it up (-1) or down (1).
    struct Actions
    {
        std::function<void()> onNew;
        std::function<void()> onRemove;
        std::function<void(int by)> onMove;
    };
    // Where the moves stand, which decides the order the buttons are made
    // in and so the tab order: in a column beside the grid, made before New
    // and Remove; or in one row after them.
    enum class Arrows
    {
        BesideGrid,
        AfterRemove,
    };

    // The list's rows start at firstRow (below the grid's fixed rows); the
    // buttons are parent's children and New shows newText.
    CRowListEditor(CGridCtrl& grid, int firstRow, QWidget* parent, const Ids& ids, Arrows arrows,
                   Actions actions, const QString& newText = QStringLiteral("&New"));

    QPushButton* NewButton() const { return m_New; }
    QPushButton* RemoveButton() const { return m_Remove; }
    QPushButton* UpButton() const { return m_Up; }
    QPushButton* DownButton() const { return m_Down; }
    // The button with the control id; null for another id.
    QPushButton* Button(int id) const;

    // Up and down above each other with a stretch below: the column beside
    // the grid (for the parent's layout to take).
    QVBoxLayout* MakeArrowColumn() const;
    // New, Remove, up and down side by side.
    QHBoxLayout* MakeButtonRow() const;

    // The focus row when it is a row of the list, else -1.
    int FocusRow() const;
    void UpdateButtons();

    // Moves the focus row by one up (-1) or down (1), the focus to column;
    // false when it cannot go there.
    bool MoveFocusRow(int by, int column);
    // Removes the focus row; false when there is none.
    bool RemoveFocusRow();

private:
    CGridCtrl& m_Grid;
    int m_FirstRow;
    Actions m_Actions;
    QPushButton* m_New = nullptr;
    QPushButton* m_Remove = nullptr;
    QPushButton* m_Up = nullptr;
    QPushButton* m_Down = nullptr;
};
