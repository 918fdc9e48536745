#pragma once
// Detail values brought into the form of a field type, shown as text,
// compared for sorting, and names capitalised.
#include "platform/com/Variant.h"

#include <cstdint>
#include <string>
#include <string_view>

// The value in the VARIANT form of a DetailFieldType. A conversion that the
// VARIANT rules refuse (a text that is no number, an overflow) throws ComError
// with the conversion's code.
Variant ConvertToFieldType(const Variant& value, std::int32_t type);
// Display text of any value; empty for one that has no text form.
std::string DetailValueToText(const Variant& value);
// -1, 0 or 1; empty values first; 0 when a conversion fails.
int CompareDetailValues(const Variant& a, const Variant& b, std::int32_t type);
// As CompareDetailValues, but texts compare in the user's order without
// regard to case (TextCollate.h).
int CompareDetailValuesForSort(const Variant& a, const Variant& b, std::int32_t type);
// Each run of ASCII letters lower-cased with its first letter upper-cased,
// and the third too after "mc": "mcdonald o'NEIL" gives "McDonald O'Neil".
std::string CapitaliseName(std::string_view text);
