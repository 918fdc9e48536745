#pragma once
// The job document: the one object that holds the open job, owns its
// collections and its job file (a compound file kept open in transacted mode),
// and announces every change of the job through its event source.
#include "Archive.h"
#include "AspectRatios.h"
#include "EventSource.h"
#include "Velmor/document/UsageRecord.h"
#include "Velmor/groups/GroupsList.h"
#include "Velmor/images/ImagesList.h"
#include "Velmor/subjects/DetailsFields.h"
#include "Velmor/subjects/DetailsTags.h"
#include "Velmor/subjects/DetailsValues.h"
#include "Velmor/subjects/FoldersList.h"
#include "Velmor/subjects/InfoSource.h"
#include "Velmor/subjects/ItemRelationships.h"
#include "Velmor/subjects/ItemsList.h"
#include "Velmor/subjects/ItemsSort.h"
#include "Velmor/subjects/ObjectLinks.h"
#include "Velmor/subjects/Orders.h"
#include "engine/Bitmap.h"
#include "platform/com/Unknown.h"
#include "platform/storage/Storage.h"
#include "platform/ui/CommandTarget.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CTheDocumentTestAccess;
class JobImages;
class SearchPathList;
class IEditImageWait;
namespace storage {
class SafeSave;
}

class DefaultDetailSetup;

// Its command map holds its own File commands and those the subsystems
// register at start-up (DocumentCommands.h), each with its update rule.
class CTheDocument : public EventSource, public InfoSourceDocument, public ui::CCmdTarget
{
public:
    CTheDocument();
    ~CTheDocument() override;
    CTheDocument(const CTheDocument&) = delete;
    CTheDocument& operator=(const CTheDocument&) = delete;

    // --- state
    bool IsOpen() const { return m_IsOpen; }
    bool IsReadOnly() const { return m_IsReadOnly; }
    bool IsBusy() const { return m_IsBusy; }
    void SetBusy(bool busy) { m_IsBusy = busy; }
    bool IsModified() const { return m_Modified; }
    void SetModifiedFlag(bool modified = true) { m_Modified = modified; }
    bool HasIndexedImages() const { return m_IndexedImages; }
    bool IsPrimaryImageFirst() const { return m_PrimaryImageFirst; }
    std::int32_t GetFreezeCount() const { return m_FreezeCount; }

    const std::string& GetJobPath() const { return m_JobPath; }
    const std::string& GetTempPath() const { return m_TempPath; }
    // Empty without a job; in "FileOnNew" mode the job path as it is; else
    // the job path or "<untitled>".
    std::string GetDisplayName() const;
    // The job file's name without folder and extension, or "<untitled>".
    std::string GetJobTitle() const;

    const std::string& GetTemplateFolder() const { return m_TemplateFolder; }
    // Fires TemplateFolderEvent when the text differs (with case).
    void SetTemplateFolder(const std::string& folder);
    const AspectRatios& GetAspectRatios() const { return m_AspectRatios; }

    const GUID& GetJobId() const { return m_JobId; }
    std::uint32_t GetOpenCounter() const { return m_OpenCounter; }
    const std::string& GetHeaderText() const { return m_HeaderText; }
    const UsageRecord& GetFirstUsage() const { return m_FirstUsage; }
    const UsageRecord& GetLatestUsage() const { return m_LatestUsage; }
    const std::string& GetWorkspaceCode() const { return m_WorkspaceCode; }
    std::uint32_t GetFinalImageBudget() const { return m_FinalImageBudget; }
    std::uint32_t GetDraftImageBudget() const { return m_DraftImageBudget; }

    // Announces a change another subsystem made to the job.
    void FireDocumentEvent(const Event& event) { Fire(event); }

    // The images' part of the job (JobImages.h).
    JobImages& Images() { return *m_JobImages; }
    const JobImages& Images() const { return *m_JobImages; }

    // Freezing: the counter of file operations in progress.
    void FreezeJob();
    class JobFreezeGuard
    {
    public:
        JobFreezeGuard(CTheDocument& document, bool freeze);
        ~JobFreezeGuard();
        JobFreezeGuard(const JobFreezeGuard&) = delete;
        JobFreezeGuard& operator=(const JobFreezeGuard&) = delete;

