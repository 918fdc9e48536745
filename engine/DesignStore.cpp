// Writing and reading object records, and opaque objects.
#include "engine/DesignStore.h"

#include "Archive.h"
#include "ArchiveVariant.h"

#include <algorithm>
#include <cstring>

namespace mzrImage {

namespace {

// Turns a tree of design objects into bytes and back. The writer appends to one growing vector,
// and each object becomes a class id, a record length, a shared part with its own length, and the
// kind's data, which may hold further objects through the same calls. The reader walks these
// lengths as nested sections that share one memory budget, and reports bad input through Damaged.
// An object whose class cannot be made is kept as an opaque object, so its data survives being
// written again. The constant is the least shared part: size, fit mode and attribute count, with
// no attributes or effects.
constexpr std::size_t SharedFixedSize = sizeof(FrameSize) + 4 + 4;

// An archive that appends what is written to a vector.
class VectorArchive : public mzr::Archive
{
public:
    // Holds a reference, so the vector must outlive the archive; bytes go straight to its end.
    explicit VectorArchive(std::vector<std::uint8_t>& out) : m_Out(out) {}
    std::uint32_t Read(void*, std::uint32_t) override { return 0; }
    std::uint32_t Write(const void* buffer, std::uint32_t count) override
    {
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        m_Out.insert(m_Out.end(), p, p + count);
        return count;
    }

private:
    std::vector<std::uint8_t>& m_Out;
};

// Stored data names its own class id, so this test limits what a record can create to classes
// registered in the design object category.
bool IsDesignKind(const ClassInfo& info)
{
    return std::find(info.categories.begin(), info.categories.end(), CATID_DesignObjectKinds) !=
           info.categories.end();
}

// Stands in for an object whose class could not be made on reading. It keeps the class id and the
// kind's bytes uninterpreted, so writing it gives a record of the original class, while size, fit
// mode, attributes and effects stay usable.
class OpaqueObject : public DesignObjectBase<>
{
public:
    OpaqueObject(const CLSID& clsid, std::vector<std::uint8_t> data)
        : m_Clsid(clsid), m_Data(std::move(data))
    {
    }

    CLSID ClassId() const override { return m_Clsid; }
    ComPtr<IImage> MakeClone() const override
    {
        // The constructor takes the bytes by value, so the copy owns its own; the shared part is
        // not covered by the constructor and is copied next.
        ComPtr<OpaqueObject> copy(new OpaqueObject(m_Clsid, m_Data));
        copy->CopySharedState(*this);
        return ComPtr<IImage>(copy.get());
    }
    void WriteKindData(StoreWriter& out) const override { out.Bytes(m_Data); }

private:
    CLSID m_Clsid;
    std::vector<std::uint8_t> m_Data;
};

} // namespace

// --- StoreWriter ------------------------------------------------------------------

StoreWriter::StoreWriter() = default;
StoreWriter::~StoreWriter() = default;

void StoreWriter::U8(std::uint8_t v)
{
    m_Data.push_back(v);
}

void StoreWriter::I32(std::int32_t v)
{
    U32(std::uint32_t(v));
}

void StoreWriter::U32(std::uint32_t v)
{
    // Lowest byte first whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        m_Data.push_back(std::uint8_t(v >> (8 * i)));
}

void StoreWriter::F64(double v)
{
    std::uint64_t bits;
    // Copying the bits keeps the exact value, and shifting them out fixes the byte order as in
    // U32.
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        m_Data.push_back(std::uint8_t(bits >> (8 * i)));
}

void StoreWriter::Bytes(std::span<const std::uint8_t> bytes)
{
    m_Data.insert(m_Data.end(), bytes.begin(), bytes.end());
}

void StoreWriter::Frame(const TMzrFrame& frame)
{
    I32(frame.unit);
    // Four filler bytes after the unit, which the reader skips without looking at them. A frame
    // takes 4 + 4 + 5 * 8 = 48 bytes.
    I32(0);
    for (double v : {frame.cx, frame.cy, frame.width, frame.height, frame.rotation})
        F64(v);
}

void StoreWriter::Size(const FrameSize& size)
{
    I32(size.unit);
    // Filler as in Frame; a size takes 4 + 4 + 3 * 8 = 32 bytes.
    I32(0);
    for (double v : {size.width, size.height, size.rotation})
        F64(v);
}

void StoreWriter::String(const Bstr& text)
{
    // A null text is the single byte 0, while a text without characters is a 1 and a length, so
    // the two stay distinct when read back.
    if (text.IsNull()) {
        U8(0);
        return;
    }
    const std::vector<std::uint8_t> bytes = text.ToBytes();
    if (bytes.size() > 0xFFFFFFFFu)
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "A text is too long to store");
    U8(1);
    U32(std::uint32_t(bytes.size()));
    Bytes(bytes);
}

