#include "Velmor/shell/RecentFileList.h"

#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"

#include <QFileInfo>

namespace {
constexpr const char* kSection = "Recent File List";

std::string EntryName(std::size_t index)
{
    return "File" + std::to_string(index + 1);
}

bool SameFile(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    const QString ca = QFileInfo(QString::fromStdString(a)).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(QString::fromStdString(b)).canonicalFilePath();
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
        if (!file.empty())
            m_Files.push_back(std::move(file));
    }
}

void CRecentFileList::Save() const
{
    for (std::size_t i = 0; i < kSize; ++i)
        WriteProfileString(kSection, EntryName(i).c_str(),
                           i < m_Files.size() ? m_Files[i].c_str() : nullptr);
}

void CRecentFileList::Add(const std::string& path)
{
    // Other programs with the same settings may have added files since: the
    // file goes on top of the list as the settings hold it now.
    registry::SettingsStore::Exclusive exclusive;
    Load();
    std::erase_if(m_Files, [&](const std::string& file) { return SameFile(file, path); });
    m_Files.insert(m_Files.begin(), path);
    if (m_Files.size() > kSize)
        m_Files.resize(kSize);
    Save();
}
