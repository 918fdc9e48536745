#include "engine/Renderer.h"

#include "engine/BarcodeRender.h"
#include "engine/BitmapAccess.h"
#include "engine/Composite.h"
#include "engine/DesignKinds.h"
#include "engine/RasterOps.h"
#include "engine/Resample.h"
#include "engine/GroupNames.h"
#include "engine/Text.h"
#include "engine/TextRender.h"
#include "platform/sync/ParallelRows.h"

#include "CropPlacement.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace mzrImage {

namespace {

bool IsComposite(IImage* object)
{
    return bool(ComPtr<IUnknown>(object).query<ICompositeDocument>());
}

// Device pixels per inch that the mapping gives a physical frame; 0 when the
// mapping's units have no physical length.
double PixelsPerInch(const FrameMapping& mapping)
{
    const std::int32_t unit = mapping.scale.unit;
    if (unit != UnitInch && unit != UnitMillimetre && unit != UnitTwip)
        return 0;
    const double inchesPerPixel = ConvertLength(mapping.scale.width, unit, UnitInch);
    return inchesPerPixel > 0 ? 1.0 / inchesPerPixel : 0;
}

// The frame's own rectangle: origin at its centre.
QRectF LocalRect(const TMzrFrame& frame)
{
    return {-frame.width / 2, -frame.height / 2, frame.width, frame.height};
}

bool Unturned(const TMzrFrame& frame)
{
    return frame.rotation - std::trunc(frame.rotation) == 0;
}

// The visible frames of a list in device pixels, leaving out those without a
// finite size.
std::vector<TMzrFrame> DeviceFrames(const FrameMapping& mapping, const FrameList* visible)
{
    std::vector<TMzrFrame> out;
    if (!visible)
        return out;
    const int count = std::clamp(visible->count, 0, FrameList::Capacity);
    for (int i = 0; i < count; ++i) {
        const TMzrFrame frame = mapping.FrameToDevice(visible->frames[std::size_t(i)]);
        if (std::isfinite(frame.cx) && std::isfinite(frame.cy) && std::isfinite(frame.rotation) &&
            std::isfinite(frame.width) && std::isfinite(frame.height) && frame.width > 0 &&
            frame.height > 0)
            out.push_back(frame);
    }
    return out;
}

QRectF BoundingRect(const TMzrFrame& frame)
{
    const TMzrFrame b = frame.GetBoundingFrame();
    return {b.cx - b.width / 2, b.cy - b.height / 2, b.width, b.height};
}

// Whether anything of a device frame may show in one of the visible frames
// (their bounding rectangles meet); with none, everything shows.
bool Shows(const std::vector<TMzrFrame>& visible, const TMzrFrame& device)
{
    if (visible.empty())
        return true;
    const QRectF r = BoundingRect(device);
    return std::any_of(visible.begin(), visible.end(), [&](const TMzrFrame& frame) {
        const QRectF v = BoundingRect(frame);
        return !(r.left() > v.right() || r.right() < v.left() || r.top() > v.bottom() ||
                 r.bottom() < v.top());
    });
}

// The area of the visible frames: frames along the axes widened to whole
// pixels (no pixel they touch is lost), turned ones as their outlines.
QPainterPath VisibleArea(const std::vector<TMzrFrame>& visible)
{
    QPainterPath area;
    area.setFillRule(Qt::WindingFill);
    for (const TMzrFrame& frame : visible) {
        const double quarters = frame.rotation * 4;
        if (quarters == std::round(quarters)) {
            area.addRect(QRectF(BoundingRect(frame).toAlignedRect()));
            continue;
        }
        const UnitPoint corners[] = {frame.GetCornerC(), frame.GetCornerB(), frame.GetCornerA(),
                                     frame.GetCornerD()};
        QPolygonF outline;
        for (const UnitPoint& p : corners)
            outline << QPointF(p.x, p.y);
        area.addPolygon(outline);
        area.closeSubpath();
    }
    return area;
}

QRectF CropWindowOf(IBitmapRender* render, std::int32_t width, std::int32_t height)
{
    bool fixed = false;
    std::uint32_t aw = 1, ah = 1;
    if (auto aspect = ComPtr<IUnknown>(render).query<IBitmapAspect>();
        aspect && aspect->GetFixedAspect()) {
        fixed = true;
        aw = aspect->GetAspectWidth();
        ah = aspect->GetAspectHeight();
    }
    double x = 0, y = 0, scale = 1.0;
    if (auto crop = ComPtr<IUnknown>(render).query<IBitmapCrop>()) {
        x = crop->GetCropX();
        y = crop->GetCropY();
        scale = crop->GetScale();
    }
    return CropWindow(width, height, x, y, scale, fixed, aw, ah);
}

// The part of an RGB888 or Grayscale8 picture inside an integer rectangle,
// with `outside` where the rectangle leaves the picture. A part inside the
// picture shares its pixels.
QImage Cut(const QImage& image, const QRect& rect, std::uint8_t outside)
{
    const QRect inside = rect.intersected(image.rect());
    const int bytes = image.format() == QImage::Format_Grayscale8 ? 1 : 3;
    if (inside == rect) // the pixels where they are: image outlives the result
        return QImage(image.constScanLine(rect.top()) + rect.left() * bytes, rect.width(),
                      rect.height(), image.bytesPerLine(), image.format());
    QImage part = image.format() == QImage::Format_Grayscale8
                      ? NewGreyImage(rect.width(), rect.height())
                      : NewRgbImage(rect.width(), rect.height());
    part.fill(QColor(outside, outside, outside));
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        std::copy_n(image.constScanLine(y) + inside.left() * bytes, inside.width() * bytes,
                    part.scanLine(y - rect.top()) + (inside.left() - rect.left()) * bytes);
    return part;
}

// The alpha of a render object's picture: the bitmap's own (mask or
// transparent colour) times the object's mask (its pixels, white =
// transparent; null for none).
QImage PictureAlpha(const BitmapData& data, const QImage& mask)
{
    QImage alpha = EffectiveAlpha(data);
    if (mask.isNull())
        return alpha;
    QImage level = GreyLevels(mask);
    if (level.size() != data.rgb.size())
        level = ResampleImage(level, data.rgb.width(), data.rgb.height(), ResampleFilter::Lanczos3);
    if (alpha.isNull()) {
        alpha = NewGreyImage(data.rgb.width(), data.rgb.height());
        alpha.fill(255);
    }
    for (int y = 0; y < alpha.height(); ++y) {
        std::uint8_t* a = alpha.scanLine(y);
        const std::uint8_t* l = level.constScanLine(y);
        for (int x = 0; x < alpha.width(); ++x)
            a[x] = std::uint8_t((a[x] * (255 - l[x]) + 127) / 255);
    }
    return alpha;
}

// A picture's source window drawn into the content frame: only the part
// inside `clip` (content-frame coordinates) is resampled, once, to the device
// size. Parts of the window outside the picture are white.
struct PictureJob
{
    QImage rgb;   // RGB888
    QImage alpha; // Grayscale8 or null
    QImage background;
    QRectF window; // in rgb's pixels
};

// A picture resampled to the device, before the object's colour transform:
// the placement, and its colours and alpha (null where opaque) at the device
// size (none when nothing shows). Touches no engine object, so pictures are
// made on any thread.
struct PreparedPicture
{
    RenderPicture out; // without pixels
    QImage rgb;
    QImage alpha;
};

// Where a picture's source window goes on the device: its placement (no
// pixels), the source pixels behind the clip and the device size they are
// resampled to (none when nothing shows).
struct PicturePlacement
{
    RenderPicture out;
    QRect whole;
    int dw = 0, dh = 0;
};

PicturePlacement PlacePicture(const QRectF& window, const TMzrFrame& frame, QRectF clip)
{
    PicturePlacement placement;
    RenderPicture& out = placement.out;
    out.frame = frame;
    const QRectF local = LocalRect(frame);
    clip = clip.intersected(local);
    out.clip = clip;
    if (clip.isEmpty() || window.isEmpty() || frame.width <= 0 || frame.height <= 0)
        return placement;

    // Source pixels behind the clip, widened to whole source pixels; the
    // destination is the device size of that rectangle, at whole device
    // pixels for unturned frames.
    const double sx = window.width() / frame.width;
    const double sy = window.height() / frame.height;
    const QRectF source(window.left() + (clip.left() - local.left()) * sx,
                        window.top() + (clip.top() - local.top()) * sy, clip.width() * sx,
                        clip.height() * sy);
    const QRect whole(
        QPoint(int(std::floor(source.left())), int(std::floor(source.top()))),
        QPoint(int(std::ceil(source.right())) - 1, int(std::ceil(source.bottom())) - 1));
    if (whole.isEmpty())
        return placement;
    QRectF placed((whole.left() - window.left()) / sx + local.left(),
                  (whole.top() - window.top()) / sy + local.top(), whole.width() / sx,
                  whole.height() / sy);
    if (Unturned(frame)) {
        const double left = std::round(frame.cx + placed.left());
        const double top = std::round(frame.cy + placed.top());
        const double right = std::round(frame.cx + placed.right());
        const double bottom = std::round(frame.cy + placed.bottom());
        placed = QRectF(left - frame.cx, top - frame.cy, right - left, bottom - top);
    }
    placement.dw = std::max(1, int(std::lround(placed.width())));
    placement.dh = std::max(1, int(std::lround(placed.height())));
    CheckBitmapSize(placement.dw, placement.dh);
    out.placed = placed;
    placement.whole = whole;
    return placement;
}

PreparedPicture PreparePicture(const PictureJob& job, const TMzrFrame& frame, QRectF clip)
{
    PreparedPicture prepared;
    PicturePlacement placement = PlacePicture(job.window, frame, clip);
    prepared.out = std::move(placement.out);
    if (placement.dw == 0)
        return prepared;
    const QRect& whole = placement.whole;
    const int dw = placement.dw, dh = placement.dh;

    QImage rgb = ResampleImage(Cut(job.rgb, whole, 255), dw, dh, ResampleFilter::Lanczos3);
    QImage alpha;
    if (!job.alpha.isNull())
        alpha = ResampleImage(Cut(job.alpha, whole, 255), dw, dh, ResampleFilter::Lanczos3);
    if (!job.background.isNull()) {
        // The background covers the window as the picture does.
        const double bx = double(job.background.width()) / job.rgb.width();
        const double by = double(job.background.height()) / job.rgb.height();
        const QRect bwhole(
            QPoint(int(std::floor(whole.left() * bx)), int(std::floor(whole.top() * by))),
            QPoint(int(std::ceil((whole.right() + 1) * bx)) - 1,
                   int(std::ceil((whole.bottom() + 1) * by)) - 1));
        QImage back =
            ResampleImage(Cut(job.background, bwhole, 255), dw, dh, ResampleFilter::Lanczos3);
        if (!alpha.isNull()) {
            for (int y = 0; y < dh; ++y) {
                std::uint8_t* p = rgb.scanLine(y);
                const std::uint8_t* b = back.constScanLine(y);
                const std::uint8_t* a = alpha.constScanLine(y);
                for (int x = 0; x < dw; ++x)
                    for (int c = 0; c < 3; ++c)
                        p[3 * x + c] = std::uint8_t(
                            (p[3 * x + c] * a[x] + b[3 * x + c] * (255 - a[x]) + 127) / 255);
            }
        }
        alpha = QImage();
    }
    prepared.rgb = std::move(rgb);
    prepared.alpha = std::move(alpha);
    return prepared;
}

// The prepared picture in the object's colours, ready for the sink.
RenderPicture FinishPicture(PreparedPicture prepared, icm::ColorTransform* transform)
{
    RenderPicture out = std::move(prepared.out);
    QImage rgb = std::move(prepared.rgb);
    const QImage alpha = std::move(prepared.alpha);
    if (rgb.isNull())
        return out;
    const int dw = rgb.width(), dh = rgb.height();
    if (transform && !transform->IsIdentity()) {
        QImage converted = NewRgbImage(dw, dh);
        transform->Apply(rgb.constBits(), std::size_t(rgb.bytesPerLine()), converted.bits(),
                         std::size_t(converted.bytesPerLine()), dw, dh);
        rgb = std::move(converted);
    }
    if (alpha.isNull()) {
        out.pixels = std::move(rgb);
        return out;
    }
    QImage argb(dw, dh, QImage::Format_ARGB32);
    if (argb.isNull())
        throw std::bad_alloc();
    for (int y = 0; y < dh; ++y) {
        const std::uint8_t* p = rgb.constScanLine(y);
        const std::uint8_t* a = alpha.constScanLine(y);
        QRgb* q = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < dw; ++x)
            q[x] = qRgba(p[3 * x], p[3 * x + 1], p[3 * x + 2], a[x]);
    }
    out.pixels = std::move(argb);
    return out;
}