void StoreWriter::Value(const Variant& value)
{
    VectorArchive archive(m_Data);
    const std::size_t start = m_Data.size();
    try {
        WriteVariant(archive, value);
    } catch (const mzr::TArchiveException&) {
        // The archive may have appended part of the value before it failed; cutting back to the
        // start leaves the data as it was before the call.
        m_Data.resize(start);
        ThrowEngineError(DISP_E_BADVARTYPE, GUID_NULL,
                         "A value of this type cannot be kept with a design");
    }
}

// Null is refused here like any foreign object, since DesignObjectOf gives null for both; a
// reference that may be null goes through OptionalObject. Both checks come before the object's
// first byte is written.
void StoreWriter::Object(IImage* object)
{
    const DesignObject* o = DesignObjectOf(object);
    if (!o)
        ThrowEngineError(E_NOINTERFACE, GUID_NULL, "The store cannot keep this kind of object");
    if (m_Depth >= MaxDesignNesting)
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "Objects are nested too deeply to be stored");

    // The two lengths are written once what they count is.
    Bytes(o->ClassId().ToBytes());
    // Positions are kept as offsets, not pointers, because the vector may move its storage as it
    // grows.
    const std::size_t recordAt = m_Data.size();
    U32(0);
    const std::size_t sharedAt = m_Data.size();
    U32(0);
    Size(o->Size());
    I32(o->FitMode());
    U32(std::uint32_t(o->Attributes().size()));
    for (const auto& [name, value] : o->Attributes()) {
        String(Bstr(name));
        Value(value);
    }
    // An empty list writes nothing at all. The reader recognises effects by bytes left over in the
    // shared part, and treats a list that is present but empty as damage.
    if (!o->Effects().Items().empty())
        o->Effects().Write(*this);
    // Must come before the kind's data, because the length runs up to the current end. With no
    // attributes, no effects and 10 bytes of kind data, the shared length is 32 + 4 + 4 = 40 and
    // the record length, which also counts the shared length field, is 4 + 40 + 10 = 54.
    PatchLength(sharedAt);
    // Objects inside this one are written by WriteKindData through Object, which compares this
    // depth with the limit.
    ++m_Depth;
    o->WriteKindData(*this);
    --m_Depth;
    PatchLength(recordAt);
}

void StoreWriter::OptionalObject(IImage* object)
{
    U8(object ? 1 : 0);
    if (object)
        Object(object);
}

namespace {

// The stream form of an object that saves itself into a stream, at most
// 4 GiB.
template <class I>
std::vector<std::uint8_t> StreamBytes(I* object, const char* tooLarge)
{
    ComPtr<IStream> stream = CreateMemoryStream();
    CheckHr(object->SaveToStream(stream.get(), 0), I::iid);
    std::vector<std::uint8_t> bytes = MemoryStreamBytes(stream.get());
    if (bytes.size() > 0xFFFFFFFFu)
        ThrowEngineError(E_OUTOFMEMORY, GUID_NULL, tooLarge);
    return bytes;
}

// A copy made with the interface's Copy; null for null.
template <class I>
ComPtr<I> CopyOf(I* object, const CLSID& clsid)
{
    // Null passes through, so callers can clone an absent picture or graphic without testing for
    // it.
    if (!object)
        return nullptr;
    auto copy = CreateObject<I>(clsid);
    CheckHr(copy->Copy(object), I::iid);
    return copy;
}

} // namespace

void StoreWriter::Bitmap(IBitmap* bitmap)
{
    Streamed(bitmap ? BitmapStreamBytes(bitmap) : std::optional<std::vector<std::uint8_t>>());
}

void StoreWriter::Graphic(IVectorGraphic* graphic)
{
    Streamed(graphic ? StreamBytes(graphic, "A graphic is too large to store")
                     : std::optional<std::vector<std::uint8_t>>());
}

// One byte tells whether anything follows; if so, a length and the stream's bytes. StreamBytes has
// already refused anything longer than the 32-bit length can hold.
void StoreWriter::Streamed(const std::optional<std::vector<std::uint8_t>>& bytes)
{
    U8(bytes ? 1 : 0);
    if (!bytes)
        return;
    U32(std::uint32_t(bytes->size()));
    Bytes(*bytes);
}

