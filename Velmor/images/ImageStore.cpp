/*
 * Parses image number references, loads library bitmaps and picture files, and removes image
 * storages that the images list does not name. The pruning reads the whole list first and deletes
 * afterwards, giving up without a change when the list cannot be read. The file loaders turn
 * standard exceptions into null, while ReadLibraryBitmapItem returns null for items it does not
 * take and lets exceptions through.
 */
#include "Velmor/images/ImageStore.h"

#include "ArchiveValues.h"
#include "Velmor/images/ImagesList.h"
#include "Velmor/subjects/SubjectsErrors.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>
#include <vector>

using mzrImage::IBitmap;
using mzrImage::IVectorGraphic;

namespace imagestore {

namespace {

constexpr const char* kImagesListStream = "@List";
constexpr char kSource[] = "DocumentImages";

} // namespace

std::int32_t ParseImageNumberRef(const std::string& reference)
{
    if (reference.empty())
        return 0;
    errno = 0;
    // The first character is skipped whatever it is, so "#12" gives 12 and a lone "#" gives 0.
    // Where long is wider than 32 bits the checks below clamp the result; elsewhere strtol has
    // already done so.
    const long value = std::strtol(reference.c_str() + 1, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return std::int32_t(value);
}

void PruneImageStorages(IStorage* root)
{
    ComPtr<IStorage> images;
    if (!root ||
        FAILED(root->OpenStorage(GetImagesGroupName(), nullptr,
                                 STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, images.put())))
        return;
    std::set<std::string> kept;
    try {
        ComPtr<IStream> stream;
        if (FAILED(images->OpenStream(kImagesListStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                      0, stream.put())))
            return;
        STATSTG stat{};
        if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)))
            return;
        mzr::ReadBudget budget = mzr::ReadBudget::ForInputOf(stat.cbSize);
        mzr::TArchiveStream ar(stream.get(), &budget);
        ReadVersionWord(ar, kSource, 0);
        ImagesList list;
        ReadImagesList(ar, list, true);
        for (std::int32_t i = 0; i < list.GetCount(); ++i)
            kept.insert(list.GetAt(std::uint32_t(i)).id);
    } catch (const std::exception&) {
        // A list read only in part would make live images look like orphans, so a failure here
        // must end the pruning.
        return;
    }
    // Names are collected first, since deleting elements under an open enumerator could disturb
    // it; it is released before the first deletion.
    std::vector<std::string> orphans;
    ComPtr<IEnumSTATSTG> elements;
    if (FAILED(images->EnumElements(0, nullptr, 0, elements.put())))
        return;
    STATSTG element{};
    while (elements->Next(1, &element, nullptr) == S_OK) {
        const std::string& name = element.name;
        // An image's storage is named "-" plus its id: "-a1" stays if the list has "a1". A bare
        // "-" is left alone.
        if (element.type == STGTY_STORAGE && name.size() > 1 && name[0] == '-' &&
            !kept.contains(name.substr(1)))
            orphans.push_back(name);
    }
    elements.reset();
    for (const std::string& name : orphans)
        (void)images->DestroyElement(name);
}

ComPtr<IBitmap> ReadLibraryBitmapItem(IStream* stream, bool final, bool acceptVersion2)
{
    mzr::TArchiveStream ar(stream);
    const std::uint8_t major = MajorVersion(ar.ReadArchiveWord());
    if (major != 1 && !(acceptVersion2 && major == 2))
        return nullptr;
    ComPtr<IBitmap> bitmap = mzrImage::TryCreateObject<IBitmap>(mzrImage::CLSID_Bitmap);
    if (!bitmap)
        return nullptr;
    // After the version word come the draft's length and data, then the final's length and data.
    // Without final, the bitmap loads from right behind this length.
    const std::int32_t draftLength = ar.ReadValue<std::int32_t>();
    if (final) {
        if (draftLength < 0 || ar.Seek(draftLength, 1) < 0)
            throw mzr::TArchiveException(mzr::TArchiveException::EndOfFile);
        if (ar.ReadValue<std::int32_t>() == 0)
            return nullptr; // only the draft is stored
    }
    // The bitmap reads the raw stream from where the archive stopped, which works only as long as
    // the archive does not read ahead.
    bitmap->LoadFromStream(stream, 0);
    return bitmap;
}

ComPtr<IBitmap> LoadBitmapFile(const std::string& path)
{
    try {
        ComPtr<IBitmap> bitmap = mzrImage::TryCreateObject<IBitmap>(mzrImage::CLSID_Bitmap);
        if (!bitmap)
            return nullptr;
        bitmap->Initialize(nullptr);
        bitmap->SetStorageOptions(0, 0);
        bitmap->LoadFile(Bstr::FromUtf8(path), 0);
        return bitmap;
    } catch (const std::exception&) {
        return nullptr;
    }
}

ComPtr<IVectorGraphic> LoadMetafileFile(const std::string& path)
{
    try {
        auto metafile = mzrImage::TryCreateObject<IVectorGraphic>(mzrImage::CLSID_VectorGraphic);
        // Only S_OK counts, so another success code such as S_FALSE gives null too.
        if (!metafile || metafile->LoadFile(Bstr::FromUtf8(path)) != S_OK)
            return nullptr;
        return metafile;
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace imagestore
