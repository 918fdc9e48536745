/*
 * Checks what changes to a job's image groups do to the document: the events fired and their
 * order, the modified flag, the links between groups and folders, and the counting of copies.
 * BuildGroups fills a document straight through the test access, and an event log or sink attached
 * after it sees just the call under test. The last test instead builds a job through the
 * document's own methods, writes it to a file and compares what a second document loads from it.
 */
#include "DocumentEventLog.h"

#include "MyException.h"
#include "TestSupport.h"
#include "platform/storage/Storage.h"
#include "Velmor/print/PrintedJob.h"
#include "Velmor/document/JobSubjects.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Strings = std::vector<std::string>;

// The entries carry an id and are otherwise empty, so two lists made here from the same ids
// compare equal, as the reopening test needs.
GroupImages Images(const Strings& ids)
{
    GroupImages images;
    for (const std::string& id : ids)
        images.Add({id, {}, {}});
    return images;
}

// F1 > F2 hold group G1 (images I1, I2); group G2 holds I2 and has no folder.
void BuildGroups(CTheDocument& doc)
{
    BuildSmallJob(doc);
    // The groups bypass the document's own setters. The event cases rely on this: the one that
    // fires nothing also expects an unmodified job straight after the build.
    CTheDocumentTestAccess job(doc);
    Group g1;
    g1.images = Images({"I1", "I2"});
    job.Groups().SetGroup("G1", g1);
    Group g2;
    g2.images = Images({"I2"});
    job.Groups().SetGroup("G2", g2);
    // The group comes first and the folder second; GetOwner of a group then gives its folder.
    job.FolderGroupLinks().Link("G1", "F2");
}

} // namespace

