// The job's backgrounds and masks libraries and the storages of all three
// libraries: "@Backgrounds", "@Masks" and "@Graphics", each with its "@List",
// its "@Links" and one "-" + identifier stream per item. Backgrounds and masks
// are kept under the content identifier of their picture; the items nobody
// links to are pruned before the library is saved.
#include "Velmor/document/JobImages.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/images/ImageStore.h"

#include "ArchiveValues.h"
#include "Velmor/images/BitmapBudget.h"
#include "Velmor/subjects/SubjectsErrors.h"
#include "Velmor/shell/FailureWords.h"

#include <set>

using mzrImage::IBitmap;

namespace {

// One version word opens every stream written here: the list, the links and each item. LoadLibrary
// reads it back before the content, so the word must stay first and the same constant covers all
// three kinds.
constexpr std::uint16_t kVersion = 0x0100;
constexpr char kListStream[] = "@List";
constexpr char kLinksStream[] = "@Links";

// What differs between the backgrounds and the masks in the job file.
struct LibrarySites
{
    const char* storage;
    const char* module;
    int listLine;
    int linksLine;
};
constexpr LibrarySites kBackgroundSites{"@Backgrounds", "DocumentBackgrounds", 52, 64};
constexpr LibrarySites kMaskSites{"@Masks", "DocumentMasks", 52, 64};
constexpr LibrarySites kGraphicSites{"@Graphics", "DocumentGraphics", 51, 63};

// Seeking by 0 from origin 1, the current position, moves nothing and returns the offset. A
// picture writes itself straight to the stream between two calls, so the offset has to be asked
// for again rather than computed.
std::int32_t Position(mzr::TArchiveStream& ar)
{
    return ar.Seek(0, 1);
}

// Writes the length word at `at` for the data between it and `end`.
void PatchLength(mzr::TArchiveStream& ar, std::int32_t at, std::int32_t end)
{
    // The length leaves out the four bytes of the length word itself: `at` 2 and `end` 1006 give
    // 1006 - 2 - 4 = 1000. Afterwards the position is just behind that word, not at `end`, so the
    // caller has to seek on.
    ar.Seek(at, 0);
    ar.WriteValue(std::int32_t(end - at - 4));
}

} // namespace

// --- the bitmap item

void JobImages::WriteLibraryBitmapItem(IStream* stream, bool draftOnly, IBitmap* bitmap)
{
    // The item is the version word, then a length and the draft, then a length and the full
    // picture. Both lengths are written even where there is nothing behind them, so the layout is
    // the same for a null bitmap, a draft alone and a complete item.
    mzr::TArchiveStream ar(stream);
    WriteArchiveWord(ar, kVersion);
    if (!bitmap) {
        ar.WriteValue(std::int32_t(0));
        ar.WriteValue(std::int32_t(0));
        return;
    }
    // Always a separate draft, so that its settings do not touch the caller's
    // picture.
    ComPtr<IBitmap> draft = RequireBitmapWithinBudget(bitmap, m_Doc.GetDraftImageBudget(), true);
    // How long a saved picture gets is known only after it is written, so a zero holds the place
    // of each length and is patched later. `a` and `b` mark the two length words, `c` the end of
    // the item.
    const std::int32_t a = Position(ar);
    ar.WriteValue(std::int32_t(0));
    draft->SetStorageOptions(1, 0);
    draft->SaveToStream(stream, 0);
    const std::int32_t b = Position(ar);
    ar.WriteValue(std::int32_t(0));
    // For a draft alone nothing follows the second length word, so `c` is `b` + 4 and the patched
    // length comes out as 0.
    if (!draftOnly) {
        bitmap->SetStorageOptions(1, 0);
        bitmap->SaveToStream(stream, 0);
    }
    const std::int32_t c = Position(ar);
    PatchLength(ar, a, b);
    PatchLength(ar, b, c);
    // The second patch leaves the position in the middle of the item. StoreLibraryItem truncates
    // at the current position, so without this step the full picture would be cut off.
    ar.Seek(c, 0);
}

// --- the storages

ComPtr<IStorage> JobImages::OpenBackgroundsStorage()
{
    return m_Doc.OpenChildStorage(nullptr, kBackgroundSites.storage, true);
}

ComPtr<IStorage> JobImages::OpenMasksStorage()
{
    return m_Doc.OpenChildStorage(nullptr, kMaskSites.storage, true);
}

ComPtr<IStorage> JobImages::OpenGraphicsStorage()
{
    return m_Doc.OpenChildStorage(nullptr, kGraphicSites.storage, true);
}

