// The pages of a template design: the composites in the file's "@Images"
// storage (kept by the engine's image store), loaded on first use, and the
// two orientation versions.
#include "ErrorReporters.h"
#include "MyException.h"
#include "Velmor/designer/DesignTemplate.h"
#include "engine/ImageStore.h"

namespace {

using namespace mzrImage;

constexpr char kSource[] = "DesignImages";
constexpr char kImagesStorage[] = "@Images";
constexpr char16_t kDefaultName[] = u"Default";

Variant NameOf(const std::u16string& name)
{
    return Variant(Bstr(name));
}

bool Contains(IImageStore* store, const std::u16string& name)
{
    // Only S_OK counts as found. S_FALSE is a success code as well, so a SUCCEEDED test would take
    // a missing name for a present one. A failed call also reads as absent.
    return store->Contains(NameOf(name)) == S_OK;
}

bool HasImagesStorage(IStorage* storage)
{
    // The probe's storage is released on return, so OpenImageStore can afterwards open the same
    // storage exclusively itself.
    ComPtr<IStorage> images;
    return SUCCEEDED(storage->OpenStorage(kImagesStorage, nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ,
                                          nullptr, 0, images.put()));
}

// Opens the images storage with the access its parent was opened with and attaches a new image
// store to it. A parent in write or read-write mode gives a read-write store, a parent in read
// mode a read-only one. Failures carry the line number of their step: 40, 51 or 55.
ComPtr<IImageStore> OpenImageStore(IStorage* storage, bool create)
{
    STATSTG stat;
    if (FAILED(storage->Stat(&stat, STATFLAG_NONAME)))
        THROW_MY_EXCEPTION_AT(E_FAIL, kSource, 40);
    const DWORD access = stat.grfMode & STGM_ACCESS_MASK;
    const DWORD mode =
        STGM_SHARE_EXCLUSIVE |
        (access == STGM_WRITE || access == STGM_READWRITE ? STGM_READWRITE : STGM_READ);
    ComPtr<IStorage> images;
    HRESULT hr = storage->OpenStorage(kImagesStorage, nullptr, mode, nullptr, 0, images.put());
    // Just a missing storage is created. On other failures the error is thrown, because
    // STGM_CREATE would replace a storage that exists but could not be opened.
    if (hr == STG_E_FILENOTFOUND && create)
        hr = storage->CreateStorage(kImagesStorage,
                                    STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, 0,
                                    images.put());
    if (FAILED(hr))
        throw CMyException(hr, "hr", kSource, 51);
    ComPtr<IImageStore> store;
    try {
        store = CreateObject<IImageStore>(CLSID_ImageStore);
    } catch (const ComError& e) {
        throw CMyException(e.Error(), "hr", kSource, 55);
    }
    store->Attach(images.get());
    return store;
}

// An unknown name raises E_INVALIDARG (979) before the store is asked for the object. A page that
// is not to be edited comes through the read-only interface when the store has one; otherwise both
// cases use Get.
ComPtr<IImage> GetFromStore(IImageStore* store, const std::u16string& name, bool editable)
{
    if (!Contains(store, name))
        THROW_MY_EXCEPTION_AT(E_INVALIDARG, kSource, 979);
    if (!editable)
        if (auto readOnly = ComPtr<IImageStore>(store).query<IImageStoreReadOnly>())
            return readOnly->GetReadOnly(NameOf(name), 1, 0);
    return store->Get(NameOf(name));
}

// Replaces what the store holds under the name: the old object is removed first, and the check
// spares Remove an unknown name.
void PutIntoStore(IImageStore* store, const std::u16string& name, IImage* object)
{
    if (Contains(store, name))
        store->Remove(NameOf(name));
    store->Put(NameOf(name), object);
}

void RemoveFromStore(IImageStore* store, const std::u16string& name)
{
    if (Contains(store, name))
        store->Remove(NameOf(name));
}

ComPtr<IImage> ImageOf(const CompositePtr& composite)
{
    if (!composite)
        ThrowEngineError(E_POINTER, IImage::iid);
    return composite.as<IImage>();
}

// The line is the number the exception carries, so the caller's place shows in the error.
CompositePtr NewComposite(int line)
{
    try {
        return CreateObject<ICompositeDocument>(CLSID_Composite);
    } catch (const ComError& e) {
        throw CMyException(e.Error(), "hr", kSource, line);
    }
}

} // namespace

