#pragma once
// The state of an engine bitmap as the codecs and pixel operations see it.
#include "platform/types.h"

#include <QImage>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <string>

namespace mzrImage {

// Told, now and then during a long piece of work, the fraction (0..1) of it
// done; empty when nobody listens.
using WorkProgress = std::function<void(double)>;

// The progress of a part of a piece of work, [from, to] of the whole, told to
// the whole's progress; empty when that is.
inline WorkProgress PartOf(const WorkProgress& progress, double from, double to)
{
    if (!progress)
        return {};
    return [progress, from, to](double part) { progress(from + (to - from) * part); };
}

struct BitmapData
{
    // Format_RGB888, or null for an empty bitmap.
    QImage rgb;
    // Null, or Format_Grayscale8 of rgb's size: 255 = shown, 0 = transparent.
    QImage alpha;
    // A colour shown as transparent, 0xFFFFFFFF for none.
    COLORREF transparent = 0xFFFFFFFF;
    double dpiX = 96;
    double dpiY = 96;
    // The picture's extent in rgb's pixels, as a reduced decode gives it: a
    // JPEG scaled in the DCT or a TIFF reduced by blocks covers side * scale
    // pixels, its last column or row standing for part of one. Empty (or
    // rgb's size) when every pixel is whole. Resampling such a picture maps
    // onto this extent (ResampleImage); a bitmap's own picture has whole
    // pixels.
    QSizeF extent;
    // What the decoder said of damaged data it read past (libjpeg's warning,
    // "Corrupt JPEG data: ..."); empty for a file read cleanly. The picture
    // is what could be read.
    std::string damage;

    bool IsEmpty() const { return rgb.isNull(); }
    bool HasTransparentColor() const { return transparent != 0xFFFFFFFF; }
    bool HasPartialEdge() const;
};

// The last column or row of a picture of this size and extent (as
// BitmapData::extent) stands for part of a pixel.
inline bool IsPartialEdge(QSizeF extent, QSize size)
{
    return !extent.isEmpty() && (extent.width() < size.width() || extent.height() < size.height());
}

inline bool BitmapData::HasPartialEdge() const
{
    return IsPartialEdge(extent, rgb.size());
}

// The grey level of an RGB pixel (Rec. 601 weights).
inline std::uint8_t Luma(const std::uint8_t* p)
{
    return std::uint8_t((p[0] * 77 + p[1] * 150 + p[2] * 29 + 128) >> 8);
}

// Pixels an image of a given size may have at most, whatever its header says.
constexpr std::int64_t MaxBitmapPixels = std::int64_t(1) << 28;
// The side of a picture may be at most this.
constexpr std::int32_t MaxBitmapSide = 1 << 17;

// Throws ComError E_OUTOFMEMORY (with a text) when a picture of this size
// may not be made, E_INVALIDARG when a side is below 1.
void CheckBitmapSize(std::int64_t width, std::int64_t height);

// A new RGB888 image of the size (checked), uninitialised. A large one
// takes a buffer a picture let go of before (its pages already there), and
// its buffer is kept for the next when its last copy goes.
QImage NewRgbImage(std::int32_t width, std::int32_t height);
// A new Grayscale8 image of the size (checked), uninitialised, as NewRgbImage.
QImage NewGreyImage(std::int32_t width, std::int32_t height);
// A new image of the size (checked) and format, uninitialised, as
// NewRgbImage: a page drawn at print resolution, say, whose fresh pages
// would otherwise cost a fault each as it is first painted.
QImage NewImageOf(std::int32_t width, std::int32_t height, QImage::Format format);

// The picture with mask and transparent colour applied: RGB888 when there is
// neither, else ARGB32.
QImage ComposeImage(const BitmapData& data);

// The alpha of an image as Grayscale8.
QImage AlphaOf(const QImage& image);

// The alpha with the transparent colour applied; null when neither is there.
QImage EffectiveAlpha(const BitmapData& data);

// The data of any image: its pixels as RGB888, its alpha (when it has one)
// and its resolution. The pixels are shared when the image is RGB888.
BitmapData BitmapDataFromImage(QImage image);

} // namespace mzrImage
