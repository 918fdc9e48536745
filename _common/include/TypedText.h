#pragma once
// Text as typing enters it: the one rule of every road that turns text from
// elsewhere (a paste, a drop, a scan, an import, a dialog's field) into a
// stored value. Control characters are left out, line breaks are kept only
// where the value takes them, and numbers are read as their editors let them
// be typed: ASCII digits and a point, whatever the user's locale.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The pilcrow (character 182) in UTF-8: how a single-line text that holds
// line breaks shows where they are, and how a cell stores a carriage return.
inline constexpr std::string_view kStoredLineBreak = "\xC2\xB6";

// The text as typing could enter it: a line break (CR LF, LF, CR, the line
// or paragraph separator) and the pilcrow as a carriage return when
// lineBreaks and as a blank otherwise, a TAB as a blank, other control
// characters (those below 32, DEL and U+0080 to U+009F) left out.
std::string TextAsTyped(std::string_view text, bool lineBreaks);

// The text as typing could enter it into a multi-line editor where TAB and
// Enter type themselves: TABs kept, every line break (CR LF, CR, LF, the line
// or paragraph separator) a line feed, other control characters left out.
std::string MultiLineTextAsTyped(std::string_view text);

// The numbers a value is typed as.
enum class TypedNumber
{
    Integer, // a sign or none and decimal digits
    Real,    // the same with one point among or before the digits
};

// Whether the text reads whole as a number of the kind, as its editor lets it
// be typed (no blanks: trim them first).
bool ReadsWholeAsTypedNumber(std::string_view text, TypedNumber kind);

// The text without the blanks around it: white space as Unicode counts it
// (a blank, the controls TAB to CR, the no-break spaces U+00A0, U+2007 and
// U+202F, the other spaces of U+2000 to U+200A, U+3000 and the like), what
// a copied cell or a web page leaves around a value. A blank inside stays.
std::string_view TrimTypedBlanks(std::string_view text);

// The whole number a text from elsewhere (a paste, a drop, a scan) gives:
// the text without the blanks around it (TrimTypedBlanks), read whole as a
// typed whole number (a sign or none and decimal digits), from minimum to
// maximum. Nothing for any other text: "12abc", "2.5", "1 000", an empty
// text, and a number beyond the range, however far ("99999999999").
std::optional<std::int32_t> WholeNumberOfText(std::string_view text, std::int32_t minimum,
                                              std::int32_t maximum);

// The value of the leading integer of a typed text (0 without digits); a
// number beyond 32 bits stops at the limit.
std::int32_t TypedIntegerValue(const char* text);
// The value of the leading real number of a typed text, read with a point
// (0 without one).
double TypedRealValue(const char* text);
