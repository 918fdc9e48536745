#pragma once
// What the subjects text import reads from a line and how it treats what it
// finds, kept in the profile section "Details Import" from start-up to exit.
#include "Velmor/subjects/DetailsImport.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The columns of the subject detail fields: by upper-case field name, and by
// identifier (only loaded and saved back).
class ImportFieldMap
{
public:
    // The column stored for the name in upper case, or zeros.
    ColumnRef FindByName(const std::string& name) const;
    // A column in use is stored under the name in upper case; zeros remove it.
    void Set(const std::string& name, const ColumnRef& ref);

    // The subkeys "<section>\<list>\IDs" and "...\Names". A save puts the
    // entries added, changed and removed here since the load or the last save
    // into the lists as the settings hold them now, which keeps what other
    // programs with the same settings did, and writes them whole; the maps
    // then hold what was written.
    void Load(const std::string& section, const std::string& list);
    void Save(const std::string& section, const std::string& list);

    std::map<std::string, ColumnRef> byName;
    std::map<std::string, ColumnRef> byId;

private:
    // The lists as they were last loaded or saved.
    std::vector<std::pair<std::string, ColumnRef>> m_StoredByName;
    std::vector<std::pair<std::string, ColumnRef>> m_StoredById;
};

struct DetailsImportSettings
{
    std::string path;
    std::int32_t fileType = 1; // 0 fixed width, 1 delimited
    bool fieldDelimitedTab = false;
    char fieldDelimiter = ',';
    bool skipFirstLine = false;
    std::string newLineSequence; // loaded, never saved
    ColumnRef fieldImage;
    ImportFieldMap fieldMapItem;
    std::int32_t matchBy = 0;
    std::int32_t matchImage = 0;
    std::int32_t different = 2;
    ColumnRef fieldItem;
    ColumnRef fieldFolder;
    ColumnRef fieldLabel;
    bool importPose = false;
    ColumnRef fieldPose;
    bool importPrimary = false;
    ColumnRef fieldPrimary;
    bool importCropping = false;
    ColumnRef fieldCropping;
    bool importCorrections = false;
    ColumnRef fieldCorrections;
    bool importMask = false;
    ColumnRef fieldMask;
    bool importBackground = false;
    ColumnRef fieldBackground;
    bool importChromakey = false;
    ColumnRef fieldChromakey;
    bool importChromaProtect = false;
    ColumnRef fieldChromaProtect;
    bool importRetouch = false;
    ColumnRef fieldRetouch;
    bool itemMatchImage = false;
    std::string itemUniqueField;
    std::int32_t formGroup = 0; // 0 off, 1 one column, 2 two columns
    ColumnRef fieldGroupRowAndPosition;
    ColumnRef fieldGroupRow;
    ColumnRef fieldGroupRowPosition;

    // The delimiter of delimited lines as UTF-8 text: TAB, or the character
    // fieldDelimiter stands for. It is stored as its Windows-1252 code, the
    // form of the text files the import reads.
    std::string Delimiter() const;

    // A missing value keeps its default; a choice out of its range becomes 0.
    void Load();
    void Save();
};

DetailsImportSettings& GetDetailsImportSettings();
