// The image store of class CLSID_ImageStore.
#include "engine/ImageStore.h"

#include "engine/DesignStore.h"
#include "engine/EngineClasses.h"

#include "Archive.h"

#include <array>
#include <cstring>

namespace mzrImage {

namespace {

constexpr std::array<std::uint8_t, 4> EntryMagic{'M', 'Z', 'D', 'S'};
constexpr std::uint16_t FlagPreview = 0x1;
// The entry being written; it takes the final name only when complete.
const std::string PendingEntry = "\x05MzrPending";
// The entry being replaced, until the new one has its name.
const std::string PreviousEntry = "\x05MzrPrevious";

// CopyInd follows a VARIANT that refers to its value, so a string passed by reference is taken
// like a plain one. The type is checked before bstrVal is used.
std::string EntryName(const Variant& given)
{
    Variant name;
    CheckHr(name.CopyInd(given));
    if (name.vt() != VT_BSTR)
        ThrowEngineError(DISP_E_TYPEMISMATCH, GUID_NULL, "An entry's name is a string");
    if (name.bstrVal().IsEmpty())
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "An entry has a name");
    return name.bstrVal().ToUtf8();
}

} // namespace

// Builds the entry in memory without touching any storage. The fields must stay in step with
// ParseEntry, which reads them in the same order.
std::vector<std::uint8_t> WriteStoreEntry(IImage* object, IBitmap* preview)
{
    if (!object)
        ThrowEngineError(E_POINTER, GUID_NULL);
    StoreWriter out;
    out.Bytes(EntryMagic);
    // Low byte first: 0x0100 is written as 00 01, and the flags below likewise as 01 00 with a
    // preview.
    out.U8(ImageStoreVersion & 0xFF);
    out.U8(ImageStoreVersion >> 8);
    out.U8(preview ? FlagPreview : 0);
    out.U8(0);
    out.Object(object);
    if (preview) {
        // The preview is turned into bytes first because its length has to stand before it.
        const std::vector<std::uint8_t> bytes = BitmapStreamBytes(preview);
        out.U32(std::uint32_t(bytes.size()));
        out.Bytes(bytes);
    }
    return out.Take();
}

