#pragma once
// The program-wide search paths of the profile section "Paths": the folders
// searched for images, graphics and template designs, and three single
// folders. Loaded at start-up and saved at exit with the other settings.
#include "SharedContainer.h"

#include <string>
#include <vector>

// An ordered list of folder texts (empty texts allowed), kept below a key as
// "Count" and "Path1".."PathN" (a position without a value is left out).
class SearchPathList
{
public:
    void Load(const std::string& key);
    // Puts the folders added, changed and removed here since the list was
    // loaded or saved into the list as the settings hold it now, which keeps
    // what other programs with the same settings did to it, and writes that
    // list whole (platform/registry/ProfileList.h); the list then holds it.
    // Nothing is written when the list is unchanged.
    void Save(const std::string& key);
    // Same number of folders and, position by position, the same texts
    // without regard to case.
    bool Equals(const SearchPathList& other) const;

    SharedStringVector m_Folders;

private:
    // The list as it was last loaded or saved.
    std::vector<std::string> m_Stored;
};

// A list of folders kept as one text with TAB between them (a workspace's
// template folders): split at TAB from the left (double quotes honoured),
// each trimmed of blanks, empty items kept; an empty text has none.
std::vector<std::string> SplitFolderText(const std::string& text);
// The folders with one TAB between them.
std::string JoinFolderText(const std::vector<std::string>& folders);

struct SearchPaths
{
    SearchPathList images;
    SearchPathList graphics;
    SearchPathList designs;
    std::string designFiles;
    std::string designGraphics;
    std::string imageMasks;
};

// The program's search paths; their defaults are empty until loaded.
SearchPaths& GetSearchPaths();
// The folder of the group designs that ship with the program: "designs"
// beside its executable, in the build tree as when installed. When the
// settings hold no "Paths\Designs" list, the loaded list is this folder.
std::string StarterDesignsFolder(const std::string& programFolder);
std::string StarterDesignsFolder();
void LoadSearchPaths();
void SaveSearchPaths();
