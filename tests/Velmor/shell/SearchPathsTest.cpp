#include "Velmor/shell/SearchPaths.h"

#include "PathFunctions.h"
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

SearchPathList ListOf(std::vector<std::string> folders)
{
    SearchPathList list;
    list.m_Folders = SharedStringVector(std::move(folders));
    return list;
}

// A list is written whole at positions 1..n with its count: a shorter one
// removes the positions past it. A position without its value (a hole an
// older program's write left) is left out, and a damaged count reads, and a
// save clears, no more entries than the section holds values.
TEST(SearchPaths, ListsKeepCountAndPositions)
{
    const std::string key = "Paths\\Images";
    WriteProfileString(key.c_str(), nullptr, nullptr);
    SearchPathList list;
    list.Load(key);
    list.m_Folders = SharedStringVector(std::vector<std::string>{"a", "b", "c", "d"});
    list.Save(key);
    list.m_Folders = SharedStringVector(std::vector<std::string>{"x", ""});
    list.Save(key);
    EXPECT_EQ(GetProfileInt(key.c_str(), "Count", -1), 2u);
    EXPECT_EQ(GetProfileString(key.c_str(), "Path1", "gone"), "x");
    EXPECT_EQ(GetProfileString(key.c_str(), "Path2", "gone"), "");
    EXPECT_EQ(GetProfileString(key.c_str(), "Path3", "gone"), "gone");
    EXPECT_EQ(GetProfileString(key.c_str(), "Path4", "gone"), "gone");

    WriteProfileInt(key.c_str(), "Count", 3);
    SearchPathList loaded;
    loaded.Load(key);
    EXPECT_EQ(*loaded.m_Folders, (std::vector<std::string>{"x", ""}));

    WriteProfileInt(key.c_str(), "Count", 0x7FFFFFFF);
    loaded.Load(key);
    EXPECT_EQ(*loaded.m_Folders, (std::vector<std::string>{"x", ""}));
    loaded.m_Folders = SharedStringVector(std::vector<std::string>{"y"});
    loaded.Save(key);
    EXPECT_EQ(GetProfileInt(key.c_str(), "Count", -1), 1u);
    EXPECT_EQ(GetProfileString(key.c_str(), "Path2", "gone"), "gone");
    WriteProfileInt(key.c_str(), "Count", -5);
    loaded.Load(key);
    EXPECT_TRUE(loaded.m_Folders->empty());
    WriteProfileString(key.c_str(), nullptr, nullptr);
}

// Two programs with one settings file, each with the list dir1, dir2: one
// removes dir2, the other adds dir3, in either order. The one that saves
// last puts its change into the list as the file holds it then, and writes
// it whole: dir1, dir3 at positions 1 and 2, no hole and nothing lost.
TEST(SearchPaths, AListChangedByTwoProgramsKeepsBothChangesWithoutAHole)
{
    registry::SettingsStore& store = registry::SettingsStore::Instance();
    for (const char* key : {"Paths\\Images", "Paths\\Graphics", "Paths\\Designs"})
        for (const bool otherRemoves : {true, false}) {
            SCOPED_TRACE(std::string(key) + (otherRemoves ? ": removed there" : ": added there"));
            WriteProfileString(key, nullptr, nullptr);
            SearchPathList mine;
            mine.Load(key);
            mine.m_Folders = SharedStringVector(std::vector<std::string>{"dir1", "dir2"});
            mine.Save(key);
            mine.Load(key);
            // The other program's end, through a store of its own.
            {
                registry::SettingsStore other(store.FilePath());
                if (otherRemoves) {
                    other.DeleteValue(key, "Path2");
                    other.SetDword(key, "Count", 1);
                } else {
                    other.SetString(key, "Path3", "dir3");
                    other.SetDword(key, "Count", 3);
                }
            }
            mine.m_Folders =
                SharedStringVector(otherRemoves ? std::vector<std::string>{"dir1", "dir2", "dir3"}
                                                : std::vector<std::string>{"dir1"});
            mine.Save(key);
            const std::vector<std::string> both{"dir1", "dir3"};
            EXPECT_EQ(*mine.m_Folders, both);
            registry::SettingsStore file(store.FilePath());
            DWORD count = 0;
            EXPECT_EQ(file.GetDword(key, "Count", count), ERROR_SUCCESS);
            EXPECT_EQ(count, 2u);
            for (std::size_t i = 0; i < both.size(); ++i) {
                std::string folder;
                EXPECT_EQ(file.GetString(key, "Path" + std::to_string(i + 1), folder),
                          ERROR_SUCCESS);
                EXPECT_EQ(folder, both[i]);
            }
            std::string gone;
            EXPECT_NE(file.GetString(key, "Path3", gone), ERROR_SUCCESS);
            // A list reordered here keeps its order; the other's addition
            // comes after it.
            mine.m_Folders = SharedStringVector(std::vector<std::string>{"dir3", "dir1"});
            {
                registry::SettingsStore other(store.FilePath());
                other.SetString(key, "Path3", "dir4");
                other.SetDword(key, "Count", 3);
            }
            mine.Save(key);
            SearchPathList loaded;
            loaded.Load(key);
            EXPECT_EQ(*loaded.m_Folders, (std::vector<std::string>{"dir3", "dir1", "dir4"}));
            WriteProfileString(key, nullptr, nullptr);
        }
}

