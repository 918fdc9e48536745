// The subjects of the job through the document: records, folder membership,
// home folders and relationships, each change announced after it is made.
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/document/TheDocument.h"

#include "Velmor/subjects/DetailTokens.h"
#include "Velmor/subjects/NewObjectId.h"

#include <cstdlib>
#include <cstring>

namespace {

// Same type; empty and null equal themselves; texts by their characters,
// interfaces by identity, numbers by their bytes. Arrays never compare equal,
// so storing one always counts as a change.
bool SameVariant(const Variant& a, const Variant& b)
{
    if (a.vt() != b.vt())
        return false;
    switch (a.vt()) {
    case VT_EMPTY:
    case VT_NULL:
        return true;
    case VT_BSTR:
        return a.bstrVal() == b.bstrVal();
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return a.punkVal().get() == b.punkVal().get();
    case VT_DECIMAL:
        return std::memcmp(a.RawNumber(), b.RawNumber(), sizeof(DECIMAL)) == 0;
    default:
        if ((a.vt() & (VT_ARRAY | VT_BYREF)) != 0)
            return false;
        return std::memcmp(a.RawNumber(), b.RawNumber(), sizeof(std::uint64_t)) == 0;
    }
}

SharedStringVector MakeList(std::vector<std::string> ids)
{
    return SharedStringVector(std::move(ids));
}

} // namespace

std::string CTheDocument::AddSubject(const SubjectRecord& record, const std::string& folder)
{
    m_Subjects.AddSubject(record);
    InvalidateSubjectCaches(record.id);
    if (!folder.empty()) {
        m_SubjectsFolders.Link(record.id, folder);
        m_SubjectsHome.Link(record.id, folder);
    }
    m_Modified = true;
    Fire(AddItemEvent(record.id));
    Fire(ItemEvent());
    if (!folder.empty())
        Fire(FolderEvent());
    return record.id;
}

std::string CTheDocument::NewSubject(const std::string& folder, const std::string& label,
                                     const DetailValues& values)
{
    SubjectRecord record;
    record.id = NewObjectIdString();
    record.label = label;
    record.values = values;
    return AddSubject(record, folder);
}

void CTheDocument::RemoveSubject(const std::string& subject)
{
    m_Subjects.RemoveSubject(subject);
    m_SubjectsFolders.UnlinkAllOfSecond(subject);
    m_SubjectsHome.UnlinkMember(subject);
    m_Relationships.RemoveAllOfSecond(subject);
    InvalidateSubjectCaches(subject);
    m_Modified = true;
    Fire(RemoveItemEvent(subject));
    Fire(ItemEvent());
    Fire(FolderEvent());
}

void CTheDocument::AddSubjectToFolder(const std::string& subject, const std::string& folder)
{
    if (folder.empty())
        return;
    m_SubjectsFolders.Link(subject, folder);
    m_Modified = true;
    Fire(ItemAddFolderEvent(subject, folder));
    Fire(ItemFolderEvent(subject, folder));
    Fire(ItemEvent());
    Fire(FolderEvent());
}

void CTheDocument::RemoveSubjectFromFolder(const std::string& subject, const std::string& folder)
{
    if (folder.empty())
        return;
    m_SubjectsFolders.Unlink(subject, folder);
    if (m_SubjectsHome.GetOwner(subject) == folder)
        m_SubjectsHome.UnlinkMember(subject);
    m_Modified = true;
    Fire(ItemRemoveFolderEvent(subject, folder));
    Fire(ItemFolderEvent(subject, folder));
    Fire(ItemEvent());
    Fire(FolderEvent());
}

bool CTheDocument::IsSubjectInFolder(const std::string& subject, const std::string& folder) const
{
    return m_SubjectsFolders.IsLinked(subject, folder);
}

SharedStringVector CTheDocument::GetFolderSubjects(const std::string& folder) const
{
    return m_SubjectsFolders.GetSeconds(folder);
}

void CTheDocument::SetSubjectHomeFolder(const std::string& subject, const std::string& folder)
{
    if (folder.empty())
        m_SubjectsHome.UnlinkMember(subject);
    else
        m_SubjectsHome.Link(subject, folder);
    m_Modified = true;
    Fire(ItemFolderEvent(subject, folder));
}

bool CTheDocument::HasHomeFolder(const std::string& subject) const
{
    return !m_SubjectsHome.GetOwner(subject).empty();
}

SharedStringVector CTheDocument::GetSubjectsWithoutHomeFolder() const
{
    std::vector<std::string> ids;
    for (ListPosition pos = m_Subjects.Begin(0); pos.valid; pos = m_Subjects.Next(pos)) {
        const std::string& id = m_Subjects.GetAt(pos).id;
        if (!HasHomeFolder(id))
            ids.push_back(id);
    }
    return MakeList(std::move(ids));
}

// --- relationships

void CTheDocument::AddRelationship(const std::string& subject, const std::string& related)
{
    if (!m_Relationships.HasRelation(subject, related))
        m_Relationships.SetRelation(subject, related);
    m_Modified = true;
    Fire(ItemAddRelationshipEvent(subject, related));
    Fire(ItemRelationshipEvent(subject, related));
    Fire(ItemEvent());
    Fire(FolderEvent());
}

