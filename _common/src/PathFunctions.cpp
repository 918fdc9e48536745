/*
 * Splits, joins and looks up paths, taking both '/' and '\' as separators in the text functions.
 * Those work on the characters alone, while creating folders, making full paths and the lookup
 * without case ask the file system. FileFinder builds on that lookup: FindFirst lists the folder
 * and keeps the matching names, and FindNext hands them out until an empty string marks the end.
 */
#include "PathFunctions.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The position of the last separator in path[from..to] scanning down, or npos.
std::size_t FindLastSeparator(std::string_view path, std::size_t from, std::size_t to)
{
    // Testing i before lowering it lets the scan reach index 0 without wrapping. Both ends are
    // included, so to must lie inside the path.
    for (std::size_t i = to + 1; i-- > from;)
        if (IsSeparator(path[i]))
            return i;
    return std::string_view::npos;
}

std::string ToNative(std::string_view path)
{
    std::string native(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

bool Exists(const std::string& path)
{
    // stat follows links, so a link whose target is gone counts as missing.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Names compare as the Windows file system compared them: without case.
bool SameNameIgnoringCase(const std::string& a, const std::string& b)
{
    return QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

// An empty name lists the current folder; a folder that cannot be opened gives an empty list, the
// same as one with no entries.
std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    // Sorting makes the results independent of the order in which the file system returns entries.
    std::sort(names.begin(), names.end());
    return names;
}

// Windows wildcard match ('*' any run, '?' one character), without case.
bool MatchWildcard(const QString& pattern, const QString& name)
{
    // On a mismatch the last '*' takes one more character and matching resumes after it. For
    // "*.jpg" and "a.b.jpg", the first '.' matches, 'b' fails against 'j', and the star grows
    // until it covers "a.b".
    const QString p = pattern.toCaseFolded();
    const QString n = name.toCaseFolded();
    qsizetype pi = 0, ni = 0, starP = -1, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == u'?' || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == u'*') {
            starP = pi++;
            starN = ni;
        } else if (starP >= 0) {
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == u'*')
        ++pi;
    return pi == p.size();
}

} // namespace

// Adds '/', not a backslash. An empty path stays empty, since a separator would turn it into the
// root.
std::string AppendBackslash(std::string_view path)
{
    if (path.empty() || IsSeparator(path.back()))
        return std::string(path);
    return std::string(path) + '/';
}

std::string GetFolderPart(std::string_view path)
{
    if (path.size() < 2)
        return {};
    // The scan stops at index 1, so a leading separator is not a split point: "/a" gives an empty
    // folder, "a/b" gives "a".
    const auto p = FindLastSeparator(path, 1, path.size() - 1);
    return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p));
}

std::string GetFileNamePart(std::string_view path)
{
    if (path.size() < 2)
        return std::string(path);
    // Starting at the last character but one keeps a trailing separator with its name: "a/b/"
    // gives "b/".
    const auto p = FindLastSeparator(path, 0, path.size() - 2);
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string GetFileExtension(std::string_view path)
{
    const auto dot = path.rfind('.');
    // A dot at the very start marks no extension, so ".profile" gives an empty text.
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return std::string(path.substr(dot + 1));
}

std::string GetFileTitlePart(std::string_view path)
{
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return GetFileNamePart(path);
    // The search starts left of the last dot: "dir/a.b.txt" gives "a.b".
    const auto p = FindLastSeparator(path, 0, dot - 1);
    const std::size_t start = p == std::string_view::npos ? 0 : p + 1;
    return std::string(path.substr(start, dot - start));
}

std::string JoinPaths(std::string_view a, std::string_view b)
{
    if (a.empty())
        return std::string(b);
    if (b.empty())
        return std::string(a);
    const bool aEnds = IsSeparator(a.back());
    const bool bStarts = IsSeparator(b.front());
    std::string joined(a);
    // Exactly one separator is left at the seam when each side brings at most one: "a/" and "/b"
    // give "a/b".
    if (aEnds && bStarts)
        joined += b.substr(1);
    else if (aEnds || bStarts)
        joined += b;
    else
        (joined += '/') += b;
    return joined;
}

bool CreateFolderTree(std::string_view path)
{
    if (path.empty())
        return false;
    std::size_t pos = 0;
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        // A network path: the server itself is not a folder to make.
        pos = path.find_first_of("/\\", 2);
        if (pos == std::string_view::npos)
            return false;
    }
    // Each pass makes one level, parents first: "a/b/c" makes "a", then "a/b", then "a/b/c".
    // Levels already made stay in place when a later one fails.
    while (pos < path.size()) {
        if (IsSeparator(path[pos])) {
            if (pos + 1 == path.size())
                break;
            ++pos;
        }
        const auto next = path.find_first_of("/\\", pos);
        const std::string folder = ToNative(path.substr(0, next));
        // Made here or by another program meanwhile, or there already: it
        // must be a folder (a link to one counts), not a file of that name.
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            if (errno != EACCES && errno != EROFS && errno != EPERM)
                return false;
            // A folder that exists in a parent the user may not write; one
            // that does not keeps the refusal's errno.
            const int refused = errno;
            if (!Exists(folder)) {
                errno = refused;
                return false;
            }
        }
        struct stat st;
        if (::stat(folder.c_str(), &st) != 0)
            return false;
        if (!S_ISDIR(st.st_mode)) {
            // stat succeeded, so errno has to be set here to tell the caller why this failed.
            errno = ENOTDIR;
            return false;
        }
        if (next == std::string_view::npos)
            break;
        pos = next;
    }
    return true;
}

