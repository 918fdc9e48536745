#pragma once
// "Workspaces": the list of workspaces with their codes and descriptions,
// whether each takes the program's defaults or its own aspect ratios,
// detail fields and template folders, and the switch that makes New ask for
// a workspace. It changes the list in memory only; the list reaches the
// profile when the settings are saved.
#include "Velmor/controls/GridTypes.h"
#include "Velmor/document/Workspaces.h"

#include <QDialog>

#include <memory>
#include <vector>

class CGridCtrl;
class CRowListEditor;
class QCheckBox;
class QLineEdit;
class QPushButton;

class CWorkspacesDlg : public QDialog, public IGridNotifySink
{
public:
    CWorkspacesDlg(CWorkspaceList& list, QWidget* parent);
    ~CWorkspacesDlg() override;

    CGridCtrl& Grid() const { return *m_Grid; }
    QPushButton* Button(int id) const;
    QCheckBox* Check(int id) const;

    void OnNew();
    void OnRemove();
    void OnMove(int by);
    void OnDefaultCheck();
    void OnSetAspectRatios();
    void OnSetDetailFields();
    void OnSetTemplates();
    // Refuses an empty code (1650) or a code met before without regard to
    // case (1648) with the focus on its cell; else the list takes the rows.
    void accept() override;

    LRESULT OnGridNotify(const GridNotifyInfo& info) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The focus row, -1 when none.
    int FocusRow() const;
    // The working copy of a row, its code and description from the cells.
    Workspace& RowWorkspace(int row);
    void AppendRow(const Workspace& workspace);
    void UpdateControls();

    CWorkspaceList& m_List;
    CGridCtrl* m_Grid = nullptr;
    QCheckBox* m_Enable = nullptr;
    CRowListEditor* m_Rows = nullptr;
    std::vector<QPushButton*> m_Buttons; // the three "Set"
    std::vector<QCheckBox*> m_Checks;    // default aspect ratios, fields, templates
    // The rows' working copies, found by the number in each row's data.
    std::vector<std::unique_ptr<Workspace>> m_Copies;
};

// "Select Workspace": IDOK with the chosen code in code (empty for "&No
// workspace"), or IDCANCEL.
class CWorkspaceSelectDlg : public QDialog, public IGridNotifySink
{
public:
    CWorkspaceSelectDlg(const CWorkspaceList& list, std::string& code, QWidget* parent);
    ~CWorkspaceSelectDlg() override;

    CGridCtrl& Grid() const { return *m_Grid; }
    QLineEdit& CodeEdit() const { return *m_Code; }
    bool IsOkEnabled() const;
    void OnCodeEdited(const QString& text);
    void OnNoWorkspace();
    void accept() override;
    LRESULT OnGridNotify(const GridNotifyInfo& info) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    int FocusRow() const;
    void UpdateOk();

    std::string& m_Result;
    CGridCtrl* m_Grid = nullptr;
    QLineEdit* m_Code = nullptr;
    QPushButton* m_Ok = nullptr;
    bool m_Typing = false;
};
