/*
 * Keeps the choices of the images export in the profile and builds file names from them. Load and
 * Save move the members to and from one profile section, with the look-up tables and the
 * sharpening kept under a module name of their own. ExportFileName and ExportNumberText hold the
 * naming rules, and both the export's namer and the dialog-style sample name go through them, so
 * the two cannot drift apart.
 */
#include "Velmor/images/ImagesExportSettings.h"

#include "Velmor/shell/SettingsHelpers.h"
#include "TextNoCase.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

namespace {

constexpr ProfileSection kSection{"Image Export"};
constexpr const char* kModule = "ImageExport";

} // namespace

// The codes are the values stored in the settings and handed to the encoder, so an entry's code
// must not change. A new type also needs its spellings in ExportFileName's table.
const std::vector<ImageExportType>& ImageExportTypes()
{
    static const std::vector<ImageExportType> types = {
        {10, "JPEG (JPG)", "jpg"},    {75, "PNG (PNG)", "png"},           {3, "TIFF (TIF)", "tif"},
        {4, "TARGA (TGA)", "tga"},    {6, "Windows bitmap (BMP)", "bmp"}, {1, "PCX (PCX)", "pcx"},
        {56, "MacPict (PCT)", "pct"},
    };
    return types;
}

std::string ImageExportTypeExtension(std::int32_t type)
{
    for (const ImageExportType& t : ImageExportTypes())
        if (t.code == type)
            return t.extension;
    // An unknown code falls back to JPEG's extension, matching the fallback to type 10 in Load.
    return "jpg";
}

// Each read hands in the member's present value as its default. Width, height and number width are
// taken unchecked: sizing is skipped later unless both sizes are above 0, and the number width is
// clamped where it is used.
void ImagesExportSettings::Load()
{
    path = kSection.ReadText("Path", path);
    keepFileName = kSection.ReadBool("OriginalFilename", keepFileName);
    prefix = kSection.ReadText("FilenamePre", prefix);
    numberWidth = kSection.ReadInt("FilenameWidth", numberWidth);
    postfix = kSection.ReadText("FilenamePost", postfix);
    extension = kSection.ReadText("FilenameExt", extension);
    type = kSection.ReadInt("Type", type);
    const auto& types = ImageExportTypes();
    // A stored code that is not in the list, such as 2, becomes 10, so the rest of the export only
    // meets listed types.
    if (std::none_of(types.begin(), types.end(),
                     [this](const ImageExportType& t) { return t.code == type; }))
        type = 10;
    bits = kSection.ReadInt("Bits", bits);
    // Only 8 and 24 bits are kept; a stored 16, for example, becomes 24.
    if (bits != 8 && bits != 24)
        bits = 24;
    sameSize = kSection.ReadBool("SameSize", sameSize);
    width = kSection.ReadInt("SizeX", width);
    height = kSection.ReadInt("SizeY", height);
    dpi = kSection.ReadInt("DPI", dpi);
    lutName = kSection.ReadText("LUT", lutName);
    luts.LoadFromProfile(kModule);
    LoadSharpenSettings(kModule, sharpen);
    doSelected = kSection.ReadBool("DoSelected", doSelected);
    doFiltered = kSection.ReadBool("DoFiltered", doFiltered);
    doOff = kSection.ReadBool("DoOff", doOff);
    transparencyUse = kSection.ReadBool("TransparencyUse", transparencyUse);
    transparencyColor =
        COLORREF(kSection.ReadInt("TransparencyColor", std::int32_t(transparencyColor)));
}

// The key names must stay the same as in Load, or a saved value is not found again.
void ImagesExportSettings::Save() const
{
    kSection.WriteText("Path", path);
    kSection.WriteBool("OriginalFilename", keepFileName);
    kSection.WriteText("FilenamePre", prefix);
    kSection.WriteInt("FilenameWidth", numberWidth);
    kSection.WriteText("FilenamePost", postfix);
    kSection.WriteText("FilenameExt", extension);
    kSection.WriteInt("Type", type);
    kSection.WriteInt("Bits", bits);
    kSection.WriteBool("SameSize", sameSize);
    kSection.WriteInt("SizeX", width);
    kSection.WriteInt("SizeY", height);
    kSection.WriteInt("DPI", dpi);
    kSection.WriteText("LUT", lutName);
    kSection.WriteBool("DoSelected", doSelected);
    kSection.WriteBool("DoFiltered", doFiltered);
    kSection.WriteBool("DoOff", doOff);
    kSection.WriteBool("TransparencyUse", transparencyUse);
    // The profile holds signed numbers, so the colour is cast here and cast back in Load without
    // losing bits.
    kSection.WriteInt("TransparencyColor", std::int32_t(transparencyColor));
    (void)luts.SaveToProfile(kModule);
    SaveSharpenSettings(kModule, sharpen);
}

ImagesExportSettings& GetImagesExportSettings()
{
    // One shared object, made with its default values on the first call; the profile is not read
    // here, so Load has to be called for the stored values.
    static ImagesExportSettings settings;
    return settings;
}

std::int32_t ClampExportNumberWidth(std::int32_t width)
{
    // At least 1, so that image 0 still yields a digit; 0 becomes 1 and 12 becomes 9.
    return std::clamp(width, 1, 9);
}

std::string ExportFileName(const std::string& prefix, const std::string& namePart,
                           const std::string& postfix, const std::string& extension,
                           std::int32_t type)
{
    // Every spelling of an extension that names a picture type the export
    // writes, with the type it names.
    static const std::pair<const char*, std::int32_t> kNamed[] = {
        {"jpg", 10}, {"jpeg", 10}, {"jpe", 10}, {"png", 75}, {"tif", 3},   {"tiff", 3},
        {"tga", 4},  {"bmp", 6},   {"pcx", 1},  {"pct", 56}, {"pict", 56},
    };
    std::string name = prefix + namePart + postfix;
    // Leading dots are dropped, so "jpg" and ".jpg" give the same name. An empty extension, or one
    // of dots alone, adds nothing.
    const auto typed = extension.find_first_not_of('.');
    if (typed != std::string::npos)
        name += "." + extension.substr(typed);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return name;
    // The ending is taken from the whole name, so one that comes from the name part or postfix
    // counts too when no extension is set.
    const std::string ending = FoldCase(std::string_view(name).substr(dot + 1));
    for (const auto& [spelling, named] : kNamed)
        if (ending == spelling && named != type)
            return name.substr(0, dot + 1) + ImageExportTypeExtension(type);
    return name;
}

std::string ExportNumberText(std::int32_t number, std::int32_t width)
{
    char text[48];
    // The precision pads with zeros and never cuts: 7 at width 3 is "007", 1234 stays "1234".
    // Width 0 with number 0 would give an empty text. At most 32 digits and a sign fit the buffer
    // easily.
    std::snprintf(text, sizeof text, "%.*d", int(std::clamp(width, 0, 32)), int(number));
    return text;
}

std::string ExportSampleFileName(const std::string& prefix, std::int32_t width,
                                 const std::string& postfix, const std::string& extension,
                                 std::int32_t type)
{
    // The sample always shows image 3: width 4 with prefix "a-" and extension "jpg" gives
    // "a-0003.jpg" for type 10.
    return ExportFileName(prefix, ExportNumberText(3, ClampExportNumberWidth(width)), postfix,
                          extension, type);
}
