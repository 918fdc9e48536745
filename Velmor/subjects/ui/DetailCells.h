#pragma once
// How the details mode's grids show detail values: the cell kind of a field
// type, and the colours of graphic cells.
#include "Velmor/controls/GridTypes.h"
#include "Velmor/subjects/DetailsFields.h"

#include <cstdint>
#include <functional>
#include <optional>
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

// Edits the graphic a graphic cell names: given the graphic's name (empty for
// none), answers the new name (empty: no graphic), or nothing when the user
// cancelled. The graphic dialog installs it; without one graphic cells are
// not edited.
using GraphicEditor = std::function<std::optional<std::string>(const std::string& name)>;
// The file path a job graphic was made from; without one, no path.
using GraphicPathLookup = std::function<std::string(const std::string& name)>;

// The text a graphic cell shows for a file path: "...\" and the file name,
// the path itself without a folder, "..." without a path.
std::string GraphicCellText(const std::string& path);
// The text of the cell of the graphic named (empty for none).
std::string GraphicNameCellText(const std::string& name, const GraphicPathLookup& lookup);
// Runs the editor on the name; the window that had the focus gets it back.
std::optional<std::string> RunGraphicEditor(const GraphicEditor& editor, const std::string& name);
