#pragma once
// Free functions on file paths and folders.
//
// Paths are native: '/' separates folders and is what these functions add.
// Where a path is split, '\' counts as a separator too, so that paths stored
// by the Windows program still come apart; ':' is an ordinary character.
#include <memory>
#include <string>
#include <string_view>

// path followed by a separator, unless it is empty or already ends in one.
std::string AppendBackslash(std::string_view path);

// The text before the last separator (looked for from the last character down
// to the second); empty when there is none.
std::string GetFolderPart(std::string_view path);

// The text after the last separator that lies before the last character (a
// trailing separator stays with the last component); the whole path when
// there is none.
std::string GetFileNamePart(std::string_view path);

// The text after the last '.' of the whole path found after its first
// character; empty when there is none.
std::string GetFileExtension(std::string_view path);

// The text between the last separator before that '.' and the '.'; the
// file-name part when there is no such '.'.
std::string GetFileTitlePart(std::string_view path);

// a and b joined with exactly one separator between them.
std::string JoinPaths(std::string_view a, std::string_view b);

// Creates every missing folder along path; false when one cannot be made (errno
// tells why: ENOTDIR when a file stands where a folder of the path should be),
// or for a network path ("\\server" or "//server") with nothing after the server.
bool CreateFolderTree(std::string_view path);

// The folder of the running program's file, without a trailing separator
// (except for the root folder).
std::string GetProgramFolder();

// The program's own folder in the user's data folder: "Harrowick/Clasmont" in
// $XDG_DATA_HOME when that is an absolute path, else in $HOME/.local/share;
// empty when neither is known. The folder need not exist.
std::string GetUserDataFolder();

// Replaces path by its absolute, normalised form; false (path unchanged) when
// that cannot be made.
bool MakeFullPath(std::string& path);

// The path of an existing file or folder whose name matches path without
// regard to case, component by component, as the Windows program found
// files; an exact match wins. Either separator is accepted in path. Empty
// when nothing matches.
std::string FindPathIgnoringCase(std::string_view path);

// Lists the files of a folder that match a pattern ("folder/*.jpg"), without
// regard to case, leaving out folders and hidden files (names beginning with
// '.'), as the Windows program's search did.
class FileFinder
{
public:
    explicit FileFinder(std::string pattern);
    ~FileFinder();
    FileFinder(const FileFinder&) = delete;
    FileFinder& operator=(const FileFinder&) = delete;

    // The name (without folder) of the first or next matching file; empty
    // when there is no more.
    std::string FindFirst();
    std::string FindNext();

private:
    std::string m_Pattern;
    struct Search;
    std::unique_ptr<Search> m_Search;
};
