#include "Velmor/subjects/ui/DetailsChangeCaseDlg.h"

#include "Velmor/document/TheDocument.h"
#include "Velmor/subjects/DetailsPopulate.h"
#include "Velmor/subjects/ui/FieldChoice.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int IDD_DETAILS_CHANGE_CASE = 771;

} // namespace

CDetailsChangeCaseDlg::CDetailsChangeCaseDlg(const CTheDocument& document, QWidget* parent)
    : QDialog(parent), m_Fields(document.GetSubjectFields())
{
    setObjectName(QString::number(IDD_DETAILS_CHANGE_CASE));
    setWindowTitle(QStringLiteral("Change Field Case"));
    auto* layout = new QVBoxLayout(this);
    auto* fieldRow = new QGridLayout;
    auto* fieldLabel = new QLabel(QStringLiteral("&Field:"), this);
    m_Field = new CMenuListCtrl(this, 3803);
    m_Field->setObjectName(QStringLiteral("3803"));
    m_Field->SetNotifySink(this);
    fieldLabel->setBuddy(m_Field);
    m_TypeName = new QLabel(this);
    m_TypeName->setObjectName(QStringLiteral("3804"));
    fieldRow->addWidget(fieldLabel, 0, 0);
    fieldRow->addWidget(m_Field, 0, 1);
    fieldRow->addWidget(m_TypeName, 0, 2);
    fieldRow->setColumnStretch(1, 1);
    layout->addLayout(fieldRow);

    auto* forms = new QGroupBox(QStringLiteral("Change to"), this);
    auto* formsLayout = new QVBoxLayout(forms);
    m_Form = new QButtonGroup(this);
    const std::pair<int, const char*> radios[] = {
        {3805, "&UPPER CASE"}, {3806, "&lower case"}, {3807, "&Capitalised Names"}};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(QString::fromUtf8(radios[i].second), forms);
        radio->setObjectName(QString::number(radios[i].first));
        m_Form->addButton(radio, i);
        formsLayout->addWidget(radio);
    }
    layout->addWidget(forms);

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    m_Ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    const ChangeCaseSettings& s = GetChangeCaseSettings();
    FillFieldChoice(*m_Field, m_Fields, s.field);
    if (QAbstractButton* form = m_Form->button(s.form))
        form->setChecked(true);
    connect(m_Form, &QButtonGroup::idClicked, this, [this] { UpdateOk(); });
    OnSelChangeField();
}

const DetailField* CDetailsChangeCaseDlg::ChosenField() const
{
    return ::ChosenField(*m_Field, m_Fields);
}

void CDetailsChangeCaseDlg::OnMenuListNotify(CMenuListCtrl&, std::int32_t id, std::int32_t code)
{
    if (id == 3803 && code == MLN_SELCHANGE)
        OnSelChangeField();
}

void CDetailsChangeCaseDlg::OnSelChangeField()
{
    m_TypeName->setText(QString::fromStdString(FieldTypeName(ChosenField())));
    UpdateOk();
}

void CDetailsChangeCaseDlg::UpdateOk()
{
    const DetailField* field = ChosenField();
    m_Ok->setEnabled(field && field->type == dftText);
}

void CDetailsChangeCaseDlg::accept()
{
    const DetailField* field = ChosenField();
    if (!field || field->type != dftText)
        return;
    ChangeCaseSettings& s = GetChangeCaseSettings();
    s.field = RememberedFieldName(field->name);
    s.form = std::max(0, m_Form->checkedId());
    QDialog::accept();
}
