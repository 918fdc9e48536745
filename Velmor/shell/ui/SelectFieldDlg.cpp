/*
 * Offers an "[undefined]" entry and the table's fields in a menu list, and lets OK through only
 * for a text field. Each entry's key leads back to the field: it is the index in the dialog's own
 * copy of the table, so the caller's table may change meanwhile. A changed selection arrives in
 * OnMenuListNotify and goes on to UpdateType, which sets the type text and the OK button. accept
 * relies on that button's state before it stores the name.
 */
#include "Velmor/shell/ui/SelectFieldDlg.h"

#include "TextNoCase.h"
#include "Velmor/shell/ui/ShellDialogIds.h"
#include "Velmor/subjects/SubjectsStrings.h"
#include "platform/ui/StringTable.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The chooser's key of the "[undefined]" entry; fields have their index.
constexpr std::int32_t kUndefinedKey = -1;

} // namespace

CSelectFieldDlg::CSelectFieldDlg(const DetailFieldTable& table, const std::string& caption,
                                 const std::string& groupCaption, const std::string& fieldName,
                                 QWidget* parent)
    : QDialog(parent), m_FieldName(fieldName), m_Table(table)
{
    setWindowTitle(caption.empty() ? QStringLiteral("Select field")
                                   : QString::fromStdString(caption));
    auto* layout = new QVBoxLayout(this);
    m_Group = new QGroupBox(groupCaption.empty() ? QStringLiteral("Field to use")
                                                 : QString::fromStdString(groupCaption),
                            this);
    m_Group->setObjectName(QString::number(IDC_SELECT_FIELD_GROUP));
    auto* groupLayout = new QVBoxLayout(m_Group);
    m_Chooser = new CMenuListCtrl(m_Group, IDC_SELECT_FIELD_LIST);
    m_Chooser->setObjectName(QString::number(IDC_SELECT_FIELD_LIST));
    m_Chooser->SetNotifySink(this);
    m_Type = new QLabel(m_Group);
    m_Type->setObjectName(QString::number(IDC_SELECT_FIELD_TYPE));
    groupLayout->addWidget(m_Chooser);
    groupLayout->addWidget(m_Type);
    layout->addWidget(m_Group);
    m_Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(m_Buttons);
    connect(m_Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Added as the selected entry, so that it is the choice when no field has the given name. The
    // items come after the label and the buttons, which UpdateType needs.
    m_Chooser->AddItem(kUndefinedKey, LoadString(IDS_FIELD_UNDEFINED), true);
    for (std::size_t i = 0; i < m_Table.GetCount(); ++i) {
        const std::string& name = m_Table.GetAt(i).name;
        m_Chooser->AddItem(std::int32_t(i), name, EqualNoCase(name, fieldName));
    }
    // Gives OK and the type text their first state, without waiting for a change of selection.
    UpdateType();
}

bool CSelectFieldDlg::IsOkEnabled() const
{
    return m_Buttons->button(QDialogButtonBox::Ok)->isEnabled();
}

// The "[undefined]" key of -1 fails the range test, so the type stays -1 and the text is empty. A
// field of another type shows its type's name but leaves OK disabled, which tells the user why it
// cannot be chosen.
void CSelectFieldDlg::UpdateType()
{
    const std::int32_t key = m_Chooser->GetSelectedKey();
    std::int32_t type = -1;
    if (key >= 0 && std::size_t(key) < m_Table.GetCount())
        type = m_Table.GetAt(std::size_t(key)).type;
    m_Type->setText(type >= 0 ? QString::fromStdString(LoadString(DetailFieldTypeStringId(type)))
                              : QString());
    m_Buttons->button(QDialogButtonBox::Ok)->setEnabled(type == dftText);
}

void CSelectFieldDlg::OnMenuListNotify(CMenuListCtrl& /*list*/, std::int32_t /*id*/,
                                       std::int32_t code)
{
    if (code == MLN_SELCHANGE)
        UpdateType();
}

// accept can also be called without the button, so the state is tested again. An enabled OK means
// that the key passed the range test in UpdateType and can serve as an index.
void CSelectFieldDlg::accept()
{
    if (!IsOkEnabled())
        return;
    const std::int32_t key = m_Chooser->GetSelectedKey();
    // The way through QString capitalises whole characters and not single bytes: "café" becomes
    // "CAFÉ".
    m_FieldName =
        QString::fromStdString(m_Table.GetAt(std::size_t(key)).name).toUpper().toStdString();
    QDialog::accept();
}
