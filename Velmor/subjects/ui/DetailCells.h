#pragma once
// How the details mode's grids show detail values: the cell kind of a field
// type, and the colours of graphic cells.
#include "Velmor/controls/GridTypes.h"
#include "Velmor/subjects/DetailsFields.h"

#include <cstdint>
#include <string>

inline constexpr COLORREF kGraphicCellBk = 0x808080;
inline constexpr COLORREF kGraphicCellText = 0xFFFFFF;

// The cell kind of a field type. With plainText, currency and yes/no values
// show as text (the subjects grid); otherwise they get their own kinds.
inline std::int32_t DetailCellKind(std::int32_t type, bool plainText)
{
    switch (type) {
    case dftInteger:
        return GCK_INTEGER;
    case dftReal:
        return GCK_REAL;
    case dftDate:
        return GCK_DATE;
    case dftCurrency:
        return plainText ? GCK_TEXTVALUE : GCK_CURRENCY;
    case dftYesNo:
        return plainText ? GCK_TEXTVALUE : GCK_CHECKBOX;
    case dftGraphic:
        return GCK_OWNERDRAW;
    default:
        return GCK_TEXTVALUE;
    }
}

// The text of a text value; empty for any other.
inline std::string DetailCellText(const Variant& value)
{
    return value.vt() == VT_BSTR ? value.bstrVal().ToUtf8() : std::string();
}

// No value, or an empty text: what clearing a cell stores as no value.
inline bool IsNoDetailValue(const Variant& value)
{
    return value.IsEmpty() || (value.vt() == VT_BSTR && DetailCellText(value).empty());
}
