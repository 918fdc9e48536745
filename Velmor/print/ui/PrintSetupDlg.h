#pragma once
// "Print setup": where printing goes (a print-job file, a printer, bitmap
// files or a PDF), the colour profile of that destination, the printer's
// options (print to file, separate pages, paper size selection, alignment,
// mirror, cut marks, cutter output, the index line) and the naming of output files. It
// writes them to the print options only on OK.
#include "Velmor/print/PrintOptions.h"

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CPrintSetupDlg : public QDialog
{
public:
    // colorManagement: whether colour management is on (it asks every
    // destination but the PDF for a profile).
    CPrintSetupDlg(CPrintOptions& options, bool colorManagement, QWidget* parent = nullptr);

    int DoModal() { return exec(); }
    void accept() override;

    // The destination code of the buttons and the chosen line: 1 print-job
    // file, 0 a printer, -1 the printer button without a line, 2 bitmap
    // files, 4 PDF.
    int DestinationCode() const;

private:
    void FillDestinations();
    void UpdateEnabled();
    void UpdateFileControls();
    void UpdateProfileText();
    void OnProperties();
    void OnProfileBrowse();
    void OnBitmapSetup();
    void OnPluginProperties(const BmpDumpServerInfo& info);
    const BmpDumpServerInfo* SelectedPlugin() const;
    CPrinterChoice* SelectedPrinter();

    CPrintOptions& m_Data;
    bool m_ColorManagement;
    std::string m_ProfileHPJ;
    std::string m_ProfileBitmap;
    // One per line of the destination list.
    std::vector<CPrinterChoice> m_Printers;
    // The plug-in lines, after the printers'.
    std::vector<BmpDumpServerInfo> m_Plugins;

    QButtonGroup* m_Destination = nullptr;
    QRadioButton* m_Pdf = nullptr;
    QComboBox* m_Name = nullptr;
    QPushButton* m_Properties = nullptr;
    QLineEdit* m_Profile = nullptr;
    QPushButton* m_ProfileBrowse = nullptr;
    QCheckBox* m_ToFile = nullptr;
    QCheckBox* m_Individual = nullptr;
    QCheckBox* m_Separate = nullptr;
    QButtonGroup* m_PaperSize = nullptr;
    QCheckBox* m_CustomOnly = nullptr;
    QComboBox* m_Align = nullptr;
    QCheckBox* m_CopiesAsFiles = nullptr;
    QLineEdit* m_Prefix = nullptr;
    QLineEdit* m_Ext = nullptr;
    QComboBox* m_Numbering = nullptr;
    QLabel* m_NamingLabel = nullptr;
    QCheckBox* m_Cutter = nullptr;
    QCheckBox* m_Mirror = nullptr;
    QCheckBox* m_CutMarks = nullptr;
    QCheckBox* m_IndexLine = nullptr;
    QPushButton* m_IndexLineSetup = nullptr;
    QPushButton* m_BitmapSetup = nullptr;
};