// The pixels of a holder's own mask (RGB888, white = transparent), null for
// none.
QImage HoleMaskOf(IImage* holder)
{
    auto maskable = ComPtr<IUnknown>(holder).query<IMaskable>();
    if (!maskable)
        return {};
    ComPtr<IBitmap> mask = maskable->GetMask();
    if (!mask)
        return {};
    const BitmapData data = BitmapDataOf(mask.get(), IMaskable::iid);
    return data.IsEmpty() ? QImage() : data.rgb;
}

// A grey picture's level at a point in its pixels (centres at half), between
// its four nearest pixels; the edge pixels reach beyond.
double LevelAt(const QImage& grey, double x, double y)
{
    const int maxX = grey.width() - 1, maxY = grey.height() - 1;
    x = std::clamp(x, 0.0, double(maxX));
    y = std::clamp(y, 0.0, double(maxY));
    const int x0 = int(x), y0 = int(y);
    const int x1 = std::min(x0 + 1, maxX), y1 = std::min(y0 + 1, maxY);
    const double fx = x - x0, fy = y - y0;
    const std::uint8_t* r0 = grey.constScanLine(y0);
    const std::uint8_t* r1 = grey.constScanLine(y1);
    return (r0[x0] * (1 - fx) + r0[x1] * fx) * (1 - fy) + (r1[x0] * (1 - fx) + r1[x1] * fx) * fy;
}

