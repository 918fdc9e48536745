/*
 * Recognises WMF and EMF data by its leading bytes, reads the picture's size and plays its records
 * through a QPainter. PlayWmf and PlayEmf walk the records and check each size, PlayWmfRecord and
 * PlayEmfRecord decode the fields through Params, and a Player holds the drawing state, object
 * table and path that the records share. With a null painter the same walk checks the file without
 * drawing. Damage is thrown as an error: ReadMetafileInfo lets it out to the caller, while
 * PlayMetafile logs it and ends the play, keeping what is already painted.
 */
#include "engine/MetafilePlayer.h"

#include "engine/BitmapData.h"
#include "engine/ByteIO.h"
#include "engine/Dib.h"
#include "engine/EngineObject.h"

#include <QFontMetricsF>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <limits>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

Q_LOGGING_CATEGORY(lcMetafile, "velmor.engine.metafile")

namespace mzrImage {

namespace {

constexpr std::uint32_t PlaceableKey = 0x9AC6CDD7u;
constexpr std::uint32_t EmfSignature = 0x464D4520u;
// The header must reach through byte 87, because ReadEmfHeader reads the reference device's height
// in millimetres at offset 84, four bytes long.
constexpr std::uint32_t EmfHeaderMin = 88;
// Saved states are bounded so that a file of SaveDC records cannot take
// memory out of proportion to its size.
constexpr std::size_t MaxSavedStates = 4096;
// Device pixels an em of text may span: four times a 10-inch page at 800 dpi.
constexpr double MaxGlyphExtent = 32768;
// The largest glyphs the painter renders through its glyph cache.
constexpr double MaxCachedGlyphExtent = 64;

// Being declared noreturn lets callers use it as the end of a failed check without a return value
// of their own. The error leaves the record loop, so no later record is played.
[[noreturn]] void Damaged(const std::string& what)
{
    ThrowEngineError(E_FAIL, GUID_NULL, "The vector file is damaged: " + what);
}

// The parameters of one record, every read checked against its size.
class Params
{
public:
    Params(const std::uint8_t* data, std::size_t size) : m_Data(data), m_Size(size) {}

    std::size_t Size() const { return m_Size; }
    const std::uint8_t* Data() const { return m_Data; }
    // The test subtracts instead of adding, so that a huge offset or length from the file cannot
    // wrap round. With a size of 10, offset 8 and 4 bytes fail because 4 > 2, while 0 bytes at
    // offset 10 pass. The offset is compared first, which keeps m_Size - offset from going below
    // zero.
    void Need(std::uint64_t offset, std::uint64_t bytes) const
    {
        if (offset > m_Size || bytes > m_Size - offset)
            Damaged("a record is shorter than its contents");
    }
    std::uint32_t U8(std::size_t at) const
    {
        Need(at, 1);
        return m_Data[at];
    }
    std::uint32_t U16(std::size_t at) const
    {
        Need(at, 2);
        return GetU16(m_Data + at);
    }
    // The cast brings the sign back: the stored 0xFFFF reads as 65535 with U16 and as -1 here.
    // Coordinates use this form; counts, styles and object indexes use the unsigned one.
    std::int32_t I16(std::size_t at) const { return std::int16_t(U16(at)); }
    std::uint32_t U32(std::size_t at) const
    {
        Need(at, 4);
        return GetU32(m_Data + at);
    }
    std::int32_t I32(std::size_t at) const { return std::int32_t(U32(at)); }
    float F32(std::size_t at) const { return std::bit_cast<float>(U32(at)); }
    // Offset and length are 64-bit so that callers can pass a 32-bit count times the size of an
    // item without losing the high bits before the check. The span points into the file's bytes
    // and does not own them.
    std::span<const std::uint8_t> Bytes(std::uint64_t at, std::uint64_t bytes) const
    {
        Need(at, bytes);
        return {m_Data + at, std::size_t(bytes)};
    }

private:
    const std::uint8_t* m_Data;
    std::size_t m_Size;
};

QColor ColorOf(std::uint32_t colorref)
{
    // Red is in the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255. The highest byte
    // is ignored.
    return QColor(int(colorref & 0xFF), int((colorref >> 8) & 0xFF), int((colorref >> 16) & 0xFF));
}

// --- the drawing state --------------------------------------------------------

enum MapMode
{
    MapText = 1,
    MapLoMetric = 2,
    MapHiMetric = 3,
    MapLoEnglish = 4,
    MapHiEnglish = 5,
    MapTwips = 6,
    MapIsotropic = 7,
    MapAnisotropic = 8,
};

struct PenState
{
    bool null = false;
    QColor color = Qt::black;
    double width = 0; // logical units; 0 = one pixel
    // A set of bit fields: the low four bits choose the line style, 0xF00 the end cap, 0xF000 the
    // join, and 0x10000 marks an EMF pen whose width is in logical units.
    std::uint32_t style = 0;
};

struct BrushState
{
    enum Kind
    {
        Solid,
        Null,
        Hatched,
        Pattern
    } kind = Solid;
    QColor color = Qt::white;
    std::uint32_t hatch = 0;
    // Stays null when the bitmap was not decoded; MakeBrush then paints with the plain colour
    // instead.
    QImage pattern;
};

struct FontState
{
    std::int32_t height = 0; // logical units; < 0 = character height
    // Tenths of a degree, counter-clockwise: 900 makes the text run upwards.
    std::int32_t escapement = 0;
    std::int32_t weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QString family;
};

// A slot of the object table. The kind says which one of the members below counts, and None marks
// a free slot, which FindObject reports as absent.
struct Object
{
    enum Kind
    {
        None,
        Pen,
        Brush,
        Font,
        Region,
        Other
    } kind = None;
    PenState pen;
    BrushState brush;
    FontState font;
    QPainterPath region; // device units
};

// What SaveDC saves and RestoreDC brings back, copied as a whole. Pen, brush and font are held by
// value, so they outlive the table slot they were selected from. The object table and the open
// path belong to the Player and are not part of it.
struct DcState
{
    PenState pen;
    BrushState brush;
    FontState font;
    std::int32_t mapMode = MapText;
    QPointF windowOrg{0, 0}, windowExt{1, 1}, viewportOrg{0, 0}, viewportExt{1, 1};
    QTransform world;
    // Absent means unclipped, whereas a path that is present and empty hides everything. Being in
    // target units, it stays where it was set when the mapping changes later.
    std::optional<QPainterPath> clip; // in target units
    QColor textColor = Qt::black;
    QColor bkColor = Qt::white;
    bool bkOpaque = true;
    Qt::FillRule fillRule = Qt::OddEvenFill;
    std::uint32_t textAlign = 0;
    QPointF position{0, 0};
};

// Records each type not drawn once, then logs them at the end of the play.
class Unsupported
{
public:
    // The checking pass sets report to false, so a file does not log its unsupported records when
    // it is merely loaded. The report is made in the destructor and therefore also appears when
    // damage ends the play early.
    Unsupported(const char* format, bool report) : m_Format(format), m_Report(report) {}
    ~Unsupported()
    {
        if (m_Report)
            for (std::uint32_t type : m_Types)
                qCDebug(lcMetafile) << m_Format << "record" << Qt::hex << type << "is not drawn";
    }
    void Add(std::uint32_t type) { m_Types.insert(type); }

private:
    const char* m_Format;
    bool m_Report;
    std::set<std::uint32_t> m_Types;
};

// Plays records onto a painter, or only reads them (a null painter) to check
// them. Geometry is kept in logical units; the painter gets the whole
// logical-to-target transform at every drawing.
class Player
{
public:
    Player(QPainter* painter, const QTransform& deviceToTarget, std::size_t maxObjects)
        : m_Painter(painter), m_DeviceToTarget(deviceToTarget), m_MaxObjects(maxObjects)
    {
        // The transform the caller has set on the painter. Drawing replaces the painter's
        // transform, so this one is multiplied in again each time; without it the picture would
        // ignore the caller's own placement.
        if (m_Painter)
            m_Base = m_Painter->transform();
    }

    DcState& Dc() { return m_Dc; }
    bool Drawing() const { return m_Painter != nullptr; }

    // --- mapping
    QTransform Page() const
    {
        // Builds the step from logical units to device units. Modes 2 to 6 have a fixed physical
        // unit and a y axis that points up, hence the negative sy. In MapLoMetric at 96 pixels per
        // inch, 100 units are 10 mm, or about 37.8 pixels. MapText keeps the scale of 1.
        const DcState& d = m_Dc;
        double sx = 1, sy = 1;
        const double pixelsPerMm = m_PixelsPerMm;
        switch (d.mapMode) {
        case MapLoMetric:
            sx = 0.1 * pixelsPerMm, sy = -sx;
            break;
        case MapHiMetric:
            sx = 0.01 * pixelsPerMm, sy = -sx;
            break;
        case MapLoEnglish:
            sx = 0.254 * pixelsPerMm, sy = -sx;
            break;
        case MapHiEnglish:
            sx = 0.0254 * pixelsPerMm, sy = -sx;
            break;
        case MapTwips:
            sx = 25.4 / 1440 * pixelsPerMm, sy = -sx;
            break;
        case MapIsotropic:
        case MapAnisotropic:
            // A window extent of zero would divide by zero, so that axis falls back to a scale of
            // 1.
            sx = d.windowExt.x() ? d.viewportExt.x() / d.windowExt.x() : 1;
            sy = d.windowExt.y() ? d.viewportExt.y() / d.windowExt.y() : 1;
            if (d.mapMode == MapIsotropic) {
                // Both axes take the smaller magnitude and keep their own direction: scales of 2
                // and -3 become 2 and -2.
                const double s = std::min(std::abs(sx), std::abs(sy));
                sx = std::copysign(s, sx);
                sy = std::copysign(s, sy);
            }
            break;
        default:
            break;
        }
        // The offsets place the window origin on the viewport origin. With windowOrg 100,
        // viewportOrg 10 and sx 0.5 the offset is 10 - 50 = -40, and x = 100 lands on 50 - 40 =
        // 10.
        return QTransform(sx, 0, 0, sy, d.viewportOrg.x() - d.windowOrg.x() * sx,
                          d.viewportOrg.y() - d.windowOrg.y() * sy);
    }
    // Qt applies the left factor first: the world transform, then the page mapping, then the step
    // from device to target. For a WMF the last one is the identity, because its viewport is set
    // to the target rectangle itself.
    QTransform Full() const { return m_Dc.world * Page() * m_DeviceToTarget; }
    void SetPixelsPerMm(double v) { m_PixelsPerMm = v > 0 && std::isfinite(v) ? v : 96 / 25.4; }

