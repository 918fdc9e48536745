// The document's images in the job file: "@Images-Group" with its "@List"
// stream and, per image with pixels, a storage "-" + identifier holding the
// draft and final bitmap streams; the image-file search; storing, rewriting,
// refreshing and turning an image's bitmaps.
#include "Velmor/document/JobImages.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/images/ImageStore.h"

#include "Velmor/document/BitmapWork.h"
#include "Velmor/document/DocumentStrings.h"

#include "ArchiveStreamWriter.h"
#include "ArchiveValues.h"
#include "PathFunctions.h"
#include "Velmor/images/BitmapBudget.h"
#include "Velmor/images/ImageEvents.h"
#include "Velmor/shell/FailureWords.h"
#include "Velmor/shell/SearchPaths.h"
#include "Velmor/subjects/NewObjectId.h"
#include "Velmor/subjects/SubjectsErrors.h"
#include "platform/com/FilledStream.h"
#include "platform/ui/StringTable.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

using mzrImage::IBitmap;

namespace {

constexpr const char* kImagesListStream = "@List";
constexpr const char* kDraftStream = "@Bitmap-Draft";
constexpr const char* kFinalStream = "@Bitmap-Final";
constexpr std::uint16_t kImagesListVersion = 0x0100;
constexpr char kSource[] = "DocumentImages";

// The bitmap streams: this magic, the version, then the engine's stream form.
constexpr char kBitmapMagic[6] = {'<', 'm', 'z', 'r', '>', '\0'};
constexpr std::uint16_t kBitmapVersion = 0x0100;

constexpr DWORD kCreateMode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

[[noreturn]] void ThrowHr(HRESULT hr, int line)
{
    throw CMyException(hr, "hr", kSource, line);
}

void WriteBitmapHeader(IStream* stream)
{
    std::uint8_t header[sizeof kBitmapMagic + 2];
    std::memcpy(header, kBitmapMagic, sizeof kBitmapMagic);
    header[6] = std::uint8_t(kBitmapVersion & 0xFF);
    header[7] = std::uint8_t(kBitmapVersion >> 8);
    mzr::TArchiveStream ar(stream);
    ar.Write(header, sizeof header);
}

// The header, then the bitmap with the job file's storage settings.
void WriteBitmapStream(IStream* stream, IBitmap* bitmap)
{
    WriteBitmapHeader(stream);
    if (!bitmap)
        throw ComError(E_POINTER, IBitmap::iid);
    bitmap->SetStorageOptions(1, 2);
    bitmap->SaveToStream(stream, 0);
}

ComPtr<IBitmap> NewBitmap(HRESULT missing, int line)
{
    ComPtr<IBitmap> bitmap = mzrImage::TryCreateObject<IBitmap>(mzrImage::CLSID_Bitmap);
    if (!bitmap)
        throw CMyException(missing, HResultName(missing), kSource, line);
    return bitmap;
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Absolute in either form: a native path, two leading separators, or a drive
// letter, a colon and a separator.
bool IsAbsoluteImagePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return true;
    return path.size() >= 3 && ((IsSeparator(path[0]) && IsSeparator(path[1])) ||
                                (path[1] == ':' && IsSeparator(path[2])));
}

// A network folder that names no share: "\\", "\\\...", "\\server",
// "\\server\\...".
bool IsIncompleteNetworkPath(const std::string& folder)
{
    if (folder.size() < 2 || !IsSeparator(folder[0]) || !IsSeparator(folder[1]))
        return false;
    const std::string rest = folder.substr(2);
    if (rest.empty() || IsSeparator(rest[0]))
        return true;
    const std::size_t sep = rest.find_first_of("/\\");
    if (sep == std::string::npos)
        return true;
    return sep + 1 < rest.size() && IsSeparator(rest[sep + 1]);
}

// The existing file that the path names, found without regard to case.
std::string ExistingFile(const std::string& path)
{
    return path.empty() ? std::string() : FindPathIgnoringCase(path);
}

} // namespace

