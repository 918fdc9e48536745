/*
 * Turns sizes and percentages into editable text and back. Formatting multiplies a relative value
 * by the reference length and adds the unit's sign; parsing takes the leading number and divides
 * again, so both must be given the same reference.
 */
#include "Velmor/designer/TextSizes.h"

#include "TextFunctions.h"

#include <charconv>
#include <cmath>

using mzrImage::ReferenceLength;

namespace textsizes {

namespace {

// printf's "%.<precision>g" without the locale.
std::string General(double value, int precision)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    return std::string(buffer, result.ptr);
}

} // namespace

// The view is copied because the parser needs a terminated string. Text that begins with no number
// gives 0.
double LeadingNumber(std::string_view text)
{
    // "inf" and "nan" are no number.
    const double value = StrtodC(std::string(text).c_str(), nullptr);
    return std::isfinite(value) ? value : 0;
}

std::string FormatNumber(double value)
{
    std::string text = General(value, 7);
    // An exponent, "inf" or "nan" is returned as it is, since adding ".0" would spoil it; 12345678
    // stays "1.234568e+07". Plain numbers keep a decimal, so 3 becomes "3.0".
    if (text.find_first_of("eEin") != std::string::npos)
        return text;
    const std::size_t point = text.find('.');
    if (point == std::string::npos)
        return text + ".0";
    std::size_t end = text.size();
    while (end > point + 2 && text[end - 1] == '0')
        --end;
    text.resize(end);
    if (text.back() == '.')
        text += '0';
    return text;
}

std::string FormatSize(double value, const ReferenceLength* reference)
{
    if (!reference)
        return FormatNumber(value);
    // With a reference of 8 inches, 0.5 shows as 4 and the inch sign; with a relative reference of
    // 0.1 it shows as 5%.
    const double shown = value * reference->length;
    switch (reference->unit) {
    case mzrImage::UnitInch:
        return General(shown, 6) + '"';
    case mzrImage::UnitMillimetre:
        return General(shown, 6) + "mm";
    case mzrImage::UnitTwip:
        return General(shown, 6) + "tw";
    case mzrImage::UnitRelative:
        return General(shown * 100, 6) + '%';
    default:
        return FormatNumber(value);
    }
}

double ParseSize(std::string_view text, const ReferenceLength* reference)
{
    const double x = LeadingNumber(text);
    // The minimum applies to the number as typed, before the division. The unit sign is not read:
    // "4mm" under an inch reference counts as 4 inches.
    if (x < kMinimumSize)
        return 0;
    if (!reference)
        return x;
    switch (reference->unit) {
    case mzrImage::UnitRelative:
        return x / (reference->length * 100);
    case mzrImage::UnitInch:
    case mzrImage::UnitMillimetre:
    case mzrImage::UnitTwip:
        return x / reference->length;
    default:
        // Shown as the bare number, so read as one.
        return x;
    }
}

std::string FormatPercent(double value)
{
    return General(value * 100, 6) + '%';
}

double ParsePercent(std::string_view text)
{
    const double x = LeadingNumber(text) * 0.01;
    // Negative input becomes 0, while "5%" and "5" both give 0.05.
    return x < 0 ? 0 : x;
}

} // namespace textsizes
