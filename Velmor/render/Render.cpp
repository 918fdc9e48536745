/*
 * Turns a page and a paper, sheet or picture size into a device mapping and a page frame, then
 * draws through them. The printing and preview routines share one pattern: fit the outer frame to
 * a device rectangle, place the page in it, and call RenderPage::Render with that target.
 * CompositePage answers that call by sending its composite through the colour transform for the
 * screen or for print. RenderPageToImage skips RenderPage and draws a composite straight into a
 * new bitmap as sRGB. The index line comes after the page, because its place is worked out from
 * the finished paper and page frames. Painter changes are wrapped in save and restore, so one
 * step's clip, mirror or pen does not reach the next.
 */
#include "Velmor/render/Render.h"

#include "CropPlacement.h"
#include "ErrorReporters.h"
#include "Placement.h"
#include "Velmor/images/ImagesExport.h"
#include "engine/BitmapAccess.h"
#include "engine/MzrImageException.h"
#include "engine/Renderer.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygon>
#include <QRegion>

#include <algorithm>
#include <cmath>

using namespace mzrImage;

namespace {

// Shared by the screen, print and sRGB paths, so an object's colour choice is looked up under the
// same name wherever it is drawn.
constexpr char16_t kIcmAttribute[] = u"_Velmor_IcmTransform";

// The centre of a width x height page on the paper frame by the alignment
// code.
RealPoint PlaceOnPaper(const TMzrFrame& paper, double width, double height, std::int32_t alignment)
{
    // Half the slack on each axis, which is how far the centre must move to bring the edges
    // together. A 4 x 6 page on 8.5 x 11 paper has dx 2.25 and dy 2.5; code 2 moves the centre
    // from (4.25, 5.5) to (2, 3), so the page starts at the paper's top left corner. The page must
    // be given in the paper's unit. For a page larger than the paper the slack is negative, and
    // the same edges still meet.
    const double dx = (paper.width - width) / 2, dy = (paper.height - height) / 2;
    double mx = 0, my = 0;
    switch (alignment) {
    case 2:
        mx = -dx;
        my = -dy;
        break;
    case 3:
        mx = -dx;
        my = dy;
        break;
    case 4:
        mx = dx;
        my = -dy;
        break;
    case 5:
        mx = dx;
        my = dy;
        break;
    case 6:
        mx = -dx;
        break;
    case 7:
        mx = dx;
        break;
    case 8:
        my = -dy;
        break;
    case 9:
        my = dy;
        break;
    default:
        break;
    }
    return {paper.cx + mx, paper.cy + my};
}

// The frame's top left corner is the origin when unturned, hence a centre at half the size. The
// rotation is carried along; callers that want an upright frame pass a FrameSize without one.
TMzrFrame FrameOfSize(const FrameSize& size)
{
    return {size.unit, size.width / 2, size.height / 2, size.width, size.height, size.rotation};
}

TMzrFrame DeviceFrame(const Rect& rect)
{
    return {UnitDevice, rect.left + rect.Width() / 2.0, rect.top + rect.Height() / 2.0,
            double(rect.Width()), double(rect.Height())};
}

QRect ToQRect(const Rect& r)
{
    return {r.left, r.top, r.Width(), r.Height()};
}

} // namespace

// --- CompositePage

FrameSize CompositePage::GetSize()
{
    return m_Composite->GetSize();
}

void CompositePage::Render(QPainter* dc, std::int32_t kind, const RenderTarget& target,
                           const TMzrFrame& pageFrame, const FrameList& visible, std::int32_t flags,
                           std::int32_t last)
{
    (void)last;
    dc->save();
    // Together the two steps send x to 2 * axis - x, a flip about the target's vertical middle.
    // With a rectangle from 100 to 300 the axis is 200, so 100 and 300 change places.
    if (flags & FlagMirror) {
        const double axis = target.rect.left + target.rect.Width() / 2.0;
        dc->translate(2 * axis, 0);
        dc->scale(-1, 1);
    }
    HRESULT hr = S_OK;
    if (kind == KindScreen) {
        // A page on the screen is drawn, without colour management when
        // that fails, and the failure is told.
        IcmDisplay icm(dc, m_Job);
        hr = DrawImageOrPlain(icm, dc, kIcmAttribute, m_Composite.get(), target.mapping, pageFrame,
                              visible, flags);
    } else {
        // KindDraft comes here as well as KindPrint. There is no plain fallback as on the screen:
        // a failed transform is an error for the caller.
        IcmPrint icm(dc, m_Job);
        hr = icm.DrawImage(kIcmAttribute, m_Composite.get(), target.mapping, pageFrame, visible,
                           flags);
    }
    // The painter is restored before the result is checked, since CheckHr throws on failure and
    // would otherwise leave the mirror in force.
    dc->restore();
    CheckHr(hr, IImage::iid);
}

