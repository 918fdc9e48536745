#pragma once
// Placing a picture of a given size into a box, keeping its proportions.
#include <cstdint>

// A placement: position and size (not the corners of a Rect).
struct PlacementRect
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend bool operator==(const PlacementRect&, const PlacementRect&) = default;
};

// The width x height picture scaled as large as fits inside box, centred (an
// odd spare pixel goes to the left or top); box itself for a zero size.
PlacementRect FitSizeInRect(const PlacementRect& box, std::int32_t width, std::int32_t height);

// The width x height picture scaled as small as covers box, centred the same
// way; box itself for a zero size.
PlacementRect FillRectWithSize(const PlacementRect& box, std::int32_t width, std::int32_t height);
