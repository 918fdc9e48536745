/*
 * Checks the edits made to a document's subjects and folders: which events they fire and in what
 * order, whether they mark the job modified, what they leave behind, and which input they refuse.
 * An EventLog attached to a document gathers the events as texts, and the tests compare that list
 * whole or expect it to be empty. The log has to be attached after the job is built, or the events
 * of building could be counted too. The event test gives each case a document and log of its own,
 * while the other tests work on the pair held by the fixture.
 */
#include "DocumentEventLog.h"

#include "MyException.h"
#include "Velmor/document/JobSubjects.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>

namespace {

using Strings = std::vector<std::string>;

// An empty list is not dereferenced but compared as an empty vector.
Strings List(const SharedStringVector& ids)
{
    return ids.GetCount() ? *ids : Strings();
}

// Gives each test a small job with subjects S1 and S2, folders F1, F2 (inside F1) and F3, a log
// that is still empty and a clear modified flag.
class DocumentSubjects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BuildSmallJob(doc);
        // Comes after the build so that the log starts with the test's own edits.
        log.emplace(&doc);
        doc.SetModifiedFlag(false);
    }
    // Declared before the log, so it is destroyed after it and the log's pointer stays valid for
    // the log's whole life.
    CTheDocument doc;
    // Optional because the log can only be made in SetUp, once the job exists.
    std::optional<EventLog> log;
};

// One edit and all it should cause. The edit gets its document as a parameter, so it must use that
// and not the fixture's doc. The events are compared in full and in order; an extra, missing or
// swapped event fails the case.
struct EventCase
{
    const char* name;
    std::function<void(CTheDocument&)> run;
    Strings events;
    bool modified;
};

} // namespace