    // --- state
    void Save()
    {
        // Once the limit is reached a further state is ignored without an error, and the play goes
        // on.
        if (m_Saved.size() < MaxSavedStates)
            m_Saved.push_back(m_Dc);
    }
    void Restore(std::int32_t which)
    {
        // Negative: relative to the newest; positive: the nth saved state.
        std::int64_t index = which < 0 ? std::int64_t(m_Saved.size()) + which : which - 1;
        // With three states saved, -1 gives index 2, the newest, and 1 gives index 0, the oldest.
        // A value of 0 gives -1 and is ignored, like a number beyond the stack.
        if (index < 0 || index >= std::int64_t(m_Saved.size()))
            return;
        m_Dc = m_Saved[std::size_t(index)];
        // The restored state is dropped together with those saved after it, so the same number
        // cannot restore it a second time.
        m_Saved.resize(std::size_t(index));
    }

    // --- objects
    // WMF: the lowest free slot.
    void AddObject(Object object)
    {
        // WMF records name objects by slot number, so the choice of slot must follow the format
        // exactly. The slots below m_FreeHint are taken, which lets the search start there instead
        // of at 0. A slot past the vector's end counts as free, and PutObject then makes it.
        while (m_FreeHint < m_MaxObjects && m_FreeHint < m_Objects.size() &&
               m_Objects[m_FreeHint].kind != Object::None)
            ++m_FreeHint;
        if (m_FreeHint >= m_MaxObjects)
            return; // the table is full, as GDI would refuse it
        PutObject(m_FreeHint, std::move(object));
    }
    void PutObject(std::size_t index, Object object)
    {
        // EMF records carry their own index, which can be any 32-bit number. The limit keeps the
        // resize below in proportion to the file; an index beyond it is dropped. An object already
        // in the slot is replaced.
        if (index >= m_MaxObjects)
            return;
        if (index >= m_Objects.size())
            m_Objects.resize(index + 1);
        m_Objects[index] = std::move(object);
    }
    void DeleteObject(std::size_t index)
    {
        if (index < m_Objects.size()) {
            // Deleting an object that is selected does not change the drawing, since Select has
            // copied it into the state. If slots 2 and 5 are freed in either order, the hint ends
            // at 2 or lower and the next WMF object fills the lowest gap.
            m_Objects[index] = Object();
            m_FreeHint = std::min(m_FreeHint, index);
        }
    }
    const Object* FindObject(std::size_t index) const
    {
        // The pointer goes into the vector, so it must not be kept across PutObject, which may
        // move the objects.
        return index < m_Objects.size() && m_Objects[index].kind != Object::None ? &m_Objects[index]
                                                                                 : nullptr;
    }
    void Select(const Object& o)
    {
        switch (o.kind) {
        case Object::Pen:
            m_Dc.pen = o.pen;
            break;
        case Object::Brush:
            m_Dc.brush = o.brush;
            break;
        case Object::Font:
            m_Dc.font = o.font;
            break;
        case Object::Region:
            SelectRegion(&o);
            break;
        default:
            break;
        }
    }

    // --- clipping
    // A rectangle in logical units.
    void ClipRect(const QRectF& r, bool exclude)
    {
        // The rectangle is mapped at once with the transform in force now, since the clip is kept
        // in target units. normalized() accepts corners in either order.
        QPainterPath path;
        path.addRect(r.normalized());
        path = Full().map(path);
        if (exclude) {
            QPainterPath all;
            // A very large rectangle stands in for the unlimited area, because something must be
            // there to subtract from when no clip is set yet.
            all.addRect(QRectF(-1e7, -1e7, 2e7, 2e7));
            m_Dc.clip = (m_Dc.clip ? *m_Dc.clip : all).subtracted(path);
        } else {
            m_Dc.clip = m_Dc.clip ? m_Dc.clip->intersected(path) : path;
        }
    }
    // A region in device units combined by mode (1 and, 2 or, 3 xor, 4
    // diff, 5 copy); an empty region with copy removes the clip.
    void SetClipDevice(const QPainterPath& region, std::uint32_t mode)
    {
        const QPainterPath path = m_DeviceToTarget.map(region);
        CombineClip(path, region.isEmpty(), mode);
    }
    // Joins a path, already in target units, to the current clip. The flag none matters to mode 5
    // alone, where it turns an empty region into no clip at all instead of a clip that hides
    // everything. An unknown mode leaves the clip as it was.
    void CombineClip(const QPainterPath& path, bool none, std::uint32_t mode)
    {
        QPainterPath all;
        all.addRect(QRectF(-1e7, -1e7, 2e7, 2e7));
        const QPainterPath current = m_Dc.clip ? *m_Dc.clip : all;
        switch (mode) {
        case 1:
            m_Dc.clip = current.intersected(path);
            break;
        case 2:
            m_Dc.clip = current.united(path);
            break;
        case 3:
            m_Dc.clip = current.united(path).subtracted(current.intersected(path));
            break;
        case 4:
            m_Dc.clip = current.subtracted(path);
            break;
        case 5:
            if (none)
                m_Dc.clip.reset();
            else
                m_Dc.clip = path;
            break;
        default:
            break;
        }
    }
    // A region object (null: none) becomes the clip; a WMF's regions are
    // in logical units, an EMF's in device units.
    void SelectRegion(const Object* o)
    {
        // A null pointer or an object of another kind gives an empty path, and mode 5 then removes
        // the clip. This is how a WMF record that names no region switches clipping off.
        const QPainterPath region = o && o->kind == Object::Region ? o->region : QPainterPath();
        CombineClip((m_LogicalRegions ? Full() : m_DeviceToTarget).map(region), region.isEmpty(),
                    5);
    }
    void SetLogicalRegions() { m_LogicalRegions = true; }
    void ClipToPath(std::uint32_t mode)
    {
        // The path is collected in logical units and mapped here, with the transform at the time
        // of this call. It is used up by the call, like one that is filled or stroked.
        CombineClip(Full().map(m_Path), m_Path.isEmpty(), mode);
        m_Path = QPainterPath();
    }

    // --- paths
    void BeginPath()
    {
        m_InPath = true;
        m_Path = QPainterPath();
    }
    // Only the collecting stops. The path itself stays for the fill, stroke or clip record that
    // follows, whereas AbortPath throws it away.
    void EndPath() { m_InPath = false; }
    void AbortPath()
    {
        m_InPath = false;
        m_Path = QPainterPath();
    }
    void CloseFigure()
    {
        if (m_InPath)
            m_Path.closeSubpath();
    }
    void DrawPathBracket(bool fill, bool stroke)
    {
        // The fill rule is applied at this point and not while collecting, so a fill mode set
        // after the path was built still counts.
        QPainterPath path = m_Path;
        path.setFillRule(m_Dc.fillRule);
        Shape(path, fill, stroke);
        m_Path = QPainterPath();
    }