// A holder's mask over the picture of its content: stretched over the
// holder's frame (`hole`, in the picture frame's own coordinates), at the
// device size, and multiplied into the picture's alpha as an object's own
// mask is (white = transparent).
void ApplyHoleMask(PreparedPicture& prepared, const QImage& mask, const QRectF& hole)
{
    if (mask.isNull() || prepared.rgb.isNull() || hole.isEmpty())
        return;
    const int mw = std::max(1, int(std::lround(hole.width())));
    const int mh = std::max(1, int(std::lround(hole.height())));
    CheckBitmapSize(mw, mh);
    QImage level = GreyLevels(mask);
    if (level.size() != QSize(mw, mh))
        level = ResampleImage(level, mw, mh, ResampleFilter::Lanczos3);
    const int dw = prepared.rgb.width(), dh = prepared.rgb.height();
    if (prepared.alpha.isNull()) {
        prepared.alpha = NewGreyImage(dw, dh);
        prepared.alpha.fill(255);
    }
    const QRectF& placed = prepared.out.placed;
    const double sx = mw / hole.width(), sy = mh / hole.height();
    for (int y = 0; y < dh; ++y) {
        const double my = (placed.top() + (y + 0.5) * placed.height() / dh - hole.top()) * sy - 0.5;
        std::uint8_t* a = prepared.alpha.scanLine(y);
        for (int x = 0; x < dw; ++x) {
            const double mx =
                (placed.left() + (x + 0.5) * placed.width() / dw - hole.left()) * sx - 0.5;
            const double l = LevelAt(level, mx, my);
            a[x] = std::uint8_t(std::lround(a[x] * (255 - l) / 255));
        }
    }
}

// What a bitmap render object shows, taken from the engine objects on the
// drawing thread; its job (PictureJobOf) is pixel work only.
struct PictureSource
{
    BitmapData data;
    QImage mask; // RGB888 or null
    QImage background;
    QRectF window;
};