// --- pages onto devices

void RenderPageToDC(QPainter* dc, const Rect& deviceRect, RenderPage& page,
                    const FrameSize& paperSize, bool mirror, std::int32_t alignment, bool indexLine,
                    const std::string* indexText, const IndexLineSettings& settings)
{
    const TMzrFrame paperFrame = FrameOfSize(paperSize);
    const FrameSize size = page.GetSize();
    const double w = ConvertLength(size.width, size.unit, paperSize.unit);
    const double h = ConvertLength(size.height, size.unit, paperSize.unit);
    TMzrFrame pageFrame;
    if (paperSize.unit == UnitAbstract) {
        const Rect r = paperFrame.FitSize(FrameSize(size.unit, w, h)).GetBoundingFrame().GetRect();
        pageFrame = DeviceFrame(r);
    } else {
        const double wi = ConvertLength(w, paperSize.unit, UnitInch);
        const double hi = ConvertLength(h, paperSize.unit, UnitInch);
        // The paper goes to inches too, so that PlaceOnPaper subtracts lengths of one unit.
        const TMzrFrame paperInches = paperFrame.ConvertUnits(UnitInch);
        const RealPoint centre = PlaceOnPaper(paperInches, wi, hi, alignment);
        pageFrame = TMzrFrame(UnitInch, centre.x, centre.y, wi, hi);
    }
    RenderTarget target(deviceRect, deviceRect);
    // The whole paper, not the page, is fitted to the device, so the margins left by the alignment
    // keep their size in the output.
    target.mapping.FitFrame(paperFrame, deviceRect);
    page.Render(dc, RenderPage::KindPrint, target, pageFrame, FrameList(pageFrame),
                mirror ? RenderPage::FlagPrint | RenderPage::FlagMirror : RenderPage::FlagPrint, 0);
    // Drawn after Render has returned. CompositePage has undone its mirroring by then, so the text
    // reads normally even beside a mirrored page.
    if (indexLine && indexText)
        DrawIndexLine(dc, target, paperFrame, pageFrame, alignment, *indexText, settings);
}

void RenderPanelToDC(QPainter* dc, const Rect& deviceRect, RenderPage& page,
                     const FrameSize& paperSize, const TMzrFrame& panelFrame, bool mirror,
                     std::int32_t alignment)
{
    // Two mappings are used. This first one lays the paper on the device and only serves to find
    // the pixels the panel will cover.
    const TMzrFrame paperFrame = FrameOfSize(paperSize);
    FrameMapping paperMapping(deviceRect);
    paperMapping.FitFrame(paperFrame, deviceRect);
    if (panelFrame.rotation != 0)
        throw IllegalMappingParameter();

    const double w = ConvertLength(panelFrame.width, panelFrame.unit, paperSize.unit);
    const double h = ConvertLength(panelFrame.height, panelFrame.unit, paperSize.unit);
    // Only the panel's size counts for its place on the paper; its position within the page
    // matters later, when it is fitted to panelRect.
    const RealPoint centre = PlaceOnPaper(paperFrame, w, h, alignment);
    const FrameSize deviceSize = paperMapping.SizeToDevice(FrameSize(paperSize.unit, w, h));
    const UnitPoint deviceCentre =
        paperMapping.PointToDevice(UnitPoint(paperSize.unit, centre.x, centre.y));
    const Rect panelRect =
        TMzrFrame(UnitDevice, deviceCentre.x, deviceCentre.y, deviceSize.width, deviceSize.height)
            .GetRect();

    RenderTarget target(deviceRect, deviceRect);
    // The second mapping puts the panel exactly on panelRect. For a 4 x 5 panel starting at (4, 5)
    // in the page, page point (4, 5) falls on the rectangle's top left corner, and the rest of the
    // page falls outside, where the clip removes it.
    target.mapping.FitFrame(panelFrame, panelRect);
    const FrameSize size = page.GetSize();
    dc->save();
    dc->setClipRect(ToQRect(panelRect), Qt::IntersectClip);
    try {
        page.Render(
            dc, RenderPage::KindPrint, target,
            FrameOfSize(FrameSize(size.unit, size.width, size.height)), FrameList(panelFrame),
            mirror ? RenderPage::FlagPrint | RenderPage::FlagMirror : RenderPage::FlagPrint, 0);
    } catch (...) {
        // The clip must not outlive a failed drawing, so it is undone before the error goes on to
        // the caller.
        dc->restore();
        throw;
    }
    dc->restore();
}

