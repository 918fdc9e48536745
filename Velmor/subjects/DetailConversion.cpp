/*
 * Converts detail values between VARIANT types, typed text and display text, and orders them for
 * sorting. ConvertToFieldType chooses the VARIANT type from the field type and throws when the
 * conversion is refused; the display and compare functions catch that and fall back to the value's
 * own text or to "equal". TypedDetailValue goes from text to value and reports a refusal as an
 * empty optional. Conversion and comparison share ToDate, so a text date is read by the same rule
 * in both.
 */
#include "Velmor/subjects/DetailConversion.h"

#include "LocaleFormat.h"
#include "TextFunctions.h"
#include "Velmor/subjects/DetailsFields.h"
#include "TextCollate.h"
#include "TypedText.h"
#include "platform/com/VariantChangeType.h"

#include <climits>

namespace {

Variant ChangeType(const Variant& value, VARTYPE vt)
{
    Variant result;
    // CheckHr turns a failed conversion into the exception that DetailValueAsFieldText and the
    // compare functions catch.
    CheckHr(VariantChangeType(result, value, 0, vt));
    return result;
}

// The date rule of a date field: a text is read as a short date (nothing when
// it is none), other values convert as VARIANTs.
Variant ToDate(const Variant& value)
{
    if (value.IsEmpty())
        return Variant();
    if (value.vt() == VT_BSTR) {
        const COleDateTime date = ParseShortDate(value.bstrVal().ToUtf8().c_str());
        if (date.GetStatus() != COleDateTime::valid)
            return Variant();
        return Variant::FromDate(date.m_dt);
    }
    // A VARIANT date counts days from 30 December 1899 as a double, so the number 2.5 becomes noon
    // on 1 January 1900.
    return ChangeType(value, VT_DATE);
}

// Uses only <, so two values of which neither is less give 0.
template <class T>
int Sign(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// string::compare promises only the sign of its result, while callers are promised exactly -1, 0
// or 1.
int Sign(int comparison)
{
    return comparison < 0 ? -1 : (comparison > 0 ? 1 : 0);
}

} // namespace

Variant ConvertToFieldType(const Variant& value, std::int32_t type)
{
    switch (type) {
    case dftText:
        // A date takes the same short form that DetailValueToText gives it, not the form of the
        // general VARIANT conversion.
        if (value.vt() == VT_DATE)
            return Variant::FromString(FormatShortDate(COleDateTime(value.date())));
        return ChangeType(value, VT_BSTR);
    case dftInteger:
        return ChangeType(value, VT_I4);
    case dftReal:
        return ChangeType(value, VT_R8);
    case dftDate:
        return ToDate(value);
    case dftCurrency:
        return ChangeType(value, VT_CY);
    case dftYesNo:
        return ChangeType(value, VT_BOOL);
    // A graphic field and an unknown type give an empty value here, not an exception.
    default:
        return Variant();
    }
}

std::string DetailValueToText(const Variant& value)
{
    switch (value.vt()) {
    case VT_EMPTY:
        return {};
    case VT_I4:
        return std::to_string(value.lVal());
    case VT_R8:
        return FixedPointText(value.dblVal(), 2);
    case VT_DATE:
        return FormatShortDate(COleDateTime(value.date()));
    case VT_BSTR:
        // A text is its own; no copy of it is made on the way.
        return value.bstrVal().ToUtf8();
    // Currency, yes/no and other types land here. VariantChangeType is called directly because a
    // failure must give an empty text, where ChangeType would throw.
    default: {
        Variant text;
        if (FAILED(VariantChangeType(text, value, 0, VT_BSTR)))
            return {};
        return text.bstrVal().ToUtf8();
    }
    }
}

std::string DetailValueAsFieldText(const Variant& value, std::int32_t type)
{
    // A text in a text field, the common case, is shown as it is.
    if (type == dftText && value.vt() == VT_BSTR)
        return value.bstrVal().ToUtf8();
    try {
        // With a real field, the text "12" is converted and shown as a number, while "abc" makes
        // the conversion throw and is shown as "abc".
        return DetailValueToText(ConvertToFieldType(value, type));
    } catch (const std::exception&) {
        return DetailValueToText(value);
    }
}

std::optional<Variant> TypedDetailValue(std::string_view text, std::int32_t type)
{
    // Tested before the text is filtered: an empty input clears the value, while an input that
    // only becomes empty by filtering is refused. The first answer is an optional holding an empty
    // Variant, the second an optional holding nothing.
    if (text.empty())
        return Variant();
    const std::string typed = TextAsTyped(text, type == dftText);
    if (typed.empty())
        return std::nullopt;
    // Returns before the trimming, so a text field keeps its outer blanks; two blanks are a value
    // there but are refused in an integer field.
    if (type == dftText)
        return Variant::FromString(typed);
    // Blanks around a value aside, as its editor takes it; blanks alone are
    // no value of these types.
    const std::string trimmed(TrimTypedBlanks(typed));
    if (trimmed.empty())
        return std::nullopt;
    switch (type) {
    case dftInteger: {
        // A number beyond what the field holds is no value of it.
        const std::optional<std::int32_t> number = WholeNumberOfText(trimmed, INT32_MIN, INT32_MAX);
        // 2147483647 is accepted, and 2147483648 is refused because it lies one above INT32_MAX.
        if (!number)
            return std::nullopt;
        return Variant::FromI4(*number);
    }
    case dftReal:
        // The whole text is checked first, because the conversion below returns a plain number
        // with no sign of failure.
        if (!ReadsWholeAsTypedNumber(trimmed, TypedNumber::Real))
            return std::nullopt;
        return Variant::FromR8(TypedRealValue(trimmed.c_str()));
    case dftDate: {
        const COleDateTime date = ParseShortDate(trimmed.c_str());
        if (date.GetStatus() != COleDateTime::valid)
            return std::nullopt;
        return Variant::FromDate(date.m_dt);
    }
    case dftCurrency: {
        const COleCurrency amount = ParseCurrency(trimmed.c_str());
        if (amount.GetStatus() != COleCurrency::valid)
            return std::nullopt;
        return Variant::FromCy(amount.m_cur);
    }
    case dftYesNo: {
        Variant result;
        // Called directly so that a text the type refuses gives nothing instead of an exception.
        if (FAILED(VariantChangeType(result, Variant::FromString(trimmed), 0, VT_BOOL)))
            return std::nullopt;
        return result;
    }
    default:
        return std::nullopt;
    }
}

int CompareDetailValues(const Variant& a, const Variant& b, std::int32_t type)
{
    // Settled before any conversion, because the VARIANT rules turn an empty value into 0 and it
    // would then tie with a real zero.
    if (a.IsEmpty() || b.IsEmpty())
        return a.IsEmpty() == b.IsEmpty() ? 0 : (a.IsEmpty() ? -1 : 1);
    try {
        switch (type) {
        case dftText:
        case dftGraphic:
            // This compares bytes, so "Z" comes before "a"; CompareDetailValuesForSort is the one
            // that ignores case.
            return Sign(DetailValueToText(a).compare(DetailValueToText(b)));
        case dftInteger:
            return Sign(ChangeType(a, VT_I4).lVal(), ChangeType(b, VT_I4).lVal());
        case dftReal:
            return Sign(ChangeType(a, VT_R8).dblVal(), ChangeType(b, VT_R8).dblVal());
        case dftDate: {
            // An invalid date counts as day 0.
            const Variant da = ToDate(a), db = ToDate(b);
            return Sign(da.IsEmpty() ? 0.0 : da.date(), db.IsEmpty() ? 0.0 : db.date());
        }
        case dftCurrency:
            // A currency is a 64-bit integer counting ten-thousandths, 1.50 being 15000, so
            // amounts compare exactly without rounding.
            return Sign(ChangeType(a, VT_CY).cyVal().int64, ChangeType(b, VT_CY).cyVal().int64);
        case dftYesNo:
            return Sign(ChangeType(a, VT_BOOL).boolVal(), ChangeType(b, VT_BOOL).boolVal());
        default:
            return 0;
        }
    } catch (const std::exception&) {
        // Values that cannot be converted to the field's type (a COM error)
        // sort as equal, so that one bad value never stops a sort.
        return 0;
    }
}

int CompareDetailValuesForSort(const Variant& a, const Variant& b, std::int32_t type)
{
    // Empty values skip this branch, so their place before all others is decided in
    // CompareDetailValues alone.
    if (type == dftText && !a.IsEmpty() && !b.IsEmpty()) {
        try {
            return CollateNoCase(DetailValueToText(a), DetailValueToText(b));
        } catch (const std::exception&) {
            // As above: an unconvertible value sorts as equal.
            return 0;
        }
    }
    return CompareDetailValues(a, b, type);
}

std::string CapitaliseName(std::string_view text)
{
    // Only ASCII letters count; the bytes of a multi-byte UTF-8 character fail the test and pass
    // through unchanged.
    auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    std::string out(text);
    std::size_t i = 0;
    while (i < out.size()) {
        if (!isLetter(out[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < out.size() && isLetter(out[end])) {
            out[end] = lower(out[end]);
            ++end;
        }
        // Tested while the run is still all lower case, hence before the first letter is raised.
        // "MCDONALD" becomes "mcdonald", then "mcDonald", then "McDonald". The length test keeps i
        // + 2 inside the run, so "mc" alone gives "Mc".
        if (end - i >= 3 && out[i] == 'm' && out[i + 1] == 'c')
            out[i + 2] = upper(out[i + 2]);
        out[i] = upper(out[i]);
        i = end;
    }
    return out;
}
