/*
 * Edits the import settings that GetGroupNamesImportSettings hands out by reference. The
 * constructor builds the controls, loads them from the settings and calls UpdateEnabling, which
 * enables the edits that suit the chosen file type and format; clicks on the radio buttons run it
 * again. OK leads to accept, which copies the controls back into the settings, while Cancel leads
 * to reject and leaves them as they were. FieldOf and Exchange serve both directions, so loading
 * and saving walk the same rows and columns.
 */
#include "Velmor/groups/ui/GroupNamesImportSetupDlg.h"

#include "Velmor/shell/ui/DialogControls.h"
#include "TextNoCase.h"
#include "Velmor/controls/FormLayout.h"
#include "Velmor/controls/MenuListCtrl.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/groups/GroupNamesImport.h"
#include "Velmor/groups/GroupsResources.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <climits>

namespace {

// Indexed by row number, so the order must follow FieldRow and FieldOf. The letter after each
// ampersand moves the focus to the row's "from" edit, which is set as the label's buddy.
const char* const kRowTexts[] = {"&Subject field", "&Row field", "&Position field",
                                 "R&ow/position field"};

// Returns a reference into the settings, so the loops that load and save work on the stored field
// itself. The default branch serves RowAndPositionRow, and a row number out of range would end
// there too.
GroupNamesImportField& FieldOf(GroupNamesImportSettings& settings, int row)
{
    switch (row) {
    case CGroupNamesImportSetupDlg::SubjectRow:
        return settings.item;
    case CGroupNamesImportSetupDlg::RowRow:
        return settings.row;
    case CGroupNamesImportSetupDlg::PositionRow:
        return settings.position;
    default:
        return settings.rowAndPosition;
    }
}

// Moves one number between an edit and the settings: the constructor passes save as false to show
// the value, accept passes true to read it. The value passes through an unsigned copy; numbers
// from 0 to INT32_MAX, the validators' limit, come through that unchanged.
void Exchange(QLineEdit* edit, bool save, std::int32_t& value)
{
    std::uint32_t number = std::uint32_t(value);
    DdxUnsignedText(edit, save, number, 0, true);
    value = std::int32_t(number);
}

} // namespace

