#pragma once
// The job document: the one object that holds the open job, owns its
// collections and its job file (a compound file kept open in transacted mode),
// and announces every change of the job through its event source.
#include "Archive.h"
#include "AspectRatios.h"
#include "EventSource.h"
#include "Velmor/document/UsageRecord.h"
#include "Velmor/groups/GroupsList.h"
#include "Velmor/subjects/DetailsValues.h"
#include "Velmor/subjects/Orders.h"
#include "platform/com/Unknown.h"
#include "platform/storage/Storage.h"
#include "platform/ui/CommandTarget.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CTheDocumentTestAccess;
class JobImages;
class JobSubjects;

// Its command map holds its own File commands and those the subsystems
// register at start-up (DocumentCommands.h), each with its update rule.
class CTheDocument : public EventSource, public ui::CCmdTarget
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

    // The subjects' part of the job (JobSubjects.h): details, subjects,
    // folders, their lookups and sort.
    JobSubjects& Subjects() { return *m_JobSubjects; }
    const JobSubjects& Subjects() const { return *m_JobSubjects; }
    // The images' part of the job (JobImages.h).
    JobImages& Images() { return *m_JobImages; }
    const JobImages& Images() const { return *m_JobImages; }

    // Freezing: the counter of file operations in progress. A command that
    // closes the job holds it frozen from its first question on.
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
    // Writes every element and commits the root storage. Only an end that
    // keeps the job gives keptWhole (whether the job goes in whole): the file
    // then carries the mark of a kept job (keptjobs::Mark); every other write
    // takes it out.
    void WriteJobFile(std::optional<bool> keptWhole = std::nullopt);
    // The mark of a kept job written into the root storage, or taken out
    // without keptWhole; uncommitted.
    void MarkKeptJob(std::optional<bool> keptWhole);
    // Empties the document and releases the file uncommitted; fires nothing.
    void ClearJob();

    // Child elements of storage (the root when null). Missing elements are
    // created only when asked and the job is writable.
    ComPtr<IStorage> OpenChildStorage(IStorage* storage, const std::string& name, bool create);
    ComPtr<IStream> OpenChildStream(IStorage* storage, const std::string& name, bool create);
    // While ReadJobFile runs: what reading the job may take from memory
    // (none otherwise).
    mzr::ReadBudget* GetReadBudget() { return m_ReadBudget; }

    // --- file operations (DocumentFileOps.cpp). True when done, false when
    // refused (busy) or cancelled; failures throw CMyException.
    bool NewJob();
    bool NewJobFromFile(const std::string& source);
    bool OpenJob(const std::string& path, bool readOnly);
    // A job read whole into a document of its own, as the open reads it
    // (read-write with the read-only fall-back, or read-only when asked):
    // throws what opening file as a job would (a file missing, unreadable, no
    // job or damaged, in use by another program), naming the file, without
    // touching this document. Every road that closes the open job to open
    // another reads the other first, then closes the open job and takes the
    // read one (OpenReadJob): the job is read once.
    static std::unique_ptr<CTheDocument> ReadJobApart(const std::string& file, bool readOnly);
    // Closes the open job and opens in its place the job read holds (read
    // from path by ReadJobApart); false when busy or the close was refused,
    // the open job then as it was.
    bool OpenReadJob(CTheDocument& read, const std::string& path);
    // A document that only reads a job (the options' imports) leaves the
    // template library and the workspace list alone when it opens one.
    void SetReadsOnly(bool on) { m_ReadsOnly = on; }
    bool SaveJob();
    bool SaveJobAs();
    // Called by Save as once it has seen whether a file stands at the chosen
    // name, before it writes there (none: nothing); for tests.
    static void SetSaveAsTargetSeenHookForTests(std::function<void(const std::string&)> hook);
    bool SaveModifiedPrompt();
    // Pictures taken in that wait to go into the job (PicturesWaitingEvent)
    // are left behind by closing the job, and are not in a file saved now:
    // the user is asked first (saving: whether to save without them). True
    // when none wait or the user goes on.
    bool AskLeavingWaitingPictures(bool saving);
    // Before the job is closed: whether to save its changes (when saveFirst),
    // then whether to leave the pictures that still wait (a Save as there
    // may have taken them in). True when the close may go on.
    bool AskBeforeClosing(bool saveFirst = true);
    bool CloseJob();
    bool CloseAndCompactJob();
    // At an end that asks no one (a request to end from outside): a job with
    // changes and a file it may write is saved there. A new job, a read-only
    // job, and a job whose save failed, with changes, are kept in a new file
    // of folder, named "<title> kept <date> <time>.hvj" (" (2)" and on before
    // ".hvj" when that name is taken; a title too long for a file name is
    // cut), and closed; the job's own file stays as it was (or as the failed
    // save left it). Gives the file the job is in: the kept file, or the file
    // the job was written into, left where it is, when the move failed; empty
    // when there was nothing to keep or it could not be written. *whole, when
    // given, tells whether the job's last changes could be written into that
    // file. Never throws.
    std::string KeepJobAtEnd(const std::string& folder, bool* whole = nullptr);
    // "Kept jobs" in the program's folder of the user's data; empty when there
    // is none.
    static std::string KeptJobsFolder();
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

    // --- the job's colour profile (DocumentIcm.cpp): "@ICM" in
    // "@Images-Group", a 32-bit code and, for kColorSpaceProfile, the ICC profile.
    struct JobColorProfile
    {
        enum State : std::int32_t
        {
            Unknown = 0,
            AsStored = 1,
            Changed = 2,
        };
        std::int32_t state = Unknown;
        std::int32_t code = 0;
        std::string tempPath; // the profile, as read with the job or set since
        int tempHandle = -1;
        bool sessionOnly = false; // a space for this session, never written
        bool onlyInFile = false;  // the file holds a space memory could not take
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
    // Reads the stored space, the profile into a temporary file; one that
    // cannot be read now stays in the file alone (JobColorProfileOnlyInFile).
    void LoadJobColorProfile();
    bool JobColorProfileOnlyInFile() const { return m_ColorProfile.onlyInFile; }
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
    // The job's space for this session only: a later save leaves the stored
    // one as it is (ColorSpacePolicy.h gives it when the default fails).
    void SetSessionJobColorSpace(std::int32_t code);
    // Writes "@ICM" when the space changed since it was read, and into a job
    // file that has none (the job written from memory into a new file).
    void SaveJobColorProfile();
    void WriteJobColorProfile(IStorage* images);

    // --- groups
    void LoadGroups();
    void SaveGroups();
    void ClearGroups();
    const GroupsList& GetGroupsList() const { return m_Groups; }

    // --- group operations (unknown groups raise E_INVALIDARG before any
    // change; the setters fire also when nothing changed)
    SharedStringVector GetGroups() const { return m_Groups.GetIds(); }
    const Group& GetGroup(const std::string& group) const { return m_Groups.GetGroup(group); }
    // A new empty group for the folder; the folder's former groups stay
    // in the list without a folder.
    std::string AddGroup(const std::string& folder, const GroupCopies& copies,
                         const GroupImages& images);
    void RemoveGroup(const std::string& group);
    void SetGroupImages(const std::string& group, const GroupImages& images);
    void SetGroupNames(const std::string& group, const GroupNames& names);
    void SetGroupCopies(const std::string& group, const GroupCopies& copies);
    void SetGroupDesign(const std::string& group, const std::string& design);
    SharedStringVector GetGroupsWithImage(const std::string& image) const
    {
        return m_Groups.GetGroupsWithImage(image);
    }
    void RemoveImageFromGroups(const std::string& image);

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
    // The orders and the root elements this program does not know, as the
    // job's file holds them, are kept in memory at the open, so that a job
    // written from memory into a new file takes them along byte for byte.
    // What could not be kept (too large, unreadable) is named here: in words
    // for the user, the orders first.
    std::vector<std::string> ElementsOnlyInFile() const;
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
    // marks the job modified. A budget above kMaxImageBudgetKiB raises
    // E_INVALIDARG and changes nothing.
    void ApplyProperties(const Properties& properties);
    // ID_FILE_PROPERTIES: the budgets in the program hooks' sheet, applied
    // on OK.
    void OnProperties();
    void SetAspectRatios(const AspectRatios& ratios);
    // The aspect-ratio dialog on the job's guides; OK fires
    // AspectRatiosChangeEvent and marks the job modified. True after OK.
    bool EditAspectRatios();

    // The job's own answers to the sources of subjects and folders, which
    // ask them through Subjects(): a token over one object's details (mode
    // kLookupText its text, kLookupGraphic the job graphic its value names),
    // and the date, time, file name and job graphics.
    bool ResolveDetailValue(const DetailsData& details, const std::string& key, bool namesOnly,
                            Variant& out, int mode, int option);
    bool LookupValue(const std::string* qualifier, const std::string& key, bool namesOnly,
                     Variant& out, int mode, int option);

private:
    // Tests build a job's state straight into the lists.
    friend class CTheDocumentTestAccess;

    void ReadHeader();
    void ReadUsage();
    void ReadAttributes();
    void WriteHeader();
    void WriteUsage();
    void WriteAttributes();

    // One step of reading or writing the whole file: an operation of the
    // document or of its images' part. A step without either belongs to a
    // collection this document does not hold yet: its element stays in the
    // file as it is.
    struct FileStep
    {
        const char* element;
        std::function<void(CTheDocument&)> run;
    };
    static const std::vector<FileStep>& ReadSteps();
    static const std::vector<FileStep>& WriteSteps();
    friend std::vector<std::string> ReadOrder();
    friend std::vector<std::string> WriteOrder();
    void CommitRoot();
    void ConvertOldGroups();
    void KeepElementsOfFile();
    // Writes the kept elements that the job's storage does not hold.
    void WriteKeptElements();

    void UpdateTitle();
    // Runs a File command's steps (false: stopped early) reporting failures;
    // sets the title unless the steps stopped.
    void RunFileCommand(const std::function<bool()>& steps);
    // The command map (DocumentCommands.cpp).
    void BuildCommandMap();
    void AfterOpen(const std::string& path);
    bool ChooseNewJobTarget(std::string& target, int line);
    void AddToRecentFiles(const std::string& path);
    // Save as into chosen, after the dialog.
    bool SaveJobIn(const std::string& chosen);
    // Whether the job's path still names the file the job has open (by its
    // device and inode), noted when the job was opened or saved there, and
    // whether that file still holds the job as it was opened or last saved:
    // another program may have written another file over it in place.
    enum class JobFileNow
    {
        Same,
        Gone,
        Other,
        Overwritten
    };
    JobFileNow JobFileAtPath() const;
    void NoteJobFile(const std::string& file);
    // Whether another file has been written over the file of the open job in
    // place: its sectors hold another's, and only what the job holds in memory
    // is left of it.
    bool IsJobFileOverwritten() const;
    // Tells the user that another file was written over the job's file, naming
    // the pictures that were only there; Save as asks for a name then.
    void TellJobFileOverwritten();
    // Opens and reads file as the job at path (the file a new job copied from
    // another is read from before it takes its place at path).
    bool OpenJobFile(const std::string& file, bool readOnly, const std::string& path);
    // Exchanges everything the job's file gave this document with what it
    // gave read (the storage, the job's parts, its attributes).
    void SwapJob(CTheDocument& read);
    // The rest of an open once file has been read as the job at path.
    void AfterJobRead(const std::string& file, const std::string& path,
                      const std::string& oldTemplateFolder);
    // The template library after an open: the job's workspace's folders
    // when it has its own, else the job's templates folder; a workspace code
    // the list does not hold is told once and kept.
    void PointLibraryAtJobTemplates(const std::string& templatesFolder);

    std::string m_JobPath;
    std::string m_TempPath;
    // The device and inode of the job's file; none until it is known.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> m_JobFileId;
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

    std::unique_ptr<JobSubjects> m_JobSubjects;

    COrders m_Orders;
    // The kept elements in a compound file in memory; the names of those that
    // could not be kept.
    ComPtr<IStorage> m_KeptElements;
    std::vector<std::string> m_ElementsNotKept;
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

// The job file's read and write steps in their order, by element name.
std::vector<std::string> ReadOrder();
std::vector<std::string> WriteOrder();

// Whether storage holds the child element: it opens for reading.
bool StorageExists(IStorage* storage, const std::string& name);
bool StreamExists(IStorage* storage, const std::string& name);
// The bytes the elements of storage take, by its directory alone (no stream
// is read); none when it cannot be listed.
std::optional<std::uint64_t> StoredBytes(IStorage* storage);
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
