#pragma once
// "Print setup": where printing goes (a print-job file, a printer, bitmap
// files or a PDF), the colour profile of that destination, the printer's
// options (print to file, separate pages, paper size selection, alignment,
// mirror, cut marks, cutter output) and the naming of output files. It edits
// a copy of the values and writes them back only on OK.
#include "Velmor/print/PrinterChoice.h"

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

// The print options the dialog edits, under their names in the options.
struct PrintSetupData
{
    enum Target : std::int32_t
    {
        TargetPrinter = 0,
        TargetScript = 1,
        TargetBitmap = 2,
        TargetBmpDump = 3,
        TargetPdf = 4,
    };

    std::int32_t m_Target = TargetPrinter;
    CPrinterChoice m_printer;
    std::string m_IcmProfileHPJ;
    std::string m_IcmProfileBitmap;
    std::int32_t m_PickBestSize = 0;
    bool m_UseCustomSizesOnly = false;
    bool m_SendSeparatePages = false;
    std::int32_t m_Align = 1;
    bool m_IndexLineOn = false;
    bool m_CutMarksOn = true;
    std::int32_t m_ToFile = 0;
    bool m_ToFileCopies = false;
    std::string m_FilenamePre;
    std::string m_FilenameExt;
    std::int32_t m_FilenameUse = 2;
    bool m_Mirror = false;
    bool m_PrintCutter = false;
    bool m_PdfOn = false;
};

class CPrintSetupDlg : public QDialog
{
public:
    // colorManagement: whether colour management is on (it asks every
    // destination but the PDF for a profile).
    CPrintSetupDlg(PrintSetupData& data, bool colorManagement, QWidget* parent = nullptr);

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
    CPrinterChoice* SelectedPrinter();

    PrintSetupData& m_Data;
    bool m_ColorManagement;
    std::string m_ProfileHPJ;
    std::string m_ProfileBitmap;
    // One per line of the destination list.
    std::vector<CPrinterChoice> m_Printers;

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
    QPushButton* m_BitmapSetup = nullptr;
};