PictureSource RenderObjectSource(IBitmapRender* render)
{
    PictureSource source;
    ComPtr<IBitmap> bitmap = render->GetBitmap();
    if (!bitmap)
        return source;
    const BitmapData data = BitmapDataOf(bitmap.get(), IBitmapRender::iid);
    if (data.IsEmpty())
        return source;
    source.data = data;
    if (auto maskable = ComPtr<IUnknown>(render).query<IMaskable>())
        if (ComPtr<IBitmap> mask = maskable->GetMask()) {
            const BitmapData m = BitmapDataOf(mask.get(), IMaskable::iid);
            if (!m.IsEmpty())
                source.mask = m.rgb;
        }
    if (auto background = ComPtr<IUnknown>(render).query<IBitmapBackground>())
        if (ComPtr<IBitmap> b = background->GetBackground()) {
            const BitmapData back = BitmapDataOf(b.get(), IBitmapBackground::iid);
            if (!back.IsEmpty())
                source.background = back.rgb;
        }
    source.window = CropWindowOf(render, data.rgb.width(), data.rgb.height());
    return source;
}

// A key that is the same only for pictures made the same way from the same
// pixels: the identities of the source pictures (a QImage's cache key changes
// whenever its pixels may have changed), the crop window, and the placement
// and cut on the device.
std::string PictureKey(const PictureSource& source, const QImage& holeMask, const TMzrFrame& frame,
                       const QRectF& cut, const PicturePlacement& placed)
{
    char text[640];
    const QRectF& w = source.window;
    const QRectF& p = placed.out.placed;
    const QRectF& c = placed.out.clip;
    std::snprintf(
        text, sizeof text,
        "%llx %llx %lx %llx %llx %llx|%.17g %.17g %.17g %.17g|%.17g %.17g %.17g|"
        "%.17g %.17g %.17g %.17g|%.17g %.17g %.17g %.17g|%.17g %.17g %.17g %.17g|%d %d",
        (unsigned long long)source.data.rgb.cacheKey(),
        (unsigned long long)source.data.alpha.cacheKey(), (unsigned long)source.data.transparent,
        (unsigned long long)source.mask.cacheKey(),
        (unsigned long long)source.background.cacheKey(), (unsigned long long)holeMask.cacheKey(),
        w.left(), w.top(), w.width(), w.height(), frame.width, frame.height, frame.rotation,
        cut.left(), cut.top(), cut.width(), cut.height(), p.left(), p.top(), p.width(), p.height(),
        c.left(), c.top(), c.width(), c.height(), placed.dw, placed.dh);
    return text;
}

// What the sink says of a bitmap render object's picture before its pixels
// are made: the placement to hand it without pixels, or nothing when it needs
// them; and the picture's key (empty when unkeyed).
struct SinkAnswer
{
    std::optional<RenderPicture> withoutPixels;
    std::string key;
};

SinkAnswer AskSink(RenderSink& sink, IImage* object, const PictureSource& source,
                   const QImage& holeMask, const TMzrFrame& frame, const QRectF& cut, bool keyed)
{
    SinkAnswer answer;
    if (source.data.IsEmpty())
        return answer;
    PicturePlacement placement = PlacePicture(source.window, frame, cut);
    if (placement.dw == 0)
        return answer;
    RenderPicture& out = placement.out;
    out.opaque = source.mask.isNull() && source.data.alpha.isNull() &&
                 !source.data.HasTransparentColor() && holeMask.isNull();
    if (keyed)
        out.key = PictureKey(source, holeMask, frame, cut, placement);
    answer.key = out.key;
    if (!sink.NeedsPixels(object, out)) {
        out.withoutPixels = true;
        answer.withoutPixels = std::move(out);
    }
    return answer;
}

PictureJob PictureJobOf(const PictureSource& source)
{
    PictureJob job;
    if (source.data.IsEmpty())
        return job;
    job.rgb = source.data.rgb;
    job.alpha = PictureAlpha(source.data, source.mask);
    job.background = source.background;
    job.window = source.window;
    return job;
}

PictureJob VectorPicture(IVectorGraphic* graphic, const TMzrFrame& frame)
{
    PictureJob job;
    const int w = int(std::lround(frame.width)), h = int(std::lround(frame.height));
    if (w <= 0 || h <= 0)
        return job;
    CheckBitmapSize(w, h);
    QImage played(w, h, QImage::Format_ARGB32_Premultiplied);
    if (played.isNull())
        throw std::bad_alloc();
    played.fill(Qt::transparent);
    {
        QPainter painter(&played);
        CheckHr(graphic->Draw(&painter, Rect{0, 0, w, h}), IVectorGraphic::iid);
    }
    // Straight colours: the alpha goes its own way.
    const QImage straight = played.convertToFormat(QImage::Format_ARGB32);
    job.rgb = NewRgbImage(w, h);
    job.alpha = NewGreyImage(w, h);
    for (int y = 0; y < h; ++y) {
        const QRgb* p = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        std::uint8_t* c = job.rgb.scanLine(y);
        std::uint8_t* a = job.alpha.scanLine(y);
        for (int x = 0; x < w; ++x) {
            c[3 * x] = std::uint8_t(qRed(p[x]));
            c[3 * x + 1] = std::uint8_t(qGreen(p[x]));
            c[3 * x + 2] = std::uint8_t(qBlue(p[x]));
            a[x] = std::uint8_t(qAlpha(p[x]));
        }
    }
    job.window = QRectF(0, 0, w, h);
    return job;
}