namespace {

struct Entry
{
    ComPtr<IImage> object;
    // Points into the bytes given to ParseEntry, so those must outlive the Entry.
    std::span<const std::uint8_t> preview; // empty without one
};

std::uint32_t U16(StoreReader& in)
{
    // The low byte is read in a statement of its own: within one expression the two reads could
    // happen in either order.
    const std::uint32_t low = in.U8();
    return low | (std::uint32_t(in.U8()) << 8);
}

// Checks the header before anything of the object is read. With readObject false the object stays
// null and only the preview is found.
Entry ParseEntry(std::span<const std::uint8_t> bytes, bool readObject)
{
    mzr::ReadBudget budget = mzr::ReadBudget::ForInputOf(bytes.size());
    StoreReader in(bytes, budget);
    const auto magic = in.Bytes(4);
    if (!std::equal(magic.begin(), magic.end(), EntryMagic.begin()))
        StoreReader::Damaged("it is not a stored design");
    const std::uint32_t version = U16(in);
    // Only the high byte decides: 0x0101 would still be read, 0x0200 is refused.
    if ((version >> 8) != (ImageStoreVersion >> 8))
        StoreReader::Damaged("it was written in a form this version cannot read");
    const std::uint32_t flags = U16(in);
    // An unknown flag may mean further data that this reader could not place, so flags of 0x3 are
    // refused because of the 0x2.
    if (flags & ~std::uint32_t(FlagPreview))
        StoreReader::Damaged("it has flags this version does not know");

    Entry entry;
    if (readObject) {
        entry.object = in.Object();
    } else {
        // Steps over the object record by its stored length, so a preview can be had without
        // making the object or anything nested in it.
        in.Bytes(16);
        in.Section(in.U32());
    }
    if (flags & FlagPreview) {
        entry.preview = in.Bytes(in.U32());
        // An empty span already means that the entry has no preview, so a flagged preview of
        // length zero cannot be let through.
        if (entry.preview.empty())
            StoreReader::Damaged("its preview is empty");
    }
    in.ExpectEnd();
    return entry;
}

// Keeps entries as streams of the attached storage. Put and PutWithPreview build the bytes with
// WriteStoreEntry and hand them to Write; Get, GetReadOnly and GetPreview fetch the whole stream
// with Read and take it apart with ParseEntry. Nothing is cached between calls, so each one goes
// to the storage again.
class ImageStoreObject : public ComObject<IImageStore, IImageStoreReadOnly>
{
public:
    HRESULT Attach(IStorage* storage) override
    {
        return EngineCall(IImageStore::iid, MethodAttach, [&] {
            if (!storage)
                return E_POINTER;
            m_Storage = storage;
            return S_OK;
        });
    }
    HRESULT Put(const Variant& name, IImage* object) override
    {
        return EngineCall(IImageStore::iid, MethodPut, [&] {
            // Both arguments are complete before Write starts, so a bad name or an object that
            // cannot be written never reaches the storage.
            Write(EntryName(name), WriteStoreEntry(object, nullptr));
            return S_OK;
        });
    }
    HRESULT PutWithPreview(const Variant& name, IImage* object, IBitmap* preview) override
    {
        return EngineCall(IImageStore::iid, MethodPutWithPreview, [&] {
            // A null preview is an error here; WriteStoreEntry would otherwise quietly make an
            // entry without one.
            if (!preview)
                return E_POINTER;
            Write(EntryName(name), WriteStoreEntry(object, preview));
            return S_OK;
        });
    }
    HRESULT Remove(const Variant& name) override
    {
        return EngineCall(IImageStore::iid, MethodRemove, [&] {
            const std::string entry = EntryName(name);
            CheckEntry(Storage()->DestroyElement(entry), entry);
            return S_OK;
        });
    }
    ComPtr<IBitmap> GetPreview(const Variant& name) override
    {
        return EngineValue(IImageStore::iid, MethodGetPreview, [&] {
            // Kept in a local for the whole call, as entry.preview points into it.
            const std::vector<std::uint8_t> bytes = Read(EntryName(name));
            const Entry entry = ParseEntry(bytes, false);
            if (entry.preview.empty())
                return ComPtr<IBitmap>();
            auto bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
            ComPtr<IStream> stream =
                CreateMemoryStream({entry.preview.begin(), entry.preview.end()});
            CheckHr(bitmap->LoadFromStream(stream.get(), 0), IBitmap::iid);
            // The loader stops where the picture ends. If it stopped at 4990 of 5000 bytes, the
            // last ten belong to nothing and the entry counts as damaged.
            std::uint64_t end = 0;
            CheckHr(stream->Seek(0, STREAM_SEEK_CUR, &end));
            if (end != entry.preview.size())
                StoreReader::Damaged("its preview holds more than a picture");
            return bitmap;
        });
    }
    HRESULT Contains(const Variant& name) override
    {
        return EngineCall(IImageStore::iid, MethodContains, [&] {
            const std::string entry = EntryName(name);
            ComPtr<IStream> stream;
            // Opening the stream is the whole test: its contents are not read, so a damaged entry
            // also gives S_OK. Errors other than a missing name are raised, not turned into
            // S_FALSE.
            const HRESULT hr = Storage()->OpenStream(
                entry, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.put());
            if (hr == STG_E_FILENOTFOUND)
                return S_FALSE;
            CheckHr(hr);
            return S_OK;
        });
    }
    ComPtr<IImage> Get(const Variant& name) override
    {
        return EngineValue(IImageStore::iid, MethodGet,
                           [&] { return ReadStoreEntry(Read(EntryName(name))); });
    }
    ComPtr<IImage> GetReadOnly(const Variant& name, std::int32_t, std::int32_t) override
    {
        return EngineValue(IImageStoreReadOnly::iid, MethodGetReadOnly,
                           [&] { return ReadStoreEntry(Read(EntryName(name))); });
    }

private:
    // The pointer is borrowed: m_Storage keeps the reference.
    IStorage* Storage() const
    {
        if (!m_Storage)
            ThrowEngineError(E_UNEXPECTED, GUID_NULL, "The image store is attached to no storage");
        return m_Storage.get();
    }

