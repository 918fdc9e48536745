#pragma once
// What the picture and mask dialogs share: the owner-drawn preview placed by
// its size in dialog units, the background, hatch and picture painted into
// it through the display colour transform, the wait cursor of their
// commands, and a command's failure reported without ending the dialog.
#include "Velmor/controls/OwnerCtl.h"
#include "engine/Bitmap.h"
#include "engine/Metafile.h"
#include "platform/types.h"

#include <QDialog>

#include <cstdint>
#include <functional>

class QAbstractButton;
class QPainter;
class QPushButton;

// An owner-drawn preview of the dialog's control id, width x height dialog
// units in the dialog's font.
COwnerCtl* MakePicturePreview(QDialog* dialog, COwnerCtlOwner* owner, int id, int width,
                              int height);
// A push button named by its control id that never takes Enter from the
// dialog; clicks run the command inside the error report.
QPushButton* MakeCommandButton(QDialog* dialog, int id, const char* text,
                               std::function<void()> command);

// The preview's client rectangle.
Rect PreviewClient(const COwnerCtl* preview);

// Fills rect with the colour (0x00BBGGRR).
void FillColour(QPainter* painter, const Rect& rect, COLORREF colour);
// White with a diagonal cross hatch of 0xC0C0C0, so that transparent parts
// of a picture show the hatch.
void FillHatch(QPainter* painter, const Rect& rect);
// The whole bitmap into rect through the display transform, as sRGB.
void DrawPreviewBitmap(QPainter* painter, mzrImage::IBitmap* bitmap, const Rect& rect);
void DrawPreviewMetafile(QPainter* painter, mzrImage::IVectorGraphic* metafile, const Rect& rect);

// A bitmap's width and height; 0 x 0 for none or one without a picture.
Size BitmapSize(mzrImage::IBitmap* bitmap);

// The packed 24-bit DIB of a copy of bitmap resampled to size; empty when
// any step fails (failures raise when raise is set).
std::vector<std::uint8_t> PreviewBits(mzrImage::IBitmap* bitmap, Size size, bool raise);

// Runs a dialog's command: a failure is reported with the catch chain's box
// and the dialog goes on. True when the command finished.
bool RunDialogCommand(const std::function<void()>& command);

// Paints through draw; a failure is reported once the paint is over (once
// per preview, so that a picture that cannot be drawn does not raise a box
// on every paint) and leaves the background painted so far.
void PaintGuarded(COwnerCtl* preview, const std::function<void()>& draw);

// The wait cursor while it lives.
class PreviewWaitCursor
{
public:
    PreviewWaitCursor();
    ~PreviewWaitCursor();
    PreviewWaitCursor(const PreviewWaitCursor&) = delete;
    PreviewWaitCursor& operator=(const PreviewWaitCursor&) = delete;
};
