/*
 * Lets the user describe a set of numbered files by folder, prefix, number width, postfix,
 * extension and number limits. The constructor copies the settings into the edits, UpdateExample
 * shows the name they make while the user types, and accept checks the limits and writes
 * everything back. Until that point the settings are only read, so Cancel leaves them as they
 * were.
 */
#include "Velmor/images/ui/ImagesFromDiskMaskedDlg.h"

#include "Velmor/images/DiskImportStrings.h"
#include "Velmor/images/ImagesFromDiskSettings.h"
#include "Velmor/images/ImportFileList.h"
#include "platform/ui/ModalQuestion.h"
#include "platform/ui/MessageBox.h"
#include "Velmor/shell/ui/DialogControls.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

CImagesFromDiskMaskedDlg::CImagesFromDiskMaskedDlg(ImagesFromDiskSettings& settings,
                                                   QWidget* parent)
    : QDialog(parent), m_Settings(settings)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Import From Disk Masked"));
    auto* form = new QFormLayout(this);
    auto* pathRow = new QHBoxLayout;
    m_Path = MakeEdit(this, IDC_PATH, QString::fromStdString(settings.path));
    auto* browse = MakeButton(this, IDC_BROWSE, QStringLiteral("&Browse..."));
    pathRow->addWidget(m_Path, 1);
    pathRow->addWidget(browse);
    auto* pathLabel = new QLabel(QStringLiteral("&Path:"), this);
    // The row's field is a layout, for which the form sets no buddy itself; without this line
    // Alt+P would not reach the edit.
    pathLabel->setBuddy(m_Path);
    form->addRow(pathLabel, pathRow);
    m_Prefix = MakeEdit(this, IDC_PREFIX, QString::fromStdString(settings.prefix));
    m_Width = MakeNumberEdit(this, IDC_WIDTH, 20);
    m_Width->setText(UnsignedText(settings.numberWidth));
    m_Postfix = MakeEdit(this, IDC_POSTFIX, QString::fromStdString(settings.postfix));
    m_Extension = MakeEdit(this, IDC_EXTENSION, QString::fromStdString(settings.extension));
    m_First = MakeNumberEdit(this, IDC_FIRST, 999999999);
    m_First->setText(UnsignedText(settings.firstNumber));
    m_Last = MakeNumberEdit(this, IDC_LAST, 999999999);
    m_Last->setText(UnsignedText(settings.lastNumber));
    m_Example = new QLabel(this);
    m_Example->setObjectName(QString::number(IDC_EXAMPLE));
    form->addRow(QStringLiteral("P&refix:"), m_Prefix);
    form->addRow(QStringLiteral("Number &width:"), m_Width);
    form->addRow(QStringLiteral("P&ostfix:"), m_Postfix);
    form->addRow(QStringLiteral("E&xtension:"), m_Extension);
    form->addRow(QStringLiteral("Example:"), m_Example);
    form->addRow(QStringLiteral("&First number:"), m_First);
    form->addRow(QStringLiteral("&Last number:"), m_Last);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected after the edits are filled, so filling them does not run UpdateExample. The folder
    // and the two limits are left out, as the example does not use them.
    for (QLineEdit* edit : {m_Prefix, m_Width, m_Postfix, m_Extension})
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateExample(); });
    connect(browse, &QPushButton::clicked, this, [this] {
        ui::FolderQuestion question;
        question.title = LoadString(IDS_IMPORT_FOLDER_TITLE);
        question.initialFolder = m_Path->text().toStdString();
        const ui::ModalAnswer answer = ui::AskModal(question);
        // On Cancel, or with no folder in the answer, the path typed so far stays.
        if (answer.button == IDOK && !answer.texts.empty())
            m_Path->setText(QString::fromStdString(answer.texts[0]));
    });
    // Shows the example for the stored values, since no textChanged has reached it yet.
    UpdateExample();
}

void CImagesFromDiskMaskedDlg::UpdateExample()
{
    m_Example->setText(QString::fromStdString(
        MaskExample(m_Prefix->text().toStdString(), ReadUnsigned(m_Width),
                    m_Postfix->text().toStdString(), m_Extension->text().toStdString())));
}

// Both limits are checked before the first setting is written, so a refused OK leaves the settings
// untouched and the dialog open.
void CImagesFromDiskMaskedDlg::accept()
{
    const std::int32_t first = ReadUnsigned(m_First);
    const std::int32_t last = ReadUnsigned(m_Last);
    // A limit of 0 turns the check off: 5 and 0 pass, 5 and 5 pass, 5 and 3 are refused.
    if (first > 0 && last > 0 && last < first) {
        QApplication::beep();
        m_Last->setFocus();
        return;
    }
    // The stored folder ends in a slash, so "/scans" becomes "/scans/". An empty path stays empty;
    // adding the slash would turn it into the root folder.
    std::string path = m_Path->text().toStdString();
    if (!path.empty() && path.back() != '/')
        path += '/';
    m_Settings.path = path;
    m_Settings.firstNumber = first;
    m_Settings.lastNumber = last;
    m_Settings.prefix = m_Prefix->text().toStdString();
    m_Settings.numberWidth = ReadUnsigned(m_Width);
    m_Settings.postfix = m_Postfix->text().toStdString();
    m_Settings.extension = m_Extension->text().toStdString();
    QDialog::accept();
}