std::string GetProgramFolder()
{
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return program.parent_path().string();
}

std::string GetUserDataFolder()
{
    std::string data;
    // Relative values are passed over, so the result is either absolute or empty.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        data = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        data = JoinPaths(home, ".local/share");
    return data.empty() ? std::string() : JoinPaths(data, "Harrowick/Clasmont");
}

bool MakeFullPath(std::string& path)
{
    if (path.empty())
        return false;
    std::error_code error;
    const fs::path full = fs::absolute(fs::path(path), error);
    if (error)
        return false;
    // ".." is resolved in the text without following links: "/a/link/../b" becomes "/a/b" wherever
    // the link leads. On failure the caller's path is left unchanged.
    path = full.lexically_normal().string();
    return true;
}

std::string FindPathIgnoringCase(std::string_view path)
{
    if (path.empty())
        return {};
    if (Exists(std::string(path)))
        return std::string(path);

    // Rebuilds the path one name at a time, preferring the exact spelling and otherwise taking the
    // first match in sorted order. "/Data/IMG.JPG" can thus become "/data/img.jpg". It never goes
    // back to try another folder that matched equally well.
    std::string found = IsSeparator(path.front()) ? "/" : "";
    std::size_t pos = 0;
    while (pos < path.size()) {
        const auto next = std::min(path.find_first_of("/\\", pos), path.size());
        const std::string name(path.substr(pos, next - pos));
        pos = next + 1;
        if (name.empty())
            continue;
        const std::string exact = found + name;
        if (Exists(exact)) {
            found = exact;
        } else {
            const auto names = ListFolder(found);
            const auto match = std::find_if(names.begin(), names.end(), [&](const auto& n) {
                return SameNameIgnoringCase(n, name);
            });
            if (match == names.end())
                return {};
            found += *match;
        }
        // Nothing follows a trailing separator, so it is dropped here; FindFirst puts one back
        // before adding names.
        if (pos < path.size())
            found += '/';
    }
    return found;
}

// The names are collected in one go, so files that come or go later do not alter a running search.
struct FileFinder::Search
{
    std::vector<std::string> names;
    std::size_t next = 0;
};

FileFinder::FileFinder(std::string pattern) : m_Pattern(std::move(pattern)) {}

FileFinder::~FileFinder() = default;

std::string FileFinder::FindFirst()
{
    m_Search = std::make_unique<Search>();
    const auto sep = m_Pattern.find_last_of("/\\");
    const std::string folderPart = sep == std::string::npos ? "" : m_Pattern.substr(0, sep + 1);
    const QString wildcard =
        QString::fromUtf8(sep == std::string::npos ? m_Pattern : m_Pattern.substr(sep + 1));
    const std::string folder = folderPart.empty() ? "." : FindPathIgnoringCase(folderPart);
    if (folder.empty())
        return {};
    for (const auto& name : ListFolder(folder)) {
        struct stat st;
        // Hidden names and anything but regular files are left out; a link to a regular file is
        // kept, as stat follows it.
        if (name.front() == '.' || ::stat((AppendBackslash(folder) + name).c_str(), &st) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        if (MatchWildcard(wildcard, QString::fromUtf8(name)))
            m_Search->names.push_back(name);
    }
    return FindNext();
}

std::string FileFinder::FindNext()
{
    if (!m_Search || m_Search->next >= m_Search->names.size())
        return {};
    return m_Search->names[m_Search->next++];
}
