/*
 * Walks a page's display list and writes each drawn item inside a saved and restored graphics
 * state, so that its clips, origin, mask and opacity end with it. Image objects come from
 * m_Sources, which also remembers pictures by key so that a repeated one is not made again. Clips
 * are in page coordinates and must be set before MoveToItem; what follows it is measured from the
 * item's bottom-left corner, y up.
 */
#include "Velmor/print/PdfPageDrawing.h"

#include <cmath>

using mzrImage::DisplayItem;
using mzrImage::TMzrFrame;

namespace {

constexpr double kPointsPerPixel = 72.0 / 300.0;

struct PointRect
{
    double left, top, right, bottom;
};

// The upright rectangle around a possibly turned frame, each edge rounded by itself; y still runs
// down here.
PointRect BoundsInPoints(const TMzrFrame& frame)
{
    const TMzrFrame b = frame.GetBoundingFrame();
    return {PixelsToPoints(b.cx - b.width / 2), PixelsToPoints(b.cy - b.height / 2),
            PixelsToPoints(b.cx + b.width / 2), PixelsToPoints(b.cy + b.height / 2)};
}

} // namespace

double PixelsToPoints(double pixels)
{
    return std::round(pixels * kPointsPerPixel);
}

TMzrFrame WholePageFrame()
{
    // The frame is in relative units, not pixels, so it serves as a marker and must not be
    // measured against items.
    return TMzrFrame(mzrImage::UnitRelative, 0, 0, 1, 1, 0);
}

bool IsItemInRegion(const TMzrFrame& item, const TMzrFrame& region)
{
    const PointRect a = BoundsInPoints(item), b = BoundsInPoints(region);
    constexpr double shrink = 2;
    // Each comparison needs more than 4 points between one rectangle's near edge and the other's
    // far edge. An item from 0 to 100 is left out of a region starting at 96 (98 < 98 fails) but
    // drawn in one starting at 95 (97 < 98).
    return a.left + shrink < b.right - shrink && b.left + shrink < a.right - shrink &&
           a.top + shrink < b.bottom - shrink && b.top + shrink < a.bottom - shrink;
}

CPdfPageDrawing::CPdfPageDrawing(PdfPageContent& content, CPdfImageSources& sources)
    : m_Content(content), m_Sources(sources)
{
}

void CPdfPageDrawing::DrawItems(const std::vector<DisplayItem>& items, const TMzrFrame& clip)
{
    const bool wholePage = clip.IsSameFrame(WholePageFrame());
    for (const DisplayItem& item : items) {
        if (!wholePage && !IsItemInRegion(item.frame, clip))
            continue;
        if (item.isImage)
            DrawImageItem(item);
        else
            DrawOtherItem(item);
    }
}

void CPdfPageDrawing::MoveToItem(const TMzrFrame& frame)
{
    const mzrImage::UnitPoint corner = frame.GetCornerB();
    m_Content.Transform(PixelsToPoints(corner.x), m_Content.Height() - PixelsToPoints(corner.y), 1,
                        1, frame.rotation);
}

void CPdfPageDrawing::ClipToFrame(const TMzrFrame& frame)
{
    std::vector<std::pair<double, double>> points;
    // The corners are taken in order around the frame, so the path follows its outline and does
    // not cross itself.
    for (const mzrImage::UnitPoint& p :
         {frame.GetCornerB(), frame.GetCornerC(), frame.GetCornerD(), frame.GetCornerA()})
        points.emplace_back(PixelsToPoints(p.x), m_Content.Height() - PixelsToPoints(p.y));
    m_Content.Clip(points, false);
}

void CPdfPageDrawing::DrawImageItem(const DisplayItem& item)
{
    // A picture whose pixels were made for an earlier item is that item's,
    // also where the item carries them again (shown twice on one page).
    const CPdfImageSources::MadePicture* made =
        !item.key.empty() ? m_Sources.MadePictureOf(item.id, item.key) : nullptr;
    const PdfImageInfo image = made              ? made->image
                               : item.id.empty() ? m_Sources.AddBitmap(item.bitmap.get(), 0)
                                                 : m_Sources.AddJobImage(item.id, item);
    // Object 0 is the free entry of the cross-reference table, no image.
    if (image.object == 0)
        return;
    const std::int32_t q = m_Sources.GetImportRotation(image.object);

    // The rectangle in the item's space, y up from its bottom edge.
    const double itemHeight = PixelsToPoints(item.frame.height);
    // The width is the difference of rounded edges, so pictures that share an edge in pixels share
    // it in points. Edges at 2 and 11 pixels become 0 and 3, width 3, though 9 pixels alone would
    // round to 2.
    const double left = PixelsToPoints(item.placed.left());
    const double width = PixelsToPoints(item.placed.right()) - left;
    const double top = PixelsToPoints(item.placed.top());
    const double height = PixelsToPoints(item.placed.bottom()) - top;
    // Turns the distance from the item's top into one from its bottom: an item 96 points high with
    // a picture from 24 to 72 gives 96 - 72 = 24.
    const double bottom = itemHeight - (top + height);

    m_Content.SaveState();
    for (const TMzrFrame& clip : item.clips)
        ClipToFrame(clip);
    MoveToItem(item.frame);
    std::uint32_t mask = made ? made->mask : 0;
    if (!made && item.mask)
        mask = m_Sources.AddMaskBitmap(item.mask.get()).object;
    // Set after MoveToItem, as the rectangle is in the item's space, and before DrawImage, which
    // it has to affect.
    if (mask != 0)
        m_Content.SetSoftMask(mask, left, bottom, width, height, 0);
    // The mask is remembered with the image, so a repeat takes both from the one entry. Items
    // without pixels or without a key are not recorded.
    if (!made && item.bitmap && !item.key.empty())
        m_Sources.RememberPicture(item.id, item.key, {image, mask});
    // The source file is stored unturned; turned by its quarter turns about
    // the rectangle's corners it fills the rectangle as the job shows it.
    struct Placement
    {
        double tx, ty;
    };
    // A picture turned a quarter counter-clockwise about its lower-left corner lies to the left of
    // it, so that corner goes to the rectangle's bottom right. For left 10, bottom 20, width 30,
    // height 40 the four origins are (10,20), (40,20), (40,60) and (10,60).
    const Placement placements[4] = {{left, bottom},
                                     {left + width, bottom},
                                     {left + width, bottom + height},
                                     {left, bottom + height}};
    const Placement& p = placements[q & 3];
    m_Content.DrawImage(image.object, p.tx, p.ty, width, height, 0.25 * (q & 3));
    m_Content.RestoreState();
}

void CPdfPageDrawing::DrawOtherItem(const DisplayItem& item)
{
    if (item.pdfCode.empty())
        return;
    m_Content.SaveState();
    if (item.opacity < 1)
        m_Content.SetOpacity(item.opacity);
    for (const TMzrFrame& clip : item.clips)
        ClipToFrame(clip);
    MoveToItem(item.frame);
    // The operators count in pixels.
    m_Content.Transform(0, 0, kPointsPerPixel, kPointsPerPixel, 0);
    // The operators are copied as they are; the scale set above makes 100 of their units 24
    // points.
    m_Content.WriteRaw(item.pdfCode.data(), item.pdfCode.size());
    m_Content.RestoreState();
}
