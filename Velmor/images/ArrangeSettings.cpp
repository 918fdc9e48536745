/*
 * Keeps the cell layout in the profile and turns it into counts for a view. GetCellCounts writes
 * the clamped counts back into the fields, so a later Save stores what the last view allowed.
 */
#include "Velmor/images/ArrangeSettings.h"

#include "platform/registry/Profile.h"

#include <algorithm>

void ArrangeSettings::Load(const std::string& section, const std::string& prefix)
{
    const auto read = [&](const char* key, std::int32_t current) {
        return std::int32_t(GetProfileInt(section.c_str(), (prefix + key).c_str(), current));
    };
    Arrange = read("Arrange", Arrange) == 1 ? 1 : 0;
    NoAcross = read("NoAcross", NoAcross);
    NoDown = read("NoDown", NoDown);
    IsLocked = read("IsLocked", IsLocked ? 1 : 0) != 0;
    LockedX = read("LockedX", LockedX);
    LockedY = read("LockedY", LockedY);
    // One side of 0, as in 100 x 0, is enough to drop the lock; both sides become 1 so that they
    // can divide.
    if (LockedX <= 0 || LockedY <= 0) {
        IsLocked = false;
        LockedX = 1;
        LockedY = 1;
    }
}

void ArrangeSettings::Save(const std::string& section, const std::string& prefix) const
{
    const auto write = [&](const char* key, std::int32_t value) {
        WriteProfileInt(section.c_str(), (prefix + key).c_str(), value);
    };
    write("Arrange", Arrange);
    write("NoAcross", NoAcross);
    write("NoDown", NoDown);
    write("IsLocked", IsLocked ? 1 : 0);
    write("LockedX", LockedX);
    write("LockedY", LockedY);
}

Size ArrangeSettings::GetCellCounts(std::int32_t width, std::int32_t height, std::int32_t maxAcross,
                                    std::int32_t maxDown)
{
    if (IsLocked && LockedX > 0 && LockedY > 0) {
        NoAcross = width / LockedX;
        NoDown = height / LockedY;
    }
    // A locked width of 200 gives 3 across in 640 pixels but 0 in 150, which is raised to 1 here.
    // The inner max keeps the bounds in order for a maximum below 1.
    NoAcross = std::clamp(NoAcross, 1, std::max(1, maxAcross));
    NoDown = std::clamp(NoDown, 1, std::max(1, maxDown));
    if (Arrange == 0)
        return {1, 1};
    return {NoAcross, NoDown};
}
