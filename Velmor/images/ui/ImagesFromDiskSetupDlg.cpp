/*
 * Edits how images are treated on import: reference or full import, turn, mirrors, look-up table
 * and sharpening. The constructor builds the controls, connects them and then loads the settings
 * into them; accept reads the controls back into the same settings object. UpdateControls keeps
 * dependent controls greyed while their check box is off. The look-up tables are the exception to
 * this copying: the choice box is filled from the settings' own list, and OnLutList hands that
 * list to another dialog directly.
 */
#include "Velmor/images/ui/ImagesFromDiskSetupDlg.h"

#include "Velmor/images/DiskImportStrings.h"
#include "Velmor/images/ImagesFromDiskSettings.h"
#include "Velmor/images/ui/LUTsDlg.h"
#include "Velmor/shell/ui/DialogControls.h"

#include <QButtonGroup>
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

CImagesFromDiskSetupDlg::CImagesFromDiskSetupDlg(ImagesFromDiskSettings& settings, QWidget* parent)
    : QDialog(parent), m_Settings(settings)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Images From Disk Setup"));
    auto* layout = new QVBoxLayout(this);

    m_Reference = Named(
        new QCheckBox(
            QStringLiteral("Import preview only, when printing or exporting access &original file"),
            this),
        IDC_REFERENCE);
    // These two radio buttons exclude each other because they share the dialog as parent. The turn
    // buttons below have the group box as parent and a button group of their own, so the two
    // choices do not disturb each other.
    m_KeepPath =
        Named(new QRadioButton(QStringLiteral("&Remember the actual path of each image"), this),
              IDC_KEEP_PATH);
    m_SearchPath =
        Named(new QRadioButton(
                  QStringLiteral("&Discard the path and search for images when required"), this),
              IDC_SEARCH_PATH);
    m_Hint = Named(new QLabel(QStringLiteral("Images are searched for in the image search paths "
                                             "when their path is discarded."),
                              this),
                   IDC_PATH_HINT);
    layout->addWidget(m_Reference);
    layout->addWidget(m_KeepPath);
    layout->addWidget(m_SearchPath);
    layout->addWidget(m_Hint);

    auto* after = new QGroupBox(QStringLiteral("After import"), this);
    auto* afterLayout = new QGridLayout(after);
    m_Rotation = new QButtonGroup(this);
    // The value is the number of quarter turns, 3 being 270 degrees, and serves as the button's id
    // in the group. It is written out because the control numbers do not follow the angles: 270
    // has 1624 and 180 has 1625.
    const struct
    {
        int control, value;
        const char* text;
    } turns[] = {{IDC_ROTATE_0, 0, "&0\u00b0"},
                 {IDC_ROTATE_90, 1, "&90\u00b0"},
                 {IDC_ROTATE_180, 2, "&180\u00b0"},
                 {IDC_ROTATE_270, 3, "2&70\u00b0"}};
    int column = 0;
    for (const auto& t : turns) {
        auto* radio = Named(new QRadioButton(QString::fromUtf8(t.text), after), t.control);
        m_Rotation->addButton(radio, t.value);
        afterLayout->addWidget(radio, 0, column++);
    }
    m_FlipVertical = Named(new QCheckBox(QStringLiteral("&Vertical"), after), IDC_FLIP_VERTICAL);
    m_FlipHorizontal =
        Named(new QCheckBox(QStringLiteral("&Horizontal"), after), IDC_FLIP_HORIZONTAL);
    afterLayout->addWidget(m_FlipVertical, 1, 0, 1, 2);
    afterLayout->addWidget(m_FlipHorizontal, 1, 2, 1, 2);
    layout->addWidget(after);

    auto* lutRow = new QHBoxLayout;
    auto* lutLabel = new QLabel(QStringLiteral("Apply &LUT:"), this);
    lutRow->addWidget(lutLabel);
    m_Lut = Named(new QComboBox(this), IDC_LUT);
    lutLabel->setBuddy(m_Lut);
    lutRow->addWidget(m_Lut, 1);
    auto* lutList = MakeButton(this, IDC_LUT_LIST, QStringLiteral("LUTs ..."));
    lutRow->addWidget(lutList);
    layout->addLayout(lutRow);

    auto* sharpenRow = new QHBoxLayout;
    m_Sharpen = Named(new QCheckBox(QStringLiteral("&Sharpen"), this), IDC_SHARPEN);
    m_Kernel = Named(new QComboBox(this), IDC_KERNEL);
    // accept turns the chosen text back into the kernel size, so each entry must be a plain
    // number.
    m_Kernel->addItems({QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("7")});
    m_Strength = Named(new QLineEdit(this), IDC_STRENGTH);
    // 32767 is the largest value that fits the 16-bit integer accept stores the strength in.
    SetUnsignedNumberValidator(m_Strength, 32767);
    sharpenRow->addWidget(m_Sharpen);
    sharpenRow->addWidget(m_Kernel);
    sharpenRow->addWidget(m_Strength);
    layout->addLayout(sharpenRow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_Reference, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    connect(m_Sharpen, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    connect(lutList, &QPushButton::clicked, this, [this] { OnLutList(); });

    m_Reference->setChecked(settings.reference);
    (settings.keepPath ? m_KeepPath : m_SearchPath)->setChecked(true);
    // A stored turn outside 0 to 3 is shown as 0; the group has no button for such an id, and
    // button() would return null.
    const int rotation = settings.rotation >= 0 && settings.rotation <= 3 ? settings.rotation : 0;
    m_Rotation->button(rotation)->setChecked(true);
    m_FlipVertical->setChecked(settings.flipVertical);
    m_FlipHorizontal->setChecked(settings.flipHorizontal);
    FillLutChoice(settings.lutName);
    m_Sharpen->setChecked(settings.sharpen.m_On);
    // A stored size that is not in the list, such as 4, gives -1 and selects the first entry, 3.
    const int kernel = m_Kernel->findText(QString::number(settings.sharpen.m_Kernel));
    m_Kernel->setCurrentIndex(kernel < 0 ? 0 : kernel);
    m_Strength->setText(QString::number(settings.sharpen.m_Strength));
    // Needed although toggled is connected: setting a box to the state it already has emits
    // nothing, so with both boxes off the dependent controls would stay enabled.
    UpdateControls();
}

// Greyed controls keep their values, and accept still stores them, so switching a box off does not
// lose the path choice, kernel or strength.
void CImagesFromDiskSetupDlg::UpdateControls()
{
    const bool reference = m_Reference->isChecked();
    m_KeepPath->setEnabled(reference);
    m_SearchPath->setEnabled(reference);
    m_Hint->setEnabled(reference);
    m_Kernel->setEnabled(m_Sharpen->isChecked());
    m_Strength->setEnabled(m_Sharpen->isChecked());
}

// Rebuilds the whole box from the current list, as the list may have changed since the last fill.
// Painting is held back meanwhile so the box does not flicker.
void CImagesFromDiskSetupDlg::FillLutChoice(const std::string& name)
{
    m_Lut->setUpdatesEnabled(false);
    m_Lut->clear();
    for (const std::string& text : LutChoiceTexts(m_Settings.luts, LoadString(IDS_LUT_NO_TABLE)))
        m_Lut->addItem(QString::fromStdString(text));
    m_Lut->setCurrentIndex(LutChoiceItem(m_Settings.luts, name));
    m_Lut->setUpdatesEnabled(true);
}

// The current choice is passed on, and the new one taken back, by name rather than by position,
// because positions may shift when the list is edited. If the list dialog is not accepted, the box
// is left as it is.
void CImagesFromDiskSetupDlg::OnLutList()
{
    CLUTsDlg luts(m_Settings.luts, false, LutChoiceName(m_Settings.luts, m_Lut->currentIndex()),
                  this);
    if (luts.exec() == QDialog::Accepted)
        FillLutChoice(luts.GetChosenName());
}

void CImagesFromDiskSetupDlg::accept()
{
    // Read before the first setting is written: without a usable strength the dialog stays open
    // and no setting has changed.
    const std::optional<std::int32_t> strength =
        ReadNumberInRange(*m_Strength, m_Settings.sharpen.m_Strength);
    if (!strength)
        return;
    m_Settings.reference = m_Reference->isChecked();
    m_Settings.keepPath = m_KeepPath->isChecked();
    // checkedId() is -1 when no button is checked, which is stored as 0, no turn.
    const int rotation = m_Rotation->checkedId();
    m_Settings.rotation = rotation >= 0 && rotation <= 3 ? rotation : 0;
    m_Settings.flipVertical = m_FlipVertical->isChecked();
    m_Settings.flipHorizontal = m_FlipHorizontal->isChecked();
    m_Settings.lutName = LutChoiceName(m_Settings.luts, m_Lut->currentIndex());
    m_Settings.sharpen.m_On = m_Sharpen->isChecked();
    // The size comes from the entry's text, not its position: the second entry gives 5, not 1.
    m_Settings.sharpen.m_Kernel = std::int16_t(m_Kernel->currentText().toInt());
    m_Settings.sharpen.m_Strength = std::int16_t(*strength);
    QDialog::accept();
}
