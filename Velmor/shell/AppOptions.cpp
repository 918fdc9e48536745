/*
 * Moves the user's preferences between the fields of one CAppOptions object and the profile store,
 * under a single section. Load passes the current fields as fallbacks for most keys and repairs
 * numbers that are out of range, while Save writes the fields back under the same key names. The
 * two methods share the key tables and small helpers here, so a key or format changed on one side
 * has to change on the other. The options sheet works on a copy, and TakeDialogFields brings its
 * edits back. That call stores nothing itself; Save has to follow for the edits to persist.
 */
#include "Velmor/shell/AppOptions.h"

#include "TextFunctions.h"
#include "Velmor/shell/SettingsHelpers.h"
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"

#include <algorithm>
#include <limits>

namespace {

constexpr const char* kSection = kSettingsSection;
constexpr float kDefaultViewSize = 11.0f;
// The highest index into the texts of KeyActionText, and the limit Load applies to stored
// bindings. A new action needs both its text and a higher value here.
constexpr std::int32_t kLastKeyAction = 12;

// The current value doubles as the fallback. Any number other than 0 counts as true, so a stored 2
// reads as true and WriteBool later stores it as 1.
bool ReadBool(const char* key, bool current)
{
    return GetProfileInt(kSection, key, current ? 1 : 0) != 0;
}

void WriteBool(const char* key, bool value)
{
    WriteProfileInt(kSection, key, value ? 1 : 0);
}

// A view size: the stored text as a number; not above 0, or no number at all,
// gives the default.
float ReadViewSize(const char* key)
{
    // The fallback is a fixed text, so a missing key gives 11 whatever the field held before.
    const std::string text = GetProfileString(kSection, key, "11");
    char* end = nullptr;
    const double value = StrtodC(text.c_str(), &end);
    // Written as a negated comparison so that a NaN, for which every comparison is false, also
    // ends up at the default.
    if (end == text.c_str() || !(value > 0.0))
        return kDefaultViewSize;
    // Capped while still a double, because converting a number beyond the float range is
    // undefined: 1e300 becomes the largest float.
    return float(std::min<double>(value, std::numeric_limits<float>::max()));
}

void WriteViewSize(const char* key, float value)
{
    WriteProfileString(kSection, key, FixedPointText(value, 1).c_str());
}

// Only the first character counts: "^x" gives '^'. An entry that is present but empty gives '\0',
// not the current character.
char ReadFirstChar(const char* key, char current)
{
    // The second element ends the string, since the profile call takes text and not a single
    // character.
    const char defaultText[2] = {current, 0};
    const std::string text = GetProfileString(kSection, key, defaultText);
    return text.empty() ? '\0' : text[0];
}

// Builds the entry name of a keypad binding: "Divide" is stored under "ImagesCorrectDivide". The
// names from KeyNames are thus part of the stored format, and renaming one loses the user's
// binding.
std::string KeyEntry(const char* name)
{
    return std::string("ImagesCorrect") + name;
}

// Runs parallel to the carried arrays in Load and Save, so all three must keep the same order. The
// entry at index 4 holds text, the others are switches.
const char* const kCarriedFlags[] = {"HasOrderedQueue",           "HasOrderedQueueAny",
                                     "HasOrderedOrder",           "HasOrderedOrderPack",
                                     "HasOrderedOrderPackIgnore", "HasOrderedOrderComposite",
                                     "HasOrderedOrderGroup",      "PagePopup"};

} // namespace

// Created on first use with the defaults from the header. Nothing is read from the store until
// Load is called.
CAppOptions& CAppOptions::Instance()
{
    static CAppOptions options;
    return options;
}

CAppOptions::CAppOptions() = default;

// A name's position is its index in m_KeyBindings and kDefaultKeyBindings: "Divide" is at 10,
// where the default is 9, "+Con.".
const std::array<const char*, CAppOptions::kKeyCount>& CAppOptions::KeyNames()
{
    static const std::array<const char*, kKeyCount> names{
        "0", "1", "2",      "3",        "4",     "5",    "6",  "7",
        "8", "9", "Divide", "Multiply", "Minus", "Plus", "Dot"};
    return names;
}

const char* CAppOptions::KeyActionText(std::int32_t value)
{
    // After "no action" at 0, odd values raise a quantity and the even value that follows lowers
    // it: 7 is "+Int." and 8 is "-Int.".
    static const char* const texts[] = {"--",    "+R",    "-R",    "+G",    "-G",    "+B",   "-B",
                                        "+Int.", "-Int.", "+Con.", "-Con.", "+Sat.", "-Sat."};
    if (value < 0 || value > kLastKeyAction)
        return texts[0];
    return texts[value];
}

