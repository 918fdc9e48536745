// The look-up-table object of class CLSID_Lut.
#include "engine/EngineClasses.h"
#include "engine/Lut.h"
#include "engine/PersistStream.h"

#include <array>
#include <cstring>
#include <mutex>

namespace mzrImage {

namespace {

// Stored little-endian as the bytes 00 01. Load compares only the high byte, so data with another
// low byte still loads.
constexpr std::uint16_t LutDataVersion = 0x0100;
// 2 + 16 + 4 + 256 * 4 = 1046. The fields therefore start at 0, 2, 18 and 22, offsets that Load
// and Save write out as plain numbers and that must change together with this sum.
constexpr std::size_t LutDataSize = 2 + 16 + 4 + LutTable::Levels * LutTable::Curves;

bool IsKind(std::int32_t kind)
{
    return kind == ILut::KindImport || kind == ILut::KindExport;
}

void CheckCurveIndex(std::int32_t curve)
{
    if (curve < 0 || curve >= LutTable::Curves)
        ThrowEngineError(E_INVALIDARG, ILut::iid, "No such curve");
}

// Records the text and hands hr back, so Load can report and leave in one statement; Load does not
// run inside EngineCall.
HRESULT LoadFailure(HRESULT hr, const char* description)
{
    SetErrorInfo(EngineErrorSource, description);
    return hr;
}

// One mutex guards the kind, the table and the dirty flag. Table edits from ILut go through
// Change, which sets the flag only when the table really differs afterwards. ILut's methods run
// their bodies inside EngineCall or EngineValue under their method number, while the
// IPersistStream methods return their codes directly.
class LutObject : public ComObject<ILut, IPersistStream>
{
public:
    LutObject() = default;
    // m_Dirty stays false, so a clone starts unmodified even if its source has unsaved changes.
    LutObject(std::int32_t kind, const LutTable& table) : m_Kind(kind), m_Table(table) {}

    // --- ILut
    bool IsIdentity() override
    {
        return EngineValue(ILut::iid, MethodIsIdentity, [&] {
            std::lock_guard lock(m_Mutex);
            return m_Table.IsIdentity();
        });
    }
    HRESULT Reset() override
    {
        return EngineCall(ILut::iid, MethodReset, [&] {
            Change([](LutTable& t) { t.Reset(); });
            return S_OK;
        });
    }
    LutTable::CurveLevels GetCurve(std::int32_t curve) override
    {
        return EngineValue(ILut::iid, MethodGetCurve, [&] {
            CheckCurveIndex(curve);
            std::lock_guard lock(m_Mutex);
            return m_Table.GetCurve(curve);
        });
    }
    HRESULT SetCurve(std::int32_t curve, const LutTable::CurveLevels& levels) override
    {
        return EngineCall(ILut::iid, MethodSetCurve, [&] {
            CheckCurveIndex(curve);
            Change([&](LutTable& t) { t.SetCurve(curve, levels); });
            return S_OK;
        });
    }
    LutTable GetTableData() override
    {
        return EngineValue(ILut::iid, MethodGetTableData, [&] {
            std::lock_guard lock(m_Mutex);
            return m_Table;
        });
    }
    HRESULT SetTableData(const LutTable& table) override
    {
        return EngineCall(ILut::iid, MethodSetTableData, [&] {
            Change([&](LutTable& t) { t = table; });
            return S_OK;
        });
    }
    ComPtr<ILut> Clone() override
    {
        return EngineValue(ILut::iid, MethodClone, [&] {
            // Held over both reads, so the copy's kind and table belong to the same moment.
            std::lock_guard lock(m_Mutex);
            return ComPtr<ILut>(new LutObject(m_Kind, m_Table));
        });
    }
    std::int32_t GetKind() override
    {
        return EngineValue(ILut::iid, MethodGetKind, [&] {
            std::lock_guard lock(m_Mutex);
            return m_Kind;
        });
    }
    HRESULT SetKind(std::int32_t kind) override
    {
        return EngineCall(ILut::iid, MethodSetKind, [&] {
            if (!IsKind(kind))
                ThrowEngineError(E_INVALIDARG, ILut::iid, "A look-up table's kind is 1 or 2");
            std::lock_guard lock(m_Mutex);
            // Must come before the assignment, which would make the comparison always equal. A
            // flag already set stays set.
            m_Dirty = m_Dirty || m_Kind != kind;
            m_Kind = kind;
            return S_OK;
        });
    }
    HRESULT PutTable(const Variant& table) override
    {
        return EngineCall(ILut::iid, MethodPutTable, [&] {
            // Converted into a local table first, outside the lock, so a VARIANT that is refused
            // leaves the object's own table as it was.
            LutTable t;
            if (!table.IsEmpty())
                CheckHr(t.FromVariant(table), ILut::iid);
            Change([&](LutTable& own) { own = t; });
            return S_OK;
        });
    }
    HRESULT GetTable(Variant* table) override
    {
        return EngineCall(ILut::iid, MethodGetTable, [&] {
            if (!table)
                return E_POINTER;
            std::lock_guard lock(m_Mutex);
            *table = m_Table.IsIdentity() ? Variant() : m_Table.ToVariant();
            return S_OK;
        });
    }