// Every operation's whole event sequence, also where nothing changed.
TEST_F(DocumentSubjects, EventSequences)
{
    // Lambdas below capture this by reference, so it has to outlive the table.
    const Variant nine(std::int32_t(9));
    // In the event texts a dash stands for an empty id, and a move lists folder, old parent and
    // new parent, as in "F2 F1 F3". "Unchanged" does not mean silent everywhere: writing the same
    // label, retouch flag or folder name still fires and marks the job modified, while setting a
    // single value to what it already holds, or moving a folder to the parent it has, does
    // neither.
    const EventCase cases[] = {
        {"AddSubject without folder",
         [](CTheDocument& d) {
             SubjectRecord r;
             r.id = "S9";
             d.Subjects().AddSubject(r, "");
         },
         {"AddItemEvent S9", "ItemEvent"},
         true},
        {"AddSubject with folder",
         [](CTheDocument& d) {
             // The folder adds a closing FolderEvent to the sequence of the case before.
             SubjectRecord r;
             r.id = "S9";
             d.Subjects().AddSubject(r, "F3");
         },
         {"AddItemEvent S9", "ItemEvent", "FolderEvent"},
         true},
        {"RemoveSubject",
         [](CTheDocument& d) { d.Subjects().RemoveSubject("S1"); },
         {"RemoveItemEvent S1", "ItemEvent", "FolderEvent"},
         true},
        {"AddSubjectToFolder",
         [](CTheDocument& d) { d.Subjects().AddSubjectToFolder("S2", "F3"); },
         {"ItemAddFolderEvent S2 F3", "ItemFolderEvent S2 F3", "ItemEvent", "FolderEvent"},
         true},
        {"AddSubjectToFolder already linked",
         [](CTheDocument& d) { d.Subjects().AddSubjectToFolder("S1", "F1"); },
         {"ItemAddFolderEvent S1 F1", "ItemFolderEvent S1 F1", "ItemEvent", "FolderEvent"},
         true},
        {"AddSubjectToFolder empty folder",
         [](CTheDocument& d) { d.Subjects().AddSubjectToFolder("S1", ""); },
         {},
         false},
        {"RemoveSubjectFromFolder",
         [](CTheDocument& d) { d.Subjects().RemoveSubjectFromFolder("S1", "F2"); },
         {"ItemRemoveFolderEvent S1 F2", "ItemFolderEvent S1 F2", "ItemEvent", "FolderEvent"},
         true},
        {"RemoveSubjectFromFolder empty folder",
         [](CTheDocument& d) { d.Subjects().RemoveSubjectFromFolder("S1", ""); },
         {},
         false},
        {"SetSubjectHomeFolder",
         [](CTheDocument& d) { d.Subjects().SetSubjectHomeFolder("S2", "F3"); },
         {"ItemFolderEvent S2 F3"},
         true},
        {"SetSubjectHomeFolder none",
         [](CTheDocument& d) { d.Subjects().SetSubjectHomeFolder("S1", ""); },
         {"ItemFolderEvent S1 -"},
         true},
        {"AddRelationship",
         [](CTheDocument& d) { d.Subjects().AddRelationship("S1", "F3"); },
         {"ItemAddRelationshipEvent S1 F3", "ItemRelationshipEvent S1 F3", "ItemEvent",
          "FolderEvent"},
         true},
        {"SetRelationship",
         [](CTheDocument& d) { d.Subjects().SetRelationship("S1", "F3", "Captain"); },
         {"ItemSetRelationshipEvent S1 F3", "ItemRelationshipEvent S1 F3", "ItemEvent",
          "FolderEvent"},
         true},
        {"RemoveRelationship",
         [](CTheDocument& d) { d.Subjects().RemoveRelationship("S1", "F3"); },
         {"ItemRemoveRelationshipEvent S1 F3", "ItemFolderEvent S1 F3", "ItemEvent", "FolderEvent"},
         true},
        {"RemoveAllRelationships",
         [](CTheDocument& d) { d.Subjects().RemoveAllRelationships("S1"); },
         {"ItemRemoveRelationshipEvent S1 -", "ItemFolderEvent S1 -", "ItemEvent", "FolderEvent"},
         true},
        {"SetSubjectLabel unchanged",
         [](CTheDocument& d) { d.Subjects().SetSubjectLabel("S1", "Label S1"); },
         {"ChangeItemEvent S1", "ItemEvent"},
         true},
        {"SetSubjectValues",
         [](CTheDocument& d) { d.Subjects().SetSubjectValues("S1", DetailValues()); },
         {"ChangeItemEvent S1", "ItemEvent"},
         true},
        {"SetSubjectValue",
         [&](CTheDocument& d) { d.Subjects().SetSubjectValue("S1", "A", nine); },
         {"ChangeItemEvent S1", "ItemEvent"},
         true},
        {"SetSubjectValue unchanged",
         [&](CTheDocument& d) {
             // Stored through the test access, which neither fires nor marks the job, so the call
             // on the next line is the only one the case measures. That call brings a newly made
             // Variant, so the comparison has to be by value.
             CTheDocumentTestAccess(d).Subjects().SetValue("S1", "A", nine);
             d.Subjects().SetSubjectValue("S1", "A", Variant(std::int32_t(9)));
         },
         {},
         false},
        // NaN over NaN is no change, so a view that writes back what it
        // shows does not fire and mark the job modified forever.
        {"SetSubjectValue NaN unchanged",
         [](CTheDocument& d) {
             // NaN is not equal to itself in floating point, so a plain comparison would take this
             // for a change each time.
             const Variant nan(std::numeric_limits<double>::quiet_NaN());
             CTheDocumentTestAccess(d).Subjects().SetValue("S1", "A", nan);
             d.Subjects().SetSubjectValue("S1", "A", nan);
         },
         {},
         false},
        {"SetSubjectValueText unusable key",
         [](CTheDocument& d) { d.Subjects().SetSubjectValueText("S1", "Nofield%x"); },
         {},
         false},
        {"SetSubjectRetouch unchanged",
         [](CTheDocument& d) { d.Subjects().SetSubjectRetouch("S1", false); },
         {"ItemRetouchChangeEvent S1", "ChangeItemEvent S1", "ItemEvent"},
         true},
        {"NewFolder",
         [](CTheDocument& d) {
             // The second argument of AddFolder is the parent, here F1.
             FolderRecord r;
             r.id = "F9";
             d.Subjects().AddFolder(r, "F1");
         },
         {"AddFolderEvent F9", "FolderEvent"},
         true},
        {"RemoveFolder",
         [](CTheDocument& d) { d.Subjects().RemoveFolder("F3"); },
         {"RemoveFolderEvent F3", "FolderEvent"},
         true},
        {"RemoveFolder with group",
         [](CTheDocument& d) {
             // Links a group to F3 behind the log's back. Removing the folder then takes the group
             // along, and RemoveGroupEvent comes before RemoveFolderEvent.
             CTheDocumentTestAccess job(d);
             job.Groups().SetGroup("G1", Group());
             job.FolderGroupLinks().Link("G1", "F3");
             d.Subjects().RemoveFolder("F3");
         },
         {"RemoveGroupEvent G1", "RemoveFolderEvent F3", "FolderEvent"},
         true},
        {"RenameFolder unchanged",
         [](CTheDocument& d) { d.Subjects().RenameFolder("F1", "Class F1"); },
         {"RenameFolderEvent F1", "FolderEvent"},
         true},
        {"SetFolderValues",
         [](CTheDocument& d) { d.Subjects().SetFolderValues("F1", DetailValues()); },
         {"FolderChangedEvent F1"},
         true},
        {"MoveFolder",
         [](CTheDocument& d) { d.Subjects().MoveFolder("F2", "F3"); },
         {"MoveFolderEvent F2 F1 F3", "FolderEvent"},
         true},
        {"MoveFolder to top",
         [](CTheDocument& d) { d.Subjects().MoveFolder("F2", ""); },
         {"MoveFolderEvent F2 F1 -", "FolderEvent"},
         true},
        {"MoveFolder to its parent",
         [](CTheDocument& d) { d.Subjects().MoveFolder("F2", "F1"); },
         {},
         false},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case, since the edits would otherwise build on one another: the
        // S9 of the first case would still be there for the second. The flag is not cleared here,
        // so cases that expect false also rely on BuildSmallJob leaving it clear.
        CTheDocument fresh;
        BuildSmallJob(fresh);
        EventLog events(&fresh);
        c.run(fresh);
        EXPECT_EQ(events.events, c.events);
        EXPECT_EQ(fresh.IsModified(), c.modified);
    }
}