RenderShapes FillShapes(IFill* fill, const TMzrFrame& frame, icm::ColorTransform* transform)
{
    RenderShapes out;
    out.frame = frame;
    RenderShape shape;
    const QRectF rect = LocalRect(frame);
    shape.path.addRect(rect);
    shape.opacity = fill->GetOpacity();
    const QColor from = ConvertedColor(fill->GetFromColor(), transform);
    if (fill->GetType() == IFill::Gradient) {
        // From the "from" colour to the "to" colour along the angle (turns,
        // counter-clockwise from the +x axis), across the whole frame.
        const double theta = TwoPi * fill->GetAngle();
        const double dx = std::cos(theta), dy = -std::sin(theta);
        const double reach = std::fabs(rect.width() / 2 * dx) + std::fabs(rect.height() / 2 * dy);
        QLinearGradient gradient(-dx * reach, -dy * reach, dx * reach, dy * reach);
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, ConvertedColor(fill->GetToColor(), transform));
        shape.brush = QBrush(gradient);
    } else {
        shape.brush = QBrush(from);
    }
    out.shapes.push_back(std::move(shape));
    return out;
}

} // namespace

// The pictures of a page's bitmap render objects, made together on all cores
// before the page is drawn, in drawing order. Each is taken in its object's
// turn, after the colour callback was asked, and gets its transform then.
struct AheadPictures
{
    struct Entry
    {
        IImage* object = nullptr;
        TMzrFrame frame;
        QRectF cut;
        PictureSource source;
        QImage holeMask;
        PreparedPicture prepared;
        std::exception_ptr error;
        // The sink has what to show: prepared holds the placement only.
        bool withoutPixels = false;
        std::string key;
        // An earlier entry has the same key and makes the pixels: prepared
        // holds the placement only, and the source stays in case that entry
        // gives none.
        bool madeByEarlier = false;
    };
    std::vector<Entry> entries;
    std::size_t next = 0;

    // The entry of the object drawn now, where it was made ahead; entries
    // passed over belong to objects that were not drawn.
    Entry* Take(IImage* object, const TMzrFrame& frame, const QRectF& cut)
    {
        for (std::size_t i = next; i < entries.size(); ++i)
            if (entries[i].object == object && entries[i].frame == frame && entries[i].cut == cut) {
                next = i + 1;
                return &entries[i];
            }
        return nullptr;
    }
};

// Keeps an object's output, to draw its effects around it first.
class CaptureSink : public RenderSink
{
public:
    void BeginObject(IImage*, const TMzrFrame&) override {}
    void Picture(const RenderPicture& picture) override { pictures.push_back({true, picture, {}}); }
    void Shapes(const RenderShapes& shapes) override { pictures.push_back({false, {}, shapes}); }
    void Replay(RenderSink& sink) const
    {
        for (const Output& o : pictures)
            o.isPicture ? sink.Picture(o.picture) : sink.Shapes(o.shapes);
    }
    struct Output
    {
        bool isPicture;
        RenderPicture picture;
        RenderShapes shapes;
    };
    std::vector<Output> pictures;
};

namespace {

bool HasEffects(IImage* object)
{
    auto effects = ComPtr<IUnknown>(object).query<IEffects>();
    return effects && effects->GetEffectCount() > 0;
}

// The device pixels a frame covers, whole.
QRect DeviceBounds(const TMzrFrame& frame)
{
    QTransform turn;
    turn.translate(frame.cx, frame.cy);
    turn.rotate(-360.0 * frame.rotation);
    return turn.mapRect(LocalRect(frame)).toAlignedRect();
}

} // namespace

FrameSize ContentSize(IImage* content)
{
    if (!content)
        return {};
    if (auto render = ComPtr<IUnknown>(content).query<IBitmapRender>()) {
        ComPtr<IBitmap> bitmap = render->GetBitmap();
        if (!bitmap || bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0)
            return {};
        const QRectF window = CropWindowOf(render.get(), bitmap->GetWidth(), bitmap->GetHeight());
        return {UnitDevice, window.width(), window.height()};
    }
    if (auto metafile = ComPtr<IUnknown>(content).query<IMetafileRender>()) {
        ComPtr<IVectorGraphic> graphic = metafile->GetContent();
        if (!graphic || graphic->GetWidth() <= 0 || graphic->GetHeight() <= 0)
            return {};
        return {UnitDevice, double(graphic->GetWidth()), double(graphic->GetHeight())};
    }
    return content->GetSize();
}

TMzrFrame FitContent(const TMzrFrame& frame, const FrameSize& content, std::int32_t fitMode)
{
    if (frame.width <= 0 || frame.height <= 0)
        return frame;
    // Only the proportions count: the content's units may be any.
    const QRectF placed = FitRect(QSizeF(content.width, content.height),
                                  QRectF(0, 0, frame.width, frame.height), fitMode);
    TMzrFrame fitted = frame;
    fitted.width = placed.width();
    fitted.height = placed.height();
    return fitted;
}

Renderer::Renderer(RenderSink& sink, QPainter* painter, IRenderIcmCallback* callback)
    : m_Sink(sink), m_Painter(painter), m_Callback(callback)
{
}

HRESULT Renderer::Draw(IImage* object, const FrameMapping& mapping, const TMzrFrame& frame,
                       const FrameList* visible, std::int32_t mode)
{
    if (!object)
        return E_POINTER;
    const std::size_t before = m_Failures.size();
    m_PixelsPerInch = PixelsPerInch(mapping);
    m_Visible = DeviceFrames(mapping, visible);
    try {
        DrawItems(object, mapping, frame, visible, mode);
    } catch (const ComError& e) {
        m_Failures.push_back({m_Index, ComPtr<IImage>(object), e.Error(), e.Description()});
    }
    return m_Failures.size() > before ? m_Failures[before].hr : S_OK;
}

