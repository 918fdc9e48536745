/*
 * Turns document events into plain strings that a test can compare, and gives such tests a known
 * job to act on. An incoming event goes from OnEvent to Describe, which finds its class name, and
 * on to Payload, which appends the ids it carries; the finished text joins the log. BuildSmallJob
 * and ExpectInvalidArgument share no state with the log, so a test may use either without it.
 */
#pragma once
// Test helpers: a small job built straight into the document's lists, and a
// follower that writes down every event the document fires with its payload.
#include "DocumentTestSupport.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "MyException.h"
#include "Velmor/subjects/DefaultDetailSetup.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <typeinfo>
#include <vector>

// Each event as "Name payload...", in firing order.
class EventLog : public CTheDocumentUser
{
public:
    using CTheDocumentUser::CTheDocumentUser;

    std::int32_t OnEvent(EventSource*, const Event& event) override
    {
        // The text is made during the call, so the log keeps no pointer to the event and can be
        // read after the event is gone.
        events.push_back(Describe(event));
        return 0;
    }

    // An event class without a line in the list yields only the implementation's own type name,
    // with no payload.
    static std::string Describe(const Event& e)
    {
// Compares the exact dynamic type: an event of a class derived from T does not pass as T, so the
// order of the lines below does not matter.
#define VELMOR_EVENT_NAME(T)                                                                       \
    if (typeid(e) == typeid(T))                                                                    \
        return #T + Payload(e);
        VELMOR_EVENT_NAME(AddItemEvent)
        VELMOR_EVENT_NAME(ChangeItemEvent)
        VELMOR_EVENT_NAME(RemoveItemEvent)
        VELMOR_EVENT_NAME(ItemRetouchChangeEvent)
        VELMOR_EVENT_NAME(ItemEvent)
        VELMOR_EVENT_NAME(FolderMultipleBeginEvent)
        VELMOR_EVENT_NAME(ItemMultipleBeginEvent)
        VELMOR_EVENT_NAME(FolderMultipleEndEvent)
        VELMOR_EVENT_NAME(ItemMultipleEndEvent)
        VELMOR_EVENT_NAME(FolderEvent)
        VELMOR_EVENT_NAME(ItemFolderEvent)
        VELMOR_EVENT_NAME(ItemAddFolderEvent)
        VELMOR_EVENT_NAME(ItemRemoveFolderEvent)
        VELMOR_EVENT_NAME(ItemRelationshipEvent)
        VELMOR_EVENT_NAME(ItemAddRelationshipEvent)
        VELMOR_EVENT_NAME(ItemSetRelationshipEvent)
        VELMOR_EVENT_NAME(ItemRemoveRelationshipEvent)
        VELMOR_EVENT_NAME(AddFolderEvent)
        VELMOR_EVENT_NAME(RemoveFolderEvent)
        VELMOR_EVENT_NAME(RenameFolderEvent)
        VELMOR_EVENT_NAME(FolderChangedEvent)
        VELMOR_EVENT_NAME(MoveFolderEvent)
        VELMOR_EVENT_NAME(AddGroupEvent)
        VELMOR_EVENT_NAME(RemoveGroupEvent)
        VELMOR_EVENT_NAME(GroupChangedEvent)
        VELMOR_EVENT_NAME(GroupImagesChangedEvent)
#undef VELMOR_EVENT_NAME
        return typeid(e).name();
    }