TEST_F(DocumentSubjects, MembershipHomeAndRemoval)
{
    // S1 is in F1 already; adding it again must not list it twice.
    doc.Subjects().AddSubjectToFolder("S1", "F1");
    EXPECT_EQ(List(doc.Subjects().GetFolderSubjects("F1")), Strings({"S1"}));
    // Leaving another folder keeps the home; leaving the home clears it.
    doc.Subjects().RemoveSubjectFromFolder("S1", "F2");
    EXPECT_EQ(doc.Subjects().GetSubjectHomeFolder("S1"), "F1");
    doc.Subjects().RemoveSubjectFromFolder("S1", "F1");
    EXPECT_FALSE(doc.Subjects().HasHomeFolder("S1"));
    // S2 had no home folder from the start, and S1 has just joined it.
    EXPECT_EQ(List(doc.Subjects().GetSubjectsWithoutHomeFolder()), Strings({"S1", "S2"}));

    // NewSubject picks the id itself, so the checks below use the one it returns. The folder given
    // becomes both a membership and the home.
    const std::string added = doc.Subjects().NewSubject("F3", "New", DetailValues());
    EXPECT_TRUE(doc.Subjects().IsSubjectInFolder(added, "F3"));
    EXPECT_EQ(doc.Subjects().GetSubjectHomeFolder(added), "F3");
    doc.Subjects().SetRelationship(added, "F1", "Coach");
    doc.Subjects().AddRelationship(added, "F1"); // keeps the text
    EXPECT_EQ(doc.Subjects().GetRelationship(added, "F1"), "Coach");
    EXPECT_EQ(List(doc.Subjects().GetRelatedSubjects("F1")), Strings({added}));
    // Removing the subject must also drop its folder links and its relationships. The questions
    // after it use the dead id and get false or an empty text instead of an error.
    doc.Subjects().RemoveSubject(added);
    EXPECT_FALSE(doc.Subjects().SubjectExists(added));
    EXPECT_FALSE(doc.Subjects().IsSubjectInFolder(added, "F3"));
    EXPECT_FALSE(doc.Subjects().HasRelationship(added, "F1"));
    EXPECT_EQ(doc.Subjects().GetRelationship(added, "F1"), "");
    EXPECT_EQ(List(doc.Subjects().GetAllSubjects()), Strings({"S1", "S2"}));
}

TEST_F(DocumentSubjects, MissingSubjectsFailWhereARecordIsUsed)
{
    // These calls need the subject's record and fail for an id that has none, the read of the
    // label included.
    ExpectInvalidArgument({
        [&] { doc.Subjects().RemoveSubject("X"); },
        [&] { doc.Subjects().SetSubjectLabel("X", "a"); },
        [&] { doc.Subjects().SetSubjectValue("X", "A", Variant(std::int32_t(1))); },
        [&] { doc.Subjects().SetSubjectRetouch("X", true); },
        [&] { (void)doc.Subjects().GetSubjectLabel("X"); },
    });
    // The failing edits must stop before anything is announced, or listeners would hear of a
    // subject that does not exist.
    EXPECT_TRUE(log->events.empty());
    // Not every read needs a record: the retouch flag of an unknown id is simply false, and a
    // subject without an image gives an empty text.
    EXPECT_FALSE(doc.Subjects().GetSubjectRetouch("X"));
    EXPECT_EQ(doc.Subjects().GetSubjectImage("S1"), "");
}

