#pragma once
// The block in which identifiers travel in drags and on the clipboard: the
// identifier of the folder (or group) they come from, then the identifiers,
// each in the stored form of an identifier (ObjectID.h). Little-endian:
//   word 0x0100, source text (length prefix of 1, 3 or 7 bytes, then the
//   bytes), 32-bit count N, then N times word 0x0100 and an identifier text.
// The same layout carries subjects (the source is a folder, empty for all
// subjects) and images (the source is a group).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The block of exactly the written length.
std::vector<std::uint8_t> WriteItemIdTransfer(const std::string& source,
                                              const std::vector<std::string>& ids);

// Reads a block in order: the source first, given to onSource before any
// identifier is read (a false answer stops reading there), then each
// identifier to onId as soon as it is read. A block that is damaged or ends
// early throws mzr::TArchiveException (BadSchema for a version other than 1,
// EndOfFile for a short block) after the identifiers before the fault have
// been given; what reading takes from memory is bounded by the block's size.
void ReadItemIdTransfer(const void* data, std::size_t size,
                        const std::function<bool(const std::string& source)>& onSource,
                        const std::function<void(const std::string& id)>& onId);

// The whole block at once: source and identifiers; throws as above.
struct ItemIdTransfer
{
    std::string source;
    std::vector<std::string> ids;
};
ItemIdTransfer ReadItemIdTransfer(const void* data, std::size_t size);
