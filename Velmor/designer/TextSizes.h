#pragma once
// How the text dialog shows and reads font sizes and percentages. A text's
// font size is held in its own measure (1.0 is its reference length); the
// dialog shows it in the reference length's unit when it knows one.
#include "engine/TextModel.h"

#include <string>
#include <string_view>

namespace textsizes {

// The smallest font size a dialog sets.
inline constexpr double kMinimumSize = 0.1;

// Seven significant digits, a whole number with ".0" ("2.0", "0.5").
std::string FormatNumber(double value);
// The size v in the reference's unit: inches with a '"', "mm", "tw", a
// relative reference as a percentage; without a reference (or with another
// unit) the bare number.
std::string FormatSize(double value, const mzrImage::ReferenceLength* reference);
// What a typed size stands for in the text's measure; 0 (to be ignored)
// when the number typed is below the minimum size. Read in the unit that
// FormatSize shows, so that a shown size typed again is the same size.
double ParseSize(std::string_view text, const mzrImage::ReferenceLength* reference);
// "%g%%" of x * 100.
std::string FormatPercent(double value);
// The typed percentage as a fraction; a negative one gives 0.
double ParsePercent(std::string_view text);
// The leading number of a text as the C library's atof reads it (0 when
// there is none, and for "inf" and "nan"), with a point as the decimal
// separator in any locale.
double LeadingNumber(std::string_view text);

} // namespace textsizes