// A list of a later major version fails the open: skipping it would leave the
// job without images, and its next save would write that empty list over them.
void JobImages::LoadImages()
{
    if (!StorageExists(m_Doc.GetRootStorage(), imagestore::GetImagesGroupName()))
        return;
    ComPtr<IStorage> images =
        m_Doc.OpenChildStorage(nullptr, imagestore::GetImagesGroupName(), false);
    if (!StreamExists(images.get(), kImagesListStream))
        return;
    mzr::TArchiveStream ar(m_Doc.OpenChildStream(images.get(), kImagesListStream, false).get(),
                           m_Doc.GetReadBudget());
    ReadVersionWord(ar, "DocumentImages", 0);
    ReadImagesList(ar, m_Images, true);
}

void JobImages::SaveImagesList()
{
    std::lock_guard lock(m_StorageLock);
    ComPtr<IStorage> images = OpenImagesStorage();
    mzr::TArchiveStreamWriter ar(
        m_Doc.OpenChildStream(images.get(), kImagesListStream, true).get());
    ar.Seek(0, 0);
    WriteArchiveWord(ar, kImagesListVersion);
    WriteImagesList(ar, m_Images, true);
    ar.TruncateAtPosition();
}

void JobImages::ClearImages()
{
    m_ImageCache.Clear();
    m_Images.Clear();
}

void JobImages::SwapJob(JobImages& other)
{
    using std::swap;
    m_Images.Swap(other.m_Images);
    m_Backgrounds.SwapEntries(other.m_Backgrounds);
    m_Masks.SwapEntries(other.m_Masks);
    m_Graphics.SwapEntries(other.m_Graphics);
    swap(m_BackgroundLinks, other.m_BackgroundLinks);
    swap(m_MaskLinks, other.m_MaskLinks);
    swap(m_GraphicLinks, other.m_GraphicLinks);
    swap(m_RememberedGraphicNames, other.m_RememberedGraphicNames);
    for (JobImages* images : {this, &other}) {
        images->m_ImageCache.Clear();
        images->m_DraftBackgrounds.Clear();
        images->m_FinalBackgrounds.Clear();
        images->m_DraftMasks.Clear();
        images->m_FinalMasks.Clear();
        images->m_DraftGraphics.Clear();
        images->m_FinalGraphics.Clear();
    }
}

ComPtr<IStorage> JobImages::OpenImagesStorage()
{
    return m_Doc.OpenChildStorage(nullptr, imagestore::GetImagesGroupName(), true);
}

void JobImages::DestroyImageStorage(const std::string& id)
{
    std::lock_guard lock(m_StorageLock);
    ComPtr<IStorage> images = OpenImagesStorage();
    const HRESULT hr = images->DestroyElement(imagestore::MakeImageStorageName(id));
    if (FAILED(hr) && hr != STG_E_FILENOTFOUND)
        ThrowHr(hr, 0);
}

void JobImages::RenameImageStorage(const std::string& target, const std::string& source)
{
    std::lock_guard lock(m_StorageLock);
    ComPtr<IStorage> images = OpenImagesStorage();
    (void)images->RenameElement(imagestore::MakeImageStorageName(source),
                                imagestore::MakeImageStorageName(target));
}

// The old storage is set aside under a fresh name until the new one is in
// place, so that a failure leaves target's storage as it was. The storage set
// aside is destroyed last; one that cannot be names no image and is pruned
// when the job is compacted.
void JobImages::SwapInImageStorage(const std::string& target, const std::string& source)
{
    std::lock_guard lock(m_StorageLock);
    ComPtr<IStorage> images = OpenImagesStorage();
    const std::string name = imagestore::MakeImageStorageName(target);
    const std::string aside = imagestore::MakeImageStorageName(NewObjectIdString());
    HRESULT hr = images->RenameElement(name, aside);
    const bool setAside = SUCCEEDED(hr);
    if (!setAside && hr != STG_E_FILENOTFOUND)
        ThrowHr(hr, 0);
    hr = images->RenameElement(imagestore::MakeImageStorageName(source), name);
    if (FAILED(hr)) {
        if (setAside)
            (void)images->RenameElement(aside, name);
        ThrowHr(hr, 0);
    }
    if (setAside)
        (void)images->DestroyElement(aside);
}

