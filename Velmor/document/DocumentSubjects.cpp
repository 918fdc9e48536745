// The subjects of the job through the document: records, folder membership,
// home folders and relationships, each change announced after it is made.
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/document/JobSubjects.h"
#include "TypedText.h"
#include "Velmor/document/TheDocument.h"

#include "Velmor/subjects/DetailConversion.h"
#include "Velmor/subjects/DetailTokens.h"
#include "Velmor/subjects/NewObjectId.h"
#include "platform/com/VariantEqual.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// Wraps ids in the shared list type the query methods answer with; ids is taken by value and moved
// on, so a caller that moves its vector in pays for no copy of the strings.
SharedStringVector MakeList(std::vector<std::string> ids)
{
    return SharedStringVector(std::move(ids));
}

} // namespace

// Record and links are all in place and the document marked modified before the first event goes
// out, so a listener that reads the job back sees the finished state. An empty folder adds the
// subject without membership or home, and then no FolderEvent is fired.
std::string JobSubjects::AddSubject(const SubjectRecord& record, const std::string& folder)
{
    m_Subjects.AddSubject(record);
    InvalidateSubjectCaches(record.id);
    if (!folder.empty()) {
        // The folder given at creation becomes both a membership and the home; the two are kept in
        // separate link tables, so later calls can change one without the other.
        m_SubjectsFolders.Link(record.id, folder);
        m_SubjectsHome.Link(record.id, folder);
    }
    m_Document.SetModifiedFlag();
    m_Document.FireDocumentEvent(AddItemEvent(record.id));
    m_Document.FireDocumentEvent(ItemEvent());
    if (!folder.empty())
        m_Document.FireDocumentEvent(FolderEvent());
    return record.id;
}

// The identifier is made here and comes back through AddSubject, which does the storing, linking
// and announcing.
std::string JobSubjects::NewSubject(const std::string& folder, const std::string& label,
                                    const DetailValues& values)
{
    SubjectRecord record;
    record.id = NewObjectIdString();
    record.label = label;
    record.values = values;
    return AddSubject(record, folder);
}

// The links live outside the record, so memberships, home and relationships each have to be
// dropped here; otherwise they would go on naming a subject that is gone. FolderEvent is fired
// whether or not the subject was in a folder.
void JobSubjects::RemoveSubject(const std::string& subject)
{
    m_Subjects.RemoveSubject(subject);
    m_SubjectsFolders.UnlinkAllOfSecond(subject);
    m_SubjectsHome.UnlinkMember(subject);
    m_Relationships.RemoveAllOfSecond(subject);
    InvalidateSubjectCaches(subject);
    m_Document.SetModifiedFlag();
    m_Document.FireDocumentEvent(RemoveItemEvent(subject));
    m_Document.FireDocumentEvent(ItemEvent());
    m_Document.FireDocumentEvent(FolderEvent());
}

// Adds a membership only; the home folder stays as it is. An empty folder is ignored without
// marking the document modified or firing anything.
void JobSubjects::AddSubjectToFolder(const std::string& subject, const std::string& folder)
{
    if (folder.empty())
        return;
    m_SubjectsFolders.Link(subject, folder);
    m_Document.SetModifiedFlag();
    // The events go from the particular to the general: first what happened to which pair, then
    // the plain item and folder events, which carry no identifiers.
    m_Document.FireDocumentEvent(ItemAddFolderEvent(subject, folder));
    m_Document.FireDocumentEvent(ItemFolderEvent(subject, folder));
    m_Document.FireDocumentEvent(ItemEvent());
    m_Document.FireDocumentEvent(FolderEvent());
}

void JobSubjects::RemoveSubjectFromFolder(const std::string& subject, const std::string& folder)
{
    if (folder.empty())
        return;
    m_SubjectsFolders.Unlink(subject, folder);
    // The home goes only when it is the folder being left. A subject in A and B with home A keeps
    // that home when removed from B, and loses it when removed from A.
    if (m_SubjectsHome.GetOwner(subject) == folder)
        m_SubjectsHome.UnlinkMember(subject);
    m_Document.SetModifiedFlag();
    m_Document.FireDocumentEvent(ItemRemoveFolderEvent(subject, folder));
    m_Document.FireDocumentEvent(ItemFolderEvent(subject, folder));
    m_Document.FireDocumentEvent(ItemEvent());
    m_Document.FireDocumentEvent(FolderEvent());
}

bool JobSubjects::IsSubjectInFolder(const std::string& subject, const std::string& folder) const
{
    return m_SubjectsFolders.IsLinked(subject, folder);
}

SharedStringVector JobSubjects::GetFolderSubjects(const std::string& folder) const
{
    return m_SubjectsFolders.GetSeconds(folder);
}

// An empty folder clears the home, and the event then carries the empty folder too. Membership is
// not touched in either case: setting a home does not put the subject in that folder's list.
void JobSubjects::SetSubjectHomeFolder(const std::string& subject, const std::string& folder)
{
    if (folder.empty())
        m_SubjectsHome.UnlinkMember(subject);
    else
        m_SubjectsHome.Link(subject, folder);
    m_Document.SetModifiedFlag();
    m_Document.FireDocumentEvent(ItemFolderEvent(subject, folder));
}