// Writes over an existing stream of the same identifier from its beginning. The truncation at the
// end is needed when the new item is shorter: 1000 bytes written over 5000 would otherwise keep
// 4000 old bytes behind them.
void JobImages::StoreLibraryItem(IStorage* storage, const std::string& id, bool draftOnly,
                                 IBitmap* bitmap)
{
    ComPtr<IStream> stream =
        m_Doc.OpenChildStream(storage, imagestore::MakeLibraryItemName(id), true);
    mzr::TArchiveStream ar(stream.get());
    ar.Seek(0, 0);
    WriteLibraryBitmapItem(stream.get(), draftOnly, bitmap);
    ar.TruncateAtPosition();
}

void JobImages::StoreBackgroundItem(const std::string& id, bool draftOnly, IBitmap* bitmap)
{
    StoreLibraryItem(OpenBackgroundsStorage().get(), id, draftOnly, bitmap);
}

void JobImages::StoreMaskItem(const std::string& id, bool draftOnly, IBitmap* bitmap)
{
    StoreLibraryItem(OpenMasksStorage().get(), id, draftOnly, bitmap);
}

// A missing stream gives null and no exception, which ReadLibraryPictureOnce reports as "missing".
// `final` chooses which of the item's two pictures is read.
ComPtr<IBitmap> JobImages::LoadLibraryItem(IStorage* storage, const std::string& id, bool final)
{
    const std::string name = imagestore::MakeLibraryItemName(id);
    if (!StreamExists(storage, name))
        return nullptr;
    return imagestore::ReadLibraryBitmapItem(m_Doc.OpenChildStream(storage, name, false).get(),
                                             final, false);
}

ComPtr<IBitmap> JobImages::LoadBackgroundItem(const std::string& id, bool final)
{
    return LoadLibraryItem(OpenBackgroundsStorage().get(), id, final);
}

ComPtr<IBitmap> JobImages::LoadMaskItem(const std::string& id, bool final)
{
    return LoadLibraryItem(OpenMasksStorage().get(), id, final);
}

// --- loading and saving a library

void JobImages::LoadLibrary(const LibraryParts& parts)
{
    // A job file without this storage is no error: the list and the links in memory stay as they
    // are, since nothing here clears them.
    if (!StorageExists(m_Doc.GetRootStorage(), parts.storage))
        return;
    ComPtr<IStorage> storage = m_Doc.OpenChildStorage(nullptr, parts.storage, false);
    // The list and the links are looked for separately, so a storage that holds only one of them
    // still loads that one.
    if (StreamExists(storage.get(), kListStream)) {
        mzr::TArchiveStreamReader ar(m_Doc.OpenChildStream(storage.get(), kListStream, false).get(),
                                     m_Doc.GetReadBudget());
        ReadVersionWord(ar, parts.module, parts.listLine);
        parts.list.Read(ar);
    }
    if (StreamExists(storage.get(), kLinksStream)) {
        mzr::TArchiveStreamReader ar(
            m_Doc.OpenChildStream(storage.get(), kLinksStream, false).get(), m_Doc.GetReadBudget());
        ReadVersionWord(ar, parts.module, parts.linksLine);
        ReadObjectLinksOneMany(ar, parts.links);
    }
}

// Writes the list and the links only; the pictures went into the storage when they were added.
// Both streams are rewound and then truncated, so entries of a longer earlier save do not remain
// behind the new end.
void JobImages::SaveLibrary(const LibraryParts& parts)
{
    ComPtr<IStorage> storage = m_Doc.OpenChildStorage(nullptr, parts.storage, true);
    if (!storage)
        throw ComError(E_POINTER, IStorage::iid);
    {
        // The inner scope releases the archive and the list stream before the links stream is
        // opened.
        ComPtr<IStream> stream = m_Doc.OpenChildStream(storage.get(), kListStream, true);
        if (!stream)
            throw ComError(E_POINTER, IStream::iid);
        mzr::TArchiveStream ar(stream.get());
        ar.Seek(0, 0);
        WriteArchiveWord(ar, kVersion);
        parts.list.Write(ar);
        ar.TruncateAtPosition();
    }
    ComPtr<IStream> stream = m_Doc.OpenChildStream(storage.get(), kLinksStream, true);
    if (!stream)
        throw ComError(E_POINTER, IStream::iid);
    mzr::TArchiveStream ar(stream.get());
    ar.Seek(0, 0);
    WriteArchiveWord(ar, kVersion);
    WriteObjectLinksOneMany(ar, parts.links);
    ar.TruncateAtPosition();
}

// The list and the links in the parts refer to this object's members, so loading, adding or
// pruning through the parts changes the library itself.
JobImages::LibraryParts JobImages::BackgroundParts()
{
    return {kBackgroundSites.storage,   kBackgroundSites.module, kBackgroundSites.listLine,
            kBackgroundSites.linksLine, m_Backgrounds,           m_BackgroundLinks};
}

