// The text dialog's curved-text form: the dialog edits a text object made
// from the curved text, and OK writes it back (DesignEditTextDlg.cpp).
#include "Velmor/designer/CurvedTextEdit.h"
#include "Velmor/designer/ui/DesignEditTextDlg.h"
#include "platform/ui/MessageBox.h"

using namespace mzrImage;

void CDesignEditTextDlg::SetCurvedTextObject(ICurvedText* curved, int flags)
{
    const ComPtr<ICurvedText> kept(curved);
    const ComPtr<ITextBox> text = CurvedToText(curved);
    m_Text = ComPtr<IUnknown>(text.get());
    m_CurvedText = kept;
    m_nFlags = flags | FlagNoAutoFit | FlagSingleLine | FlagNoCentring;
    CheckHr(text->PutAutoFit(1), ITextLayout::iid);
    CheckHr(text->PutVerticalAlignment(ITextBox::AlignMiddle), ITextBox::iid);
    // The text object keeps the scale it took over, which OK puts back on it
    // and so on the curved text.
    m_dSavedScale = curved->GetScale();
    CheckHr(curved->PutScale(1.0), ICurvedText::iid);
    m_bCurved = true;
}

bool EditCurvedTextObject(IUnknown* curved, QWidget* parent)
{
    const ComPtr<ICurvedText> object = ComPtr<IUnknown>(curved).as<ICurvedText>();
    CDesignEditTextDlg dialog(parent);
    dialog.SetCurvedTextObject(object.get(), 0);
    return dialog.DoModal() == IDOK;
}
