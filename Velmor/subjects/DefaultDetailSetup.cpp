/*
 * Keeps the default detail fields and tag texts in the profile, each table or set as one binary
 * record. Load and Save pass through the per-value functions, which wrap the table or tag reader
 * or writer in a lambda for LoadRecord or SaveRecord. Get holds the one shared instance and loads
 * it on first use; SetDefaultDetailSetup copies new contents into that instance and saves it, so
 * later callers of Get see them without another load. The entry names in Load and Save must agree,
 * or a saved value is not found again.
 */
#include "Velmor/subjects/DefaultDetailSetup.h"

#include "Archive.h"
#include "Velmor/subjects/NewObjectId.h"
#include "platform/registry/Profile.h"

#include <functional>

namespace {

bool LoadRecord(const char* section, const char* entry,
                const std::function<void(mzr::Archive&)>& reader)
{
    std::vector<BYTE> bytes;
    // The reader runs only once bytes are there, so an absent value leaves the caller's table or
    // set untouched.
    if (!GetProfileBinary(section, entry, bytes))
        return false;
    return mzr::ReadArchiveRecord(bytes, reader);
}

bool SaveRecord(const char* section, const char* entry,
                const std::function<void(mzr::Archive&)>& writer)
{
    // The whole record is built in memory first, so a writer that fails midway leaves no
    // half-written value in the profile.
    const auto bytes = mzr::WriteArchiveRecord(writer);
    if (!bytes)
        return false;
    return WriteProfileBinary(section, entry, bytes->data(), UINT(bytes->size()));
}

// Expects a table without these fields; Load empties it first. Identifiers are new at each call,
// so the fields of two calls share names but not the ids that values are found by.
void AddReadyMadeSubjectFields(DetailFieldTable& table)
{
    struct ReadyMade
    {
        const char* name;
        std::int32_t type;
        std::int32_t special;
    };
    static constexpr ReadyMade kFields[] = {
        {"Lastname", dftText, dskLastName},
        {"Firstname", dftText, dskFirstName},
        {"ID", dftText, dskUnique},
        {"Birthdate", dftDate, dskBirthdate},
    };
    for (const ReadyMade& made : kFields) {
        DetailField field;
        field.id = NewObjectIdString();
        field.name = made.name;
        field.type = made.type;
        field.special = made.special;
        table.Add(field);
    }
}

} // namespace

bool LoadDetailFieldsFromProfile(const char* section, const char* entry, DetailFieldTable& table)
{
    return LoadRecord(section, entry, [&](mzr::Archive& ar) { ReadDetailFieldTable(ar, table); });
}

bool LoadDetailTagsFromProfile(const char* section, const char* entry, DetailTagSet& set)
{
    return LoadRecord(section, entry, [&](mzr::Archive& ar) { ReadDetailTagSet(ar, set); });
}

bool SaveDetailFieldsToProfile(const char* section, const char* entry,
                               const DetailFieldTable& table)
{
    return SaveRecord(section, entry, [&](mzr::Archive& ar) { WriteDetailFieldTable(ar, table); });
}

bool SaveDetailTagsToProfile(const char* section, const char* entry, const DetailTagSet& set)
{
    return SaveRecord(section, entry, [&](mzr::Archive& ar) { WriteDetailTagSet(ar, set); });
}

void DefaultDetailSetup::Load()
{
    const char* section = kDefaultDetailsSection;
    if (!LoadDetailFieldsFromProfile(section, "Items", subjectFields)) {
        // A half-read table could clash with the ready-made fields and make
        // every later load fail the same way: start the subjects afresh.
        subjectFields.RemoveAll();
        // Nothing is stored here: the ready-made fields and their identifiers live in memory until
        // Save is called.
        AddReadyMadeSubjectFields(subjectFields);
    }
    // The answers of these loads are dropped on purpose of the rule that only the subject fields
    // have a ready-made replacement.
    LoadDetailFieldsFromProfile(section, "File", fileFields);
    LoadDetailFieldsFromProfile(section, "Folders", folderFields);
    LoadDetailTagsFromProfile(section, "FolderTags", folderTags);
    LoadDetailTagsFromProfile(section, "ItemTags", subjectTags);
    LoadDetailFieldsFromProfile(section, "Images", imageFields);
    LoadDetailTagsFromProfile(section, "ImageTags", imageTags);
}

bool DefaultDetailSetup::Save() const
{
    const char* section = kDefaultDetailsSection;
    // Every value is written even after one fails.
    bool saved = SaveDetailFieldsToProfile(section, "Items", subjectFields);
    // The &= evaluates its right side whatever saved holds, where && would skip the remaining
    // writes; one failure keeps the answer false to the end.
    saved &= SaveDetailFieldsToProfile(section, "File", fileFields);
    saved &= SaveDetailFieldsToProfile(section, "Folders", folderFields);
    saved &= SaveDetailTagsToProfile(section, "FolderTags", folderTags);
    saved &= SaveDetailTagsToProfile(section, "ItemTags", subjectTags);
    saved &= SaveDetailFieldsToProfile(section, "Images", imageFields);
    saved &= SaveDetailTagsToProfile(section, "ImageTags", imageTags);
    return saved;
}

DefaultDetailSetup& DefaultDetailSetup::Get()
{
    static DefaultDetailSetup setup;
    if (!setup.m_Loaded) {
        try {
            setup.Load();
            // Set only after Load returns, so an exception skips it and the next call tries again.
            setup.m_Loaded = true;
        } catch (const std::exception&) {
            // Stored setup that cannot be read (an archive or COM error): the
            // built-in setup serves, and the next call tries to load again.
        }
    }
    return setup;
}

bool SetDefaultDetailSetup(const DefaultDetailSetup& setup)
{
    // Get comes before the copies so that the stored setup is already loaded; a first load after
    // them would read the profile into the tables just replaced.
    DefaultDetailSetup& defaults = DefaultDetailSetup::Get();
    defaults.fileFields = setup.fileFields;
    defaults.folderFields = setup.folderFields;
    defaults.subjectFields = setup.subjectFields;
    defaults.imageFields = setup.imageFields;
    defaults.folderTags.Assign(setup.folderTags);
    defaults.subjectTags.Assign(setup.subjectTags);
    defaults.imageTags.Assign(setup.imageTags);
    // The shared instance keeps the new contents even when this answers false.
    return defaults.Save();
}
