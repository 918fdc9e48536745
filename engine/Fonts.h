#pragma once
// The fonts the renderer draws with. Stored fonts name a family, which is kept
// as stored; a family this system lacks is drawn with the one fontconfig puts
// in its place: a metric-compatible family where one is installed ("Arial" is
// drawn with "Liberation Sans", "Times New Roman" with "Liberation Serif",
// "Courier New" with "Liberation Mono"), else fontconfig's default.
#include "engine/GroupNames.h"
#include "engine/TextModel.h"

#include <QFont>
#include <QString>

#include <string>
#include <vector>

namespace mzrImage {

// A font as stored: family, size, weight and style.
struct StoredFont
{
    std::u16string family;
    // In pixels when positive; else pointSize counts.
    double pixelSize = 0;
    double pointSize = 12;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
};

// The installed family that draws a stored family: the family itself when
// the system has it (the system's spelling), else fontconfig's substitute.
// Never empty: an empty or unknown family gives fontconfig's default (or,
// without any font configured, "Sans Serif"). Answers are cached per family;
// safe on any thread.
QString InstalledFontFamily(const std::u16string& family);

// The font the renderer draws a stored font with. A size that is not a
// positive number gives 12 points.
QFont RenderFont(const StoredFont& font);
// A names object's font (sizes in points).
QFont RenderFont(const FontSpec& font);
// A text run's font at a size in pixels (the run's height times the pixels
// its reference length takes): the face, bold, italic, underline and
// strike-out of the format.
QFont RenderFont(const CharFormat& format, double pixelSize);

// An installed font as fontconfig lists it: its first family name, its file
// format ("TrueType", "CFF", "Type 1", ...), whether it is drawn from
// outlines, and whether it is a symbol font (fontconfig says so, or it
// lacks the Latin letters: a symbol font in another format may map its
// symbols elsewhere).
struct InstalledFace
{
    std::u16string family;
    std::string format;
    bool outline = false;
    bool symbol = false;
};

// Every font fontconfig knows, one entry per font file and style, in
// fontconfig's order; empty when fontconfig cannot start.
std::vector<InstalledFace> InstalledFaces();

// The families of outline fonts (TrueType, OpenType and Type 1) but symbol
// families (a family with any symbol font, its name compared ignoring case),
// each once, in the order given: what a user may choose for a text.
std::vector<std::u16string> OutlineFontFamilies(const std::vector<InstalledFace>& faces);
// The same for the installed fonts.
std::vector<std::u16string> OutlineFontFamilies();

} // namespace mzrImage