// Two programs with dir1..dir4: the other removes dir2 and ends (dir4 moves to
// position 3, position 4 goes); this one then adds dir5 before dir4. Its
// save writes every position of the merged list, also position 4, which it
// read as dir4 at its start and the other emptied since.
TEST(SearchPaths, ASaveWritesAgainAPositionAnotherProgramEmptied)
{
    const std::string key = "Paths\\Images";
    WriteProfileString(key.c_str(), nullptr, nullptr);
    SearchPathList mine;
    mine.Load(key);
    mine.m_Folders = SharedStringVector(std::vector<std::string>{"dir1", "dir2", "dir3", "dir4"});
    mine.Save(key);
    mine.Load(key);
    {
        registry::SettingsStore other(registry::SettingsStore::Instance().FilePath());
        other.SetString(key, "Path2", "dir3");
        other.SetString(key, "Path3", "dir4");
        other.DeleteValue(key, "Path4");
        other.SetDword(key, "Count", 3);
    }
    mine.m_Folders =
        SharedStringVector(std::vector<std::string>{"dir1", "dir2", "dir3", "dir5", "dir4"});
    mine.Save(key);
    const std::vector<std::string> merged{"dir1", "dir3", "dir5", "dir4"};
    EXPECT_EQ(*mine.m_Folders, merged);
    registry::SettingsStore file(registry::SettingsStore::Instance().FilePath());
    DWORD count = 0;
    EXPECT_EQ(file.GetDword(key, "Count", count), ERROR_SUCCESS);
    EXPECT_EQ(count, 4u);
    for (std::size_t i = 0; i < merged.size(); ++i) {
        std::string folder;
        EXPECT_EQ(file.GetString(key, "Path" + std::to_string(i + 1), folder), ERROR_SUCCESS)
            << i + 1;
        EXPECT_EQ(folder, merged[i]);
    }
    WriteProfileString(key.c_str(), nullptr, nullptr);
}

// A save made while another program holds the settings (stopped in its write
// past the wait) goes into a side file, which that program's write makes.
// The list this program keeps as saved is then the one it saved: dir3,
// replaced by dir4 afterwards, is removed by this program, not one another
// program added.
TEST(SearchPaths, AListSavedWhileTheSettingsAreHeldIsWhatTheNextSaveStartsFrom)
{
    namespace fs = std::filesystem;
    const std::string key = "Paths\\Images";
    WriteProfileString(key.c_str(), nullptr, nullptr);
    SearchPathList mine;
    mine.Load(key);
    mine.m_Folders = SharedStringVector(std::vector<std::string>{"dir1", "dir2"});
    mine.Save(key);
    const std::string settings = registry::SettingsStore::Instance().FilePath();
    const std::string paused = settings + ".test-paused", go = settings + ".test-go";
    const auto waitFor = [](const std::string& path) {
        for (int i = 0; i < 2000 && !fs::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return fs::exists(path);
    };
    const pid_t holder = testsupport::Fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        registry::SettingsStore::SetBeforeReplaceHookForTests([&] {
            std::FILE* file = std::fopen(paused.c_str(), "w");
            if (file)
                std::fclose(file);
            waitFor(go);
        });
        _exit(registry::SettingsStore::Instance().SetString("SearchPathsHolder", "Step", "1") ==
                      ERROR_SUCCESS
                  ? 0
                  : 1);
    }
    ASSERT_TRUE(waitFor(paused));
    registry::SettingsStore::SetLockWaitForTests(std::chrono::milliseconds(200));
    mine.m_Folders = SharedStringVector(std::vector<std::string>{"dir1", "dir2", "dir3"});
    mine.Save(key);
    registry::SettingsStore::SetLockWaitForTests(std::chrono::seconds(10));
    std::FILE* file = std::fopen(go.c_str(), "w");
    ASSERT_TRUE(file);
    std::fclose(file);
    int status = 0;
    EXPECT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    fs::remove(paused);
    fs::remove(go);
    const std::vector<std::string> last{"dir1", "dir2", "dir4"};
    mine.m_Folders = SharedStringVector(last);
    mine.Save(key);
    EXPECT_EQ(*mine.m_Folders, last);
    registry::SettingsStore read(settings);
    DWORD count = 0;
    EXPECT_EQ(read.GetDword(key, "Count", count), ERROR_SUCCESS);
    EXPECT_EQ(count, 3u);
    for (std::size_t i = 0; i < last.size(); ++i) {
        std::string folder;
        EXPECT_EQ(read.GetString(key, "Path" + std::to_string(i + 1), folder), ERROR_SUCCESS);
        EXPECT_EQ(folder, last[i]);
    }
    EXPECT_TRUE(read.SideFiles().empty());
    WriteProfileString(key.c_str(), nullptr, nullptr);
    WriteProfileString("SearchPathsHolder", nullptr, nullptr);
}

