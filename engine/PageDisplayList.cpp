/*
 * Turns what a Renderer draws for a page into a list of display items: pictures become bitmaps
 * with an optional mask, and shapes become PDF path operators as text. BuildDisplayList passes the
 * list to the Renderer as its output and runs the draw, which fills m_Items. Picture and Shapes
 * read attributes from the object last given to BeginObject, so that call has to come before them.
 * NeedsPixels decides whether a picture has to bring its pixels. Pictures with an equal, non-empty
 * key share one bitmap, mask and pair of files through m_ItemOfKey.
 */
#include "engine/PageDisplayList.h"

#include "engine/BitmapData.h"
#include "platform/com/VariantChangeType.h"

#include <QLinearGradient>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace mzrImage {

namespace {

// A number as PDF writes it: fixed point, at most three decimals, no
// trailing zeros, never the locale's comma.
std::string Number(double v)
{
    // to_chars would write "nan" or "inf" here, which a PDF reader can't take as a number.
    if (!std::isfinite(v))
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "A drawing holds a number that is not finite");
    // Values that would round to zero become zero first, so -0.0002 gives "0" and not "-0.000".
    if (std::fabs(v) < 0.0005)
        v = 0;
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 3);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    if (text.find('.') != std::string::npos) {
        // The loop stops at the point, so zeros of the whole part stay: "100.000" becomes "100."
        // and then "100", and "12.500" becomes "12.5".
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

std::string Point(double x, double y)
{
    return Number(x) + ' ' + Number(y);
}

std::string Color(const QColor& c)
{
    // Alpha isn't written, as rg takes three components; a shape's opacity travels in its
    // DisplayItem instead.
    return Number(c.redF()) + ' ' + Number(c.greenF()) + ' ' + Number(c.blueF()) + " rg\n";
}

std::string AttributeText(IImage* object, const char* name)
{
    // A failed read, an empty value and one that won't convert to text all give an empty string,
    // so callers can't tell them apart.
    Variant value;
    if (FAILED(object->GetAttribute(Bstr::FromUtf8(name), &value)) || value.IsEmpty())
        return {};
    Variant text;
    if (FAILED(VariantChangeType(text, value, 0, VT_BSTR)))
        return {};
    return text.bstrVal().ToUtf8();
}

QColor Mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// A linear gradient as bands of solid colour across its direction, cut to
// the shape's path.
std::string GradientCode(const RenderShape& shape, const QLinearGradient& gradient, double dx,
                         double dy, double height)
{
    constexpr int Bands = 128;
    const QGradientStops stops = gradient.stops();
    const QColor from = stops.isEmpty() ? QColor(Qt::black) : stops.front().second;
    const QColor to = stops.isEmpty() ? from : stops.back().second;
    const QPointF start = gradient.start(), stop = gradient.finalStop();
    const QPointF along = stop - start;
    const double length = std::hypot(along.x(), along.y());
    // q saves the graphics state and W n makes the shape the clip without painting it. The closing
    // Q ends both the clip and the band colours, so they don't leak into later code.
    std::string code = "q\n" + PdfPathOperators(shape.path, dx, dy, height) + "W n\n";
    // Without a direction the division by length below would fail, so the shape is filled with the
    // first stop's colour.
    if (length <= 0)
        return code + Color(from) + PdfPathOperators(shape.path, dx, dy, height) + "f\nQ\n";
    // Unit vector at right angles to the gradient: a direction of (3, 4) has length 5 and gives
    // (-0.8, 0.6).
    const QPointF across(-along.y() / length, along.x() / length);
    const QRectF bounds = shape.path.boundingRect();
    // Half the length of a band. Bounds of 30 by 40 and a gradient 50 long give 50 + 50 = 100 to
    // each side; the clip trims the excess.
    const double reach = std::hypot(bounds.width(), bounds.height()) + length;
    for (int i = 0; i < Bands; ++i) {
        // Bands overlap by a little so that no seam shows.
        const QPointF a = start + along * (double(i) / Bands);
        const QPointF b = start + along * (double(i + 1.02) / Bands);
        QPainterPath band;
        band.moveTo(a - across * reach);
        band.lineTo(b - across * reach);
        band.lineTo(b + across * reach);
        band.lineTo(a + across * reach);
        band.closeSubpath();
        // The colour is taken at the band's middle: band 0 mixes at 0.5/128 and band 127 at
        // 127.5/128.
        code += Color(Mix(from, to, (i + 0.5) / Bands));
        code += PdfPathOperators(band, dx, dy, height) + "f\n";
    }
    return code + "Q\n";
}

} // namespace

