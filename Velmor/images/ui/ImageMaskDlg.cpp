/*
 * Lets the user replace, remove, turn or mirror an image mask in a modal dialog with a preview.
 * The dialog edits a bitmap of its own, so the caller's mask is not touched while it is open. The
 * button handlers change that bitmap and invalidate the preview, whose paint callback draws it
 * again from the current state. EditObjectMask wraps the whole round: it takes the object's mask,
 * runs the dialog and hands the result back only after OK.
 */
#include "Velmor/images/ui/ImageMaskDlg.h"

#include "Velmor/images/DiskImportStrings.h"
#include "Velmor/images/UnreadablePicture.h"
#include "Velmor/images/GraphicDialogData.h"
#include "Velmor/images/LibrarySettings.h"
#include "Velmor/images/ui/PicturePreview.h"
#include "Velmor/shell/FileDialogStrings.h"
#include "Velmor/shell/SearchPaths.h"
#include "engine/DesignKinds.h"
#include "engine/EngineObject.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using mzrImage::IBitmap;

CImageMaskDlg::CImageMaskDlg(IBitmap* mask, QWidget* parent) : QDialog(parent)
{
    // A null mask is valid input: m_Mask then stays empty and the dialog opens with only Load and
    // the closing buttons usable.
    if (mask) {
        m_Mask = mzrImage::TryCreateObject<IBitmap>(mzrImage::CLSID_Bitmap);
        if (m_Mask)
            m_Mask->Copy(mask);
    }

    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Set Mask"));
    auto* layout = new QHBoxLayout(this);
    m_Preview = MakePicturePreview(this, this, IDC_PREVIEW, 177, 160);
    layout->addWidget(m_Preview, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    layout->addLayout(column);
    column->addWidget(MakeCommandButton(this, IDC_LOAD, "&Load", [this] { OnLoad(); }));
    m_None = MakeCommandButton(this, IDC_NONE, "&None", [this] { OnNone(); });
    m_RotateCw = MakeCommandButton(this, IDC_ROTATE_CW, "&Rotate CW", [this] { OnRotate(true); });
    m_RotateCcw =
        MakeCommandButton(this, IDC_ROTATE_CCW, "Rotate &CCW", [this] { OnRotate(false); });
    m_FlipX = MakeCommandButton(this, IDC_FLIP_X, "Flip &X", [this] { OnFlip(true); });
    m_FlipY = MakeCommandButton(this, IDC_FLIP_Y, "Flip &Y", [this] { OnFlip(false); });
    for (QPushButton* button : {m_None, m_RotateCw, m_RotateCcw, m_FlipX, m_FlipY})
        column->addWidget(button);
    column->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QString::number(IDOK));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QString::number(IDCANCEL));
    // Without this, Cancel would become the default button on getting the focus, and Enter would
    // then press it instead of OK.
    cancel->setAutoDefault(false);
    column->addWidget(ok);
    column->addWidget(cancel);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Has to come after the five mask buttons are created, since it goes through their pointers.
    UpdateControls();
}

CImageMaskDlg::~CImageMaskDlg() = default;

int CImageMaskDlg::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Run after each step that can set or clear m_Mask. Turning and mirroring need no call, as they
// keep the mask there is.
void CImageMaskDlg::UpdateControls()
{
    const bool mask = bool(m_Mask);
    for (QPushButton* button : {m_None, m_RotateCw, m_RotateCcw, m_FlipX, m_FlipY})
        button->setEnabled(mask);
}

