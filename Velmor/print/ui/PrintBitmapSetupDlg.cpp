/*
 * Lets the user edit the bitmap part of the print options. The constructor builds the controls and
 * then loads them from m_Options, a reference to the caller's object. The controls are copied back
 * only in accept, so cancelling leaves those values as they were. The list of lookup tables is
 * rebuilt by FillTables, both at the start and after the table dialog has been accepted.
 */
#include "Velmor/print/ui/PrintBitmapSetupDlg.h"

#include "Velmor/images/ui/LUTsDlg.h"
#include "Velmor/print/PrintToBitmap.h"
#include "Velmor/shell/ui/DialogControls.h"
#include "Velmor/subjects/SubjectsStrings.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

CPrintBitmapSetupDlg::CPrintBitmapSetupDlg(CPrintOptions& options, QWidget* parent)
    : QDialog(parent), m_Options(options)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Print Bitmap Setup"));
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    outer->addLayout(grid);

    auto* dpiLabel = new QLabel(QStringLiteral("&DPI:"), this);
    m_Dpi = Named(new QComboBox(this), IDC_DPI);
    // The list only offers common values; any other can be typed, which is why accept has to check
    // the text.
    m_Dpi->setEditable(true);
    for (const char* dpi : {"75", "100", "150", "200", "300"})
        m_Dpi->addItem(QString::fromLatin1(dpi));
    dpiLabel->setBuddy(m_Dpi);
    grid->addWidget(dpiLabel, 0, 0);
    grid->addWidget(m_Dpi, 0, 1);

    auto* formatLabel = new QLabel(QStringLiteral("&Format:"), this);
    m_Format = Named(new QComboBox(this), IDC_FORMAT);
    for (const BitmapFileFormat& format : kBitmapFileFormats)
        m_Format->addItem(QString::fromUtf8(format.text), format.code);
    formatLabel->setBuddy(m_Format);
    grid->addWidget(formatLabel, 1, 0);
    grid->addWidget(m_Format, 1, 1);

    auto* rotate = new QGroupBox(QStringLiteral("Rotate"), this);
    auto* rotateLayout = new QHBoxLayout(rotate);
    m_Rotate = new QButtonGroup(this);
    // The index of a turn is its button id and the value kept in m_BitmapRotate, in quarter turns:
    // 270° is 3. The control ids are counted on from IDC_ROTATE_0 and must stay consecutive.
    const char* const turns[] = {"&0°", "&90°", "&180°", "&270°"};
    for (int i = 0; i < 4; ++i) {
        auto* button =
            Named(new QRadioButton(QString::fromUtf8(turns[i]), rotate), IDC_ROTATE_0 + i);
        m_Rotate->addButton(button, i);
        rotateLayout->addWidget(button);
    }
    grid->addWidget(rotate, 2, 0, 1, 2);

    auto* lut = Named(new QGroupBox(QStringLiteral("Apply &LUT"), this), IDC_LUT);
    auto* lutLayout = new QHBoxLayout(lut);
    m_Lut = new QComboBox(lut);
    // The group box already goes by IDC_LUT, so its combo box gets that number with "list" added.
    m_Lut->setObjectName(QString::number(IDC_LUT) + "list");
    lutLayout->addWidget(m_Lut, 1);
    auto* lutList = Named(new QPushButton(QStringLiteral("..."), lut), IDC_LUT_LIST);
    lutLayout->addWidget(lutList);
    grid->addWidget(lut, 3, 0, 1, 2);

    m_Sharpen = Named(new QCheckBox(QStringLiteral("&Sharpen"), this), IDC_SHARPEN);
    grid->addWidget(m_Sharpen, 4, 0, 1, 2);
    auto* kernelLabel = new QLabel(QStringLiteral("&Kernel"), this);
    m_Kernel = Named(new QComboBox(this), IDC_KERNEL);
    for (int kernel : {3, 5, 7})
        m_Kernel->addItem(QString::number(kernel), kernel);
    kernelLabel->setBuddy(m_Kernel);
    grid->addWidget(kernelLabel, 5, 0);
    grid->addWidget(m_Kernel, 5, 1);
    auto* strengthLabel = new QLabel(QStringLiteral("S&trength"), this);
    m_Strength = Named(new QSpinBox(this), IDC_STRENGTH);
    // The upper end is the largest 16-bit signed number, so the cast in accept loses nothing.
    m_Strength->setRange(0, 0x7FFF);
    strengthLabel->setBuddy(m_Strength);
    grid->addWidget(strengthLabel, 6, 0);
    grid->addWidget(m_Strength, 6, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    outer->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPrintBitmapSetupDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPrintBitmapSetupDlg::reject);

    // The options' values.
    m_Dpi->setCurrentText(QString::number(m_Options.m_BitmapDPI));
    // findData gives -1 for a code that is not in the list. The first format is then shown, and OK
    // would store it.
    m_Format->setCurrentIndex(std::max(0, m_Format->findData(m_Options.m_BitmapFormat)));
    // The mask keeps the id within 0 to 3, so a button is always found; a stored 5 selects 90°.
    m_Rotate->button(m_Options.m_BitmapRotate & 3)->setChecked(true);
    m_Sharpen->setChecked(m_Options.m_Sharpen.m_On);
    m_Kernel->setCurrentIndex(std::max(0, m_Kernel->findData(int(m_Options.m_Sharpen.m_Kernel))));
    m_Strength->setValue(m_Options.m_Sharpen.m_Strength);
    FillTables(m_Options.m_LUT);
    // The clicked signal comes only from the user, not from setChecked, so the first state has to
    // be set by hand.
    UpdateSharpen();

    connect(m_Sharpen, &QCheckBox::clicked, this, [this] { UpdateSharpen(); });
    connect(lutList, &QPushButton::clicked, this, &CPrintBitmapSetupDlg::OnLutList);
}

