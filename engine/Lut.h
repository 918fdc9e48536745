#pragma once
// The engine's look-up-table object: a colour table of four tone curves
// (LutTable) with a kind, saved into streams with its class id. A new object
// holds the identity table and kind 1.
//
// Kinds: 1 a table for pictures coming in (import), 2 for pictures going out
// (export, printing). The kind tells what the table is for and travels with
// it; both kinds act on pixels alike.
//
// The object also offers IPersistStream. Its saved data, little-endian:
// u16 version 0x0100, the class id (16 bytes), i32 kind, then the four curves
// of 256 bytes each (master, red, green, blue); 1046 bytes in all.
#include "engine/EngineObject.h"
#include "engine/LutTable.h"
#include "platform/com/Variant.h"

#include <cstdint>

namespace mzrImage {

constexpr CLSID CLSID_Lut = Guid("12B65E10-171C-11D3-BD0F-0080C8E4AFC3");

struct ILut : IUnknown
{
    static constexpr IID iid = DefaultInterfaceId(CLSID_Lut);

    enum : std::int32_t
    {
        KindImport = 1,
        KindExport = 2,
    };

    // Method numbers, IUnknown's three counted as 0 to 2 (for ForcedResult).
    enum Method
    {
        MethodIsIdentity = 3,
        MethodReset = 4,
        MethodGetCurve = 5,
        MethodSetCurve = 6,
        MethodGetTableData = 7,
        MethodSetTableData = 8,
        MethodClone = 9,
        MethodGetKind = 10,
        MethodSetKind = 11,
        MethodPutTable = 19,
        MethodGetTable = 20,
    };

    virtual bool IsIdentity() = 0;
    // Back to the identity table; the kind stays.
    virtual HRESULT Reset() = 0;
    // One curve (LutTable::Master, Red, Green, Blue); E_INVALIDARG for another index.
    virtual LutTable::CurveLevels GetCurve(std::int32_t curve) = 0;
    virtual HRESULT SetCurve(std::int32_t curve, const LutTable::CurveLevels& levels) = 0;
    virtual LutTable GetTableData() = 0;
    virtual HRESULT SetTableData(const LutTable& table) = 0;
    // A new object with the same kind and table.
    virtual ComPtr<ILut> Clone() = 0;
    virtual std::int32_t GetKind() = 0;
    // 1 or 2; E_INVALIDARG for any other kind.
    virtual HRESULT SetKind(std::int32_t kind) = 0;
    // Takes the table from its VARIANT form; an empty VARIANT is the identity.
    virtual HRESULT PutTable(const Variant& table) = 0;
    // The table in its VARIANT form, ready for an image's correction
    // interface; VT_EMPTY when the table is the identity (there is nothing
    // to apply).
    virtual HRESULT GetTable(Variant* table) = 0;
};

} // namespace mzrImage
