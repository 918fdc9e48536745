#pragma once
// The subjects' part of the job: the detail fields and tag sets, the job's
// own values, the folders and subjects lists with their link tables, and the
// lookups and the sort over them. The document owns it and hands it out as
// Subjects(); the document stays the one source of the job's events and the
// keeper of its modified flag: every change here fires its events and marks
// the job modified through the document, in the order it always had.
#include "Velmor/subjects/DetailsFields.h"
#include "Velmor/subjects/DetailsTags.h"
#include "Velmor/subjects/DetailsValues.h"
#include "Velmor/subjects/FoldersList.h"
#include "Velmor/subjects/InfoSource.h"
#include "Velmor/subjects/ItemRelationships.h"
#include "Velmor/subjects/ItemsList.h"
#include "Velmor/subjects/ItemsSort.h"
#include "Velmor/subjects/ObjectLinks.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CTheDocument;
class CTheDocumentTestAccess;
class DefaultDetailSetup;

// The sources of subjects and folders ask it for the job's details; what the
// job answers itself (date, time, file name, job graphics) it asks the
// document.
class JobSubjects : public InfoSourceDocument
{
public:
    explicit JobSubjects(CTheDocument& document);
    JobSubjects(const JobSubjects&) = delete;
    JobSubjects& operator=(const JobSubjects&) = delete;

    // --- details: "@Details" holds the field tables, the tag sets, the
    // job's own values, the folders and subjects lists and their link tables.
    void LoadDetails();
    void SaveDetails();
    void ClearDetails();
    // Exchanges everything the job's file gives this part with other's: the
    // open takes the subjects of a job read whole apart from the open one.
    void SwapJob(JobSubjects& other);
    void SetDetailSetup(const DefaultDetailSetup& setup);
    // The job's four field tables and three tag sets.
    DefaultDetailSetup GetDetailSetup() const;
    // GetFileFields, GetFolderFields and GetSubjectFields: see below.
    const DetailFieldTable& GetImageFields() const { return m_ImageFields; }
    const DetailTagSet& GetFolderTagSet() const { return m_FolderTags; }
    const DetailTagSet& GetSubjectTagSet() const { return m_SubjectTags; }
    const DetailTagSet& GetImageTagSet() const { return m_ImageTags; }
    void SetFileValues(const DetailValues& values);
    // Applies an edited detail setup as the Fields dialog returns it: each
    // replaced table or tag set fires its event, then the summary events.
    // False when nothing changed. A field without an identifier of its own
    // is refused with E_INVALIDARG before anything changes.
    bool ApplyDetailSetup(const DefaultDetailSetup& edited);

    // The collections, to read: they change through the operations below,
    // which announce each change.
    const CFoldersList& GetFoldersList() const { return m_Folders; }
    const CItemsList& GetSubjectsList() const { return m_Subjects; }
    const CObjectLinksOneMany& GetFolderTree() const { return m_FolderTree; }
    const CObjectLinksOneMany& GetImagesFolderLinks() const { return m_ImagesFolder; }
    const CObjectLinksOneOne& GetFolderImageLinks() const { return m_FolderImage; }
    const CObjectLinksManyMany& GetSubjectsFolderLinks() const { return m_SubjectsFolders; }
    const CObjectLinksOneMany& GetSubjectsHomeLinks() const { return m_SubjectsHome; }
    const CItemRelationships& GetRelationships() const { return m_Relationships; }
    const CObjectLinksOneMany& GetFolderGroupLinks() const { return m_FolderGroups; }
    const CObjectLinksOneMany& GetCompositeLinks() const { return m_Composites; }
    const DetailsData& GetFileDetails() const { return m_FileDetails; }

