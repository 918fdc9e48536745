/*
 * Turns a bitmap's background transparent from a settings text, then lets regions overrule the
 * result. KeyBitmapData works on copies and stores colours and matte together at the end.
 * ApplyKeyingRegions runs on its result and needs a copy of the data taken before the key to bring
 * protected pixels back. It maps each pixel into the unturned picture, where the regions are
 * measured.
 */
#include "engine/BitmapKeying.h"

#include "keyer/ChromaKeyer.h"
#include "keyer/KeySettings.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mzrImage {

void KeyBitmapData(BitmapData& data, std::string_view settings)
{
    if (data.IsEmpty())
        ThrowEngineError(E_UNEXPECTED, GUID_NULL, "The bitmap holds no picture");
    const keyer::KeySettings key = keyer::ParseKeySettings(settings);
    // A fresh state keys nothing: the picture stays as it is, without a
    // matte of its own.
    if (!key.hasBackground)
        return;
    // Taken while the transparent colour is still set, so pixels it hides count as 0 here.
    const QImage before = EffectiveAlpha(data);
    // Keyed on a deep copy, so an exception on the way leaves data as it was.
    QImage rgb = data.rgb.copy();
    QImage matte;
    keyer::KeyPicture(key, rgb, matte);
    if (!before.isNull())
        for (int y = 0; y < matte.height(); ++y) {
            std::uint8_t* m = matte.scanLine(y);
            const std::uint8_t* b = before.constScanLine(y);
            // Product of two opacities, rounded: 128 and 128 give (16384 + 127) / 255 = 64.
            for (int x = 0; x < matte.width(); ++x)
                m[x] = std::uint8_t((m[x] * b[x] + 127) / 255);
        }
    data.rgb = std::move(rgb);
    data.alpha = std::move(matte);
    // Its effect is already in the matte; left set, it could also hide keyed pixels that happen to
    // have that colour.
    data.transparent = 0xFFFFFFFF;
}

void ApplyKeyingRegions(BitmapData& keyed, const BitmapData& unkeyed,
                        const ChromaKeyOperations& protect, const ChromaKeyOperations& garbage,
                        float angle)
{
    if (keyed.IsEmpty())
        ThrowEngineError(E_UNEXPECTED, GUID_NULL, "The bitmap holds no picture");
    if (!std::isfinite(angle))
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "Not an angle");
    // Returns before a mask is made, so a null alpha stays null.
    if (protect.empty() && garbage.empty())
        return;
    const int w = keyed.rgb.width(), h = keyed.rgb.height();
    if (keyed.alpha.isNull()) {
        keyed.alpha = NewGreyImage(w, h);
        // The new image is uninitialised, and pixels outside the regions keep this value.
        keyed.alpha.fill(255);
    }
    // Pixels are fetched by the same x and y, so the sizes must agree.
    const bool restore = !unkeyed.IsEmpty() && unkeyed.rgb.size() == keyed.rgb.size();
    const QImage unkeyedAlpha = restore ? EffectiveAlpha(unkeyed) : QImage();

    // The picture before its turn: the turned canvas holds it whole, so its
    // sides follow from the canvas's (as far as a turn of 45 degrees allows).
    const double turns = angle == 0 ? 0 : double(angle) + 1;
    const double a = turns * 2 * std::numbers::pi;
    const double cosA = std::cos(a), sinA = std::sin(a);
    const double c = std::abs(cosA), s = std::abs(sinA);
    double ow = w, oh = h;
    // Solves w = ow * c + oh * s and h = ow * s + oh * c. A quarter turn (angle -0.75) on a 300 x
    // 200 canvas gives 200 x 300. Near 45 degrees the divisor nears 0, so the canvas's own sides
    // stand in.
    if (std::abs(c * c - s * s) > 0.05) {
        ow = (w * c - h * s) / (c * c - s * s);
        oh = (h * c - w * s) / (c * c - s * s);
    }
    ow = std::max(ow, 1.0);
    oh = std::max(oh, 1.0);

    auto inside = [](const ChromaKeyOperation& op, double u, double v) {
        const double l = std::min(op.values[0], op.values[2]) / 1000.0;
        const double r = std::max(op.values[0], op.values[2]) / 1000.0;
        const double t = std::min(op.values[1], op.values[3]) / 1000.0;
        const double b = std::max(op.values[1], op.values[3]) / 1000.0;
        // Corners may come in either order; a rectangle includes its edges, an ellipse without
        // width or height holds nothing.
        if (op.kind != 1)
            return u >= l && u <= r && v >= t && v <= b;
        const double rx = (r - l) / 2, ry = (b - t) / 2;
        if (rx <= 0 || ry <= 0)
            return false;
        const double dx = (u - (l + r) / 2) / rx, dy = (v - (t + b) / 2) / ry;
        return dx * dx + dy * dy <= 1;
    };
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = keyed.rgb.scanLine(y);
        std::uint8_t* m = keyed.alpha.scanLine(y);
        for (int x = 0; x < w; ++x) {
            // The point in the unturned picture, as the turn maps it.
            const double dx = x + 0.5 - w / 2.0, dy = y + 0.5 - h / 2.0;
            // Measured from pixel centres: unturned, x = 24 of 100 gives 0.245.
            const double u = (cosA * dx - sinA * dy + ow / 2) / ow;
            const double v = (sinA * dx + cosA * dy + oh / 2) / oh;
            bool cleared = false;
            for (const ChromaKeyOperation& op : garbage)
                cleared = cleared || inside(op, u, v);
            // Clearing wins where both lists overlap; the colours stay, only the opacity goes.
            if (cleared) {
                m[x] = 0;
                continue;
            }
            bool kept = false;
            for (const ChromaKeyOperation& op : protect)
                kept = kept || inside(op, u, v);
            if (!kept)
                continue;
            if (restore) {
                std::copy_n(unkeyed.rgb.constScanLine(y) + 3 * x, 3, p + 3 * x);
                m[x] = unkeyedAlpha.isNull() ? 255 : unkeyedAlpha.constScanLine(y)[x];
            } else {
                m[x] = 255;
            }
        }
    }
}

} // namespace mzrImage