void Renderer::DrawItems(IImage* object, const FrameMapping& mapping, const TMzrFrame& frame,
                         const FrameList* visible, std::int32_t mode)
{
    // Parsing places every object, nested ones too, in drawing order.
    ComPtr<IPageItem> items = CreateObject<IPageItem>(CLSID_PageItem);
    CheckHr(object->Parse(items.get(), nullptr, &mapping, frame, visible, mode), IImage::iid);
    const std::int32_t count = items->GetCount();
    struct Restore
    {
        std::shared_ptr<AheadPictures>& slot;
        std::shared_ptr<AheadPictures> outer;
        ~Restore() { slot = std::move(outer); }
    } restore{m_Ahead, std::exchange(m_Ahead, PrepareAhead(items.get(), count))};
    for (std::int32_t i = 0; i < count; ++i) {
        ComPtr<IImageParseItem> item = items->GetItem(Variant::FromI4(i));
        ComPtr<IImage> image = item->GetImage();
        if (!image || IsComposite(image.get()))
            continue;
        DrawObject(image.get(), item->GetDisplayFrame());
    }
}

std::shared_ptr<AheadPictures> Renderer::PrepareAhead(IPageItem* items, std::int32_t count)
{
    // What the pictures show is taken from the objects here, on this thread;
    // the pixel work runs on all cores. An object that fails here is left to
    // its turn, which reports the failure.
    auto ahead = std::make_shared<AheadPictures>();
    // Pictures of one key are made once, by the first entry that shows it.
    std::set<std::string> keysMade;
    for (std::int32_t i = 0; i < count; ++i) {
        try {
            ComPtr<IImageParseItem> item = items->GetItem(Variant::FromI4(i));
            ComPtr<IImage> leaf = item->GetImage();
            if (!leaf || IsComposite(leaf.get()))
                continue;
            TMzrFrame device = item->GetDisplayFrame();
            if (!Shows(m_Visible, device))
                continue;
            std::optional<QRectF> clip;
            QImage holeMask;
            const bool effects = HasEffects(leaf.get());
            if (auto holder = ComPtr<IUnknown>(leaf.get()).query<IHolder>()) {
                ComPtr<IImage> content = holder->GetContent();
                if (!content || IsComposite(content.get()))
                    continue;
                holeMask = HoleMaskOf(leaf.get());
                clip = LocalRect(device);
                device = FitContent(device, ContentSize(content.get()), leaf->GetFitMode());
                leaf = content;
            }
            auto render = ComPtr<IUnknown>(leaf.get()).query<IBitmapRender>();
            if (!render)
                continue;
            AheadPictures::Entry entry;
            entry.object = leaf.get();
            entry.frame =
                clip ? device : FitContent(device, ContentSize(leaf.get()), leaf->GetFitMode());
            entry.cut = clip ? *clip : LocalRect(device);
            entry.source = RenderObjectSource(render.get());
            entry.holeMask = std::move(holeMask);
            if (!effects) {
                SinkAnswer answer = AskSink(m_Sink, leaf.get(), entry.source, entry.holeMask,
                                            entry.frame, entry.cut, !m_Callback);
                entry.key = std::move(answer.key);
                if (answer.withoutPixels) {
                    entry.prepared.out = std::move(*answer.withoutPixels);
                    entry.withoutPixels = true;
                    entry.source = {};
                } else if (!entry.key.empty()) {
                    entry.madeByEarlier = !keysMade.insert(entry.key).second ||
                                          m_Made.find(entry.key) != m_Made.end();
                    if (entry.madeByEarlier)
                        m_ShownAgain.insert(entry.key);
                }
            }
            ahead->entries.push_back(std::move(entry));
        } catch (const ComError&) {
            // Left to its turn in the drawing pass, which meets the failure
            // again and reports it.
        }
    }
    threading::ParallelItems(int(ahead->entries.size()), [&](int i) {
        AheadPictures::Entry& entry = ahead->entries[std::size_t(i)];
        if (entry.withoutPixels)
            return;
        try {
            if (entry.madeByEarlier) {
                entry.prepared.out = PlacePicture(entry.source.window, entry.frame, entry.cut).out;
                return;
            }
            entry.prepared = PreparePicture(PictureJobOf(entry.source), entry.frame, entry.cut);
            ApplyHoleMask(entry.prepared, entry.holeMask, entry.cut);
        } catch (...) {
            entry.error = std::current_exception();
        }
        entry.source = {};
        entry.holeMask = {};
    });
    return ahead;
}

void Renderer::DrawObject(IImage* object, const TMzrFrame& device)
{
    if (!Shows(m_Visible, device))
        return;
    // A holder draws its content in its place, cut to its frame.
    if (auto holder = ComPtr<IUnknown>(object).query<IHolder>()) {
        ComPtr<IImage> content = holder->GetContent();
        if (!content)
            return;
        const TMzrFrame fitted =
            FitContent(device, ContentSize(content.get()), object->GetFitMode());
        if (IsComposite(content.get())) {
            const double ppi = m_PixelsPerInch;
            DrawItems(content.get(), FrameMapping(), fitted, nullptr, 0);
            m_PixelsPerInch = ppi;
            return;
        }
        const QRectF clip(-device.width / 2, -device.height / 2, device.width, device.height);
        // The holder's own mask is its content's too.
        try {
            m_HoleMask = HoleMaskOf(object);
        } catch (const ComError& e) {
            m_Failures.push_back({m_Index++, content, e.Error(), e.Description()});
            return;
        }
        // Cleared however the content's drawing ends, so that no later object
        // takes this hole's mask.
        struct ClearHoleMask
        {
            QImage& mask;
            ~ClearHoleMask() { mask = QImage(); }
        } clearHoleMask{m_HoleMask};
        DrawLeaf(content.get(), fitted, &clip, object);
        return;
    }
    DrawLeaf(object, device, nullptr, object);
}

