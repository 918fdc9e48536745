#pragma once
// Engine-internal access to the data behind engine bitmaps and image files,
// for operations that take another engine object as their argument.
#include "engine/BitmapData.h"
#include "engine/EngineObject.h"

#include <cstdint>
#include <span>
#include <vector>

namespace mzrImage {

struct IBitmapDataAccess : IUnknown
{
    static constexpr IID iid = Guid("6C1B0E41-3F52-4C7E-9A0B-5E2D7B1C9A10");
    // A copy of the data (the pixels are shared until one side changes them).
    virtual BitmapData Snapshot() = 0;
    // A reduced decode's partial last column or row (BitmapData::extent) is
    // first resampled away: the picture keeps its size, its pixels whole.
    virtual void Replace(BitmapData data) = 0;
};

struct IImageFileSource : IUnknown
{
    static constexpr IID iid = Guid("6C1B0E42-3F52-4C7E-9A0B-5E2D7B1C9A10");
    // The bytes of the opened file; empty before a successful Open.
    virtual std::span<const std::uint8_t> FileBytes() = 0;
    virtual std::int32_t SelectedImage() = 0;
};

// The data of an engine bitmap; ComError E_INVALIDARG naming iid for null
// or for a bitmap that is not the engine's.
BitmapData BitmapDataOf(IUnknown* bitmap, const IID& iid);

} // namespace mzrImage