    // --- subjects (each change fires its events after it and marks the job
    // modified; unknown subjects raise E_INVALIDARG where a record is used)
    std::string AddSubject(const SubjectRecord& record, const std::string& folder);
    std::string NewSubject(const std::string& folder, const std::string& label,
                           const DetailValues& values);
    void RemoveSubject(const std::string& subject);
    void AddSubjectToFolder(const std::string& subject, const std::string& folder);
    void RemoveSubjectFromFolder(const std::string& subject, const std::string& folder);
    bool IsSubjectInFolder(const std::string& subject, const std::string& folder) const;
    SharedStringVector GetFolderSubjects(const std::string& folder) const;
    void SetSubjectHomeFolder(const std::string& subject, const std::string& folder);
    bool HasHomeFolder(const std::string& subject) const;
    SharedStringVector GetSubjectsWithoutHomeFolder() const;
    void AddRelationship(const std::string& subject, const std::string& related);
    void SetRelationship(const std::string& subject, const std::string& related,
                         const std::string& text);
    void RemoveRelationship(const std::string& subject, const std::string& related);
    void RemoveAllRelationships(const std::string& subject);
    bool HasRelationship(const std::string& subject, const std::string& related) const;
    std::string GetRelationship(const std::string& subject, const std::string& related) const;
    SharedStringVector GetRelatedSubjects(const std::string& id) const;
    SharedStringVector GetAllSubjects() const;
    // The same ids sharing the texts the job holds.
    std::vector<IdText> GetAllSubjectIds() const;
    std::string GetSubjectLabel(const std::string& subject) const;
    void SetSubjectLabel(const std::string& subject, const std::string& label);
    SharedStringVector FindSubjectsByLabel(const std::string& text) const;
    Variant GetSubjectValue(const std::string& subject, const std::string& field) const;
    void SetSubjectValues(const std::string& subject, const DetailValues& values);
    // Nothing happens when the value equals the stored one (VariantEqual).
    void SetSubjectValue(const std::string& subject, const std::string& field,
                         const Variant& value);
    // "key%value": the key names a subject field or gives its 1-based number;
    // the value is what typing the text into the field's cell would store
    // (TypedDetailValue). False, and nothing changed, when the key names no
    // field or typing could not enter the text.
    bool SetSubjectValueText(const std::string& subject, const std::string& assignment);
    // The same assignment for each of the subjects: all of them or none.
    bool SetSubjectsValueText(const std::vector<std::string>& subjects,
                              const std::string& assignment);
    // The field and the value of an assignment: no field when the key is
    // unusable, no value when typing could not enter the text in the field.
    std::pair<std::string, std::optional<Variant>>
    ParseFieldAssignment(const std::string& assignment) const;
    std::string GetSubjectMiddleName(const std::string& subject) const;
    void SetSubjectRetouch(const std::string& subject, bool retouch);
    bool GetSubjectRetouch(const std::string& subject) const;
    std::string GetSubjectImage(const std::string&) const { return {}; }

    // --- folders
    std::string AddFolder(const FolderRecord& record, const std::string& parent);
    // A new or renamed folder's name is one line of what typing enters
    // (TextAsTyped): line breaks and TABs as blanks, no control characters.
    std::string NewFolder(const std::string& parent, const std::string& name,
                          const DetailValues& values);
    // The folder's group goes with it; children of a removed folder move up
    // to its parent.
    void RemoveFolder(const std::string& folder);
    void RenameFolder(const std::string& folder, const std::string& name);
    void SetFolderValues(const std::string& folder, const DetailValues& values);
    // Refuses no cycle: callers ask CanMoveFolder first.
    void MoveFolder(const std::string& folder, const std::string& parent);
    bool CanMoveFolder(const std::string& folder, const std::string& parent) const;
    SharedStringVector GetAllFolders() const;
    SharedStringVector GetChildFolders(const std::string& folder) const;
    Variant GetFolderValue(const std::string& folder, const std::string& field) const;
    // The folders' links to the groups: a group's folder when it exists, else
    // empty; the only group linked to a folder, empty when none or several are.
    std::string GetGroupFolder(const std::string& group) const;
    std::string GetFolderGroup(const std::string& folder) const;
    bool FolderHasGroup(const std::string& folder) const { return !GetFolderGroup(folder).empty(); }
    std::string GetGroupFolderName(const std::string& group) const;
    // The folder names from the top down, joined by ", ".
    std::string GetGroupFolderPath(const std::string& group) const;