int PreviewDialogUnit()
{
    // Measured once, at the first call, and kept; a later change of the application font has no
    // effect. The division drops fractions, so an average width of 9 gives 2, and widths below 4
    // are raised to 1.
    static const int unit =
        std::max(1, QFontMetrics(QGuiApplication::font()).averageCharWidth() / 4);
    return unit;
}

void DrawPagePreview(QPainter* dc, const Rect& area, RenderPage& page, const FrameSize& size,
                     std::int32_t flags, bool dogEar, bool noBackground, Rect* outRect)
{
    const int u = PreviewDialogUnit();
    const int aw = area.Width(), ah = area.Height();
    int fold = 0;
    // No fold in small areas: both sides must exceed ten units. With a unit of 2, an area of 200 x
    // 300 gives min(20, 30, 14), a fold of 14 pixels.
    if (dogEar && aw > 10 * u && ah > 10 * u)
        fold = std::min({int(aw * 0.1), int(ah * 0.1), 7 * u});
    // The sheet is shrunk by this margin and the white border later grows the page by the same
    // amount, so a page that fills its sheet still has its border inside the area. An area of 200
    // x 300 with a unit of 2 gives min(8, 12, 4), that is 4.
    const int m = std::min({int(aw * 0.04), int(ah * 0.04), 2 * u});
    const Rect shrunk{area.left + m, area.top + m, area.right - m, area.bottom - m};

    const FrameSize pageSize = page.GetSize();
    FrameSize sheet = size;
    // A 1 x 1 sheet is replaced by the page's own size. A page with a zero side keeps the 1 x 1
    // sheet, which leaves a usable frame to fit.
    if (sheet.width == 1 && sheet.height == 1 && sheet.rotation == 0 && pageSize.width != 0 &&
        pageSize.height != 0)
        sheet = FrameSize(pageSize.unit, pageSize.width, pageSize.height);
    const double pw = ConvertLength(pageSize.width, pageSize.unit, sheet.unit);
    const double ph = ConvertLength(pageSize.height, pageSize.unit, sheet.unit);

    const Rect sheetRect =
        DeviceFrame(shrunk).FitSize(FrameSize(sheet.unit, sheet.width, sheet.height)).GetRect();
    const TMzrFrame sheetFrame = FrameOfSize(FrameSize(sheet.unit, sheet.width, sheet.height));
    RenderTarget target(sheetRect, sheetRect);
    target.mapping.FitFrame(sheetFrame, sheetRect);
    // The page is centred on the sheet at its true relative size, so it may be smaller than the
    // sheet or reach beyond it.
    const TMzrFrame pageFrame(sheet.unit, sheetFrame.cx, sheetFrame.cy, pw, ph);
    const Rect pageRect = target.mapping.FrameToDevice(pageFrame).GetRect();
    const Rect drawn{pageRect.left - m, pageRect.top - m, pageRect.right + m, pageRect.bottom + m};

    dc->save();
    // The fold's square keeps what the window had: it is left out of all
    // that the page draws.
    const QRect corner(drawn.right - fold, drawn.top, fold, fold);
    if (fold > 0)
        dc->setClipRegion(QRegion(ToQRect(drawn)).subtracted(QRegion(corner)), Qt::IntersectClip);
    if (!noBackground)
        dc->fillRect(ToQRect(drawn), QColor(255, 255, 255));
    try {
        page.Render(dc, RenderPage::KindScreen, target, pageFrame, FrameList(pageFrame), flags,
                    noBackground ? 1 : 0);
    } catch (...) {
        dc->restore();
        throw;
    }
    const QColor grey(128, 128, 128);
    dc->setPen(grey);
    dc->setBrush(Qt::NoBrush);
    // Without antialiasing the outline stays one pixel wide. The right and bottom lines are drawn
    // at minus one because those edges of a Rect lie just past its last pixel.
    dc->setRenderHint(QPainter::Antialiasing, false);
    dc->drawPolyline(
        QPolygon({QPoint(drawn.left, drawn.top), QPoint(drawn.right - 1, drawn.top),
                  QPoint(drawn.right - 1, drawn.bottom - 1), QPoint(drawn.left, drawn.bottom - 1),
                  QPoint(drawn.left, drawn.top)}));
    // The outline above was still clipped, so it has no line across the folded corner. The clip
    // must go now, as the flap is drawn in the very square it excluded.
    dc->setClipping(false);
    if (fold > 0) {
        const QPolygon triangle({QPoint(drawn.right - 1 - fold, drawn.top),
                                 QPoint(drawn.right - 1 - fold, drawn.top + fold),
                                 QPoint(drawn.right - 1, drawn.top + fold)});
        dc->setBrush(QColor(250, 250, 250));
        dc->drawPolygon(triangle);
    }
    dc->restore();
    // Set only after a successful drawing. It is the sheet without the border, which can differ
    // from the page's own rectangle.
    if (outRect)
        *outRect = sheetRect;
}

