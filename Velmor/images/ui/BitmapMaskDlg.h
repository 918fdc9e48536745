#pragma once
// "Set Bitmap Mask": the transparency of an engine bitmap, set by clicking a
// colour in its preview, by a mask bitmap from a file (the Set Mask dialog)
// or removed. Every change is made on a working copy; OK applies the choice
// to the bitmap, Cancel leaves it as it was. It needs no job: the designer
// runs it on a design object's bitmap.
#include "Velmor/controls/OwnerCtl.h"
#include "Velmor/images/GraphicDialogData.h"
#include "engine/Bitmap.h"

#include <QDialog>

#include <cstdint>
#include <vector>

class QPushButton;

class CBitmapMaskDlg : public QDialog, public COwnerCtlOwner
{
public:
    static constexpr int IDD = 615;
    enum : int
    {
        IDC_PREVIEW = 3135,
        IDC_RESET = 3136,
        IDC_FROM_FILE = 3249,
    };

    explicit CBitmapMaskDlg(mzrImage::IBitmap* bitmap, QWidget* parent = nullptr);
    ~CBitmapMaskDlg() override;

    // IDCANCEL at once when there is no bitmap or its working copy or preview
    // cannot be made (a failure other than a missing copy is reported).
    int DoModal();
    // Makes the working copy and the preview's pixels; false when the dialog
    // cannot run. DoModal calls it.
    bool Init();

    // The commands of the buttons and a click in the preview.
    void OnReset();
    void OnFromFile();
    void accept() override;
    void OnLButtonDown(COwnerCtl* control, std::uint32_t flags, int x, int y) override;
    void OnMouseMove(COwnerCtl*, std::uint32_t, int, int) override {}
    void OnOwnerDraw(COwnerCtl* control, QPainter* painter, const Rect& client,
                     const Rect& draw) override;

    COwnerCtl* GetPreview() const { return m_Preview; }
    Rect GetPreviewRect() const;
    const BitmapMaskChoice& GetChoice() const { return m_Choice; }
    ComPtr<mzrImage::IBitmap> GetWorkingCopy() const { return m_Working; }

private:
    void Changed();

    COwnerCtl* m_Preview = nullptr;
    QPushButton* m_Ok = nullptr;
    ComPtr<mzrImage::IBitmap> m_Bitmap;
    ComPtr<mzrImage::IBitmap> m_Working;
    std::vector<std::uint8_t> m_PreviewBits;
    BitmapMaskChoice m_Choice;
    bool m_Initialised = false;
};
