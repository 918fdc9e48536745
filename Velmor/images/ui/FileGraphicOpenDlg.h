#pragma once
// The file dialog of graphics: Qt's own open dialog with a panel for the
// graphics settings "Reference" (keep a file reference at all) and
// "KeepPath" (the full path or the bare file name). The panel's choice is
// written back to the settings when the dialog goes, confirmed or not.
#include <QFileDialog>

#include <string>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QRadioButton;

class CFileGraphicOpenDlg : public QFileDialog
{
public:
    enum : int
    {
        IDC_REFERENCE = 1827,
        IDC_KEEP_PATH = 3154,
        IDC_DISCARD_PATH = 3155,
        IDC_SEARCH_HINT = 3156,
    };

    CFileGraphicOpenDlg(const std::string& title, const std::string& initialFolder,
                        QWidget* parent = nullptr);
    ~CFileGraphicOpenDlg() override;

    // IDOK or IDCANCEL.
    int DoModal();
    // The chosen file's full path; empty before OK.
    std::string GetPathName() const;

    // The filter of every graphic, bitmap and vector files, and all files.
    static std::string Filter();

private:
    void UpdatePanel();

    QCheckBox* m_Reference = nullptr;
    QRadioButton* m_KeepPath = nullptr;
    QRadioButton* m_DiscardPath = nullptr;
    QLabel* m_Hint = nullptr;
};