std::string PdfPathOperators(const QPainterPath& path, double dx, double dy, double height)
{
    std::string code;
    // PDF counts y upwards, so y is flipped within height. With dx 50, dy 20 and height 40, the
    // point (-50, -20) lands at (0, 40), the top left corner.
    const auto at = [&](double x, double y) { return Point(x + dx, height - (y + dy)); };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            // A new subpath closes the one before it, and the h after the loop closes the last, so
            // open paths come out closed.
            if (i > 0)
                code += "h\n";
            code += at(e.x, e.y) + " m\n";
            break;
        case QPainterPath::LineToElement:
            code += at(e.x, e.y) + " l\n";
            break;
        case QPainterPath::CurveToElement: {
            // Qt stores a cubic as this element plus two data elements: first control point,
            // second control point, end. That is the order c expects, and the two data elements
            // are then skipped.
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            code += at(e.x, e.y) + ' ' + at(c2.x, c2.y) + ' ' + at(end.x, end.y) + " c\n";
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    if (!code.empty())
        code += "h\n";
    return code;
}

PageDisplayList::PageDisplayList(std::string imageFolder) : m_Folder(std::move(imageFolder)) {}

void PageDisplayList::BeginObject(IImage* object, const TMzrFrame&)
{
    m_Object = ComPtr<IImage>(object);
}

bool PageDisplayList::NeedsPixels(IImage* object, const RenderPicture& placement)
{
    // With neither callback set, nothing else can supply the picture.
    if (!m_ShowsSource && !m_HasPicture)
        return true;
    const std::string id = AttributeText(object, "id");
    const double w = placement.frame.width, h = placement.frame.height;
    // The rectangle is moved from the frame's centre to its top left corner: in a 200 by 100
    // frame, (-100, -50) becomes (0, 0).
    if (placement.opaque && !id.empty() && m_ShowsSource &&
        m_ShowsSource(id, placement.placed.translated(w / 2, h / 2)))
        return false;
    // Pixels can be left out only when the picture has a key and m_HasPicture knows it; the tests
    // before the call keep an unset callback from being called.
    return placement.key.empty() || !m_HasPicture || !m_HasPicture(id, placement.key);
}

void PageDisplayList::Picture(const RenderPicture& picture)
{
    DisplayItem item;
    item.frame = picture.frame;
    item.object = m_Object;
    item.id = AttributeText(m_Object.get(), "id");
    item.reference = AttributeText(m_Object.get(), "reference");
    item.isImage = true;
    const double w = picture.frame.width, h = picture.frame.height;
    item.placed = picture.placed.translated(w / 2, h / 2);
    if (!picture.clip.contains(picture.placed)) {
        // The cut in the page's space: same centre offset, same turn.
        const QPointF c = picture.clip.center();
        const RealPoint centre =
            RotatePoint(picture.frame.cx + c.x(), picture.frame.cy + c.y(), picture.frame.cx,
                        picture.frame.cy, picture.frame.rotation);
        // Only the centre is turned; width and height stay as they are because the frame carries
        // the rotation itself.
        item.clips.push_back(TMzrFrame(UnitDevice, centre.x, centre.y, picture.clip.width(),
                                       picture.clip.height(), picture.frame.rotation));
    }

    item.key = picture.key;
    // This return comes before the key is entered in m_ItemOfKey. Otherwise later pictures of the
    // key would share an item that has no bitmap.
    if (picture.withoutPixels) {
        m_Items.push_back(std::move(item));
        return;
    }
    // The pixels of a key are those of its first item (the renderer made
    // them once): shared, with its files.
    if (!item.key.empty()) {
        // The stored index is the place this item will take, so nothing may be appended between
        // here and its push_back.
        const auto [made, fresh] = m_ItemOfKey.try_emplace(item.key, m_Items.size());
        if (!fresh) {
            const DisplayItem& first = m_Items[made->second];
            item.bitmap = first.bitmap;
            item.mask = first.mask;
            item.file = first.file;
            item.maskFile = first.maskFile;
            m_Items.push_back(std::move(item));
            return;
        }
    }
    const QImage& pixels = picture.pixels;
    // RGB888 has no alpha; transparency is kept apart in the mask below.
    QImage rgb = pixels.convertToFormat(QImage::Format_RGB888);
    item.bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
    CheckHr(item.bitmap->AdoptImage(rgb), IBitmap::iid);
    if (pixels.hasAlphaChannel()) {
        QImage mask = NewGreyImage(pixels.width(), pixels.height());
        for (int y = 0; y < pixels.height(); ++y) {
            const QRgb* p = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
            std::uint8_t* m = mask.scanLine(y);
            // The mask is inverted: opaque alpha 255 gives 0, alpha 64 gives 191 and clear gives
            // 255. Reading through QRgb needs pixels of 32 bits with alpha in the top byte.
            for (int x = 0; x < pixels.width(); ++x)
                m[x] = std::uint8_t(255 - qAlpha(p[x]));
        }
        item.mask = CreateObject<IBitmap>(CLSID_Bitmap);
        CheckHr(item.mask->AdoptImage(mask), IBitmap::iid);
    }
    if (!m_Folder.empty()) {
        // Picture and mask share a number, as in item0001.jpg and item0001_mask.jpg. Repeats of a
        // key have returned above and use none.
        const int n = ++m_Files;
        char name[32];
        std::snprintf(name, sizeof name, "/item%04d.jpg", n);
        item.file = m_Folder + name;
        CheckHr(item.bitmap->SaveFile(Bstr::FromUtf8(item.file), FormatJPEG, 24, 2), IBitmap::iid);
        if (item.mask) {
            std::snprintf(name, sizeof name, "/item%04d_mask.jpg", n);
            item.maskFile = m_Folder + name;
            CheckHr(item.mask->SaveFile(Bstr::FromUtf8(item.maskFile), FormatJPEG, 8, 2),
                    IBitmap::iid);
        }
    }
    m_Items.push_back(std::move(item));
}

void PageDisplayList::Shapes(const RenderShapes& shapes)
{
    const double w = shapes.frame.width, h = shapes.frame.height;
    for (const RenderShape& shape : shapes.shapes) {
        DisplayItem item;
        item.frame = shapes.frame;
        item.object = m_Object;
        item.id = AttributeText(m_Object.get(), "id");
        item.reference = AttributeText(m_Object.get(), "reference");
        item.opacity = shape.opacity;
        // The style test is what makes the cast to QLinearGradient valid. Both branches shift by
        // half the frame, as shape paths are measured from its centre.
        if (shape.brush.style() == Qt::LinearGradientPattern)
            item.pdfCode =
                GradientCode(shape, *static_cast<const QLinearGradient*>(shape.brush.gradient()),
                             w / 2, h / 2, h);
        else
            item.pdfCode =
                Color(shape.brush.color()) + PdfPathOperators(shape.path, w / 2, h / 2, h) + "f\n";
        m_Items.push_back(std::move(item));
    }
}

HRESULT BuildDisplayList(IImage* page, const FrameMapping& mapping, const TMzrFrame& frame,
                         PageDisplayList& list, IRenderIcmCallback* callback,
                         std::vector<RenderFailure>* failures)
{
    Renderer renderer(list, nullptr, callback);
    const HRESULT hr = renderer.Draw(page, mapping, frame);
    // Copied whatever Draw returned, so a caller also gets the failures of a draw that broke off;
    // earlier contents are replaced.
    if (failures)
        *failures = renderer.Failures();
    return hr;
}

} // namespace mzrImage