// The copy is whole or not there: a failure takes back what it made and is
// told with its cause and the job's file.
void JobImages::CopyImageStorage(const std::string& target, const std::string& source)
{
    std::lock_guard lock(m_StorageLock);
    ComPtr<IStorage> images = OpenImagesStorage();
    const HRESULT hr =
        images->MoveElementTo(imagestore::MakeImageStorageName(source), images.get(),
                              imagestore::MakeImageStorageName(target), STGMOVE_COPY);
    if (FAILED(hr)) {
        const std::string& file =
            m_Doc.GetTempPath().empty() ? m_Doc.GetJobPath() : m_Doc.GetTempPath();
        throw CMyException::CMyExceptionFromText(
            hr,
            FileFailureMessage(LoadString(IDS_IMAGE_NOT_COPIED), hr, file, false, FileUse::Write)
                .c_str());
    }
}

void JobImages::WriteDraftBitmap(const std::string& id, IBitmap* bitmap)
{
    std::lock_guard lock(m_StorageLock);
    ComPtr<IStorage> images = OpenImagesStorage();
    ComPtr<IStorage> image;
    HRESULT hr =
        images->OpenStorage(imagestore::MakeImageStorageName(id), nullptr,
                            STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, image.put());
    if (FAILED(hr))
        ThrowHr(hr, 261);
    ComPtr<IStream> stream;
    hr = image->CreateStream(kDraftStream, kCreateMode, 0, 0, stream.put());
    if (FAILED(hr))
        ThrowHr(hr, 270);
    WriteBitmapStream(stream.get(), bitmap);
}

ComPtr<IStream> JobImages::ReadImageStream(const std::string& id, bool final)
{
    // Only the stream's bytes are read under the lock: the pictures of
    // several images decode on several threads at once.
    std::lock_guard lock(m_StorageLock);
    ComPtr<IStorage> images = OpenImagesStorage();
    const DWORD access = (m_Doc.IsReadOnly() ? STGM_READ : STGM_READWRITE) | STGM_SHARE_EXCLUSIVE;
    ComPtr<IStorage> image;
    HRESULT hr = images->OpenStorage(imagestore::MakeImageStorageName(id), nullptr, access, nullptr,
                                     0, image.put());
    if (FAILED(hr))
        ThrowHr(hr, 1022);
    ComPtr<IStream> stored;
    hr = image->OpenStream(final ? kFinalStream : kDraftStream, nullptr, access, 0, stored.put());
    if (FAILED(hr))
        ThrowHr(hr, 1029);
    // Read straight into memory of the stream's size: a full-size picture is
    // tens of megabytes, which a copy through a buffer into a growing stream
    // moves several times over.
    STATSTG stat{};
    hr = stored->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr))
        ThrowHr(hr, 1029);
    // The bytes are read straight into the stream's memory, never cleared
    // first.
    ComPtr<IStream> stream;
    hr = CreateMemoryStreamFilled(
        std::size_t(stat.cbSize),
        [&](std::uint8_t* bytes, std::size_t size) {
            for (std::size_t at = 0; at < size;) {
                ULONG got = 0;
                const ULONG want = ULONG(std::min<std::size_t>(size - at, 1u << 30));
                HRESULT read = stored->Read(bytes + at, want, &got);
                if (SUCCEEDED(read) && got == 0)
                    read = STG_E_READFAULT;
                if (FAILED(read))
                    return read;
                at += got;
            }
            return S_OK;
        },
        &stream);
    if (FAILED(hr))
        ThrowHr(hr, 1029);
    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    return stream;
}

ComPtr<IBitmap> JobImages::ReadImageBitmap(const std::string& id, bool final)
{
    return LoadStoredImageBitmap(ReadImageStream(id, final).get(), WorkEvents());
}

ComPtr<IBitmap> LoadStoredImageBitmap(IStream* stream, mzrImage::IBitmapEvents* events)
{
    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    ComPtr<IBitmap> bitmap = NewBitmap(E_CANNOT_CREATE_BITMAP, 1033);
    mzr::TArchiveStream ar(stream);
    char magic[sizeof kBitmapMagic] = {};
    if (ar.Read(magic, sizeof magic) != sizeof magic ||
        std::memcmp(magic, kBitmapMagic, sizeof magic) != 0)
        throw CMyException(E_FAIL, "E_FAIL", kSource, 1038);
    if (MajorVersion(ar.ReadArchiveWord()) != 1)
        throw CMyException(E_FAIL, "E_FAIL", kSource, 1040);
    const BitmapEventsAdvice advice(bitmap.get(), events);
    bitmap->LoadFromStream(stream, 0);
    return bitmap;
}

// --- finding images

