#pragma once
// Conversion of a VARIANT to another type with the platform's rules: reals
// round to integers half to even, values out of the target's range give
// DISP_E_OVERFLOW, values that have no form in the target give
// DISP_E_TYPEMISMATCH. Text follows the user's locale (QLocale()): its
// decimal point, its group separator (accepted on input), its short date and
// time forms.
#include "platform/com/Variant.h"

#include <string>

class QLocale;
class QString;

constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
constexpr USHORT VARIANT_ALPHABOOL = 0x02;
constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
constexpr USHORT VARIANT_LOCALBOOL = 0x10;

// Converts src to type vt into dest; dest and src may be the same object.
// On failure dest is left as it was. Booleans become the texts "True" and
// "False" whatever the flags; texts "True" and "False" (any case) and numbers
// become booleans. Dates become the locale's short date and time, the date
// alone at midnight and the time alone on day 0. VT_EMPTY gives 0, an empty
// text or false; VT_NULL converts to VT_NULL only. Interfaces convert among
// themselves only (VT_UNKNOWN to VT_DISPATCH asks the object for
// IID_IDispatch: E_NOINTERFACE when it has none). Arrays convert to their own
// type only. A by-reference source converts as the value it refers to.
HRESULT VariantChangeType(Variant& dest, const Variant& src, USHORT flags, VARTYPE vt);

// The value as UTF-8 text (a text as it is, anything else converted to
// VT_BSTR as above) into text; false, text untouched, when it has no text form.
bool VariantToText(const Variant& value, std::string& text);

// The locale's short date form (a Qt date format) as dates are written here:
// years in full and months as numbers, so that the text reads back as the
// same day. The C locale takes the platform's invariant form, "MM/dd/yyyy".
QString ShortDateFormat(const QLocale& locale);
