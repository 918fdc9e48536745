/*
 * Collects the settings for filling a subject field and changes no subject itself. The constructor
 * builds the controls and loads them from the shared populate settings, UpdateControls enables
 * those that fit the chosen field and mode, and accept checks the input and writes the settings
 * back. The button ids in the two radio groups are the very numbers stored in the settings, so
 * constructor, UpdateControls and accept all depend on them.
 */
#include "Velmor/subjects/ui/DetailsPopulateDlg.h"

#include "Velmor/controls/IntegerEdit.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/subjects/DetailsPopulate.h"
#include "Velmor/subjects/SubjectsStrings.h"
#include "Velmor/shell/ui/DialogControls.h"
#include "platform/ui/FormatMessage.h"
#include "platform/ui/MessageBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int IDD_DETAILS_POPULATE = 757;

} // namespace

// The number of subjects is taken once, when the dialog opens; accept needs it to work out the
// limits for the length.
CDetailsPopulateDlg::CDetailsPopulateDlg(const CTheDocument& document, QWidget* parent)
    : CFieldChoiceDlg(document, 3711, 3720, GetPopulateSettings().field, new QVBoxLayout, parent),
      m_Subjects(document.Subjects().GetAllSubjects().GetCount())
{
    setObjectName(QString::number(IDD_DETAILS_POPULATE));
    setWindowTitle(QStringLiteral("Populate Field"));
    // The cast relies on the QVBoxLayout handed to the base class above.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());

    // All five radio buttons share one parent, where Qt would make them exclude each other. The
    // two groups keep the choice of mode apart from the choice of characters.
    m_Mode = new QButtonGroup(this);
    m_Characters = new QButtonGroup(this);
    auto* numbers = new QGroupBox(this);
    auto* numbersLayout = new QGridLayout(numbers);
    numbersLayout->addWidget(MakeRadio(numbers, m_Mode, 0, 3712, "&Sequential numbers"), 0, 0, 1,
                             3);
    m_StartLabel = MakeLabel(numbers, 3722, "S&tart at:");
    m_Start = MakeEdit(numbers, 3717);
    m_StartLabel->setBuddy(m_Start);
    numbersLayout->addWidget(m_StartLabel, 1, 1);
    numbersLayout->addWidget(m_Start, 1, 2);
    m_LeadingZeros = MakeCheck(numbers, 3718, "Leading &zeros");
    numbersLayout->addWidget(m_LeadingZeros, 2, 1, 1, 2);
    numbersLayout->addWidget(MakeRadio(numbers, m_Mode, 1, 3713, "&Random codes"), 3, 0, 1, 3);
    numbersLayout->addWidget(MakeRadio(numbers, m_Characters, 0, 3714, "Letters &and digits"), 4, 1,
                             1, 2);
    numbersLayout->addWidget(MakeRadio(numbers, m_Characters, 1, 3715, "&Letters"), 5, 1, 1, 2);
    numbersLayout->addWidget(MakeRadio(numbers, m_Characters, 2, 3716, "&Digits"), 6, 1, 1, 2);
    m_MixedCase = MakeCheck(numbers, 3719, "&Mixed case");
    numbersLayout->addWidget(m_MixedCase, 7, 1, 1, 2);
    numbersLayout->setColumnMinimumWidth(0, 16);
    numbersLayout->setColumnStretch(2, 1);
    layout->addWidget(numbers);

    auto* lengthRow = new QHBoxLayout;
    m_LengthLabel = MakeLabel(this, 3723, "Len&gth:");
    m_Length = MakeEdit(this, 3721);
    m_LengthLabel->setBuddy(m_Length);
    m_LengthUnit = MakeLabel(this, 3724, "characters");
    lengthRow->addWidget(m_LengthLabel);
    lengthRow->addWidget(m_Length);
    lengthRow->addWidget(m_LengthUnit);
    lengthRow->addStretch(1);
    layout->addLayout(lengthRow);
    auto* prefixRow = new QHBoxLayout;
    m_PrefixLabel = MakeLabel(this, 0, "&Prefix:");
    m_Prefix = MakeEdit(this, 3725);
    m_PrefixLabel->setBuddy(m_Prefix);
    prefixRow->addWidget(m_PrefixLabel);
    prefixRow->addWidget(m_Prefix, 1);
    layout->addLayout(prefixRow);
    m_Overwrite = MakeCheck(this, 3728, "&Overwrite existing values");
    layout->addWidget(m_Overwrite);

    AddButtons(layout);

    const PopulateSettings& s = GetPopulateSettings();
    // button() gives null for an id that no button has, so a stored value out of range leaves the
    // group's choice unset instead of crashing.
    if (QAbstractButton* mode = m_Mode->button(s.mode))
        mode->setChecked(true);
    if (QAbstractButton* characters = m_Characters->button(s.characters))
        characters->setChecked(true);
    m_Start->setText(QString::number(s.start));
    m_LeadingZeros->setChecked(s.leadingZeros);
    m_MixedCase->setChecked(s.mixedCase);
    m_Length->setText(QString::number(s.length));
    m_Prefix->setText(QString::fromStdString(s.prefix));
    m_Overwrite->setChecked(s.overwrite);

    // These signals come from clicks, not from setChecked, so UpdateControls can check the digits
    // button without calling itself again.
    for (QButtonGroup* group : {m_Mode, m_Characters})
        connect(group, &QButtonGroup::idClicked, this, [this] { UpdateControls(); });
    connect(m_LeadingZeros, &QCheckBox::clicked, this, [this] { UpdateControls(); });
    // Left to the end, when the controls that UpdateControls uses exist and show the stored
    // settings.
    OnSelChangeField();
}

