// The subjects' part of the job: its place in the document, and its answers
// to the sources of subjects and folders.
#include "Velmor/document/JobSubjects.h"

#include "Velmor/document/TheDocument.h"
#include "Velmor/subjects/DetailConversion.h"

// Answers questions about subjects and folders from the lists and link tables held here, and
// passes general value lookups on to the document. The stored reference serves those lookups and
// the modified flag, so the document must outlive this object.
JobSubjects::JobSubjects(CTheDocument& document) : m_Document(document) {}

// Replaces the whole set without merging or comparing, so the job is marked modified even when the
// values are equal.
void JobSubjects::SetFileValues(const DetailValues& values)
{
    m_FileValues = values;
    m_Document.SetModifiedFlag();
}

// --- information source

bool JobSubjects::SubjectExists(const std::string& subject) const
{
    return m_Subjects.HasSubject(subject);
}

std::string JobSubjects::GetSubjectHomeFolder(const std::string& subject) const
{
    return m_SubjectsHome.GetOwner(subject);
}

DetailValues JobSubjects::GetSubjectValues(const std::string& subject) const
{
    return m_Subjects.GetSubject(subject).values;
}

// Finds the field by its special kind, not its name. An empty result can mean no such field, an
// unknown subject or an empty value.
std::string JobSubjects::SubjectNameOfKind(const std::string& subject, std::int32_t kind) const
{
    const DetailField* field = m_SubjectFields.FindBySpecial(kind);
    // Both checks must come before the return below, which dereferences the field and fetches the
    // subject's record.
    if (!field || !m_Subjects.HasSubject(subject))
        return {};
    return DetailValueToText(m_Subjects.GetSubject(subject).values.GetValue(field->id));
}

std::string JobSubjects::GetSubjectFirstName(const std::string& subject) const
{
    return SubjectNameOfKind(subject, dskFirstName);
}

std::string JobSubjects::GetSubjectLastName(const std::string& subject) const
{
    return SubjectNameOfKind(subject, dskLastName);
}

bool JobSubjects::FolderExists(const std::string& folder) const
{
    return m_Folders.HasFolder(folder);
}

// Unlike SubjectNameOfKind, this asks for the record without first checking that the id exists.
DetailValues JobSubjects::GetFolderValues(const std::string& folder) const
{
    return m_Folders.GetFolder(folder).values;
}

std::string JobSubjects::GetFolderName(const std::string& folder) const
{
    return m_Folders.GetFolder(folder).name;
}

// Gives one level only; climbing further takes another call with the result.
std::string JobSubjects::GetParentFolder(const std::string& folder) const
{
    return m_FolderTree.GetOwner(folder);
}

bool JobSubjects::ResolveDetailValue(const DetailsData& details, const std::string& key,
                                     bool namesOnly, Variant& out, int mode, int option)
{
    return m_Document.ResolveDetailValue(details, key, namesOnly, out, mode, option);
}

// The qualifier is passed on unchecked, so a null pointer reaches the document as null.
bool JobSubjects::LookupValue(const std::string* qualifier, const std::string& key, bool namesOnly,
                              Variant& out, int mode, int option)
{
    return m_Document.LookupValue(qualifier, key, namesOnly, out, mode, option);
}
