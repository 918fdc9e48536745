#pragma once
// The look-up-table list of a feature: the user makes, names, orders, removes
// and edits its tables. The dialog works on copies (with tables of their
// own), so Cancel leaves the list and its tables as they were; OK puts the
// rows back into the list in their order.
#include "Velmor/controls/GridTypes.h"
#include "Velmor/images/LUT.h"

#include <QDialog>

#include <string>
#include <vector>

class CGridCtrl;
class CRowListEditor;
namespace mzrImage {
class CLutEditorCtl;
}

class CLUTsDlg : public QDialog, public IGridNotifySink
{
public:
    enum Control : int
    {
        IDD = 176,
        IDC_TABLES = 2503,
        IDC_EDITOR = 2504,
        IDC_NEW = 2505,
        IDC_REMOVE = 2506,
        IDC_UP = 2507,
        IDC_DOWN = 2509,
    };

    // mode: the mode of new entries (false import, true export and printing).
    CLUTsDlg(CLutList& list, bool mode, const std::string& chosenName, QWidget* parent = nullptr);

    // The name of the row that was current at OK (empty when none).
    const std::string& GetChosenName() const { return m_ChosenName; }

    void OnNew();
    void OnRemove();
    void OnUp();
    void OnDown();
    void accept() override;

    CGridCtrl& GetGrid() { return *m_Grid; }
    mzrImage::CLutEditorCtl& GetEditor() { return *m_Editor; }

    LRESULT OnGridNotify(const GridNotifyInfo& info) override;

private:
    // The editor's table goes to the current row's entry.
    void Store();
    // The focus row becomes the current row; the editor gets its table.
    void Load();
    void UpdateButtons();
    void Swap(std::int32_t row, std::int32_t other);
    std::int32_t FocusRow() const;
    void FocusRow(std::int32_t row);

    CLutList& m_List;
    bool m_Mode;
    std::vector<LutEntry> m_Entries; // row r holds entry r - 1
    std::int32_t m_Current = -1;
    std::string m_ChosenName;
    CGridCtrl* m_Grid = nullptr;
    mzrImage::CLutEditorCtl* m_Editor = nullptr;
    CRowListEditor* m_Rows = nullptr;
};
