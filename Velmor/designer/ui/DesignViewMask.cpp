// The designer view's mask commands (the bitmap mask of a bitmap graphic, the
// mask of any object that takes one) and its cut marks command. Each edit is
// made on a copy that then takes the object's place, so that it is one step
// of the page and marks the template modified.
#include "ErrorReporters.h"
#include "platform/ui/MessageBox.h"
#include "Velmor/designer/ui/CutMarksDlg.h"
#include "Velmor/designer/ui/DesignImageView.h"
#include "Velmor/images/ui/BitmapMaskDlg.h"
#include "Velmor/images/ui/ImageMaskDlg.h"
#include "engine/DesignKinds.h"

#include <QGuiApplication>

using namespace mzrImage;

bool CDesignImageView::EditBitmapMask(IBitmap* bitmap)
{
    CBitmapMaskDlg dialog(bitmap, this);
    const bool ok = dialog.DoModal() == IDOK;
    m_Canvas->setFocus();
    return ok;
}

ComPtr<IImage> CDesignImageView::EditGraphicMask(IImage* object)
{
    const ComPtr<IImage> copy = object->Clone();
    const ComPtr<IBitmapRender> render = copy ? copy.query<IBitmapRender>() : nullptr;
    const ComPtr<IBitmap> bitmap = render ? render->GetBitmap() : nullptr;
    if (!bitmap || !EditBitmapMask(bitmap.get()))
        return nullptr;
    CheckHr(render->SetBitmap(bitmap.get()));
    return copy;
}

void CDesignImageView::OnSetMask()
{
    const bool shift = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
    RunReportingErrorsAndGoOn([&] {
        const ComPtr<IImageParseItem> item = GetSingleObject();
        if (!item)
            return;
        const ComPtr<IImage> object = item->GetImage();
        if (object.query<IBitmapRender>() && !shift) {
            if (const ComPtr<IImage> masked = EditGraphicMask(object.get()))
                ReplaceObject(item.get(), masked.get());
            return;
        }
        if (!object.query<IMaskable>())
            return;
        const ComPtr<IImage> copy = object->Clone();
        const ComPtr<IMaskable> maskable = copy ? copy.query<IMaskable>() : nullptr;
        if (!maskable)
            return;
        if (EditObjectMask(maskable.get(), this))
            ReplaceObject(item.get(), copy.get());
    });
    m_Canvas->setFocus();
}

void CDesignImageView::OnCutMarks()
{
    CDesignInstance* design = GetDesign();
    if (!design || !design->HasCutMarks())
        return;
    CDesignCutMarksDlg dialog(design->GetCutMarks(), this);
    if (dialog.exec() == QDialog::Accepted) {
        design->SetCutMarks(dialog.GetCutMarks());
        m_Canvas->SetCutMarks(design->GetCutMarks());
    }
    m_Canvas->setFocus();
}
