/*
 * Draws a photo from the outside in: an aspect ratio chosen for the bitmap's size is fitted into
 * the area, the cropped picture is placed against that frame, and painting is clipped to it. The
 * two converters are needed because PlacementRect holds a width and height where Rect holds right
 * and bottom edges. The checks for a missing image or an empty size come before the painter is
 * touched.
 */
#include "Velmor/groups/ui/GroupPhoto.h"

#include "CropPlacement.h"
#include "Placement.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/render/IcmTransform.h"
#include "Velmor/render/Render.h"

#include <QPainter>

namespace {

constexpr COLORREF kLight = 0xFFFFFF;
constexpr COLORREF kShadow = 0x404040;

Rect FromPlacement(const PlacementRect& p)
{
    return {p.x, p.y, p.x + p.width, p.y + p.height};
}

PlacementRect ToPlacement(const Rect& r)
{
    return {r.left, r.top, r.Width(), r.Height()};
}

} // namespace

// The right and bottom edges are exclusive. For 0, 0, 10, 10 the topLeft lines stop at 8 and the
// bottomRight lines run along 9, so the corners where the colours meet belong to bottomRight.
void DrawGroupEdge(QPainter* dc, const Rect& r, COLORREF topLeft, COLORREF bottomRight)
{
    if (r.IsRectEmpty())
        return;
    dc->setPen(QColor(GetRValue(topLeft), GetGValue(topLeft), GetBValue(topLeft)));
    dc->drawLine(r.left, r.top, r.right - 2, r.top);
    dc->drawLine(r.left, r.top, r.left, r.bottom - 2);
    dc->setPen(QColor(GetRValue(bottomRight), GetGValue(bottomRight), GetBValue(bottomRight)));
    dc->drawLine(r.right - 1, r.top, r.right - 1, r.bottom - 1);
    dc->drawLine(r.left, r.bottom - 1, r.right - 1, r.bottom - 1);
}

bool DrawGroupPhoto(QPainter* dc, CTheDocument& doc, const std::string& image, const Rect& area)
{
    if (area.IsRectEmpty() || image.empty() || !doc.Images().ImageExists(image))
        return false;
    const ComPtr<mzrImage::IBitmap> bitmap =
        doc.Images().GetImageBitmap(image, ImageBitmapMode::Display);
    if (!bitmap)
        return false;
    const std::int32_t bw = bitmap->GetWidth(), bh = bitmap->GetHeight();
    if (bw <= 0 || bh <= 0)
        return false;
    const CropScale crop = doc.Images().GetImageCropScale(image);
    const Size ratio = doc.GetAspectRatios().ChooseRatio(bw, bh, true);
    const Rect fitted = FromPlacement(FitSizeInRect(ToPlacement(area), ratio.cx, ratio.cy));
    const Rect picture =
        FromPlacement(PlaceCroppedPicture(ToPlacement(fitted), bw, bh, crop.x, crop.y, crop.scale));
    dc->save();
    dc->setClipRect(QRect(fitted.left, fitted.top, fitted.Width(), fitted.Height()));
    IcmDisplay icm(dc, IcmJob{&doc});
    DrawBitmapOrPlain(icm, dc, 2, bitmap.get(), picture);
    // The clip must go before the edge is drawn, as the edge lies one pixel outside the clipped
    // frame.
    dc->restore();
    // Sunken: the frame lies just outside the picture.
    const Rect edge{fitted.left - 1, fitted.top - 1, fitted.right + 1, fitted.bottom + 1};
    DrawGroupEdge(dc, edge, kShadow, kLight);
    return true;
}