ComPtr<IBitmap> RenderPageToImage(IImage* composite, std::int32_t maxWidth, std::int32_t maxHeight)
{
    ComPtr<IBitmap> image;
    try {
        image = CreateObject<IBitmap>(CLSID_Bitmap);
    } catch (const ComError&) {
        return nullptr;
    }
    if (!image || !composite)
        return nullptr;
    const FrameSize size = composite->GetSize();
    const PlacementRect fitted = FitSizeInRect(PlacementRect{0, 0, maxWidth, maxHeight},
                                               std::int32_t(size.width), std::int32_t(size.height));
    try {
        // Each side is kept at one pixel or more, so a very narrow page still gets a bitmap.
        CheckHr(image->CreateBlank(std::max(1, fitted.width), std::max(1, fitted.height)));
    } catch (const ComError&) {
        return nullptr;
    }
    // Errors while drawing are reported here and do not reach the caller, who then gets the bitmap
    // with whatever was painted before the failure.
    RunReportingErrorsAndGoOn([&] {
        image->Paint([&](QPainter& dc) {
            const TMzrFrame frame = FrameOfSize(FrameSize(size.unit, size.width, size.height));
            const Rect rect = DeviceFrame(Rect{0, 0, image->GetWidth(), image->GetHeight()})
                                  .FitSize(frame.GetSize())
                                  .GetBoundingFrame()
                                  .GetRect();
            dc.fillRect(ToQRect(rect), Qt::white);
            FrameMapping mapping(rect);
            mapping.FitFrame(frame, rect);
            IcmsRGB icm(&dc);
            CheckHr(icm.DrawImage(kIcmAttribute, composite, mapping, frame, FrameList(frame), 0),
                    IImage::iid);
        });
    });
    return image;
}

ComPtr<IBitmap> ApplyCropScale(IBitmap* image, const CropScale& cropScale)
{
    if (!image)
        return nullptr;
    // A neutral crop hands back the same object, not a copy, so changing the result changes the
    // input as well. A fixed aspect counts as a crop even with zero offsets and scale 1.
    if (cropScale.x == 0 && cropScale.y == 0 && cropScale.scale == 1.0 && !cropScale.fixedAspect)
        return ComPtr<IBitmap>(image);
    try {
        mzrImage::BitmapData cut =
            CropToScale(mzrImage::BitmapDataOf(image, IBitmap::iid), cropScale);
        if (cut.IsEmpty())
            return nullptr;
        auto cropped = CreateObject<IBitmap>(CLSID_Bitmap);
        cropped.as<mzrImage::IBitmapDataAccess>()->Replace(std::move(cut));
        return cropped;
    } catch (...) {
        ReportException(std::current_exception());
        return nullptr;
    }
}

// --- the index line