    // --- subject lookups, sorting and codes
    // Last, first and middle name joined by TAB, without spaces, full stops
    // and hyphens; cached per subject.
    std::string GetSubjectSortName(const std::string& subject) const;
    std::string GetSubjectUniqueValue(const std::string& subject) const;
    SharedStringVector FindSubjectsByUniqueValue(const std::string& text) const;
    // A text typed for a folder: relationship texts first, then labels of
    // the folder's own subjects, then any label.
    SharedStringVector FindSubjectsForText(const std::string& folder,
                                           const std::string& text) const;
    std::string GetSubjectTag(const std::string& subject) const;
    void InvalidateSubjectCaches(const std::string& subject);
    void ResetSubjectCaches();
    // Answers the sort keys of kind kSortByComparer and above: (a, b,
    // kind - kSortByComparer, name).
    using SubjectKeyComparer = std::function<int(const std::string&, const std::string&,
                                                 std::int32_t, const std::string&)>;
    struct ResolvedSortKey
    {
        std::string fieldId;
        std::string token;
        std::int32_t type = 0;
    };
    std::array<ResolvedSortKey, 4> ResolveSortKeys(const CItemsSort& sort) const;
    // Texts (labels, names, folder names, text fields, tags) compare in the
    // user's order without regard to case (TextCollate.h).
    SharedStringVector SortSubjects(const SharedStringVector& ids, const CItemsSort& sort,
                                    const SubjectKeyComparer& comparer = {}) const;
    int CompareSubjects(const std::string& a, const std::string& b, const CItemsSort& sort,
                        const std::array<ResolvedSortKey, 4>& keys,
                        const SubjectKeyComparer& comparer) const;

    // --- InfoSourceDocument
    bool SubjectExists(const std::string& subject) const override;
    std::string GetSubjectHomeFolder(const std::string& subject) const override;
    DetailFieldTable GetSubjectFields() const override { return m_SubjectFields; }
    DetailValues GetSubjectValues(const std::string& subject) const override;
    std::string GetSubjectFirstName(const std::string& subject) const override;
    std::string GetSubjectLastName(const std::string& subject) const override;
    bool FolderExists(const std::string& folder) const override;
    DetailFieldTable GetFolderFields() const override { return m_FolderFields; }
    DetailValues GetFolderValues(const std::string& folder) const override;
    std::string GetFolderName(const std::string& folder) const override;
    std::string GetParentFolder(const std::string& folder) const override;
    DetailFieldTable GetFileFields() const override { return m_FileFields; }
    DetailValues GetFileValues() const override { return m_FileValues; }
    // The document's own answers (CTheDocument::ResolveDetailValue and
    // CTheDocument::LookupValue).
    bool ResolveDetailValue(const DetailsData& details, const std::string& key, bool namesOnly,
                            Variant& out, int mode, int option) override;
    bool LookupValue(const std::string* qualifier, const std::string& key, bool namesOnly,
                     Variant& out, int mode, int option) override;

private:
    // Tests build a job's state straight into the lists; the document's
    // group operations and its conversion of old groups edit the folders
    // and the folder-group links themselves.
    friend class CTheDocumentTestAccess;
    friend class CTheDocument;

    std::string SubjectNameOfKind(const std::string& subject, std::int32_t kind) const;

    CTheDocument& m_Document;

    DetailFieldTable m_FileFields;
    DetailFieldTable m_FolderFields;
    DetailFieldTable m_SubjectFields;
    DetailFieldTable m_ImageFields;
    DetailTagSet m_FolderTags;
    DetailTagSet m_SubjectTags;
    DetailTagSet m_ImageTags;
    DetailValues m_FileValues;
    DetailsData m_FileDetails;
    CFoldersList m_Folders;
    CItemsList m_Subjects;
    CObjectLinksOneMany m_FolderTree;
    CObjectLinksOneMany m_ImagesFolder;
    CObjectLinksOneOne m_FolderImage;
    CObjectLinksManyMany m_SubjectsFolders;
    CObjectLinksOneMany m_SubjectsHome;
    CItemRelationships m_Relationships;
    CObjectLinksOneMany m_FolderGroups;
    CObjectLinksOneMany m_Composites;

    // Derived from the subjects, never stored.
    mutable std::map<std::string, std::string> m_SortNames;
    mutable std::multimap<std::string, std::string> m_UniqueIndex; // folded value -> subject
    mutable bool m_UniqueIndexStale = true;
};
