#include "engine/BitmapData.h"

#include "engine/EngineObject.h"

#include <string>

namespace mzrImage {

void CheckBitmapSize(std::int64_t width, std::int64_t height)
{
    if (width < 1 || height < 1)
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "A picture needs at least one pixel");
    if (width > MaxBitmapSide || height > MaxBitmapSide || width * height > MaxBitmapPixels)
        ThrowEngineError(E_OUTOFMEMORY, GUID_NULL,
                         "A picture of " + std::to_string(width) + " x " + std::to_string(height) +
                             " pixels is too large");
}

namespace {

QImage NewImage(std::int32_t width, std::int32_t height, QImage::Format format)
{
    CheckBitmapSize(width, height);
    QImage image(width, height, format);
    if (image.isNull())
        ThrowEngineError(E_OUTOFMEMORY, GUID_NULL, "Not enough memory for the picture");
    return image;
}

} // namespace

QImage NewRgbImage(std::int32_t width, std::int32_t height)
{
    return NewImage(width, height, QImage::Format_RGB888);
}

QImage NewGreyImage(std::int32_t width, std::int32_t height)
{
    return NewImage(width, height, QImage::Format_Grayscale8);
}

QImage ComposeImage(const BitmapData& data)
{
    if (data.IsEmpty() || (data.alpha.isNull() && !data.HasTransparentColor()))
        return data.rgb;
    QImage out(data.rgb.size(), QImage::Format_ARGB32);
    if (out.isNull())
        ThrowEngineError(E_OUTOFMEMORY, GUID_NULL, "Not enough memory for the picture");
    const std::uint8_t kr = GetRValue(data.transparent), kg = GetGValue(data.transparent),
                       kb = GetBValue(data.transparent);
    for (int y = 0; y < out.height(); ++y) {
        const std::uint8_t* s = data.rgb.constScanLine(y);
        const std::uint8_t* a = data.alpha.isNull() ? nullptr : data.alpha.constScanLine(y);
        auto* d = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x, s += 3) {
            int alpha = a ? a[x] : 255;
            if (data.HasTransparentColor() && s[0] == kr && s[1] == kg && s[2] == kb)
                alpha = 0;
            d[x] = qRgba(s[0], s[1], s[2], alpha);
        }
    }
    return out;
}

QImage AlphaOf(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QImage alpha = NewGreyImage(argb.width(), argb.height());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        std::uint8_t* a = alpha.scanLine(y);
        for (int x = 0; x < argb.width(); ++x)
            a[x] = std::uint8_t(qAlpha(s[x]));
    }
    return alpha;
}

QImage EffectiveAlpha(const BitmapData& data)
{
    if (data.IsEmpty() || (data.alpha.isNull() && !data.HasTransparentColor()))
        return {};
    return AlphaOf(ComposeImage(data));
}

BitmapData BitmapDataFromImage(QImage image)
{
    CheckBitmapSize(image.width(), image.height());
    BitmapData data;
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        data.dpiX = image.dotsPerMeterX() * 0.0254;
        data.dpiY = image.dotsPerMeterY() * 0.0254;
    }
    if (image.hasAlphaChannel())
        data.alpha = AlphaOf(image);
    data.rgb = image.format() == QImage::Format_RGB888
                   ? std::move(image)
                   : image.convertToFormat(QImage::Format_RGB888);
    if (data.rgb.isNull())
        ThrowEngineError(E_OUTOFMEMORY, GUID_NULL, "Not enough memory for the picture");
    return data;
}

} // namespace mzrImage
