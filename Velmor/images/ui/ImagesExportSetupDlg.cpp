/*
 * Edits the settings of an images export in controls of its own and copies them back on OK. The
 * constructor builds the widgets, connects them and loads them from the settings it refers to
 * through m_Settings. While the user works, UpdateControls greys what the current choices leave
 * unused and UpdateSample rebuilds the example name from the edits. accept() reads the numbers
 * that can be refused first and stores only when all of them are good. The LUT choice is a
 * position in the box that is turned into a name through the settings' list, so box and list must
 * stay in step.
 */
#include "Velmor/images/ui/ImagesExportSetupDlg.h"

#include "Velmor/controls/ColourPicker.h"
#include "Velmor/controls/IntegerEdit.h"
#include "Velmor/images/ImagesExportSettings.h"
#include "Velmor/images/ui/LUTsDlg.h"
#include "Velmor/shell/ui/DialogControls.h"
#include "Velmor/subjects/SubjectsStrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// The settings are held by reference and written in accept(), so they must outlive the dialog. The
// order here matters: widgets, connections, stored values, and last the handler that replaces the
// extension.
CImagesExportSetupDlg::CImagesExportSetupDlg(ImagesExportSettings& settings, QWidget* parent)
    : QDialog(parent), m_Settings(settings)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Images Export Setup"));
    auto* layout = new QVBoxLayout(this);

    auto* names = new QGroupBox(QStringLiteral("Filename"), this);
    auto* namesLayout = new QGridLayout(names);
    m_Original = Named(new QRadioButton(QStringLiteral("origi&nal"), names), IDC_ORIGINAL);
    m_Format = Named(new QRadioButton(QStringLiteral("form&at"), names), IDC_FORMAT);
    namesLayout->addWidget(m_Original, 0, 0);
    namesLayout->addWidget(m_Format, 1, 0);
    m_Prefix = Named(new QLineEdit(names), IDC_PREFIX);
    m_Width = MakeNumberEdit(names, IDC_WIDTH, 99);
    m_Postfix = Named(new QLineEdit(names), IDC_POSTFIX);
    m_Extension = Named(new QLineEdit(names), IDC_EXTENSION);
    // Captions go in row 0 and edits in row 1, columns 1 to 4; column 0 holds the radio buttons.
    // The buddy link lets the & letter of a caption move the focus to its edit.
    const struct
    {
        const char* text;
        QLineEdit* edit;
    } parts[] = {{"&pre", m_Prefix},
                 {"+ &no-width", m_Width},
                 {"+ p&ost", m_Postfix},
                 {"+ e&xt", m_Extension}};
    int column = 1;
    for (const auto& part : parts) {
        auto* label = new QLabel(QString::fromUtf8(part.text), names);
        label->setBuddy(part.edit);
        namesLayout->addWidget(label, 0, column);
        namesLayout->addWidget(part.edit, 1, column++);
    }
    namesLayout->addWidget(new QLabel(QStringLiteral("eg."), names), 2, 0);
    m_Sample = Named(new QLabel(names), IDC_SAMPLE);
    namesLayout->addWidget(m_Sample, 2, 1, 1, 4);
    layout->addWidget(names);

    auto* format = new QGroupBox(QStringLiteral("Bitmap Format"), this);
    auto* formatLayout = new QGridLayout(format);
    auto* typeLabel = new QLabel(QStringLiteral("T&ype:"), format);
    m_Type = Named(new QComboBox(format), IDC_TYPE);
    typeLabel->setBuddy(m_Type);
    // The type code travels as item data, so loading and saving go by code and not by position in
    // the list.
    for (const ImageExportType& type : ImageExportTypes())
        m_Type->addItem(QString::fromUtf8(type.name), type.code);
    formatLayout->addWidget(typeLabel, 0, 0);
    formatLayout->addWidget(m_Type, 0, 1, 1, 3);
    formatLayout->addWidget(new QLabel(QStringLiteral("Color:"), format), 1, 0);
    // Qt makes radio buttons with the same parent exclude each other. The depth pair and the size
    // pair below each get a parent widget; placed straight in the group box, the four would form
    // one group and choosing 8-bit would clear Same size.
    auto* bits = new QWidget(format);
    auto* bitsLayout = new QHBoxLayout(bits);
    bitsLayout->setContentsMargins(0, 0, 0, 0);
    m_Bits24 = Named(new QRadioButton(QStringLiteral("&24-bit"), bits), IDC_BITS_24);
    m_Bits8 = Named(new QRadioButton(QStringLiteral("&8-bit"), bits), IDC_BITS_8);
    bitsLayout->addWidget(m_Bits24);
    bitsLayout->addWidget(m_Bits8);
    formatLayout->addWidget(bits, 1, 1, 1, 3);
    auto* size = new QWidget(format);
    auto* sizeLayout = new QGridLayout(size);
    sizeLayout->setContentsMargins(0, 0, 0, 0);
    m_SameSize = Named(new QRadioButton(QStringLiteral("&Same size"), size), IDC_SAME_SIZE);
    m_ToSize =
        Named(new QRadioButton(QStringLiteral("&To Size (width x height):"), size), IDC_TO_SIZE);
    m_SizeX = MakeNumberEdit(size, IDC_SIZE_X, 131072);
    m_SizeY = MakeNumberEdit(size, IDC_SIZE_Y, 131072);
    sizeLayout->addWidget(m_SameSize, 0, 0, 1, 4);
    sizeLayout->addWidget(m_ToSize, 1, 0, 1, 4);
    sizeLayout->addWidget(m_SizeX, 2, 0);
    sizeLayout->addWidget(new QLabel(QStringLiteral("x"), size), 2, 1);
    sizeLayout->addWidget(m_SizeY, 2, 2);
    sizeLayout->addWidget(new QLabel(QStringLiteral("pixels"), size), 2, 3);
    formatLayout->addWidget(size, 2, 0, 1, 4);
    auto* dpiLabel = new QLabel(QStringLiteral("&DPI:"), format);
    m_Dpi = MakeNumberEdit(format, IDC_DPI, 65535);
    dpiLabel->setBuddy(m_Dpi);
    formatLayout->addWidget(dpiLabel, 3, 0);
    formatLayout->addWidget(m_Dpi, 3, 1);
    m_Transparency =
        Named(new QCheckBox(QStringLiteral("Color t&ransparency"), format), IDC_TRANSPARENCY);
    m_TransparencyColor = new CColourPicker(format, IDC_TRANSPARENCY_COLOR);
    m_TransparencyColor->setObjectName(QString::number(IDC_TRANSPARENCY_COLOR));
    formatLayout->addWidget(m_Transparency, 4, 0, 1, 2);
    formatLayout->addWidget(m_TransparencyColor, 4, 2, 1, 2);
    layout->addWidget(format);

    auto* lut = new QGroupBox(QStringLiteral("Apply &LUT"), this);
    auto* lutLayout = new QHBoxLayout(lut);
    m_Lut = Named(new QComboBox(lut), IDC_LUT);
    auto* lutList = MakeButton(lut, IDC_LUT_LIST, QStringLiteral("LUTs ..."));
    lutLayout->addWidget(m_Lut, 1);
    lutLayout->addWidget(lutList);
    layout->addWidget(lut);

    auto* sharpenRow = new QHBoxLayout;
    m_Sharpen = Named(new QCheckBox(QStringLiteral("S&harpen"), this), IDC_SHARPEN);
    auto* kernelLabel = new QLabel(QStringLiteral("&Kernel"), this);
    m_Kernel = Named(new QComboBox(this), IDC_KERNEL);
    m_Kernel->addItems({QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("7")});
    kernelLabel->setBuddy(m_Kernel);
    auto* strengthLabel = new QLabel(QStringLiteral("Stren&gth"), this);
    m_Strength = MakeNumberEdit(this, IDC_STRENGTH, 32767);
    strengthLabel->setBuddy(m_Strength);
    sharpenRow->addWidget(m_Sharpen);
    sharpenRow->addWidget(kernelLabel);
    sharpenRow->addWidget(m_Kernel);
    sharpenRow->addWidget(strengthLabel);
    sharpenRow->addWidget(m_Strength);
    layout->addLayout(sharpenRow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // accept is virtual, so this runs the override below with its checks. reject is Qt's own and
    // leaves the settings alone.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Loading the stored values below already fires these handlers, and UpdateControls reaches
    // into several groups, so the widgets must all exist by now.
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             m_Original, m_Format, m_SameSize, m_ToSize, m_Sharpen, m_Transparency})
        connect(button, &QAbstractButton::toggled, this, [this] { UpdateControls(); });
    for (QLineEdit* edit : {m_Prefix, m_Width, m_Postfix, m_Extension})
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateSample(); });
    connect(lutList, &QPushButton::clicked, this, [this] { OnLutList(); });

    (settings.keepFileName ? m_Original : m_Format)->setChecked(true);
    m_Prefix->setText(QString::fromStdString(settings.prefix));
    m_Width->setText(QString::number(settings.numberWidth));
    m_Postfix->setText(QString::fromStdString(settings.postfix));
    m_Extension->setText(QString::fromStdString(settings.extension));
    // An unknown type code gives -1 and falls back to the first item, whose code a following OK
    // then stores.
    const int type = m_Type->findData(settings.type);
    m_Type->setCurrentIndex(type < 0 ? 0 : type);
    (settings.bits == 8 ? m_Bits8 : m_Bits24)->setChecked(true);
    (settings.sameSize ? m_SameSize : m_ToSize)->setChecked(true);
    m_SizeX->setText(QString::number(settings.width));
    m_SizeY->setText(QString::number(settings.height));
    m_Dpi->setText(QString::number(settings.dpi));
    m_Sharpen->setChecked(settings.sharpen.m_On);
    // The same fallback: a stored kernel of 9 is not among 3, 5 and 7, so the box shows 3 and OK
    // stores 3.
    const int kernel = m_Kernel->findText(QString::number(settings.sharpen.m_Kernel));
    m_Kernel->setCurrentIndex(kernel < 0 ? 0 : kernel);
    m_Strength->setText(QString::number(settings.sharpen.m_Strength));
    m_Transparency->setChecked(settings.transparencyUse);
    m_TransparencyColor->SetColour(settings.transparencyColor);
    FillLutChoice(settings.lutName);
    // toggled is sent only when a state changes. A check box loaded as off sends nothing, so the
    // greying has to be set once by hand.
    UpdateControls();
    UpdateSample();
    // A new type brings its own extension; what is stored shows as it is.
    connect(m_Type, &QComboBox::currentIndexChanged, this, [this] {
        m_Extension->setText(
            QString::fromStdString(ImageExportTypeExtension(m_Type->currentData().toInt())));
        // setText sends textChanged only for a different text. When the new type has the same
        // extension, the sample would miss the new type code without this call.
        UpdateSample();
    });
}

