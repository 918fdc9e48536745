#pragma once
// What the group-names export remembers between runs, in the profile section
// "Group Names Export": the folder exported to last (with its trailing
// separator) and the extra exported items, separated by TAB characters.
#include <string>

struct GroupNamesExportSettings
{
    std::string path;
    std::string extra;

    void Load();
    void Save() const;
};

GroupNamesExportSettings& GetGroupNamesExportSettings();
