#pragma once
// Which picture of an image the job hands out for display and drafts.
#include <cstdint>

enum class ImageBitmapMode : std::int32_t
{
    Source = 0,        // the draft as read
    Processed = 1,     // the processed draft without the chroma key
    Keyed = 2,         // the processed draft with the chroma key (pages from drafts)
    ProcessedView = 3, // as Processed (the unkeyed view of the chroma-key tool)
    Display = 4,       // as Keyed (the views' cells and previews)
};
