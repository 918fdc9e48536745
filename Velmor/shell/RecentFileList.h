#pragma once
// The recent-file list of the File menu: the four files opened or saved last,
// newest first, kept in the profile section "Recent File List" as "File1" to
// "File4". The settings hold the list of every program that shares them: each
// change is made to the list as they hold it then, and saved at once.
#include <string>
#include <vector>

class CRecentFileList
{
public:
    static constexpr std::size_t kSize = 4;
    static CRecentFileList& Instance();

    void Load();
    void Save() const;
    // Reads the list again and puts path first; an entry naming the same file
    // moves up instead of standing twice. Saves the list.
    void Add(const std::string& path);
    const std::vector<std::string>& GetFiles() const { return m_Files; }

private:
    std::vector<std::string> m_Files;
};
