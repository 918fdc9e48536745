/*
 * Builds the rows from which a bitmap colour space or a printer profile is chosen, and finds the
 * texts that explain a row. One of the Build methods comes first, as it clears the rows and the
 * selection; SelectOrAdd then selects a matching row or reads a profile file into a new one.
 * Profile files go through ReadProfileRow, which fills the row and returns 0, or returns a failure
 * code and leaves the row alone. A job's own profile is read from the document instead, and its
 * empty file name is what later tells it apart.
 */
#include "Velmor/render/ColorSpaceChoices.h"

#include "TextNoCase.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/render/IcmDocument.h"
#include "Velmor/shell/ColorManagementSettings.h"
#include "platform/icm/ColorProfilePaths.h"
#include "platform/icm/ColorServices.h"
#include "platform/icm/IccProfile.h"
#include "platform/icm/NamedSpaces.h"
#include "platform/ui/StringTable.h"

#include <new>

using icm::IccDescriptionReader;
using icm::IccSig;

namespace {

// %1!s! stands for the first insert, taken as a string, in the manner of FormatMessage.
const StringTableRegistration kColorManagementStrings{
    {IDS_CM_WRITE_FAILED, "An error occured writing the color space information to the document."},
    {IDS_CM_BAD_PRINTER_PROFILE, "Sorry, that doesn't look like a valid printer profile."},
    {IDS_CM_CAPTION, "Color Management"},
    {IDS_CM_PRINTING_TO, "Printing to %1!s!"},
    {IDS_CM_PRINTING_TO_NOTE, "Choose the profile that describes this printer with the paper and "
                              "inks it prints on."},
    {IDS_CM_PRINTING_TO_JOB_FILE, "Printing to print job file"},
    {IDS_CM_PRINTING_TO_JOB_FILE_NOTE,
     "Choose the profile of the printer that will print the job file."},
    {IDS_CM_PRINTING_TO_BITMAP, "Printing to bitmap file"},
    {IDS_CM_PRINTING_TO_BITMAP_NOTE, "Choose the profile the bitmap files are converted to."},
    {IDS_CM_PROFILE_REQUIRED, "A printer profile is required when color management is enabled."},
    {IDS_CM_LOAD, "Load..."},
    {IDS_CM_BAD_SOURCE_PROFILE,
     "Sorry, that doesn't look like a valid profile for use as an RGB source color space."},
    {IDS_CM_NOT_ICC, "Sorry, that is not a valid ICC color profile."},
    {IDS_CM_ACCESS_PROBLEM, "Sorry, a problem occured accessing that file."},
    {IDS_CM_NONE, "None"},
    {IDS_CM_EXPLAIN_NONE, "Assume bitmaps are in the printer's color space."},
    {IDS_CM_EXPLAIN_BUILT_IN,
     "This is a built-in color space. It does not require an ICC profile."},
    {IDS_CM_LOAD_ERROR, "There was an error loading the color space information from this file."},
    {IDS_CM_NO_SPACE, "A color space has not been set for this file."},
    {IDS_CM_CLICK_FOR_DEFAULT, "Click here to make this the default color space for new files."},
    {IDS_CM_EMBEDDED, "This profile is stored in the job file."},
    {IDS_CM_IS_DEFAULT, "This is the default color space that will be assigned to new files."},
};

// Sets only the four texts; code and file are left to the caller.
void TakeTexts(const IccDescriptionReader& reader, ColorSpaceChoice& row)
{
    row.description = reader.GetText(IccDescriptionReader::Description);
    row.manufacturer = reader.GetText(IccDescriptionReader::Manufacturer);
    row.model = reader.GetText(IccDescriptionReader::Model);
    row.copyright = reader.GetText(IccDescriptionReader::Copyright);
}

ColorSpaceChoice Separator()
{
    return {};
}

// Only the description sets this row apart from a separator, so the loaded text must not be empty.
ColorSpaceChoice LoadChoice()
{
    ColorSpaceChoice row;
    row.description = LoadString(IDS_CM_LOAD);
    return row;
}

// Reads the profile into a row, taking only the classes given (any with
// none); see ReadProfileChoice.
int ReadProfileRow(const std::string& path, ProfileUse use, std::vector<std::uint32_t> classes,
                   bool forgive, ColorSpaceChoice& row)
{
    // The full path is used to open the file, the relative one is kept in the row and compared
    // when looking for duplicates.
    std::string full = path;
    std::string relative = path;
    if (!ResolveColorProfilePath(full) || !MakeColorProfilePathRelative(relative)) {
        if (!forgive)
            return kProfileNoAccess;
        // Both strings are set again from the path as given, since either call may have changed
        // its own before one of them failed.
        full = relative = path;
    }
    // Forgiving lifts the class filter here and the RGB filter below.
    if (forgive)
        classes.clear();
    std::vector<std::uint32_t> spaces;
    if (use == ProfileUse::BitmapSource && !forgive)
        spaces = {IccSig("RGB ")};
    IccDescriptionReader reader(std::move(classes), std::move(spaces));
    icm::IccFileReader file;
    int result = file.Open(full) ? icm::ReadIccProfile(file, reader) : -1;
    // A result of 1 is refused only if no description was seen; with a description the row is
    // taken.
    if (result == 1 && !reader.Seen(IccDescriptionReader::Description) && !forgive)
        return kProfileRefused;
    if (result < 0 && !forgive)
        return result == icm::kIccNotAProfile || result == icm::kIccDamaged ? kProfileNotIcc
                                                                            : kProfileNoAccess;
    // The row is built aside and moved out at the end, so the early returns leave the caller's row
    // as it was. When forgiving, a file that cannot be read still yields a row with its code and
    // path but no texts, which keeps the choice in the list.
    ColorSpaceChoice read;
    read.code = kColorSpaceProfile;
    read.file = relative;
    if (result >= 0)
        TakeTexts(reader, read);
    row = std::move(read);
    return 0;
}

} // namespace

