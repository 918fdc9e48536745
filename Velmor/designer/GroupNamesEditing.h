#pragma once
// What the group names editors do without a window: the values the editor
// shows, read from a names object and written back in a fixed order, the
// sample rows the designer shows in a names object, the step of the
// maximum-size spin and the faces the editor offers.
#include "engine/Fonts.h"
#include "engine/GroupNames.h"
#include "platform/ui/StringTable.h"

#include <cstdint>
#include <string>
#include <vector>

// The sample rows' captions and names.
constexpr UINT IDS_SAMPLE_ROW_FIRST = 1537;  // "First Row" .. "Fourth Row"
constexpr UINT IDS_SAMPLE_NAME_FIRST = 1541; // "First Name" .. "Eighth Name"

inline const StringTableRegistration kGroupNamesEditingStrings{
    {1537, "First Row"},  {1538, "Second Row"},  {1539, "Third Row"},    {1540, "Fourth Row"},
    {1541, "First Name"}, {1542, "Second Name"}, {1543, "Third Name"},   {1544, "Fourth Name"},
    {1545, "Fifth Name"}, {1546, "Sixth Name"},  {1547, "Seventh Name"}, {1548, "Eighth Name"},
};

// One of the two fonts as the editor shows it: the face and three styles.
struct GroupNamesFace
{
    std::u16string face;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

// Everything the editor shows of a names object. The settings hold the
// object's values; a value the object does not answer keeps the default.
struct GroupNamesValues
{
    GroupNamesFace label;
    GroupNamesFace names;
    COLORREF labelColor = 0;
    COLORREF namesColor = 0;
    // In points; both fonts are written with it.
    double size = 12;
    std::int32_t settings[mzrImage::IGroupNamesSettings::SettingCount] = {};
};

// The values of the object (columns: no names alignment). A missing label or
// names font throws ComError E_POINTER; any other value the object does not
// answer keeps what values held. The size is the larger of the two font sizes,
// at least 0.1.
void ReadGroupNamesValues(mzrImage::IGroupNamesSettings* object, bool columns,
                          GroupNamesValues& values);

// The size a font is written with: the value in 1/10000 points, rounded half
// up; false when it is no number or too large to hold.
bool FontDescSize(double points, double& written);

// Writes the values, in order: label font, label colour, names font, names
// colour, scale rule, first gap, second gap, overall horizontal alignment on,
// overall horizontal, overall vertical and labels alignment, and (rows only)
// names alignment. False, with nothing written, for an empty face or a size
// that cannot be written; false at the first value the object refuses, with
// the values before it written; true when every value was taken.
bool ApplyGroupNamesSettings(mzrImage::IGroupNamesSettings* object, bool columns,
                             const GroupNamesValues& values);

// Empties the object and fills in the four sample rows, with 4, 8, 6 and 2
// names. Throws ComError when the object refuses.
void FillSampleNames(mzrImage::IGroupNamesSettings* object);

// The maximum-size spin from x one step in direction delta (+1 up, -1 down):
// to the next whole number that way; 0 and below become 0.1.
double SpinMaximumSize(double x, int delta);
// "%g", with a point whatever the locale.
std::string FormatMaximumSize(double size);

// The faces the editor offers, sorted without regard to case: families of
// outline fonts (TrueType, OpenType with either outline, Type 1) that are
// not symbol fonts, each once without regard to case. A family one of
// whose fonts is a symbol font is left out.
std::vector<std::u16string> GroupNamesFontFaces(const std::vector<mzrImage::InstalledFace>& faces);