CGroupNamesImportSetupDlg::CGroupNamesImportSetupDlg(CTheDocument* document, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Setup group names import"));
    auto* layout = new QVBoxLayout(this);

    auto* type = new QGroupBox(QStringLiteral("Type"), this);
    auto* typeGrid = new QGridLayout(type);
    m_Fixed = new QRadioButton(QStringLiteral("&Fixed"), type);
    m_Delimited = new QRadioButton(QStringLiteral("&Delimited"), type);
    m_ByTab = new QRadioButton(QStringLiteral("by T&AB"), type);
    m_ByChar = new QRadioButton(QStringLiteral("b&y:"), type);
    m_Delimiter = new QLineEdit(type);
    // One character is enough, as accept stores just the first one.
    m_Delimiter->setMaxLength(1);
    m_SkipFirst = new QCheckBox(QStringLiteral("I&gnore first line"), type);
    // Radio buttons with the same parent exclude one another by default. Without these two button
    // groups, choosing "by TAB" would switch off "Delimited".
    auto* types = new QButtonGroup(type);
    types->addButton(m_Fixed);
    types->addButton(m_Delimited);
    auto* separators = new QButtonGroup(type);
    separators->addButton(m_ByTab);
    separators->addButton(m_ByChar);
    typeGrid->addWidget(m_Fixed, 0, 0);
    typeGrid->addWidget(m_Delimited, 1, 0);
    typeGrid->addWidget(m_ByTab, 1, 1);
    typeGrid->addWidget(m_ByChar, 2, 1);
    typeGrid->addWidget(m_Delimiter, 2, 2);
    typeGrid->addWidget(m_SkipFirst, 3, 0, 1, 3);
    layout->addWidget(type);

    auto* form = new QGroupBox(QStringLiteral("Format of row && position data"), this);
    auto* formLayout = new QVBoxLayout(form);
    m_OneField = new QRadioButton(QStringLiteral("in &1 field"), form);
    m_TwoFields = new QRadioButton(QStringLiteral("in &2 fields"), form);
    // Neither may be chosen (a stored format of 0).
    formLayout->addWidget(m_OneField);
    formLayout->addWidget(m_TwoFields);
    layout->addWidget(form);

    auto* positions = new QGroupBox(QStringLiteral("Field positions"), this);
    auto* grid = new QGridLayout(positions);
    grid->addWidget(new QLabel(QStringLiteral("from"), positions), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("to"), positions), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("field#"), positions), 0, 3);
    for (int row = 0; row < 4; ++row) {
        auto* label = new QLabel(QString::fromLatin1(kRowTexts[row]), positions);
        grid->addWidget(label, row + 1, 0);
        for (int column = 0; column < 3; ++column) {
            m_Numbers[row][column] = new QLineEdit(positions);
            // Positions and field numbers are whole numbers: typed or
            // pasted, the edit takes nothing else.
            SetUnsignedNumberValidator(m_Numbers[row][column], INT32_MAX);
            grid->addWidget(m_Numbers[row][column], row + 1, column + 1);
        }
        label->setBuddy(m_Numbers[row][0]);
    }
    layout->addWidget(positions);

    auto* match = new QGroupBox(QStringLiteral("Subject field to match on"), this);
    auto* matchLayout = new QVBoxLayout(match);
    m_Unique = new CMenuListCtrl(match, 3150);
    matchLayout->addWidget(m_Unique);
    layout->addWidget(match);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // clicked comes from the user's clicks and not from setChecked, which is why the constructor
    // calls UpdateEnabling itself once the stored values are in place.
    for (QRadioButton* radio : {m_Fixed, m_Delimited, m_ByTab, m_ByChar, m_OneField, m_TwoFields})
        QObject::connect(radio, &QRadioButton::clicked, this, [this] { UpdateEnabling(); });

    GroupNamesImportSettings& settings = GetGroupNamesImportSettings();
    (settings.fileType == 1 ? m_Delimited : m_Fixed)->setChecked(true);
    (settings.delimitedTab ? m_ByTab : m_ByChar)->setChecked(true);
    // A zero delimiter shows as an empty edit, and accept turns an empty edit back into zero. The
    // cast keeps codes above 127 positive where char is signed: -89 becomes 167, the Latin-1
    // character that toLatin1 maps back to the same byte.
    m_Delimiter->setText(settings.delimiter ? QString(QChar(uchar(settings.delimiter)))
                                            : QString());
    m_SkipFirst->setChecked(settings.skipFirstLine);
    if (settings.formGroup == 1 || settings.formGroup == 2) {
        (settings.formGroup == 1 ? m_OneField : m_TwoFields)->setChecked(true);
    } else {
        // No format chosen: neither button is on.
        auto* formats = new QButtonGroup(form);
        // An exclusive group does not let its checked button be switched off, so exclusivity is
        // lifted while both are cleared. It is turned on again so that choosing one format later
        // releases the other.
        formats->setExclusive(false);
        formats->addButton(m_OneField);
        formats->addButton(m_TwoFields);
        m_OneField->setChecked(false);
        m_TwoFields->setChecked(false);
        formats->setExclusive(true);
    }
    for (int row = 0; row < 4; ++row) {
        GroupNamesImportField& field = FieldOf(settings, row);
        Exchange(m_Numbers[row][0], false, field.from);
        Exchange(m_Numbers[row][1], false, field.to);
        Exchange(m_Numbers[row][2], false, field.number);
    }
    // Key 0 stands for no field, so the job's fields take their index plus one: the third field,
    // index 2, gets key 3. accept relies on this when it stores an empty name for key 0.
    m_Unique->AddItem(0, LoadString(IDS_UNKNOWN_FIELD));
    std::int32_t selected = 0;
    if (document) {
        const DetailFieldTable fields = document->Subjects().GetSubjectFields();
        for (std::size_t i = 0; i < fields.GetCount(); ++i) {
            m_Unique->AddItem(std::int32_t(i) + 1, fields.GetAt(i).name);
            // selected doubles as the "not found yet" mark, so the first field whose name matches,
            // case ignored, wins. If none matches, or there is no document, the entry with key 0
            // stays selected.
            if (selected == 0 && !settings.uniqueField.empty() &&
                EqualNoCase(fields.GetAt(i).name, settings.uniqueField))
                selected = std::int32_t(i) + 1;
        }
    }
    m_Unique->SelectKey(selected);
    UpdateEnabling();
}