JobImages::LibraryParts JobImages::MaskParts()
{
    return {kMaskSites.storage,   kMaskSites.module, kMaskSites.listLine,
            kMaskSites.linksLine, m_Masks,           m_MaskLinks};
}

JobImages::LibraryParts JobImages::GraphicParts()
{
    return {kGraphicSites.storage,   kGraphicSites.module, kGraphicSites.listLine,
            kGraphicSites.linksLine, m_Graphics,           m_GraphicLinks};
}

void JobImages::LoadBackgrounds()
{
    LoadLibrary(BackgroundParts());
}

void JobImages::LoadMasks()
{
    LoadLibrary(MaskParts());
}

void JobImages::LoadGraphics()
{
    LoadLibrary(GraphicParts());
}

// Pruning has to come first: it destroys item streams and takes their identifiers off the list.
// Saved the other way round, the file's list would still name pictures that are gone.
void JobImages::SaveBackgrounds()
{
    PruneBackgrounds();
    SaveLibrary(BackgroundParts());
}

void JobImages::SaveMasks()
{
    PruneMasks();
    SaveLibrary(MaskParts());
}

// Graphics are not pruned, so one that no image is linked to stays in the job file.
void JobImages::SaveGraphics()
{
    SaveLibrary(GraphicParts());
}

// --- pruning

template <class DropCached>
void JobImages::PruneLibrary(const LibraryParts& parts, DropCached&& dropCached)
{
    // The first pass unlinks images that no longer exist. It must run before the item streams are
    // examined, because a link from a deleted image would otherwise keep its picture in the
    // library.
    const SharedStringVector owners = parts.links.GetOwners();
    for (const std::string& owner : *owners) {
        const SharedStringVector members = parts.links.GetMembers(owner);
        for (const std::string& member : *members) {
            if (!ImageExists(member)) {
                parts.links.UnlinkMember(member);
                m_Doc.SetModifiedFlag();
            }
        }
    }
    ComPtr<IStorage> storage = m_Doc.OpenChildStorage(nullptr, parts.storage, true);
    // The names are only collected while the storage is enumerated. The streams are destroyed
    // after the enumerator is released, so the set of elements does not change under it.
    std::vector<std::string> unused;
    ComPtr<IEnumSTATSTG> elements;
    if (SUCCEEDED(storage->EnumElements(0, nullptr, 0, elements.put()))) {
        STATSTG element{};
        while (elements->Next(1, &element, nullptr) == S_OK) {
            const std::string& name = element.name;
            // Item streams are "-" and the identifier, so "-AB12" is asked for as "AB12". The test
            // passes over "@List" and "@Links", and over a bare "-", which has no identifier.
            // Going by streams also finds items that the list does not name.
            if (name.size() > 1 && name[0] == '-' &&
                parts.links.GetMembers(name.substr(1))->empty())
                unused.push_back(name);
        }
    }
    elements.reset();
    for (const std::string& name : unused) {
        const std::string id = name.substr(1);
        if (parts.list.Contains(id))
            parts.list.Remove(id);
        (void)storage->DestroyElement(name);
        // Identifiers come from the picture's content, so the same picture added again gets the
        // same one. An entry left in the cache, perhaps one that says "none", would then answer
        // for the new item.
        dropCached(id);
        m_Doc.SetModifiedFlag();
    }
}

void JobImages::PruneBackgrounds()
{
    PruneLibrary(BackgroundParts(), [this](const std::string& id) {
        m_DraftBackgrounds.Remove(id);
        m_FinalBackgrounds.Remove(id);
    });
}

void JobImages::PruneMasks()
{
    PruneLibrary(MaskParts(), [this](const std::string& id) {
        // Mask caches are keyed by name and a number, so the entries are removed by name alone.
        m_DraftMasks.RemoveName(id);
        m_FinalMasks.RemoveName(id);
    });
}

// --- adding and reading backgrounds and masks

// A failure to store the item or to list it is passed on: the caller must not
// link images to an identifier that the library does not hold. The stream of
// a failed store is destroyed, so the library stays as it was.
std::string JobImages::AddLibraryBitmap(const LibraryParts& parts, IBitmap* bitmap,
                                        const std::string& name)
{
    const std::string id = MakeBitmapContentId(bitmap);
    if (!bitmap)
        throw ComError(E_POINTER, IBitmap::iid);
    bitmap->SetStorageOptions(0, 0);
    // The same content gives the same identifier, so adding a picture twice stores it once. The
    // entry keeps its first name, and the document is not marked as modified.
    if (parts.list.Contains(id))
        return id;
    ComPtr<IStorage> storage = m_Doc.OpenChildStorage(nullptr, parts.storage, true);
    // The stream is written before the entry is listed, so an identifier gets on the list only
    // when its item has been stored.
    try {
        StoreLibraryItem(storage.get(), id, false, bitmap);
        parts.list.Set(id, ResourceEntry{name, {}, 0});
    } catch (...) {
        if (!parts.list.Contains(id))
            (void)storage->DestroyElement(imagestore::MakeLibraryItemName(id));
        throw;
    }
    m_Doc.SetModifiedFlag();
    return id;
}