    // A missing entry is named in the error; the storage's other errors pass.
    static void CheckEntry(HRESULT hr, const std::string& name)
    {
        if (hr == STG_E_FILENOTFOUND)
            ThrowEngineError(hr, GUID_NULL, "Nothing is stored under the name \"" + name + "\"");
        CheckHr(hr);
    }

    std::vector<std::uint8_t> Read(const std::string& name) const
    {
        ComPtr<IStream> stream;
        CheckEntry(
            Storage()->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.put()),
            name);
        // Read as the bytes come, so that only bytes that are there take
        // memory, whatever size the storage claims.
        std::vector<std::uint8_t> bytes;
        std::uint8_t block[1 << 16];
        for (;;) {
            ULONG got = 0;
            CheckHr(stream->Read(block, sizeof block, &got));
            if (got == 0)
                break;
            // Checked before the block is added, so the vector never grows past 4 GiB less one
            // byte.
            if (bytes.size() + got > 0xFFFFFFFFu)
                StoreReader::Damaged("it is larger than any stored design");
            bytes.insert(bytes.end(), block, block + got);
        }
        return bytes;
    }

    // Writes the entry under a passing name, then gives it the final one, so
    // that the name holds either the old entry or the whole new one.
    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const
    {
        // Replacing "A" goes: write the pending entry, rename "A" to the previous name, rename the
        // pending entry to "A", delete the previous one.
        IStorage* storage = Storage();
        // Both working names must be free for the steps below. As a rule neither exists, so the
        // results are not looked at.
        storage->DestroyElement(PendingEntry);
        storage->DestroyElement(PreviousEntry);
        {
            // The stream lives in its own block so that it is closed before its element is
            // renamed; it was opened for exclusive use.
            ComPtr<IStream> stream;
            CheckHr(storage->CreateStream(PendingEntry,
                                          STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                          stream.put()));
            ULONG written = 0;
            const HRESULT hr = stream->Write(bytes.data(), ULONG(bytes.size()), &written);
            // A write can succeed and still store fewer bytes than asked; that counts as a full
            // medium. The stream is let go before its element is destroyed.
            if (FAILED(hr) || written != bytes.size()) {
                stream = nullptr;
                storage->DestroyElement(PendingEntry);
                CheckHr(FAILED(hr) ? hr : STG_E_MEDIUMFULL);
            }
        }
        // STG_E_FILENOTFOUND only means that the name is new. On any other failure the old entry
        // still has its name, and just the pending one is removed.
        const HRESULT moved = storage->RenameElement(name, PreviousEntry);
        if (FAILED(moved) && moved != STG_E_FILENOTFOUND) {
            storage->DestroyElement(PendingEntry);
            CheckHr(moved);
        }
        // If the new entry cannot take the name, the old one gets it back, provided there was one
        // to move.
        if (const HRESULT hr = storage->RenameElement(PendingEntry, name); FAILED(hr)) {
            if (SUCCEEDED(moved))
                storage->RenameElement(PreviousEntry, name);
            storage->DestroyElement(PendingEntry);
            CheckHr(hr);
        }
        if (SUCCEEDED(moved))
            storage->DestroyElement(PreviousEntry);
    }

    ComPtr<IStorage> m_Storage;
};

} // namespace

ComPtr<IImage> ReadStoreEntry(std::span<const std::uint8_t> bytes)
{
    // The whole entry is checked, so a preview cut short makes reading the object fail too, though
    // the preview's picture is not decoded here.
    return ParseEntry(bytes, true).object;
}

ClassInfo ImageStoreClass()
{
    return EngineClass<ImageStoreObject, IImageStore>(CLSID_ImageStore, "mzrImage.ImageStore.1",
                                                      "Image store");
}

} // namespace mzrImage
