#pragma once
// The renderer: draws design objects (a page, a group, any single kind) through
// a frame mapping, object by object in drawing order, asking the program's
// colour callback before each object and converting that object's colours
// with the transform it gives.
//
// What an object draws is handed to a sink as pictures (pixels at the device's
// resolution, resampled once with the high-quality resampler) and shapes
// (filled paths). The painter sink draws them onto a QPainter (screen,
// printer, image); the page display list (PageDisplayList.h) keeps them for
// the PDF output. So both come from the same walk.
//
// Kinds: image holes and labeled holders draw their content placed by their
// fit mode (fit, fill, stretch) and clipped to their frame; bitmap render
// objects their bitmap's crop window with fixed aspect, mask and background;
// fills a colour or a linear gradient with opacity; barcodes their bars at the
// device's resolution; composites nothing themselves (their objects follow,
// turned and placed by the composite); texts, curved texts and group names
// their letters as outlines (TextRender.h). An object with effects has them
// drawn around it (shadows, glows, outlines) and over it (inner glows,
// bevels) at the device's resolution.
#include "engine/DesignObject.h"
#include "engine/RenderIcm.h"

#include <QBrush>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QPainter;

namespace mzrImage {

struct AheadPictures;
class CaptureSink;

// Pixels to put into a device frame. The frame (unit 0) is the object's; the
// pixels cover `placed` and are cut to `clip`, both in the frame's own
// coordinates: origin at the frame's centre, axes turned with the frame. The
// pixels are exactly the device size of `placed`.
struct RenderPicture
{
    TMzrFrame frame;
    QRectF placed;
    QRectF clip;
    // RGB888, or ARGB32 where parts are transparent.
    QImage pixels;
    // The same for pictures made the same way from the same source pixels
    // (set, where no colour callback converts objects, for the pictures of
    // bitmap render objects drawn without effects); empty otherwise.
    std::string key;
    // No mask, transparent colour or hole's mask (as NeedsPixels is asked).
    bool opaque = false;
    // No pixels: the sink said it has what to show here (NeedsPixels).
    bool withoutPixels = false;
};

// Filled paths in a device frame's own coordinates (as for pictures).
struct RenderShape
{
    QPainterPath path;
    // A solid colour or a linear gradient, colours already converted.
    QBrush brush;
    double opacity = 1.0;
};

struct RenderShapes
{
    TMzrFrame frame;
    // Smoothed edges (letters); else smoothed only when the frame is turned.
    bool smooth = false;
    std::vector<RenderShape> shapes;
};

// Where the renderer's output goes.
class RenderSink
{
public:
    virtual ~RenderSink() = default;
    // Before the output of one object (its frame in device units).
    virtual void BeginObject(IImage* object, const TMzrFrame& frame) = 0;
    virtual void Picture(const RenderPicture& picture) = 0;
    virtual void Shapes(const RenderShapes& shapes) = 0;
    // Asked before the pixels of a bitmap render object's picture drawn
    // without effects are made, with its placement, key and opacity and no
    // pixels: false when the sink has what to show there (the object's own
    // source, or the pixels of an earlier picture of the same key), and
    // Picture is then given the placement with withoutPixels.
    virtual bool NeedsPixels(IImage* object, const RenderPicture& placement)
    {
        (void)object;
        (void)placement;
        return true;
    }
};

// An object that could not be drawn: its position in drawing order, the
// object and the failure (the callback's or the object's own).
struct RenderFailure
{
    int index = 0;
    ComPtr<IImage> object;
    HRESULT hr = S_OK;
    std::string description;
};

class Renderer
{
public:
    // painter: what the callback is given (may be null for a display list);
    // callback: may be null (everything drawn as it is).
    Renderer(RenderSink& sink, QPainter* painter, IRenderIcmCallback* callback);

    // Draws the object in `frame` (in the mapping's units). An object that
    // fails is left out and recorded; the others are drawn. Objects wholly
    // outside every visible frame (in the mapping's units, as `frame`) are
    // left out, neither asked of the callback nor drawn; no list, or one
    // without a frame of some size, shows everything. Throws nothing but
    // std::bad_alloc; answers S_OK or the first failure.
    HRESULT Draw(IImage* object, const FrameMapping& mapping, const TMzrFrame& frame,
                 const FrameList* visible = nullptr, std::int32_t mode = 0);

    const std::vector<RenderFailure>& Failures() const { return m_Failures; }
    // Objects asked of the callback, in drawing order.
    int ObjectsDrawn() const { return m_Index; }

private:
    void DrawItems(IImage* object, const FrameMapping& mapping, const TMzrFrame& frame,
                   const FrameList* visible, std::int32_t mode);
    void DrawObject(IImage* object, const TMzrFrame& device);
    // owner: the object whose effects count (a holder's for its content).
    void DrawLeaf(IImage* object, const TMzrFrame& device, const QRectF* clip, IImage* owner);
    void DrawOutput(IImage* object, const TMzrFrame& device, const QRectF* clip,
                    icm::ColorTransform* transform, RenderSink& sink);
    void DrawWithEffects(IImage* object, const TMzrFrame& device, const CaptureSink& capture,
                         icm::ColorTransform* transform);
    // The picture at the placement with the pixels made for the key earlier
    // in this drawing; false when there are none.
    bool TakeMade(const std::string& key, RenderPicture placement, RenderPicture& picture);
    // Makes the pictures of the items' bitmap render objects ahead, together.
    std::shared_ptr<AheadPictures> PrepareAhead(IPageItem* items, std::int32_t count);

    RenderSink& m_Sink;
    QPainter* m_Painter;
    IRenderIcmCallback* m_Callback;
    std::vector<RenderFailure> m_Failures;
    int m_Index = 0;
    double m_PixelsPerInch = 0;
    // The mask of the holder whose content is drawn (null for none).
    QImage m_HoleMask;
    // The visible frames in device pixels; none: everything shows.
    std::vector<TMzrFrame> m_Visible;
    // The pictures made ahead for the items being drawn, in drawing order.
    std::shared_ptr<AheadPictures> m_Ahead;
    // The pixels of the keyed pictures handed to the sink that are shown
    // again in this drawing (those keys), by key: the later ones take them
    // rather than being made again.
    std::set<std::string> m_ShownAgain;
    std::map<std::string, QImage> m_Made;
};

// The sink that paints onto a QPainter whose coordinates are device pixels.
class PainterSink : public RenderSink
{
public:
    explicit PainterSink(QPainter& painter) : m_Painter(painter) {}
    void BeginObject(IImage*, const TMzrFrame&) override {}
    void Picture(const RenderPicture& picture) override;
    void Shapes(const RenderShapes& shapes) override;

private:
    QPainter& m_Painter;
};

// Draws with a painter sink, cut to the visible frames; the callback's and
// objects' failures end as the answer (see Renderer::Draw), and in
// `failures` when given.
HRESULT RenderToPainter(QPainter* painter, IImage* object, const FrameMapping& mapping,
                        const TMzrFrame& frame, const FrameList* visible, std::int32_t mode,
                        IRenderIcmCallback* callback,
                        std::vector<RenderFailure>* failures = nullptr);

// The natural size of an object's content in a holder, for fitting: a bitmap
// render object's crop window (CropPlacement.h) in pixels, another object's
// own size. Nothing (0 x 0) for an object without a size.
FrameSize ContentSize(IImage* content);

// The frame that content of the given size takes in `frame` by a fit mode:
// fit inside, cover (fill) or stretch. Same centre and rotation.
TMzrFrame FitContent(const TMzrFrame& frame, const FrameSize& content, std::int32_t fitMode);

} // namespace mzrImage