// Works the greying out afresh from the buttons, so it can run at any time and more than once. The
// extension is not switched here and stays editable when original names are kept.
void CImagesExportSetupDlg::UpdateControls()
{
    const bool format = m_Format->isChecked();
    m_Prefix->setEnabled(format);
    m_Width->setEnabled(format);
    m_Postfix->setEnabled(format);
    m_Sample->setEnabled(format);
    m_SizeX->setEnabled(m_ToSize->isChecked());
    m_SizeY->setEnabled(m_ToSize->isChecked());
    m_Kernel->setEnabled(m_Sharpen->isChecked());
    m_Strength->setEnabled(m_Sharpen->isChecked());
    m_TransparencyColor->setEnabled(m_Transparency->isChecked());
}

void CImagesExportSetupDlg::UpdateSample()
{
    // Reads the edits and not m_Settings, so the example follows unsaved typing. toInt() gives 0
    // for an empty number width.
    m_Sample->setText(QString::fromStdString(ExportSampleFileName(
        m_Prefix->text().toStdString(), m_Width->text().toInt(), m_Postfix->text().toStdString(),
        m_Extension->text().toStdString(), m_Type->currentData().toInt())));
}

void CImagesExportSetupDlg::FillLutChoice(const std::string& name)
{
    // Emptied first because this also runs after the LUT list was edited, when the old positions
    // may no longer match the list.
    m_Lut->clear();
    for (const std::string& text : LutChoiceTexts(m_Settings.luts, LoadString(IDS_SPECIAL_NONE)))
        m_Lut->addItem(QString::fromStdString(text));
    m_Lut->setCurrentIndex(LutChoiceItem(m_Settings.luts, name));
}

