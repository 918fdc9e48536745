#pragma once
// The one equality of two values, for those who ask whether a value changed
// (the document's subject values) and for those who look a value up (the
// grid's choice lists and edits).
#include "platform/com/Variant.h"

// Whether a and b hold the same value of the same type. Empty and null equal
// themselves; numbers compare by value, where every NaN equals every NaN
// (storing NaN over NaN is no change) and 0 equals -0; texts by their
// characters and byte length; interfaces by identity. Arrays and
// by-reference values never compare equal, so storing one always counts as a
// change; callers that must refuse them check the type first.
bool VariantEqual(const Variant& a, const Variant& b);