int ReadProfileChoice(const std::string& path, ProfileUse use, bool anyClass, bool forgive,
                      ColorSpaceChoice& row)
{
    // A bitmap source may be a scanner, colour-space or display profile; a printer takes output
    // profiles in place of scanner ones. anyClass lifts this filter alone, so a bitmap source must
    // still be RGB unless forgive is set too.
    std::vector<std::uint32_t> classes;
    if (!anyClass) {
        if (use == ProfileUse::BitmapSource)
            classes = {IccSig("scnr"), IccSig("spac"), IccSig("mntr")};
        else
            classes = {IccSig("prtr"), IccSig("spac"), IccSig("mntr")};
    }
    return ReadProfileRow(path, use, std::move(classes), forgive, row);
}

bool ReadJobColorSpaceChoice(CTheDocument& doc, ColorSpaceChoice& row)
{
    // Cleared first and given its code last, so the row is empty on false, whether the read
    // returned a failure or something threw.
    row = {};
    try {
        const std::int32_t code = doc.GetJobColorSpace();
        if (code == kColorSpaceProfile) {
            iccDocReader bytes(doc, kJobImagesSelector);
            IccDescriptionReader reader;
            if (icm::ReadIccProfile(bytes, reader) < 0)
                return false;
            TakeTexts(reader, row);
        }
        // The file stays empty even for a profile, which GetColorSpaceStatus takes as the sign of
        // one stored in the job.
        row.code = code;
        return true;
    } catch (const std::bad_alloc&) {
        // Running out of memory is passed on, not reported as a load error.
        throw;
    } catch (...) {
        // Any other failure is the load error the page shows.
        row = {};
        return false;
    }
}

// The order is none, the named spaces, the embedded profile, the profile files and the load row,
// with separators between. The embedded and file groups bring their own separator, so an empty
// group leaves no double line.
void ColorChoiceList::BuildBitmapList(const ColorSpaceChoice* embedded)
{
    m_Items.clear();
    m_Selection = -1;
    ColorSpaceChoice none;
    none.code = kColorSpaceNone;
    none.description = LoadString(IDS_CM_NONE);
    m_Items.push_back(none);
    for (int code = icm::kFirstNamedSpace; code <= icm::kLastNamedSpace; ++code) {
        ColorSpaceChoice named;
        named.code = code;
        // Each code from kFirstNamedSpace to kLastNamedSpace must have an entry, because the
        // pointer is used directly.
        named.description = icm::FindNamedSpace(code)->displayName;
        m_Items.push_back(named);
    }
    m_Items.push_back(Separator());
    if (embedded) {
        m_Items.push_back(*embedded);
        // The code and the empty file name mark the row as embedded whatever the caller passed,
        // and keep SelectOrAdd from matching it by file.
        m_Items.back().code = kColorSpaceProfile;
        m_Items.back().file.clear();
        m_Items.push_back(Separator());
    }
    bool added = false;
    for (const std::string& path : EnumerateColorProfiles()) {
        ColorSpaceChoice row;
        // Read strictly: a file that fails or does not suit the use is left out without a message.
        if (ReadProfileChoice(path, m_Use, false, false, row) == 0) {
            m_Items.push_back(std::move(row));
            added = true;
        }
    }
    if (added)
        m_Items.push_back(Separator());
    m_Items.push_back(LoadChoice());
}

