#pragma once
// The images' elements in a job file that need no open job: their names, the
// image number references, the library items' bitmap part, the pruning of
// image storages, and the reading of picture files.
#include "engine/Bitmap.h"
#include "engine/Metafile.h"
#include "platform/storage/Storage.h"

#include <cstdint>
#include <string>

namespace imagestore {

inline const char* GetImagesGroupName()
{
    return "@Images-Group";
}
inline std::string MakeImageStorageName(const std::string& id)
{
    return "-" + id;
}
inline std::string MakeLibraryItemName(const std::string& id)
{
    return "-" + id;
}

// The number after the leading "@" of an image reference, held to 32 bits.
std::int32_t ParseImageNumberRef(const std::string& reference);

// Destroys the image storages of storage's "@Images-Group" whose image
// its "@List" does not hold; nothing when the list cannot be read.
void PruneImageStorages(IStorage* root);

// None for an unknown major version (2 is accepted for the bitmap part of
// a graphic); a short or damaged item throws.
ComPtr<mzrImage::IBitmap> ReadLibraryBitmapItem(IStream* stream, bool final, bool acceptVersion2);

// None when the file cannot be read as such.
ComPtr<mzrImage::IBitmap> LoadBitmapFile(const std::string& path);
ComPtr<mzrImage::IVectorGraphic> LoadMetafileFile(const std::string& path);

} // namespace imagestore