TEST(SearchPaths, EqualityIgnoresCaseNotOrder)
{
    EXPECT_TRUE(ListOf({"C:\\Images", "d"}).Equals(ListOf({"c:\\IMAGES", "D"})));
    EXPECT_FALSE(ListOf({"a", "b"}).Equals(ListOf({"b", "a"})));
    EXPECT_FALSE(ListOf({"a"}).Equals(ListOf({"a", ""})));
}

TEST(SearchPaths, TheSettingsStepsLoadAndSaveTheWholeSection)
{
    SearchPaths& paths = GetSearchPaths();
    const SearchPaths saved = paths;
    paths.images = ListOf({"i1", "i2"});
    paths.graphics = ListOf({"g"});
    paths.designs = ListOf({});
    paths.designFiles = "files";
    paths.designGraphics = "graphics";
    paths.imageMasks = "masks";
    SaveSearchPaths();
    paths = SearchPaths();
    LoadSearchPaths();
    EXPECT_TRUE(paths.images.Equals(ListOf({"i1", "i2"})));
    EXPECT_TRUE(paths.graphics.Equals(ListOf({"g"})));
    EXPECT_EQ(paths.designs.m_Folders.GetCount(), 0u);
    EXPECT_EQ(paths.designFiles, "files");
    EXPECT_EQ(paths.designGraphics, "graphics");
    EXPECT_EQ(paths.imageMasks, "masks");
    EXPECT_EQ(GetProfileString("Paths\\Graphics", "Path1"), "g");
    paths = saved;
    WriteProfileString("Paths", nullptr, nullptr);
}

// A fresh start (no list stored; an emptied list stores a count of 0, above)
// finds the designs that lie beside the executable.
TEST(SearchPaths, WithNoDesignsListStoredTheStarterFolderIsTheList)
{
    SearchPaths& paths = GetSearchPaths();
    const SearchPaths saved = paths;
    WriteProfileString("Paths", nullptr, nullptr);
    LoadSearchPaths();
    EXPECT_EQ(*paths.designs.m_Folders, std::vector<std::string>{GetProgramFolder() + "/designs"});
    EXPECT_EQ(StarterDesignsFolder("/opt/velmor/bin"), "/opt/velmor/bin/designs");
    EXPECT_TRUE(paths.images.m_Folders->empty());
    // Kept as the default, not stored: a moved program finds its own.
    SaveSearchPaths();
    EXPECT_EQ(GetProfileInt("Paths\\Designs", "Count", -1), UINT(-1));
    paths.designs.m_Folders = SharedStringVector(std::vector<std::string>{"/studio/designs"});
    SaveSearchPaths();
    EXPECT_EQ(GetProfileString("Paths\\Designs", "Path1"), "/studio/designs");
    paths = saved;
    WriteProfileString("Paths", nullptr, nullptr);
}

// Folder texts split at TAB from the left, quotes honoured, blanks trimmed,
// empty items kept; joining puts one TAB between.
TEST(FolderText, SplitAndJoin)
{
    using Folders = std::vector<std::string>;
    const struct
    {
        const char* text;
        Folders folders;
    } cases[] = {
        {"", {}},
        {"/a", {"/a"}},
        {"/a\t  /b  \t/c", {"/a", "/b", "/c"}},
        {"/a\t\t/c\t", {"/a", "", "/c", ""}},
        {"\"/with\ttab\"\t/b", {"/with\ttab", "/b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitFolderText(c.text), c.folders) << c.text;
    EXPECT_EQ(JoinFolderText({"/a", "", "/c"}), "/a\t\t/c");
    EXPECT_EQ(JoinFolderText({}), "");
}

} // namespace