std::string JobImages::LocateImageFile(const std::string& path) const
{
    return LocateFileInSearchFolders(path, GetSearchPaths().images, {"#images"});
}

// The path itself when it is absolute and exists; else its file name in each
// search folder ("@+" standing for the job's title, relative folders taken
// from the job's folder), in the job's folder, and in the job's folder under
// the title followed by each of the subfolders.
std::string
JobImages::LocateFileInSearchFolders(const std::string& path, const SearchPathList& folders,
                                     std::initializer_list<const char*> subfolders) const
{
    if (path.empty())
        return {};
    if (IsAbsoluteImagePath(path)) {
        if (std::string found = ExistingFile(path); !found.empty())
            return found;
    }
    const std::size_t cut = path.find_last_of("/\\:");
    const std::string file = cut == std::string::npos ? path : path.substr(cut + 1);
    if (file.empty())
        return {};
    const std::string title = m_Doc.GetJobPath().empty() ? std::string() : m_Doc.GetJobTitle();
    std::string folder = GetFolderPart(m_Doc.GetJobPath());
    if (!folder.empty())
        MakeFullPath(folder);

    for (std::string search : *folders.m_Folders) {
        if (IsIncompleteNetworkPath(search))
            continue;
        for (std::size_t at = search.find("@+"); at != std::string::npos;
             at = search.find("@+", at + title.size()))
            search.replace(at, 2, title);
        if (!IsAbsoluteImagePath(search)) {
            if (search.size() >= 2 && search[1] == ':' &&
                (search.size() < 3 || !IsSeparator(search[2])))
                continue;
            if (!search.empty() && search[0] == '.' &&
                (search.size() == 1 || IsSeparator(search[1]))) {
                std::size_t end = 1;
                while (end < search.size() && IsSeparator(search[end]))
                    ++end;
                search.erase(0, end);
            }
            if (folder.empty())
                continue;
            search = JoinPaths(folder, search);
        }
        if (std::string found = ExistingFile(JoinPaths(search, file)); !found.empty())
            return found;
    }
    if (folder.empty())
        return {};
    if (std::string found = ExistingFile(JoinPaths(folder, file)); !found.empty())
        return found;
    for (const char* subfolder : subfolders) {
        if (std::string found = ExistingFile(JoinPaths(JoinPaths(folder, title + subfolder), file));
            !found.empty())
            return found;
    }
    return {};
}

std::string JobImages::FindImageFile(const std::string& id) const
{
    if (!m_Images.HasId(id))
        return {};
    return LocateImageFile(m_Images.FindById(id).file);
}

bool JobImages::ImageExists(const std::string& reference) const
{
    if (reference.empty())
        return false;
    if (reference[0] == '@')
        return m_Images.HasNumber(imagestore::ParseImageNumberRef(reference));
    return m_Images.HasId(reference);
}

// --- storing and changing bitmaps

JobImages::StoredImageRef JobImages::StoreNewImage(IBitmap* source, bool draftOnly,
                                                   const ImageImportProcessing& processing)
{
    StoredImageRef stored;
    stored.id = NewObjectIdString();
    stored.draft = StoreImageBitmaps(stored.id, draftOnly, processing, source);
    return stored;
}

ComPtr<IBitmap> JobImages::MakeDraftBitmap(IBitmap* source,
                                           const ImageImportProcessing& processing) const
{
    ComPtr<IBitmap> draft =
        RequireBitmapWithinBudget(source, m_Doc.GetDraftImageBudget(), true, WorkEvents());
    const BitmapEventsAdvice advice(draft.get(), WorkEvents());
    ApplyImportProcessing(draft.get(), processing);
    return draft;
}

// Copied only when the processing would otherwise change the source itself.
ComPtr<IBitmap> JobImages::MakeFinalBitmap(IBitmap* source,
                                           const ImageImportProcessing& processing) const
{
    ComPtr<IBitmap> final = RequireBitmapWithinBudget(source, m_Doc.GetFinalImageBudget(),
                                                      processing.IsActive(), WorkEvents());
    if (processing.IsActive()) {
        const BitmapEventsAdvice advice(final.get(), WorkEvents());
        ApplyImportProcessing(final.get(), processing);
    }
    return final;
}

