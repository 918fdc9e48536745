#pragma once
// Names, labels and tokens that the program compares without regard to case:
// one folding for all of them (full Unicode case folding; plain ASCII texts
// are folded without leaving the byte form).
#include <string>
#include <string_view>

// The case-folded form of a UTF-8 text; equal for texts that differ in case only.
std::string FoldCase(std::string_view text);
// <0, 0 or >0, comparing the folded forms byte by byte.
int CompareNoCase(std::string_view a, std::string_view b);
inline bool EqualNoCase(std::string_view a, std::string_view b)
{
    return CompareNoCase(a, b) == 0;
}
// Whether the folded text begins or ends with the folded part ("" always).
bool StartsWithNoCase(std::string_view text, std::string_view part);
bool EndsWithNoCase(std::string_view text, std::string_view part);