    private:
        CTheDocument& m_Document;
        bool m_Froze;
    };

    // --- the job file
    // Takes the root storage of an opened or created job file: the job is
    // open from now on. The file operations call it before ReadJobFile.
    void AttachJob(ComPtr<IStorage> root, const std::string& jobPath, bool readOnly,
                   const std::string& tempPath = {});
    // Gives the job a new identity: a new identifier and an open counter of 1.
    void NewJobIdentity();
    void IncrementOpenCounter() { ++m_OpenCounter; }
    IStorage* GetRootStorage() const { return m_RootStorage.get(); }

    // Reads every element of the attached file into the emptied document.
    // Failures come as CMyException E_FILE_INVALID with the text of string
    // 572 (followed by what is wrong, where the reader says) or 573; other
    // exceptions pass unchanged. What reading may take from memory is bounded
    // by the file's size (mzr::ReadBudget). The caller clears the job.
    void ReadJobFile();
    // AttachJob, then ReadJobFile; any failure clears the job and passes on.
    void LoadJob(ComPtr<IStorage> root, const std::string& jobPath, bool readOnly);
    // Writes every element and commits the root storage.
    void WriteJobFile();
    // Empties the document and releases the file uncommitted; fires nothing.
    void ClearJob();

    // The read and write steps in their order, by element name.
    static std::vector<std::string> ReadOrder();
    static std::vector<std::string> WriteOrder();

    // Child elements of storage (the root when null). Missing elements are
    // created only when asked and the job is writable.
    ComPtr<IStorage> OpenChildStorage(IStorage* storage, const std::string& name, bool create);
    ComPtr<IStream> OpenChildStream(IStorage* storage, const std::string& name, bool create);
    // While ReadJobFile runs: what reading the job may take from memory
    // (none otherwise).
    mzr::ReadBudget* GetReadBudget() const { return m_ReadBudget; }

    // --- file operations (DocumentFileOps.cpp). True when done, false when
    // refused (busy) or cancelled; failures throw CMyException.
    bool NewJob();
    bool NewJobFromFile(const std::string& source);
    bool OpenJob(const std::string& path, bool readOnly);
    // A document that only reads a job (the options' imports) leaves the
    // template library and the workspace list alone when it opens one.
    void SetReadsOnly(bool on) { m_ReadsOnly = on; }
    bool SaveJob();
    bool SaveJobAs();
    bool SaveModifiedPrompt();
    bool CloseJob();
    bool CloseAndCompactJob();
    // Whether path names the open job's file (the same file on disk).
    bool IsJobFile(const std::string& path) const;
    // The File menu's commands: each reports its failures in a message box
    // and then sets the main window's title (string 101, " - ", display name).
    void OnFileNew();
    void OnFileNewFrom();
    void OnFileOpen();
    void OnFileSave();
    void OnFileSaveAs();
    void OnFileClose();
    void OnFileCloseCompact();
    // Opens a job by name (recent-file list, command line); true when the
    // job is open afterwards.
    bool OpenDocumentFile(const std::string& path);
    // The main window's title; a TitleChangeEvent carries it whenever it may
    // have changed.
    std::string GetTitleText() const;

    // The text of one name position: a free text, a subject's name, or empty.
    std::string GetGroupNameEntryText(const GroupNameEntry& entry) const;

    // --- the job's colour profile (DocumentIcm.cpp): "@ICM" in
    // "@Images-Group", a 32-bit code and, for code -2, the ICC profile.
    struct JobColorProfile
    {
        enum State : std::int32_t
        {
            Unknown = 0,
            AsStored = 1,
            Changed = 2,
        };
        static constexpr std::int32_t kEmbedded = -2;
        std::int32_t state = Unknown;
        std::int32_t code = 0;
        std::string tempPath; // a profile set since the job was read
        int tempHandle = -1;
    };
    // A source of profile bytes: count is the room on entry and the bytes
    // delivered on return (0 at the end); false on failure.
    class ColorProfileStreamIn
    {
    public:
        virtual ~ColorProfileStreamIn() = default;
        virtual bool Read(std::uint8_t* buffer, std::uint32_t& count) = 0;
    };
    // A sink of profile bytes: false stops the delivery.
    class ColorProfileStreamOut
    {
    public:
        virtual ~ColorProfileStreamOut() = default;
        virtual bool Write(const std::uint8_t* buffer, std::uint32_t count) = 0;
    };
    // ColorProfileStreamIn over an open file, measured when made.
    class STREAM_IN : public ColorProfileStreamIn
    {
    public:
        explicit STREAM_IN(int handle);
        bool Read(std::uint8_t* buffer, std::uint32_t& count) override;