    // Nothing here empties the log, so a test that looks at one step alone has to clear it first.
    std::vector<std::string> events;

private:
    // Matches with dynamic_cast, unlike the name, so a class derived from one of these events gets
    // its base's ids too. The blocks are not exclusive: an event that matches several adds the ids
    // of each in the order written here, and one that matches none yields an empty text.
    static std::string Payload(const Event& e)
    {
        std::string text;
        // Each id brings its own leading space, and an empty one is written as "-" so that its
        // place still shows: "F1" and then "" give " F1 -".
        auto add = [&](const std::string& id) { text += " " + (id.empty() ? "-" : id); };
        if (auto* p = dynamic_cast<const ItemIdEvent*>(&e))
            add(p->m_Subject);
        if (auto* p = dynamic_cast<const ItemFolderEvent*>(&e)) {
            add(p->m_Subject);
            add(p->m_Folder);
        }
        if (auto* p = dynamic_cast<const ItemRelationshipEvent*>(&e)) {
            add(p->m_Subject);
            add(p->m_Related);
        }
        if (auto* p = dynamic_cast<const FolderIdEvent*>(&e))
            add(p->m_Folder);
        if (auto* p = dynamic_cast<const MoveFolderEvent*>(&e)) {
            add(p->m_FormerParent);
            add(p->m_NewParent);
        }
        if (auto* p = dynamic_cast<const AddGroupEvent*>(&e)) {
            add(p->m_Group);
            add(p->m_Folder);
        }
        if (auto* p = dynamic_cast<const RemoveGroupEvent*>(&e))
            add(p->m_Group);
        if (auto* p = dynamic_cast<const GroupChangedEvent*>(&e))
            add(p->m_Group);
        if (auto* p = dynamic_cast<const GroupImagesChangedEvent*>(&e)) {
            add(p->m_Group);
            // One entry for each image in list order, so the length varies; an empty list leaves
            // the group's id alone.
            for (std::size_t i = 0; i < p->m_Images.GetCount(); ++i)
                add(p->m_Images.GetAt(i).image.Text());
        }
        return text;
    }
};

// Subject fields Lastname, Firstname, Middle, Code (unique); folder field
// Teacher. Folders F1 (top) > F2, F3 (top); subjects S1 (home F1, also in
// F2) and S2 (no folder).
inline void BuildSmallJob(CTheDocument& doc)
{
    DefaultDetailSetup setup;
    setup.subjectFields.Add({"L", "Lastname", dftText, "", "", dskLastName});
    setup.subjectFields.Add({"N", "Firstname", dftText, "", "", dskFirstName});
    setup.subjectFields.Add({"M", "Middle", dftText, "", "", dskMiddleName});
    setup.subjectFields.Add({"C", "Code", dftText, "", "", dskUnique});
    // The one integer field among text fields.
    setup.subjectFields.Add({"A", "Age", dftInteger, "", "", dskNone});
    setup.folderFields.Add({"T", "Teacher", dftText, "", "", dskNone});
    doc.Subjects().SetDetailSetup(setup);
    CTheDocumentTestAccess job(doc);
    for (const char* id : {"F1", "F2", "F3"}) {
        FolderRecord folder;
        folder.id = id;
        folder.name = std::string("Class ") + id;
        job.Folders().AddFolder(folder);
    }
    // The child comes first and its parent second; an empty parent puts the folder at the top.
    job.FolderTree().Link("F1", "");
    job.FolderTree().Link("F2", "F1");
    job.FolderTree().Link("F3", "");
    for (const char* id : {"S1", "S2"}) {
        SubjectRecord subject;
        subject.id = id;
        // The label is set by hand, as "Label S1"; the subjects get no values for the detail
        // fields.
        subject.label = std::string("Label ") + id;
        job.Subjects().AddSubject(subject);
    }
    job.SubjectsFolderLinks().Link("S1", "F1");
    job.SubjectsFolderLinks().Link("S1", "F2");
    // The home folder is a link in a list of its own, beside the membership in F1 above.
    job.SubjectsHomeLinks().Link("S1", "F1");
}

// Each operation must raise CMyException E_INVALIDARG.
inline void ExpectInvalidArgument(std::initializer_list<std::function<void()>> operations)
{
    // The operations run in turn, each on the state the earlier ones left. Both checks are
    // non-fatal, so the rest still run after a failed one, but an exception of another type is not
    // caught here and ends the loop.
    for (const auto& run : operations) {
        try {
            run();
            ADD_FAILURE() << "no exception";
        } catch (const CMyException& e) {
            EXPECT_EQ(e.GetCode(), E_INVALIDARG);
        }
    }
}
