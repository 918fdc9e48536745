/*
 * Base of dialogs in which the user picks one field. The constructor builds and fills the list, a
 * selection change comes back through the notify sink, and ChosenField turns the selected key into
 * an entry of m_Fields, the dialog's own table. Its pointer must therefore not be used after the
 * dialog is gone. A derived dialog calls AddButtons once its own rows are in the layout, and
 * GetOkButton may be used only after that.
 */
#include "Velmor/subjects/ui/FieldChoiceDlg.h"

#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/subjects/SubjectsStrings.h"
#include "TextNoCase.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

CFieldChoiceDlg::CFieldChoiceDlg(const CTheDocument& document, int listId, int typeNameId,
                                 const std::string& remembered, QBoxLayout* layout, QWidget* parent)
    : CFieldChoiceDlg(document.Subjects().GetSubjectFields(), listId, typeNameId, remembered,
                      layout, parent)
{
}

CFieldChoiceDlg::CFieldChoiceDlg(const DetailFieldTable& fields, int listId, int typeNameId,
                                 const std::string& remembered, QBoxLayout* layout, QWidget* parent)
    : QDialog(parent), m_Fields(fields)
{
    // The dialog becomes the layout's owner, and the row added below is deleted with it.
    setLayout(layout);
    auto* row = new QGridLayout;
    auto* label = new QLabel(QStringLiteral("&Field:"), this);
    m_Field = new CMenuListCtrl(this, listId);
    m_Field->setObjectName(QString::number(listId));
    m_Field->SetNotifySink(this);
    label->setBuddy(m_Field);
    m_TypeName = new QLabel(this);
    m_TypeName->setObjectName(QString::number(typeNameId));
    row->addWidget(label, 0, 0);
    row->addWidget(m_Field, 0, 1);
    row->addWidget(m_TypeName, 0, 2);
    row->setColumnStretch(1, 1);
    layout->addLayout(row);

    m_Field->AddItem(0, LoadString(IDS_FIELD_UNDEFINED), true);
    for (std::size_t i = 0; i < m_Fields.GetCount(); ++i) {
        const std::string& name = m_Fields.GetAt(i).name;
        // The remembered name is upper-cased, hence the comparison without case: "PORTRAIT"
        // selects the field "Portrait".
        m_Field->AddItem(std::int32_t(i) + 1, name,
                         !remembered.empty() && EqualNoCase(name, remembered));
    }
}

void CFieldChoiceDlg::AddButtons(QBoxLayout* layout)
{
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    // m_Ok is null until here; the button itself belongs to the button box.
    m_Ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

const DetailField* CFieldChoiceDlg::ChosenField() const
{
    const std::int32_t key = m_Field->GetSelectedKey();
    if (key < 1 || std::size_t(key) > m_Fields.GetCount())
        return nullptr;
    return &m_Fields.GetAt(std::size_t(key - 1));
}

void CFieldChoiceDlg::OnMenuListNotify(CMenuListCtrl&, std::int32_t id, std::int32_t code)
{
    if (id == m_Field->GetDlgCtrlID() && code == MLN_SELCHANGE)
        OnSelChangeField();
}

void CFieldChoiceDlg::OnSelChangeField()
{
    const DetailField* field = ChosenField();
    m_TypeName->setText(
        field ? QString::fromStdString(LoadString(DetailFieldTypeStringId(field->type)))
              : QString());
    UpdateControls();
}

std::string CFieldChoiceDlg::RememberedFieldName(const std::string& name)
{
    // Upper-casing in QString works on Unicode characters, not on bytes, so a UTF-8 "é" becomes
    // "É".
    return QString::fromStdString(name).toUpper().toStdString();
}
