#pragma once
// The stored form of design objects, as the image store keeps them. Every
// number is little-endian; every length counts bytes and is checked against
// the bytes that are there before anything is made of it.
//
// Object record:
//   16 bytes  class id of the kind
//   u32 n     length of the rest of the record
//   u32 m     length of the shared part, then the shared part:
//             FrameSize (32 bytes: i32 unit, i32 0, f64 width, height,
//             rotation), i32 fit mode, u32 attribute count, then per
//             attribute its name (a string) and its value (a VARIANT in the
//             archive form of ArchiveVariant.h), then, only when the object
//             has effects, the effects (Effects.h: EffectList)
//   n - 4 - m bytes: the kind's own data (DesignObject::WriteKindData)
// String: u8 0 for the null string, or u8 1, u32 byte length and UTF-16.
//
// The reader makes only classes registered with CATID_DesignObjectKinds. A
// record of any other class is kept whole as an opaque object that answers
// IImage from its shared part and is written back with its kind's bytes
// unchanged. Records nest at most MaxDesignNesting deep.
#include "engine/Bitmap.h"
#include "engine/Composite.h"
#include "engine/DesignObject.h"
#include "engine/Metafile.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace mzr {
class Archive;
class ReadBudget;
} // namespace mzr

namespace mzrImage {

constexpr int MaxDesignNesting = 64;

class StoreWriter
{
public:
    StoreWriter();
    ~StoreWriter();
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    void U8(std::uint8_t v);
    void I32(std::int32_t v);
    void U32(std::uint32_t v);
    void F64(double v);
    void Bytes(std::span<const std::uint8_t> bytes);
    void Frame(const TMzrFrame& frame);
    void Size(const FrameSize& size);
    void String(const Bstr& text);
    // Throws ComError DISP_E_BADVARTYPE for a value the form cannot hold
    // (interfaces, references).
    void Value(const Variant& value);
    // An object record; E_NOINTERFACE for an object of another
    // implementation, which cannot be written.
    void Object(IImage* object);
    // u8 0 for null, or u8 1 and the object record.
    void OptionalObject(IImage* object);
    // u8 0 for null, or u8 1, u32 length and the bitmap's stream form
    // (BitmapStream.h).
    void Bitmap(IBitmap* bitmap);
    // u8 0 for null, or u8 1, u32 length and the graphic's stream form
    // (Metafile.h), which keeps the file's bytes.
    void Graphic(IVectorGraphic* graphic);

    const std::vector<std::uint8_t>& Data() const { return m_Data; }
    std::vector<std::uint8_t> Take() { return std::move(m_Data); }

private:
    void PatchLength(std::size_t at);
    // u8 0 without bytes, or u8 1, u32 length and the bytes.
    void Streamed(const std::optional<std::vector<std::uint8_t>>& bytes);

    std::vector<std::uint8_t> m_Data;
    int m_Depth = 0;
};

// Reads from a span of bytes. Every failure throws ComError
// STG_E_INVALIDHEADER naming no interface, with a description of what is
// wrong.
class StoreReader
{
public:
    // budget: what strings and VARIANT values may take (shared by the
    // readers of one input).
    StoreReader(std::span<const std::uint8_t> bytes, mzr::ReadBudget& budget, int depth = 0);

    std::uint8_t U8();
    std::int32_t I32();
    std::uint32_t U32();
    double F64();
    std::span<const std::uint8_t> Bytes(std::size_t count);
    TMzrFrame Frame();
    FrameSize Size();
    Bstr String();
    Variant Value();
    ComPtr<IImage> Object();
    ComPtr<IImage> OptionalObject();
    ComPtr<IBitmap> Bitmap();
    ComPtr<IVectorGraphic> Graphic();

    // Counts memory that a kind is about to take for what it reads against
    // the budget of the input; throws when it does not fit.
    void Charge(std::uint64_t bytes);
    // A reader over the next `count` bytes, which this reader skips.
    StoreReader Section(std::size_t count);
    std::size_t Remaining() const { return m_Bytes.size() - m_Pos; }
    // Throws unless every byte was read.
    void ExpectEnd() const;

    [[noreturn]] static void Damaged(const char* what);

private:
    // What StoreWriter::Streamed wrote, loaded into a new object of the class.
    template <class I>
    ComPtr<I> Streamed(const CLSID& clsid, const char* unknownForm, const char* tooLong);

    std::span<const std::uint8_t> m_Bytes;
    std::size_t m_Pos = 0;
    mzr::ReadBudget& m_Budget;
    int m_Depth;
};

// The bitmap's stream form, at most 4 GiB (E_OUTOFMEMORY for larger).
std::vector<std::uint8_t> BitmapStreamBytes(IBitmap* bitmap);
// A deep copy of a bitmap; null for null.
ComPtr<IBitmap> CloneBitmap(IBitmap* bitmap);
// A copy of a graphic; null for null.
ComPtr<IVectorGraphic> CloneGraphic(IVectorGraphic* graphic);
// A deep copy of an object; null for null.
ComPtr<IImage> CloneObject(IImage* object);

// A stored object of a kind this build does not know: its shared part is
// live, its own part is kept as bytes and written back unchanged.
ComPtr<IImage> MakeOpaqueObject(const CLSID& clsid, std::vector<std::uint8_t> kindData);

} // namespace mzrImage