// Stores and lists the picture but links no image to it. The caller has to make that link, or the
// next SaveBackgrounds prunes the item again.
std::string JobImages::AddBackground(IBitmap* bitmap, const std::string& name)
{
    return AddLibraryBitmap(BackgroundParts(), bitmap, name);
}

std::string JobImages::AddMask(IBitmap* bitmap, const std::string& name)
{
    return AddLibraryBitmap(MaskParts(), bitmap, name);
}

// The item is read once: a picture that cannot be read is reported once and
// kept in the cache as none, so later calls answer at once until the entry
// leaves the cache. The item stays in the job file.
ComPtr<IBitmap> JobImages::ReadLibraryPictureOnce(const char* library, const std::string& id,
                                                  const std::function<ComPtr<IBitmap>()>& read)
{
    // A null result and a standard exception both end as one document event and a null picture.
    // That it is reported only once depends on the caller putting the null into its cache.
    try {
        ComPtr<IBitmap> bitmap = read();
        if (!bitmap)
            m_Doc.FireDocumentEvent(LibraryItemUnreadableEvent(library, id, "missing"));
        return bitmap;
    } catch (const std::exception&) {
        // The failure text names the temporary file when the document has one, and the job file
        // otherwise.
        const std::string& file =
            m_Doc.GetTempPath().empty() ? m_Doc.GetJobPath() : m_Doc.GetTempPath();
        m_Doc.FireDocumentEvent(LibraryItemUnreadableEvent(
            library, id, FailureText(std::current_exception(), file, FileUse::Read)));
        return nullptr;
    }
}

// Gives null for an identifier that is not listed, for an item that cannot be read and for a
// failure in the cache, so callers have a single case to handle. Draft and final pictures have
// separate caches, and one never stands in for the other.
ComPtr<IBitmap> JobImages::GetBackground(const std::string& id, bool final)
{
    if (!m_Backgrounds.Contains(id))
        return nullptr;
    ImageCache& cache = final ? m_FinalBackgrounds : m_DraftBackgrounds;
    try {
        if (cache.Contains(id))
            return cache.GetImage(id, false);
        ComPtr<IBitmap> bitmap = ReadLibraryPictureOnce(
            "Backgrounds", id, [&] { return LoadBackgroundItem(id, final); });
        // A null picture is cached as well; this is what keeps a damaged item from being read and
        // reported at every call.
        cache.Put(id, bitmap.get(), ColorCorrectionValues(), ChromaKey(), 0);
        return bitmap;
    } catch (const std::exception&) {
        return nullptr;
    }
}

ComPtr<IBitmap> JobImages::GetBackgroundBitmap(const std::string& id)
{
    return GetBackground(id, false);
}

ComPtr<IBitmap> JobImages::GetFinalBackgroundBitmap(const std::string& id)
{
    return GetBackground(id, true);
}

ComPtr<IBitmap> JobImages::GetMaskBitmap(const std::string& id, bool final)
{
    if (!m_Masks.Contains(id))
        return nullptr;
    ScaledImageCache& cache = final ? m_FinalMasks : m_DraftMasks;
    try {
        // Masks are kept at the one number 0; Contains, Get and Put must agree on it to find the
        // same entry.
        if (cache.Contains(id, 0))
            return cache.Get(id, 0);
        ComPtr<IBitmap> bitmap =
            ReadLibraryPictureOnce("Masks", id, [&] { return LoadMaskItem(id, final); });
        cache.Put(id, 0, bitmap.get());
        return bitmap;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Empties memory only; the storage in the job file is not touched. The caches go together with the
// list, so that a library loaded afterwards is not answered from old pictures.
void JobImages::ClearBackgrounds()
{
    m_Backgrounds.Clear();
    m_BackgroundLinks.RemoveAll();
    m_DraftBackgrounds.Clear();
    m_FinalBackgrounds.Clear();
}

void JobImages::ClearMasks()
{
    m_Masks.Clear();
    m_MaskLinks.RemoveAll();
    m_DraftMasks.Clear();
    m_FinalMasks.Clear();
}