// Reads a page from the design's file at each call, without looking at the cached pages. E_FAIL
// (921) when the file has no images storage; null when the stored object is no composite document.
CompositePtr CDesignTemplate::LoadComposite(const std::u16string& name, bool editable)
{
    DesignStorageUse use(*this);
    if (!HasImagesStorage(m_Storage.get()))
        THROW_MY_EXCEPTION_AT(E_FAIL, kSource, 921);
    ComPtr<IImageStore> store = OpenImageStore(m_Storage.get(), false);
    ComPtr<IImage> object = GetFromStore(store.get(), name, editable);
    return object ? object.query<ICompositeDocument>() : nullptr;
}

CompositePtr CDesignTemplate::GetPage(CompositePtr& cache, const std::u16string& name,
                                      bool editable)
{
    // The cache holds pages in the design's own mode only. With m_Writable true, a request with
    // editable false is read from the file and leaves the cache as it is.
    if (editable != m_Writable)
        return LoadComposite(name, editable);
    if (!cache)
        cache = LoadComposite(name, editable);
    return cache;
}

CompositePtr CDesignTemplate::GetMainComposite(bool editable)
{
    return GetPage(m_Main, kDefaultName, editable);
}

CompositePtr CDesignTemplate::GetCompositeVersion1(bool editable)
{
    return GetPage(m_Version1, GetVersion1Name(), editable);
}

CompositePtr CDesignTemplate::GetCompositeVersion2(bool editable)
{
    return GetPage(m_Version2, GetVersion2Name(), editable);
}

CompositePtr CDesignTemplate::GetComposite(bool editable)
{
    if (m_CurrentVersion == 1)
        return GetCompositeVersion1(editable);
    if (m_CurrentVersion == 2)
        return GetCompositeVersion2(editable);
    // Version 0, which KeepVersion sets, stands for the single page.
    return GetMainComposite(editable);
}

void CDesignTemplate::SelectVersion(int version)
{
    // Selecting the current version again fires no event.
    if (m_CurrentVersion == version)
        return;
    m_CurrentVersion = version;
    Fire(DesignTwinChanged());
}

// Turns the single page into two orientation versions: a copy of the page and a new, empty one
// with width and height exchanged. Both are finished before the version members and flags change,
// so an exception while making them leaves the design with its single page.
void CDesignTemplate::MakeVersions()
{
    CompositePtr made = NewComposite(839);
    ComPtr<IImage> main = ImageOf(GetMainComposite(m_Writable));
    const FrameSize size = main->GetSize();
    made.as<IImage>()->SetSize(FrameSize(size.unit, size.height, size.width, size.rotation));
    CompositePtr copy = main->Clone().as<ICompositeDocument>();
    // Version 1 is the wide one, version 2 the high one. A page 100 wide and 200 high gives a new
    // page 200 by 100 as version 1, and its copy becomes version 2. A square page counts as high.
    // The copy is made current, so GetComposite goes on giving the old content.
    if (size.height >= size.width) {
        m_Version1 = made;
        m_Version2 = copy;
        m_CurrentVersion = 2;
    } else {
        m_Version2 = made;
        m_Version1 = copy;
        m_CurrentVersion = 1;
    }
    m_Main.reset();
    m_HasVersions = true;
    SetModified();
    Fire(DesignTwinChanged());
}

// Goes back to a single page. The kept version is fetched, from the file if need be, and cloned
// before the caches are emptied. Any number other than 1 keeps version 2. The file still has both
// versions until WriteImages takes them out.
void CDesignTemplate::KeepVersion(int version)
{
    CompositePtr kept =
        version == 1 ? GetCompositeVersion1(m_Writable) : GetCompositeVersion2(m_Writable);
    m_Main = ImageOf(kept)->Clone().as<ICompositeDocument>();
    m_Version1.reset();
    m_Version2.reset();
    m_CurrentVersion = 0;
    m_HasVersions = false;
    SetModified();
    Fire(DesignTwinChanged());
}

