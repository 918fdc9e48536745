#pragma once
// The studio's default detail fields and tag texts that new jobs start with,
// kept as binary values in the profile section "General\Details".
#include "Velmor/subjects/DetailsFields.h"
#include "Velmor/subjects/DetailsTags.h"

class DefaultDetailSetup
{
public:
    DetailFieldTable fileFields;    // "File"
    DetailFieldTable folderFields;  // "Folders"
    DetailFieldTable subjectFields; // "Items"
    DetailFieldTable imageFields;   // "Images"
    DetailTagSet folderTags;        // "FolderTags"
    DetailTagSet subjectTags;       // "ItemTags"
    DetailTagSet imageTags;         // "ImageTags"

    // Reads every value; absent ones leave their table or set as it was. When
    // "Items" cannot be read (absent, or damaged: then what was read of it is
    // dropped), the subjects get the ready-made fields Lastname, Firstname,
    // ID and Birthdate with new identifiers.
    void Load();
    // Writes every value; a value whose record could not be made keeps its
    // stored bytes. False when any value could not be written (the settings
    // file could not be replaced); the caller decides whether to tell.
    bool Save() const;

    // The one instance of the run, loaded on first use; a load that throws
    // leaves it unloaded, and the next call loads again.
    static DefaultDetailSetup& Get();

private:
    bool m_Loaded = false;
};

// Replaces the four tables and three tag sets of the default and stores it
// (Save's answer).
bool SetDefaultDetailSetup(const DefaultDetailSetup& setup);

constexpr const char* kDefaultDetailsSection = "General\\Details";

// False when the value is absent or empty, or cannot be read (what was read
// before the failure stays).
bool LoadDetailFieldsFromProfile(const char* section, const char* entry, DetailFieldTable& table);
bool LoadDetailTagsFromProfile(const char* section, const char* entry, DetailTagSet& set);
// False when the record could not be written or stored; the stored value is
// then left as it was.
bool SaveDetailFieldsToProfile(const char* section, const char* entry,
                               const DetailFieldTable& table);
bool SaveDetailTagsToProfile(const char* section, const char* entry, const DetailTagSet& set);
