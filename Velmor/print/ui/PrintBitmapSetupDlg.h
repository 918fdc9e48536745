#pragma once
// "Print Bitmap Setup": the resolution, file format, turn, look-up table and
// sharpening of the bitmap-files target. The print options change only on OK;
// a resolution of 0 or less keeps the dialog open.
#include "Velmor/print/PrintOptions.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QSpinBox;

class CPrintBitmapSetupDlg : public QDialog
{
public:
    enum Control : int
    {
        IDD = 636,
        IDC_DPI = 3212,
        IDC_FORMAT = 3213,
        IDC_ROTATE_0 = 3369, // to 3372 for three quarter turns
        IDC_LUT = 2419,
        IDC_LUT_LIST = 2420,
        IDC_SHARPEN = 2435,
        IDC_KERNEL = 2436,
        IDC_STRENGTH = 2437,
    };

    explicit CPrintBitmapSetupDlg(CPrintOptions& options, QWidget* parent = nullptr);

    int DoModal() { return exec(); }
    void accept() override;
    // The look-up-table list on the options' tables; on OK the table list
    // is filled again with the chosen table selected.
    void OnLutList();

private:
    void FillTables(const std::string& selected);
    void UpdateSharpen();

    CPrintOptions& m_Options;
    QComboBox* m_Dpi = nullptr;
    QComboBox* m_Format = nullptr;
    QButtonGroup* m_Rotate = nullptr;
    QComboBox* m_Lut = nullptr;
    QCheckBox* m_Sharpen = nullptr;
    QComboBox* m_Kernel = nullptr;
    QSpinBox* m_Strength = nullptr;
};
