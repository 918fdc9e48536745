#pragma once
// Detail values brought into the form of a field type, shown as text,
// compared for sorting, and names capitalised.
#include "platform/com/Variant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The value in the VARIANT form of a DetailFieldType. A conversion that the
// VARIANT rules refuse (a text that is no number, an overflow) throws ComError
// with the conversion's code.
Variant ConvertToFieldType(const Variant& value, std::int32_t type);
// Display text of any value; empty for one that has no text form.
std::string DetailValueToText(const Variant& value);
// The text of a value in a field of the type: the value brought into the
// type (ConvertToFieldType) and shown by DetailValueToText. A value the type
// cannot take (a text kept in a number field by an older program) shows its
// own text: what prints a field never fails on what the job holds.
std::string DetailValueAsFieldText(const Variant& value, std::int32_t type);
// The value that typing the text into a cell of a field of the type would
// store (TypedText.h): control characters left out, line breaks kept in text
// fields only; an integer or a real number read whole, blanks around it
// aside, with a point whatever the locale; a date or an amount in the user's
// short form; a yes/no as the type converts a text. An empty text gives
// VT_EMPTY (the value is cleared). Nothing when typing could not enter the
// text: a text of nothing but control characters, in a field that is not
// text one of nothing but blanks, a number that does not read whole, a date
// or an amount that does not read, any text for a graphic.
std::optional<Variant> TypedDetailValue(std::string_view text, std::int32_t type);
// -1, 0 or 1; empty values first; 0 when a conversion fails.
int CompareDetailValues(const Variant& a, const Variant& b, std::int32_t type);
// As CompareDetailValues, but texts compare in the user's order without
// regard to case (TextCollate.h).
int CompareDetailValuesForSort(const Variant& a, const Variant& b, std::int32_t type);
// Each run of ASCII letters lower-cased with its first letter upper-cased,
// and the third too after "mc": "mcdonald o'NEIL" gives "McDonald O'Neil".
std::string CapitaliseName(std::string_view text);