// Fixed files use the from and to edits, delimited files the field number. The subject row depends
// on the file type alone; the other rows also need a format. Delimited with two fields, for
// example, enables field# for subject, row and position and leaves the combined row off. With
// neither format chosen, only the subject row can be edited.
void CGroupNamesImportSetupDlg::UpdateEnabling()
{
    const bool fixed = m_Fixed->isChecked();
    const bool delimited = m_Delimited->isChecked();
    const bool one = m_OneField->isChecked();
    const bool two = m_TwoFields->isChecked();
    m_ByTab->setEnabled(delimited);
    m_ByChar->setEnabled(delimited);
    // The character edit needs both choices: a delimited file, and "by:" rather than TAB.
    m_Delimiter->setEnabled(delimited && m_ByChar->isChecked());
    m_Numbers[SubjectRow][0]->setEnabled(fixed);
    m_Numbers[SubjectRow][1]->setEnabled(fixed);
    m_Numbers[SubjectRow][2]->setEnabled(delimited);
    for (const FieldRow row : {RowRow, PositionRow}) {
        m_Numbers[row][0]->setEnabled(fixed && two);
        m_Numbers[row][1]->setEnabled(fixed && two);
        m_Numbers[row][2]->setEnabled(delimited && two);
    }
    m_Numbers[RowAndPositionRow][0]->setEnabled(fixed && one);
    m_Numbers[RowAndPositionRow][1]->setEnabled(fixed && one);
    m_Numbers[RowAndPositionRow][2]->setEnabled(delimited && one);
}

void CGroupNamesImportSetupDlg::accept()
{
    GroupNamesImportSettings& settings = GetGroupNamesImportSettings();
    settings.fileType = m_Delimited->isChecked() ? 1 : 0;
    settings.delimitedTab = m_ByTab->isChecked();
    const std::string delimiter = m_Delimiter->text().toLatin1().toStdString();
    settings.delimiter = delimiter.empty() ? '\0' : delimiter.front();
    settings.skipFirstLine = m_SkipFirst->isChecked();
    // 0 records that neither format was chosen, and the constructor brings that state back the
    // next time.
    settings.formGroup = m_OneField->isChecked() ? 1 : m_TwoFields->isChecked() ? 2 : 0;
    // Disabled edits are saved as well, so column positions entered for a fixed file remain in the
    // settings while the delimited type is in use.
    for (int row = 0; row < 4; ++row) {
        GroupNamesImportField& field = FieldOf(settings, row);
        Exchange(m_Numbers[row][0], true, field.from);
        Exchange(m_Numbers[row][1], true, field.to);
        Exchange(m_Numbers[row][2], true, field.number);
    }
    const std::int32_t key = m_Unique->GetSelectedKey();
    // The field is stored by name and not by key, since keys are positions in the field list of
    // the job at hand; the constructor finds the name again in whatever job is open then.
    settings.uniqueField = key > 0 ? m_Unique->GetItemText(key) : std::string();
    QDialog::accept();
}
