#pragma once
// The conversions between a cell's value and its text by cell kind, the
// equality of values that choice lists and item reads use, and the stored
// form of cell texts (carriage returns shown as pilcrows). Numbers are
// written and read with a point whatever the user's locale; dates and
// amounts follow the locale.
#include "TypedText.h"
#include "Velmor/controls/GridTypes.h"

#include <string>
#include <string_view>

// The pilcrow (character 182) in UTF-8: how a stored cell text holds a
// carriage return, so that a single-line cell shows where lines break.
inline constexpr std::string_view kGridStoredLineBreak = kStoredLineBreak;

// The text as cells store it: every carriage return becomes a pilcrow.
std::string ToStoredGridText(std::string_view text);
// A stored text with its line breaks back: every pilcrow becomes a carriage
// return.
std::string RestoreGridLineBreaks(std::string_view stored);

// Whether cells of the kind hold line breaks, which their editor shows as
// pilcrows: the texts that are their value.
inline bool GridKindTakesLineBreaks(std::int32_t kind)
{
    return kind == GCK_TEXTVALUE;
}

// The text as typing could enter it into a cell (TextAsTyped): a line break
// and the pilcrow as a carriage return where the cell takes line breaks and
// as a blank elsewhere, a TAB as a blank, other control characters left out.
inline std::string GridTextAsTyped(std::string_view text, bool lineBreaks)
{
    return TextAsTyped(text, lineBreaks);
}

// Whether the text reads whole as a number of the kind, as its editor lets
// it be typed (ReadsWholeAsTypedNumber): an integer is a sign or none and
// decimal digits, a real number the same with a point among or before its
// digits. Texts of other kinds are not read here and pass.
bool ReadsWholeAsGridNumber(std::string_view text, std::int32_t kind);

// The display text of a value for a typed kind (2 to 6): text as the
// platform converts it, integers in decimal digits, reals with exactly
// decimals digits after a point that stands even for 0 decimals (ties round
// away from zero), dates and amounts in the user's short forms. Other kinds,
// empty values of kinds 3 to 6 and values that do not convert give "".
std::string VariantToGridText(const Variant& value, std::int32_t kind, std::int32_t decimals);

// The value of a typed text (kinds 2 to 6; a null text counts as empty): a
// string, the leading integer of the text (0 without digits), the leading
// real number with a point (0.0 without one), a short date or an amount
// (VT_EMPTY when they do not read). An empty text and other kinds give
// VT_EMPTY.
Variant GridTextToVariant(const char* text, std::int32_t kind);

// Equal values: same type, then VariantEqual (platform/com/VariantEqual.h).
// Values of one type the grid cannot compare (VT_VARIANT, VT_I1, 15, 18 and
// above, arrays and references included) throw ComError E_INVALIDARG.
bool GridVariantEqual(const Variant& a, const Variant& b);

// The text of the first choice whose value equals value; "" when none does.
std::string GetChoiceText(const Variant& value, const GridChoiceList& choices);
