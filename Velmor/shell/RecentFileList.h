#pragma once
// The recent-file list of the File menu: the four files opened or saved last,
// newest first, kept in the profile section "Recent File List" as "File1" to
// "File4". The settings hold the list of every program that shares them: each
// change is made to the list as they hold it then, and saved at once.
#include <functional>
#include <map>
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
    // moves up instead of standing twice. Saves the list. The files' real
    // paths are found before the settings are held (PrepareAdd).
    void Add(const std::string& path);
    // A file listed has moved to another path (a start moved a kept job):
    // its entry names the new path, on top, as Add puts it there; nothing
    // when the list, read again, does not name the old path.
    void Moved(const std::string& from, const std::string& to);
    // Finds the real paths of path and of the files listed, for an Add that
    // will be made while the settings are held: a file on a slow or lost disk
    // then keeps no other program with the same settings waiting. An entry
    // whose real path was not found so is told apart by its text.
    void PrepareAdd(const std::string& path);
    // How a path's real path is found (the canonical path by default); for tests.
    static void SetRealPathForTests(std::function<std::string(const std::string&)> realPath);
    const std::vector<std::string>& GetFiles() const { return m_Files; }

private:
    bool SameFile(const std::string& a, const std::string& b) const;

    std::vector<std::string> m_Files;
    // The real paths found by PrepareAdd ("" for a file that is not there).
    std::map<std::string, std::string> m_RealPaths;
};
