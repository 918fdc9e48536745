#pragma once
// A memory stream whose bytes are written once by the one who makes it, as a
// read of a whole stream into memory does: they are not cleared first.
#include "platform/com/Stream.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// A memory stream (as CreateMemoryStream makes) of `size` bytes that fill
// writes whole, its position at the start; fill's failure is returned and no
// stream made. Writing or resizing the stream later copies the bytes once
// into a growable store.
HRESULT CreateMemoryStreamFilled(std::size_t size,
                                 const std::function<HRESULT(std::uint8_t*, std::size_t)>& fill,
                                 ComPtr<IStream>* stream);
