/*
 * Compares UTF-8 text without regard to case by folding both sides completely and then comparing
 * the resulting bytes.
 */
#include "TextNoCase.h"

#include <QString>

#include <algorithm>

std::string FoldCase(std::string_view text)
{
    // Pure ASCII is folded in place, which spares the conversion to UTF-16 and back that other
    // text needs.
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
    if (ascii) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return out;
    }
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toCaseFolded().toStdString();
}

int CompareNoCase(std::string_view a, std::string_view b)
{
    return FoldCase(a).compare(FoldCase(b));
}

bool StartsWithNoCase(std::string_view text, std::string_view part)
{
    return FoldCase(text).starts_with(FoldCase(part));
}

bool EndsWithNoCase(std::string_view text, std::string_view part)
{
    return FoldCase(text).ends_with(FoldCase(part));
}