void ColorChoiceList::BuildPrinterList(const std::vector<std::string>& profiles,
                                       const std::vector<std::string>& outputProfiles)
{
    m_Items.clear();
    m_Selection = -1;
    bool added = false;
    // Compares the relative names without regard to case, so a profile named in both lists appears
    // once, at its place from the first.
    auto listed = [this](const std::string& file) {
        for (const ColorSpaceChoice& row : m_Items)
            if (EqualNoCase(row.file, file))
                return true;
        return false;
    };
    for (const std::string& path : profiles) {
        ColorSpaceChoice row;
        if (ReadProfileChoice(path, m_Use, false, false, row) == 0 && !listed(row.file)) {
            m_Items.push_back(std::move(row));
            added = true;
        }
    }
    for (const std::string& path : outputProfiles) {
        ColorSpaceChoice row;
        // This second list takes output profiles only, while the first also lets colour-space and
        // display profiles in.
        if (ReadProfileRow(path, m_Use, {IccSig("prtr")}, false, row) == 0 && !listed(row.file)) {
            m_Items.push_back(std::move(row));
            added = true;
        }
    }
    if (added)
        m_Items.push_back(Separator());
    m_Items.push_back(LoadChoice());
}

int ColorChoiceList::LoadRow() const
{
    for (std::size_t i = 0; i < m_Items.size(); ++i)
        if (m_Items[i].IsLoad())
            return int(i);
    // Without a load row this is the end of the list, so SelectOrAdd can still insert there.
    return int(m_Items.size());
}

// The pointer leads into m_Items, so it holds only until the list is rebuilt or SelectOrAdd
// inserts a row.
const ColorSpaceChoice* ColorChoiceList::Selected() const
{
    return m_Selection >= 0 && m_Selection < int(m_Items.size())
               ? &m_Items[std::size_t(m_Selection)]
               : nullptr;
}

// Returns the index of the selected row, or a failure, in which case the selection stays as it
// was. A printer list ignores the code and goes by file alone; a bitmap list goes by file for a
// profile and by code for the rest.
int ColorChoiceList::SelectOrAdd(std::int32_t code, const std::string& path, bool anyClass,
                                 bool forgive)
{
    const bool printer = m_Use == ProfileUse::Printer;
    if ((printer || code == kColorSpaceProfile) && path.empty())
        return -1;
    std::string relative = path;
    MakeColorProfilePathRelative(relative);
    for (std::size_t i = 0; i < m_Items.size(); ++i) {
        // Matching by file passes over rows without one: separators, the load row and an embedded
        // profile.
        const ColorSpaceChoice& row = m_Items[i];
        const bool same = printer || code == kColorSpaceProfile
                              ? !row.file.empty() && EqualNoCase(row.file, relative)
                              : row.code == code;
        if (same) {
            m_Selection = int(i);
            return m_Selection;
        }
    }
    // A code that has no row cannot be added, as there is no file to read it from.
    if (!printer && code != kColorSpaceProfile)
        return kChoiceNotFound;
    ColorSpaceChoice row;
    // Failure codes must be below 0; another value would put an unfilled row into the list.
    if (const int result = ReadProfileChoice(path, m_Use, anyClass, forgive, row); result < 0)
        return result;
    // The new row takes the load row's place and pushes it down: with the load row at 12, the new
    // one becomes 12 and the load row 13. Rows above keep their indexes.
    const int at = LoadRow();
    m_Items.insert(m_Items.begin() + at, std::move(row));
    m_Selection = at;
    return at;
}

// Looks from index in the direction of step, 1 or -1, for a row that is no separator; a step of 0
// would never leave one. With a separator at 3, step 1 gives 4 and step -1 gives 2, if those are
// ordinary rows. The load row counts as selectable, and running off either end gives -1.
int ColorChoiceList::FindSelectable(int index, int step) const
{
    for (; index >= 0 && index < int(m_Items.size()); index += step)
        if (!m_Items[std::size_t(index)].IsSeparator())
            return index;
    return -1;
}

ColorSpaceStatus GetColorSpaceStatus(const ColorSpaceChoice* row, bool loadError,
                                     const ColorManagementSettings& settings)
{
    if (!row)
        return {loadError ? IDS_CM_LOAD_ERROR : IDS_CM_NO_SPACE, true, false};
    if (row->code == 0)
        return {};
    // Comes before the default test, where an embedded row's empty file would match an empty
    // m_BitmapSpaceIccFile.
    if (row->code == kColorSpaceProfile && row->file.empty())
        return {IDS_CM_EMBEDDED, false, false};
    // A named space is the default by its code alone; profiles share one code, so their files must
    // match as well.
    const bool isDefault =
        row->code == settings.m_BitmapSpace &&
        (row->code != kColorSpaceProfile || row->file == settings.m_BitmapSpaceIccFile);
    if (isDefault)
        return {IDS_CM_IS_DEFAULT, false, false};
    return {IDS_CM_CLICK_FOR_DEFAULT, false, true};
}

std::string ExplainColorSpace(const ColorSpaceChoice& row, bool printer)
{
    if (!printer && row.code == kColorSpaceNone)
        return LoadString(IDS_CM_EXPLAIN_NONE);
    if (!printer && row.code >= icm::kFirstNamedSpace && row.code <= icm::kLastNamedSpace)
        return LoadString(IDS_CM_EXPLAIN_BUILT_IN);
    return row.copyright;
}