void CTheDocument::SetRelationship(const std::string& subject, const std::string& related,
                                   const std::string& text)
{
    m_Relationships.SetRelation(subject, related, text);
    m_Modified = true;
    Fire(ItemSetRelationshipEvent(subject, related));
    Fire(ItemRelationshipEvent(subject, related));
    Fire(ItemEvent());
    Fire(FolderEvent());
}

// Announced with a folder event: the subjects page refreshes the row on it.
void CTheDocument::RemoveRelationship(const std::string& subject, const std::string& related)
{
    m_Relationships.RemoveRelation(subject, related);
    m_Modified = true;
    Fire(ItemRemoveRelationshipEvent(subject, related));
    Fire(ItemFolderEvent(subject, related));
    Fire(ItemEvent());
    Fire(FolderEvent());
}

void CTheDocument::RemoveAllRelationships(const std::string& subject)
{
    m_Relationships.RemoveAllOfSecond(subject);
    m_Modified = true;
    Fire(ItemRemoveRelationshipEvent(subject, {}));
    Fire(ItemFolderEvent(subject, {}));
    Fire(ItemEvent());
    Fire(FolderEvent());
}

bool CTheDocument::HasRelationship(const std::string& subject, const std::string& related) const
{
    return m_Relationships.HasRelation(subject, related);
}

std::string CTheDocument::GetRelationship(const std::string& subject,
                                          const std::string& related) const
{
    if (!m_Relationships.HasRelation(subject, related))
        return {};
    return m_Relationships.GetRelationText(subject, related);
}

SharedStringVector CTheDocument::GetRelatedSubjects(const std::string& id) const
{
    return m_Relationships.GetSeconds(id);
}

// --- labels, values, retouch

SharedStringVector CTheDocument::GetAllSubjects() const
{
    std::vector<std::string> ids;
    for (ListPosition pos = m_Subjects.Begin(0); pos.valid; pos = m_Subjects.Next(pos))
        ids.push_back(m_Subjects.GetAt(pos).id);
    return MakeList(std::move(ids));
}

std::string CTheDocument::GetSubjectLabel(const std::string& subject) const
{
    return m_Subjects.GetSubject(subject).label;
}

void CTheDocument::SetSubjectLabel(const std::string& subject, const std::string& label)
{
    m_Subjects.SetLabel(subject, label);
    m_Modified = true;
    Fire(ChangeItemEvent(subject));
    Fire(ItemEvent());
}

SharedStringVector CTheDocument::FindSubjectsByLabel(const std::string& text) const
{
    return m_Subjects.FindByLabel(text);
}

const Variant& CTheDocument::GetSubjectValue(const std::string& subject,
                                             const std::string& field) const
{
    return m_Subjects.GetSubject(subject).values.GetValue(field);
}

void CTheDocument::SetSubjectValues(const std::string& subject, const DetailValues& values)
{
    m_Subjects.SetValues(subject, values);
    InvalidateSubjectCaches(subject);
    m_Modified = true;
    Fire(ChangeItemEvent(subject));
    Fire(ItemEvent());
}

void CTheDocument::SetSubjectValue(const std::string& subject, const std::string& field,
                                   const Variant& value)
{
    if (SameVariant(GetSubjectValue(subject, field), value))
        return;
    m_Subjects.SetValue(subject, field, value);
    InvalidateSubjectCaches(subject);
    m_Modified = true;
    Fire(ChangeItemEvent(subject));
    Fire(ItemEvent());
}

std::pair<std::string, Variant>
CTheDocument::ParseFieldAssignment(const std::string& assignment) const
{
    const std::size_t percent = assignment.find('%');
    const std::string key = assignment.substr(0, percent);
    if (key.empty())
        return {};
    std::string field;
    if (const DetailField* named = m_SubjectFields.FindByName(key)) {
        field = named->id;
    } else {
        char* end = nullptr;
        const long number = std::strtol(key.c_str(), &end, 10);
        if (end == key.c_str() || number < 1 ||
            static_cast<unsigned long>(number) > m_SubjectFields.GetCount())
            return {};
        field = m_SubjectFields.GetAt(static_cast<std::size_t>(number - 1)).id;
    }
    const std::string text =
        percent == std::string::npos ? std::string() : assignment.substr(percent + 1);
    return {field, Variant::FromString(text)};
}

void CTheDocument::SetSubjectValueText(const std::string& subject, const std::string& assignment)
{
    const auto [field, value] = ParseFieldAssignment(assignment);
    SetSubjectValue(subject, field, value);
}

std::string CTheDocument::GetSubjectMiddleName(const std::string& subject) const
{
    return GetMiddleNameText(m_SubjectFields, m_Subjects.GetSubject(subject).values);
}

void CTheDocument::SetSubjectRetouch(const std::string& subject, bool retouch)
{
    m_Subjects.SetRetouch(subject, retouch);
    m_Modified = true;
    Fire(ItemRetouchChangeEvent(subject));
    Fire(ChangeItemEvent(subject));
    Fire(ItemEvent());
}

bool CTheDocument::GetSubjectRetouch(const std::string& subject) const
{
    return m_Subjects.HasSubject(subject) && m_Subjects.GetSubject(subject).retouch;
}
