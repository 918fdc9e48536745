#pragma once
// The image store: design objects (pages of templates, pages of print jobs)
// kept under names in a storage of a compound file, one stream per entry,
// named as the entry.
//
// An entry's stream, little-endian:
//   4 bytes   "MZDS"
//   u16       version 0x0100 (the high byte changes when older readers can no
//             longer read the form; they refuse it)
//   u16       flags: 0x1 a preview picture follows the object
//   the object record (DesignStore.h), holding everything nested in it
//   with the preview: u32 length, then the preview in the bitmap's stream
//   form (BitmapStream.h)
// Nothing may follow.
//
// Kinds: the reader makes an object only of a class that is registered with
// the category CATID_DesignObjectKinds (a kind adds it to its ClassInfo and
// reads and writes its own part through DesignObject::ReadKindData and
// WriteKindData). A record of any other class is kept as opaque bytes and
// written back unchanged.
//
// A damaged entry fails with ComError STG_E_INVALIDHEADER naming IImageStore
// and telling what is wrong; nothing is made of it.
#include "engine/Bitmap.h"
#include "engine/DesignObject.h"
#include "platform/storage/Storage.h"

#include <cstdint>
#include <span>
#include <vector>

namespace mzrImage {

constexpr CLSID CLSID_ImageStore = Guid("305D0CA6-B6B2-11D0-B5D8-A0332E90214F");

constexpr std::uint16_t ImageStoreVersion = 0x0100;

struct IImageStore : IUnknown
{
    static constexpr IID iid = DefaultInterfaceId(CLSID_ImageStore);

    // Method numbers, IUnknown's three counted as 0 to 2 (for ForcedResult).
    enum Method
    {
        MethodAttach = 3,
        MethodPut = 4,
        MethodPutWithPreview = 5,
        MethodRemove = 6,
        MethodGetPreview = 7,
        MethodContains = 8,
        MethodGet = 9,
    };

    // Names are VARIANTs of type VT_BSTR (DISP_E_TYPEMISMATCH for another
    // type, E_INVALIDARG for an empty name). Every operation but Attach
    // fails with E_UNEXPECTED before the store is attached.

    // The storage the entries live in (referenced until the store goes or is
    // attached to another).
    virtual HRESULT Attach(IStorage* storage) = 0;
    // Stores the object (and everything in it) under the name, replacing an
    // entry of that name. The object is written whole before the storage is
    // touched; a failure leaves the old entry as it was.
    virtual HRESULT Put(const Variant& name, IImage* object) = 0;
    // As Put, with a preview picture kept beside the object.
    virtual HRESULT PutWithPreview(const Variant& name, IImage* object, IBitmap* preview) = 0;
    // The storage's error (STG_E_FILENOTFOUND) for a name without an entry.
    virtual HRESULT Remove(const Variant& name) = 0;
    // The preview of an entry; null when it has none.
    virtual ComPtr<IBitmap> GetPreview(const Variant& name) = 0;
    // S_OK when there is an entry of that name, else S_FALSE.
    virtual HRESULT Contains(const Variant& name) = 0;
    // A new object read from the entry; the storage's error for a name
    // without an entry.
    virtual ComPtr<IImage> Get(const Variant& name) = 0;
};

// The store's second interface: getting an object for reading only.
struct IImageStoreReadOnly : IUnknown
{
    static constexpr IID iid = Guid("916CFD02-2A0A-11D3-BD11-00608C84C060");
    enum Method
    {
        MethodGetReadOnly = 16,
    };
    // As Get: each call gives a new object of its own, so a reader cannot
    // change what another was given. The two options (callers pass 1 and 0)
    // are kept for the call's form and change nothing.
    virtual ComPtr<IImage> GetReadOnly(const Variant& name, std::int32_t option1,
                                       std::int32_t option2) = 0;
};

// An entry's bytes for the object and, when not null, a preview. Throws
// ComError naming no interface for what cannot be stored.
std::vector<std::uint8_t> WriteStoreEntry(IImage* object, IBitmap* preview = nullptr);
// The object of an entry's bytes (the whole stream). Throws ComError
// STG_E_INVALIDHEADER naming no interface for damaged bytes.
ComPtr<IImage> ReadStoreEntry(std::span<const std::uint8_t> bytes);

} // namespace mzrImage
