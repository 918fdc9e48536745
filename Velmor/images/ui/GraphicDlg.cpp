/*
 * Edits one graphic in m_Data, a copy of the value passed in, and shows it in an owner-drawn
 * preview. The button commands and a click in the preview change m_Data, then repaint the preview
 * and set the buttons from its state; PictureChanged also drops the cached click pixels when the
 * picture itself is another one. EditJobGraphic wraps the dialog: it fetches the graphic from the
 * job, runs the dialog and stores or removes the result after OK.
 */
#include "Velmor/images/ui/GraphicDlg.h"

#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/images/EditImage.h"
#include "Velmor/images/LibrarySettings.h"
#include "Velmor/images/UnreadablePicture.h"
#include "Velmor/images/ui/EditImageWaitDlg.h"
#include "Velmor/images/ui/FileGraphicOpenDlg.h"
#include "Velmor/images/ui/ImageMaskDlg.h"
#include "Velmor/images/ui/PicturePreview.h"
#include "Velmor/subjects/NewObjectId.h"
#include "platform/ui/MessageBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using mzrImage::IBitmap;

namespace {

// One factory for the whole program, made on first use. While it is empty, OnEdit falls back to
// CEditImageWaitDlg.
CGraphicDlg::EditWaitFactory& EditWait()
{
    static CGraphicDlg::EditWaitFactory factory;
    return factory;
}

} // namespace

CGraphicDlg::CGraphicDlg(const GraphicValue& value, QWidget* parent)
    : QDialog(parent), m_Data(value)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Graphic value"));
    auto* layout = new QGridLayout(this);
    m_Preview = MakePicturePreview(this, this, IDC_PREVIEW, 177, 140);
    layout->addWidget(m_Preview, 0, 0);
    m_Hint =
        new QLabel(QStringLiteral("Click on the bitmap to pick color for transparency mask"), this);
    m_Hint->setObjectName(QString::number(IDC_CLICK_HINT));
    m_Hint->setWordWrap(true);
    layout->addWidget(m_Hint, 1, 0);
    m_Reference = new QLineEdit(this);
    m_Reference->setObjectName(QString::number(IDC_REFERENCE));
    m_Reference->setReadOnly(true);
    layout->addWidget(m_Reference, 2, 0, 1, 2);

    auto* column = new QVBoxLayout;
    layout->addLayout(column, 0, 1, 2, 1);
    column->addWidget(
        MakeCommandButton(this, IDC_SELECT_FILE, "&Select file ...", [this] { OnSelectFile(); }));
    m_MaskFile = MakeCommandButton(this, IDC_MASK_FILE, "Mask &file ...", [this] { OnMaskFile(); });
    m_NoMask = MakeCommandButton(this, IDC_NO_MASK, "&No mask", [this] { OnNoMask(); });
    m_Edit = MakeCommandButton(this, IDC_EDIT, "E&dit", [this] { OnEdit(); });
    m_Empty = MakeCommandButton(this, IDC_EMPTY, "&Empty", [this] { OnEmpty(); });
    for (QPushButton* button : {m_MaskFile, m_NoMask, m_Edit, m_Empty})
        column->addWidget(button);
    column->addStretch(1);
    m_Ok = new QPushButton(QStringLiteral("OK"), this);
    m_Ok->setObjectName(QString::number(IDOK));
    m_Ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QString::number(IDCANCEL));
    cancel->setAutoDefault(false);
    column->addWidget(m_Ok);
    column->addWidget(cancel);
    connect(m_Ok, &QPushButton::clicked, this, &CGraphicDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Both the reference text and the button states are set here, since no command has run yet to
    // do it.
    m_Reference->setText(QString::fromStdString(m_Data.GetFileReference()));
    UpdateButtons();
}

CGraphicDlg::~CGraphicDlg() = default;

int CGraphicDlg::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

std::string& CGraphicDlg::LastFolder()
{
    static std::string folder;
    return folder;
}

void CGraphicDlg::SetEditWaitFactory(EditWaitFactory factory)
{
    EditWait() = std::move(factory);
}

