#include "Velmor/shell/SearchPaths.h"

#include "PathFunctions.h"
#include "platform/registry/Profile.h"

#include <gtest/gtest.h>

namespace {

SearchPathList ListOf(std::vector<std::string> folders)
{
    SearchPathList list;
    list.m_Folders = SharedStringVector(std::move(folders));
    return list;
}

TEST(SearchPaths, ListsKeepCountAndPositions)
{
    const std::string key = "Paths\\Images";
    ListOf({"a", "b", "c", "d"}).Save(key);
    ListOf({"x", ""}).Save(key);
    EXPECT_EQ(GetProfileInt(key.c_str(), "Count", -1), 2u);
    EXPECT_EQ(GetProfileString(key.c_str(), "Path3", "gone"), "gone");
    EXPECT_EQ(GetProfileString(key.c_str(), "Path4", "gone"), "gone");

    // A missing value loads as an empty folder.
    WriteProfileInt(key.c_str(), "Count", 3);
    SearchPathList loaded;
    loaded.Load(key);
    EXPECT_EQ(*loaded.m_Folders, (std::vector<std::string>{"x", "", ""}));

    // A damaged count reads, and a save clears, no more entries than the
    // section holds values (the largest count took without end).
    WriteProfileInt(key.c_str(), "Count", 0x7FFFFFFF);
    loaded.Load(key);
    EXPECT_EQ(*loaded.m_Folders, (std::vector<std::string>{"x", "", ""}));
    ListOf({"y"}).Save(key);
    EXPECT_EQ(GetProfileInt(key.c_str(), "Count", -1), 1u);
    EXPECT_EQ(GetProfileString(key.c_str(), "Path2", "gone"), "gone");
    WriteProfileInt(key.c_str(), "Count", -5);
    loaded.Load(key);
    EXPECT_TRUE(loaded.m_Folders->empty());
    WriteProfileString(key.c_str(), nullptr, nullptr);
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
