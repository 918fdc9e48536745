#pragma once
// Drawing texts, curved texts and group names as filled glyph outlines, and
// the five effects around and inside any object's output. Used by the
// renderer (Renderer.h); everything is in device pixels.
//
// Texts: a run's font size is its height times the pixels its reference
// length takes at the device's resolution, times the text's scale. With
// auto-fit, the reference length takes the largest size (in quarter device
// pixels) at which every line fits the frame, times the scale. Lines wrap at
// the frame's width when word wrap is on; paragraphs align left, centred or
// right, and the lines as a whole to the top, middle or bottom. Letters that
// the run's font lacks are drawn with a font that has them.
#include "engine/Renderer.h"

#include <QImage>
#include <QRect>

namespace mzrImage {

// Device pixels per inch to size physical lengths with when the mapping has
// none (abstract units): a screen's.
constexpr double FallbackPixelsPerInch = 96.0;

// One colour through an object's colour transform (null: as it is).
QColor ConvertedColor(COLORREF color, icm::ColorTransform* transform);

// The shapes of a text object (one per colour) in its device frame.
RenderShapes TextShapes(IUnknown* text, const TMzrFrame& device, double pixelsPerInch,
                        icm::ColorTransform* transform);

// Whether the text fits width x height device pixels with font size 1.0 at
// `pixels` (wrapped at the width when its word wrap is on).
bool TextFits(IUnknown* text, double width, double height, double pixels);
// The size auto-fit gives font size 1.0 in width x height device pixels: the
// largest multiple of a quarter pixel at which the text fits (a quarter
// pixel when none does), before the text's scale.
double AutoFitPixels(IUnknown* text, double width, double height);

// A curved text along the upper arc of the ellipse in its frame, letters
// standing on the arc, spaced by its kerning and placed by its alignment.
RenderShapes CurvedTextShapes(IUnknown* text, const TMzrFrame& device, double pixelsPerInch,
                              icm::ColorTransform* transform);

// Group names in rows (caption, then the row's names) or in columns
// (caption above its names), shrunk to fit the frame by their scale rule.
RenderShapes GroupNamesShapes(IUnknown* names, const TMzrFrame& device, double pixelsPerInch,
                              icm::ColorTransform* transform);

// The effects of an object whose output covers `alpha` (premultiplied ARGB32
// whose top left pixel is `origin` in device pixels): the pictures to draw
// before the object (shadows, glows, outlines) and after it (inner glows,
// bevels), each a device-aligned picture.
struct EffectPictures
{
    std::vector<RenderPicture> under;
    std::vector<RenderPicture> over;
};
// How far beyond the object's output its effects reach, in device pixels.
double EffectReach(IUnknown* object, double pixelsPerInch);
EffectPictures DrawEffects(IUnknown* object, const QImage& output, QPoint origin,
                           double pixelsPerInch, icm::ColorTransform* transform);

} // namespace mzrImage