void CImagesExportSetupDlg::OnLutList()
{
    // Starts from the choice now in the box, which may differ from the stored lutName. The name
    // chosen there goes only to the box; accept() stores it.
    CLUTsDlg luts(m_Settings.luts, true, LutChoiceName(m_Settings.luts, m_Lut->currentIndex()),
                  this);
    if (luts.exec() == QDialog::Accepted)
        FillLutChoice(luts.GetChosenName());
}

// Works in two passes, reading and then storing. A refused number returns before
// QDialog::accept(), so the dialog stays open for a correction.
void CImagesExportSetupDlg::accept()
{
    // Whole numbers only, each refused with its message before anything is
    // taken; an edit that is greyed keeps its earlier value.
    const std::optional<std::int32_t> width = ReadEditInteger(*m_SizeX, m_Settings.width);
    if (!width)
        return;
    const std::optional<std::int32_t> height = ReadEditInteger(*m_SizeY, m_Settings.height);
    if (!height)
        return;
    const std::optional<std::int32_t> dpi = ReadEditInteger(*m_Dpi, m_Settings.dpi);
    if (!dpi)
        return;
    const std::optional<std::int32_t> strength =
        ReadEditInteger(*m_Strength, m_Settings.sharpen.m_Strength);
    if (!strength)
        return;
    m_Settings.keepFileName = m_Original->isChecked();
    // The number width is not refused like the numbers above: an empty or unreadable text becomes
    // 0 and is then clamped.
    m_Settings.numberWidth = ClampExportNumberWidth(m_Width->text().toInt());
    // Parts of file names: as typing enters them, without control characters.
    m_Settings.prefix = EditTextAsTyped(*m_Prefix);
    m_Settings.postfix = EditTextAsTyped(*m_Postfix);
    m_Settings.extension = EditTextAsTyped(*m_Extension);
    m_Settings.type = m_Type->currentData().toInt();
    m_Settings.bits = m_Bits8->isChecked() ? 8 : 24;
    m_Settings.sameSize = m_SameSize->isChecked();
    m_Settings.width = *width;
    m_Settings.height = *height;
    m_Settings.dpi = *dpi;
    m_Settings.lutName = LutChoiceName(m_Settings.luts, m_Lut->currentIndex());
    m_Settings.sharpen.m_On = m_Sharpen->isChecked();
    m_Settings.sharpen.m_Kernel = std::int16_t(m_Kernel->currentText().toInt());
    // The edit was created with 32767, the largest value a signed 16-bit field can hold.
    m_Settings.sharpen.m_Strength = std::int16_t(*strength);
    m_Settings.transparencyUse = m_Transparency->isChecked();
    m_Settings.transparencyColor = m_TransparencyColor->GetColour();
    QDialog::accept();
}
