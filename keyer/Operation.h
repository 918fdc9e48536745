#pragma once
// The chroma-key tool's keying operations by their numbers. The numbers are
// the ones the key settings remember (KeySettings::operations) and the tool
// keeps as its current operation: they never change.
#include <cstdint>

namespace keyer {

enum Operation : std::int32_t
{
    // No operation chosen (after a spill replacement command).
    OpNone = 0,
    OpAutoCompute = 1,
    OpSelectBackground = 2,
    OpCleanBackground = 3,
    OpCleanForeground = 4,
    OpSpillSponge = 5,
    OpMatteSponge = 6,
    OpMakeForegroundTransparent = 7,
    OpRestoreDetail = 8,
    OpFineTune = 9,
    OpSpillMore = 10,
    OpSpillLess = 11,
    OpMatteMore = 12,
    OpMatteLess = 13,
    OpDetailMore = 14,
    OpDetailLess = 15,
    // The tool's own operations, which reach the keyer only as what they
    // make: a solid spill colour picked, and the protect and garbage
    // regions drawn with a rubber band.
    OpPickSpillColor = 16,
    OpProtectArea = 17,
    OpGarbageArea = 18,
};

} // namespace keyer