    // --- drawing (logical units)
    void MoveTo(QPointF p)
    {
        m_Dc.position = p;
        if (m_InPath)
            m_Path.moveTo(p);
    }
    void LineTo(QPointF p)
    {
        // Inside a path bracket the line is only collected; a path with no elements yet must first
        // be moved to the current position, or the line would start at (0, 0). Outside, it is
        // stroked on its own. The position moves to p either way, so the next line goes on from
        // there.
        if (m_InPath) {
            if (m_Path.elementCount() == 0)
                m_Path.moveTo(m_Dc.position);
            m_Path.lineTo(p);
        } else {
            QPainterPath path(m_Dc.position);
            path.lineTo(p);
            Shape(path, false, true);
        }
        m_Dc.position = p;
    }
    // Polylines (open) and polygons (closed, filled).
    void Poly(const std::vector<std::vector<QPointF>>& polys, bool closed, bool fromCurrent = false,
              bool bezier = false)
    {
        // The figures go into one path and are drawn by one Shape call, so that the fill rule sees
        // them together: an inner polygon can then cut a hole into an outer one.
        QPainterPath path;
        path.setFillRule(m_Dc.fillRule);
        for (const auto& points : polys) {
            if (points.empty())
                continue;
            std::size_t i = 0;
            if (fromCurrent)
                path.moveTo(m_Dc.position);
            else
                path.moveTo(points[i++]);
            if (bezier) {
                // Each curve takes three points after the start. Seven points without fromCurrent
                // give a start and two curves, at i = 1 and i = 4; with fromCurrent the start is
                // the current position and six points make the same two. Points left over at the
                // end add no curve.
                for (; i + 3 <= points.size(); i += 3)
                    path.cubicTo(points[i], points[i + 1], points[i + 2]);
            } else {
                for (; i < points.size(); ++i)
                    path.lineTo(points[i]);
            }
            if (closed)
                path.closeSubpath();
            // The forms that start at the current position are also the ones that move it, whether
            // or not a path is being collected.
            if (fromCurrent)
                m_Dc.position = points.back();
        }
        if (m_InPath) {
            // Drawing from the current position continues the figure.
            if (fromCurrent && !m_Path.isEmpty())
                m_Path.connectPath(path);
            else
                m_Path.addPath(path);
            return;
        }
        Shape(path, closed, true);
    }
    void Rect(const QRectF& r, double rx = 0, double ry = 0)
    {
        QPainterPath path;
        // The arguments are the width and height of the corner ellipse, and Qt wants radii, so 20
        // becomes 10. If either one is zero or negative, the corners stay square.
        if (rx > 0 && ry > 0)
            path.addRoundedRect(r.normalized(), rx / 2, ry / 2);
        else
            path.addRect(r.normalized());
        AddOrDraw(path, true);
    }
    void Ellipse(const QRectF& r)
    {
        QPainterPath path;
        path.addEllipse(r.normalized());
        AddOrDraw(path, true);
    }
    // kind 0 arc, 1 chord, 2 pie, 3 arc drawn on from the current position
    // (which moves to its end).
    void Arc(QRectF box, QPointF start, QPointF end, int kind)
    {
        box = box.normalized();
        const QPointF c = box.center();
        // The tiny minimum keeps the angle calculation from dividing by zero for a box without
        // width or height.
        const double rx = std::max(box.width() / 2, 1e-9), ry = std::max(box.height() / 2, 1e-9);
        auto angle = [&](QPointF p) {
            // Dividing by the radii gives the ellipse's own angle, which arcTo expects, and the
            // minus turns the downward y axis into Qt's counter-clockwise degrees. In a box round
            // (0, 0) with radii of 10, the start (10, 0) is 0 degrees and the end (0, -10) is 90,
            // a sweep of 90.
            return std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx) * 180 / std::numbers::pi;
        };
        const double a0 = angle(start);
        double sweep = angle(end) - a0;
        // The sweep is always positive, so a start at 90 and an end at 0 run through 270 degrees.
        // Equal angles give the full ellipse of 360.
        while (sweep <= 0)
            sweep += 360;
        QPainterPath path;
        // arcTo draws a line from the path's last point to the start of the arc. A pie uses this
        // for its first edge, from the centre, and kind 3 for its link to the current position;
        // arcs and chords begin on the curve itself, so they get no such line.
        if (kind == 2)
            path.moveTo(c);
        else if (kind == 3)
            path.moveTo(m_Dc.position);
        else
            path.arcMoveTo(box, a0);
        path.arcTo(box, a0, sweep);
        if (kind == 1 || kind == 2)
            path.closeSubpath();
        // Within a path bracket the arc has to go on with the open figure. AddOrDraw would add it
        // as a figure of its own, so this case is joined and ends here.
        if (kind == 3) {
            m_Dc.position = path.currentPosition();
            if (m_InPath && !m_Path.isEmpty()) {
                m_Path.connectPath(path);
                return;
            }
        }
        AddOrDraw(path, kind == 1 || kind == 2);
    }
    // A rectangle filled with the brush, or black or white.
    void PatBlt(const QRectF& r, std::uint32_t rop)
    {
        QPainterPath path;
        path.addRect(r.normalized());
        // The raster operation is compared as a whole. These three codes need no source and no
        // look at the pixels beneath; with another code nothing is drawn.
        if (rop == 0x00F00021)
            Shape(path, true, false);
        else if (rop == 0x00000042 || rop == 0x00FF0062)
            FillWith(path, rop == 0x42 ? Qt::black : Qt::white);
    }
    void Image(const QRectF& dest, std::span<const std::uint8_t> dib, QRectF source,
               bool sourceFromBottom)
    {
        if (!m_Painter)
            return;
        QImage image;
        // A bitmap that cannot be decoded costs that one picture element; the error is caught here
        // so that the records after it still play.
        try {
            image = ComposeImage(ReadPackedDib(dib));
        } catch (const ComError& e) {
            qCDebug(lcMetafile) << "a bitmap is not drawn:" << e.Description().c_str();
            return;
        }
        // For such a bitmap the file counts y from the bottom row, while the QImage counts from
        // the top. In an image 100 rows high, a source at y 10 with height 20 has its bottom at 30
        // and moves to top 70.
        if (sourceFromBottom)
            source.moveTop(image.height() - source.bottom());
        // A source without a positive width and height stands for the whole bitmap.
        if (source.isEmpty())
            source = image.rect();
        QRectF d = dest;
        bool mirrorX = d.width() < 0, mirrorY = d.height() < 0;
        if (mirrorX || mirrorY)
            image = image.mirrored(mirrorX, mirrorY);
        d = d.normalized();
        Begin();
        m_Painter->setRenderHint(QPainter::SmoothPixmapTransform);
        m_Painter->drawImage(d, image, source);
        m_Painter->restore();
    }
    void Text(QPointF at, const QString& text, const std::vector<double>& dx, std::uint32_t options,
              std::optional<QRectF> box)
    {
        // Checking only: the text's bytes were read by the caller.
        if (!m_Painter)
            return;
        const DcState& d = m_Dc;
        const bool updateCp = d.textAlign & 1;
        // When bit 1 of the alignment is set, the record's own point is ignored and the text
        // starts at the current position.
        if (updateCp)
            at = d.position;
        QFont font(d.font.family.isEmpty() ? QStringLiteral("Sans Serif") : d.font.family);
        const double height = std::abs(d.font.height) > 0 ? std::abs(d.font.height) : 12;
        font.setPixelSize(std::clamp(int(std::lround(height)), 1, 1 << 20));
        font.setWeight(QFont::Weight(std::clamp(d.font.weight > 0 ? d.font.weight : 400, 1, 1000)));
        font.setItalic(d.font.italic);
        font.setUnderline(d.font.underline);
        font.setStrikeOut(d.font.strikeOut);
        if (d.font.height > 0) {
            // A cell height: the em is what is left without the leading.
            const QFontMetricsF m(font);
            // For a cell height of 20, a font first tried at 20 pixels may measure 25 from ascent
            // to descent. The em then becomes 20 * 20 / 25 = 16, which brings the cell back to
            // about 20.
            if (m.height() > 0)
                font.setPixelSize(std::max(1, int(std::lround(height * height / m.height()))));
        }
        const QFontMetricsF metrics(font);
        double width = 0;
        // The sum of the given advances is the width when there are some, because alignment,
        // background and the new position must fit the spacing really drawn and not the font's
        // own.
        if (!dx.empty())
            for (double v : dx)
                width += v;
        else
            width = metrics.horizontalAdvance(text);
        // The position moves before the size check below, so text that follows starts in the right
        // place even if this one is too large to be drawn.
        if (updateCp)
            m_Dc.position = at + QPointF(width, 0);

        // Text stands upright whatever the direction of the logical y axis.
        const QTransform full = Full();
        // The text gets a coordinate system made of the images of a unit step in x and in y. A
        // negative cross product means that the mapping mirrors, as with a y axis that points up,
        // and turning ay round keeps the letters readable: (1, 0) and (0, -1) become (1, 0) and
        // (0, 1).
        const QPointF o = full.map(at);
        QPointF ax = full.map(at + QPointF(1, 0)) - o;
        QPointF ay = full.map(at + QPointF(0, 1)) - o;
        if (ax.x() * ay.y() - ax.y() * ay.x() < 0)
            ay = -ay;
        QTransform local(ax.x(), ax.y(), ay.x(), ay.y(), o.x(), o.y());
        // Qt's rotate turns clockwise on a y axis that points down, hence the minus. As the left
        // factor it acts first, so the text turns about its own starting point.
        if (d.font.escapement)
            local = QTransform().rotate(-d.font.escapement / 10.0) * local;
        // Text that a world transform has stretched or sheared beyond any
        // page is not drawn.
        const QTransform device = local * m_Base;
        const double em = font.pixelSize();
        // Each axis's length after the transform, times the em, is the extent of a glyph in
        // pixels: an em of 12 under a scale of 10 gives 120. The condition below is written as a
        // negation so that a NaN also ends in the branch that draws nothing.
        const double across = std::hypot(device.m11(), device.m12()) * em;
        const double down = std::hypot(device.m21(), device.m22()) * em;
        if (!(across <= MaxGlyphExtent && down <= MaxGlyphExtent)) {
            qCDebug(lcMetafile) << "a text is not drawn: its glyphs would span" << across << "by"
                                << down << "pixels";
            return;
        }

        double x = 0;
        // Two bits give the horizontal alignment, and the value 0 leaves x at the left edge. The
        // offsets are in the text's own coordinates and so turn with it.
        switch (d.textAlign & 6) {
        case 2: // right
            x = -width;
            break;
        case 6: // centre
            x = -width / 2;
            break;
        }
        double y = 0;
        // drawText places the baseline. Top alignment therefore moves down by the ascent and
        // bottom alignment up by the descent; the remaining value, 24, already means the baseline
        // and keeps y at 0.
        switch (d.textAlign & 24) {
        case 0: // top
            y = metrics.ascent();
            break;
        case 8: // bottom
            y = -metrics.descent();
            break;
        }
        // The text builds its own transforms, so Begin is asked for the clip and the caller's base
        // alone.
        Begin(false);
        if (box && (options & 4)) { // clipped
            QPainterPath clip;
            clip.addRect(box->normalized());
            // At this point the painter still works in target units, so the box is mapped by hand.
            // This has to come before the transform is changed, since setClipPath reads its path
            // in the painter's current coordinates.
            m_Painter->setClipPath(full.map(clip), Qt::IntersectClip);
        }
        if (box && (options & 2)) { // opaque
            // The box belongs to the logical coordinates and is filled under their transform. It
            // does not turn with the text, unlike the background behind the letters, which is
            // painted after the next change of transform.
            m_Painter->setTransform(full * m_Base);
            m_Painter->fillRect(box->normalized(), d.bkColor);
        }
        m_Painter->setTransform(local * m_Base);
        const QRectF back(x, y - metrics.ascent(), width, metrics.height());
        if (d.bkOpaque)
            m_Painter->fillRect(back, d.bkColor);
        m_Painter->setFont(font);
        m_Painter->setPen(d.textColor);
        // The painter renders glyphs through its glyph cache when the
        // transform's area scale keeps them small; a shear keeps that scale
        // and still stretches the glyph, which the cache's rasteriser cannot
        // render (it then reads a null glyph). Such text is filled as outlines.
        const bool outlines = std::max(across, down) > MaxCachedGlyphExtent;
        auto draw = [&](QPointF p, const QString& s) {
            if (!outlines) {
                m_Painter->drawText(p, s);
                return;
            }
            QPainterPath path;
            path.addText(p, font, s);
            m_Painter->fillPath(path, d.textColor);
        };
        if (dx.empty()) {
            draw(QPointF(x, y), text);
        } else {
            // Each character is drawn separately at the running sum of the advances: with 5, 7 and
            // 6 from x = 0, three characters stand at 0, 5 and 12 and the width is 18.
            double cx = x;
            for (qsizetype i = 0; i < text.size(); ++i) {
                draw(QPointF(cx, y), QString(text[i]));
                if (std::size_t(i) < dx.size())
                    cx += dx[std::size_t(i)];
            }
        }
        m_Painter->restore();
    }

private:
    void AddOrDraw(QPainterPath& path, bool fill)
    {
        // While a path is being collected, the fill argument is dropped: the record that later
        // ends the bracket decides whether the path is filled, stroked or used as a clip.
        if (m_InPath) {
            m_Path.addPath(path);
            return;
        }
        path.setFillRule(m_Dc.fillRule);
        Shape(path, fill, true);
    }