// A scanned "key%value" stores what typing the value into the field's cell
// would: control characters left out, numbers read whole with a point, the
// value converted to the field's type. What typing could not enter changes
// nothing, in every subject the scan is for.
TEST_F(DocumentSubjects, FieldAssignments)
{
    // The value as "t:" and its text, "i:" and its number, "empty", or
    // "refused" for no value.
    const auto shown = [](const std::optional<Variant>& value) -> std::string {
        // No value and an empty value are different answers. "Age%" gives an empty value, which is
        // a valid entry, while "Age%" followed by two spaces gives no value, which means refused.
        if (!value)
            return "refused";
        switch (value->vt()) {
        case VT_EMPTY:
            return "empty";
        case VT_BSTR:
            return "t:" + value->bstrVal().ToUtf8();
        case VT_I4:
            return "i:" + std::to_string(value->lVal());
        default:
            // A type not expected here is shown by its number, so a wrong conversion can be read
            // from the failure message.
            return "vt " + std::to_string(value->vt());
        }
    };
    struct Case
    {
        const char* text;
        const char* field;
        const char* value;
    };
    // The first percent sign splits key from value, so "Code%a%b" gives "a%b". A key that names no
    // field gives an empty field, while a bad value for a known key still reports the field:
    // "Age%12abc" gives A and no value. In "Age%1\a2" the bell is dropped and 12 remains; in a
    // text a tab turns into a space and a line feed into a carriage return. The lowest 32-bit
    // number still fits, 99999999999 does not.
    const Case cases[] = {
        {"Lastname%Smith", "L", "t:Smith"},
        {"lastname%x", "L", "t:x"}, // names in any case
        {"2%Ann", "N", "t:Ann"},
        {"5%12", "A", "i:12"}, // numbers count from 1; a number field gets a number
        {"Age% 7 ", "A", "i:7"},
        {"Age%-3", "A", "i:-3"},
        {"Age%1\a2", "A", "i:12"},
        {"Age%12abc", "A", "refused"},
        {"Age%1-2", "A", "refused"},
        {"Age%1.5", "A", "refused"},
        {"Age%  ", "A", "refused"},
        {"Age%", "A", "empty"},
        {"Code%C\aX", "C", "t:CX"},
        {"Code%a\tb\nc", "C", "t:a b\rc"},
        {"Code%\a", "C", "refused"},
        {"6%x", "", "refused"},
        {"0%x", "", "refused"},
        {"%x", "", "refused"},
        {"Code", "C", "empty"},
        {"Code%a%b", "C", "t:a%b"},
        // A scanned number reads whole, within what its field holds.
        {"5abc%12", "", "refused"},
        {"5 %12", "A", "i:12"},
        {"Age%99999999999", "A", "refused"},
        {"Age%-2147483648", "A", "i:-2147483648"},
        {"Age%7\u00A0", "A", "i:7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Parsing only reads the field set-up and returns field and value; storing is tested
        // separately below.
        const auto [field, value] = doc.Subjects().ParseFieldAssignment(c.text);
        EXPECT_EQ(field, c.field);
        EXPECT_EQ(shown(value), c.value);
    }

    const std::vector<std::string> both{"S1", "S2"};
    // Both subjects hold 12 before the refused texts are tried, so there is a known value for them
    // to leave alone.
    EXPECT_TRUE(doc.Subjects().SetSubjectsValueText(both, "Age%12"));
    // Drops the events of that successful write, so that the emptiness check after the loop speaks
    // for the refused texts alone.
    log->events.clear();
    // One value with trailing letters, one with a sign in the middle and one with an unknown key,
    // each tried through the call for several subjects and the call for one.
    for (const char* refused : {"Age%12abc", "Age%1-2", "Nofield%3"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(doc.Subjects().SetSubjectsValueText(both, refused));
        EXPECT_FALSE(doc.Subjects().SetSubjectValueText("S1", refused));
    }
    EXPECT_TRUE(log->events.empty());
    for (const std::string& subject : both) {
        const Variant& age = doc.Subjects().GetSubjectValue(subject, "A");
        // The type is asserted first because lVal is only meaningful for a VT_I4 value.
        ASSERT_EQ(age.vt(), VT_I4) << subject;
        EXPECT_EQ(age.lVal(), 12) << subject;
    }
}
