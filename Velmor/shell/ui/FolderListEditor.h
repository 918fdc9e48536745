#pragma once
// A list of texts edited in a grid of one column with a narrow fixed column
// before it, with New, Remove, up and down buttons and, for folders, a "..."
// button that browses for a folder. The options' paths and group rows pages
// and the template paths dialog edit their lists with it.
#include "Velmor/controls/GridTypes.h"

#include <QWidget>

#include <string>
#include <vector>

class CGridCtrl;
class CRowListEditor;
class QPushButton;

class CFolderListEditor : public QWidget, public IGridNotifySink
{
public:
    // The control ids of the grid and the buttons; browse 0 leaves out "...".
    struct Ids
    {
        int grid = 0;
        int newRow = 0;
        int remove = 0;
        int up = 0;
        int down = 0;
        int browse = 0;
    };

    CFolderListEditor(const Ids& ids, QWidget* parent);
    ~CFolderListEditor() override;

    // One row per text, in order; the buttons are refreshed.
    void SetTexts(const std::vector<std::string>& texts);
    // The rows' texts in row order, empty ones included; an open edit is
    // committed first.
    std::vector<std::string> Texts() const;

    CGridCtrl& Grid() const { return *m_Grid; }
    // The button with the control id; null for another id.
    QPushButton* Button(int id) const;

    // The focus row, -1 when none.
    int FocusRow() const;
    void OnNew();
    void OnRemove();
    void OnUp();
    void OnDown();
    void OnBrowse();
    // Remove and "..." with a focus row, up when it is not the first, down
    // when it is not the last.
    void UpdateButtons();

    LRESULT OnGridNotify(const GridNotifyInfo& info) override;

private:
    void MoveFocusRow(int by);
    void AppendRow(const std::string& text);

    CGridCtrl* m_Grid = nullptr;
    CRowListEditor* m_Rows = nullptr;
    QPushButton* m_Browse = nullptr;
};