    // Saves the painter, clips and sets the transform.
    void Begin(bool transform = true)
    {
        // Each caller must match this save with a restore on the painter, or the clip and
        // transform of one record would leak into the next and into the caller's own drawing.
        m_Painter->save();
        if (m_Dc.clip) {
            // The clip is in target units, so it is set under the base transform before the
            // logical one replaces it. Intersecting keeps whatever clip the caller had put on the
            // painter.
            m_Painter->setTransform(m_Base);
            m_Painter->setClipPath(*m_Dc.clip, Qt::IntersectClip);
        }
        m_Painter->setTransform(transform ? Full() * m_Base : m_Base);
    }

    QPen MakePen() const
    {
        const PenState& p = m_Dc.pen;
        if (p.null || (p.style & 0xF) == 5)
            return Qt::NoPen;
        QPen pen(p.color);
        pen.setWidthF(p.width);
        // A width of 0 makes the pen cosmetic, which Qt draws one pixel wide whatever the
        // transform. Without this a hairline would be scaled along with the picture.
        pen.setCosmetic(p.width <= 0);
        static const Qt::PenStyle styles[] = {Qt::SolidLine,   Qt::DashLine,       Qt::DotLine,
                                              Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen,
                                              Qt::SolidLine};
        // Style 6 is drawn as a solid line, and so are the numbers above the table's end.
        const std::uint32_t s = p.style & 0xF;
        pen.setStyle(s < std::size(styles) ? styles[s] : Qt::SolidLine);
        const std::uint32_t cap = p.style & 0xF00, join = p.style & 0xF000;
        // The zero value of both fields means round, which is why the round forms are the fallback
        // and not the flat or mitred ones.
        pen.setCapStyle(cap == 0x100 ? Qt::SquareCap : cap == 0x200 ? Qt::FlatCap : Qt::RoundCap);
        pen.setJoinStyle(join == 0x1000   ? Qt::BevelJoin
                         : join == 0x2000 ? Qt::MiterJoin
                                          : Qt::RoundJoin);
        return pen;
    }
    QBrush MakeBrush() const
    {
        const BrushState& b = m_Dc.brush;
        switch (b.kind) {
        case BrushState::Null:
            return Qt::NoBrush;
        case BrushState::Hatched: {
            static const Qt::BrushStyle hatches[] = {Qt::HorPattern,   Qt::VerPattern,
                                                     Qt::FDiagPattern, Qt::BDiagPattern,
                                                     Qt::CrossPattern, Qt::DiagCrossPattern};
            return QBrush(b.color,
                          b.hatch < std::size(hatches) ? hatches[b.hatch] : Qt::SolidPattern);
        }
        case BrushState::Pattern:
            return b.pattern.isNull() ? QBrush(b.color) : QBrush(b.pattern);
        default:
            return QBrush(b.color);
        }
    }

    // The common end of lines, polygons, rectangles, ellipses and arcs. The early return makes the
    // checking pass work: positions, paths and states are still followed, and just the painting is
    // left out. The fill comes before the stroke, so the outline lies on top.
    void Shape(const QPainterPath& path, bool fill, bool stroke)
    {
        if (!m_Painter)
            return;
        Begin();
        if (fill) {
            const QBrush brush = MakeBrush();
            // A hatch covers only its lines, so in opaque mode the gaps are first filled with the
            // background colour. A transparent background lets the picture beneath show through.
            if (m_Dc.brush.kind == BrushState::Hatched && m_Dc.bkOpaque)
                m_Painter->fillPath(path, m_Dc.bkColor);
            if (brush.style() != Qt::NoBrush)
                m_Painter->fillPath(path, brush);
        }
        if (stroke) {
            const QPen pen = MakePen();
            if (pen.style() != Qt::NoPen)
                m_Painter->strokePath(path, pen);
        }
        m_Painter->restore();
    }
    void FillWith(const QPainterPath& path, const QColor& color)
    {
        if (!m_Painter)
            return;
        Begin();
        m_Painter->fillPath(path, color);
        m_Painter->restore();
    }

    QPainter* m_Painter;
    QTransform m_Base;
    QTransform m_DeviceToTarget;
    double m_PixelsPerMm = 96 / 25.4;
    DcState m_Dc;
    std::vector<DcState> m_Saved;
    std::size_t m_MaxObjects;
    std::vector<Object> m_Objects;
    // The lowest slot that may be free. DeleteObject lowers it and AddObject raises it past taken
    // slots.
    std::size_t m_FreeHint = 0;
    bool m_InPath = false;
    bool m_LogicalRegions = false;
    // In logical units. It outlives EndPath and is emptied by the record that uses it or by the
    // next BeginPath.
    QPainterPath m_Path;
};

// --- WMF ---------------------------------------------------------------------

struct WmfLayout
{
    std::size_t start = 0; // of the first record
    std::uint32_t objects = 0;
    bool placeable = false;
    QRectF box; // logical units
    double inch = 1440;
};

// Reads the optional 22-byte placeable header and then the 18-byte standard one, so records start
// at 18 or at 40. A file that is too short for either is damaged.
WmfLayout ReadWmfHeader(std::span<const std::uint8_t> bytes)
{
    WmfLayout layout;
    std::size_t at = 0;
    if (bytes.size() >= 4 && GetU32(bytes.data()) == PlaceableKey) {
        if (bytes.size() < 22)
            Damaged("the placeable header is short");
        const Params p(bytes.data(), 22);
        const double l = p.I16(6), t = p.I16(8), r = p.I16(10), b = p.I16(12);
        layout.placeable = true;
        layout.box = QRectF(QPointF(l, t), QPointF(r, b));
        // WmfInfo divides by this value, so a stored 0 is replaced by 1440 units per inch.
        layout.inch = p.U16(14) ? p.U16(14) : 1440;
        at = 22;
    }
    if (bytes.size() - at < 18)
        Damaged("the header is short");
    const Params h(bytes.data() + at, 18);
    // The header gives its own size in 16-bit words, and 9 words are the 18 bytes checked above.
    if (h.U16(2) != 9)
        Damaged("the header size is wrong");
    layout.objects = h.U16(10);
    layout.start = at + 18;
    return layout;
}

bool LooksLikeWmf(std::span<const std::uint8_t> bytes)
{
    // The key alone is enough here; whether a usable header follows is for ReadWmfHeader to find.
    // A file without it must match in type, header size and version together, since a WMF has no
    // signature of its own and a single field would fit too many other files.
    if (bytes.size() >= 4 && GetU32(bytes.data()) == PlaceableKey)
        return true;
    if (bytes.size() < 6)
        return false;
    const std::uint32_t type = GetU16(bytes.data()), size = GetU16(bytes.data() + 2),
                        version = GetU16(bytes.data() + 4);
    return (type == 1 || type == 2) && size == 9 && (version == 0x0100 || version == 0x0300);
}

QPointF WmfPoint(const Params& p, std::size_t at) // x, y
{
    return QPointF(p.I16(at), p.I16(at + 2));
}
QPointF WmfPointYX(const Params& p, std::size_t at) // y, x
{
    return QPointF(p.I16(at + 2), p.I16(at));
}
QRectF WmfRectBRTL(const Params& p, std::size_t at) // bottom, right, top, left
{
    // The fields are stored in reverse order, so the top left corner is built from the last two
    // and the bottom right from the first two.
    return QRectF(QPointF(p.I16(at + 6), p.I16(at + 4)), QPointF(p.I16(at + 2), p.I16(at)));
}

std::vector<QPointF> WmfPoints(const Params& p, std::size_t at, std::uint64_t count)
{
    // The count is checked against the record before memory is reserved, so a false count ends in
    // an error and not in a large allocation. Each point takes 4 bytes.
    p.Need(at, count * 4);
    std::vector<QPointF> points;
    points.reserve(std::size_t(count));
    for (std::uint64_t i = 0; i < count; ++i)
        points.push_back(WmfPoint(p, at + std::size_t(i) * 4));
    return points;
}

QString WmfFaceName(std::span<const std::uint8_t> bytes)
{
    // The name ends at the first zero byte, or at the end of the field when there is none.
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t(0));
    return QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()),
                               qsizetype(end - bytes.begin()));
}

// A brush of LOGBRUSH's style (0 solid, 1 null, 2 hatched), colour and hatch.
Object BrushObject(std::uint32_t style, std::uint32_t color, std::uint32_t hatch)
{
    Object o;
    o.kind = Object::Brush;
    o.brush.color = ColorOf(color);
    o.brush.hatch = hatch;
    o.brush.kind = style == 1   ? BrushState::Null
                   : style == 2 ? BrushState::Hatched
                                : BrushState::Solid;
    return o;
}

FontState FontOf(std::int32_t height, std::int32_t escapement, std::int32_t weight, bool italic,
                 bool underline, bool strikeOut, QString family)
{
    return FontState{height, escapement, weight, italic, underline, strikeOut, std::move(family)};
}

// DibStretchBlt and DibBitBlt. Without a bitmap (a record too short for a
// DIB) the record holds a reserved word more and fills with the brush.
void WmfStretchBlt(Player& player, const Params& p, bool stretch)
{
    const std::uint32_t rop = p.U32(0);
    const std::size_t fixed = stretch ? 20 : 16;
    const bool bitmap = p.Size() >= fixed + DibHeaderSize;
    // The destination fields are the last 8 bytes before the bitmap, at 12 in the stretching form
    // and at 8 in the other. Without a bitmap the reserved word pushes them on by 2, to 14 and 10.
    const std::size_t d = fixed - 8 + (bitmap ? 0 : 2); // destination height, width, y, x
    const QRectF dest(WmfPointYX(p, d + 4), QSizeF(p.I16(d + 2), p.I16(d)));
    if (!bitmap) {
        player.PatBlt(dest, rop);
        return;
    }
    // DibBitBlt holds no source size, so the destination's size serves for both and nothing is
    // scaled.
    const QRectF source = stretch ? QRectF(p.I16(10), p.I16(8), p.I16(6), p.I16(4))
                                  : QRectF(QPointF(p.I16(6), p.I16(4)), dest.size());
    player.Image(dest, p.Bytes(fixed, p.Size() - fixed), source, false);
}

