#pragma once
// The set-up of the import from disk: referring to the source files, the turn
// and mirrors after import, the look-up table and the sharpening. OK stores
// them in the settings; Cancel changes nothing (but the look-up-table list,
// which its own dialog edits).
#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
struct ImagesFromDiskSettings;

class CImagesFromDiskSetupDlg : public QDialog
{
public:
    enum Control : int
    {
        IDD = 169,
        IDC_ROTATE_0 = 1622,
        IDC_ROTATE_90 = 1623,
        IDC_ROTATE_270 = 1624,
        IDC_ROTATE_180 = 1625,
        IDC_FLIP_VERTICAL = 1702,
        IDC_FLIP_HORIZONTAL = 1703,
        IDC_LUT = 1813,
        IDC_LUT_LIST = 1814,
        IDC_SHARPEN = 1824,
        IDC_KERNEL = 1825,
        IDC_STRENGTH = 1826,
        IDC_REFERENCE = 1827,
        IDC_KEEP_PATH = 3154,
        IDC_SEARCH_PATH = 3155,
        IDC_PATH_HINT = 3156,
    };

    CImagesFromDiskSetupDlg(ImagesFromDiskSettings& settings, QWidget* parent = nullptr);
    void accept() override;

    // Fills the LUT choice box from the settings' list, choosing that name.
    void FillLutChoice(const std::string& name);
    // Runs the LUT list dialog on the settings' list (new tables for import).
    void OnLutList();

private:
    void UpdateControls();

    ImagesFromDiskSettings& m_Settings;
    QCheckBox* m_Reference = nullptr;
    QRadioButton* m_KeepPath = nullptr;
    QRadioButton* m_SearchPath = nullptr;
    QLabel* m_Hint = nullptr;
    QButtonGroup* m_Rotation = nullptr;
    QCheckBox* m_FlipVertical = nullptr;
    QCheckBox* m_FlipHorizontal = nullptr;
    QComboBox* m_Lut = nullptr;
    QCheckBox* m_Sharpen = nullptr;
    QComboBox* m_Kernel = nullptr;
    QLineEdit* m_Strength = nullptr;
};
