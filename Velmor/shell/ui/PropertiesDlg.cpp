/*
 * Builds the one tab page in code and carries two sizes in KB between the public fields and the
 * page's edits. exec fills the controls from the fields before the modal loop starts. accept reads
 * both edits first and writes the fields only when both reads succeed, so a refused OK or a Cancel
 * leaves the caller's values as they were. The default-size button stands apart from this: it
 * writes to the program's options when clicked.
 */
#include "Velmor/shell/ui/PropertiesDlg.h"

#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/DialogControls.h"
#include "Velmor/shell/ui/ShellDialogIds.h"
#include "platform/ui/StringTable.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <optional>

namespace {

// Shown in the limit field, in KB, while there is no limit, so that a change to "adjust to" starts
// from a usable number and not from 0.
constexpr std::int32_t kShownLimitWhenNone = 4096;

} // namespace

CPropertiesDlg::CPropertiesDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromStdString(LoadString(IDS_PROPERTIES_CAPTION)));
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    layout->addWidget(tabs);
    auto* page = new QWidget(tabs);
    tabs->addTab(page, QStringLiteral("Bitmap sizes"));
    auto* pageLayout = new QVBoxLayout(page);

    auto* stored = new QGroupBox(QStringLiteral("For images imported and stored in file"), page);
    auto* storedLayout = new QGridLayout(stored);
    m_Keep = new QRadioButton(QStringLiteral("keep &original size"), stored);
    m_Keep->setObjectName(QString::number(IDC_PROP_KEEP_SIZE));
    m_Adjust = new QRadioButton(QStringLiteral("&adjust to:"), stored);
    m_Adjust->setObjectName(QString::number(IDC_PROP_ADJUST_SIZE));
    m_Limit = MakeNumberEdit(stored, IDC_PROP_LIMIT, std::int32_t(kMaxImageBudgetKiB));
    m_Limit->setAlignment(Qt::AlignRight);
    storedLayout->addWidget(m_Keep, 0, 0, 1, 3);
    storedLayout->addWidget(m_Adjust, 1, 0);
    storedLayout->addWidget(m_Limit, 1, 1);
    storedLayout->addWidget(new QLabel(QStringLiteral("KB"), stored), 1, 2);
    pageLayout->addWidget(stored);

    auto* preview =
        new QGroupBox(QStringLiteral("Stored size of bitmap used for previewing"), page);
    auto* previewLayout = new QGridLayout(preview);
    m_Preview = MakeNumberEdit(preview, IDC_PROP_PREVIEW, std::int32_t(kMaxImageBudgetKiB));
    m_Preview->setAlignment(Qt::AlignRight);
    auto* previewLabel = new QLabel(QStringLiteral("adjust &to:"), preview);
    previewLabel->setBuddy(m_Preview);
    m_SetDefault = MakeButton(preview, IDC_PROP_SET_DEFAULT, QStringLiteral("Set as &default"));
    previewLayout->addWidget(previewLabel, 0, 0);
    previewLayout->addWidget(m_Preview, 0, 1);
    previewLayout->addWidget(new QLabel(QStringLiteral("KB"), preview), 0, 2);
    previewLayout->addWidget(m_SetDefault, 1, 1, 1, 2);
    pageLayout->addWidget(preview);
    pageLayout->addStretch(1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The limit can be typed only while "adjust to" is chosen. A change of choice toggles both
    // buttons and so runs this twice, which does no harm, as it reads the state afresh.
    const auto radio = [this] { m_Limit->setEnabled(m_Adjust->isChecked()); };
    connect(m_Keep, &QRadioButton::toggled, this, radio);
    connect(m_Adjust, &QRadioButton::toggled, this, radio);
    connect(m_SetDefault, &QPushButton::clicked, this, [this] { OnSetDefault(); });
}

void CPropertiesDlg::OnInitDialog()
{
    // A limit of 0 shows 4096 with "keep original size" checked; a limit of 500 shows 500 with
    // "adjust to" checked.
    m_Limit->setText(QString::number(m_SizeLimitKB ? m_SizeLimitKB : kShownLimitWhenNone));
    (m_SizeLimitKB ? m_Adjust : m_Keep)->setChecked(true);
    m_Preview->setText(QString::number(m_PreviewSizeKB));
    // Set here as well, because setChecked on a button that is already checked sends no toggled
    // signal.
    m_Limit->setEnabled(m_Adjust->isChecked());
}

// Filling the page on each run drops whatever was typed in an earlier run that was cancelled.
int CPropertiesDlg::exec()
{
    OnInitDialog();
    return QDialog::exec();
}

// The option is held in bytes and the field in KB: 200 is stored as 204800. A number that cannot
// be read leaves the option unchanged.
void CPropertiesDlg::OnSetDefault()
{
    // At once, whatever happens to the sheet afterwards.
    if (const std::optional<std::int32_t> kib = ReadNumberInRange(*m_Preview))
        CAppOptions::Instance().m_DefaultDraftSize = std::uint32_t(*kib) * 1024u;
}

void CPropertiesDlg::accept()
{
    const std::optional<std::int32_t> preview = ReadNumberInRange(*m_Preview);
    if (!preview)
        return;
    // 0 is what "keep original size" stores. The limit field is read only with "adjust to"
    // checked, so the 4096 shown in the disabled field is never taken for a limit and its text
    // cannot hold up OK.
    std::optional<std::int32_t> limit = 0;
    if (m_Adjust->isChecked() && !(limit = ReadNumberInRange(*m_Limit)))
        return;
    // Both numbers are good from here on, so the fields change together or not at all.
    m_PreviewSizeKB = *preview;
    m_SizeLimitKB = *limit;
    QDialog::accept();
}
