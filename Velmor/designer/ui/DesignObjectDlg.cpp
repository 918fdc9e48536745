/*
 * Lets a derived class mark the dialog with EndAtOnce, so that exec answers Rejected without
 * entering the modal loop of QDialog; m_Ok stays null until AddButtons has run.
 */
#include "Velmor/designer/ui/DesignObjectDlg.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QPushButton>

CDesignObjectDlg::CDesignObjectDlg(int idd, const char* caption, QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(idd));
    setWindowTitle(QString::fromUtf8(caption));
}

int CDesignObjectDlg::exec()
{
    if (m_bEndAtOnce) {
        // Set as well as returned, so that result() agrees with what exec answered.
        setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

void CDesignObjectDlg::AddButtons(QBoxLayout* layout)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_Ok = box->button(QDialogButtonBox::Ok);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}
