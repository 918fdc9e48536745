/*
 * Turns a crop's offset and scale into where the picture is drawn in a frame, and into the
 * matching window in the picture's own pixels. Both go through CropZoom, so they must change
 * together.
 */
#include "CropPlacement.h"

#include <algorithm>
#include <cmath>
#include <utility>

double CropZoom(double scale)
{
    if (!std::isfinite(scale))
        return 1.0;
    // Scale 0.5 zooms to 1.5 and scale 2 to 0.5; both branches meet at 1, and the result is above
    // zero, so dividing by it works.
    return scale <= 1.0 ? 2.0 - scale : 1.0 / scale;
}

PlacementRect PlaceCroppedPicture(const PlacementRect& frame, std::int32_t width,
                                  std::int32_t height, double x, double y, double scale)
{
    const PlacementRect cover = FillRectWithSize(frame, width, height);
    const double grow = CropZoom(scale) - 1.0;
    const auto dx = std::int32_t(x * cover.width), dy = std::int32_t(y * cover.height);
    // Half the growth goes on each side, keeping the centre: width 200 at zoom 1.5 gives 50 and
    // 300.
    const auto gx = std::int32_t(grow * cover.width / 2),
               gy = std::int32_t(grow * cover.height / 2);
    return {cover.x + dx - gx, cover.y + dy - gy, cover.width + 2 * gx, cover.height + 2 * gy};
}

QRectF CropWindow(std::int32_t width, std::int32_t height, double x, double y, double scale,
                  bool fixedAspect, std::uint32_t aspectWidth, std::uint32_t aspectHeight)
{
    double w = width, h = height;
    if (fixedAspect && aspectWidth > 0 && aspectHeight > 0) {
        double aw = aspectWidth, ah = aspectHeight;
        // The aspect is turned to the picture's orientation: 3:2 on 400x900 becomes 2:3 and gives
        // 400x600.
        if ((aw > ah) != (w > h) && aw != ah)
            std::swap(aw, ah);
        const double s = std::min(w / aw, h / ah);
        w = aw * s;
        h = ah * s;
    }
    // The picture moves by x of its width at the covering size, which is
    // x / zoom of its width in its own pixels; the window goes the other way.
    const double zoom = CropZoom(scale);
    w /= zoom;
    h /= zoom;
    const double cx = width / 2.0 - x * width / zoom;
    const double cy = height / 2.0 - y * height / zoom;
    return {cx - w / 2, cy - h / 2, w, h};
}