void Renderer::DrawLeaf(IImage* object, const TMzrFrame& device, const QRectF* clip, IImage* owner)
{
    const int index = m_Index++;
    try {
        std::shared_ptr<icm::ColorTransform> transform;
        if (m_Callback) {
            const HRESULT hr = m_Callback->OnRenderIcm(m_Painter, object);
            if (FAILED(hr)) {
                m_Failures.push_back({index, ComPtr<IImage>(object), hr,
                                      "The colour management refused the object"});
                return;
            }
            transform = m_Callback->IcmTransform(icm::PixelFormat::Rgb24);
        }
        m_Sink.BeginObject(object, device);
        // With effects, the output is kept, drawn into the device pixels it
        // covers, and the effects come before and after it.
        CaptureSink capture;
        const bool effects = HasEffects(owner);
        RenderSink& sink = effects ? static_cast<RenderSink&>(capture) : m_Sink;
        DrawOutput(object, device, clip, transform.get(), sink);
        if (effects)
            DrawWithEffects(owner, device, capture, transform.get());
    } catch (const ComError& e) {
        m_Failures.push_back({index, ComPtr<IImage>(object), e.Error(), e.Description()});
    }
}

void Renderer::DrawWithEffects(IImage* object, const TMzrFrame& device, const CaptureSink& capture,
                               icm::ColorTransform* transform)
{
    double reach = EffectReach(object, m_PixelsPerInch);
    QRect page;
    if (m_Painter && m_Painter->device()) {
        // Never more than the device and a reach around it of half its size.
        page = QRect(0, 0, m_Painter->device()->width(), m_Painter->device()->height());
        reach = std::min(reach, std::max(page.width(), page.height()) / 2.0 + 2);
    }
    const int r = int(reach);
    QRect bounds = DeviceBounds(device).adjusted(-r, -r, r, r);
    if (!page.isNull())
        bounds = bounds.intersected(page.adjusted(-r, -r, r, r));
    if (bounds.isEmpty()) {
        capture.Replay(m_Sink);
        return;
    }
    CheckBitmapSize(bounds.width(), bounds.height());
    QImage output(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    if (output.isNull())
        throw std::bad_alloc();
    output.fill(Qt::transparent);
    {
        QPainter painter(&output);
        painter.translate(-bounds.topLeft());
        PainterSink sink(painter);
        capture.Replay(sink);
    }
    const EffectPictures pictures =
        DrawEffects(object, output, bounds.topLeft(), m_PixelsPerInch, transform);
    for (const RenderPicture& picture : pictures.under)
        m_Sink.Picture(picture);
    capture.Replay(m_Sink);
    for (const RenderPicture& picture : pictures.over)
        m_Sink.Picture(picture);
}

void Renderer::DrawOutput(IImage* object, const TMzrFrame& device, const QRectF* clip,
                          icm::ColorTransform* transform, RenderSink& sink)
{
    {
        auto render = ComPtr<IUnknown>(object).query<IBitmapRender>();
        auto metafile = ComPtr<IUnknown>(object).query<IMetafileRender>();
        if (render || metafile) {
            // Drawn by itself, a picture is placed by the object's own fit
            // mode; in a holder, as the holder placed it.
            const TMzrFrame frame =
                clip ? device : FitContent(device, ContentSize(object), object->GetFitMode());
            const QRectF cut = clip ? *clip : LocalRect(device);
            RenderPicture picture;
            AheadPictures::Entry* ahead =
                render && m_Ahead ? m_Ahead->Take(object, frame, cut) : nullptr;
            if (ahead && ahead->withoutPixels && &sink != &m_Sink)
                ahead = nullptr; // drawn into pixels after all
            if (ahead && ahead->error)
                std::rethrow_exception(ahead->error);
            if (ahead && ahead->madeByEarlier) {
                if (!TakeMade(ahead->key, ahead->prepared.out, picture)) {
                    // The earlier entry gave no pixels: made here after all.
                    PreparedPicture prepared =
                        PreparePicture(PictureJobOf(ahead->source), frame, cut);
                    ApplyHoleMask(prepared, ahead->holeMask, cut);
                    picture = FinishPicture(std::move(prepared), transform);
                    picture.key = ahead->key;
                }
            } else if (ahead) {
                if (ahead->withoutPixels) {
                    picture = std::move(ahead->prepared.out);
                } else {
                    picture = FinishPicture(std::move(ahead->prepared), transform);
                    picture.key = ahead->key;
                }
            } else {
                PictureJob job;
                std::string key;
                if (render) {
                    const PictureSource source = RenderObjectSource(render.get());
                    if (&sink == &m_Sink) {
                        SinkAnswer answer =
                            AskSink(m_Sink, object, source, clip ? m_HoleMask : QImage(), frame,
                                    cut, !m_Callback);
                        if (answer.withoutPixels) {
                            sink.Picture(*answer.withoutPixels);
                            return;
                        }
                        key = std::move(answer.key);
                        if (!key.empty() &&
                            TakeMade(key, PlacePicture(source.window, frame, cut).out, picture)) {
                            sink.Picture(picture);
                            return;
                        }
                    }
                    job = PictureJobOf(source);
                } else if (ComPtr<IVectorGraphic> graphic = metafile->GetContent();
                           graphic && graphic->GetFormat() != IVectorGraphic::FormatNone) {
                    // Played at the device size, then handed on as any picture.
                    job = VectorPicture(graphic.get(), frame);
                }
                if (job.rgb.isNull())
                    return;
                PreparedPicture prepared = PreparePicture(job, frame, cut);
                if (clip)
                    ApplyHoleMask(prepared, m_HoleMask, cut);
                picture = FinishPicture(std::move(prepared), transform);
                picture.key = std::move(key);
            }
            if (!picture.key.empty() && !picture.pixels.isNull() &&
                m_ShownAgain.count(picture.key) != 0)
                m_Made.emplace(picture.key, picture.pixels);
            if (!picture.pixels.isNull() || picture.withoutPixels)
                sink.Picture(picture);
        } else if (auto fill = ComPtr<IUnknown>(object).query<IFill>()) {
            sink.Shapes(FillShapes(fill.get(), device, transform));
        } else if (auto barcode = ComPtr<IUnknown>(object).query<IBarcode>()) {
            RenderShapes shapes = BarcodeShapes(barcode.get(), device, m_PixelsPerInch);
            const QColor color = ConvertedColor(barcode->GetBarColor(), transform);
            for (RenderShape& shape : shapes.shapes)
                shape.brush = QBrush(color);
            if (!shapes.shapes.empty())
                sink.Shapes(shapes);
        } else {
            RenderShapes shapes;
            if (ComPtr<IUnknown>(object).query<ITextBox>())
                shapes = TextShapes(object, device, m_PixelsPerInch, transform);
            else if (ComPtr<IUnknown>(object).query<ICurvedText>())
                shapes = CurvedTextShapes(object, device, m_PixelsPerInch, transform);
            else if (ComPtr<IUnknown>(object).query<IGroupNames>() ||
                     ComPtr<IUnknown>(object).query<IGroupNamesColumns>())
                shapes = GroupNamesShapes(object, device, m_PixelsPerInch, transform);
            if (!shapes.shapes.empty())
                sink.Shapes(shapes);
        }
    }
}

bool Renderer::TakeMade(const std::string& key, RenderPicture placement, RenderPicture& picture)
{
    const auto made = m_Made.find(key);
    if (made == m_Made.end())
        return false;
    picture = std::move(placement);
    picture.pixels = made->second;
    picture.key = key;
    return true;
}

// --- PainterSink

void PainterSink::Picture(const RenderPicture& picture)
{
    m_Painter.save();
    if (Unturned(picture.frame)) {
        // Whole device pixels: drawn one to one, not resampled again.
        const QRectF at = picture.placed.translated(picture.frame.cx, picture.frame.cy);
        const QRectF cut = picture.clip.translated(picture.frame.cx, picture.frame.cy);
        if (!cut.contains(at))
            m_Painter.setClipRect(cut, Qt::IntersectClip);
        m_Painter.drawImage(QPointF(std::round(at.left()), std::round(at.top())), picture.pixels);
    } else {
        m_Painter.setRenderHint(QPainter::SmoothPixmapTransform);
        m_Painter.translate(picture.frame.cx, picture.frame.cy);
        m_Painter.rotate(-360.0 * picture.frame.rotation);
        if (!picture.clip.contains(picture.placed))
            m_Painter.setClipRect(picture.clip, Qt::IntersectClip);
        m_Painter.drawImage(picture.placed, picture.pixels);
    }
    m_Painter.restore();
}

void PainterSink::Shapes(const RenderShapes& shapes)
{
    m_Painter.save();
    m_Painter.setRenderHint(QPainter::Antialiasing, shapes.smooth || !Unturned(shapes.frame));
    m_Painter.translate(shapes.frame.cx, shapes.frame.cy);
    if (!Unturned(shapes.frame))
        m_Painter.rotate(-360.0 * shapes.frame.rotation);
    m_Painter.setPen(Qt::NoPen);
    for (const RenderShape& shape : shapes.shapes) {
        m_Painter.setOpacity(shape.opacity);
        m_Painter.fillPath(shape.path, shape.brush);
    }
    m_Painter.restore();
}

HRESULT RenderToPainter(QPainter* painter, IImage* object, const FrameMapping& mapping,
                        const TMzrFrame& frame, const FrameList* visible, std::int32_t mode,
                        IRenderIcmCallback* callback, std::vector<RenderFailure>* failures)
{
    if (!painter)
        return E_POINTER;
    PainterSink sink(*painter);
    Renderer renderer(sink, painter, callback);
    const std::vector<TMzrFrame> shown = DeviceFrames(mapping, visible);
    painter->save();
    if (!shown.empty())
        painter->setClipPath(VisibleArea(shown), Qt::IntersectClip);
    HRESULT hr = E_FAIL;
    try {
        hr = renderer.Draw(object, mapping, frame, visible, mode);
    } catch (...) {
        painter->restore();
        throw;
    }
    painter->restore();
    if (failures)
        *failures = renderer.Failures();
    return hr;
}

HRESULT ImageOperations::Draw(DesignObject& o, QPainter* painter, const FrameMapping& mapping,
                              const TMzrFrame& frame, const FrameList& visible, std::int32_t mode,
                              IRenderIcmCallback* callback)
{
    return EngineCall(IRenderWithIcm::iid, 3, [&] {
        if (!painter)
            return E_POINTER;
        std::vector<RenderFailure> failures;
        RenderToPainter(painter, o.Image(), mapping, frame, &visible, mode, callback, &failures);
        if (!failures.empty())
            ThrowEngineError(failures.front().hr, IRenderWithIcm::iid,
                             "Object " + std::to_string(failures.front().index + 1) +
                                 " of the drawing: " + failures.front().description);
        return S_OK;
    });
}

} // namespace mzrImage
