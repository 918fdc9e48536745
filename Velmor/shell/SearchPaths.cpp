#include "Velmor/shell/SearchPaths.h"

#include "Velmor/shell/SettingsAll.h"
#include "Velmor/subjects/TextNoCase.h"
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
    const std::int32_t oldCount = GetProfileListCount(key.c_str(), "Count");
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

void LoadSearchPaths()
{
    SearchPaths& paths = GetSearchPaths();
    paths.images.Load(ListKey("Images"));
    paths.graphics.Load(ListKey("Graphics"));
    paths.designs.Load(ListKey("Designs"));
    paths.designFiles = GetProfileString(kSection, "Design Files");
    paths.designGraphics = GetProfileString(kSection, "Design Graphics");
    paths.imageMasks = GetProfileString(kSection, "Image Masks");
}

void SaveSearchPaths()
{
    const SearchPaths& paths = GetSearchPaths();
    paths.images.Save(ListKey("Images"));
    paths.graphics.Save(ListKey("Graphics"));
    paths.designs.Save(ListKey("Designs"));
    WriteProfileString(kSection, "Design Files", paths.designFiles.c_str());
    WriteProfileString(kSection, "Design Graphics", paths.designGraphics.c_str());
    WriteProfileString(kSection, "Image Masks", paths.imageMasks.c_str());
}
