#pragma once
// The chroma-key tool's display state, one for the whole program: every
// images view and the chroma-key tool bar read and change the same values.
#include "keyer/Operation.h"

#include <cstdint>

// What the cells show with the chroma-key tool.
enum ChromaKeyView : std::int32_t
{
    ChromaViewUnkeyed = 0,
    ChromaViewMatte = 1,
    ChromaViewKeyed = 2,
    ChromaViewOnBackground = 3,
};
inline constexpr std::int32_t kChromaKeyViewCount = 4;

// How the chroma-key tool samples points.
enum ChromaSampleMode : std::int32_t
{
    ChromaSampleClick = 0,
    ChromaSampleMarquee = 1,
    ChromaSampleContinuous = 2,
};

inline ChromaKeyView PrimatteView = ChromaViewOnBackground;
// The current keying operation.
inline keyer::Operation PrimatteOp = keyer::OpSelectBackground;
inline ChromaSampleMode PrimatteSampleMode = ChromaSampleContinuous;
