/*
 * Gathers files to import, orders them and keeps the rows of the list. Files come from a whole
 * folder tree or from one folder through a name mask, each with a number taken from its name, and
 * can then be sorted. ImportFileRows holds three structures in step: the rows, a map from path to
 * row, and for each row its map entry, which lets a removal renumber the rows left without looking
 * up their paths.
 */
#include "Velmor/images/ImportFileList.h"

#include "Velmor/images/ImagesFromDiskSettings.h"
#include "TextCollate.h"
#include "TextNoCase.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

namespace {

std::string WithSeparator(std::string folder)
{
    // An empty folder stays empty; a separator added to it would name the root.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

void Scan(const std::string& folder, std::set<std::pair<dev_t, ino_t>>& seen,
          std::vector<ImportFileName>& out)
{
    struct stat info = {};
    // A folder is known by its device and inode, not its path, so a link back to a parent ends the
    // descent here instead of going round without end.
    if (::stat(folder.c_str(), &info) != 0 || !seen.insert({info.st_dev, info.st_ino}).second)
        return;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> subfolders;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat item = {};
        if (::stat((folder + name).c_str(), &item) != 0)
            continue;
        if (S_ISDIR(item.st_mode))
            subfolders.push_back(folder + name + "/");
        // Only regular files: a pipe or a device would hold the read.
        else if (S_ISREG(item.st_mode))
            out.push_back({folder, name, FileNameNumber(name)});
    }
    ::closedir(dir);
    // Done after closedir, so just one folder is open at a time however deep the tree is.
    for (const std::string& sub : subfolders)
        Scan(sub, seen, out);
}

} // namespace

void SortImportFiles(std::vector<ImportFileName>& files, bool numeric, bool byFolder)
{
    // Files that compare equal keep the order they came in. In numeric order 2 comes before 10,
    // and the names decide between equal numbers.
    std::stable_sort(files.begin(), files.end(),
                     [&](const ImportFileName& a, const ImportFileName& b) {
                         if (byFolder) {
                             if (const int c = CollateNoCase(a.folder, b.folder); c != 0)
                                 return c < 0;
                         }
                         if (numeric && a.number != b.number)
                             return a.number < b.number;
                         return CollateNoCase(a.name, b.name) < 0;
                     });
}

std::vector<ImportFileName> ScanImportFolder(const std::string& folder)
{
    std::vector<ImportFileName> files;
    if (folder.empty())
        return files;
    std::set<std::pair<dev_t, ino_t>> seen;
    Scan(WithSeparator(folder), seen, files);
    return files;
}

std::vector<ImportFileName> MaskedImportFiles(const ImagesFromDiskSettings& settings)
{
    std::vector<ImportFileName> files;
    const std::string folder = WithSeparator(settings.path);
    // An empty path reads the current folder, and the files then get an empty folder part.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return files;
    const std::string end = settings.postfix + "." + settings.extension;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.')
            continue;
        // The length test keeps prefix and ending from sharing characters: prefix IMG1, postfix 1
        // and jpg need nine, so IMG1.jpg with its eight does not match.
        if (name.size() < settings.prefix.size() + end.size() ||
            !StartsWithNoCase(name, settings.prefix) || !EndsWithNoCase(name, end))
            continue;
        struct stat item = {};
        if (::stat((folder + name).c_str(), &item) != 0 || !S_ISREG(item.st_mode))
            continue;
        std::int32_t number = 0;
        if (settings.numberWidth != 0)
            number = FileNameNumber(name.substr(settings.prefix.size()));
        // A number counts when its digits start right after the prefix: with prefix IMG, IMGa7.jpg
        // gets 0. The index is within the name, as the ending holds at least the dot.
        if (settings.numberWidth != 0 &&
            !std::isdigit(static_cast<unsigned char>(name[settings.prefix.size()])))
            number = 0;
        // A limit of 0 or less is not applied. With a first number of 5, files numbered 0 drop
        // out.
        if (settings.firstNumber > 0 && number < settings.firstNumber)
            continue;
        if (settings.lastNumber > 0 && number > settings.lastNumber)
            continue;
        files.push_back({folder, name, number});
    }
    ::closedir(dir);
    return files;
}

std::string MaskExample(const std::string& prefix, std::int32_t width, const std::string& postfix,
                        const std::string& extension)
{
    if (width == 0)
        return prefix + "<xxx>" + postfix + "." + extension;
    char number[32];
    // Held to 20 digits, the text fits the buffer; width 4 gives 0003.
    std::snprintf(number, sizeof number, "%0*d", std::clamp(width, 1, 20), 3);
    return prefix + number + postfix + "." + extension;
}

std::int32_t ImportFileRows::Add(const std::string& path, std::int32_t number)
{
    auto it = m_ByPath.find(path);
    if (it == m_ByPath.end()) {
        // Count is taken before the row is appended, so it is the index the new row will have.
        it = m_ByPath.emplace(path, Count()).first;
        m_Rows.push_back({});
        m_Entry.push_back(it);
    }
    Row& row = m_Rows[std::size_t(it->second)];
    row.path = path;
    row.number = number;
    row.checked = true;
    return it->second;
}

bool ImportFileRows::Remove(const std::string& path)
{
    return !Remove(std::vector<std::string>{path}).empty();
}

std::vector<std::int32_t> ImportFileRows::Remove(const std::vector<std::string>& paths)
{
    std::vector<std::int32_t> rows;
    for (const std::string& path : paths)
        if (const auto it = m_ByPath.find(path); it != m_ByPath.end()) {
            // Erasing the entry at once means a path given twice yields its row once. The iterator
            // kept in m_Entry for that row is now invalid and must not be used; the pass below
            // skips it.
            rows.push_back(it->second);
            m_ByPath.erase(it);
        }
    if (rows.empty())
        return rows;
    std::sort(rows.begin(), rows.end());
    // The rows left close up in one pass, each entry taking its new row.
    std::size_t kept = std::size_t(rows.front()), gone = 0;
    // Removing rows 1 and 3 of five: row 2 moves to 1, row 4 to 2, and the size becomes 3. This
    // needs the removed rows in ascending order.
    for (std::size_t row = kept; row < m_Rows.size(); ++row) {
        if (gone < rows.size() && std::size_t(rows[gone]) == row) {
            ++gone;
            continue;
        }
        m_Rows[kept] = std::move(m_Rows[row]);
        m_Entry[kept] = m_Entry[row];
        m_Entry[kept]->second = std::int32_t(kept);
        ++kept;
    }
    m_Rows.resize(kept);
    m_Entry.resize(kept);
    return rows;
}

void ImportFileRows::Clear()
{
    m_Rows.clear();
    m_Entry.clear();
    m_ByPath.clear();
}

std::int32_t ImportFileRows::Find(const std::string& path) const
{
    const auto it = m_ByPath.find(path);
    return it == m_ByPath.end() ? -1 : it->second;
}

std::vector<DiskImportFile> ImportFileRows::CheckedFiles() const
{
    std::vector<DiskImportFile> files;
    for (const Row& row : m_Rows)
        if (row.checked)
            files.push_back({row.path, row.number});
    return files;
}