void StoreWriter::PatchLength(std::size_t at)
{
    // Counts the bytes after the four-byte field itself: with the field at 16 and 74 bytes
    // written, 74 - 16 - 4 = 54.
    const std::uint64_t length = m_Data.size() - at - 4;
    if (length > 0xFFFFFFFFu)
        ThrowEngineError(E_OUTOFMEMORY, GUID_NULL, "An object is too large to store");
    for (int i = 0; i < 4; ++i)
        m_Data[at + std::size_t(i)] = std::uint8_t(length >> (8 * i));
}

// --- StoreReader ------------------------------------------------------------------

StoreReader::StoreReader(std::span<const std::uint8_t> bytes, mzr::ReadBudget& budget, int depth)
    : m_Bytes(bytes), m_Budget(budget), m_Depth(depth)
{
}

// Does not return. Callers rely on that: the switches below end in it without giving a value, and
// Bytes would otherwise go on past its end.
void StoreReader::Damaged(const char* what)
{
    ThrowEngineError(STG_E_INVALIDHEADER, GUID_NULL,
                     std::string("The stored design is damaged: ") + what);
}

std::span<const std::uint8_t> StoreReader::Bytes(std::size_t count)
{
    // Comparing with what remains, rather than adding the count to the position, cannot overflow
    // for a huge count. The other fixed-size reads come through here and so share this check.
    if (count > Remaining())
        Damaged("it ends early");
    const auto bytes = m_Bytes.subspan(m_Pos, count);
    m_Pos += count;
    return bytes;
}

std::uint8_t StoreReader::U8()
{
    return Bytes(1)[0];
}

std::uint32_t StoreReader::U32()
{
    const auto b = Bytes(4);
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
           (std::uint32_t(b[3]) << 24);
}

std::int32_t StoreReader::I32()
{
    return std::int32_t(U32());
}