// Having no home is expressed by an empty owner, so an empty string can't serve as a real folder
// identifier here.
bool JobSubjects::HasHomeFolder(const std::string& subject) const
{
    return !m_SubjectsHome.GetOwner(subject).empty();
}

SharedStringVector JobSubjects::GetSubjectsWithoutHomeFolder() const
{
    std::vector<std::string> ids;
    // Walks the whole subjects list and looks up each home, so the answer keeps the list's order
    // and the cost grows with the number of subjects.
    for (ListPosition pos = m_Subjects.Begin(0); pos.valid; pos = m_Subjects.Next(pos)) {
        const std::string& id = m_Subjects.GetAt(pos).id;
        if (!HasHomeFolder(id))
            ids.push_back(id);
    }
    return MakeList(std::move(ids));
}

// --- relationships

void JobSubjects::AddRelationship(const std::string& subject, const std::string& related)
{
    // An existing relation is left alone so that its text is not overwritten by a relation without
    // one. The document is still marked modified and the events are fired in that case.
    if (!m_Relationships.HasRelation(subject, related))
        m_Relationships.SetRelation(subject, related);
    m_Document.SetModifiedFlag();
    m_Document.FireDocumentEvent(ItemAddRelationshipEvent(subject, related));
    m_Document.FireDocumentEvent(ItemRelationshipEvent(subject, related));
    m_Document.FireDocumentEvent(ItemEvent());
    m_Document.FireDocumentEvent(FolderEvent());
}

// Unlike AddRelationship this writes in every case, so it both creates a relation and replaces the
// text of an existing one.
void JobSubjects::SetRelationship(const std::string& subject, const std::string& related,
                                  const std::string& text)
{
    m_Relationships.SetRelation(subject, related, text);
    m_Document.SetModifiedFlag();
    m_Document.FireDocumentEvent(ItemSetRelationshipEvent(subject, related));
    m_Document.FireDocumentEvent(ItemRelationshipEvent(subject, related));
    m_Document.FireDocumentEvent(ItemEvent());
    m_Document.FireDocumentEvent(FolderEvent());
}

// Announced with a folder event: the subjects page refreshes the row on it.
void JobSubjects::RemoveRelationship(const std::string& subject, const std::string& related)
{
    m_Relationships.RemoveRelation(subject, related);
    m_Document.SetModifiedFlag();
    m_Document.FireDocumentEvent(ItemRemoveRelationshipEvent(subject, related));
    m_Document.FireDocumentEvent(ItemFolderEvent(subject, related));
    m_Document.FireDocumentEvent(ItemEvent());
    m_Document.FireDocumentEvent(FolderEvent());
}

void JobSubjects::RemoveAllRelationships(const std::string& subject)
{
    m_Relationships.RemoveAllOfSecond(subject);
    m_Document.SetModifiedFlag();
    // The empty related identifier stands for no particular partner; a listener has to take this
    // event as concerning the subject's relationships as a whole.
    m_Document.FireDocumentEvent(ItemRemoveRelationshipEvent(subject, {}));
    m_Document.FireDocumentEvent(ItemFolderEvent(subject, {}));
    m_Document.FireDocumentEvent(ItemEvent());
    m_Document.FireDocumentEvent(FolderEvent());
}

bool JobSubjects::HasRelationship(const std::string& subject, const std::string& related) const
{
    return m_Relationships.HasRelation(subject, related);
}

// Empty both for no relation and for a relation without text; HasRelationship tells the two apart.
std::string JobSubjects::GetRelationship(const std::string& subject,
                                         const std::string& related) const
{
    if (!m_Relationships.HasRelation(subject, related))
        return {};
    return m_Relationships.GetRelationText(subject, related);
}

SharedStringVector JobSubjects::GetRelatedSubjects(const std::string& id) const
{
    return m_Relationships.GetSeconds(id);
}

// --- labels, values, retouch

SharedStringVector JobSubjects::GetAllSubjects() const
{
    std::vector<std::string> ids;
    ids.reserve(std::size_t(m_Subjects.GetCount()));
    for (ListPosition pos = m_Subjects.Begin(0); pos.valid; pos = m_Subjects.Next(pos))
        ids.push_back(m_Subjects.GetAt(pos).id);
    return MakeList(std::move(ids));
}

// The same walk and order as GetAllSubjects, but answers a plain vector of IdText that belongs to
// the caller.
std::vector<IdText> JobSubjects::GetAllSubjectIds() const
{
    std::vector<IdText> ids;
    ids.reserve(std::size_t(m_Subjects.GetCount()));
    for (ListPosition pos = m_Subjects.Begin(0); pos.valid; pos = m_Subjects.Next(pos))
        ids.push_back(m_Subjects.GetAt(pos).id);
    return ids;
}

std::string JobSubjects::GetSubjectLabel(const std::string& subject) const
{
    return m_Subjects.GetSubject(subject).label;
}

