#pragma once
// The chroma-key tool's display state, one for the whole program: every
// images view and the chroma-key tool bar read and change the same values.
#include <cstdint>

// What the cells show with the chroma-key tool: 0 the unkeyed image, 1 the
// matte, 2 the keyed image, 3 the keyed image on its background.
inline std::int32_t PrimatteView = 3;
// The current keying operation (2: sample the background colour).
inline std::int32_t PrimatteOp = 2;
// How the chroma-key tool samples points: 0 click, 1 marquee, 2 continuous.
inline std::int32_t PrimatteSampleMode = 2;
