#pragma once
// The dialog the print command starts with: the groups of the job to print
// and their copies, the output folder, the next sequence number, draft use
// and batch printing, and the print set-up. OK stores its choices into the
// print options; after OK it answers the copies of each group.
#include "Velmor/controls/GridTypes.h"
#include "Velmor/print/PrintUi.h"

#include <cstdint>
#include <QDialog>

#include <string>

class CGridCtrl;
class CTheDocument;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CPrintGroupDlg : public QDialog, public IGridNotifySink
{
public:
    enum Column : std::int32_t
    {
        ColGroup = 0,
        ColCopies = 1,
    };

    CPrintGroupDlg(CTheDocument& doc, QWidget* parent = nullptr);
    ~CPrintGroupDlg() override;

    int DoModal() { return exec(); }
    void accept() override;

    // The copies stored for the group by OK; 0 for a group not chosen.
    int GetCopies(const std::string& groupId) const;
    const PrintGroupCopies& GetChosenGroups() const { return m_Chosen; }

    CGridCtrl& GetGrid() { return *m_Grid; }
    // The grid row of a group; -1 when it has none.
    std::int32_t RowOfGroup(const std::string& groupId) const;
    // Checks or clears the group's row as a click does.
    void SetRowChecked(std::int32_t row, bool checked);
    bool IsRowChecked(std::int32_t row) const;

    LRESULT OnGridNotify(const GridNotifyInfo& info) override;

private:
    void FillGrid();
    // Reads the target's text, output folder and what may be edited after
    // the dialog starts and after the set-up.
    void RefreshDestination();
    void UpdateExtra();
    void UpdateOk();
    void OnSetup();
    void OnBrowse();
    void SelectAll(bool checked);

    CTheDocument& m_Doc;
    PrintGroupCopies m_Chosen;
    QLabel* m_Destination = nullptr;
    CGridCtrl* m_Grid = nullptr;
    QRadioButton* m_CopiesOne = nullptr;
    QRadioButton* m_CopiesIndicated = nullptr;
    QLabel* m_ExtraLabel = nullptr;
    QLineEdit* m_Extra = nullptr;
    QLabel* m_ExtraCopiesLabel = nullptr;
    QLineEdit* m_Path = nullptr;
    QPushButton* m_Browse = nullptr;
    QLineEdit* m_NextNumber = nullptr;
    // The next sequence number the dialog showed when it opened.
    std::int32_t m_ShownNumber = 0;
    QCheckBox* m_UseDrafts = nullptr;
    QCheckBox* m_Batch = nullptr;
    QPushButton* m_Ok = nullptr;
};