    private:
        int m_Handle;
        std::uint64_t m_Size = 0;
        std::uint64_t m_Read = 0;
    };
    static constexpr std::uint32_t kProfileBlock = 262144;

    const JobColorProfile& GetJobColorProfileState() const { return m_ColorProfile; }
    void LoadJobColorProfile() { ResetJobColorProfile(); }
    void ResetJobColorProfile();
    std::int32_t GetJobColorSpace();
    // True when the embedded profile went to the sink whole.
    bool ReadJobColorProfile(ColorProfileStreamOut& sink);
    bool SetJobColorSpace(std::int32_t code) { return SetJobColorSpaceAt(code, true); }
    bool SetJobColorSpaceAt(std::int32_t code, bool markModified);
    bool SetJobColorProfileFile(const std::string& path)
    {
        return SetJobColorProfileFileAt(path, true);
    }
    bool SetJobColorProfileFileAt(const std::string& path, bool markModified);
    bool CopyProfileToTempFile(ColorProfileStreamIn& source, bool markModified);
    // Gives the job the default space of the colour-management settings (the
    // ICC file for -2, else the code); the setter's result.
    bool ApplyDefaultColorSpace(bool markModified);
    // Gives a job without a colour space the default one. Silent (a new job):
    // always applies it, unmarked and without a word. Otherwise (an opened
    // job): nothing while colour management is off (0); a job with a space
    // keeps it; else the default is applied, marking a writable job modified,
    // and the user is told. When reading the job's space or applying the
    // default fails, the job gets -1 (no space, unmarked) and the user is
    // warned. The job's code afterwards; image (-1 all) is not looked at.
    std::int32_t EnsureJobColorSpace(bool silent, std::int32_t image = -1);
    // Writes "@ICM" when the profile changed since it was read.
    void SaveJobColorProfile();

    // --- groups
    void LoadGroups();
    void SaveGroups();
    void ClearGroups();
    const GroupsList& GetGroupsList() const { return m_Groups; }

    // --- details
    void LoadDetails();
    void SaveDetails();
    void ClearDetails();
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

    // The collections, to read: they change through the document's
    // operations, which announce each change.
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
    std::string GetSubjectLabel(const std::string& subject) const;
    void SetSubjectLabel(const std::string& subject, const std::string& label);
    SharedStringVector FindSubjectsByLabel(const std::string& text) const;
    const Variant& GetSubjectValue(const std::string& subject, const std::string& field) const;
    void SetSubjectValues(const std::string& subject, const DetailValues& values);
    void SetSubjectValue(const std::string& subject, const std::string& field,
                         const Variant& value);
    // "key%value": the key names a subject field or gives its 1-based number.
    void SetSubjectValueText(const std::string& subject, const std::string& assignment);
    // The field and the text value of an assignment; no field when the key
    // is unusable.
    std::pair<std::string, Variant> ParseFieldAssignment(const std::string& assignment) const;
    std::string GetSubjectMiddleName(const std::string& subject) const;
    void SetSubjectRetouch(const std::string& subject, bool retouch);
    bool GetSubjectRetouch(const std::string& subject) const;
    std::string GetSubjectImage(const std::string&) const { return {}; }

    // --- folders
    std::string AddFolder(const FolderRecord& record, const std::string& parent);
    std::string NewFolder(const std::string& parent, const std::string& name,
                          const DetailValues& values);
    // Children of a removed folder stay in the list without a parent link.
    void RemoveFolder(const std::string& folder);
    void RenameFolder(const std::string& folder, const std::string& name);
    void SetFolderValues(const std::string& folder, const DetailValues& values);
    // Refuses no cycle: callers ask CanMoveFolder first.
    void MoveFolder(const std::string& folder, const std::string& parent);
    bool CanMoveFolder(const std::string& folder, const std::string& parent) const;
    SharedStringVector GetAllFolders() const;
    SharedStringVector GetChildFolders(const std::string& folder) const;
    const Variant& GetFolderValue(const std::string& folder, const std::string& field) const;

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
    // Answers the sort keys of kind 256 and above: (a, b, kind - 256, name).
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