void CDesignTemplate::LoadImages(IStorage* storage)
{
    ComPtr<IImageStore> store = OpenImageStore(storage, false);
    // No page is read here. A store without a "Default" page is taken to hold two versions, so
    // whoever writes a store must remove the names of the form not in use, as WriteImages and
    // CopyImages do.
    m_HasVersions = !Contains(store.get(), kDefaultName);
}

void CDesignTemplate::WriteImages(IStorage* storage)
{
    ComPtr<IImageStore> store = OpenImageStore(storage, true);
    // Only pages in memory are put. An empty cache means the page was not loaded, and what the
    // store has under its name stays untouched.
    if (m_HasVersions) {
        if (m_Version1)
            PutIntoStore(store.get(), GetVersion1Name(), ImageOf(m_Version1).get());
        if (m_Version2)
            PutIntoStore(store.get(), GetVersion2Name(), ImageOf(m_Version2).get());
        RemoveFromStore(store.get(), kDefaultName);
    } else {
        if (m_Main)
            PutIntoStore(store.get(), kDefaultName, ImageOf(m_Main).get());
        RemoveFromStore(store.get(), GetVersion1Name());
        RemoveFromStore(store.get(), GetVersion2Name());
    }
}

void CDesignTemplate::LoadAllPages(const std::string& fileName)
{
    struct Page
    {
        // A reference to the design's own member, so that GetPage fills the cache itself.
        CompositePtr& cache;
        std::u16string name;
    };
    std::vector<Page> pages;
    if (m_HasVersions) {
        pages.push_back({m_Version1, GetVersion1Name()});
        pages.push_back({m_Version2, GetVersion2Name()});
    } else {
        pages.push_back({m_Main, kDefaultName});
    }
    // A page that cannot be read leaves the others to be read.
    std::exception_ptr first;
    std::string unread;
    for (const Page& page : pages) {
        try {
            // Asking with m_Writable makes GetPage keep the result; with the other mode the page
            // would be read and lost. A page already cached is not read again.
            GetPage(page.cache, page.name, m_Writable);
        } catch (...) {
            // The first exception stands for all, while the text names each page that failed,
            // joined by " and ". One report follows after the loop.
            if (!first)
                first = std::current_exception();
            unread += (unread.empty() ? "" : " and ") + PageWords(page.name);
        }
    }
    if (first)
        ReportUnread(fileName, first, unread);
}

std::string CDesignTemplate::PageWords(const std::u16string& name) const
{
    return name == kDefaultName ? "the page" : "the page \"" + Utf16ToUtf8(name) + "\"";
}

void CDesignTemplate::CopyImages(IStorage* newStorage, IStorage* oldStorage)
{
    ComPtr<IImageStore> target = OpenImageStore(newStorage, true);
    ComPtr<IImageStore> source = oldStorage ? OpenImageStore(oldStorage, false) : nullptr;
    // A page not in memory comes from the old file while it is the design's
    // and was read whole; otherwise one it cannot give is left out, and named.
    auto copy = [&](const CompositePtr& cached, const std::u16string& name) {
        ComPtr<IImage> page;
        if (cached) {
            // A page in memory goes first, since it may hold changes the old file lacks.
            page = ImageOf(cached);
        } else if (!source) {
            m_PagesLeftOut.push_back(name);
            return;
        } else if (m_Unread.empty()) {
            // While m_Unread is empty, a failed read is thrown on and ends the copy. Otherwise the
            // page's name goes to m_PagesLeftOut and the next page is tried.
            page = GetFromStore(source.get(), name, true);
        } else {
            try {
                page = GetFromStore(source.get(), name, true);
            } catch (...) {
                m_PagesLeftOut.push_back(name);
                return;
            }
        }
        PutIntoStore(target.get(), name, page.get());
    };
    if (m_HasVersions) {
        copy(m_Version1, GetVersion1Name());
        copy(m_Version2, GetVersion2Name());
        // The target may already hold pages of the other form; a "Default" left there would make
        // LoadImages see a single page.
        RemoveFromStore(target.get(), kDefaultName);
    } else {
        copy(m_Main, kDefaultName);
        RemoveFromStore(target.get(), GetVersion1Name());
        RemoveFromStore(target.get(), GetVersion2Name());
    }
}