Object WmfRegion(const Params& p)
{
    // nextInChain, objectType, objectCount, regionSize, scanCount, maxScan,
    // then the bounding box.
    Object o;
    o.kind = Object::Region;
    // The region is reduced to its bounding box; the scan lines that follow in the record are not
    // read. The box stays in logical units until SelectRegion maps it.
    const QRectF box(QPointF(p.I16(14), p.I16(16)), QPointF(p.I16(18), p.I16(20)));
    if (!box.normalized().isEmpty())
        o.region.addRect(box.normalized());
    return o;
}

// Carries out one WMF record. The parameters start after the 6-byte record header, and most calls
// keep them in reverse order, y before x and bottom before top. Each read is checked, so a record
// that is too short raises the damage error before it draws.
void PlayWmfRecord(Player& player, std::uint32_t function, const Params& p,
                   Unsupported& unsupported)
{
    DcState& dc = player.Dc();
    switch (function) {
    case 0x001E: // SaveDC
        player.Save();
        break;
    case 0x0127: // RestoreDC
        player.Restore(p.I16(0));
        break;
    case 0x0201: // SetBkColor
        dc.bkColor = ColorOf(p.U32(0));
        break;
    case 0x0102: // SetBkMode
        dc.bkOpaque = p.U16(0) == 2;
        break;
    case 0x0209: // SetTextColor
        dc.textColor = ColorOf(p.U32(0));
        break;
    case 0x012E: // SetTextAlign
        dc.textAlign = p.U16(0);
        break;
    case 0x0106: // SetPolyFillMode
        dc.fillRule = p.U16(0) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
        break;
    case 0x0103: // SetMapMode: a picture's mapping is its window into the target
    case 0x0104: // SetROP2
    case 0x0105: // SetRelAbs
    case 0x0107: // SetStretchBltMode
    case 0x0231: // SetMapperFlags
    case 0x0626: // Escape (comments)
    case 0x0035: // RealizePalette
    case 0x0234: // SelectPalette
        p.Need(0, 0);
        break;
    case 0x020B: // SetWindowOrg
        dc.windowOrg = WmfPointYX(p, 0);
        break;
    case 0x020C: // SetWindowExt
        dc.windowExt = WmfPointYX(p, 0);
        break;
    case 0x020D: // SetViewportOrg
        dc.viewportOrg = WmfPointYX(p, 0);
        break;
    case 0x020E: // SetViewportExt
        dc.viewportExt = WmfPointYX(p, 0);
        break;
    case 0x020F: // OffsetWindowOrg
        dc.windowOrg += WmfPointYX(p, 0);
        break;
    case 0x0211: // OffsetViewportOrg
        dc.viewportOrg += WmfPointYX(p, 0);
        break;
    case 0x0410:   // ScaleWindowExt: yDenom, yNum, xDenom, xNum
    case 0x0412: { // ScaleViewportExt
        const double yd = p.I16(0), yn = p.I16(2), xd = p.I16(4), xn = p.I16(6);
        QPointF& ext = function == 0x0410 ? dc.windowExt : dc.viewportExt;
        // A zero denominator leaves the extent as it is. Otherwise a width of 1000 with xNum 1 and
        // xDenom 2 becomes 500.
        if (xd && yd)
            ext = QPointF(ext.x() * xn / xd, ext.y() * yn / yd);
        break;
    }
    case 0x0214: // MoveTo
        player.MoveTo(WmfPointYX(p, 0));
        break;
    case 0x0213: // LineTo
        player.LineTo(WmfPointYX(p, 0));
        break;
    case 0x0415: // ExcludeClipRect
    case 0x0416: // IntersectClipRect
        player.ClipRect(WmfRectBRTL(p, 0), function == 0x0415);
        break;
    case 0x012C: { // SelectClipRegion
        player.SelectRegion(player.FindObject(p.U16(0)));
        break;
    }
    case 0x0418: // Ellipse
        player.Ellipse(WmfRectBRTL(p, 0));
        break;
    case 0x041B: // Rectangle
        player.Rect(WmfRectBRTL(p, 0));
        break;
    case 0x061C: // RoundRect: height, width, then the box
        player.Rect(WmfRectBRTL(p, 4), p.I16(2), p.I16(0));
        break;
    case 0x0817: // Arc: end, start, box
    case 0x081A: // Pie
    case 0x0830: // Chord
        player.Arc(WmfRectBRTL(p, 8), WmfPointYX(p, 4), WmfPointYX(p, 0),
                   function == 0x0817   ? 0
                   : function == 0x081A ? 2
                                        : 1);
        break;
    case 0x061D: { // PatBlt: rop, height, width, y, x
        const std::uint32_t rop = p.U32(0);
        player.PatBlt(QRectF(WmfPointYX(p, 8), QSizeF(p.I16(6), p.I16(4))), rop);
        break;
    }
    case 0x0324:   // Polygon
    case 0x0325: { // Polyline
        const std::uint32_t count = p.U16(0);
        player.Poly({WmfPoints(p, 2, count)}, function == 0x0324);
        break;
    }
    case 0x0538: { // PolyPolygon
        const std::uint32_t polys = p.U16(0);
        p.Need(2, std::uint64_t(polys) * 2);
        // The counts stand in front, the points of all polygons follow. For polygons of 4 and 3
        // points the counts are at 2 and 4, the first points at 6 and the next ones at 6 + 16 =
        // 22.
        std::size_t at = 2 + std::size_t(polys) * 2;
        std::vector<std::vector<QPointF>> all;
        for (std::uint32_t i = 0; i < polys; ++i) {
            const std::uint32_t count = p.U16(2 + i * 2);
            all.push_back(WmfPoints(p, at, count));
            at += std::size_t(count) * 4;
        }
        player.Poly(all, true);
        break;
    }
    case 0x0521: { // TextOut: count, string (padded), y, x
        const std::uint32_t count = p.U16(0);
        const auto text = p.Bytes(2, count);
        // The string is padded to an even length: 5 characters take 6 bytes and the position is
        // read at 8, while 4 characters take 4 and it is read at 6.
        const std::size_t at = 2 + ((count + 1) & ~1u);
        player.Text(WmfPointYX(p, at),
                    QString::fromLatin1(reinterpret_cast<const char*>(text.data()), count), {}, 0,
                    std::nullopt);
        break;
    }
    case 0x0A32: { // ExtTextOut: y, x, count, options, [rect], string, [dx]
        const QPointF at = WmfPointYX(p, 0);
        const std::int32_t count = p.I16(4);
        const std::uint32_t options = p.U16(6);
        std::size_t pos = 8;
        std::optional<QRectF> box;
        // The rectangle is stored only when an option needs it, to fill it or to clip to it, so
        // the string starts at 16 with it and at 8 without.
        if (options & 6) {
            box = QRectF(QPointF(p.I16(8), p.I16(10)), QPointF(p.I16(12), p.I16(14)));
            pos += 8;
        }
        // This must come before the cast below, which would turn -1 into a huge unsigned length.
        if (count < 0)
            Damaged("a text has a negative length");
        const auto text = p.Bytes(pos, std::uint64_t(count));
        pos += (std::size_t(count) + 1) & ~std::size_t(1);
        std::vector<double> dx;
        // The advances are optional and no field announces them: they are there if the record
        // still has room for one word per character. Otherwise dx stays empty and Text uses the
        // font's own spacing.
        if (p.Size() >= pos + std::size_t(count) * 2)
            for (std::int32_t i = 0; i < count; ++i)
                dx.push_back(p.I16(pos + std::size_t(i) * 2));
        player.Text(at, QString::fromLatin1(reinterpret_cast<const char*>(text.data()), count), dx,
                    options, box);
        break;
    }
    case 0x012D: { // SelectObject
        // An empty or unknown slot is ignored, and the pen, brush and font in use stay selected.
        if (const Object* o = player.FindObject(p.U16(0)))
            player.Select(*o);
        break;
    }
    case 0x01F0: // DeleteObject
        player.DeleteObject(p.U16(0));
        break;
    case 0x02FA: { // CreatePenIndirect: style, width (x, y), colour
        Object o;
        o.kind = Object::Pen;
        o.pen.style = p.U16(0);
        o.pen.width = p.I16(2);
        o.pen.color = ColorOf(p.U32(6));
        o.pen.null = (o.pen.style & 0xF) == 5;
        player.AddObject(std::move(o));
        break;
    }
    case 0x02FC: // CreateBrushIndirect: style, colour, hatch
        player.AddObject(BrushObject(p.U16(0), p.U32(2), p.U16(6)));
        break;
    case 0x0142: { // DibCreatePatternBrush: style, usage, DIB
        Object o;
        o.kind = Object::Brush;
        o.brush.kind = BrushState::Pattern;
        o.brush.color = Qt::gray;
        // For a record under 4 bytes the length becomes 0 instead of wrapping round, and Bytes
        // then reports the offset as damage.
        const auto dib = p.Bytes(4, p.Size() - std::min<std::size_t>(p.Size(), 4));
        // The checking pass skips decoding the bitmap but still creates the object, so that the
        // slot numbers come out the same in both passes.
        if (player.Drawing()) {
            try {
                o.brush.pattern = ComposeImage(ReadPackedDib(dib));
            } catch (const ComError& e) {
                // A damaged pattern of the file paints as the grey brush;
                // the rest of the picture still plays.
                qCDebug(lcMetafile) << "a pattern brush is grey:" << e.Description().c_str();
            }
        }
        player.AddObject(std::move(o));
        break;
    }
    case 0x02FB: { // CreateFontIndirect
        Object o;
        o.kind = Object::Font;
        // Makes sure that the fixed part is there and that p.Size() - 18 below cannot go under
        // zero. The face name may be shorter than its 32 bytes.
        p.Need(0, 18);
        o.font = FontOf(p.I16(0), p.I16(4), p.I16(8), p.U8(10), p.U8(11), p.U8(12),
                        WmfFaceName(p.Bytes(18, std::min<std::size_t>(32, p.Size() - 18))));
        player.AddObject(std::move(o));
        break;
    }
    case 0x06FF: // CreateRegion
        player.AddObject(WmfRegion(p));
        break;
    case 0x00F7:   // CreatePalette
    case 0x01F9: { // CreatePatternBrush
        // Objects not drawn still take their slot.
        Object o;
        o.kind = function == 0x01F9 ? Object::Brush : Object::Other;
        o.brush.color = Qt::gray;
        player.AddObject(std::move(o));
        unsupported.Add(function);
        break;
    }
    case 0x0F43: { // StretchDIB: rop, usage, srcH, srcW, ySrc, xSrc, h, w, y, x, DIB
        const QRectF source(p.I16(12), p.I16(10), p.I16(8), p.I16(6));
        const QRectF dest(WmfPointYX(p, 18), QSizeF(p.I16(16), p.I16(14)));
        const auto dib = p.Bytes(22, p.Size() - std::min<std::size_t>(p.Size(), 22));
        // A positive height at offset 8 of the bitmap header means that the rows run from the
        // bottom up, and the source rectangle is then counted from the bottom as well.
        const bool bottomUp = dib.size() >= 12 && std::int32_t(GetU32(dib.data() + 8)) > 0;
        player.Image(dest, dib, source, bottomUp);
        break;
    }
    case 0x0B41: // DibStretchBlt
        WmfStretchBlt(player, p, true);
        break;
    case 0x0940: // DibBitBlt
        WmfStretchBlt(player, p, false);
        break;
    default:
        unsupported.Add(function);
        break;
    }
}