IndexLinePlacement PlaceIndexLine(QPainter* dc, const Rect& paper, const Rect& page,
                                  std::int32_t alignment, const std::string& text,
                                  const IndexLineSettings& settings)
{
    using Side = IndexLinePlacement::Side;
    const int dpiY = dc->device() ? dc->device()->logicalDpiY() : 96;
    IndexLinePlacement out;
    // The setting is in points, 72 to the inch: 12 points at 300 dpi make 50 pixels. Very small
    // heights are raised to one pixel.
    out.pixelHeight = std::max(1, int(settings.m_Height * dpiY / 72));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(out.pixelHeight);
    const QString line = QString::fromStdString(text);
    double textWidth = QFontMetrics(font).horizontalAdvance(line);
    const double textHeight = QFontMetrics(font).height();
    // The character height is the em: the cap height of the rule.
    const int cap = out.pixelHeight;
    // The gap is a percentage of the character height, so 50 with 50-pixel characters leaves 25
    // pixels. It is taken before any shrinking and does not follow it.
    const int gap = settings.m_Gap * cap / 100;

    const auto room = [&](Side s) -> double {
        switch (s) {
        case Side::Below:
            return paper.bottom - page.bottom;
        case Side::Right:
            return paper.right - page.right;
        case Side::Above:
            return page.top - paper.top;
        case Side::Left:
            return page.left - paper.left;
        }
        return 0;
    };
    const auto pageLength = [&](Side s) -> double {
        return s == Side::Below || s == Side::Above ? page.Width() : page.Height();
    };
    const auto paperLength = [&](Side s) -> double {
        return s == Side::Below || s == Side::Above ? paper.Width() : paper.Height();
    };

    // Side a is preferred and b is the alternative. Without a fixed position, the alignment picks
    // sides where the paper has its slack: a page at the bottom left (3) gets above or right, one
    // at the top right (4) below or left.
    Side a = Side::Below, b = Side::Right;
    if (settings.m_Position == IndexLineSettings::RightOrLeft) {
        a = Side::Right;
        b = Side::Left;
    } else if (settings.m_Position == IndexLineSettings::BelowOrAbove) {
        a = Side::Below;
        b = Side::Above;
    } else if (alignment == 3) {
        a = Side::Above;
        b = Side::Right;
    } else if (alignment == 4 || alignment == 7 || alignment == 8) {
        a = Side::Below;
        b = Side::Left;
    } else if (alignment == 5 || alignment == 9) {
        a = Side::Above;
        b = Side::Left;
    }
    bool useB;
    // Side b must have over 5 percent more room to compete on equal terms; with 100 pixels at a,
    // 104 at b is not enough. With more, b wins if the text fits along it, if a is too shallow, or
    // if the text is too long for a anyway. Otherwise b is taken only when the text is too long
    // for a and fits b both ways.
    if (room(b) > 1.05 * room(a))
        useB = textWidth < paperLength(b) || textHeight >= room(a) || textWidth >= paperLength(a);
    else
        useB = textWidth >= paperLength(a) && textHeight < room(b) && textWidth < paperLength(b);
    out.side = useB ? b : a;
    out.vertical = out.side == Side::Right || out.side == Side::Left;

    // Along the page's side, or centred along the paper's when it is longer.
    const bool onPaper = textWidth > pageLength(out.side);
    const double length = onPaper ? paperLength(out.side) : pageLength(out.side);
    // Reached only for text measured against the paper, since text beside the page already fits.
    // Text of 1000 pixels on a length of 800 goes from height 50 to 40, and is measured again
    // because glyph widths do not scale exactly with the pixel height.
    if (length < textWidth && textWidth > 0) {
        out.pixelHeight = std::max(1, int(out.pixelHeight * length / textWidth));
        font.setPixelSize(out.pixelHeight);
        textWidth = QFontMetrics(font).horizontalAdvance(line);
    }
    const double spare = length - textWidth;
    double along = 0; // from the side's start
    if (onPaper || settings.m_Align == IndexLineSettings::AlignCentered)
        along = spare / 2;
    else if (settings.m_Align == IndexLineSettings::AlignRight)
        along = spare;

    // These set the baseline's distance from the page. Below and right add the character height,
    // because there the characters rise from the baseline towards the page; above and left they
    // rise away from it.
    switch (out.side) {
    case Side::Below:
        out.y = page.bottom + gap + cap;
        break;
    case Side::Above:
        out.y = page.top - gap;
        break;
    case Side::Right:
        out.x = page.right + gap + cap;
        break;
    case Side::Left:
        out.x = page.left - gap;
        break;
    }
    // Vertical text starts at the lower end and runs up, so the offset is subtracted: with the
    // bottom at 1000 and 200 spare pixels, centred text starts at 900.
    if (out.vertical)
        out.y = (onPaper ? paper.bottom : page.bottom) - along; // reading upwards
    else
        out.x = (onPaper ? paper.left : page.left) + along;
    return out;
}

void DrawIndexLine(QPainter* dc, const RenderTarget& target, const TMzrFrame& paperFrame,
                   const TMzrFrame& pageFrame, std::int32_t alignment, const std::string& text,
                   const IndexLineSettings& settings)
{
    const Rect paper = target.mapping.FrameToDevice(paperFrame).GetRect();
    const Rect page = target.mapping.FrameToDevice(pageFrame).GetRect();
    const IndexLinePlacement place = PlaceIndexLine(dc, paper, page, alignment, text, settings);
    QFont font(QStringLiteral("Arial"));
    // Family and pixel size must match those PlaceIndexLine measured with, or the text would miss
    // its computed start and length.
    font.setPixelSize(place.pixelHeight);
    dc->save();
    dc->setFont(font);
    dc->setPen(Qt::black);
    dc->setBackgroundMode(Qt::TransparentMode);
    // Moving the origin to the text's start first makes the rotation turn about that point, so the
    // text can be drawn at (0, 0) in both directions.
    dc->translate(place.x, place.y);
    if (place.vertical)
        dc->rotate(-90);
    dc->drawText(QPointF(0, 0), QString::fromStdString(text));
    dc->restore();
}
