#include "Velmor/images/ui/PicturePreview.h"

#include "ErrorReporters.h"
#include "Velmor/render/IcmTransform.h"
#include "Velmor/shell/ui/DialogControls.h"
#include "engine/EngineObject.h"
#include "platform/ui/ui/DialogBaseUnits.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

using mzrImage::IBitmap;

namespace {

QRect QRectOf(const Rect& rect)
{
    return QRect(rect.left, rect.top, rect.Width(), rect.Height());
}

QColor ColourOf(COLORREF colour)
{
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

} // namespace

COwnerCtl* MakePicturePreview(QDialog* dialog, COwnerCtlOwner* owner, int id, int width, int height)
{
    auto* preview = new COwnerCtl(owner, dialog, id);
    preview->setObjectName(QString::number(id));
    const QSize units = DialogBaseUnits(dialog->font());
    preview->setFixedSize(width * units.width() / 4, height * units.height() / 8);
    return preview;
}

QPushButton* MakeCommandButton(QDialog* dialog, int id, const char* text,
                               std::function<void()> command)
{
    auto* button = MakeButton(dialog, id, QString::fromUtf8(text));
    QObject::connect(button, &QPushButton::clicked, dialog,
                     [command = std::move(command)] { RunDialogCommand(command); });
    return button;
}

Rect PreviewClient(const COwnerCtl* preview)
{
    return {0, 0, preview->width(), preview->height()};
}

void FillColour(QPainter* painter, const Rect& rect, COLORREF colour)
{
    painter->fillRect(QRectOf(rect), ColourOf(colour));
}

void FillHatch(QPainter* painter, const Rect& rect)
{
    painter->fillRect(QRectOf(rect), Qt::white);
    painter->fillRect(QRectOf(rect), QBrush(ColourOf(0xC0C0C0), Qt::DiagCrossPattern));
}

void DrawPreviewBitmap(QPainter* painter, IBitmap* bitmap, const Rect& rect)
{
    IcmDisplay icm(painter);
    DrawBitmapOrPlain(icm, painter, 0, bitmap, rect);
}

void DrawPreviewMetafile(QPainter* painter, mzrImage::IVectorGraphic* metafile, const Rect& rect)
{
    painter->save();
    metafile->Draw(painter, rect);
    painter->restore();
}

Size BitmapSize(IBitmap* bitmap)
{
    if (!bitmap)
        return {};
    return {bitmap->GetWidth(), bitmap->GetHeight()};
}

std::vector<std::uint8_t> PreviewBits(IBitmap* bitmap, Size size, bool raise)
{
    std::vector<std::uint8_t> dib;
    try {
        if (!bitmap || size.cx <= 0 || size.cy <= 0)
            return {};
        const auto copy = mzrImage::CreateObject<IBitmap>(mzrImage::CLSID_Bitmap);
        copy->Copy(bitmap);
        copy->Resample(size.cx, size.cy, 24);
        copy->GetDib(&dib);
    } catch (const std::exception&) {
        if (raise)
            throw;
        // Without preview bits a click picks nothing.
        return {};
    }
    return dib;
}

bool RunDialogCommand(const std::function<void()>& command)
{
    return RunReportingErrors(command);
}

void PaintGuarded(COwnerCtl* preview, const std::function<void()>& draw)
{
    try {
        draw();
    } catch (...) {
        // No box may open inside a paint: the report waits for the event
        // loop, once for each preview.
        static const char* const kReported = "pictureFailureReported";
        if (preview->property(kReported).toBool())
            return;
        preview->setProperty(kReported, true);
        QTimer::singleShot(0, [error = std::current_exception()] { ReportException(error); });
    }
}

PreviewWaitCursor::PreviewWaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

PreviewWaitCursor::~PreviewWaitCursor()
{
    QApplication::restoreOverrideCursor();
}