MetafileInfo WmfInfo(const WmfLayout& layout, const QRectF& window)
{
    MetafileInfo info;
    info.format = 1;
    if (layout.placeable) {
        // The box is turned into inches and then into pixels at 96 per inch: 2880 units at 1440
        // per inch give 192. Without a placeable header no unit is known, and the window extent is
        // taken as pixels. Either way the sign, which only tells the direction, is dropped.
        info.width = std::int32_t(std::lround(std::abs(layout.box.width()) * 96 / layout.inch));
        info.height = std::int32_t(std::lround(std::abs(layout.box.height()) * 96 / layout.inch));
    } else {
        info.width = std::int32_t(std::abs(window.width()));
        info.height = std::int32_t(std::abs(window.height()));
    }
    return info;
}

// Plays (or, with no painter, checks) every record; answers the first window
// the records set.
QRectF PlayWmf(std::span<const std::uint8_t> bytes, QPainter* painter, const QRectF& target)
{
    const WmfLayout layout = ReadWmfHeader(bytes);
    // A picture's frame: the placeable box, else the window its records set.
    QRectF frame = layout.box;
    // A file without a placeable header is walked twice: this call with a null painter finds the
    // window, and since it has no painter it does not call itself again. Damage anywhere in such a
    // file is therefore found before anything is painted.
    if (!layout.placeable && painter)
        frame = PlayWmf(bytes, nullptr, target);
    // Without a usable frame, 1000 by 1000 units are assumed, which also keeps the window extent
    // from being zero.
    if (frame.width() == 0 || frame.height() == 0)
        frame = QRectF(0, 0, 1000, 1000);
    // Each object takes a record of at least 6 bytes.
    Player player(painter, QTransform(), std::min<std::size_t>(layout.objects, bytes.size() / 6));
    player.SetLogicalRegions();
    DcState& dc = player.Dc();
    // The frame is the window and the target rectangle the viewport. A frame 1000 units wide in a
    // target 200 pixels wide gives a scale of 0.2, until a record sets another window.
    dc.mapMode = MapAnisotropic;
    dc.windowOrg = frame.topLeft();
    dc.windowExt = QPointF(frame.width(), frame.height());
    dc.viewportOrg = target.topLeft();
    dc.viewportExt = QPointF(target.width(), target.height());
    std::optional<QPointF> windowOrg, windowExt;

    Unsupported unsupported("WMF", painter != nullptr);
    std::size_t at = layout.start;
    while (at < bytes.size()) {
        if (bytes.size() - at < 6)
            Damaged("a record is cut short");
        // The size is in 16-bit words and includes the header, so the smallest value, 3, is 6
        // bytes with no parameters. It is doubled in 64 bits because a large 32-bit value would
        // wrap round and pass the check.
        const std::uint64_t size = std::uint64_t(GetU32(bytes.data() + at)) * 2;
        const std::uint32_t function = GetU16(bytes.data() + at + 4);
        // A size below 6 must not get through: with 0 the loop would stand still for ever.
        if (size < 6 || size > bytes.size() - at)
            Damaged(size < 6 ? "a record has no size" : "a record runs past the end");
        // Function 0 ends the picture. A file whose last record ends exactly at its last byte is
        // accepted without it.
        if (function == 0)
            break;
        const Params params(bytes.data() + at + 6, std::size_t(size) - 6);
        // The first origin and the first extent count as the picture's frame; later ones belong to
        // parts of the drawing.
        if (!painter && function == 0x020B && !windowOrg)
            windowOrg = WmfPointYX(params, 0);
        if (!painter && function == 0x020C && !windowExt)
            windowExt = WmfPointYX(params, 0);
        PlayWmfRecord(player, function, params, unsupported);
        at += std::size_t(size);
    }
    if (!painter) {
        const QPointF o = windowOrg.value_or(QPointF());
        const QPointF e = windowExt.value_or(QPointF());
        return QRectF(o, QSizeF(e.x(), e.y()));
    }
    return {};
}

// --- EMF ---------------------------------------------------------------------

QPointF EmfPoint(const Params& p, std::size_t at)
{
    return QPointF(p.I32(at), p.I32(at + 4));
}
QRectF EmfRect(const Params& p, std::size_t at) // left, top, right, bottom
{
    return QRectF(QPointF(p.I32(at), p.I32(at + 4)), QPointF(p.I32(at + 8), p.I32(at + 12)));
}
std::vector<QPointF> EmfPoints(const Params& p, std::size_t at, std::uint64_t count, bool small)
{
    const std::uint64_t each = small ? 4 : 8;
    p.Need(at, count * each);
    std::vector<QPointF> points;
    points.reserve(std::size_t(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t o = at + std::size_t(i * each);
        points.push_back(small ? QPointF(p.I16(o), p.I16(o + 2)) : EmfPoint(p, o));
    }
    return points;
}
QTransform EmfXform(const Params& p, std::size_t at)
{
    const QTransform t(p.F32(at), p.F32(at + 4), p.F32(at + 8), p.F32(at + 12), p.F32(at + 16),
                       p.F32(at + 20));
    // A world transform with an infinite or NaN element is replaced by the identity, since a
    // single such value would spread through every point mapped with it.
    for (double v : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()})
        if (!std::isfinite(v))
            return QTransform();
    return t;
}

// A DIB given by offsets from the record's start, joined into a packed DIB.
std::vector<std::uint8_t> EmfDib(const Params& record, std::uint32_t offBmi, std::uint32_t cbBmi,
                                 std::uint32_t offBits, std::uint32_t cbBits)
{
    // Header and pixels may lie apart in the record, but ReadPackedDib takes them as one block.
    // Both ranges are checked by Bytes before anything is copied.
    const auto bmi = record.Bytes(offBmi, cbBmi);
    const auto bits = record.Bytes(offBits, cbBits);
    std::vector<std::uint8_t> dib(bmi.begin(), bmi.end());
    dib.insert(dib.end(), bits.begin(), bits.end());
    return dib;
}

// Stock objects have no slot in the table, so they are made when selected and copied into the
// state. An index not listed here stays Object::None, which Select ignores.
Object EmfStockObject(std::uint32_t index)
{
    Object o;
    switch (index) {
    case 0: // white, light grey, grey, dark grey, black brushes
    case 1:
    case 2:
    case 3:
    case 4: {
        static const int levels[] = {255, 192, 128, 64, 0};
        o.kind = Object::Brush;
        o.brush.color = QColor(levels[index], levels[index], levels[index]);
        break;
    }
    case 5:
        o.kind = Object::Brush;
        o.brush.kind = BrushState::Null;
        break;
    case 6:
    case 7:
        o.kind = Object::Pen;
        o.pen.color = index == 6 ? Qt::white : Qt::black;
        break;
    case 8:
        o.kind = Object::Pen;
        o.pen.null = true;
        break;
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 16:
    case 17:
        o.kind = Object::Font;
        o.font.family = index == 10 || index == 11 || index == 16 ? QStringLiteral("Monospace")
                                                                  : QStringLiteral("Sans Serif");
        break;
    default:
        break;
    }
    return o;
}

