#pragma once
// "SCR Cutter Setup": the folder of the batch files, the range of batch
// numbers and the next one, the side of the barcode and the four envelope
// lines. The cutter's settings change only on OK, after the numbers are
// checked in order: from at least 32767, to at most 65530, from not above
// to, next within from and to.
#include "Velmor/print/SCRCutter.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QLineEdit;

class CSCRCutterSetupDlg : public QDialog
{
public:
    enum Control : int
    {
        IDD = 764,
        IDC_PATH = 3755,
        IDC_BROWSE = 3756,
        IDC_OTHER_SIDE = 3758,
        IDC_FROM = 3759,
        IDC_TO = 3760,
        IDC_NEXT = 3761,
        IDC_LINE_1 = 3767, // to 3770 for the fourth
    };

    explicit CSCRCutterSetupDlg(CSCRCutter::Settings& settings, QWidget* parent = nullptr);

    int DoModal() { return exec(); }
    void accept() override;
    void OnBrowse();

private:
    CSCRCutter::Settings& m_Settings;
    QLineEdit* m_Path = nullptr;
    QLineEdit* m_From = nullptr;
    QLineEdit* m_To = nullptr;
    QLineEdit* m_Next = nullptr;
    QCheckBox* m_OtherSide = nullptr;
    std::array<QLineEdit*, 4> m_Lines{};
};
