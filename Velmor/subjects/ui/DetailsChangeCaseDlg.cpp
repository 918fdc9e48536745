/*
 * Asks for a text field and a letter form and stores both in the change-case settings when
 * accepted, where the caller reads them. The settings also preset the dialog the next time.
 * UpdateControls and accept apply the same test to the chosen field: it must exist and be of type
 * text.
 */
#include "Velmor/subjects/ui/DetailsChangeCaseDlg.h"

#include "Velmor/subjects/DetailsPopulate.h"
#include "Velmor/shell/ui/DialogControls.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int IDD_DETAILS_CHANGE_CASE = 771;

} // namespace

CDetailsChangeCaseDlg::CDetailsChangeCaseDlg(const CTheDocument& document, QWidget* parent)
    : CFieldChoiceDlg(document, 3803, 3804, GetChangeCaseSettings().field, new QVBoxLayout, parent)
{
    setObjectName(QString::number(IDD_DETAILS_CHANGE_CASE));
    setWindowTitle(QStringLiteral("Change Field Case"));
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    auto* forms = new QGroupBox(QStringLiteral("Change to"), this);
    auto* formsLayout = new QVBoxLayout(forms);
    m_Form = new QButtonGroup(this);
    // The button ids 0, 1 and 2 are the form codes kept in the settings, so they must not be
    // renumbered alone.
    formsLayout->addWidget(MakeRadio(forms, m_Form, 0, 3805, "&UPPER CASE"));
    formsLayout->addWidget(MakeRadio(forms, m_Form, 1, 3806, "&lower case"));
    formsLayout->addWidget(MakeRadio(forms, m_Form, 2, 3807, "&Capitalised Names"));
    layout->addWidget(forms);
    AddButtons(layout);

    if (QAbstractButton* form = m_Form->button(GetChangeCaseSettings().form))
        form->setChecked(true);
    connect(m_Form, &QButtonGroup::idClicked, this, [this] { UpdateControls(); });
    OnSelChangeField();
}

void CDetailsChangeCaseDlg::UpdateControls()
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
    // checkedId is -1 while no button is checked; max turns that into 0, upper case.
    s.form = std::max(0, m_Form->checkedId());
    QDialog::accept();
}