// Carries out one EMF record. Unlike in a WMF, the offsets count from the start of the record,
// since some fields hold offsets counted that way, and points are stored x before y. The 32-bit
// and 16-bit forms of a call share one branch.
void PlayEmfRecord(Player& player, std::uint32_t type, const Params& r, Unsupported& unsupported)
{
    // r spans the whole record; parameters start at 8.
    DcState& dc = player.Dc();
    switch (type) {
    case 2: // PolyBezier, Polygon, Polyline, PolyBezierTo, PolylineTo
    case 3:
    case 4:
    case 5:
    case 6:
    case 85: // and their 16-bit forms
    case 86:
    case 87:
    case 88:
    case 89: {
        const bool small = type >= 85;
        // Moves the 16-bit types 85 to 89 onto 2 to 6, so 86 is handled as 3, a polygon. Kinds 5
        // and 6 go on from the current position, and 2 and 5 are curves.
        const std::uint32_t kind = small ? type - 83 : type;
        const std::uint32_t count = r.U32(24);
        player.Poly({EmfPoints(r, 28, count, small)}, kind == 3, kind == 5 || kind == 6,
                    kind == 2 || kind == 5);
        break;
    }
    case 7: // PolyPolyline, PolyPolygon and their 16-bit forms
    case 8:
    case 90:
    case 91: {
        const bool small = type >= 90;
        const std::uint32_t polys = r.U32(24);
        const std::uint32_t total = r.U32(28);
        r.Need(32, std::uint64_t(polys) * 4);
        std::size_t at = 32 + std::size_t(polys) * 4;
        r.Need(at, std::uint64_t(total) * (small ? 4 : 8));
        std::vector<std::vector<QPointF>> all;
        std::uint64_t used = 0;
        for (std::uint32_t i = 0; i < polys; ++i) {
            const std::uint32_t count = r.U32(32 + std::size_t(i) * 4);
            // The sum is kept in 64 bits so that it cannot wrap round, and it is compared with the
            // total before the points are read. A record whose counts add up to less than the
            // total is accepted.
            used += count;
            if (used > total)
                Damaged("a poly-polygon's counts exceed its points");
            all.push_back(EmfPoints(r, at, count, small));
            at += std::size_t(count) * (small ? 4 : 8);
        }
        player.Poly(all, type == 8 || type == 91);
        break;
    }
    case 9: // SetWindowExtEx, SetWindowOrgEx, SetViewportExtEx, SetViewportOrgEx
        dc.windowExt = EmfPoint(r, 8);
        break;
    case 10:
        dc.windowOrg = EmfPoint(r, 8);
        break;
    case 11:
        dc.viewportExt = EmfPoint(r, 8);
        break;
    case 12:
        dc.viewportOrg = EmfPoint(r, 8);
        break;
    case 31: // ScaleViewportExtEx, ScaleWindowExtEx: xNum, xDenom, yNum, yDenom
    case 32: {
        const double xn = r.I32(8), xd = r.I32(12), yn = r.I32(16), yd = r.I32(20);
        QPointF& ext = type == 32 ? dc.windowExt : dc.viewportExt;
        if (xd && yd)
            ext = QPointF(ext.x() * xn / xd, ext.y() * yn / yd);
        break;
    }
    case 17: // SetMapMode
        // An unknown mode is ignored and the mapping in force stays.
        if (const std::uint32_t mode = r.U32(8); mode >= MapText && mode <= MapAnisotropic)
            dc.mapMode = std::int32_t(mode);
        break;
    case 18: // SetBkMode
        dc.bkOpaque = r.U32(8) == 2;
        break;
    case 19: // SetPolyFillMode
        dc.fillRule = r.U32(8) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
        break;
    case 22: // SetTextAlign
        dc.textAlign = r.U32(8);
        break;
    case 24: // SetTextColor
        dc.textColor = ColorOf(r.U32(8));
        break;
    case 25: // SetBkColor
        dc.bkColor = ColorOf(r.U32(8));
        break;
    case 27: // MoveToEx
        player.MoveTo(EmfPoint(r, 8));
        break;
    case 54: // LineTo
        player.LineTo(EmfPoint(r, 8));
        break;
    case 29: // ExcludeClipRect, IntersectClipRect
    case 30:
        player.ClipRect(EmfRect(r, 8), type == 29);
        break;
    case 33: // SaveDC
        player.Save();
        break;
    case 34: // RestoreDC
        player.Restore(r.I32(8));
        break;
    case 35: // SetWorldTransform
        dc.world = EmfXform(r, 8);
        break;
    case 36: { // ModifyWorldTransform
        const QTransform x = EmfXform(r, 8);
        // Since Qt applies the left factor first, mode 2 puts the new transform before the
        // existing one and mode 3 after it. Mode 1 goes back to the identity and 4 replaces the
        // transform; other values change nothing.
        switch (r.U32(32)) {
        case 1:
            dc.world = QTransform();
            break;
        case 2:
            dc.world = x * dc.world;
            break;
        case 3:
            dc.world = dc.world * x;
            break;
        case 4:
            dc.world = x;
            break;
        }
        break;
    }
    case 37: { // SelectObject
        const std::uint32_t index = r.U32(8);
        // The top bit marks a stock object: 0x80000005 is the null brush, while 5 is slot 5 of the
        // table.
        if (index & 0x80000000u)
            player.Select(EmfStockObject(index & 0x7FFFFFFFu));
        else if (const Object* o = player.FindObject(index))
            player.Select(*o);
        break;
    }
    case 40: // DeleteObject
        player.DeleteObject(r.U32(8));
        break;
    case 38: { // CreatePen: index, style, width (x, y), colour
        Object o;
        o.kind = Object::Pen;
        o.pen.style = r.U32(12);
        o.pen.width = r.I32(16);
        o.pen.color = ColorOf(r.U32(24));
        o.pen.null = (o.pen.style & 0xF) == 5;
        player.PutObject(r.U32(8), std::move(o));
        break;
    }
    case 95: { // ExtCreatePen: index, bitmap offsets, style, width, brush style, colour
        Object o;
        o.kind = Object::Pen;
        o.pen.style = r.U32(28);
        o.pen.width = r.U32(32) > 0x7FFFFFFF ? 0 : r.U32(32);
        o.pen.color = ColorOf(r.U32(40));
        o.pen.null = (o.pen.style & 0xF) == 5 || r.U32(36) == 1;
        // Without this bit the pen is cosmetic, and a width of 0 makes MakePen draw it one pixel
        // wide.
        if (!(o.pen.style & 0x10000)) // cosmetic
            o.pen.width = 0;
        player.PutObject(r.U32(8), std::move(o));
        break;
    }
    case 39: // CreateBrushIndirect: index, style, colour, hatch
        player.PutObject(r.U32(8), BrushObject(r.U32(12), r.U32(16), r.U32(20)));
        break;
    case 94: { // CreateDibPatternBrushPt: index, usage, offBmi, cbBmi, offBits, cbBits
        Object o;
        o.kind = Object::Brush;
        o.brush.kind = BrushState::Pattern;
        o.brush.color = Qt::gray;
        // The ranges are read in the checking pass too, so an offset outside the record is
        // reported when the file is loaded; the decoding below waits for a real play.
        const auto dib = EmfDib(r, r.U32(16), r.U32(20), r.U32(24), r.U32(28));
        if (player.Drawing()) {
            try {
                o.brush.pattern = ComposeImage(ReadPackedDib(dib));
            } catch (const ComError& e) {
                // A damaged pattern of the file paints as the grey brush;
                // the rest of the picture still plays.
                qCDebug(lcMetafile) << "a pattern brush is grey:" << e.Description().c_str();
            }
        }
        player.PutObject(r.U32(8), std::move(o));
        break;
    }
    case 82: { // ExtCreateFontIndirectW: index, LOGFONTW
        Object o;
        o.kind = Object::Font;
        // The font description takes 92 bytes from offset 12: 28 of numbers and flags, then 64 for
        // the name, which is 32 characters of 16 bits. The name ends at its first zero character,
        // or fills the field.
        r.Need(12, 92);
        const auto face = r.Bytes(12 + 28, 64);
        QString family;
        for (std::size_t i = 0; i < 64; i += 2) {
            const char16_t c = char16_t(GetU16(face.data() + i));
            if (!c)
                break;
            family.append(QChar(c));
        }
        o.font = FontOf(r.I32(12), r.I32(20), r.I32(28), r.U8(32), r.U8(33), r.U8(34),
                        std::move(family));
        player.PutObject(r.U32(8), std::move(o));
        break;
    }
    case 42: // Ellipse
        player.Ellipse(EmfRect(r, 8));
        break;
    case 43: // Rectangle
        player.Rect(EmfRect(r, 8));
        break;
    case 44: // RoundRect
        player.Rect(EmfRect(r, 8), r.I32(24), r.I32(28));
        break;
    case 45: // Arc, Chord, Pie, ArcTo
    case 46:
    case 47:
    case 55:
        player.Arc(EmfRect(r, 8), EmfPoint(r, 24), EmfPoint(r, 32),
                   type == 46   ? 1
                   : type == 47 ? 2
                   : type == 55 ? 3
                                : 0);
        break;
    case 59:
        player.BeginPath();
        break;
    case 60:
        player.EndPath();
        break;
    case 61:
        player.CloseFigure();
        break;
    case 62: // FillPath, StrokeAndFillPath, StrokePath
    case 63:
    case 64:
        // Type 62 fills, 64 strokes and 63 does both, so each flag is ruled out by one type alone.
        player.DrawPathBracket(type != 64, type != 62);
        break;
    case 68:
        player.AbortPath();
        break;
    case 67: // SelectClipPath
        player.ClipToPath(r.U32(8));
        break;
    case 75: { // ExtSelectClipRgn: size, mode, RGNDATA
        const std::uint32_t size = r.U32(8), mode = r.U32(12);
        QPainterPath region;
        // Less than a region header means that no region is given. The path then stays empty, and
        // with mode 5 the clip is removed.
        if (size >= 32) {
            const std::uint32_t count = r.U32(16 + 8);
            r.Need(16 + 32, std::uint64_t(count) * 16);
            // The count must fit both the record, as checked above, and the size that the region
            // data claims: two rectangles need 32 + 2 * 16 = 64 bytes.
            if (std::uint64_t(count) * 16 + 32 > size)
                Damaged("a region's rectangles exceed its size");
            for (std::uint32_t i = 0; i < count; ++i)
                region.addRect(EmfRect(r, 48 + std::size_t(i) * 16).normalized());
            region = region.simplified();
        }
        player.SetClipDevice(region, mode);
        break;
    }
    case 81: { // StretchDIBits
        const QPointF at = EmfPoint(r, 24);
        const QRectF source(r.I32(32), r.I32(36), r.I32(40), r.I32(44));
        const auto dib = EmfDib(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60));
        const QRectF dest(at, QSizeF(r.I32(72), r.I32(76)));
        const bool bottomUp = dib.size() >= 12 && std::int32_t(GetU32(dib.data() + 8)) > 0;
        player.Image(dest, dib, source, bottomUp);
        break;
    }
    case 80: { // SetDIBitsToDevice: the source's size drawn unscaled
        const QSizeF size(r.I32(40), r.I32(44));
        const auto dib = EmfDib(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60));
        const bool bottomUp = dib.size() >= 12 && std::int32_t(GetU32(dib.data() + 8)) > 0;
        player.Image(QRectF(EmfPoint(r, 24), size), dib, QRectF(EmfPoint(r, 32), size), bottomUp);
        break;
    }
    case 76: // BitBlt, StretchBlt
    case 77: {
        const QRectF dest(EmfPoint(r, 24), QSizeF(r.I32(32), r.I32(36)));
        const std::uint32_t rop = r.U32(40);
        const QPointF src = EmfPoint(r, 44);
        const std::uint32_t offBmi = r.U32(84), cbBmi = r.U32(88), offBits = r.U32(92),
                            cbBits = r.U32(96);
        // Without a bitmap there is no source, and the record is a plain fill of the destination.
        if (cbBmi == 0) {
            player.PatBlt(dest, rop);
            break;
        }
        QSizeF srcSize = dest.size();
        // Only the stretching record has the source size at 100. Reading it for type 76 could run
        // past the end of a valid record.
        if (type == 77)
            srcSize = QSizeF(r.I32(100), r.I32(104));
        player.Image(dest, EmfDib(r, offBmi, cbBmi, offBits, cbBits), QRectF(src, srcSize), false);
        break;
    }
    case 83: // ExtTextOutA, ExtTextOutW
    case 84: {
        // bounds, graphics mode, scales, then EMRTEXT: reference, count,
        // string offset, options, rectangle, dx offset.
        const QPointF at = EmfPoint(r, 36);
        const std::uint32_t count = r.U32(44), offString = r.U32(48), options = r.U32(52);
        const QRectF box = EmfRect(r, 56);
        const std::uint32_t offDx = r.U32(72);
        QString text;
        if (type == 84) {
            // The characters are checked against the record before the string is resized, which
            // bounds the count.
            const auto chars = r.Bytes(offString, std::uint64_t(count) * 2);
            text.resize(qsizetype(count));
            for (std::uint32_t i = 0; i < count; ++i)
                text[qsizetype(i)] = QChar(char16_t(GetU16(chars.data() + std::size_t(i) * 2)));
        } else {
            const auto chars = r.Bytes(offString, count);
            text =
                QString::fromLatin1(reinterpret_cast<const char*>(chars.data()), qsizetype(count));
        }
        std::vector<double> dx;
        // Advances that are missing or do not fit in the record are no damage: dx stays empty and
        // the font's own spacing is used.
        if (offDx && offDx < r.Size() && r.Size() - offDx >= std::uint64_t(count) * 4)
            for (std::uint32_t i = 0; i < count; ++i)
                dx.push_back(r.I32(offDx + std::size_t(i) * 4));
        player.Text(at, text, dx, options,
                    box.normalized().isEmpty() ? std::optional<QRectF>() : box);
        break;
    }
    case 13:  // SetBrushOrgEx
    case 16:  // SetMapperFlags
    case 20:  // SetROP2
    case 21:  // SetStretchBltMode
    case 23:  // SetColorAdjustment
    case 48:  // SelectPalette
    case 49:  // CreatePalette (no drawing of its own)
    case 50:  // SetPaletteEntries
    case 51:  // ResizePalette
    case 52:  // RealizePalette
    case 57:  // SetArcDirection
    case 58:  // SetMiterLimit
    case 70:  // GdiComment
    case 98:  // SetICMMode
    case 115: // SetLayout
        // A palette is never drawn with, but it takes its slot, replacing an object that was there
        // before. Selecting it changes nothing.
        if (type == 49)
            player.PutObject(r.U32(8), Object{Object::Other, {}, {}, {}, {}});
        break;
    default:
        unsupported.Add(type);
        break;
    }
}