    // --- IPersistStream
    HRESULT GetClassID(CLSID* clsid) override
    {
        if (!clsid)
            return E_POINTER;
        *clsid = CLSID_Lut;
        return S_OK;
    }
    HRESULT IsDirty() override
    {
        std::lock_guard lock(m_Mutex);
        // Both are success codes, so a caller must compare with S_OK; SUCCEEDED would be true
        // either way.
        return m_Dirty ? S_OK : S_FALSE;
    }
    HRESULT Load(IStream* stream) override
    {
        if (!stream)
            return E_POINTER;
        std::array<std::uint8_t, LutDataSize> data;
        // The version is read alone, so data of an unknown version is refused with just two bytes
        // taken from the stream.
        if (HRESULT hr = ReadExact(stream, data.data(), 2); FAILED(hr))
            return LoadFailure(hr, "The look-up table's data ends early");
        if (data[1] != (LutDataVersion >> 8))
            return LoadFailure(STG_E_INVALIDHEADER, "Unknown version of a look-up table");
        if (HRESULT hr = ReadExact(stream, data.data() + 2, ULONG(LutDataSize - 2)); FAILED(hr))
            return LoadFailure(hr, "The look-up table's data ends early");
        if (GUID::FromBytes(data.data() + 2) != CLSID_Lut)
            return LoadFailure(STG_E_INVALIDHEADER, "The data belongs to another class");
        std::int32_t kind;
        // Copied rather than cast, as a byte array promises no alignment for an int32 at offset
        // 18.
        std::memcpy(&kind, data.data() + 18, 4);
        if (!IsKind(kind))
            return LoadFailure(STG_E_INVALIDHEADER, "The look-up table's kind is not 1 or 2");

        // Everything has been read and checked by now, so a failed load changes nothing, and the
        // lock is not held while the stream is read.
        std::lock_guard lock(m_Mutex);
        m_Kind = kind;
        std::memcpy(m_Table.Bytes().data(), data.data() + 22, m_Table.Bytes().size());
        m_Dirty = false;
        return S_OK;
    }
    HRESULT Save(IStream* stream, bool clearDirty) override
    {
        if (!stream)
            return E_POINTER;
        std::array<std::uint8_t, LutDataSize> data;
        // Held until the write is done, so no edit can fall between the bytes written and the
        // clearing of m_Dirty. A failed write leaves the flag alone.
        std::lock_guard lock(m_Mutex);
        const std::uint16_t version = LutDataVersion;
        std::memcpy(data.data(), &version, 2);
        const auto clsid = CLSID_Lut.ToBytes();
        std::memcpy(data.data() + 2, clsid.data(), clsid.size());
        std::memcpy(data.data() + 18, &m_Kind, 4);
        std::memcpy(data.data() + 22, m_Table.Bytes().data(), m_Table.Bytes().size());
        if (HRESULT hr = WriteExact(stream, data.data(), ULONG(data.size())); FAILED(hr))
            return hr;
        if (clearDirty)
            m_Dirty = false;
        return S_OK;
    }
    HRESULT GetSizeMax(std::uint64_t* size) override
    {
        if (!size)
            return E_POINTER;
        *size = LutDataSize;
        return S_OK;
    }

protected:
    void* QueryInterfaceMore(const IID& riid) override
    {
        // IPersist is the base of IPersistStream and is not in ComObject's list above, so it is
        // answered here.
        if (riid == IPersist::iid)
            return static_cast<IPersist*>(this);
        return nullptr;
    }

private:
    // Runs edit under the lock and compares whole tables, so resetting an identity table does not
    // mark the object dirty. The mutex is not recursive: edit must not call this object's locking
    // methods.
    template <class Edit>
    void Change(Edit&& edit)
    {
        std::lock_guard lock(m_Mutex);
        const LutTable before = m_Table;
        edit(m_Table);
        m_Dirty = m_Dirty || !(before == m_Table);
    }

    std::mutex m_Mutex;
    std::int32_t m_Kind = KindImport;
    LutTable m_Table;
    // Set by Change and SetKind; cleared by a successful Load, or by a successful Save with
    // clearDirty.
    bool m_Dirty = false;
};

} // namespace

ClassInfo LutClass()
{
    return EngineClass<LutObject, ILut>(CLSID_Lut, "mzrImage.Lut.1", "Look-up table");
}

} // namespace mzrImage
