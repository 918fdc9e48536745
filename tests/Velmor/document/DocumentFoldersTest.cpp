/*
 * Checks how a job's folders are removed, moved, created and renamed through the document's
 * subjects part. Three tests start from BuildSmallJob, whose tree has F1 and F3 at the top level
 * and F2 below F1, and add rows or links through CTheDocumentTestAccess before they call the
 * public methods. The last test builds its own tree and takes it through save, close and open, so
 * the same expectations run on the tree in memory and on the one read back.
 */
#include "DocumentEventLog.h"
#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"
#include "Velmor/document/JobSubjects.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Strings = std::vector<std::string>;

// Copies a shared id list into a plain vector that EXPECT_EQ can compare. An empty list is
// answered without dereferencing it.
Strings List(const SharedStringVector& ids)
{
    return ids.GetCount() ? *ids : Strings();
}

} // namespace

TEST(DocumentFolders, RemovingAFolderPurgesItsLinksAndMovesItsSubFoldersUp)
{
    CTheDocument doc;
    BuildSmallJob(doc);
    CTheDocumentTestAccess job(doc);
    // Ties F1 to an image, a subject, two groups and a composite, so that a link table
    // RemoveFolder forgot would show up in the checks below.
    job.ImagesFolderLinks().Link("I1", "F1");
    job.FolderImageLinks().Link("F1", "I1");
    doc.Subjects().SetRelationship("S2", "F1", "Coach");
    job.FolderGroupLinks().Link("G1", "F1");
    job.FolderGroupLinks().Link("G2", "F1"); // two groups: none is the folder's
    job.CompositeLinks().Link("C1", "F1");
    EventLog log(&doc);

    doc.Subjects().RemoveFolder("F1");

    // The sub-folder, its subjects with it, moves to the top level first.
    EXPECT_EQ(log.events, Strings({"MoveFolderEvent F2 F1 -", "FolderEvent", "RemoveFolderEvent F1",
                                   "FolderEvent"}));
    EXPECT_FALSE(doc.Subjects().FolderExists("F1"));
    EXPECT_EQ(List(doc.Subjects().GetAllFolders()), Strings({"F2", "F3"}));
    // F2 now follows F3 because a moved folder goes to the end of its new parent's children, while
    // the list of all folders keeps its order.
    EXPECT_EQ(List(doc.Subjects().GetChildFolders("")), Strings({"F3", "F2"}));
    EXPECT_EQ(doc.Subjects().GetParentFolder("F2"), "");
    EXPECT_TRUE(List(doc.Subjects().GetChildFolders("F1")).empty());
    // For a link that is gone the lookups give an empty id.
    EXPECT_EQ(doc.Subjects().GetImagesFolderLinks().GetOwner("I1"), "");
    EXPECT_EQ(doc.Subjects().GetFolderImageLinks().GetFirst("I1"), "");
    EXPECT_TRUE(doc.Subjects().SubjectExists("S1"));
    EXPECT_FALSE(doc.Subjects().IsSubjectInFolder("S1", "F1"));
    EXPECT_TRUE(doc.Subjects().IsSubjectInFolder("S1", "F2"));
    EXPECT_FALSE(doc.Subjects().HasHomeFolder("S1"));
    EXPECT_FALSE(doc.Subjects().HasRelationship("S2", "F1"));
    EXPECT_TRUE(List(doc.Subjects().GetFolderGroupLinks().GetMembers("F1")).empty());
    EXPECT_EQ(doc.Subjects().GetCompositeLinks().GetOwner("C1"), "");
}