struct EmfLayout
{
    QRectF bounds; // device units, inclusive corners
    // The picture's frame in device pixels, which PlayEmf fits to the target.
    QRectF frameDevice;
    double pixelsPerMm = 96 / 25.4;
    std::uint32_t handles = 0;
    std::int32_t width = 0, height = 0;
};

// A size in whole pixels that an int holds.
std::int32_t ClampedPixels(double extent)
{
    // Corners at the two ends of the 32-bit range give an extent of 4294967296, which no int32
    // holds. The conversion would be undefined, so the value stops at 2147483647 first.
    return std::int32_t(
        std::min(std::abs(extent), double(std::numeric_limits<std::int32_t>::max())));
}

EmfLayout ReadEmfHeader(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < EmfHeaderMin)
        Damaged("the header is short");
    const std::uint32_t size = GetU32(bytes.data() + 4);
    if (size < EmfHeaderMin || size > bytes.size())
        Damaged("the header's size is wrong");
    const Params h(bytes.data(), size);
    EmfLayout layout;
    // Inclusive corners, kept in doubles: any two 32-bit corners give a size
    // that a 32-bit rectangle could not hold.
    const double left = h.I32(8), top = h.I32(12), right = h.I32(16), bottom = h.I32(20);
    // The corners are inclusive, hence the + 1: from 0 to 99 is 100 units wide.
    layout.bounds = QRectF(left, top, right - left + 1, bottom - top + 1);
    const QRectF frame(QPointF(h.I32(24), h.I32(28)), QPointF(h.I32(32), h.I32(36)));
    layout.handles = h.U16(48);
    const double devX = h.I32(72), devY = h.I32(76), mmX = h.I32(80), mmY = h.I32(84);
    // The resolution comes from the reference device's size in pixels and millimetres: 1920 pixels
    // over 480 mm are 4 pixels per mm. If one of the four values is zero or negative, 96 pixels
    // per inch are assumed.
    const bool reference = devX > 0 && devY > 0 && mmX > 0 && mmY > 0;
    const double ppmX = reference ? devX / mmX : 96 / 25.4;
    const double ppmY = reference ? devY / mmY : 96 / 25.4;
    layout.pixelsPerMm = ppmX;
    if (frame.width() > 0 && frame.height() > 0) {
        // The frame is in hundredths of a millimetre, so it is divided by 100 before the
        // resolution is applied. The reported size goes through inches instead and does not depend
        // on the device: 5080 / 2540 * 96 = 192.
        layout.frameDevice = QRectF(frame.left() / 100 * ppmX, frame.top() / 100 * ppmY,
                                    frame.width() / 100 * ppmX, frame.height() / 100 * ppmY);
        layout.width = std::int32_t(std::lround(frame.width() / 2540 * 96));
        layout.height = std::int32_t(std::lround(frame.height() / 2540 * 96));
    } else {
        layout.frameDevice = layout.bounds;
        layout.width = ClampedPixels(layout.bounds.width());
        layout.height = ClampedPixels(layout.bounds.height());
    }
    return layout;
}

void PlayEmf(std::span<const std::uint8_t> bytes, QPainter* painter, const QRectF& target)
{
    const EmfLayout layout = ReadEmfHeader(bytes);
    QTransform toTarget;
    const QRectF f = layout.frameDevice;
    // Moves the frame's corner to the origin, scales it to the target's size and moves it to the
    // target's place. With a frame from 50, 100 wide, and a target from 10, 200 wide, x = 100 goes
    // to 50, 100 and then 110. A frame without an area leaves the identity.
    if (f.width() != 0 && f.height() != 0)
        toTarget = QTransform::fromTranslate(-f.left(), -f.top()) *
                   QTransform::fromScale(target.width() / f.width(), target.height() / f.height()) *
                   QTransform::fromTranslate(target.left(), target.top());
    // Every object takes a record of at least 8 bytes.
    Player player(painter, toTarget, std::min<std::size_t>(layout.handles, bytes.size() / 8));
    player.SetPixelsPerMm(layout.pixelsPerMm);

    Unsupported unsupported("EMF", painter != nullptr);
    // The header is itself the first record, so the walk starts after it, at the size it states.
    std::size_t at = GetU32(bytes.data() + 4);
    while (at < bytes.size()) {
        if (bytes.size() - at < 8)
            Damaged("a record is cut short");
        const std::uint32_t type = GetU32(bytes.data() + at);
        const std::uint32_t size = GetU32(bytes.data() + at + 4);
        // Sizes are in bytes here, not in words as in a WMF, and include the 8 bytes of type and
        // size. A smaller value could keep the loop from moving on.
        if (size < 8 || size > bytes.size() - at)
            Damaged(size < 8 ? "a record has no size" : "a record runs past the end");
        if (type == 14) // EOF
            break;
        PlayEmfRecord(player, type, Params(bytes.data() + at, size), unsupported);
        at += size;
    }
}

} // namespace

// Tells the format and size, and checks the file by playing it without a painter; the 100 by 100
// target has no effect on the result. The length of 44 is tested first because the signature is
// read at offset 40. Damage leaves as an exception, unlike bytes of neither format, which give a
// default MetafileInfo.
MetafileInfo ReadMetafileInfo(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() >= 44 && GetU32(bytes.data()) == 1 &&
        GetU32(bytes.data() + 40) == EmfSignature) {
        PlayEmf(bytes, nullptr, QRectF(0, 0, 100, 100));
        const EmfLayout layout = ReadEmfHeader(bytes);
        // A picture that rounds to nothing still reports one pixel, so that 0 can mean an empty
        // graphic.
        return {2, std::max(1, layout.width), std::max(1, layout.height)};
    }
    if (LooksLikeWmf(bytes)) {
        const WmfLayout layout = ReadWmfHeader(bytes);
        const QRectF window = PlayWmf(bytes, nullptr, QRectF(0, 0, 100, 100));
        MetafileInfo info = WmfInfo(layout, window);
        info.width = std::max(1, info.width);
        info.height = std::max(1, info.height);
        return info;
    }
    return {};
}

// Bytes of neither format draw nothing. An error ends the play without reaching the caller, and
// earlier records stay painted. A record's fields are read before its drawing starts, so the error
// does not leave a painter state saved by Begin behind.
void PlayMetafile(std::span<const std::uint8_t> bytes, QPainter& painter, const QRectF& target)
{
    try {
        if (bytes.size() >= 44 && GetU32(bytes.data()) == 1 &&
            GetU32(bytes.data() + 40) == EmfSignature)
            PlayEmf(bytes, &painter, target);
        else if (LooksLikeWmf(bytes))
            PlayWmf(bytes, &painter, target);
    } catch (const ComError& e) {
        qCDebug(lcMetafile) << "the play ends:" << e.Description().c_str();
    }
}

} // namespace mzrImage