void CAppOptions::Load()
{
    m_FilesPath = GetProfileString(kSection, "FilesPath", m_FilesPath.c_str());
    m_UseMetricUnits = ReadBool("UseMetricUnits", m_UseMetricUnits);
    m_ViewWidth = ReadViewSize("ViewSizeWidth");
    m_ViewHeight = ReadViewSize("ViewSizeHeight");
    m_EditImageEXE = GetProfileString(kSection, "EditImageEXE", m_EditImageEXE.c_str());
    m_EditImageFormat = std::int32_t(GetProfileInt(kSection, "EditImageFormat", m_EditImageFormat));
    // Only 0 and 1 are accepted; a stored 2 falls back to 0, not to the former value.
    if (m_EditImageFormat < 0 || m_EditImageFormat > 1)
        m_EditImageFormat = 0;
    m_ViewImageTags = ReadBool("ViewImageTags", m_ViewImageTags);
    m_ViewImageTagExt = ReadBool("ViewImageTagExt", m_ViewImageTagExt);
    m_ViewImageTagged = ReadBool("ViewImageTagged", m_ViewImageTagged);
    m_ClickImageOnOff = ReadBool("ClickImageOnOff", m_ClickImageOnOff);
    m_SolidARLines = ReadBool("SolidARLines", m_SolidARLines);

    const std::string rows = GetProfileString(kSection, "GroupRows", "");
    std::vector<std::string> rowNames;
    // Without this test an empty text would give one row with an empty name instead of no rows.
    if (!rows.empty()) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t tab = rows.find('\t', start);
            // For the last name tab is npos, and substr cuts the huge length at the end of the
            // text: "A\tB" gives "A", then "B".
            rowNames.push_back(rows.substr(start, tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
    }
    m_GroupRows = SharedStringVector(std::move(rowNames));

    m_DefaultDraftSize = GetProfileInt(kSection, "DefaultDraftSize", INT(m_DefaultDraftSize));
    m_ResizeDraftOnly = ReadBool("ResizeDraftOnly", m_ResizeDraftOnly);
    // The null pointer marks the text entry, which the loop reads into m_HasOrderedOrderPackIgnore
    // instead.
    bool* const carried[] = {&m_HasOrderedQueue,
                             &m_HasOrderedQueueAny,
                             &m_HasOrderedOrder,
                             &m_HasOrderedOrderPack,
                             nullptr,
                             &m_HasOrderedOrderComposite,
                             &m_HasOrderedOrderGroup,
                             &m_PagePopup};
    for (std::size_t i = 0; i < std::size(kCarriedFlags); ++i) {
        if (carried[i])
            *carried[i] = ReadBool(kCarriedFlags[i], *carried[i]);
        else
            m_HasOrderedOrderPackIgnore =
                GetProfileString(kSection, kCarriedFlags[i], m_HasOrderedOrderPackIgnore.c_str());
    }
    m_ImagesCorrectSpins = ReadBool("ImagesCorrectSpins", m_ImagesCorrectSpins);
    m_ImagesCorrectDirectionKeys =
        ReadBool("ImagesCorrectDirectionKeys", m_ImagesCorrectDirectionKeys);
    m_ImagesCorrectUseKbd = ReadBool("ImagesCorrectUseKbd", m_ImagesCorrectUseKbd);
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        std::int32_t value = std::int32_t(
            GetProfileInt(kSection, KeyEntry(KeyNames()[i]).c_str(), m_KeyBindings[i]));
        // An invalid number unbinds the key and does not restore its default: a stored 13 becomes
        // 0.
        m_KeyBindings[i] = (value < 0 || value > kLastKeyAction) ? 0 : value;
    }
    m_ImagesCorrectUseDevice = ReadBool("ImagesCorrectUseDevice", m_ImagesCorrectUseDevice);
    m_ImagesCorrectUseChromaKey =
        ReadBool("ImagesCorrectUseChromaKey", m_ImagesCorrectUseChromaKey);
    m_FileOnNew = ReadBool("FileOnNew", m_FileOnNew);
    m_PrintSectionChar = ReadFirstChar("PrintSectionChar", m_PrintSectionChar);
    m_PrintIndexChar = ReadFirstChar("PrintIndexChar", m_PrintIndexChar);
    m_FilterTemplates = ReadBool("FilterTemplates", m_FilterTemplates);
    m_SpillSuppressColor =
        GetProfileInt(kSection, "Primatte\\SpillSuppressColor", INT(m_SpillSuppressColor));
    m_MonitorTemplatePaths = ReadBool("MonitorTemplatePaths", m_MonitorTemplatePaths);
}

