/*
 * Checks a folder list's index by name, its errors for unknown identifiers, and its stored form.
 * Folders are added, renamed and removed while the walk through index 1 is compared as a list of
 * identifiers.
 */
#include "Velmor/subjects/FoldersList.h"

#include "SubjectsTestSupport.h"

#include <gtest/gtest.h>

using namespace subjectstest;

namespace {

FolderRecord Folder(const std::string& id, const std::string& name)
{
    FolderRecord f;
    f.id = id;
    f.name = name;
    return f;
}

} // namespace

TEST(FoldersListTest, NamesAreIndexedByBytesIncludingEmptyOnes)
{
    CFoldersList list;
    EXPECT_FALSE(list.IsModified());
    list.AddFolder(Folder("1", "class a"));
    list.AddFolder(Folder("2", "Class B"));
    list.AddFolder(Folder("3", ""));
    list.AddFolder(Folder("4", "Class B"));
    EXPECT_TRUE(list.IsModified());
    // The empty name comes first, and "Class B" precedes "class a" because 'C' is 0x43 and 'c'
    // 0x63. Folders 2 and 4 share a name and keep the order they were added in.
    EXPECT_EQ(Walk(list, 1), "3,2,4,1");

    // Renaming has to move the index entry too, or the removal would leave a stale one behind.
    list.SetName("2", "Zoo");
    list.RemoveFolder("2");
    EXPECT_EQ(Walk(list, 1), "3,4,1");
    EXPECT_EQ(list.GetCount(), 3);

    EXPECT_EQ(Failure([&] { list.GetFolder("2"); }), "my 80070057 FoldersList(151)");
    EXPECT_EQ(Failure([&] { list.SetName("2", "x"); }), "my 80070057 FoldersList(151)");
    EXPECT_EQ(Failure([&] { list.RemoveFolder("2"); }), "my 80070057 FoldersList(220)");
    EXPECT_EQ(Failure([&] { list.Begin(-1); }), "my 80070057 FoldersList(109)");
}

TEST(FoldersListTest, StoredForm)
{
    CFoldersList list;
    list.AddFolder(Folder("7", "Class 3B"));
    const Bytes stored = Written([&](mzr::Archive& ar) { WriteFoldersList(ar, list); });
    EXPECT_EQ(
        stored,
        Cat({{0x00, 0x01}, U32(1), {0x00, 0x01}, Id("7"), Str("Class 3B"), kNoValues, kNoDetails}));
    CFoldersList back;
    EXPECT_EQ(ReadBack(stored, [&](mzr::Archive& ar) { ReadFoldersList(ar, back); }), 0u);
    EXPECT_EQ(back.GetFolder("7").name, "Class 3B");

    auto read = [&](const Bytes& b) {
        return Failure([&] { ReadBack(b, [&](mzr::Archive& ar) { ReadFoldersList(ar, back); }); });
    };
    // A wrong version of the list and one of its first folder fail at different places.
    EXPECT_EQ(read({0x00, 0x02, 0, 0, 0, 0}), "archive 7 FoldersList(280)");
    EXPECT_EQ(read(Cat({{0x00, 0x01}, U32(1), {0x00, 0x02}})), "archive 7 FoldersList(258)");
}
