/*
 * Loads and saves the options and column choices of a text import under the profile section
 * "Details Import" and hands out the single settings object of the process. Single values go
 * through small read and write helpers, which bring choices into range and leave unset columns out
 * of the profile. The two field lists go through the profile list functions instead, together with
 * a copy of each list as last loaded or saved. A save works out its changes from that copy, so a
 * load belongs before the first save.
 */
#include "Velmor/subjects/DetailsImportSettings.h"

#include "TextFunctions.h"
#include "platform/registry/Profile.h"
#include "platform/registry/ProfileList.h"
#include "platform/registry/SettingsStore.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

constexpr const char* kSection = "Details Import";

// Works byte by byte. In the default C locale only a to z change, so the bytes of other UTF-8
// letters stay as they are. The cast to unsigned char is needed because toupper is undefined for
// negative values.
std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::int32_t ReadInt(const std::string& section, const std::string& name, std::int32_t fallback)
{
    return static_cast<std::int32_t>(GetProfileInt(section.c_str(), name.c_str(), fallback));
}

// A choice from 0 to max; anything else is 0.
std::int32_t ReadChoice(const char* name, std::int32_t fallback, std::int32_t max)
{
    const std::int32_t value = ReadInt(kSection, name, fallback);
    // A number out of range does not fall back to the default: a stored "Different" of 7 gives 0,
    // not 2.
    return value < 0 || value > max ? 0 : value;
}

bool ReadBool(const char* name, bool fallback)
{
    return ReadInt(kSection, name, fallback ? 1 : 0) != 0;
}

// Missing numbers read as 0, so a column without entries becomes unset whatever the member held
// before. The numbers are not checked for range here.
ColumnRef ReadColumn(const std::string& section, const std::string& name)
{
    return {ReadInt(section, name + "_From", 0), ReadInt(section, name + "_To", 0),
            ReadInt(section, name + "_No", 0)};
}

// Numbers of 0 are deleted rather than written.
void WriteColumn(const std::string& section, const std::string& name, const ColumnRef& ref)
{
    const std::pair<const char*, std::int32_t> parts[] = {
        {"_From", ref.from}, {"_To", ref.to}, {"_No", ref.no}};
    for (const auto& [suffix, value] : parts) {
        const std::string entry = name + suffix;
        // Deleting loses nothing, since ReadColumn gives 0 for a missing number, and it clears a
        // number left by an earlier save.
        if (value != 0)
            WriteProfileInt(section.c_str(), entry.c_str(), value);
        else
            WriteProfileString(section.c_str(), entry.c_str(), nullptr);
    }
}

using FieldEntry = std::pair<std::string, ColumnRef>;

// A list of "Count" with "Key<n>" and the columns "Field<n>_From", "_To" and
// "_No"; an entry without its key is left out.
registry::ProfileListForm<FieldEntry> FieldListForm(const std::string& subkey)
{
    registry::ProfileListForm<FieldEntry> form;
    form.section = subkey;
    // The subkey is captured by value because the form is returned and used after the parameter's
    // lifetime may have ended.
    form.read = [subkey](std::int32_t position) -> std::optional<FieldEntry> {
        const std::string n = std::to_string(position);
        std::string key;
        // The status decides, not the text, so a key stored as empty text still makes an entry.
        if (registry::SettingsStore::Instance().GetString(subkey, "Key" + n, key) != ERROR_SUCCESS)
            return std::nullopt;
        return FieldEntry{key, ReadColumn(subkey, "Field" + n)};
    };
    form.write = [subkey](std::int32_t position, const FieldEntry& entry) {
        const std::string n = std::to_string(position);
        WriteProfileString(subkey.c_str(), ("Key" + n).c_str(), entry.first.c_str());
        WriteColumn(subkey, "Field" + n, entry.second);
    };
    form.remove = [subkey](std::int32_t position) {
        const std::string n = std::to_string(position);
        WriteProfileString(subkey.c_str(), ("Key" + n).c_str(), nullptr);
        // A default ColumnRef is all zeros, which makes WriteColumn delete the three numbers.
        WriteColumn(subkey, "Field" + n, ColumnRef{});
    };
    form.identity = [](const FieldEntry& entry) { return entry.first; };
    form.identityValue = "Key#";
    // Compares the columns only. With the key as identity, the same key with another column is a
    // changed entry, not a new one.
    form.same = [](const FieldEntry& a, const FieldEntry& b) { return a.second == b.second; };
    return form;
}

