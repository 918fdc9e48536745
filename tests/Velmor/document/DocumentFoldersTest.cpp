#include "DocumentEventLog.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

Strings List(const SharedStringVector& ids)
{
    return ids.GetCount() ? *ids : Strings();
}

} // namespace

TEST(DocumentFolders, RemovingAFolderPurgesItsLinksAndOrphansItsChildren)
{
    CTheDocument doc;
    BuildSmallJob(doc);
    CTheDocumentTestAccess job(doc);
    job.ImagesFolderLinks().Link("I1", "F1");
    job.FolderImageLinks().Link("F1", "I1");
    doc.SetRelationship("S2", "F1", "Coach");
    job.FolderGroupLinks().Link("G1", "F1");
    job.FolderGroupLinks().Link("G2", "F1"); // two groups: none is the folder's
    job.CompositeLinks().Link("C1", "F1");
    EventLog log(&doc);

    doc.RemoveFolder("F1");

    EXPECT_EQ(log.events, Strings({"RemoveFolderEvent F1", "FolderEvent"}));
    EXPECT_FALSE(doc.FolderExists("F1"));
    EXPECT_EQ(List(doc.GetAllFolders()), Strings({"F2", "F3"}));
    EXPECT_EQ(List(doc.GetChildFolders("")), Strings({"F3"}));
    EXPECT_EQ(doc.GetParentFolder("F2"), "");
    EXPECT_TRUE(List(doc.GetChildFolders("F1")).empty());
    EXPECT_EQ(doc.GetImagesFolderLinks().GetOwner("I1"), "");
    EXPECT_EQ(doc.GetFolderImageLinks().GetFirst("I1"), "");
    EXPECT_TRUE(doc.SubjectExists("S1"));
    EXPECT_FALSE(doc.IsSubjectInFolder("S1", "F1"));
    EXPECT_TRUE(doc.IsSubjectInFolder("S1", "F2"));
    EXPECT_FALSE(doc.HasHomeFolder("S1"));
    EXPECT_FALSE(doc.HasRelationship("S2", "F1"));
    EXPECT_TRUE(List(doc.GetFolderGroupLinks().GetMembers("F1")).empty());
    EXPECT_EQ(doc.GetCompositeLinks().GetOwner("C1"), "");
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
    const Case cases[] = {
        {"F1", "F1", false}, {"F1", "F2", false}, {"F1", "F4", false}, // itself, below it
        {"F2", "F1", false},                                           // its parent now
        {"F2", "", true},    {"F2", "F3", true},  {"F4", "F1", true},  {"F1", "F3", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(doc.CanMoveFolder(c.folder, c.parent), c.can) << c.folder << " " << c.parent;

    doc.MoveFolder("F2", "F3");
    EXPECT_EQ(doc.GetParentFolder("F2"), "F3");
    EXPECT_EQ(List(doc.GetChildFolders("F3")), Strings({"F2"}));
    EXPECT_TRUE(List(doc.GetChildFolders("F1")).empty());
}

TEST(DocumentFolders, NewFoldersAndTheirValues)
{
    CTheDocument doc;
    BuildSmallJob(doc);
    DetailValues values;
    values.SetValue("T", Variant("Ms Bell"));
    const std::string id = doc.NewFolder("", "", values); // names are not checked
    EXPECT_EQ(List(doc.GetChildFolders("")), Strings({"F1", "F3", id}));
    EXPECT_EQ(doc.GetFolderValue(id, "T").bstrVal().ToUtf8(), "Ms Bell");
    EXPECT_TRUE(doc.GetFolderValue(id, "X").IsEmpty());
    CTheDocumentTestAccess(doc).Folders().SetModified(false);
    doc.RenameFolder(id, "Class F1");
    EXPECT_EQ(doc.GetFolderName(id), "Class F1");
    EXPECT_TRUE(doc.GetFoldersList().IsModified());
    EXPECT_THROW(doc.RenameFolder("X", "a"), CMyException);
}