void CPrintBitmapSetupDlg::FillTables(const std::string& selected)
{
    m_Lut->clear();
    m_Lut->addItem(QString::fromStdString(LoadString(IDS_SPECIAL_NONE)));
    int line = 0;
    for (std::int32_t i = 0; i < m_Options.m_LutChoice.GetCount(); ++i) {
        const LutEntry entry = m_Options.m_LutChoice.GetAt(i);
        m_Lut->addItem(QString::fromStdString(entry.m_Text), QString::fromStdString(entry.m_Name));
        if (line == 0 && entry.m_Name == selected)
            line = i + 1;
    }
    m_Lut->setCurrentIndex(line);
}

void CPrintBitmapSetupDlg::UpdateSharpen()
{
    m_Kernel->setEnabled(m_Sharpen->isChecked());
    m_Strength->setEnabled(m_Sharpen->isChecked());
}

void CPrintBitmapSetupDlg::OnLutList()
{
    const int line = m_Lut->currentIndex();
    const std::string current =
        line > 0 ? m_Lut->currentData().toString().toStdString() : std::string();
    CLUTsDlg dialog(m_Options.m_LutChoice, true, current, this);
    if (dialog.exec() == QDialog::Accepted)
        FillTables(dialog.GetChosenName());
}

void CPrintBitmapSetupDlg::accept()
{
    bool number = false;
    const int dpi = m_Dpi->currentText().trimmed().toInt(&number);
    // Stands before the first assignment, so a refused entry changes no option and the dialog
    // stays open with the field in focus. " 300 " passes after trimming; an empty text, "1.5", "0"
    // and "-5" do not.
    if (!number || dpi <= 0) {
        m_Dpi->setFocus();
        QApplication::beep();
        return;
    }
    m_Options.m_BitmapDPI = dpi;
    m_Options.m_BitmapFormat = m_Format->currentData().toInt();
    // checkedId is -1 when no button is checked, which counts as no turn.
    m_Options.m_BitmapRotate = std::max(0, m_Rotate->checkedId());
    // No table is stored as an empty name, the same form FillTables takes back.
    m_Options.m_LUT =
        m_Lut->currentIndex() > 0 ? m_Lut->currentData().toString().toStdString() : std::string();
    m_Options.m_Sharpen.m_On = m_Sharpen->isChecked();
    m_Options.m_Sharpen.m_Kernel = std::int16_t(m_Kernel->currentData().toInt());
    m_Options.m_Sharpen.m_Strength = std::int16_t(m_Strength->value());
    QDialog::accept();
}
