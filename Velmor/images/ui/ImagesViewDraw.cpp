// The images view's cells: the thumbnail framed at the aspect ratio that
// suits it, moved and scaled by its crop, with its background and mask, the
// marks of the selected tool, the tag label and the caption band with the
// image's number. Each cell is drawn off screen and copied in one go.
#include "CropPlacement.h"
#include "MulDiv.h"
#include "Placement.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/images/PrimatteState.h"
#include "Velmor/images/ui/ImagesView.h"
#include "Velmor/render/IcmTransform.h"
#include "Velmor/shell/AppOptions.h"

#include <QFontMetrics>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

using mzrImage::IBitmap;

namespace {

// A COLORREF holds red in its lowest byte, so the hexadecimal constants here read blue, green,
// red: 0xFFF0DC is red 220, green 240, blue 255, a pale blue.
QColor ColorOf(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The right and bottom of a Rect lie one past its last pixel, while QRect's own right() and
// bottom() are the last pixel. Passing width and height avoids mixing the two.
QRect ToQRect(const Rect& r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// The placement functions work with a corner and a size. This and ToPlacement undo each other, so
// a rectangle can go through them and back without loss.
Rect FromPlacement(const PlacementRect& p)
{
    return {p.x, p.y, p.x + p.width, p.y + p.height};
}

PlacementRect ToPlacement(const Rect& r)
{
    return {r.left, r.top, r.Width(), r.Height()};
}

// A one-pixel frame just inside r, both edges in one colour.
void FrameRect(QPainter* dc, const Rect& r, COLORREF color)
{
    if (r.IsRectEmpty())
        return;
    dc->setPen(ColorOf(color));
    dc->setBrush(Qt::NoBrush);
    // With a one-pixel pen drawRect covers one pixel more than the size it is given, hence the
    // minus one: without it the right and bottom edges would fall outside r.
    dc->drawRect(r.left, r.top, r.Width() - 1, r.Height() - 1);
}

// (i x j) / 255 for every pair of bytes: blends two pixels by a mask.
const std::array<std::uint8_t, 65536>& MulTable()
{
    // Built on the first call and shared from then on. The row is the first factor times 256 and
    // the column the second; results are rounded down, so 128 x 128 gives 64.
    static const auto table = [] {
        std::array<std::uint8_t, 65536> t{};
        for (int i = 0; i < 256; ++i)
            for (int j = 0; j < 256; ++j)
                t[std::size_t(i * 256 + j)] = std::uint8_t(i * j / 255);
        return t;
    }();
    return table;
}

// A light version of a level: 224 for 0 up to 255 for 255.
const std::array<std::uint8_t, 256>& FrostTable()
{
    static const auto table = [] {
        std::array<std::uint8_t, 256> t{};
        // For 255 the quotient is 30.9, which reaches 31, and so a level of 255, because MulDiv
        // rounds to the nearest. A plain integer division would stop at 254 and tint white.
        for (int n = 0; n < 256; ++n)
            t[std::size_t(n)] = std::uint8_t(224 + MulDiv(n, 31, 256));
        return t;
    }();
    return table;
}

// Mixes each level with white, a being the share of white out of 255. At 50 percent a is 127:
// level 0 becomes 127, level 100 becomes 127 + 50 = 177 and 255 stays 255. Percentages above 100
// are capped and give plain white.
std::array<std::uint8_t, 256> LightenTable(double percent)
{
    const int a = int(std::min(percent / 100.0 * 255.0, 255.0));
    std::array<std::uint8_t, 256> t{};
    for (int n = 0; n < 256; ++n)
        t[std::size_t(n)] = std::uint8_t(a + MulDiv(n, 255 - a, 255));
    return t;
}

// The painter's target as an image: cells are drawn into one off screen.
QImage* TargetImage(QPainter* dc)
{
    // The cast is allowed only after the device type has been checked. For other devices the
    // answer is null; MapPixels then changes nothing and DrawCellImage draws without the mask.
    QPaintDevice* device = dc->device();
    return device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
}

// The pixels of r (in the painter's coordinates) passed through a table;
// only those for which keep(x, y) is false when a test is given.
template <class Keep>
void MapPixels(QPainter* dc, const Rect& r, const std::array<std::uint8_t, 256>& table, Keep keep)
{
    QImage* image = TargetImage(dc);
    if (!image)
        return;
    // Mapping the origin gives the whole way from painter to image coordinates as long as the
    // painter is merely shifted, as DrawCell does. A scaled or turned painter would need more than
    // this offset.
    const QPoint offset = dc->transform().map(QPoint(0, 0));
    // The cut with the image keeps scanLine and the column index in bounds. QRect's bottom and
    // right are inclusive, hence the <= in the loops, and an empty area runs through neither.
    const QRect area = ToQRect(r).translated(offset).intersected(image->rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image->scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            // The test works in the painter's coordinates, the ones its caller computed with, so
            // the offset is taken off again.
            if (keep(x - offset.x(), y - offset.y()))
                continue;
            const QRgb p = row[x];
            row[x] = qRgb(table[std::size_t(qRed(p))], table[std::size_t(qGreen(p))],
                          table[std::size_t(qBlue(p))]);
        }
    }
}

// The order in which a ratio's two sides are stored does not matter: 8 and 10 give 10 x 8 for
// landscape and 8 x 10 otherwise.
Size Oriented(std::int32_t a, std::int32_t b, bool landscape)
{
    const std::int32_t lo = std::min(a, b), hi = std::max(a, b);
    return landscape ? Size{hi, lo} : Size{lo, hi};
}

} // namespace

std::string CImagesView::FormatCellNumber(std::int32_t number)
{
    char text[32];
    // The blanks on both sides are the margin of the number's box: DrawCaption takes the box's
    // width from this very text.
    std::snprintf(text, sizeof text, "  %d  ", number);
    return text;
}

bool CImagesView::OnDrawCell(COwnerCellCtl*, QPainter* painter, std::int32_t index,
                             const Rect& cell, const Rect&, std::int32_t pass)
{
    return DrawCell(painter, index, cell, pass);
}

// Returns false when DrawCellImage had no picture to draw, for a blank image or one whose
// thumbnail is not at hand yet; the frame and the caption are painted all the same. Index -1 is a
// place without an image and gets just a fill and a frame.
bool CImagesView::DrawCell(QPainter* painter, std::int32_t index, const Rect& cell,
                           std::int32_t pass)
{
    if (cell.IsRectEmpty())
        return true;
    // Thirty-two bits a pixel are needed, since MapPixels reads and writes the rows as QRgb
    // values.
    QImage off(cell.Width(), cell.Height(), QImage::Format_RGB32);
    bool drawn = true;
    {
        // The inner block ends this painter before the image is copied to the screen below.
        QPainter dc(&off);
        // Lets the drawing code use the list's own coordinates: for a cell at 300, 200 that point
        // lands on pixel 0, 0 of the image.
        dc.translate(-cell.left, -cell.top);
        if (index == -1) {
            dc.fillRect(ToQRect(cell), ColorOf(m_Colors.voidColor));
            FrameRect(&dc, cell, 0xC4C4C4);
        } else {
            const std::string id = GetCellImageId(index);
            const bool selected = m_List->GetSelectionOrder(OwnerCellRef::Index(index)) > 0;
            dc.fillRect(ToQRect(cell), ColorOf(selected ? m_Colors.selected : m_Colors.background));
            FrameRect(&dc, cell, selected ? 0x808080 : 0xA0A0A0);
            try {
                drawn = DrawCellImage(&dc, cell, id, pass == OCP_FIRST);
                DrawCaption(&dc, m_Metrics.GetCaptionRect(cell), id);
            } catch (...) {
                // An image the job no longer knows keeps its empty cell until
                // the cell goes.
                drawn = true;
            }
        }
    }
    painter->drawImage(cell.left, cell.top, off);
    return drawn;
}

bool CImagesView::DrawCellImage(QPainter* dc, const Rect& cell, const std::string& id,
                                bool firstPass)
{
    if (m_Tool == ToolChromaKey)
        return DrawKeyedCellImage(dc, cell, id, firstPass);
    const Rect t = m_Metrics.GetThumbRect(cell);
    if (t.IsRectEmpty() || Doc().Images().IsImageBlank(id))
        return false;
    // Every pass draws only a thumbnail at hand; the others arrive from the
    // background loads and redraw their cells.
    const Thumbnail* thumb = FindThumbnail(id, t.GetSize());
    // Asked for after the cell's own thumbnail, so the neighbours a page away come second. The
    // pointer in thumb stays good: prefetching sends requests and leaves m_Thumbnails alone;
    // results enter it in TakeThumbnails.
    if (const std::uint32_t uid = GetImageCellUid(id))
        PrefetchAround(m_List->ResolveCell(OwnerCellRef::Uid(uid)), t.GetSize());
    // One branch is a temporary, so the conditional makes a new ComPtr that the reference keeps
    // alive. The bitmap is thereby held for the whole of the drawing.
    const ComPtr<IBitmap>& bitmap = thumb ? thumb->keyed : ComPtr<IBitmap>();
    if (!bitmap)
        return false;
    const std::int32_t bw = bitmap->GetWidth(), bh = bitmap->GetHeight();
    if (bw <= 0 || bh <= 0)
        return false;

    // With the crop tool the frame takes the picture's own proportions, leaving the ratio lines to
    // show the possible cuts; otherwise it takes the ratio chosen for a picture of this size.
    const Size frameSize = m_Tool == ToolCropScale || m_Tool == ToolChromaKey
                               ? Size{bw, bh}
                               : Doc().GetAspectRatios().ChooseRatio(bw, bh, true);
    const Rect f = FromPlacement(FitSizeInRect(ToPlacement(t), frameSize.cx, frameSize.cy));
    const CropScale crop = Doc().Images().GetImageCropScale(id);
    // May reach beyond the frame or fall short of it, depending on the crop. The clip set below
    // cuts what is over, and the hatch shows where the picture is missing.
    const Rect image =
        FromPlacement(PlaceCroppedPicture(ToPlacement(f), bw, bh, crop.x, crop.y, crop.scale));
    const ComPtr<IBitmap> background = Doc().Images().GetImageBackgroundBitmap(id, false);
    const ComPtr<IBitmap> mask = Doc().Images().GetImageMaskBitmap(id, false);

    dc->fillRect(ToQRect(f), Qt::white);
    dc->fillRect(ToQRect(f), QBrush(ColorOf(0xC0C0C0), Qt::DiagCrossPattern));
    dc->save();
    dc->setClipRect(ToQRect(f));
    // Shared by the direct way and the masked one, which differ in the painter they draw to. The
    // background comes first so that the transparent parts of a keyed picture let it through, and
    // it fills the frame while the picture goes by its crop.
    const auto drawPictures = [&](QPainter* target, const Rect& bounds) {
        IcmDisplay icm(target, IcmJob{&Doc()});
        if (background) {
            const Rect rect = FromPlacement(FillRectWithSize(
                ToPlacement(bounds), background->GetWidth(), background->GetHeight()));
            DrawBitmapOrPlain(icm, target, 2, background.get(), rect);
        }
        DrawBitmapOrPlain(icm, target, 2, bitmap.get(), image);
    };
    QImage* target = TargetImage(dc);
    if (!mask || !target) {
        drawPictures(dc, f);
    } else {
        // S, the hatch under F; I, the pictures; M, the mask (white where
        // the image is transparent): S = M x S + (255 - M) x I by bytes.
        const QPoint offset = dc->transform().map(QPoint(f.left, f.top));
        const QRect area(offset, QSize(f.Width(), f.Height()));
        // Three bytes a pixel in all three images, so that the blend below can run over a row byte
        // by byte with one index.
        QImage s = target->copy(area).convertToFormat(QImage::Format_RGB888);
        QImage i(area.size(), QImage::Format_RGB888);
        QImage m(area.size(), QImage::Format_RGB888);
        // A new QImage has undefined contents, so both are filled first. White in the mask means
        // transparent: where the mask's picture does not reach, the hatch stays.
        i.fill(Qt::white);
        m.fill(Qt::white);
        {
            QPainter pi(&i);
            pi.translate(-f.left, -f.top);
            drawPictures(&pi, f);
            QPainter pm(&m);
            pm.translate(-f.left, -f.top);
            // Drawn into the picture's rectangle and not the frame's, so the mask moves and grows
            // with the crop.
            mask->Draw(&pm, image);
        }
        const auto& mul = MulTable();
        for (int y = 0; y < s.height(); ++y) {
            std::uint8_t* sr = s.scanLine(y);
            const std::uint8_t* ir = i.constScanLine(y);
            const std::uint8_t* mr = m.constScanLine(y);
            // With a mask of 128, a hatch level of 100 and a picture level of 200 the sum is 50 +
            // 99 = 149. The two weights add up to 255 and both products round down, so the sum
            // cannot pass 255.
            for (int x = 0; x < s.width() * 3; ++x)
                sr[x] = std::uint8_t(mul[std::size_t(mr[x] * 256 + sr[x])] +
                                     mul[std::size_t((255 - mr[x]) * 256 + ir[x])]);
        }
        dc->drawImage(f.left, f.top, s);
    }
    // Takes the clip away before the edge is drawn: its lines lie one pixel outside the frame and
    // would be cut off.
    dc->restore();

    // Dark lines above and to the left, white ones below and to the right make the picture look
    // sunk into the cell.
    if (m_Tool == ToolNone) {
        dc->setPen(ColorOf(0x404040));
        dc->drawLine(f.left - 1, f.top - 1, f.right, f.top - 1);
        dc->drawLine(f.left - 1, f.top - 1, f.left - 1, f.bottom);
        dc->setPen(Qt::white);
        dc->drawLine(f.left - 1, f.bottom, f.right, f.bottom);
        dc->drawLine(f.right, f.top - 1, f.right, f.bottom);
    } else if (m_Tool == ToolCropScale) {
        DrawCropGuides(dc, f, Size{bw, bh}, image, Doc().Images().GetImageRotation(id));
    }
    if (CAppOptions::Instance().m_ViewImageTags)
        DrawTagLabel(dc, f, id);
    DrawTaggedMark(dc, f, id);
    return true;
}

bool CImagesView::DrawKeyedCellImage(QPainter* dc, const Rect& cell, const std::string& id, bool)
{
    const Rect t = m_Metrics.GetThumbRect(cell);
    if (t.IsRectEmpty() || Doc().Images().IsImageBlank(id))
        return false;
    // As with the other tools only a thumbnail at hand is drawn: the unkeyed
    // picture for the unkeyed view, the keyed one otherwise.
    const ChromaKeyView view = PrimatteView;
    const Thumbnail* thumb = FindThumbnail(id, t.GetSize());
    const ComPtr<IBitmap> bitmap = !thumb                      ? ComPtr<IBitmap>()
                                   : view == ChromaViewUnkeyed ? thumb->unkeyed
                                                               : thumb->keyed;
    if (!bitmap || bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0)
        return false;
    Rect crop;
    const Rect k = KeyedImageRect(id, cell, Size{bitmap->GetWidth(), bitmap->GetHeight()}, &crop);
    // Zooming and panning can push the picture beyond the thumbnail's place, so everything is
    // confined to the part they share.
    Rect clip;
    // A picture moved wholly out of sight still counts as drawn; false is kept for one that is not
    // at hand.
    if (!clip.IntersectRect(t, k))
        return true;

    dc->save();
    dc->setClipRect(ToQRect(clip));
    dc->fillRect(ToQRect(clip), view == ChromaViewMatte ? ColorOf(0x808080) : QColor(Qt::white));
    dc->fillRect(ToQRect(clip), QBrush(ColorOf(view == ChromaViewMatte ? 0x404040 : 0xA0A0A0),
                                       Qt::DiagCrossPattern));
    {
        IcmDisplay icm(dc, IcmJob{&Doc()});
        if (view == ChromaViewOnBackground) {
            if (const ComPtr<IBitmap> background =
                    Doc().Images().GetImageBackgroundBitmap(id, false)) {
                // The background fills the crop's window and not the whole picture, so it lies
                // behind the keyed picture as it would in the cropped image.
                const Rect rect = FromPlacement(FillRectWithSize(
                    ToPlacement(crop), background->GetWidth(), background->GetHeight()));
                DrawBitmapOrPlain(icm, dc, 2, background.get(), rect);
            }
        }
        if (view == ChromaViewMatte) {
            // The engine's matte is its mask, white where the keying removed
            // the picture (black all over without one); inverting K below
            // shows the user the usual matte, white where the subject stays.
            if (const ComPtr<IBitmap> matte = bitmap->GetMask())
                DrawBitmapOrPlain(icm, dc, 2, matte.get(), k);
            else
                dc->fillRect(ToQRect(k), Qt::black);
        } else {
            DrawBitmapOrPlain(icm, dc, 2, bitmap.get(), k);
        }
    }
    // Exclusive or with white turns every level v into 255 - v within the clip. The black drawn
    // for a picture without a matte thus ends up white. The mode is set back at once because the
    // frame is drawn with the same painter.
    if (view == ChromaViewMatte) {
        dc->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        dc->fillRect(ToQRect(k), Qt::white);
        dc->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    FrameRect(dc, k, 0x000000);
    dc->restore();
    // Given the visible part instead of the whole picture, so the mark stays in sight when the
    // picture is zoomed beyond its place.
    DrawTaggedMark(dc, clip, id);
    return true;
}

// Looks at the thumbnail as it is: nothing is requested and its last use is not renewed. Without a
// keyed picture the answer is an empty rectangle and cropWindow is left as it was.
Rect CImagesView::GetKeyedImageRect(const std::string& id, const Rect& cell, Rect* cropWindow)
{
    const auto it = m_Thumbnails.find(id);
    if (it == m_Thumbnails.end() || !it->second.keyed)
        return {};
    const ComPtr<IBitmap>& bitmap = it->second.keyed;
    return KeyedImageRect(id, cell, Size{bitmap->GetWidth(), bitmap->GetHeight()}, cropWindow);
}

Rect CImagesView::KeyedImageRect(const std::string& id, const Rect& cell, Size bitmapSize,
                                 Rect* cropWindow)
{
    if (bitmapSize.cx <= 0 || bitmapSize.cy <= 0)
        return {};
    const Rect f = FromPlacement(
        FitSizeInRect(ToPlacement(m_Metrics.GetThumbRect(cell)), bitmapSize.cx, bitmapSize.cy));
    const KeyViewTransform& view = GetKeyView(id);
    // The pan is a fraction of the zoomed size, so it keeps its meaning at any zoom. A fitted
    // picture 200 wide, centred on 150, with zoom 2 and panX 0.25 gets a width of 400 and a left
    // edge of 100 + 150 - 200 = 50.
    const auto w = std::int32_t(f.Width() * view.zoom), h = std::int32_t(f.Height() * view.zoom);
    const std::int32_t cx = (f.left + f.right) / 2, cy = (f.top + f.bottom) / 2;
    Rect k;
    k.left = std::int32_t(w * view.panX + cx) - w / 2;
    k.top = std::int32_t(h * view.panY + cy) - h / 2;
    k.right = k.left + w;
    k.bottom = k.top + h;
    if (cropWindow) {
        // K shows the whole picture: the crop's window of it, in K.
        const CropScale crop = Doc().Images().GetImageCropScale(id);
        const QRectF window =
            CropWindow(k.Width(), k.Height(), crop.x, crop.y, crop.scale, false, 1, 1);
        // Right and bottom are rebuilt from the width and height below because QRect's own are
        // inclusive and a Rect's are not.
        const QRect r = window.translated(k.left, k.top).toRect();
        *cropWindow = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    return k;
}

void CImagesView::DrawCropGuides(QPainter* dc, const Rect& f, Size bitmapSize, const Rect& image,
                                 std::int32_t rotation)
{
    const AspectRatios& ratios = Doc().GetAspectRatios();
    // A square picture counts as portrait here, for the trim and for every ratio below.
    const bool landscape = bitmapSize.cx > bitmapSize.cy;
    // The area the guides are measured in: the whole frame, or the part that is left by the trim's
    // proportions when trimming is on.
    Rect g = f;
    if (ratios.m_Trim.m_On) {
        const Size trim = Oriented(ratios.m_Trim.m_Width, ratios.m_Trim.m_Height, landscape);
        g = FromPlacement(FitSizeInRect(ToPlacement(f), trim.cx, trim.cy));
    }
    dc->save();
    // The oval where the face goes, with everything round it lightened.
    if (ratios.m_GuideFlag && ratios.m_GuideInts[1] > 0) {
        const double c = ratios.m_GuideReals[0], top = ratios.m_GuideReals[1],
                     bottom = ratios.m_GuideReals[2];
        // The reals are fractions of that area, and the two integers give width to height. In an
        // area 160 x 200 starting at x 10, a top of 0.25 and a bottom of 0.75 give a height of
        // 100; 3 to 4 makes the width 75; a centre of 0.5 puts the left edge at 80 + 10 - 37 = 53.
        const auto h = std::int32_t(g.Height() * (bottom - top));
        const std::int32_t w = h * ratios.m_GuideInts[0] / ratios.m_GuideInts[1];
        const auto left = std::int32_t(g.Width() * c + g.left - w / 2);
        const auto y0 = std::int32_t(g.Height() * top + g.top);
        if (ToneEnabled && w > 0 && h > 0) {
            const double cx = left + w / 2.0, cy = y0 + h / 2.0;
            const double rx = w / 2.0, ry = h / 2.0;
            MapPixels(dc, f, LightenTable(TonePercent), [&](int x, int y) {
                // The distance of the pixel's middle from the oval's centre, counted in radii, so
                // the outline lies at 1 and pixels up to it are kept. The test for a positive
                // width and height above keeps the divisions sound.
                const double nx = (x + 0.5 - cx) / rx, ny = (y + 0.5 - cy) / ry;
                return nx * nx + ny * ny <= 1.0;
            });
        }
        dc->setBrush(Qt::NoBrush);
        if (OutlineStyle == 1) {
            dc->setPen(Qt::black);
            dc->drawEllipse(left, y0, w, h);
            // Dashes of one pixel over the black oval leave black and colour taking turns, which
            // stays visible on light and dark pictures alike.
            QPen dotted(ColorOf(OutlineColor));
            dotted.setDashPattern({1, 1});
            dc->setPen(dotted);
            dc->drawEllipse(left, y0, w, h);
        } else {
            dc->setPen(ColorOf(OutlineColor));
            dc->drawEllipse(left, y0, w, h);
        }
    }
    // The ratio lines, the last entry first, overrunning their rectangle.
    const bool solid = CAppOptions::Instance().m_SolidARLines;
    const std::int32_t over = m_Metrics.cellMargin;
    const auto& entries = *ratios.m_Entries;
    // Going backwards puts the first entry on top where lines of several ratios meet.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (!it->m_On || it->m_Width <= 0 || it->m_Height <= 0)
            continue;
        const Size ratio = Oriented(it->m_Width, it->m_Height, landscape);
        const Rect r = FromPlacement(FitSizeInRect(ToPlacement(g), ratio.cx, ratio.cy));
        // The minus one names the last pixel inside the rectangle. With r from 10 to 110 and an
        // overrun of 4 the top line runs from 6 to 113.
        const QLine lines[] = {
            QLine(r.left - over, r.top, r.right - 1 + over, r.top),
            QLine(r.left - over, r.bottom - 1, r.right - 1 + over, r.bottom - 1),
            QLine(r.left, r.top - over, r.left, r.bottom - 1 + over),
            QLine(r.right - 1, r.top - over, r.right - 1, r.bottom - 1 + over),
        };
        if (solid) {
            dc->setPen(ColorOf(it->m_Color));
            dc->drawLines(lines, 4);
        } else {
            dc->setPen(Qt::black);
            dc->drawLines(lines, 4);
            QPen dotted(ColorOf(it->m_Color));
            dotted.setDashPattern({1, 1});
            dc->setPen(dotted);
            dc->drawLines(lines, 4);
        }
    }
    // Where the image does not reach a ratio's rectangle, a triangle at the
    // middle of that side points out of it.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        // A second pass over the same entries, so that no line of a later ratio crosses a
        // triangle. The conditions and the rectangle have to match those of the first pass.
        if (!it->m_On || it->m_Width <= 0 || it->m_Height <= 0)
            continue;
        const Size ratio = Oriented(it->m_Width, it->m_Height, landscape);
        const Rect r = FromPlacement(FitSizeInRect(ToPlacement(g), ratio.cx, ratio.cy));
        const std::uint32_t sides = GetCoverMarkSides(r, image, rotation);
        const std::int32_t mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
        dc->setPen(ColorOf(it->m_Color));
        dc->setBrush(Qt::white);
        // The apex sits one pixel inside the ratio's line and the base ten pixels further in, so
        // the triangle stays within the rectangle and points at the side left uncovered.
        const auto mark = [&](QPoint apex, QPoint a, QPoint b) {
            const QPoint points[] = {apex, a, b};
            dc->drawPolygon(points, 3);
        };
        if (sides & CoverLeft)
            mark({r.left + 1, my}, {r.left + 11, my - 6}, {r.left + 11, my + 5});
        if (sides & CoverTop)
            mark({mx, r.top + 1}, {mx - 6, r.top + 11}, {mx + 5, r.top + 11});
        if (sides & CoverRight)
            mark({r.right - 2, my}, {r.right - 12, my - 5}, {r.right - 12, my + 6});
        if (sides & CoverBottom)
            mark({mx, r.bottom - 2}, {mx - 5, r.bottom - 12}, {mx + 6, r.bottom - 12});
    }
    dc->restore();
}

std::uint32_t CImagesView::GetCoverMarkSides(const Rect& r, const Rect& image,
                                             std::int32_t rotation)
{
    // The corners turned counter-clockwise on screen (y grows downwards).
    const double angle = rotation / 10.0 * std::numbers::pi / 180.0;
    const double c = std::cos(angle), s = std::sin(angle);
    const double cx = (image.left + image.right) / 2.0, cy = (image.top + image.bottom) / 2.0;
    // The box starts at the centre, which lies inside the turned picture whatever the angle, and
    // grows to take in the four corners.
    double minX = cx, maxX = cx, minY = cy, maxY = cy;
    for (const double x : {double(image.left), double(image.right)})
        for (const double y : {double(image.top), double(image.bottom)}) {
            const double dx = x - cx, dy = y - cy;
            // At a rotation of 900, a quarter turn, the middle of the right side (dx 50, dy 0)
            // goes to cy - 50, the top: counter-clockwise to the eye.
            const double tx = cx + dx * c + dy * s, ty = cy - dx * s + dy * c;
            minX = std::min(minX, tx);
            maxX = std::max(maxX, tx);
            minY = std::min(minY, ty);
            maxY = std::max(maxY, ty);
        }
    // Half a pixel of slack keeps rounding from marking an exact fit.
    constexpr double kSlack = 0.5;
    std::uint32_t sides = 0;
    // What is compared is the upright box round the turned picture, so a gap at a mere corner sets
    // no side. With r.left at 100, a box starting at 100.4 gives no mark and one starting at 101
    // does.
    if (minX > r.left + kSlack)
        sides |= CoverLeft;
    if (minY > r.top + kSlack)
        sides |= CoverTop;
    if (maxX < r.right - kSlack)
        sides |= CoverRight;
    if (maxY < r.bottom - kSlack)
        sides |= CoverBottom;
    return sides;
}

void CImagesView::DrawTagLabel(QPainter* dc, const Rect& f, const std::string& id)
{
    const std::string name =
        Doc().Images().GetImageFileName(id, CAppOptions::Instance().m_ViewImageTagExt);
    const QString text = QString::fromStdString(name);
    const QFontMetrics fm(m_TagFont);
    const std::int32_t bx = m_Metrics.baseX, h = m_Metrics.baseY;
    // The text gets three quarters of baseX as margin but may not pass the frame less half of
    // baseX. With baseX 8 and a frame of 100, a text of 60 makes a label of 66, and one of 120 is
    // held to 96 and shortened.
    const std::int32_t wanted = fm.horizontalAdvance(text) + 3 * bx / 4;
    const std::int32_t most = f.Width() - bx / 2;
    const std::int32_t width = wanted < most ? wanted : most;
    const std::int32_t height = fm.height() + h / 8;
    // A frame too narrow for any label gets none.
    if (width <= 0)
        return;
    const std::int32_t bottom = f.bottom - std::int32_t(2.5 * h / 8);
    const std::int32_t left = f.left + (f.Width() - width) / 2;
    const Rect label{left, bottom - height, left + width, bottom};
    // The test spares no pixel, so the whole label turns into a pale version of the picture
    // beneath it, light enough for black text.
    MapPixels(dc, label, FrostTable(), [](int, int) { return false; });
    FrameRect(dc, label, 0xC4C4C4);
    dc->setFont(m_TagFont);
    dc->setPen(Qt::black);
    dc->drawText(ToQRect(label), Qt::AlignCenter | Qt::TextSingleLine,
                 fm.elidedText(text, Qt::ElideRight, std::max(0, width - 2)));
}

void CImagesView::DrawTaggedMark(QPainter* dc, const Rect& f, const std::string& id)
{
    if (!CAppOptions::Instance().m_ViewImageTagged || !Doc().Images().IsImageTagged(id))
        return;
    // A folded corner at the top right of the picture, a third of its
    // smaller side at most.
    const std::int32_t side =
        std::min({std::max(5, 10 * m_Metrics.baseY / 8), f.Width() / 3, f.Height() / 3});
    // With baseY 16 the wish is 20; a frame of 100 x 45 brings it down to 15, a third of its
    // height. Below 3 pixels the corner would be a mere speck and is left out.
    if (side < 3)
        return;
    const std::int32_t right = f.right - 1;
    const QPoint corner[] = {{right - side, f.top}, {right, f.top}, {right, f.top + side}};
    dc->save();
    dc->setRenderHint(QPainter::Antialiasing, false);
    dc->setPen(ColorOf(0x404040));
    dc->setBrush(ColorOf(kTaggedMarkColor));
    dc->drawPolygon(corner, 3);
    dc->restore();
}

void CImagesView::DrawCaption(QPainter* dc, const Rect& band, const std::string& id)
{
    const std::int32_t bx = m_Metrics.baseX;
    const QString number =
        QString::fromStdString(FormatCellNumber(Doc().Images().GetImageNumber(id)));
    const QFontMetrics fm(m_NumberFont);
    const std::int32_t left = band.left + bx / 4;
    const std::int32_t top = band.top + (band.Height() - m_Metrics.numberBoxHeight) / 2;
    // No margin is added to the width, as the number's text brings its own blanks.
    const Rect box{left, top, left + fm.horizontalAdvance(number), top + m_Metrics.numberBoxHeight};
    const bool off = Doc().Images().IsImageOff(id);
    // An image from a folder keeps its colour even when it is off; the greyed number then is what
    // tells.
    const COLORREF fill = Doc().Images().IsFolderImage(id) ? 0xFFF0DC : off ? 0xC4C4C4 : 0xFFFFFF;
    // The shadow goes first and the box covers all but the strip by which it is shifted.
    dc->fillRect(ToQRect(box).translated(bx / 4, bx / 4), ColorOf(0x404040));
    dc->fillRect(ToQRect(box), ColorOf(fill));
    FrameRect(dc, box, 0x808080);
    dc->setFont(m_NumberFont);
    dc->setPen(off ? ColorOf(0x404040) : QColor(Qt::black));
    dc->drawText(ToQRect(box), Qt::AlignCenter | Qt::TextSingleLine, number);

    const std::string caption = GetCellCaptionText(id);
    if (caption.empty())
        return;
    // The gap is wider than the shadow's shift, so the caption starts clear of it. What is left of
    // the band may be nothing, in which case the caption is dropped.
    const Rect text{box.right + 3 * bx / 4, box.top, band.right, box.bottom};
    if (text.IsRectEmpty())
        return;
    dc->setFont(m_CaptionFont);
    dc->setPen(Qt::black);
    dc->drawText(ToQRect(text), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                 QString::fromStdString(caption));
}

// --- thumbnails

const CImagesView::Thumbnail* CImagesView::FindThumbnail(const std::string& id, Size size)
{
    const auto it = m_Thumbnails.find(id);
    // A thumbnail that was not reduced already has all the pixels there are, so a larger cell is
    // no reason to load it again.
    const bool tooSmall = it != m_Thumbnails.end() && it->second.reduced &&
                          (size.cx > it->second.maxWidth || size.cy > it->second.maxHeight);
    // An image with a load under way is not asked for a second time. A stale or too small
    // thumbnail is still returned below and goes on being shown until its successor arrives.
    if ((it == m_Thumbnails.end() || it->second.stale || tooSmall) && !m_Loader->IsPending(id))
        RequestThumbnail(id, size);
    if (it == m_Thumbnails.end())
        return nullptr;
    // The highest count is the latest use; TrimThumbnails drops the lowest first.
    it->second.used = ++m_UseCounter;
    return &it->second;
}

void CImagesView::PrefetchAround(std::int32_t index, Size size)
{
    const std::int32_t page = m_List->GetCellsPerPage();
    // The cells one page further on and one page back: with 12 to a page, cell 5 leads to 17,
    // while -7 is passed over. As each visible cell does this when drawn, the neighbouring pages
    // fill up as a whole.
    for (const std::int32_t i : {index + page, index - page}) {
        if (i < 0 || i >= m_List->GetCellCount())
            continue;
        const std::string id = GetCellImageId(i);
        if (!m_Thumbnails.contains(id) && !Doc().Images().IsImageBlank(id))
            RequestThumbnail(id, size, false);
    }
}

void CImagesView::RequestThumbnail(const std::string& id, Size size, bool urgent)
{
    // Sizes go up in steps, so that small changes of the layout reuse them.
    const auto step = [](std::int32_t n) { return (std::max(n, 1) + 63) / 64 * 64; };
    // The size before rounding, kept for ReloadThumbnail to renew a load for an image that has no
    // thumbnail to take a size from.
    m_RequestSize = size;
    // Carries the image's settings as they are at this moment. A later correction needs a request
    // of its own, which is what ReloadThumbnail sends.
    ThumbnailRequest request;
    request.id = id;
    request.correction = Doc().Images().GetImageColorCorrection(id);
    request.chromaKey = Doc().Images().GetImageChromaKey(id);
    // A selected image shows the fine-tune or spill-colour page's preview
    // while it runs; auto compute keys the images themselves.
    if (m_Tool == ToolChromaKey &&
        (PrimatteOp == keyer::OpFineTune || PrimatteOp == keyer::OpPickSpillColor)) {
        const std::vector<std::string> selected = GetSelectedIds();
        if (std::find(selected.begin(), selected.end(), id) != selected.end()) {
            const std::string preview = GetPreviewSettings(id);
            if (!preview.empty()) {
                // Starts from an empty key, so that nothing of the image's stored one mixes with
                // the preview. Only the request is changed, not the document; without preview
                // settings the stored key stays.
                request.chromaKey = ChromaKey{};
                request.chromaKey.kind = ChromaKey::EngineSettings;
                request.chromaKey.active = 1;
                request.chromaKey.settings = preview;
            }
        }
    }
    request.rotation = Doc().Images().GetImageRotation(id);
    // Rounded up to a multiple of 64: 150 and 190 both ask for 192, 192 stays as it is, and 0
    // becomes 64.
    request.maxWidth = step(size.cx);
    request.maxHeight = step(size.cy);
    if (urgent)
        m_Loader->Request(std::move(request));
    else
        m_Loader->Prefetch(std::move(request));
}

// With erase the thumbnail goes and its bytes leave the total; without it the entry is marked
// stale and can be shown until a new one is taken. The draft is forgotten in both cases, even for
// an image that has no thumbnail.
void CImagesView::DropThumbnail(const std::string& id, bool erase)
{
    m_Drafts->Forget(id);
    const auto it = m_Thumbnails.find(id);
    if (it == m_Thumbnails.end())
        return;
    if (erase) {
        m_ThumbnailBytes -= it->second.bytes;
        m_Thumbnails.erase(it);
    } else {
        it->second.stale = true;
    }
}

void CImagesView::WakeForThumbnails()
{
    // Queued, so TakeThumbnails runs from the event loop of the view's own thread whichever thread
    // calls this, and the map of thumbnails needs no lock. Qt discards the call if the view is
    // destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { TakeThumbnails(); }, Qt::QueuedConnection);
}

void CImagesView::TakeThumbnails()
{
    for (ThumbnailResult& result : m_Loader->TakeReady()) {
        // The image may have lost its cell while its load was running; an entry for it would take
        // up memory with nothing to show it.
        if (!HasImageCell(result.id))
            continue;
        Thumbnail& thumb = m_Thumbnails[result.id];
        // The old share is taken out before the pictures are replaced and the new one added after,
        // so the total stays the sum over the entries.
        m_ThumbnailBytes -= thumb.bytes;
        thumb.keyed = std::move(result.keyed);
        thumb.unkeyed = std::move(result.unkeyed);
        thumb.maxWidth = result.maxWidth;
        thumb.maxHeight = result.maxHeight;
        // A side within one pixel of its limit, to allow for rounding, is taken to have been
        // scaled down to it. With limits of 192, a picture of 192 x 128 is reduced and one of 150
        // x 100 is not. A result without a picture is neither reduced nor stale, so it is not
        // requested anew at every paint.
        thumb.reduced = thumb.keyed && (thumb.keyed->GetWidth() >= result.maxWidth - 1 ||
                                        thumb.keyed->GetHeight() >= result.maxHeight - 1);
        thumb.stale = false;
        thumb.used = ++m_UseCounter;
        // Both members may point to the same bitmap, which is then counted once.
        thumb.bytes =
            std::uint64_t(EstimateBitmapBytes(thumb.keyed.get())) +
            (thumb.unkeyed.get() != thumb.keyed.get() ? EstimateBitmapBytes(thumb.unkeyed.get())
                                                      : 0);
        m_ThumbnailBytes += thumb.bytes;
        RedrawImageCell(result.id);
    }
    TrimThumbnails();
}

void CImagesView::TrimThumbnails()
{
    if (m_ThumbnailBytes <= kThumbnailByteLimit)
        return;
    // Thumbnails of visible cells are left out of the candidates, since dropping them would have
    // them loaded again at the next paint. The total may therefore stay above the limit. The ids
    // are copies, as the entries they come from are erased below.
    std::vector<std::pair<std::uint64_t, std::string>> order;
    for (const auto& [id, thumb] : m_Thumbnails) {
        const std::uint32_t uid = GetImageCellUid(id);
        if (!uid || !m_List->IsCellVisible(OwnerCellRef::Uid(uid)))
            order.emplace_back(thumb.used, id);
    }
    std::ranges::sort(order);
    for (const auto& entry : order) {
        // Checked before each one, so no more is dropped than is needed to get back under the
        // limit.
        if (m_ThumbnailBytes <= kThumbnailByteLimit)
            break;
        DropThumbnail(entry.second, true);
    }
}

void CImagesView::WaitForThumbnails()
{
    // Takes the results directly instead of waiting for the queued call, so they are in place on
    // return without the event loop having to run.
    m_Loader->WaitIdle();
    TakeThumbnails();
}
