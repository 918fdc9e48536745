/*
 * Holds the recent files in memory as a copy of the profile entries. Add and Moved both hold the
 * settings, load the list again, have the store put one path on top, and load once more, so that
 * m_Files ends as the settings have it. Finding a real path can wait on a disk, so Add calls
 * PrepareAdd before it takes that hold, and SameFile then works from the cached results alone.
 */
#include "Velmor/shell/RecentFileList.h"

#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"

#include <QFileInfo>

#include <algorithm>

namespace {
constexpr const char* kSection = "Recent File List";

std::string EntryName(std::size_t index)
{
    // Entries count from 1: index 0 gives "File1", index 3 "File4".
    return "File" + std::to_string(index + 1);
}

std::string CanonicalPath(const std::string& path)
{
    // Qt gives an empty text for a file that does not exist; SameFile relies on this.
    return QFileInfo(QString::fromStdString(path)).canonicalFilePath().toStdString();
}

std::function<std::string(const std::string&)>& RealPath()
{
    static std::function<std::string(const std::string&)> realPath = CanonicalPath;
    return realPath;
}
} // namespace

CRecentFileList& CRecentFileList::Instance()
{
    static CRecentFileList list;
    return list;
}

void CRecentFileList::Load()
{
    m_Files.clear();
    for (std::size_t i = 0; i < kSize; ++i) {
        std::string file = GetProfileString(kSection, EntryName(i).c_str());
        // A gap closes up: with only File1 and File3 stored, m_Files holds two paths.
        if (!file.empty())
            m_Files.push_back(std::move(file));
    }
}

void CRecentFileList::Save() const
{
    // Goes over all kSize places, so that the entries past a shorter list are deleted (null) and
    // do not come back at the next Load.
    for (std::size_t i = 0; i < kSize; ++i)
        WriteProfileString(kSection, EntryName(i).c_str(),
                           i < m_Files.size() ? m_Files[i].c_str() : nullptr);
}

void CRecentFileList::SetRealPathForTests(std::function<std::string(const std::string&)> realPath)
{
    RealPath() = realPath ? std::move(realPath) : CanonicalPath;
}

void CRecentFileList::PrepareAdd(const std::string& path)
{
    std::map<std::string, std::string> found{{path, ""}};
    for (const std::string& file : m_Files)
        found.emplace(file, "");
    for (auto& [file, real] : found) {
        const auto known = m_RealPaths.find(file);
        real = known != m_RealPaths.end() ? known->second : RealPath()(file);
    }
    // Replacing the whole map drops the paths no longer listed.
    m_RealPaths = std::move(found);
}

bool CRecentFileList::SameFile(const std::string& a, const std::string& b) const
{
    if (a == b)
        return true;
    const auto realA = m_RealPaths.find(a), realB = m_RealPaths.find(b);
    // Two missing files both have "" as real path and must not count as one.
    return realA != m_RealPaths.end() && realB != m_RealPaths.end() && !realA->second.empty() &&
           realA->second == realB->second;
}

void CRecentFileList::Add(const std::string& path)
{
    PrepareAdd(path);
    // Other programs with the same settings may have added files since: the
    // file goes on top of the list as the settings hold it when it is
    // written, also when another program holds them now (then later).
    registry::SettingsStore::Exclusive exclusive;
    Load();
    std::vector<std::string> aliases;
    for (const std::string& file : m_Files)
        if (file != path && SameFile(file, path))
            aliases.push_back(file);
    registry::SettingsStore::Instance().PutOnTop(kSection, "File", kSize, path, aliases);
    Load();
}

void CRecentFileList::Moved(const std::string& from, const std::string& to)
{
    // As Add: the list as the settings hold it when it is written.
    registry::SettingsStore::Exclusive exclusive;
    Load();
    if (std::ranges::find(m_Files, from) == m_Files.end())
        return;
    registry::SettingsStore::Instance().PutOnTop(kSection, "File", kSize, to, {from});
    Load();
}
