/*
 * Lets the user pick one field and accepts only a field of type dftText. The name starts as the
 * caller's field and is replaced in accept just before the dialog closes, so after a cancel
 * GetFieldName still gives the name passed in.
 */
#include "Velmor/subjects/ui/SelectFieldDlg.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CSelectFieldDlg::CSelectFieldDlg(const DetailFieldTable& fields, const std::string& caption,
                                 const std::string& groupCaption, const std::string& field,
                                 QWidget* parent)
    : CFieldChoiceDlg(fields, 3390, 3392, field, new QVBoxLayout, parent), m_FieldName(field)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(caption.empty() ? QStringLiteral("Select field")
                                   : QString::fromStdString(caption));
    // The cast relies on the base having installed the QVBoxLayout handed to it above; another
    // layout class there would break it.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    auto* group = new QLabel(groupCaption.empty() ? QStringLiteral("Field to use")
                                                  : QString::fromStdString(groupCaption),
                             this);
    group->setObjectName(QStringLiteral("3391"));
    layout->insertWidget(0, group);
    AddButtons(layout);
    OnSelChangeField();
}

void CSelectFieldDlg::UpdateControls()
{
    const DetailField* field = ChosenField();
    m_Ok->setEnabled(field && field->type == dftText);
}

void CSelectFieldDlg::accept()
{
    // Tested again because accept can be called without the OK button that UpdateControls
    // disables.
    const DetailField* field = ChosenField();
    if (!field || field->type != dftText)
        return;
    m_FieldName = RememberedFieldName(field->name);
    QDialog::accept();
}
