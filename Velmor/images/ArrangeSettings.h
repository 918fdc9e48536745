#pragma once
// How the images view arranges its cells: a grid of so many across and down,
// or one cell filling the view, optionally with the cell size locked to a size
// in pixels (the counts then follow the view's size). Kept in the profile.
#include "platform/types.h"

#include <cstdint>
#include <string>

struct ArrangeSettings
{
    std::int32_t Arrange = 1; // nonzero: a grid of NoAcross x NoDown; 0: one cell
    std::int32_t NoAcross = 2;
    std::int32_t NoDown = 2;
    bool IsLocked = false;
    std::int32_t LockedX = 0;
    std::int32_t LockedY = 0;

    // Each value named prefix + "Arrange", "NoAcross", "NoDown", "IsLocked",
    // "LockedX", "LockedY"; a missing value keeps the field. Without a
    // locked size of both sides above 0 the lock is off at 1 x 1.
    void Load(const std::string& section, const std::string& prefix);
    void Save(const std::string& section, const std::string& prefix) const;

    // The cells across and down for a view of width x height: a locked size
    // divides the view; the counts are held to 1..maximum (and kept so);
    // (1, 1) when not arranged.
    Size GetCellCounts(std::int32_t width, std::int32_t height, std::int32_t maxAcross,
                       std::int32_t maxDown);
};