void CAppOptions::Save() const
{
    // Lives until the method returns, so it spans all the writes below.
    registry::SettingsStore::Batch batch;
    WriteProfileString(kSection, "FilesPath", m_FilesPath.c_str());
    WriteBool("UseMetricUnits", m_UseMetricUnits);
    WriteViewSize("ViewSizeWidth", m_ViewWidth);
    WriteViewSize("ViewSizeHeight", m_ViewHeight);
    WriteProfileString(kSection, "EditImageEXE", m_EditImageEXE.c_str());
    WriteProfileInt(kSection, "EditImageFormat", m_EditImageFormat);
    WriteBool("ViewImageTags", m_ViewImageTags);
    WriteBool("ViewImageTagExt", m_ViewImageTagExt);
    WriteBool("ViewImageTagged", m_ViewImageTagged);
    WriteBool("ClickImageOnOff", m_ClickImageOnOff);
    WriteBool("SolidARLines", m_SolidARLines);
    std::string rows;
    for (std::size_t i = 0; i < m_GroupRows.GetCount(); ++i) {
        if (i)
            rows += '\t';
        rows += m_GroupRows.GetAt(i);
    }
    // With no rows the null pointer removes the entry, which Load reads back as an empty list.
    WriteProfileString(kSection, "GroupRows", rows.empty() ? nullptr : rows.c_str());
    // The field is unsigned but goes out as INT: a size above 2147483647 passes as a negative
    // number with the same 32 bits.
    WriteProfileInt(kSection, "DefaultDraftSize", INT(m_DefaultDraftSize));
    WriteBool("ResizeDraftOnly", m_ResizeDraftOnly);
    // The false at index 4 only keeps the positions aligned; the loop writes the text there.
    const bool carried[] = {m_HasOrderedQueue,
                            m_HasOrderedQueueAny,
                            m_HasOrderedOrder,
                            m_HasOrderedOrderPack,
                            false,
                            m_HasOrderedOrderComposite,
                            m_HasOrderedOrderGroup,
                            m_PagePopup};
    for (std::size_t i = 0; i < std::size(kCarriedFlags); ++i) {
        if (i == 4)
            WriteProfileString(kSection, kCarriedFlags[i], m_HasOrderedOrderPackIgnore.c_str());
        else
            WriteBool(kCarriedFlags[i], carried[i]);
    }
    WriteBool("ImagesCorrectSpins", m_ImagesCorrectSpins);
    WriteBool("ImagesCorrectDirectionKeys", m_ImagesCorrectDirectionKeys);
    WriteBool("ImagesCorrectUseKbd", m_ImagesCorrectUseKbd);
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        // "7", "Minus" and "Plus" default to 0, so their entries are removed when unbound.
        // Unbinding "0", whose default is 8, writes a 0.
        const std::string entry = KeyEntry(KeyNames()[i]);
        // No value stands for the default: "no action" on a key whose default
        // is an action has to be written, or it would come back as that action.
        if (m_KeyBindings[i] == 0 && kDefaultKeyBindings[i] == 0)
            WriteProfileString(kSection, entry.c_str(), nullptr);
        else
            WriteProfileInt(kSection, entry.c_str(), m_KeyBindings[i]);
    }
    WriteBool("ImagesCorrectUseDevice", m_ImagesCorrectUseDevice);
    WriteBool("ImagesCorrectUseChromaKey", m_ImagesCorrectUseChromaKey);
    WriteBool("FilterTemplates", m_FilterTemplates);
    WriteProfileInt(kSection, "Primatte\\SpillSuppressColor", INT(m_SpillSuppressColor));
}

// Copies field by field because the sheet's copy may be out of date for values that belong to
// other modules, such as m_FilesPath or m_DefaultDraftSize; assigning the whole object would
// overwrite them. A field newly edited by the sheet must be added here, or its change is lost on
// OK.
void CAppOptions::TakeDialogFields(const CAppOptions& sheet)
{
    m_UseMetricUnits = sheet.m_UseMetricUnits;
    m_ViewWidth = sheet.m_ViewWidth;
    m_ViewHeight = sheet.m_ViewHeight;
    m_EditImageEXE = sheet.m_EditImageEXE;
    m_EditImageFormat = sheet.m_EditImageFormat;
    m_ViewImageTags = sheet.m_ViewImageTags;
    m_ViewImageTagExt = sheet.m_ViewImageTagExt;
    m_ViewImageTagged = sheet.m_ViewImageTagged;
    m_ClickImageOnOff = sheet.m_ClickImageOnOff;
    m_SolidARLines = sheet.m_SolidARLines;
    m_GroupRows = sheet.m_GroupRows;
    m_ImagesCorrectSpins = sheet.m_ImagesCorrectSpins;
    m_ImagesCorrectDirectionKeys = sheet.m_ImagesCorrectDirectionKeys;
    m_ImagesCorrectUseKbd = sheet.m_ImagesCorrectUseKbd;
    m_KeyBindings = sheet.m_KeyBindings;
    m_ImagesCorrectUseDevice = sheet.m_ImagesCorrectUseDevice;
    m_ImagesCorrectUseChromaKey = sheet.m_ImagesCorrectUseChromaKey;
}
