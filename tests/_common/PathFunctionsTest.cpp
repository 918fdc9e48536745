/*
 * Runs the path helpers against tables of texts and against real files in temporary folders. The
 * splitting and joining tests work on strings alone, while the folder, lookup and finder tests
 * first build a tree with CreateFolderTree and Touch and then ask about it. Paths may use slashes
 * or backslashes, and lookups ignore case although the disk may not. The folder dialog is answered
 * by a hook, so no user is needed.
 */
#include "PathFunctions.h"
#include "ShellFunctions.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <sys/stat.h>

namespace {

void Touch(const std::string& path)
{
    // The temporary stream is closed at the end of the statement, so the file is on disk when
    // Touch returns.
    std::ofstream(path) << "x";
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    // A path that does not exist makes stat fail and counts as no folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

TEST(PathFunctions, SplittingPaths)
{
    // Either separator splits, whichever comes last, but a colon does not: "photo 10:30.jpg" stays
    // one name. A dot at the very start begins no extension, so ".hidden" is all title.
    struct Case
    {
        const char* path;
        const char* folder;
        const char* name;
        const char* extension;
        const char* title;
    } cases[] = {
        {"/home/me/job.vlx", "/home/me", "job.vlx", "vlx", "job"},
        {"C:\\Jobs\\School.vlx", "C:\\Jobs", "School.vlx", "vlx", "School"},
        {"C:\\x", "C:", "x", "", "x"},
        {"images\\sub/a.jpg", "images\\sub", "a.jpg", "jpg", "a"}, // both separators
        {"photo 10:30.jpg", "", "photo 10:30.jpg", "jpg", "photo 10:30"},
        {"/data/a:b/c", "/data/a:b", "c", "", "c"},
        {"name", "", "name", "", "name"},
        {"/home/me/", "/home/me", "me/", "", "me/"},
        {".hidden", "", ".hidden", "", ".hidden"},
        {"/my.folder/file", "/my.folder", "file", "folder/file", "my"},
        {"/x", "", "x", "", "x"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetFolderPart(c.path), c.folder) << c.path;
        EXPECT_EQ(GetFileNamePart(c.path), c.name) << c.path;
        EXPECT_EQ(GetFileExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(GetFileTitlePart(c.path), c.title) << c.path;
    }
}

TEST(PathFunctions, JoiningPaths)
{
    // Where both sides bring a separator one is dropped, and where neither does a slash is added,
    // even after "C:". An empty side adds no separator, so "" and "b" give "b" and not "/b".
    struct Case
    {
        const char* a;
        const char* b;
        const char* joined;
    } cases[] = {
        {"a\\", "\\b", "a\\b"}, {"/a/", "/b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/a", "/b", "/a/b"},
        {"/a", "b", "/a/b"},    {"C:", "b", "C:/b"},   {"", "b", "b"},       {"a", "", "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JoinPaths(c.a, c.b), c.joined) << c.a << " + " << c.b;
    // What is appended is a slash, whatever the name says. A backslash already at the end is
    // enough, and an empty path stays empty instead of turning into the root.
    EXPECT_EQ(AppendBackslash("/a"), "/a/");
    EXPECT_EQ(AppendBackslash("/a/"), "/a/");
    EXPECT_EQ(AppendBackslash("C:\\a\\"), "C:\\a\\");
    EXPECT_EQ(AppendBackslash(""), "");
}

TEST(PathFunctions, CreateFolderTree)
{
    testsupport::TempDir dir;
    EXPECT_TRUE(CreateFolderTree(dir.file("a/b:c/d")));
    EXPECT_TRUE(IsFolder(dir.file("a/b:c/d")));
    // Backslashes separate folders here too, and the one at the end adds no further level.
    EXPECT_TRUE(CreateFolderTree(dir.file("a\\e\\")));
    EXPECT_TRUE(IsFolder(dir.file("a/e")));
    EXPECT_TRUE(CreateFolderTree(dir.file("a/b:c/d"))); // all present

    Touch(dir.file("file"));
    EXPECT_FALSE(CreateFolderTree(dir.file("file/sub")));
    // A file where the folder itself should be is no folder either.
    errno = 0;
    EXPECT_FALSE(CreateFolderTree(dir.file("file")));
    // errno was cleared just before the call, so ENOTDIR comes from this call and not from the
    // failed one above it.
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_FALSE(CreateFolderTree(dir.file("file/")));
    EXPECT_FALSE(CreateFolderTree("\\\\server"));
    EXPECT_FALSE(CreateFolderTree(""));
}

TEST(PathFunctions, FullAndProgramPaths)
{
    std::string path = "/a/./b/../c";
    EXPECT_TRUE(MakeFullPath(path));
    EXPECT_EQ(path, "/a/c");
    path = "rel";
    EXPECT_TRUE(MakeFullPath(path));
    // The part in between depends on the working directory, so just the start and the last name
    // are checked.
    EXPECT_EQ(path.front(), '/');
    EXPECT_EQ(GetFileNamePart(path), "rel");
    path = "";
    EXPECT_FALSE(MakeFullPath(path));

    const std::string program = GetProgramFolder();
    EXPECT_TRUE(IsFolder(program)) << program;
    EXPECT_NE(program.back(), '/');
}

TEST(PathFunctions, FindsFilesWhateverTheCaseOnDisk)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(CreateFolderTree(dir.file("Jobs/Übung")));
    Touch(dir.file("Jobs/Übung/Photo.JPG"));
    // Two names that differ only in case need a file system that tells them apart. With both
    // present, the spelling asked for must win, even when the folder above it had to be matched
    // without case.
    Touch(dir.file("Jobs/exact"));
    Touch(dir.file("Jobs/EXACT"));

    struct Case
    {
        std::string asked;
        std::string found;
    } cases[] = {
        {dir.file("jobs/übung/photo.jpg"), dir.file("Jobs/Übung/Photo.JPG")},
        {dir.file("JOBS\\ÜBUNG\\PHOTO.jpg"), dir.file("Jobs/Übung/Photo.JPG")},
        {dir.file("Jobs/EXACT"), dir.file("Jobs/EXACT")},
        {dir.file("jobs/exact"), dir.file("Jobs/exact")},
        {dir.file("jobs/missing.jpg"), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindPathIgnoringCase(c.asked), c.found) << c.asked;
}

TEST(PathFunctions, FileFinderListsVisibleFiles)
{
    testsupport::TempDir dir;
    // A folder whose name fits the pattern, which the finder must leave out.
    ASSERT_TRUE(CreateFolderTree(dir.file("Import/folder.jpg")));
    for (const char* name : {"b.JPG", "a.jpg", ".hidden.jpg", "c.png", "d.jpeg"})
        Touch(dir.file(std::string("Import/") + name));

    FileFinder finder(dir.file("import/*.jpg"));
    std::vector<std::string> found;
    // An empty name ends the listing, and it is also what FindFirst returns when nothing matches.
    for (auto name = finder.FindFirst(); !name.empty(); name = finder.FindNext())
        found.push_back(name);
    // b.JPG was created first, yet a.jpg is expected first. The hidden file and d.jpeg do not
    // appear.
    EXPECT_EQ(found, (std::vector<std::string>{"a.jpg", "b.JPG"}));

    FileFinder single(dir.file("Import/?.png"));
    EXPECT_EQ(single.FindFirst(), "c.png");
    EXPECT_EQ(single.FindNext(), "");
    // A missing folder counts as one without matches.
    EXPECT_EQ(FileFinder(dir.file("none/*")).FindFirst(), "");
}

TEST(PathFunctions, BrowseForFolderAsksAndFallsBackToTheInitialFolder)
{
    struct Case
    {
        int button;
        std::vector<std::string> texts;
        std::string expected;
    } cases[] = {
        {IDOK, {"/srv/templates"}, "/srv/templates"},
        {IDCANCEL, {}, "/home/studio"},
        {IDOK, {}, "/home/studio"},
        {IDOK, {""}, "/home/studio"},
    };
    for (const auto& c : cases) {
        // The hook stands in for the user: it returns the button and texts of the case and records
        // the question. It lives for one pass of the loop, so the count of questions starts
        // afresh.
        ui::ModalHook hook([&](const ui::ModalQuestion&) {
            return std::optional<ui::ModalAnswer>(ui::ModalAnswer{c.button, c.texts});
        });
        EXPECT_EQ(BrowseForFolder(nullptr, "/home/studio", "Choose"), c.expected);
        const auto questions = hook.Questions();
        // This has to stop the test on failure, since front() of an empty list is undefined.
        ASSERT_EQ(questions.size(), 1u);
        const auto& q = std::get<ui::FolderQuestion>(questions.front());
        EXPECT_EQ(q.title, "Choose");
        EXPECT_EQ(q.initialFolder, "/home/studio");
    }
}