JobImages::PreparedImageBitmaps
JobImages::PrepareImageBitmaps(IBitmap* source, bool draftOnly,
                               const ImageImportProcessing& processing, IBitmap* reduced) const
{
    PreparedImageBitmaps prepared;
    prepared.draftOnly = draftOnly;
    if (!source)
        return prepared;
    // A reduction of another size (another budget) is not the job's draft.
    if (reduced) {
        const BudgetSize size =
            SizeWithinBudget(source->GetWidth(), source->GetHeight(), m_Doc.GetDraftImageBudget());
        if (reduced->GetWidth() != size.width || reduced->GetHeight() != size.height)
            reduced = nullptr;
    }
    prepared.draft = MakeDraftBitmap(reduced ? reduced : source, processing);
    if (!draftOnly) {
        ComPtr<IStream> stream = CreateMemoryStream();
        const ComPtr<IBitmap> final = MakeFinalBitmap(source, processing);
        {
            // Written into memory, not the job file: the windows may run.
            const BitmapEventsAdvice advice(final.get(), WorkEvents());
            WriteBitmapStream(stream.get(), final.get());
        }
        prepared.finalStream = MemoryStreamBytes(stream.get());
    }
    ComPtr<IStream> stream = CreateMemoryStream();
    WriteBitmapStream(stream.get(), prepared.draft.get());
    prepared.draftStream = MemoryStreamBytes(stream.get());
    return prepared;
}

ComPtr<IBitmap> JobImages::StoreImageBitmaps(const std::string& id, bool draftOnly,
                                             const ImageImportProcessing& processing,
                                             IBitmap* source)
{
    if (!source)
        return nullptr;
    const PreparedImageBitmaps prepared = PrepareImageBitmaps(source, draftOnly, processing);
    StorePreparedBitmaps(id, prepared);
    return prepared.draft;
}

void JobImages::StorePreparedBitmaps(const std::string& id, const PreparedImageBitmaps& prepared)
{
    const auto write = [](IStream* stream, const std::vector<std::uint8_t>& bytes) {
        mzr::TArchiveStream ar(stream);
        ar.Write(bytes.data(), std::uint32_t(bytes.size()));
    };
    std::lock_guard lock(m_StorageLock);
    ComPtr<IStorage> images = OpenImagesStorage();
    const std::string name = imagestore::MakeImageStorageName(id);
    ComPtr<IStorage> image;
    const HRESULT hr = images->CreateStorage(name, kCreateMode, 0, 0, image.put());
    if (FAILED(hr))
        ThrowHr(hr, 313);
    // A storage left half written would hold an image the list never names.
    try {
        ComPtr<IStream> stream;
        if (!prepared.draftOnly) {
            if (const HRESULT h =
                    image->CreateStream(kFinalStream, kCreateMode, 0, 0, stream.put());
                FAILED(h))
                ThrowHr(h, 323);
            write(stream.get(), prepared.finalStream);
            stream.reset();
        }
        if (const HRESULT h = image->CreateStream(kDraftStream, kCreateMode, 0, 0, stream.put());
            FAILED(h))
            ThrowHr(h, 348);
        write(stream.get(), prepared.draftStream);
    } catch (...) {
        image.reset();
        (void)images->DestroyElement(name);
        throw;
    }
}

// The new streams are written into a storage of their own, which then takes
// the image's place whole: a job file that fails on the way leaves the image
// with its old draft and final.
ComPtr<IBitmap> JobImages::RewriteImageBitmaps(const std::string& id, bool draftOnly,
                                               const ImageImportProcessing& processing,
                                               IBitmap* source)
{
    if (!source)
        return nullptr;
    {
        std::lock_guard lock(m_StorageLock);
        ComPtr<IStorage> images = OpenImagesStorage();
        ComPtr<IStorage> image;
        const HRESULT hr =
            images->OpenStorage(imagestore::MakeImageStorageName(id), nullptr,
                                STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, image.put());
        if (FAILED(hr))
            ThrowHr(hr, 393);
    }
    const std::string fresh = NewObjectIdString();
    ComPtr<IBitmap> draft = StoreImageBitmaps(fresh, draftOnly, processing, source);
    try {
        SwapInImageStorage(id, fresh);
    } catch (...) {
        DestroyStorageOfNoImage(fresh);
        throw;
    }
    return draft;
}

