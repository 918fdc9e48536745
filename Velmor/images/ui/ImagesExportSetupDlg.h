#pragma once
// The set-up of the images export: how the files are named, their type,
// depth, size and resolution, the look-up table, the sharpening and the
// transparency colour. OK stores them in the settings; Cancel changes nothing
// (but the look-up-table list, which its own dialog edits).
#include <QDialog>

class CColourPicker;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
struct ImagesExportSettings;

class CImagesExportSetupDlg : public QDialog
{
public:
    enum Control : int
    {
        IDD = 173,
        IDC_SAMPLE = 1701,
        IDC_PREFIX = 1704,
        IDC_WIDTH = 1705,
        IDC_POSTFIX = 1706,
        IDC_EXTENSION = 1707,
        IDC_ORIGINAL = 1708,
        IDC_FORMAT = 1709,
        IDC_SHARPEN = 1824,
        IDC_KERNEL = 1825,
        IDC_STRENGTH = 1826,
        IDC_DPI = 1827,
        IDC_TYPE = 1925,
        IDC_BITS_24 = 1926,
        IDC_BITS_8 = 1927,
        IDC_SAME_SIZE = 1928,
        IDC_TO_SIZE = 1929,
        IDC_SIZE_X = 1930,
        IDC_SIZE_Y = 1931,
        IDC_LUT = 1932,
        IDC_LUT_LIST = 1933,
        IDC_TRANSPARENCY = 3800,
        IDC_TRANSPARENCY_COLOR = 3801,
    };

    CImagesExportSetupDlg(ImagesExportSettings& settings, QWidget* parent = nullptr);
    void accept() override;

    // Fills the LUT choice box from the settings' list, choosing that name.
    void FillLutChoice(const std::string& name);
    void OnLutList();

private:
    void UpdateControls();
    void UpdateSample();

    ImagesExportSettings& m_Settings;
    QRadioButton* m_Original = nullptr;
    QRadioButton* m_Format = nullptr;
    QLineEdit* m_Prefix = nullptr;
    QLineEdit* m_Width = nullptr;
    QLineEdit* m_Postfix = nullptr;
    QLineEdit* m_Extension = nullptr;
    QLabel* m_Sample = nullptr;
    QComboBox* m_Type = nullptr;
    QRadioButton* m_Bits24 = nullptr;
    QRadioButton* m_Bits8 = nullptr;
    QRadioButton* m_SameSize = nullptr;
    QRadioButton* m_ToSize = nullptr;
    QLineEdit* m_SizeX = nullptr;
    QLineEdit* m_SizeY = nullptr;
    QLineEdit* m_Dpi = nullptr;
    QCheckBox* m_Transparency = nullptr;
    CColourPicker* m_TransparencyColor = nullptr;
    QComboBox* m_Lut = nullptr;
    QCheckBox* m_Sharpen = nullptr;
    QComboBox* m_Kernel = nullptr;
    QLineEdit* m_Strength = nullptr;
};