    // --- group operations (unknown groups raise E_INVALIDARG before any
    // change; the setters fire also when nothing changed)
    SharedStringVector GetGroups() const { return m_Groups.GetIds(); }
    const Group& GetGroup(const std::string& group) const { return m_Groups.GetGroup(group); }
    // A new empty group for the folder; the folder's former groups stay
    // in the list without a folder.
    std::string AddGroup(const std::string& folder, const GroupCopies& copies,
                         const GroupImages& images);
    void RemoveGroup(const std::string& group);
    // The group's folder when it exists, else empty.
    std::string GetGroupFolder(const std::string& group) const;
    // The only group linked to the folder; empty when none or several are.
    std::string GetFolderGroup(const std::string& folder) const;
    bool FolderHasGroup(const std::string& folder) const { return !GetFolderGroup(folder).empty(); }
    std::string GetGroupFolderName(const std::string& group) const;
    // The folder names from the top down, joined by ", ".
    std::string GetGroupFolderPath(const std::string& group) const;
    void SetGroupImages(const std::string& group, const GroupImages& images);
    void SetGroupNames(const std::string& group, const GroupNames& names);
    void SetGroupCopies(const std::string& group, const GroupCopies& copies);
    void SetGroupDesign(const std::string& group, const std::string& design);
    SharedStringVector GetGroupsWithImage(const std::string& image) const
    {
        return m_Groups.GetGroupsWithImage(image);
    }
    void RemoveImageFromGroups(const std::string& image);
    // Prints of one group: per subject, and the prints tied to no subject.
    struct GroupCopyCounts
    {
        std::map<std::string, std::int32_t> subjects;
        std::int32_t other = 0;
    };
    std::int32_t CountGroupCopies(const std::string& group, GroupCopyCounts* counts = nullptr);

    // --- notes and orders
    void LoadNotes();
    void SaveNotes();
    void ClearNotes();
    std::string GetNotes() const { return m_Notes; }
    void SetNotes(const std::string& text);
    // ID_NOTES: the notes in the program hooks' editor; OK stores them (and
    // marks the job modified even when they did not change).
    void OnNotes();
    bool AreNotesChanged() const { return m_NotesChanged; }
    void LoadOrders();
    void ClearOrders() { m_Orders.RemoveAll(); }
    const COrders& GetOrders() const { return m_Orders; }
    std::int32_t GetOrderedCopies(const std::string& subject) const;

    // --- properties and print
    // The properties as the dialog edits them: budgets in KiB.
    struct Properties
    {
        std::uint32_t finalBudgetKiB = 0;
        std::uint32_t draftBudgetKiB = 0;
    };
    Properties GetProperties() const;
    // Stores the budgets (KiB times 1024), fires PropertiesChangeEvent and
    // marks the job modified.
    void ApplyProperties(const Properties& properties);
    // ID_FILE_PROPERTIES: the budgets in the program hooks' sheet, applied
    // on OK.
    void OnProperties();
    void SetAspectRatios(const AspectRatios& ratios);
    // The aspect ratios new jobs take: loaded from the profile on the first
    // call that succeeds (a failed load is tried again on the next call).
    static const AspectRatios& GetDefaultAspectRatios();
    // Copies ratios as the default and stores them in the profile; false
    // when the profile could not be written.
    static bool SetDefaultAspectRatios(const AspectRatios& ratios);
    // The aspect-ratio dialog on the job's guides; OK fires
    // AspectRatiosChangeEvent and marks the job modified. True after OK.
    bool EditAspectRatios();
    // The aspect-ratio dialog on the program's defaults; OK stores them in
    // the profile and answers whether that worked, Cancel answers false.
    static bool EditDefaultAspectRatios();
    // A print run ended.
    void AfterPrint();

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
    bool ResolveDetailValue(const DetailsData& details, const std::string& key, bool namesOnly,
                            Variant& out, int mode, int option) override;
    bool LookupValue(const std::string* qualifier, const std::string& key, bool namesOnly,
                     Variant& out, int mode, int option) override;