// When a key occurs twice in the list, the later column wins.
void LoadList(const std::string& subkey, std::map<std::string, ColumnRef>& entries,
              std::vector<FieldEntry>& stored)
{
    entries.clear();
    for (auto& [key, ref] : registry::LoadProfileList(FieldListForm(subkey)))
        entries[key] = ref;
    // Taken from the map rather than the list read, so it has the same order and no duplicates,
    // and a save without edits finds no difference.
    stored.assign(entries.begin(), entries.end());
}

// Only this program's changes go into the list as the settings hold it now
// (as in the search paths).
void SaveList(const std::string& subkey, std::map<std::string, ColumnRef>& entries,
              std::vector<FieldEntry>& stored)
{
    const std::vector<FieldEntry> mine(entries.begin(), entries.end());
    // Without a result the map and the stored copy both stay as they were, so the next save still
    // sees the same changes.
    if (auto written = registry::SaveProfileList(FieldListForm(subkey), stored, mine)) {
        entries.clear();
        for (auto& [key, ref] : *written)
            entries[key] = ref;
        stored.assign(entries.begin(), entries.end());
    }
}

} // namespace

// Finds a name in any ASCII case, provided the keys of the public map are upper case; code that
// fills byName directly must keep to that.
ColumnRef ImportFieldMap::FindByName(const std::string& name) const
{
    const auto it = byName.find(Upper(name));
    return it == byName.end() ? ColumnRef{} : it->second;
}

void ImportFieldMap::Set(const std::string& name, const ColumnRef& ref)
{
    if (ref.IsSet())
        byName[Upper(name)] = ref;
    else
        byName.erase(Upper(name));
}

// For the section "Details Import" and the list "FieldMapItem" the names lie in "Details
// Import\FieldMapItem\Names".
void ImportFieldMap::Load(const std::string& section, const std::string& list)
{
    LoadList(section + "\\" + list + "\\IDs", byId, m_StoredById);
    LoadList(section + "\\" + list + "\\Names", byName, m_StoredByName);
}

void ImportFieldMap::Save(const std::string& section, const std::string& list)
{
    SaveList(section + "\\" + list + "\\IDs", byId, m_StoredById);
    SaveList(section + "\\" + list + "\\Names", byName, m_StoredByName);
}

std::string DetailsImportSettings::Delimiter() const
{
    if (fieldDelimitedTab)
        return "\t";
    std::string text;
    // A code above 127 becomes several bytes: 0xA7 is U+00A7, stored as C2 A7. The cast keeps such
    // a char from turning negative.
    AppendUtf8(text, Windows1252ToCodePoint(static_cast<unsigned char>(fieldDelimiter)));
    return text;
}

// Most fallbacks are the members' present values, so a second load keeps what the first one set
// wherever an entry is missing.
void DetailsImportSettings::Load()
{
    path = GetProfileString(kSection, "Path", path.c_str());
    fileType = ReadChoice("FileType", fileType, 1);
    fieldDelimitedTab = ReadBool("FieldDelimitedTab", fieldDelimitedTab);
    // Only the low byte counts: 59 gives a semicolon, and 300 gives 44, a comma.
    fieldDelimiter = static_cast<char>(
        ReadInt(kSection, "FieldDelimiter", static_cast<unsigned char>(fieldDelimiter)) & 0xFF);
    skipFirstLine = ReadBool("SkipFirstLine", skipFirstLine);
    newLineSequence = GetProfileString(kSection, "NewLineSequence", newLineSequence.c_str());
    fieldImage = ReadColumn(kSection, "FieldImage");
    fieldMapItem.Load(kSection, "FieldMapItem");
    matchBy = ReadChoice("MatchBy", matchBy, 1);
    matchImage = ReadChoice("MatchImage", matchImage, 3);
    different = ReadChoice("Different", different, 3);
    fieldItem = ReadColumn(kSection, "FieldItem");
    fieldFolder = ReadColumn(kSection, "FieldFolder");
    fieldLabel = ReadColumn(kSection, "FieldLabel");
    const std::pair<bool*, ColumnRef*> pairs[] = {
        {&importPose, &fieldPose},           {&importPrimary, &fieldPrimary},
        {&importCropping, &fieldCropping},   {&importCorrections, &fieldCorrections},
        {&importMask, &fieldMask},           {&importBackground, &fieldBackground},
        {&importChromakey, &fieldChromakey}, {&importChromaProtect, &fieldChromaProtect},
        {&importRetouch, &fieldRetouch}};
    // Runs parallel to pairs: the name at index i builds the entries for the pair at i, such as
    // "ImportPose" and "FieldPose_From". Both arrays must change together, and Save needs the same
    // names.
    const char* names[] = {"Pose",       "Primary",   "Cropping",      "Corrections", "Mask",
                           "Background", "Chromakey", "ChromaProtect", "Retouch"};
    for (std::size_t i = 0; i < std::size(pairs); ++i) {
        *pairs[i].first = ReadBool(("Import" + std::string(names[i])).c_str(), *pairs[i].first);
        *pairs[i].second = ReadColumn(kSection, "Field" + std::string(names[i]));
    }
    itemMatchImage = ReadBool("ItemMatchImage", itemMatchImage);
    itemUniqueField = GetProfileString(kSection, "ItemUniqueField", itemUniqueField.c_str());
    formGroup = ReadChoice("FormGroup", formGroup, 2);
    fieldGroupRowAndPosition = ReadColumn(kSection, "FieldGroupRowAndPosition");
    fieldGroupRow = ReadColumn(kSection, "FieldGroupRow");
    fieldGroupRowPosition = ReadColumn(kSection, "FieldGroupRowPosition");
}