TEST(DocumentGroupChanges, EventSequences)
{
    struct Case
    {
        const char* name;
        std::function<void(CTheDocument&)> run;
        // The log's whole text per event: the event's name, the group, then the ids of the images
        // it is left with. A group left with no images ends after its own id, as G2 does once I2
        // is gone.
        Strings events;
    };
    // Setters do not compare with the old value: unchanged copies still fire and still mark the
    // job. Taking I2 out fires a pair of events for G1 and then one for G2, which stays in the
    // list although it is empty.
    const Case cases[] = {
        {"SetGroupNames",
         [](CTheDocument& d) { d.SetGroupNames("G1", GroupNames()); },
         {"GroupChangedEvent G1"}},
        {"SetGroupCopies unchanged",
         [](CTheDocument& d) { d.SetGroupCopies("G1", GroupCopies()); },
         {"GroupChangedEvent G1"}},
        {"SetGroupDesign",
         [](CTheDocument& d) { d.SetGroupDesign("G1", "Class page"); },
         {"GroupChangedEvent G1"}},
        {"SetGroupImages",
         [](CTheDocument& d) { d.SetGroupImages("G1", Images({"I3"})); },
         {"GroupChangedEvent G1", "GroupImagesChangedEvent G1 I3"}},
        {"RemoveGroup", [](CTheDocument& d) { d.RemoveGroup("G1"); }, {"RemoveGroupEvent G1"}},
        {"RemoveImageFromGroups",
         [](CTheDocument& d) { d.RemoveImageFromGroups("I2"); },
         {"GroupChangedEvent G1", "GroupImagesChangedEvent G1 I1", "GroupChangedEvent G2",
          "GroupImagesChangedEvent G2"}},
        {"RemoveImageFromGroups unused image",
         [](CTheDocument& d) { d.RemoveImageFromGroups("I9"); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTheDocument doc;
        BuildGroups(doc);
        EventLog log(&doc);
        c.run(doc);
        EXPECT_EQ(log.events, c.events);
        // Events and the modified flag go together: removing an image that no group uses must
        // cause neither.
        EXPECT_EQ(doc.IsModified(), !c.events.empty());
    }
}

// RemoveGroup fires its event first and marks the job modified after it, so
// a sink of the event still sees the job as it was before the removal.
TEST(DocumentGroupChanges, RemoveGroupFiresBeforeItMarksTheJob)
{
    class ModifiedAtEvent : public CTheDocumentUser
    {
    public:
        using CTheDocumentUser::CTheDocumentUser;
        std::int32_t OnEvent(EventSource*, const Event&) override
        {
            seen.push_back(GetDocument()->IsModified());
            return 0;
        }
        // One entry per event received, so the comparison with a single false also proves that
        // exactly one event came.
        std::vector<bool> seen;
    };
    CTheDocument doc;
    BuildGroups(doc);
    // Cleared here so that a true flag at the end can come from RemoveGroup alone.
    doc.SetModifiedFlag(false);
    ModifiedAtEvent sink(&doc);
    doc.RemoveGroup("G1");
    EXPECT_EQ(sink.seen, std::vector<bool>{false});
    EXPECT_TRUE(doc.IsModified());
}

// A folder has one group at a time: adding a group to F2, which G1 holds, moves the link to the
// new group.
TEST(DocumentGroupChanges, AddingAGroupToAFolderThatHasOne)
{
    CTheDocument doc;
    BuildGroups(doc);
    EventLog log(&doc);
    GroupCopies copies;
    copies.from = 3;
    copies.count = 4;
    const std::string id = doc.AddGroup("F2", copies, Images({"I5"}));
    // The new group is announced first, with its folder. The rest matches what SetGroupCopies and
    // then SetGroupImages fire in the cases above, so a sink already knows the group when its
    // changes arrive.
    EXPECT_EQ(log.events,
              Strings({"AddGroupEvent " + id + " F2", "GroupChangedEvent " + id,
                       "GroupChangedEvent " + id, "GroupImagesChangedEvent " + id + " I5"}));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.Subjects().GetFolderGroup("F2"), id);
    EXPECT_EQ(doc.Subjects().GetGroupFolder("G1"), ""); // the old group stays, without a folder
    EXPECT_TRUE(doc.GetGroupsList().HasGroup("G1"));
    EXPECT_EQ(doc.GetGroup(id).copies, copies);
    // The group's own name stays empty; the folder's name is asked for separately. The path runs
    // from the outermost folder inwards, and is empty for a group without a folder.
    EXPECT_EQ(doc.GetGroup(id).name, "");
    EXPECT_EQ(doc.Subjects().GetGroupFolderName(id), "Class F2");
    EXPECT_EQ(doc.Subjects().GetGroupFolderPath(id), "Class F1, Class F2");
    EXPECT_EQ(doc.Subjects().GetGroupFolderPath("G2"), "");
    EXPECT_EQ(*doc.GetGroupsWithImage("I5"), Strings({id}));

    // Two groups in one folder: neither is the folder's.
    CTheDocumentTestAccess(doc).FolderGroupLinks().Link("G2", "F2");
    EXPECT_EQ(doc.Subjects().GetFolderGroup("F2"), "");
    EXPECT_FALSE(doc.Subjects().FolderHasGroup("F2"));
}

// GX has a folder link but is not in the list of groups, so a check that looked at the links alone
// would let it through.
TEST(DocumentGroupChanges, UnknownGroupsFailBeforeAnyChange)
{
    CTheDocument doc;
    BuildGroups(doc);
    // A link to a group not in the list.
    CTheDocumentTestAccess(doc).FolderGroupLinks().Link("GX", "F3");
    EventLog log(&doc);
    ExpectInvalidArgument({
        [&] { doc.RemoveGroup("GX"); },
        [&] { doc.SetGroupNames("GX", GroupNames()); },
        [&] { doc.SetGroupCopies("GX", GroupCopies()); },
        [&] { doc.SetGroupDesign("GX", "x"); },
        [&] { doc.SetGroupImages("GX", GroupImages()); },
        [&] { CountGroupCopies(doc, "GX"); },
    });
    EXPECT_TRUE(log.events.empty());
    EXPECT_FALSE(doc.IsModified());
    // The link survives the refused RemoveGroup, so the list has to be checked before the link is
    // taken away.
    EXPECT_EQ(doc.Subjects().GetFolderGroupLinks().GetOwner("GX"), "F3");
}

TEST(DocumentGroupChanges, CountsCopiesByTheRule)
{
    CTheDocument doc;
    BuildGroups(doc); // F2 holds S1
    doc.Subjects().AddSubjectToFolder("S2", "F2");
    GroupNames names;
    const std::int32_t row = names.AppendRow(GroupNameRow());
    // Four entries in one row: S1 twice, a text and an empty place. When copies follow the names,
    // S1 counts 2 and the text and the empty place count as 2 others.
    for (const GroupNameEntry& entry :
         {GroupNameEntry{GroupNameEntry::Subject, {}, CObjectID("S1")},
          GroupNameEntry{GroupNameEntry::Text, "Guest", {}},
          GroupNameEntry{GroupNameEntry::Subject, {}, CObjectID("S1")},
          GroupNameEntry{GroupNameEntry::Empty, {}, {}}})
        names.AppendEntry(row, entry);
    doc.SetGroupNames("G1", names);
    struct Case
    {
        std::int32_t from;
        std::int16_t count;
        std::int16_t extra;
        std::int32_t total;
        std::map<std::string, std::int32_t> subjects;
        std::int32_t other;
    };
    // From 0 counts the name entries and ignores count: 4 entries plus 1 extra make 5, with the
    // extra among the others. From 1 gives one copy to each subject in F2, so 2 plus 2 extra make
    // 4. From 2 lists the same subjects with 0 copies. From 3 takes the fixed count: 7 plus 1 make
    // 8, all of them others.
    const Case cases[] = {
        {0, 0, 0, 4, {{"S1", 2}}, 2},
        {0, 9, 1, 5, {{"S1", 2}}, 3},
        {1, 0, 2, 4, {{"S1", 1}, {"S2", 1}}, 2},
        {2, 0, 0, 0, {{"S1", 0}, {"S2", 0}}, 0},
        {3, 7, 1, 8, {}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        doc.SetGroupCopies("G1", {c.from, c.count, c.extra, 0});
        GroupCopyCounts counts;
        // A count that added to the old value would give 101 in the first case instead of 2.
        counts.other = 99; // emptied first
        EXPECT_EQ(CountGroupCopies(doc, "G1", &counts), c.total);
        EXPECT_EQ(counts.subjects, c.subjects);
        EXPECT_EQ(counts.other, c.other);
    }
    doc.SetGroupCopies("G2", {1, 0, 0, 0}); // no folder: no subjects
    EXPECT_EQ(CountGroupCopies(doc, "G2"), 0);
}

TEST(DocumentGroupChanges, JobBuiltThroughTheDocumentReopensEqual)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("job.job");
    // Transacted storage keeps changes out of the file until a commit, so the reopening below also
    // proves that WriteJobFile commits.
    constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    std::string group;
    GroupNames names;
    // Three different values, so that fields swapped in writing or reading would show.
    GroupCopies copies{2, 3, 1, 0};
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
        CTheDocument doc;
        doc.AttachJob(root, path, false);
        doc.NewJobIdentity();
        BuildSmallJob(doc);
        // "L" is the field that GetSubjectLastName reads back. The number stored under "A" has to
        // return as a number, which lVal checks.
        doc.Subjects().SetSubjectValue("S1", "L", Variant("Adams"));
        doc.Subjects().SetSubjectValue("S2", "A", Variant(std::int32_t(11)));
        doc.Subjects().SetRelationship("S2", "F3", "Coach");
        const std::int32_t row = names.AppendRow(GroupNameRow{"Front", 0, {}});
        names.AppendEntry(row, {GroupNameEntry::Subject, {}, CObjectID("S1")});
        names.AppendEntry(row, {GroupNameEntry::Text, "Guest", {}});
        group = doc.AddGroup("F2", copies, Images({"I1"}));
        doc.SetGroupNames(group, names);
        doc.SetGroupDesign(group, "Class page");
        doc.WriteJobFile();
    }
    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path, nullptr, kWritable, nullptr, 0, root.put()), S_OK);
    CTheDocument doc;
    doc.LoadJob(root, path, false);
    EXPECT_EQ(*doc.Subjects().GetAllFolders(), Strings({"F1", "F2", "F3"}));
    EXPECT_EQ(doc.Subjects().GetParentFolder("F2"), "F1");
    EXPECT_EQ(*doc.Subjects().GetAllSubjects(), Strings({"S1", "S2"}));
    EXPECT_EQ(doc.Subjects().GetSubjectLastName("S1"), "Adams");
    EXPECT_EQ(doc.Subjects().GetSubjectValue("S2", "A").lVal(), 11);
    EXPECT_EQ(doc.Subjects().GetSubjectHomeFolder("S1"), "F1");
    EXPECT_TRUE(doc.Subjects().IsSubjectInFolder("S1", "F2"));
    EXPECT_EQ(doc.Subjects().GetRelationship("S2", "F3"), "Coach");
    // The group keeps its id through the file, so its link to F2 still finds it.
    EXPECT_EQ(doc.Subjects().GetFolderGroup("F2"), group);
    const Group& loaded = doc.GetGroup(group);
    EXPECT_EQ(loaded.copies, copies);
    EXPECT_EQ(loaded.names, names);
    EXPECT_EQ(loaded.design, "Class page");
    EXPECT_EQ(loaded.images, Images({"I1"}));
}
