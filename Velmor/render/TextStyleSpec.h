#pragma once
// The formatting that a detail field's value can carry: "//B//C 255 0 0//F
// Arial" turns bold on, gives red and the face Arial. A fill takes its
// colours from such values, and a text takes a changed character format
// from the spot where a style reference stands.
//
// Grammar: tokens, each after a run of slashes, with blanks, tabs and line
// ends between them. The token letter (any case) is B, I, U or S (bold,
// italic, underline, strikeout: on, or off when "-" follows), C (a colour:
// three numbers, each taken modulo 256, anything else between them a
// separator) or F (a face, up to the next slash, without outer blanks); any
// other letter is skipped. A text that holds no token is read as a bare
// colour, so a text without digits is black.
#include "engine/TextModel.h"
#include "platform/types.h"

#include <cstdint>
#include <string>
#include <string_view>

struct TextStyleSpec
{
    bool any = false; // at least one token was recognised
    bool hasColor = false;
    COLORREF color = 0;
    bool hasFace = false;
    std::string face;
    // 0 not given, 1 on, -1 off.
    int bold = 0;
    int italic = 0;
    int underline = 0;
    int strikeout = 0;

    // Every field is reset first.
    void Parse(std::string_view text);
    // The style as text that Parse reads back to the same fields (a face
    // keeps no outer blanks and cannot hold a slash).
    std::string Format() const;
    // Sets the fields the style gives, with their mask bits; nothing when no
    // token was recognised.
    void ApplyTo(mzrImage::CharFormat& format) const;
};

// The text cutting the parser and the colour fields of fills share.
// Removes and gives the leading run of characters that are in set.
std::string TakeSpanIncluding(std::string_view& text, std::string_view set);
// Removes and gives the leading run of characters that are not in set.
std::string TakeSpanExcluding(std::string_view& text, std::string_view set);
// Removes the first character when it is c.
bool TakeChar(std::string_view& text, char c);