// The windows run while the pictures are made (BitmapWork), so the image's
// record is looked up again once they are.
bool JobImages::RefreshImageFromFile(const std::string& id)
{
    if (!m_Images.HasId(id) || !m_Images.FindById(id).IsFileLinked())
        return false;
    const BitmapWork work(*this);
    if (!work.Entered())
        return false;
    const std::string path = FindImageFile(id);
    if (path.empty())
        return false;
    ComPtr<IBitmap> loaded = NewBitmap(E_CANNOT_CREATE_BITMAP, 1196);
    try {
        loaded->Initialize(nullptr);
        loaded->SetStorageOptions(0, 0);
        const BitmapEventsAdvice advice(loaded.get(), WorkEvents());
        loaded->LoadFile(Bstr::FromUtf8(path), 24);
    } catch (const ComError&) {
        return false;
    }
    ComPtr<IBitmap> draft =
        MakeDraftBitmap(loaded.get(), m_Images.FindById(id).GetImportProcessing());
    const ImageRecord& record = m_Images.FindById(id);
    WriteDraftBitmap(id, draft.get());
    if (m_ImageCache.Contains(id))
        m_ImageCache.Put(id, draft.get(), record.correction, record.chromaKey, record.rotation);
    m_Doc.SetModifiedFlag();
    m_Doc.FireDocumentEvent(ImageChangedEvent(id, record.number));
    return true;
}

// A file-linked image whose file is still found gets its picture again from
// that file; every other picture was only in the job's file.
bool JobImages::CanReadAgain(const ImageRecord& record) const
{
    return record.IsFileLinked() && !FindImageFile(record.id).empty();
}

std::vector<std::string> JobImages::PicturesOfJobFile() const
{
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < m_Images.GetCount(); ++i) {
        const ImageRecord& record = m_Images.GetAt(std::uint32_t(i));
        if (!(record.flags & ImageRecord::FlagBlank) && !CanReadAgain(record))
            names.push_back(record.file.empty() ? "#" + std::to_string(record.number)
                                                : record.GetFileNameKey());
    }
    for (const ResourceList* list : {static_cast<const ResourceList*>(&m_Masks),
                                     static_cast<const ResourceList*>(&m_Backgrounds),
                                     static_cast<const ResourceList*>(&m_Graphics)})
        for (const auto& [id, entry] : list->GetEntries())
            names.push_back(entry.name.empty() ? id : entry.name);
    return names;
}

void JobImages::LeaveOutPicturesOfJobFile()
{
    std::vector<std::string> lost;
    for (std::int32_t i = 0; i < m_Images.GetCount(); ++i) {
        const ImageRecord& record = m_Images.GetAt(std::uint32_t(i));
        if (record.flags & ImageRecord::FlagBlank)
            continue;
        bool stored = false;
        if (CanReadAgain(record)) {
            try {
                ComPtr<IBitmap> loaded = NewBitmap(E_CANNOT_CREATE_BITMAP, 1196);
                loaded->Initialize(nullptr);
                loaded->SetStorageOptions(0, 0);
                loaded->LoadFile(Bstr::FromUtf8(FindImageFile(record.id)), 24);
                StoreImageBitmaps(record.id, true, record.GetImportProcessing(), loaded.get());
                stored = true;
            } catch (...) {
                // Not read: the picture is lost with the job's file.
            }
        }
        if (!stored)
            lost.push_back(record.id);
    }
    ClearMasks();
    ClearBackgrounds();
    ClearGraphics();
    RemoveImages(lost);
    m_Doc.SetModifiedFlag();
}

void JobImages::RotateImageQuarterTurns(const std::string& id, std::int32_t n)
{
    const BitmapWork work(*this);
    if (!work.Entered())
        return;
    ComPtr<IBitmap> draft = ReadImageBitmap(id, false);
    {
        const BitmapEventsAdvice advice(draft.get(), WorkEvents());
        draft->Rotate(float(n) * 0.25f);
    }
    ImageRecord& record = m_Images.FindById(id);
    ImageImportProcessing processing = record.GetImportProcessing();
    processing.rotation = (processing.rotation + n) % 4;
    WriteDraftBitmap(id, draft.get());
    record.SetImportProcessing(processing);
    if (m_ImageCache.Contains(id))
        m_ImageCache.Put(id, draft.get(), record.correction, record.chromaKey, record.rotation);
    m_Doc.SetModifiedFlag();
    m_Doc.FireDocumentEvent(ImageChangedEvent(id, record.number));
}