TEST(DocumentFolders, MovesAndTheirChecks)
{
    CTheDocument doc;
    BuildSmallJob(doc);
    CTheDocumentTestAccess job(doc);
    job.Folders().AddFolder({"F4", "Deep", {}, {}});
    job.FolderTree().Link("F4", "F2"); // F1 > F2 > F4
    struct Case
    {
        const char* folder;
        const char* parent;
        bool can;
    };
    // A folder put below itself would form a loop cut off from the tree, so even F4, two levels
    // under F1, is refused as its parent. F4 may go to F1, which is its grandparent and not its
    // present parent. An empty parent means the top level.
    const Case cases[] = {
        {"F1", "F1", false}, {"F1", "F2", false}, {"F1", "F4", false}, // itself, below it
        {"F2", "F1", false},                                           // its parent now
        {"F2", "", true},    {"F2", "F3", true},  {"F4", "F1", true},  {"F1", "F3", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(doc.Subjects().CanMoveFolder(c.folder, c.parent), c.can)
            << c.folder << " " << c.parent;

    doc.Subjects().MoveFolder("F2", "F3");
    EXPECT_EQ(doc.Subjects().GetParentFolder("F2"), "F3");
    EXPECT_EQ(List(doc.Subjects().GetChildFolders("F3")), Strings({"F2"}));
    EXPECT_TRUE(List(doc.Subjects().GetChildFolders("F1")).empty());
}

TEST(DocumentFolders, NewFoldersAndTheirValues)
{
    CTheDocument doc;
    BuildSmallJob(doc);
    DetailValues values;
    values.SetValue("T", Variant("Ms Bell"));
    const std::string id = doc.Subjects().NewFolder("", "", values); // names are not checked
    EXPECT_EQ(List(doc.Subjects().GetChildFolders("")), Strings({"F1", "F3", id}));
    EXPECT_EQ(doc.Subjects().GetFolderValue(id, "T").bstrVal().ToUtf8(), "Ms Bell");
    EXPECT_TRUE(doc.Subjects().GetFolderValue(id, "X").IsEmpty());
    // Cleared first, so that the IsModified check below can pass only through the rename.
    CTheDocumentTestAccess(doc).Folders().SetModified(false);
    doc.Subjects().RenameFolder(id, "Class F1");
    EXPECT_EQ(doc.Subjects().GetFolderName(id), "Class F1");
    EXPECT_TRUE(doc.Subjects().GetFoldersList().IsModified());
    EXPECT_THROW(doc.Subjects().RenameFolder("X", "a"), CMyException);
}

// Sub-folders of a folder deep in the tree move to its parent, with their own
// sub-folders, and stay there once the job is saved and opened again.
TEST(DocumentFolders, SubFoldersOfARemovedFolderMoveToItsParentAndAreSavedThere)
{
    testsupport::TempDir dir;
    testsupport::JobOptionsScope options{dir.path()};
    const std::string path = dir.file("folders.hvj");
    // Each modal question asked while the hook lives is answered with OK and this path, so the
    // save below writes to the temporary folder without waiting for a user.
    ui::ModalHook answers([&path](const ui::ModalQuestion&) -> std::optional<ui::ModalAnswer> {
        return ui::ModalAnswer{IDOK, {path}};
    });
    CTheDocument doc;
    ASSERT_TRUE(doc.NewJob());
    // The tree is a > b, b > c and d, c > e. Removing b must leave a > c and d, with e still below
    // c: four folders of the five.
    const std::string a = doc.Subjects().NewFolder("", "A", {});
    const std::string b = doc.Subjects().NewFolder(a, "B", {});
    const std::string c = doc.Subjects().NewFolder(b, "C", {});
    const std::string d = doc.Subjects().NewFolder(b, "D", {});
    const std::string e = doc.Subjects().NewFolder(c, "E", {});
    doc.Subjects().RemoveFolder(b);
    const auto expectTree = [&] {
        EXPECT_EQ(List(doc.Subjects().GetChildFolders("")), Strings({a}));
        Strings children = List(doc.Subjects().GetChildFolders(a));
        std::sort(children.begin(), children.end()); // a reopened job's order is its own
        Strings expected{c, d};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(children, expected);
        EXPECT_EQ(List(doc.Subjects().GetChildFolders(c)), Strings({e}));
        EXPECT_EQ(List(doc.Subjects().GetAllFolders()).size(), 4u);
    };
    expectTree();
    ASSERT_TRUE(doc.SaveJobAs());
    // The job is closed before it is opened, so the second check sees what was saved and not what
    // was still in memory.
    ASSERT_TRUE(doc.CloseJob());
    ASSERT_TRUE(doc.OpenJob(path, true));
    expectTree();
}