double StoreReader::F64()
{
    const auto b = Bytes(8);
    std::uint64_t bits = 0;
    // From the last byte to the first, so that the byte stored first ends up lowest, matching
    // StoreWriter::F64.
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | b[std::size_t(i)];
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

TMzrFrame StoreReader::Frame()
{
    TMzrFrame f;
    f.unit = I32();
    I32();
    f.cx = F64();
    f.cy = F64();
    f.width = F64();
    f.height = F64();
    f.rotation = F64();
    return f;
}

FrameSize StoreReader::Size()
{
    FrameSize s;
    s.unit = I32();
    I32();
    s.width = F64();
    s.height = F64();
    s.rotation = F64();
    return s;
}

Bstr StoreReader::String()
{
    switch (U8()) {
    case 0:
        return Bstr();
    case 1: {
        const std::uint32_t length = U32();
        // Checked before the charge, so a false length is reported as such and uses up no budget.
        if (length > Remaining())
            Damaged("a text is longer than the data");
        Charge(std::uint64_t(length) * 2);
        const auto bytes = Bytes(length);
        return Bstr::FromBytes(bytes.data(), bytes.size());
    }
    default:
        Damaged("a text has an unknown form");
    }
}

Variant StoreReader::Value()
{
    const auto rest = m_Bytes.subspan(m_Pos);
    // A value carries no length of its own, so the archive sees the rest of this section and its
    // final position tells how far to move on.
    mzr::TArchiveMemory archive(rest.data(),
                                std::uint32_t(std::min<std::size_t>(rest.size(), 0xFFFFFFFFu)));
    archive.SetReadBudget(&m_Budget);
    Variant value;
    try {
        ReadVariant(archive, value);
    } catch (const mzr::TArchiveException&) {
        Damaged("a value cannot be read");
    }
    m_Pos += archive.GetPosition();
    return value;
}

void StoreReader::Charge(std::uint64_t bytes)
{
    try {
        m_Budget.Charge(bytes);
    } catch (const mzr::TArchiveException&) {
        Damaged("it asks for more memory than its size allows");
    }
}

// Moves this reader past the whole section at once. The returned reader cannot see beyond those
// bytes, and it charges the same budget, so nesting gives no extra allowance.
StoreReader StoreReader::Section(std::size_t count)
{
    return StoreReader(Bytes(count), m_Budget, m_Depth);
}

void StoreReader::ExpectEnd() const
{
    if (Remaining() != 0)
        Damaged("a part holds more bytes than its data");
}

ComPtr<IImage> StoreReader::Object()
{
    if (m_Depth >= MaxDesignNesting)
        Damaged("objects are nested too deeply");
    const CLSID clsid = GUID::FromBytes(Bytes(16).data());
    StoreReader record = Section(U32());
    // Objects read from the kind's data start one level deeper, and the limit ends the recursion
    // for data nested without bound.
    record.m_Depth = m_Depth + 1;
    StoreReader shared = record.Section(record.U32());
    if (shared.Remaining() < SharedFixedSize)
        Damaged("an object's shared part is too short");

    const FrameSize size = shared.Size();
    const std::int32_t fitMode = shared.I32();
    std::vector<std::pair<Bstr, Variant>> attributes;
    // The count reserves no memory. One that is too large ends in Damaged as soon as the section
    // runs out, since each attribute needs at least a byte for its name.
    for (std::uint32_t n = shared.U32(); n > 0; --n) {
        Bstr name = shared.String();
        Variant value = shared.Value();
        attributes.emplace_back(std::move(name), std::move(value));
    }
    EffectList effects;
    if (shared.Remaining() > 0) {
        effects.Read(shared);
        if (effects.Items().empty())
            Damaged("an object's list of effects is empty");
    }
    shared.ExpectEnd();

    const ClassInfo* info = ClassRegistry::Instance().Find(clsid);
    ComPtr<IImage> object;
    // An unknown class, one outside the category and one without a factory all leave the object
    // null, which leads to the opaque object below.
    if (info && IsDesignKind(*info) && info->factory)
        object = info->factory().query<IImage>();
    DesignObject* o = DesignObjectOf(object.get());
    if (!o) {
        // Takes all that is left of the record, so the ReadKindData and ExpectEnd calls below find
        // it already at its end.
        const auto bytes = record.Bytes(record.Remaining());
        object = MakeOpaqueObject(clsid, {bytes.begin(), bytes.end()});
        o = DesignObjectOf(object.get());
    }

    // The setters check size, fit mode and attribute names and values; here a refusal means bad
    // stored data, so it is reported as damage.
    try {
        o->SetSizeValue(size);
        o->SetFitModeValue(fitMode);
        for (const auto& [name, value] : attributes)
            o->SetAttributeValue(name, value);
        o->Effects() = std::move(effects);
    } catch (const ComError& e) {
        Damaged(e.what());
    }
    o->ReadKindData(record);
    // A kind that reads less than its record holds is an error, not something to skip.
    record.ExpectEnd();
    return object;
}

ComPtr<IImage> StoreReader::OptionalObject()
{
    switch (U8()) {
    case 0:
        return nullptr;
    case 1:
        return Object();
    default:
        Damaged("an object has an unknown form");
    }
}

ComPtr<IBitmap> StoreReader::Bitmap()
{
    return Streamed<IBitmap>(CLSID_Bitmap, "a picture has an unknown form",
                             "a picture holds more than its data");
}

ComPtr<IVectorGraphic> StoreReader::Graphic()
{
    return Streamed<IVectorGraphic>(CLSID_VectorGraphic, "a graphic has an unknown form",
                                    "a graphic holds more than its data");
}

template <class I>
ComPtr<I> StoreReader::Streamed(const CLSID& clsid, const char* unknownForm, const char* tooLong)
{
    switch (U8()) {
    case 0:
        return nullptr;
    case 1:
        break;
    default:
        Damaged(unknownForm);
    }
    const auto bytes = Bytes(U32());
    auto object = CreateObject<I>(clsid);
    ComPtr<IStream> stream = CreateMemoryStream({bytes.begin(), bytes.end()});
    try {
        CheckHr(object->LoadFromStream(stream.get(), 0), I::iid);
    } catch (const ComError& e) {
        Damaged(e.what());
    }
    // The object must have consumed exactly its stored length; a stream position short of the end
    // means bytes that belong to nothing.
    std::uint64_t end = 0;
    CheckHr(stream->Seek(0, STREAM_SEEK_CUR, &end));
    if (end != bytes.size())
        Damaged(tooLong);
    return object;
}

// Unlike StoreWriter::Bitmap, this does not accept null: the bitmap is called directly.
std::vector<std::uint8_t> BitmapStreamBytes(IBitmap* bitmap)
{
    return StreamBytes(bitmap, "A picture is too large to store");
}

ComPtr<IBitmap> CloneBitmap(IBitmap* bitmap)
{
    return CopyOf(bitmap, CLSID_Bitmap);
}

ComPtr<IVectorGraphic> CloneGraphic(IVectorGraphic* graphic)
{
    return CopyOf(graphic, CLSID_VectorGraphic);
}

ComPtr<IImage> CloneObject(IImage* object)
{
    return object ? object->Clone() : nullptr;
}

ComPtr<IImage> MakeOpaqueObject(const CLSID& clsid, std::vector<std::uint8_t> kindData)
{
    return ComPtr<IImage>(new OpaqueObject(clsid, std::move(kindData)));
}

} // namespace mzrImage
