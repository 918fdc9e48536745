#pragma once
// The masked selection of the import from disk: a folder and a file name made
// of a prefix, a number of a given width, a postfix and an extension, with
// optional limits for the number. OK stores them in the settings.
#include <QDialog>

class QLabel;
class QLineEdit;
struct ImagesFromDiskSettings;

class CImagesFromDiskMaskedDlg : public QDialog
{
public:
    enum Control : int
    {
        IDD = 625,
        IDC_EXAMPLE = 1701,
        IDC_PREFIX = 1704,
        IDC_WIDTH = 1705,
        IDC_POSTFIX = 1706,
        IDC_EXTENSION = 1707,
        IDC_PATH = 1804,
        IDC_BROWSE = 1805,
        IDC_FIRST = 1806,
        IDC_LAST = 1807,
    };

    CImagesFromDiskMaskedDlg(ImagesFromDiskSettings& settings, QWidget* parent = nullptr);

    // Both limits set and the last below the first: a beep, the focus on the
    // last number, and the dialog stays.
    void accept() override;

private:
    void UpdateExample();

    ImagesFromDiskSettings& m_Settings;
    QLineEdit* m_Path = nullptr;
    QLineEdit* m_Prefix = nullptr;
    QLineEdit* m_Width = nullptr;
    QLineEdit* m_Postfix = nullptr;
    QLineEdit* m_Extension = nullptr;
    QLineEdit* m_First = nullptr;
    QLineEdit* m_Last = nullptr;
    QLabel* m_Example = nullptr;
};
