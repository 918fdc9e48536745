#pragma once
// Colour management while the engine draws: the program's callback, which the
// renderer asks before each object it draws, and the drawing interface that
// takes it.
#include "engine/FrameMapping.h"
#include "engine/RenderTarget.h"
#include "platform/com/Unknown.h"
#include "platform/icm/ColorTransform.h"

#include <cstdint>
#include <memory>

class QPainter;

namespace mzrImage {

// The program's side. No IUnknown part: the renderer holds it only during one
// draw.
struct IRenderIcmCallback
{
    // Called with the painter and the engine object about to be drawn; a
    // failure is that object's failure.
    virtual HRESULT OnRenderIcm(QPainter* painter, IUnknown* source) = 0;
    // The conversion the last OnRenderIcm chose for the object's pixels
    // (sRGB-encoded 8-bit RGB in, the device's out); null draws them as they
    // are.
    virtual std::shared_ptr<icm::ColorTransform> IcmTransform(icm::PixelFormat format) = 0;

protected:
    ~IRenderIcmCallback() = default;
};

// Offered by engine objects that can draw with a colour-management callback.
struct IRenderWithIcm : IUnknown
{
    static constexpr IID iid = Guid("B76EA64E-9725-4FBB-BDD9-095B4C0E9BD6");

    // Draws onto the painter through the mapping: the frame, the visible
    // frames and the mode are the page drawing's. With a callback, it is
    // asked before each object and its transform applied to the object's
    // pixels; without one everything is drawn as it is.
    virtual HRESULT DrawWithIcm(QPainter* painter, const FrameMapping& mapping,
                                const TMzrFrame& frame, const FrameList& visible, std::int32_t mode,
                                IRenderIcmCallback* callback) = 0;
};

// The render object that wraps a bitmap in a page; the colour callback tells
// it from other objects (it carries the job's colour-space attribute).
struct IBitmapRenderObject : IUnknown
{
    static constexpr IID iid = Guid("305D0C87-B6B2-11D0-B5D8-A0332E90214F");
};

} // namespace mzrImage