// The click hint shares the state of the mask file button, because OnMaskFile and a click in the
// preview both work on bitmaps alone.
void CGraphicDlg::UpdateButtons()
{
    const GraphicDialogData::Buttons buttons = m_Data.GetButtons();
    m_Empty->setEnabled(buttons.empty);
    m_Edit->setEnabled(buttons.edit);
    m_Hint->setEnabled(buttons.maskFile);
    m_MaskFile->setEnabled(buttons.maskFile);
    m_NoMask->setEnabled(buttons.noMask);
    m_Ok->setEnabled(buttons.ok);
}

void CGraphicDlg::PictureChanged()
{
    // The pixels a click reads are those of the picture shown.
    m_PreviewBits.clear();
    m_Reference->setText(QString::fromStdString(m_Data.GetFileReference()));
    m_Preview->Invalidate();
    UpdateButtons();
}

void CGraphicDlg::OnSelectFile()
{
    std::string path;
    {
        // The inner block destroys the dialog before ChooseFile runs below. Its destructor writes
        // the panel's choice to the graphics settings, and ChooseFile is given those settings, so
        // a longer life would make it use the previous choice.
        CFileGraphicOpenDlg dialog("Open Graphic", LastFolder(), this);
        if (dialog.DoModal() != IDOK)
            return;
        path = dialog.GetPathName();
    }
    if (path.empty())
        return;
    const PreviewWaitCursor wait;
    // The folder is remembered before the file is read, so even an unreadable file moves the next
    // dialog to its folder.
    LastFolder() = FolderOfChosenFile(path);
    // A file that is neither a bitmap nor a metafile changes nothing.
    if (m_Data.ChooseFile(path, GetGraphicsSettings()))
        PictureChanged();
    else
        ReportUnreadablePicture(path);
}

void CGraphicDlg::OnMaskFile()
{
    if (m_Data.GetKind() != GraphicImage::KindBitmap)
        return;
    CImageMaskDlg dialog(m_Data.GetMaskImage().get(), this);
    if (dialog.DoModal() != IDOK)
        return;
    const PreviewWaitCursor wait;
    // The bitmap is not replaced, so the cached click pixels and the reference text stay, unlike
    // in PictureChanged.
    m_Data.SetMaskImage(dialog.GetMask().get());
    m_Preview->Invalidate();
    UpdateButtons();
}

void CGraphicDlg::OnNoMask()
{
    m_Data.RemoveMask();
    m_Preview->Invalidate();
    UpdateButtons();
}

// Hands the editor the file itself when a full path is known, otherwise the bitmap held in m_Data.
// With neither there is nothing to edit and the command ends quietly.
void CGraphicDlg::OnEdit()
{
    CEditImage edit;
    std::string reason;
    if (!m_Data.GetFullPath().empty())
        edit.AddFile(m_Data.GetFullPath());
    else if (!m_Data.GetBitmap())
        return;
    else if (!edit.AddBitmap(m_Data.GetBitmap().get(), &reason)) {
        // The editor is not started on nothing; the user hears why.
        AfxMessageBox(reason, MB_OK | MB_ICONWARNING);
        return;
    }
    // The wait must outlive Run, which is given a reference to it; the factory's result is
    // therefore owned here.
    std::unique_ptr<IEditImageWait> wait =
        EditWait() ? EditWait()(this) : std::make_unique<CEditImageWaitDlg>(this);
    if (!edit.Run(*wait))
        return;
    // Exactly one picture was added above, so its index is 0. A null result means there is nothing
    // to take over, and m_Data stays as it was.
    const ComPtr<IBitmap> changed = edit.GetChangedBitmap(0);
    if (!changed)
        return;
    m_Data.ReplaceBitmap(changed.get());
    PictureChanged();
}

void CGraphicDlg::OnEmpty()
{
    m_Data.MakeEmpty();
    PictureChanged();
    m_Reference->clear();
}

