#include "Velmor/shell/SearchPaths.h"

#include "Velmor/shell/SettingsHelpers.h"
#include "PathFunctions.h"
#include "TextFunctions.h"
#include "TextNoCase.h"
#include "platform/registry/Profile.h"

#include <cstdio>

namespace {

constexpr const char* kSection = "Paths";

std::string PathValueName(std::int32_t position)
{
    char name[24];
    std::snprintf(name, sizeof name, "Path%d", position);
    return name;
}

std::string ListKey(const char* name)
{
    return MakeProfileSubsection(kSection, name);
}

// Whether a list is stored, as far as this program knows: at the end, a list
// another program stored since is not this program's.
bool HasStoredList(const std::string& key)
{
    return GetProfileKnownInt(key.c_str(), "Count", -1) != UINT(-1);
}

// The list of a fresh start: the designs that ship with the program.
SearchPathList StarterDesignsList()
{
    SearchPathList list;
    list.m_Folders = SharedStringVector(std::vector<std::string>{StarterDesignsFolder()});
    return list;
}

} // namespace

void SearchPathList::Load(const std::string& key)
{
    std::vector<std::string>& folders = m_Folders.MakeUnique();
    folders.clear();
    const std::int32_t count = GetProfileListCount(key.c_str(), "Count");
    for (std::int32_t i = 1; i <= count; ++i)
        folders.push_back(GetProfileString(key.c_str(), PathValueName(i).c_str()));
}

void SearchPathList::Save(const std::string& key) const
{
    // The entries past the new count that this program wrote go; those another
    // program added since are not this program's to remove.
    const std::int32_t oldCount = GetProfileKnownListCount(key.c_str(), "Count");
    const std::vector<std::string>& folders = m_Folders.GetBody();
    const std::int32_t count = std::int32_t(folders.size());
    for (std::int32_t i = 1; i <= count; ++i)
        WriteProfileString(key.c_str(), PathValueName(i).c_str(),
                           folders[std::size_t(i - 1)].c_str());
    WriteProfileInt(key.c_str(), "Count", count);
    for (std::int32_t i = count + 1; i <= oldCount; ++i)
        WriteProfileString(key.c_str(), PathValueName(i).c_str(), nullptr);
}

bool SearchPathList::Equals(const SearchPathList& other) const
{
    const std::vector<std::string>& a = m_Folders.GetBody();
    const std::vector<std::string>& b = other.m_Folders.GetBody();
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!EqualNoCase(a[i], b[i]))
            return false;
    }
    return true;
}

SearchPaths& GetSearchPaths()
{
    static SearchPaths paths;
    return paths;
}

std::string StarterDesignsFolder(const std::string& programFolder)
{
    return programFolder.empty() ? std::string() : JoinPaths(programFolder, "designs");
}

std::string StarterDesignsFolder()
{
    return StarterDesignsFolder(GetProgramFolder());
}

void LoadSearchPaths()
{
    SearchPaths& paths = GetSearchPaths();
    paths.images.Load(ListKey("Images"));
    paths.graphics.Load(ListKey("Graphics"));
    const std::string designs = ListKey("Designs");
    paths.designs.Load(designs);
    // No list stored at all (a list emptied by the user keeps its count of
    // 0): the designs that ship with the program.
    if (!HasStoredList(designs) && !StarterDesignsFolder().empty())
        paths.designs = StarterDesignsList();
    paths.designFiles = GetProfileString(kSection, "Design Files");
    paths.designGraphics = GetProfileString(kSection, "Design Graphics");
    paths.imageMasks = GetProfileString(kSection, "Image Masks");
}

void SaveSearchPaths()
{
    const SearchPaths& paths = GetSearchPaths();
    paths.images.Save(ListKey("Images"));
    paths.graphics.Save(ListKey("Graphics"));
    // The starter folder as the default is not stored: the program finds it
    // beside itself wherever it is installed.
    const std::string designs = ListKey("Designs");
    if (HasStoredList(designs) || !paths.designs.Equals(StarterDesignsList()))
        paths.designs.Save(designs);
    WriteProfileString(kSection, "Design Files", paths.designFiles.c_str());
    WriteProfileString(kSection, "Design Graphics", paths.designGraphics.c_str());
    WriteProfileString(kSection, "Image Masks", paths.imageMasks.c_str());
}

std::vector<std::string> SplitFolderText(const std::string& text)
{
    std::vector<std::string> folders;
    if (text.empty())
        return folders;
    std::string rest = text;
    while (!rest.empty()) {
        const bool endsWithSeparator = rest.back() == '\t';
        folders.push_back(TrimBlanks(SplitField(rest, '\t')));
        // A TAB at the very end leaves an empty last item.
        if (rest.empty() && endsWithSeparator)
            folders.emplace_back();
    }
    return folders;
}

std::string JoinFolderText(const std::vector<std::string>& folders)
{
    std::string text;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (i)
            text += '\t';
        text += folders[i];
    }
    return text;
}
