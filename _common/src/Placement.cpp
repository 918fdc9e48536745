#include "Placement.h"

namespace {

// The horizontal factor is a double, the vertical one is kept in single
// precision, as the placements stored and compared by the program were made.
PlacementRect ScaleSizeInRect(const PlacementRect& box, std::int32_t width, std::int32_t height,
                              bool fill)
{
    if (width == 0 || height == 0)
        return box;
    const double horizontal = double(box.width) / width;
    const double vertical = float(double(box.height) / height);
    const double factor = fill ? (vertical > horizontal ? vertical : horizontal)
                               : (vertical < horizontal ? vertical : horizontal);
    PlacementRect r;
    r.width = std::int32_t(width * factor + 0.5);
    r.height = std::int32_t(height * factor + 0.5);
    const std::int32_t dx = box.width - r.width;
    const std::int32_t dy = box.height - r.height;
    r.x = box.x + dx - dx / 2;
    r.y = box.y + dy - dy / 2;
    return r;
}

} // namespace

PlacementRect FitSizeInRect(const PlacementRect& box, std::int32_t width, std::int32_t height)
{
    return ScaleSizeInRect(box, width, height, false);
}

PlacementRect FillRectWithSize(const PlacementRect& box, std::int32_t width, std::int32_t height)
{
    return ScaleSizeInRect(box, width, height, true);
}