// The dialog closes with OK when Confirm went through; if RunDialogCommand returns false it stays
// open with the user's data.
void CGraphicDlg::accept()
{
    if (!RunDialogCommand([&] { m_Data.Confirm(); }))
        return;
    QDialog::accept();
}

// The picture's place inside the preview, from its own size. Painting and colour picking both use
// it, so a click is matched to the picture where it was drawn.
Rect CGraphicDlg::GetPreviewRect() const
{
    Size size;
    if (m_Data.GetKind() == GraphicImage::KindBitmap)
        size = BitmapSize(m_Data.GetBitmap().get());
    else if (m_Data.GetKind() == GraphicImage::KindMetafile && m_Data.GetMetafile())
        size = {m_Data.GetMetafile()->GetWidth(), m_Data.GetMetafile()->GetHeight()};
    return GraphicPreviewRect(PreviewClient(m_Preview), size.cx, size.cy);
}

void CGraphicDlg::OnLButtonDown(COwnerCtl*, std::uint32_t, int x, int y)
{
    if (m_Data.GetKind() != GraphicImage::KindBitmap)
        return;
    const Rect preview = GetPreviewRect();
    // Filled on the first click after a picture change and reused by later ones. The pixels are
    // made at the size of the preview rectangle, so a click position maps to them directly.
    if (m_PreviewBits.empty())
        m_PreviewBits = PreviewBits(m_Data.GetBitmap().get(), preview.GetSize(), false);
    const std::optional<COLORREF> colour = PickDibColour(m_PreviewBits, preview, {x, y});
    // Without a colour at that position the click changes nothing.
    if (!colour)
        return;
    RunDialogCommand([&] {
        const PreviewWaitCursor wait;
        m_Data.PickColour(*colour);
    });
    m_Preview->Invalidate();
    UpdateButtons();
}

void CGraphicDlg::OnOwnerDraw(COwnerCtl* control, QPainter* painter, const Rect&, const Rect& draw)
{
    // The background is painted before the empty check, so an emptied value leaves a plain grey
    // area instead of the old picture.
    FillColour(painter, draw, 0xCCCCCC);
    if (m_Data.IsEmpty())
        return;
    PaintGuarded(control, [&] {
        const Rect preview = GetPreviewRect();
        if (preview.Width() <= 0 || preview.Height() <= 0)
            return;
        // The hatch goes under the picture and shows just where the picture leaves it uncovered.
        FillHatch(painter, preview);
        if (m_Data.GetKind() == GraphicImage::KindBitmap)
            DrawPreviewBitmap(painter, m_Data.GetBitmap().get(), preview);
        else if (m_Data.GetMetafile())
            DrawPreviewMetafile(painter, m_Data.GetMetafile().get(), preview);
    });
}

std::optional<std::string> EditJobGraphic(CTheDocument& document, const std::string& name,
                                          QWidget* parent)
{
    // The dialog's picture is stored back as the final one: a graphic kept in
    // the job is edited at its full size, not as its reduced draft. One that
    // refers to a file keeps only a draft in the job.
    const bool embedded = !name.empty() && document.Images().GetGraphicPath(name).empty();
    const GraphicValue value =
        name.empty() ? GraphicValue() : document.Images().GetGraphic(name, embedded);
    CGraphicDlg dialog(value, parent);
    if (dialog.DoModal() != IDOK)
        return std::nullopt;
    // Assigned as the last step of either branch below, so a failure while removing or storing
    // leaves it without a value, as after Cancel.
    std::optional<std::string> result;
    RunDialogCommand([&] {
        const PreviewWaitCursor wait;
        if (dialog.IsEmpty()) {
            // An unnamed value had no graphic in the job, so there is nothing to remove.
            if (!name.empty())
                document.Images().RemoveGraphic(name);
            result = std::string();
            return;
        }
        // An existing graphic is overwritten under its own name, so the value goes on naming it; a
        // new id is made when the value named none.
        const std::string target = name.empty() ? NewObjectIdString() : name;
        document.Images().SetGraphic(target, dialog.GetGraphic(), dialog.GetFileReference());
        result = target;
    });
    return result;
}