void JobSubjects::SetSubjectLabel(const std::string& subject, const std::string& label)
{
    m_Subjects.SetLabel(subject, label);
    m_Document.SetModifiedFlag();
    m_Document.FireDocumentEvent(ChangeItemEvent(subject));
    m_Document.FireDocumentEvent(ItemEvent());
}

SharedStringVector JobSubjects::FindSubjectsByLabel(const std::string& text) const
{
    return m_Subjects.FindByLabel(text);
}

Variant JobSubjects::GetSubjectValue(const std::string& subject, const std::string& field) const
{
    return m_Subjects.GetSubject(subject).values.GetValue(field);
}

// Hands over the whole set of values at once and always announces the change, without the
// comparison SetSubjectValue makes.
void JobSubjects::SetSubjectValues(const std::string& subject, const DetailValues& values)
{
    m_Subjects.SetValues(subject, values);
    InvalidateSubjectCaches(subject);
    m_Document.SetModifiedFlag();
    m_Document.FireDocumentEvent(ChangeItemEvent(subject));
    m_Document.FireDocumentEvent(ItemEvent());
}

void JobSubjects::SetSubjectValue(const std::string& subject, const std::string& field,
                                  const Variant& value)
{
    // Writing the value already held must neither mark the job modified nor fire events. This
    // matters for SetSubjectsValueText, which passes through here for every subject, including
    // those that already have the value.
    if (VariantEqual(GetSubjectValue(subject, field), value))
        return;
    m_Subjects.SetValue(subject, field, value);
    InvalidateSubjectCaches(subject);
    m_Document.SetModifiedFlag();
    m_Document.FireDocumentEvent(ChangeItemEvent(subject));
    m_Document.FireDocumentEvent(ItemEvent());
}

// Splits "key%text" at the first percent sign, so the text may contain more of them: "Note%5%off"
// gives the key "Note" and the text "5%off". The key is tried as a field name first, then as a
// field number counted from 1. An empty key or an unknown field answers an empty identifier and no
// value.
std::pair<std::string, std::optional<Variant>>
JobSubjects::ParseFieldAssignment(const std::string& assignment) const
{
    const std::size_t percent = assignment.find('%');
    const std::string key = assignment.substr(0, percent);
    if (key.empty())
        return {};
    const DetailField* field = m_SubjectFields.FindByName(key);
    // The count is held to INT32_MAX before the cast so that the upper bound can't wrap to a
    // negative number. With "3%Anna" and no field named "3", the number 3 picks the field at index
    // 2.
    if (!field) {
        // A field by its number: the key read whole ("3", not "3abc").
        const std::optional<std::int32_t> number = WholeNumberOfText(
            key, 1, std::int32_t(std::min<std::size_t>(m_SubjectFields.GetCount(), INT32_MAX)));
        if (!number)
            return {};
        field = &m_SubjectFields.GetAt(static_cast<std::size_t>(*number - 1));
    }
    // Without a percent sign the whole assignment was the key, and the text is empty; npos + 1
    // would wrap to 0 and take the key as the text.
    const std::string text =
        percent == std::string::npos ? std::string() : assignment.substr(percent + 1);
    return {field->id, TypedDetailValue(text, field->type)};
}

bool JobSubjects::SetSubjectValueText(const std::string& subject, const std::string& assignment)
{
    return SetSubjectsValueText({subject}, assignment);
}

// The assignment is parsed once, before any subject is touched, so a bad one changes nothing and
// answers false. True means the assignment was understood: it is also the answer when the list is
// empty or every subject already held the value.
bool JobSubjects::SetSubjectsValueText(const std::vector<std::string>& subjects,
                                       const std::string& assignment)
{
    const auto [field, value] = ParseFieldAssignment(assignment);
    if (field.empty() || !value)
        return false;
    for (const std::string& subject : subjects)
        SetSubjectValue(subject, field, *value);
    return true;
}

// Worked out on each call from the job's field definitions together with the subject's values, so
// it follows changes to either.
std::string JobSubjects::GetSubjectMiddleName(const std::string& subject) const
{
    return GetMiddleNameText(m_SubjectFields, m_Subjects.GetSubject(subject).values);
}

// Fires the retouch event ahead of the general change events, so listeners can follow the flag
// alone or any change of the item.
void JobSubjects::SetSubjectRetouch(const std::string& subject, bool retouch)
{
    m_Subjects.SetRetouch(subject, retouch);
    m_Document.SetModifiedFlag();
    m_Document.FireDocumentEvent(ItemRetouchChangeEvent(subject));
    m_Document.FireDocumentEvent(ChangeItemEvent(subject));
    m_Document.FireDocumentEvent(ItemEvent());
}

// An unknown subject answers false; the check comes first so that GetSubject is asked only for a
// subject that exists.
bool JobSubjects::GetSubjectRetouch(const std::string& subject) const
{
    return m_Subjects.HasSubject(subject) && m_Subjects.GetSubject(subject).retouch;
}