    // The job's own fields: "date" and "time" with an offset in days or
    // seconds ("date(7)"), and the file name in its forms. kind 0 only.
    bool GetDateTimeValue(const std::string& token, Variant& out) const;
    bool GetFileNameValue(const std::string& token, Variant& out) const;

private:
    // Tests build a job's state straight into the lists.
    friend class CTheDocumentTestAccess;

    void ReadHeader();
    void ReadUsage();
    void ReadAttributes();
    void WriteHeader();
    void WriteUsage();
    void WriteAttributes();
    std::string SubjectNameOfKind(const std::string& subject, std::int32_t kind) const;

    // One step of reading or writing the whole file: an operation of the
    // document or of its images' part. A step without either belongs to a
    // collection this document does not hold yet: its element stays in the
    // file as it is.
    struct FileStep
    {
        const char* element;
        void (CTheDocument::*run)();
        void (JobImages::*images)() = nullptr;
    };
    static const std::vector<FileStep>& ReadSteps();
    static const std::vector<FileStep>& WriteSteps();
    void CommitRoot();
    void ConvertOldGroups();

    void UpdateTitle();
    // Runs a File command's steps (false: stopped early) reporting failures;
    // sets the title unless the steps stopped.
    void RunFileCommand(const std::function<bool()>& steps);
    // The command map (DocumentCommands.cpp).
    void BuildCommandMap();
    void AfterOpen(const std::string& path);
    bool ChooseNewJobTarget(std::string& target, int line);
    void AddToRecentFiles(const std::string& path);
    // Opens and reads file as the job at path (the file a new job copied from
    // another is read from before it takes its place at path).
    bool OpenJobFile(const std::string& file, bool readOnly, const std::string& path);
    // The template library after an open: the job's workspace's folders
    // when it has its own, else the job's templates folder; a workspace code
    // the list does not hold is told once and kept.
    void PointLibraryAtJobTemplates(const std::string& templatesFolder);

    std::string m_JobPath;
    std::string m_TempPath;
    GUID m_JobId;
    std::string m_HeaderText;
    UsageRecord m_FirstUsage;
    UsageRecord m_LatestUsage;
    std::uint32_t m_OpenCounter = 0;
    bool m_IsOpen = false;
    bool m_IsReadOnly = false;
    bool m_ReadsOnly = false;
    std::int32_t m_FreezeCount = 0;
    ComPtr<IStorage> m_RootStorage;
    // While ReadJobFile runs: what reading the job may take from memory.
    mzr::ReadBudget* m_ReadBudget = nullptr;
    bool m_IsBusy = false;
    bool m_Modified = false;
    JobColorProfile m_ColorProfile;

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

    COrders m_Orders;
    GroupsList m_Groups;
    std::string m_Notes;
    bool m_NotesChanged = false;

    std::string m_WorkspaceCode;
    std::string m_AttributeText2;
    std::string m_AttributeText3;
    std::string m_TemplateFolder;
    bool m_IndexedImages = false;
    bool m_PrimaryImageFirst = false;
    std::uint32_t m_FinalImageBudget = 0;
    std::uint32_t m_DraftImageBudget = 0;
    std::unique_ptr<JobImages> m_JobImages;
    AspectRatios m_AspectRatios;
};

// Whether storage holds the child element: it opens for reading.
bool StorageExists(IStorage* storage, const std::string& name);
bool StreamExists(IStorage* storage, const std::string& name);
// DestroyElement of the named element; S_FALSE without a storage.
HRESULT DestroyStorageElement(IStorage* storage, const std::string& name);

// A follower of the document: attached to its event source for its lifetime.
class CTheDocumentUser : public EventSink
{
public:
    explicit CTheDocumentUser(CTheDocument* document);
    ~CTheDocumentUser() override;

    CTheDocument* GetDocument() const { return m_Document; }

private:
    CTheDocument* m_Document;
};