void DetailsImportSettings::Save()
{
    WriteProfileString(kSection, "Path", path.c_str());
    WriteProfileInt(kSection, "FileType", fileType);
    WriteProfileInt(kSection, "FieldDelimitedTab", fieldDelimitedTab ? 1 : 0);
    // Written as 0 to 255, so 0xA7 is stored as 167 and not as a negative number.
    WriteProfileInt(kSection, "FieldDelimiter", static_cast<unsigned char>(fieldDelimiter));
    WriteProfileInt(kSection, "SkipFirstLine", skipFirstLine ? 1 : 0);
    WriteColumn(kSection, "FieldImage", fieldImage);
    // Unlike the plain values around it, this merges with the stored lists and may change the maps
    // in memory.
    fieldMapItem.Save(kSection, "FieldMapItem");
    WriteProfileInt(kSection, "MatchBy", matchBy);
    WriteProfileInt(kSection, "MatchImage", matchImage);
    WriteProfileInt(kSection, "Different", different);
    WriteColumn(kSection, "FieldItem", fieldItem);
    WriteColumn(kSection, "FieldFolder", fieldFolder);
    WriteColumn(kSection, "FieldLabel", fieldLabel);
    const std::pair<bool, const ColumnRef*> pairs[] = {
        {importPose, &fieldPose},           {importPrimary, &fieldPrimary},
        {importCropping, &fieldCropping},   {importCorrections, &fieldCorrections},
        {importMask, &fieldMask},           {importBackground, &fieldBackground},
        {importChromakey, &fieldChromakey}, {importChromaProtect, &fieldChromaProtect},
        {importRetouch, &fieldRetouch}};
    const char* names[] = {"Pose",       "Primary",   "Cropping",      "Corrections", "Mask",
                           "Background", "Chromakey", "ChromaProtect", "Retouch"};
    for (std::size_t i = 0; i < std::size(pairs); ++i) {
        WriteProfileInt(kSection, ("Import" + std::string(names[i])).c_str(),
                        pairs[i].first ? 1 : 0);
        WriteColumn(kSection, "Field" + std::string(names[i]), *pairs[i].second);
    }
    WriteProfileInt(kSection, "ItemMatchImage", itemMatchImage ? 1 : 0);
    WriteProfileString(kSection, "ItemUniqueField", itemUniqueField.c_str());
    WriteProfileInt(kSection, "FormGroup", formGroup);
    WriteColumn(kSection, "FieldGroupRowAndPosition", fieldGroupRowAndPosition);
    WriteColumn(kSection, "FieldGroupRow", fieldGroupRow);
    WriteColumn(kSection, "FieldGroupRowPosition", fieldGroupRowPosition);
}

// Created on the first call and holding the defaults until Load is called on it.
DetailsImportSettings& GetDetailsImportSettings()
{
    static DetailsImportSettings settings;
    return settings;
}