void CDetailsPopulateDlg::UpdateControls()
{
    const DetailField* field = ChosenField();
    // With no field chosen, or one that is neither text nor integer, t, n and f are all false and
    // everything below, OK included, is disabled.
    const bool t = field && field->type == dftText;
    const bool n = field && field->type == dftInteger;
    const bool f = t || n;
    const bool sequential = m_Mode->checkedId() == 0;
    const bool random = m_Mode->checkedId() == 1;
    // Random codes of an integer field are digits.
    if (n && random)
        m_Characters->button(2)->setChecked(true);
    // Read only after the switch to digits above. With an integer field, random codes and letters
    // chosen before, an earlier reading would give 1 instead of 2 and leave OK disabled.
    const std::int32_t characters = m_Characters->checkedId();

    for (QAbstractButton* button : m_Mode->buttons())
        button->setEnabled(f);
    m_StartLabel->setEnabled(f && sequential);
    m_Start->setEnabled(f && sequential);
    m_LeadingZeros->setEnabled(t && sequential);
    m_Characters->button(0)->setEnabled(t && random);
    m_Characters->button(1)->setEnabled(t && random);
    m_Characters->button(2)->setEnabled(f && random);
    // Case matters only where letters occur: ids 0 and 1, not the digits of id 2.
    m_MixedCase->setEnabled(t && random && (characters == 0 || characters == 1));
    // Sequential numbers need a length only to pad a text field with zeros. For an integer field
    // the zeros box may still be checked while disabled, which is why t is tested as well.
    const bool length = (t && sequential && m_LeadingZeros->isChecked()) || (f && random);
    m_LengthLabel->setEnabled(length);
    m_Length->setEnabled(length);
    m_LengthUnit->setEnabled(length);
    m_PrefixLabel->setEnabled(f);
    m_Prefix->setEnabled(f);
    m_Overwrite->setEnabled(f);
    m_Ok->setEnabled(t || (n && (sequential || (random && characters == 2))));
}

void CDetailsPopulateDlg::accept()
{
    const DetailField* field = ChosenField();
    if (!field)
        return;
    const PopulateSettings& earlier = GetPopulateSettings();
    // Both numbers are read even when their edits are disabled. If either yields no value, the
    // dialog stays open and the settings are unchanged.
    const std::optional<std::int32_t> start = ReadEditInteger(*m_Start, earlier.start);
    if (!start)
        return;
    const std::optional<std::int32_t> length = ReadEditInteger(*m_Length, earlier.length);
    if (!length)
        return;
    PopulateSettings chosen;
    chosen.field = RememberedFieldName(field->name);
    // checkedId() is -1 when no button is checked; max turns that into 0, the first choice.
    chosen.mode = std::max(0, m_Mode->checkedId());
    chosen.characters = std::max(0, m_Characters->checkedId());
    chosen.mixedCase = m_MixedCase->isChecked();
    chosen.length = *length;
    chosen.prefix = m_Prefix->text().toStdString();
    chosen.start = *start;
    chosen.leadingZeros = m_LeadingZeros->isChecked();
    chosen.overwrite = m_Overwrite->isChecked();
    // Worked out from the new choices, not the stored ones, so chosen must be filled in before
    // this call.
    const PopulateLengthLimits limits = GetPopulateLengthLimits(field->type, chosen, m_Subjects);
    // Both limits are allowed values: with limits 4 and 10, a length of 4 or 10 passes, while 3 or
    // 11 brings the message and returns to the edit. A disabled length is not checked.
    if (m_Length->isEnabled() && (chosen.length < limits.lower || chosen.length > limits.upper)) {
        AfxMessageBox(FormatString(IDS_PARSE_INT_RANGE, {limits.lower, limits.upper}),
                      MB_OK | MB_ICONEXCLAMATION);
        m_Length->setFocus();
        m_Length->selectAll();
        return;
    }
    // Replaces the settings as a whole, after the last check that can still keep the dialog open.
    GetPopulateSettings() = chosen;
    QDialog::accept();
}
