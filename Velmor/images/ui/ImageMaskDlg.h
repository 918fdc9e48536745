#pragma once
// "Set Mask": a mask bitmap loaded from a file, dropped, turned by quarter
// turns and flipped, with a preview. The dialog works on its own copy of the
// mask it is given, so Cancel leaves the caller's mask as it was; after OK
// GetMask hands out the result. It needs no job: the images' dialogs and
// the designer (on a maskable object's mask) run it alike.
#include "Velmor/controls/OwnerCtl.h"
#include "engine/Bitmap.h"

#include <QDialog>

namespace mzrImage {
struct IMaskable;
}
class QPushButton;

class CImageMaskDlg : public QDialog, public COwnerCtlOwner
{
public:
    static constexpr int IDD = 642;
    enum : int
    {
        IDC_PREVIEW = 3242,
        IDC_LOAD = 3243,
        IDC_ROTATE_CW = 3244,
        IDC_ROTATE_CCW = 3245,
        IDC_FLIP_X = 3246,
        IDC_FLIP_Y = 3247,
        IDC_NONE = 3248,
    };

    // mask may be null (no mask). It is copied into a new engine bitmap and
    // never changed; a failure to make the copy raises.
    explicit CImageMaskDlg(mzrImage::IBitmap* mask, QWidget* parent = nullptr);
    ~CImageMaskDlg() override;

    // IDOK or IDCANCEL.
    int DoModal();
    // The mask after OK (a reference for the caller); null after "&None" or
    // when there never was one.
    ComPtr<mzrImage::IBitmap> GetMask() const { return m_Mask; }

    // The commands of the buttons.
    void OnLoad();
    void OnNone();
    void OnRotate(bool clockwise);
    void OnFlip(bool x);

    COwnerCtl* GetPreview() const { return m_Preview; }
    // Where the mask is drawn in the preview.
    Rect GetPreviewRect() const;

    void OnOwnerDraw(COwnerCtl* control, QPainter* painter, const Rect& client,
                     const Rect& draw) override;

private:
    void UpdateControls();

    COwnerCtl* m_Preview = nullptr;
    ComPtr<mzrImage::IBitmap> m_Mask;
    QPushButton* m_None = nullptr;
    QPushButton* m_RotateCw = nullptr;
    QPushButton* m_RotateCcw = nullptr;
    QPushButton* m_FlipX = nullptr;
    QPushButton* m_FlipY = nullptr;
};

// The mask of a maskable design object edited in the Set Mask dialog: on OK
// the object takes the dialog's mask (none removes it). True after OK.
bool EditObjectMask(mzrImage::IMaskable* object, QWidget* parent);
