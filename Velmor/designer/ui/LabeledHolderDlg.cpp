/*
 * Edits one text, a holder's label, in a modal dialog. The constructor loads the label into the
 * edit, each text change sets the state of OK again, and accept() writes the text back. The read
 * and the writes each run inside RunReportingErrorsAndGoOn, so the steps after them still happen
 * when one fails.
 */
#include "Velmor/designer/ui/LabeledHolderDlg.h"

#include "ErrorReporters.h"
#include "Velmor/designer/DesignObjectValues.h"
#include "Velmor/shell/ui/DialogControls.h"
#include "platform/com/VariantChangeType.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace mzrImage;

CDesignEditAttributeDlg::CDesignEditAttributeDlg(ComPtr<ILabeledHolder> holder, QWidget* parent)
    : CDesignObjectDlg(IDD, "Labeled Holder", parent), m_Holder(std::move(holder))
{
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(QStringLiteral("&Label:"), this);
    m_Label = Named(new QLineEdit(this), IDC_LABEL);
    caption->setBuddy(m_Label);
    layout->addWidget(caption);
    layout->addWidget(m_Label);
    AddButtons(layout);
    connect(m_Label, &QLineEdit::textChanged, this, [this] { OnLabelChanged(); });

    if (!m_Holder) {
        EndAtOnce();
        return;
    }
    RunReportingErrorsAndGoOn([&] {
        const Variant label = GetLabeledImageLabel(m_Holder.get());
        Variant text;
        // A label that is not yet a string is converted for display, so a number 12 shows as "12".
        if (label.vt() == VT_BSTR)
            text = label;
        else
            CheckHr(VariantChangeType(text, label, 0, VT_BSTR), ILabeledHolder::iid);
        m_Label->setText(QString::fromStdString(text.bstrVal().ToUtf8()));
    });
    // Called directly too, because setText emits textChanged only when the text differs: an empty
    // or unread label would otherwise never set the state of OK.
    OnLabelChanged();
}

void CDesignEditAttributeDlg::OnLabelChanged()
{
    GetOkButton()->setEnabled(!m_Label->text().isEmpty());
}

void CDesignEditAttributeDlg::accept()
{
    const std::string label = EditTextAsTyped(*m_Label);
    // OK is disabled while the label is empty; Enter must not get past that.
    if (label.empty())
        return;
    // As the fill's and the barcode's OK: a write refused in part still ends
    // with OK, so that the design takes what changed.
    RunReportingErrorsAndGoOn([&] {
        CheckHr(m_Holder->PutLabel(Variant::FromString(label)), ILabeledHolder::iid);
        CheckHr(m_Holder->PutName(Bstr::FromUtf8(label)), ILabeledHolder::iid);
    });
    QDialog::accept();
}

bool EditLabeledHolder(IImage* object, QWidget* parent)
{
    // A null holder makes the constructor end the dialog with Cancel, so the result is then false.
    CDesignEditAttributeDlg dialog(ComPtr<IImage>(object).query<ILabeledHolder>(), parent);
    return dialog.exec() == QDialog::Accepted;
}
