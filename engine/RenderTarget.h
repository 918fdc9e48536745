#pragma once
// The records a page's drawing takes: the render target (a frame mapping and
// a second device rectangle) and the list of visible frames.
#include "engine/FrameMapping.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace mzrImage {

// 208 bytes.
struct RenderTarget
{
    FrameMapping mapping;
    Rect rect;
    std::int16_t flag = 0;
    std::array<std::uint8_t, 6> reserved{};

    RenderTarget() = default;
    // The mapping over mappingRect with its defaults, and the second rectangle.
    RenderTarget(const Rect& mappingRect, const Rect& rect_) : mapping(mappingRect), rect(rect_) {}
};

// 448 bytes: a count and room for nine frames; only the first is used.
struct FrameList
{
    static constexpr int Capacity = 9;

    std::int32_t count = 0;
    std::int32_t reserved = 0;
    std::array<TMzrFrame, Capacity> frames{};
    std::array<std::uint8_t, 8> reservedEnd{};

    FrameList() = default;
    explicit FrameList(const TMzrFrame& frame) : count(1) { frames[0] = frame; }
};

static_assert(sizeof(RenderTarget) == 208 && offsetof(RenderTarget, rect) == 184 &&
              offsetof(RenderTarget, flag) == 200);
static_assert(sizeof(FrameList) == 448 && offsetof(FrameList, frames) == 8);

} // namespace mzrImage