void CImageMaskDlg::OnLoad()
{
    ui::FileDialogQuestion question;
    // The filter is a row of label|pattern pairs, closed by a double bar.
    question.filter = LoadString(IDS_BITMAP_FILES) +
                      " (*.bmp;*.png;*.jpg;*.tif)|*.bmp;*.png;*.jpg;*.tif|" +
                      LoadString(IDS_ALL_FILES) + " (*.*)|*.*||";
    question.initialFolder = GetSearchPaths().imageMasks;
    question.flags = ui::OFN_FILEMUSTEXIST | ui::OFN_PATHMUSTEXIST | ui::OFN_NOCHANGEDIR |
                     ui::OFN_OVERWRITEPROMPT;
    const ui::ModalAnswer answer = ui::AskModal(question);
    if (answer.button != IDOK || answer.texts.empty() || answer.texts[0].empty())
        return;
    const std::string& path = answer.texts[0];
    // The folder is remembered before the file is read, so the next Load starts there even if this
    // file turns out unreadable.
    GetSearchPaths().imageMasks = FolderOfChosenFile(path);

    // The new mask replaces the old one only once it is read whole: a file
    // the engine cannot read is told and leaves the dialog's mask as it was.
    const auto loaded = mzrImage::CreateObject<IBitmap>(mzrImage::CLSID_Bitmap);
    HRESULT hr = E_FAIL;
    try {
        hr = loaded->LoadFile(Bstr::FromUtf8(path), 0);
        // Only S_OK counts as read; other success codes such as S_FALSE are reported as failures
        // too. A bitmap without the transparency interface keeps the S_OK of its load.
        if (hr == S_OK) {
            if (const auto options = loaded.query<mzrImage::IBitmapFileTransparency>())
                hr = options->SetFileOption(1);
        }
    } catch (const std::exception&) {
        hr = E_FAIL; // reported below as an unreadable file
    }
    if (hr != S_OK) {
        ReportUnreadablePicture(path);
        return;
    }
    m_Mask = loaded;
    m_Preview->Invalidate();
    UpdateControls();
}

// Drops only the dialog's bitmap. The object loses its mask when OK passes the empty pointer on to
// SetMask.
void CImageMaskDlg::OnNone()
{
    m_Mask.reset();
    m_Preview->Invalidate();
    UpdateControls();
}

void CImageMaskDlg::OnRotate(bool clockwise)
{
    if (!m_Mask)
        return;
    // The engine turns counter-clockwise: three quarters is a clockwise turn.
    const PreviewWaitCursor wait;
    m_Mask->Rotate(clockwise ? 0.75f : 0.25f);
    m_Preview->Invalidate();
}

void CImageMaskDlg::OnFlip(bool x)
{
    if (!m_Mask)
        return;
    const auto transform = m_Mask.query<mzrImage::IBitmapTransform>();
    if (!transform)
        return;
    const PreviewWaitCursor wait;
    if (x)
        transform->FlipHorizontal();
    else
        transform->FlipVertical();
    m_Preview->Invalidate();
}

// Worked out anew for each paint, because a quarter turn swaps width and height: a 200 by 100 mask
// becomes 100 by 200.
Rect CImageMaskDlg::GetPreviewRect() const
{
    const Size size = BitmapSize(m_Mask.get());
    return MaskPreviewRect(PreviewClient(m_Preview), size.cx, size.cy);
}

void CImageMaskDlg::OnOwnerDraw(COwnerCtl* control, QPainter* painter, const Rect&,
                                const Rect& draw)
{
    // Filled before the mask test, so that after None the old picture is painted over.
    FillColour(painter, draw, 0xC0C0C0);
    PaintGuarded(control, [&] {
        if (!m_Mask)
            return;
        const Rect preview = GetPreviewRect();
        if (preview.Width() > 0 && preview.Height() > 0)
            DrawPreviewBitmap(painter, m_Mask.get(), preview);
    });
}

// Returns true after OK even if nothing was edited; the object then receives the dialog's bitmap
// in place of its former one. A null object or a cancelled dialog gives false and sets nothing.
bool EditObjectMask(mzrImage::IMaskable* object, QWidget* parent)
{
    if (!object)
        return false;
    const ComPtr<IBitmap> mask = object->GetMask();
    CImageMaskDlg dialog(mask.get(), parent);
    if (dialog.DoModal() != IDOK)
        return false;
    object->SetMask(dialog.GetMask().get());
    return true;
}
