#pragma once
// The lists the colour-management dialog offers: colour spaces for the job's
// images (none, the named spaces, the job's embedded profile, RGB source
// profiles) and profiles for the print target, each row checked by reading
// the profile before it is offered.
#include "platform/types.h"

#include <cstdint>
#include <string>
#include <vector>

class CTheDocument;
struct ColorManagementSettings;

// One row: a space or a profile, a separator, or the row that loads a file.
struct ColorSpaceChoice
{
    // kColorSpaceNone, kColorSpaceProfile, 1..9 a named space; 0 for a separator or "Load...".
    std::int32_t code = 0;
    // Relative to the colour folder when it lies inside it; empty for the
    // job's embedded profile.
    std::string file;
    std::string description;
    std::string manufacturer;
    std::string model;
    std::string copyright;

    bool IsSeparator() const { return code == 0 && file.empty() && description.empty(); }
    bool IsLoad() const { return code == 0 && file.empty() && !description.empty(); }
    // What the list shows: the description, else the file.
    const std::string& Text() const { return description.empty() ? file : description; }
};

// What a profile is offered for.
enum class ProfileUse
{
    BitmapSource, // an RGB scanner, display or colour-space profile
    Printer,      // a printer, display or colour-space profile
};

// Answers of the profile check and of the lists' choices.
constexpr int kChoiceNotFound = -6;
constexpr int kProfileRefused = -7;  // read, but not of the class or space asked for
constexpr int kProfileNotIcc = -6;   // not an ICC profile, or a damaged one
constexpr int kProfileNoAccess = -5; // not found or not readable

// Reads the profile at path (relative to the colour folder, or absolute) into
// a row. The class filter is left off with anyClass or forgive, the RGB
// filter (sources only) with forgive; a forgiven profile that cannot be read
// still gives its row, with empty texts. 0, or one of the answers above.
int ReadProfileChoice(const std::string& path, ProfileUse use, bool anyClass, bool forgive,
                      ColorSpaceChoice& row);

// The job's colour space as a row. False when it could not be read (a job
// without a space answers true with code 0); memory exhaustion propagates.
bool ReadJobColorSpaceChoice(CTheDocument& doc, ColorSpaceChoice& row);

// A list of rows and the selected one.
class ColorChoiceList
{
public:
    ColorChoiceList(ProfileUse use) : m_Use(use) {}

    // The space list: "None", the nine named spaces, a separator, the job's
    // embedded profile and a separator (when embedded is given), every
    // installed profile that passes the check, a separator after them, and
    // "Load...".
    void BuildBitmapList(const ColorSpaceChoice* embedded);
    // The printer list: the given profiles that pass the check, then those
    // of outputProfiles that are output (printer) profiles, each file once, a
    // separator after them, "Load...".
    void BuildPrinterList(const std::vector<std::string>& profiles,
                          const std::vector<std::string>& outputProfiles = {});

    // Selects the row of code and path (for kColorSpaceProfile the same path, ignoring case;
    // the printer list compares paths only). A profile not listed yet is read
    // and added before "Load..." (any other code not listed gives
    // kChoiceNotFound). The row index, or a negative answer of
    // ReadProfileChoice; -1 for a profile without a path.
    int SelectOrAdd(std::int32_t code, const std::string& path, bool anyClass, bool forgive);

    // The first row from index on, going up (step -1) or down (1), that can
    // be selected; -1 when there is none before the end.
    int FindSelectable(int index, int step) const;

    const std::vector<ColorSpaceChoice>& Items() const { return m_Items; }
    const ColorSpaceChoice* Selected() const;
    int Selection() const { return m_Selection; }
    void Select(int index) { m_Selection = index; }
    int LoadRow() const;

private:
    ProfileUse m_Use;
    std::vector<ColorSpaceChoice> m_Items;
    int m_Selection = -1;
};

// The status line of the space list for a row (nullptr: nothing selected):
// the string to show (0 none), whether the warning icon shows and whether
// "Set Default" is enabled.
struct ColorSpaceStatus
{
    UINT text = 0;
    bool icon = false;
    bool canSetDefault = false;
};
ColorSpaceStatus GetColorSpaceStatus(const ColorSpaceChoice* row, bool loadError,
                                     const ColorManagementSettings& settings);
// The explanation under the list: a string for "None" and the named spaces,
// a profile's rights notice.
std::string ExplainColorSpace(const ColorSpaceChoice& row, bool printer);

// Texts of the colour-management dialog.
constexpr UINT IDS_CM_WRITE_FAILED = 1600;
constexpr UINT IDS_CM_BAD_PRINTER_PROFILE = 1601;
constexpr UINT IDS_CM_CAPTION = 1602;
constexpr UINT IDS_CM_PRINTING_TO = 1605;
constexpr UINT IDS_CM_PRINTING_TO_NOTE = 1606;
constexpr UINT IDS_CM_PRINTING_TO_JOB_FILE = 1607;
constexpr UINT IDS_CM_PRINTING_TO_JOB_FILE_NOTE = 1608;
constexpr UINT IDS_CM_PRINTING_TO_BITMAP = 1609;
constexpr UINT IDS_CM_PRINTING_TO_BITMAP_NOTE = 1610;
constexpr UINT IDS_CM_PROFILE_REQUIRED = 1611;
constexpr UINT IDS_CM_LOAD = 1612;
constexpr UINT IDS_CM_BAD_SOURCE_PROFILE = 1613;
constexpr UINT IDS_CM_NOT_ICC = 1614;
constexpr UINT IDS_CM_ACCESS_PROBLEM = 1615;
constexpr UINT IDS_CM_NONE = 1616;
constexpr UINT IDS_CM_EXPLAIN_NONE = 1617;
constexpr UINT IDS_CM_EXPLAIN_BUILT_IN = 1618;
constexpr UINT IDS_CM_LOAD_ERROR = 1619;
constexpr UINT IDS_CM_NO_SPACE = 1620;
constexpr UINT IDS_CM_CLICK_FOR_DEFAULT = 1621;
constexpr UINT IDS_CM_EMBEDDED = 1622;
constexpr UINT IDS_CM_IS_DEFAULT = 1623;
