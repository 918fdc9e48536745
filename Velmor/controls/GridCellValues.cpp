/*
 * Converts between a grid cell's typed value and the text shown or typed for it, and looks up the
 * text of a value in a choice list. For display a value is first changed to the variant type of
 * its kind and then formatted; typed text is parsed by kind, and dates and amounts that do not
 * read become an empty value. Stored texts swap carriage returns for a visible mark and back. The
 * functions keep no state between calls.
 */
#include "Velmor/controls/GridCellValues.h"

#include "LocaleFormat.h"
#include "OleDateTime.h"
#include "TextFunctions.h"
#include "platform/com/VariantChangeType.h"
#include "platform/com/VariantEqual.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Runs left to right and does not look again at what it has inserted, so a replacement that
// contains the pattern cannot loop. The pattern must not be empty: find would match at the same
// place forever.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(from, start)) != std::string_view::npos;
         start = at + from.size()) {
        out.append(text.substr(start, at - start));
        out.append(to);
    }
    out.append(text.substr(start));
    return out;
}

// The value changed to vt; false when it does not convert.
bool ChangeTo(const Variant& value, VARTYPE vt, Variant& out)
{
    if (value.vt() == vt) {
        out = value;
        return true;
    }
    return SUCCEEDED(VariantChangeType(out, value, 0, vt));
}

// The value with exactly decimals digits after a point that always stands.
// A value halfway between two results rounds away from zero; every other
// value to the nearest.
std::string RealText(double value, std::int32_t decimals)
{
    if (!std::isfinite(value))
        return {};
    decimals = std::max(decimals, 0);
    // A tie has a finite decimal form that ends with a 5 right after the
    // digits kept: more digits only add zeros.
    const std::string longer = FixedPointText(value, decimals + 25);
    // 0.125 with 2 decimals reads as 0.125 and 24 zeros at 27 digits, a tie, so it is nudged up
    // and gives 0.13. 2.675 is held as 2.67499..., fails the test and gives 2.67.
    if (longer.size() > 25 &&
        longer.compare(longer.size() - 25, 25, "5" + std::string(24, '0')) == 0)
        value = std::nextafter(value, value < 0 ? -HUGE_VAL : HUGE_VAL);
    std::string text = FixedPointText(value, decimals);
    // The point is added by hand here, so 3 with no decimals becomes "3.".
    if (!text.empty() && decimals == 0)
        text += '.';
    return text;
}

std::string ConvertToText(const Variant& value, std::int32_t kind, std::int32_t decimals)
{
    Variant copy;
    switch (kind) {
    case GCK_TEXTVALUE:
        return ChangeTo(value, VT_BSTR, copy) ? copy.bstrVal().ToUtf8() : std::string();
    case GCK_INTEGER:
        // An empty value would convert to 0, so it is caught first and the cell stays blank; the
        // kinds below do the same.
        if (value.IsEmpty() || !ChangeTo(value, VT_I4, copy))
            return {};
        return std::to_string(copy.lVal());
    case GCK_REAL:
        if (value.IsEmpty() || !ChangeTo(value, VT_R8, copy))
            return {};
        return RealText(copy.dblVal(), decimals);
    case GCK_DATE:
        if (value.IsEmpty() || !ChangeTo(value, VT_DATE, copy))
            return {};
        return FormatShortDate(COleDateTime(copy.date()));
    case GCK_CURRENCY:
        if (value.IsEmpty() || !ChangeTo(value, VT_CY, copy))
            return {};
        return FormatCurrency(COleCurrency(copy.cyVal()));
    default:
        return {};
    }
}

} // namespace

std::string ToStoredGridText(std::string_view text)
{
    return ReplaceAll(text, "\r", kGridStoredLineBreak);
}

std::string RestoreGridLineBreaks(std::string_view stored)
{
    return ReplaceAll(stored, kGridStoredLineBreak, "\r");
}

bool ReadsWholeAsGridNumber(std::string_view text, std::int32_t kind)
{
    if (kind != GCK_INTEGER && kind != GCK_REAL)
        return true;
    return ReadsWholeAsTypedNumber(text,
                                   kind == GCK_INTEGER ? TypedNumber::Integer : TypedNumber::Real);
}

std::string VariantToGridText(const Variant& value, std::int32_t kind, std::int32_t decimals)
{
    try {
        // A std::exception thrown by a conversion or by the formatting ends here, so such a value
        // gives a blank text instead of breaking off the caller.
        return ConvertToText(value, kind, decimals);
    } catch (const std::exception&) {
        return {};
    }
}

Variant GridTextToVariant(const char* text, std::int32_t kind)
{
    if (!text || !*text)
        return {};
    switch (kind) {
    case GCK_TEXTVALUE:
        return Variant::FromString(text);
    case GCK_INTEGER:
        // The 32-bit reading: out-of-range numbers stop at the limits.
        return Variant::FromI4(TypedIntegerValue(text));
    case GCK_REAL:
        return Variant::FromR8(TypedRealValue(text));
    case GCK_DATE: {
        const COleDateTime date = ParseShortDate(text);
        return date.GetStatus() == COleDateTime::valid ? Variant::FromDate(date.m_dt) : Variant();
    }
    case GCK_CURRENCY: {
        const COleCurrency amount = ParseCurrency(text);
        return amount.GetStatus() == COleCurrency::valid ? Variant::FromCy(amount.m_cur)
                                                         : Variant();
    }
    default:
        return {};
    }
}

bool GridVariantEqual(const Variant& a, const Variant& b)
{
    // The types are compared first, so an integer 1 and a real 1.0 are unequal, and two values of
    // different types give false even when neither type is one the grid can compare.
    if (a.vt() != b.vt())
        return false;
    switch (a.vt()) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_BOOL:
    case VT_UI1:
    case VT_I2:
    case VT_I4:
    case VT_ERROR:
    case VT_CY:
    case VT_R4:
    case VT_R8:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
    case VT_DECIMAL:
        return VariantEqual(a, b);
    default:
        throw ComError(E_INVALIDARG);
    }
}

// Searches in list order, so of two choices with equal values the first gives its text. A choice
// without a text also gives "", which the caller cannot tell from no match.
std::string GetChoiceText(const Variant& value, const GridChoiceList& choices)
{
    for (std::size_t i = 0; i < choices.GetCount(); ++i) {
        const GridChoiceItem& item = choices.GetAt(i);
        if (GridVariantEqual(value, item.value))
            return item.text;
    }
    return {};
}

void AppendChoiceItem(GridChoiceList& list, const Variant& value, const std::string& text)
{
    // The item's last field records that the text is empty.
    list.MakeUnique().push_back(GridChoiceItem{value, text, text.empty()});
}
