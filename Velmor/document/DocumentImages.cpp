// The document's images list in the job file: "@Images-Group" with its "@List"
// stream. The per-image storages beside "@List" are kept by the image
// operations; reading and writing the list leaves them as they are.
#include "Velmor/document/TheDocument.h"

#include "ArchiveValues.h"
#include "Velmor/subjects/SubjectsErrors.h"

namespace {

constexpr const char* kImagesStorage = "@Images-Group";
constexpr const char* kImagesListStream = "@List";
constexpr std::uint16_t kImagesListVersion = 0x0100;

} // namespace

// A list of a later major version fails the open: skipping it would leave the
// job without images, and its next save would write that empty list over them.
void CTheDocument::LoadImages()
{
    if (!StorageExists(m_RootStorage.get(), kImagesStorage))
        return;
    ComPtr<IStorage> images = OpenChildStorage(nullptr, kImagesStorage, false);
    if (!StreamExists(images.get(), kImagesListStream))
        return;
    mzr::TArchiveStream ar(OpenChildStream(images.get(), kImagesListStream, false).get(),
                           m_ReadBudget);
    ReadVersionWord(ar, "DocumentImages", 0);
    ReadImagesList(ar, m_Images, true);
}

void CTheDocument::SaveImagesList()
{
    std::lock_guard lock(m_StorageLock);
    ComPtr<IStorage> images = OpenChildStorage(nullptr, kImagesStorage, true);
    mzr::TArchiveStream ar(OpenChildStream(images.get(), kImagesListStream, true).get());
    ar.Seek(0, 0);
    WriteArchiveWord(ar, kImagesListVersion);
    WriteImagesList(ar, m_Images, true);
    ar.TruncateAtPosition();
}

void CTheDocument::ClearImages()
{
    m_Images.Clear();
}
