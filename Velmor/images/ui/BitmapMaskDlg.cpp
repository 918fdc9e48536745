/*
 * Lets the user change a bitmap's transparency while looking at a preview, and touches the bitmap
 * itself only on OK. Init makes a working copy; without one the button and click handlers do
 * nothing. Each handler records the decision in m_Choice, carries it out on the copy and calls
 * Changed, which repaints and enables OK. accept then applies m_Choice to the real bitmap, so
 * m_Choice and the copy must be kept in step.
 */
#include "Velmor/images/ui/BitmapMaskDlg.h"

#include "ErrorReporters.h"
#include "Velmor/images/ui/ImageMaskDlg.h"
#include "Velmor/images/ui/PicturePreview.h"
#include "engine/EngineObject.h"
#include "platform/ui/MessageBox.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using mzrImage::IBitmap;

CBitmapMaskDlg::CBitmapMaskDlg(IBitmap* bitmap, QWidget* parent) : QDialog(parent), m_Bitmap(bitmap)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Set Bitmap Mask"));
    auto* layout = new QHBoxLayout(this);
    m_Preview = MakePicturePreview(this, this, IDC_PREVIEW, 177, 160);
    layout->addWidget(m_Preview, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    layout->addLayout(column);
    column->addWidget(MakeCommandButton(this, IDC_RESET, "&Reset", [this] { OnReset(); }));
    column->addWidget(
        MakeCommandButton(this, IDC_FROM_FILE, "From &file ...", [this] { OnFromFile(); }));
    column->addStretch(1);
    m_Ok = new QPushButton(QStringLiteral("OK"), this);
    m_Ok->setObjectName(QString::number(IDOK));
    m_Ok->setDefault(true);
    // OK stays disabled until Changed runs, so it cannot be pressed with no choice made.
    m_Ok->setEnabled(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QString::number(IDCANCEL));
    cancel->setAutoDefault(false);
    column->addWidget(m_Ok);
    column->addWidget(cancel);
    connect(m_Ok, &QPushButton::clicked, this, &CBitmapMaskDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

CBitmapMaskDlg::~CBitmapMaskDlg() = default;

bool CBitmapMaskDlg::Init()
{
    // A caller may run Init before DoModal; the second call keeps the copy and any change already
    // made to it.
    if (m_Initialised)
        return true;
    if (!m_Bitmap)
        return false;
    try {
        m_Working = mzrImage::TryCreateObject<IBitmap>(mzrImage::CLSID_Bitmap);
        if (!m_Working)
            return false;
        m_Working->Copy(m_Bitmap.get());
        const Rect preview = GetPreviewRect();
        // The pixels come from the original bitmap and are not renewed, so a click picks the
        // original colour even where the copy has since become transparent.
        m_PreviewBits = PreviewBits(m_Bitmap.get(), preview.GetSize(), true);
    } catch (...) {
        ReportException(std::current_exception());
        // Dropping the copy makes the handlers and the painting return early after a failed Init.
        m_Working.reset();
        return false;
    }
    m_Initialised = true;
    return true;
}

int CBitmapMaskDlg::DoModal()
{
    if (!Init())
        return IDCANCEL;
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

Rect CBitmapMaskDlg::GetPreviewRect() const
{
    const Size size = BitmapSize(m_Working ? m_Working.get() : m_Bitmap.get());
    // Painting and clicking both take the rectangle from here, which keeps the clicked point on
    // the pixel shown.
    return GraphicPreviewRect(PreviewClient(m_Preview), size.cx, size.cy);
}

void CBitmapMaskDlg::Changed()
{
    m_Preview->Invalidate();
    m_Ok->setEnabled(true);
}

void CBitmapMaskDlg::OnReset()
{
    if (!m_Working)
        return;
    // m_Choice.mask is left alone, so OnFromFile still hands the earlier mask to its dialog.
    m_Choice.mode = BitmapMaskChoice::Removed;
    m_Working->RemoveMask();
    Changed();
}

void CBitmapMaskDlg::OnFromFile()
{
    if (!m_Working)
        return;
    CImageMaskDlg dialog(m_Choice.mask.get(), this);
    if (dialog.DoModal() != IDOK)
        return;
    const PreviewWaitCursor wait;
    // OK in that dialog can also mean no mask. The copy then loses its mask, while the mode stays
    // MaskFromFile with an empty mask.
    m_Choice.mask = dialog.GetMask();
    if (m_Choice.mask)
        m_Working->SetMask(m_Choice.mask.get());
    else
        m_Working->RemoveMask();
    m_Choice.mode = BitmapMaskChoice::MaskFromFile;
    Changed();
}

void CBitmapMaskDlg::OnLButtonDown(COwnerCtl*, std::uint32_t, int x, int y)
{
    if (!m_Working)
        return;
    const std::optional<COLORREF> colour = PickDibColour(m_PreviewBits, GetPreviewRect(), {x, y});
    // A click that yields no colour leaves the choice and the copy unchanged.
    if (!colour)
        return;
    RunDialogCommand([&] {
        const PreviewWaitCursor wait;
        m_Choice.mode = BitmapMaskChoice::Colour;
        m_Choice.colour = *colour;
        m_Working->SetTransparentColor(*colour);
        Changed();
    });
}

void CBitmapMaskDlg::accept()
{
    // A failure keeps the dialog open, the bitmap as the engine left it.
    if (m_Bitmap && !RunDialogCommand([&] { m_Choice.ApplyTo(m_Bitmap.get()); }))
        return;
    QDialog::accept();
}

void CBitmapMaskDlg::OnOwnerDraw(COwnerCtl* control, QPainter* painter, const Rect&,
                                 const Rect& draw)
{
    FillColour(painter, draw, 0xC0C0C0);
    FillColour(painter, draw, 0xFFFFFF);
    PaintGuarded(control, [&] {
        const Rect preview = GetPreviewRect();
        if (!m_Working || preview.Width() <= 0 || preview.Height() <= 0)
            return;
        // The hatch goes down first, as the working copy is painted over it.
        FillHatch(painter, preview);
        DrawPreviewBitmap(painter, m_Working.get(), preview);
    });
}
