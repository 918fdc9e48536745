/*
 * Edits a copy of one group copies rule: a mode, a count and a signed extra. The constructor loads
 * the controls from m_Rule, and FromControls turns them back into a rule. OK writes that result to
 * m_Rule for the caller, whereas "Save as Default" writes it to the shared defaults and leaves the
 * dialog open.
 */
#include "Velmor/groups/ui/GroupCopiesDlg.h"

#include "Velmor/shell/ui/DialogControls.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The index is the radio's button id, its grid row and the value of the rule's from field, so the
// order here cannot change alone.
const char* const kModeTexts[] = {
    "for all subjects in &photo",
    "for all subjects in &folder",
    "according to subject's &order",
    "&explicitly",
};

} // namespace

CGroupCopiesDlg::CGroupCopiesDlg(const GroupCopies& rule, QWidget* parent)
    : QDialog(parent), m_Rule(rule)
{
    setWindowTitle(QStringLiteral("Group copies"));
    auto* outer = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Print copies"), this);
    auto* grid = new QGridLayout(box);
    m_Modes = new QButtonGroup(this);
    for (int mode = 0; mode < 4; ++mode) {
        auto* radio = new QRadioButton(QString::fromLatin1(kModeTexts[mode]), box);
        m_Modes->addButton(radio, mode);
        grid->addWidget(radio, mode, 0);
    }
    // Digits only, whatever the locale: a group separator would read as 0.
    m_Count = MakeNumberEdit(box, IDC_COUNT, 32767);
    // Row 3 is the "explicitly" radio's row, the one mode that uses this count.
    grid->addWidget(m_Count, 3, 1);
    auto* countLabel = new QLabel(QStringLiteral("&copies"), box);
    countLabel->setBuddy(m_Count);
    grid->addWidget(countLabel, 3, 2);
    auto* extraLabel = new QLabel(QStringLiteral("Plus e&xtra"), box);
    // The extra may be negative. Both edits stay within 16 bits because FromControls narrows their
    // numbers to int16_t.
    m_Extra = MakeNumberEdit(box, IDC_EXTRA, 32767, -32768);
    extraLabel->setBuddy(m_Extra);
    grid->addWidget(extraLabel, 4, 0);
    grid->addWidget(m_Extra, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("copies"), box), 4, 2);
    outer->addWidget(box);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // A button with ActionRole emits neither accepted nor rejected, so it needs its own handler.
    m_SaveAsDefault =
        buttons->addButton(QStringLiteral("Save as &Default"), QDialogButtonBox::ActionRole);
    outer->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    QObject::connect(m_SaveAsDefault, &QPushButton::clicked, this, [this] { OnSaveAsDefault(); });
    QObject::connect(m_Modes, &QButtonGroup::idClicked, this, [this] { EnableCount(); });

    // A mode outside 0 to 3 has no button and leaves every radio clear; FromControls then yields
    // mode 0.
    if (QAbstractButton* radio = m_Modes->button(m_Rule.from))
        radio->setChecked(true);
    m_Count->setText(QString::number(m_Rule.count));
    m_Extra->setText(QString::number(m_Rule.extra));
    // setChecked does not emit idClicked, so the first state of the count edit has to be set by
    // hand.
    EnableCount();
}

// The mode must be 0 to 3, because the button found is dereferenced.
QRadioButton& CGroupCopiesDlg::GetRadio(int mode)
{
    return *static_cast<QRadioButton*>(m_Modes->button(mode));
}

void CGroupCopiesDlg::EnableCount()
{
    m_Count->setEnabled(m_Modes->checkedId() == 3);
}

std::optional<GroupCopies> CGroupCopiesDlg::FromControls(std::int32_t reserved)
{
    // The count is read in every mode, even while its edit is disabled. A failure here returns
    // before the extra is read.
    const std::optional<std::int32_t> count = ReadNumberInRange(*m_Count, m_Rule.count);
    if (!count)
        return std::nullopt;
    const std::optional<std::int32_t> extra = ReadNumberInRange(*m_Extra);
    if (!extra)
        return std::nullopt;
    GroupCopies rule;
    rule.from = std::max(0, m_Modes->checkedId());
    rule.count = std::int16_t(*count);
    rule.extra = std::int16_t(*extra);
    rule.reserved = reserved;
    return rule;
}

void CGroupCopiesDlg::OnSaveAsDefault()
{
    // The defaults get a reserved field of 0, not the one of the rule being edited. A number out
    // of range leaves them unchanged.
    if (const std::optional<GroupCopies> rule = FromControls(0))
        GetGroupCopiesDefaults() = *rule;
}

void CGroupCopiesDlg::accept()
{
    // The reserved field has no control and is carried over from the rule handed in. When a number
    // fails, the dialog stays open and m_Rule keeps its old values.
    const std::optional<GroupCopies> rule = FromControls(m_Rule.reserved);
    if (!rule)
        return;
    m_Rule = *rule;
    QDialog::accept();
}
