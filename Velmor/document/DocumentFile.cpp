// The job file: its root elements, the fixed orders of reading and writing
// them, the child-element operations every collection uses, and the mapping
// of reading failures to the two messages the user sees.
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"

#include "Velmor/document/JobImages.h"

#include "ArchiveValues.h"
#include "Velmor/document/DocumentStrings.h"
#include "Velmor/shell/BusyScope.h"
#include "Velmor/shell/KeptJobsRecord.h"
#include "Velmor/subjects/SubjectsErrors.h"
#include "platform/storage/MemoryFileIo.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUuid>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Reads and writes the whole job file, a compound file whose root holds a stream or storage for
// each part of the job. LoadJob attaches the root and runs ReadSteps in order; WriteJobFile runs
// WriteSteps, which end with the commit. Steps are members of the document or, through OnImages
// and OnSubjects, of its images and subjects. Root elements no step knows are copied into memory
// after reading, together with the orders, and put back just before the commit where the file
// lacks them. While reading, the parts share one budget, and archive failures become the errors
// the user sees.
constexpr char kHeaderMagic[6] = {'@', 'h', 'v', 'j', '@', '\0'};
constexpr std::uint16_t kHeaderVersion = 0x0100;
// Shared by "@Usage" and "@Notes".
constexpr std::uint16_t kRecordVersion = 0x0100;
// The header's check value: readers ignore it.
constexpr std::uint16_t kHeaderCheck = 0;
// Lies in the low byte of the "@Attributes" version word, so it does not disturb the major
// version: 0x0300 with the bit is 0x0301, still major 3.
constexpr std::uint8_t kPrimaryImageFirstBit = 0x01;

// The text of textId, then the sentence that says what is wrong, if any.
[[noreturn]] void ThrowFileInvalid(UINT textId, const std::string& detail = {})
{
    const std::string text = LoadString(textId) + (detail.empty() ? "" : " " + detail);
    throw CMyException::CMyExceptionFromText(E_FILE_INVALID, text.c_str());
}

} // namespace

// Tries to open the storage and lets it go at once. Any failure answers false, not just a missing
// element, and so does a stream of that name.
bool StorageExists(IStorage* storage, const std::string& name)
{
    ComPtr<IStorage> child;
    return storage &&
           SUCCEEDED(storage->OpenStorage(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr,
                                          0, child.put()));
}

// The probe is released on return; held longer, its exclusive access would stand in the way of the
// open that usually follows.
bool StreamExists(IStorage* storage, const std::string& name)
{
    ComPtr<IStream> child;
    return storage && SUCCEEDED(storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                                    0, child.put()));
}

// No storage means nothing to destroy: S_FALSE is a success code, so a caller testing with FAILED
// goes on.
HRESULT DestroyStorageElement(IStorage* storage, const std::string& name)
{
    if (!storage)
        return S_FALSE;
    return storage->DestroyElement(name);
}

// Opens a child for the access the job allows; a null parent means the root. Failures are thrown,
// so the result is never null. With create set, a missing child is made, except in a read-only
// job, where it stays an error.
ComPtr<IStorage> CTheDocument::OpenChildStorage(IStorage* storage, const std::string& name,
                                                bool create)
{
    if (!storage)
        storage = m_RootStorage.get();
    if (!storage)
        throw CMyException(E_POINTER, "hr", "DocumentFile", 2034);
    const DWORD access = m_IsReadOnly ? STGM_READ : STGM_READWRITE;
    ComPtr<IStorage> child;
    HRESULT hr =
        storage->OpenStorage(name, nullptr, access | STGM_SHARE_EXCLUSIVE, nullptr, 0, child.put());
    // Creation answers one error alone. STGM_CREATE replaces an element of that name, so using it
    // after another failure could wipe data that is there but could not be opened.
    if (hr == STG_E_FILENOTFOUND && create && !m_IsReadOnly)
        hr = storage->CreateStorage(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                    child.put());
    if (FAILED(hr))
        THROW_MY_EXCEPTION_AT(hr, "DocumentFile", 2034);
    return child;
}

// The stream counterpart of OpenChildStorage. An existing stream comes back with its old contents,
// which is why the writers seek to 0 and most cut the stream after the last value.
ComPtr<IStream> CTheDocument::OpenChildStream(IStorage* storage, const std::string& name,
                                              bool create)
{
    if (!storage)
        storage = m_RootStorage.get();
    if (!storage)
        throw CMyException(E_POINTER, "hr", "DocumentFile", 2057);
    const DWORD access = m_IsReadOnly ? STGM_READ : STGM_READWRITE;
    ComPtr<IStream> child;
    HRESULT hr = storage->OpenStream(name, nullptr, access | STGM_SHARE_EXCLUSIVE, 0, child.put());
    if (hr == STG_E_FILENOTFOUND && create && !m_IsReadOnly)
        hr = storage->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                   child.put());
    if (FAILED(hr))
        THROW_MY_EXCEPTION_AT(hr, "DocumentFile", 2057);
    return child;
}

// Takes over the root and says where it lives. With a temporary path the job has no path of its
// own, even if one is given; ReadJobFile then measures the temporary file and ClearJob deletes it.
// Nothing is read here.
void CTheDocument::AttachJob(ComPtr<IStorage> root, const std::string& jobPath, bool readOnly,
                             const std::string& tempPath)
{
    m_RootStorage = std::move(root);
    m_JobPath = tempPath.empty() ? jobPath : std::string();
    m_TempPath = tempPath;
    m_JobFileId.reset();
    m_IsReadOnly = readOnly;
    m_IsOpen = true;
}

// Gives the job a fresh random identifier and starts its counter at 1; both go to the file with
// WriteHeader.
void CTheDocument::NewJobIdentity()
{
    const QUuid id = QUuid::createUuid();
    m_JobId.Data1 = id.data1;
    m_JobId.Data2 = id.data2;
    m_JobId.Data3 = id.data3;
    std::memcpy(m_JobId.Data4.data(), id.data4, m_JobId.Data4.size());
    m_OpenCounter = 1;
}

// --- the order of the whole file

namespace {

// The steps of the job's parts, run on the document's part.
std::function<void(CTheDocument&)> OnImages(void (JobImages::*step)())
{
    // The images are looked up when the step runs, not when it is made. That lets one static list
    // of steps serve every document.
    return [step](CTheDocument& doc) { (doc.Images().*step)(); };
}

std::function<void(CTheDocument&)> OnSubjects(void (JobSubjects::*step)())
{
    return [step](CTheDocument& doc) { (doc.Subjects().*step)(); };
}

} // namespace

// Built once and shared. The order matters: LoadDetails drops links to images it cannot find, so
// "@Images-Group" must come before it.
const std::vector<CTheDocument::FileStep>& CTheDocument::ReadSteps()
{
    // The names also tell KeepElementsOfFile which root elements are the program's own. An element
    // that is written but not named here would be taken for a foreign one and kept in memory as
    // well.
    static const std::vector<FileStep> steps{
        {"@Header", &CTheDocument::ReadHeader},
        {"@Usage", &CTheDocument::ReadUsage},
        {"@Attributes", &CTheDocument::ReadAttributes},
        {"@Images-Group", OnImages(&JobImages::LoadImages)},
        {"@Details", OnSubjects(&JobSubjects::LoadDetails)},
        {"@Notes", &CTheDocument::LoadNotes},
        {"@Graphics", OnImages(&JobImages::LoadGraphics)},
        {"@Masks", OnImages(&JobImages::LoadMasks)},
        {"@Backgrounds", OnImages(&JobImages::LoadBackgrounds)},
        {"@Orders", &CTheDocument::LoadOrders},
        {"#Group", &CTheDocument::LoadGroups},
        {"@ICM", &CTheDocument::LoadJobColorProfile}, // forgets; read on demand
    };
    return steps;
}

// Has no "@Orders", which are not the program's to write. "Commit" is no element but the name
// WriteJobFile looks for to add the kept elements and the mark; it must stay last, as what is
// written after it would not be committed.
const std::vector<CTheDocument::FileStep>& CTheDocument::WriteSteps()
{
    static const std::vector<FileStep> steps{
        {"@Header", &CTheDocument::WriteHeader},
        {"@Usage", &CTheDocument::WriteUsage},
        {"@Attributes", &CTheDocument::WriteAttributes},
        {"@Images-Group", OnImages(&JobImages::SaveImagesList)},
        {"@Details", OnSubjects(&JobSubjects::SaveDetails)},
        {"@Notes", &CTheDocument::SaveNotes},
        {"@Graphics", OnImages(&JobImages::SaveGraphics)},
        {"@Masks", OnImages(&JobImages::SaveMasks)},
        {"@Backgrounds", OnImages(&JobImages::SaveBackgrounds)},
        {"#Group", &CTheDocument::SaveGroups},
        {"@ICM", &CTheDocument::SaveJobColorProfile},
        {"Commit", &CTheDocument::CommitRoot},
    };
    return steps;
}

namespace {

std::vector<std::string> StepNames(const auto& steps)
{
    std::vector<std::string> names;
    for (const auto& step : steps)
        names.push_back(step.element);
    return names;
}

} // namespace

std::vector<std::string> ReadOrder()
{
    return StepNames(CTheDocument::ReadSteps());
}

// The last name is "Commit", which is a step and not an element of the file.
std::vector<std::string> WriteOrder()
{
    return StepNames(CTheDocument::WriteSteps());
}

// Everything read is charged to one budget for the whole file, so that what
// the job takes from memory stays in proportion to the file's size.
void CTheDocument::ReadJobFile()
{
    // A job in a temporary file is measured by that file, since AttachJob leaves its own path
    // empty.
    const std::string& path = m_TempPath.empty() ? m_JobPath : m_TempPath;
    mzr::ReadBudget budget =
        mzr::ReadBudget::ForInputOf(std::uint64_t(QFileInfo(QString::fromStdString(path)).size()));
    // Points to a local object, so it is valid during this call alone. The guard below takes it
    // back on an exception too; otherwise later readers would charge a budget that is gone.
    m_ReadBudget = &budget;
    const auto forget = qScopeGuard([this] { m_ReadBudget = nullptr; });
    try {
        for (const FileStep& step : ReadSteps()) {
            if (step.run)
                step.run(*this);
        }
        // Runs after the steps, so the copies get what the job's own parts have left of the
        // budget.
        KeepElementsOfFile();
        Images().NoteGraphicFieldValues();
    } catch (const mzr::TArchiveException& e) {
        // An unknown schema is reported as a file from a newer program, other archive failures as
        // an invalid file with their detail. Exceptions of other types, such as a storage error
        // from OpenChildStream, pass through unchanged.
        if (e.GetKind() == mzr::TArchiveException::BadSchema)
            ThrowFileInvalid(IDS_FILE_NEWER);
        ThrowFileInvalid(IDS_FILE_INVALID, e.GetDetail());
    }
}

// Attaches the root and reads the job from it. If reading fails, the document ends up closed and
// empty and the exception goes on to the caller; what it held before is not brought back, as
// AttachJob has already replaced the root.
void CTheDocument::LoadJob(ComPtr<IStorage> root, const std::string& jobPath, bool readOnly)
{
    AttachJob(std::move(root), jobPath, readOnly);
    try {
        ReadJobFile();
    } catch (...) {
        ClearJob();
        throw;
    }
    // Set after the last step, so that nothing done while reading leaves the job marked as
    // changed.
    m_Modified = false;
}

// What the job marks as changed since its file last took it stays so until a
// write is committed: a write that fails (its file then dropped, or taken
// back to its last commit) leaves the next write to write those parts again.
void CTheDocument::WriteJobFile(std::optional<bool> keptWhole)
{
    // Remembered before the first step, because a step may alter them before a later one fails.
    const bool notesChanged = m_NotesChanged;
    const std::int32_t profileState = m_ColorProfile.state;
    try {
        // Comes before the steps so that SaveGraphics sees what is left after the purge.
        Images().PurgeUnusedGraphics();
        for (const FileStep& step : WriteSteps()) {
            // The kept elements and the mark must be in the root before it is committed, or they
            // would not belong to this state of the file. Their failure stops the write before the
            // commit.
            if (std::string_view(step.element) == "Commit") {
                WriteKeptElements();
                MarkKeptJob(keptWhole);
            }
            if (step.run)
                step.run(*this);
            CBusyScope::Progress();
        }
    } catch (...) {
        m_NotesChanged = notesChanged;
        m_ColorProfile.state = profileState;
        throw;
    }
    // Reached only when the commit has succeeded.
    m_NotesChanged = false;
}

// With a value, the file is marked as a kept job, whole or not; without one, a mark from earlier
// is removed. An ordinary save into a file that was once a kept copy thus takes the mark away.
void CTheDocument::MarkKeptJob(std::optional<bool> keptWhole)
{
    const HRESULT hr = keptWhole
                           ? keptjobs::WriteMark(m_RootStorage.get(), keptjobs::MarkNow(*keptWhole))
                           : keptjobs::DropMark(m_RootStorage.get());
    if (FAILED(hr))
        THROW_MY_EXCEPTION_AT(hr, "DocumentFile", 1944);
}

// Makes what the steps before it wrote count together. A failure is thrown, and WriteJobFile then
// restores the change marks.
void CTheDocument::CommitRoot()
{
    const HRESULT hr = m_RootStorage->Commit(STGC_DEFAULT);
    if (FAILED(hr))
        THROW_MY_EXCEPTION_AT(hr, "DocumentFile", 1945);
}

// Brings the document to the state without a job. A file at m_JobPath is left alone, while a
// temporary file belongs to the document and is deleted.
void CTheDocument::ClearJob()
{
    Images().ClearImages();
    ResetJobColorProfile();
    Subjects().ClearDetails();
    ClearNotes();
    ClearOrders();
    m_KeptElements.reset();
    m_ElementsNotKept.clear();
    ClearGroups();
    Images().ClearGraphics();
    Images().ClearMasks();
    Images().ClearBackgrounds();
    // Released before the temporary file is removed below: Windows does not delete a file that is
    // still held open.
    m_RootStorage.reset();
    m_PrimaryImageFirst = false;
    m_IsOpen = false;
    m_IsReadOnly = false;
    m_JobPath.clear();
    if (!m_TempPath.empty()) {
        QFile::remove(QString::fromStdString(m_TempPath));
        m_TempPath.clear();
    }
    m_Modified = false;
}

// Exchanges the whole job with another document, for instance one just read, without copying its
// parts. m_Modified and m_ReadBudget are not exchanged, so the caller must see to the modified
// flag. A new member that describes the job belongs in this list.
void CTheDocument::SwapJob(CTheDocument& read)
{
    using std::swap;
    swap(m_RootStorage, read.m_RootStorage);
    swap(m_JobPath, read.m_JobPath);
    // Goes with the root: whichever document holds the temporary path afterwards is the one whose
    // ClearJob deletes that file.
    swap(m_TempPath, read.m_TempPath);
    swap(m_JobFileId, read.m_JobFileId);
    swap(m_IsOpen, read.m_IsOpen);
    swap(m_IsReadOnly, read.m_IsReadOnly);
    swap(m_JobId, read.m_JobId);
    swap(m_HeaderText, read.m_HeaderText);
    swap(m_FirstUsage, read.m_FirstUsage);
    swap(m_LatestUsage, read.m_LatestUsage);
    swap(m_OpenCounter, read.m_OpenCounter);
    swap(m_ColorProfile, read.m_ColorProfile);
    swap(m_Orders, read.m_Orders);
    swap(m_KeptElements, read.m_KeptElements);
    swap(m_ElementsNotKept, read.m_ElementsNotKept);
    swap(m_Groups, read.m_Groups);
    swap(m_Notes, read.m_Notes);
    swap(m_NotesChanged, read.m_NotesChanged);
    swap(m_WorkspaceCode, read.m_WorkspaceCode);
    swap(m_AttributeText2, read.m_AttributeText2);
    swap(m_AttributeText3, read.m_AttributeText3);
    swap(m_TemplateFolder, read.m_TemplateFolder);
    swap(m_IndexedImages, read.m_IndexedImages);
    swap(m_PrimaryImageFirst, read.m_PrimaryImageFirst);
    swap(m_FinalImageBudget, read.m_FinalImageBudget);
    swap(m_DraftImageBudget, read.m_DraftImageBudget);
    swap(m_AspectRatios, read.m_AspectRatios);
    Subjects().SwapJob(read.Subjects());
    Images().SwapJob(read.Images());
}

// --- "@Header"

void CTheDocument::ReadHeader()
{
    // The header is the one element checked here as required; "@Usage", "@Attributes", "@Notes"
    // and "@Orders" may be missing from a valid file.
    if (!StreamExists(m_RootStorage.get(), "@Header"))
        ThrowFileInvalid(IDS_FILE_INVALID);
    mzr::TArchiveStreamReader ar(OpenChildStream(nullptr, "@Header", false).get(), m_ReadBudget);
    char magic[sizeof kHeaderMagic] = {};
    // Compares six bytes, the closing zero included. A shorter stream is refused before its bytes
    // are compared.
    if (ar.Read(magic, sizeof magic) != sizeof magic ||
        std::memcmp(magic, kHeaderMagic, sizeof magic) != 0)
        ThrowFileInvalid(IDS_FILE_INVALID);
    const std::uint16_t version = ar.ReadArchiveWord();
    switch (MajorVersion(version)) {
    case 1:
        break;
    case 2:
        // Major version 2 has one more 32-bit value before the identifier. It is read and dropped
        // to reach the right position; WriteHeader writes version 1, without it.
        ar.ReadValue<std::uint32_t>();
        break;
    default:
        ThrowFileInvalid(IDS_FILE_NEWER);
    }
    m_JobId = ReadArchiveGuid(ar);
    ar.ReadValue<std::uint16_t>();
    ReadArchiveString(ar, m_HeaderText);
    m_OpenCounter = ar.ReadValue<std::uint32_t>();
}

// The values must keep the order in which ReadHeader takes them. The counter is written as it
// stands and not raised here.
void CTheDocument::WriteHeader()
{
    mzr::TArchiveStream ar(OpenChildStream(nullptr, "@Header", true).get());
    ar.Seek(0, 0);
    ar.Write(kHeaderMagic, sizeof kHeaderMagic);
    WriteArchiveWord(ar, kHeaderVersion);
    WriteArchiveGuid(ar, m_JobId);
    ar.WriteValue(kHeaderCheck);
    WriteArchiveString(ar, m_HeaderText);
    ar.WriteValue(m_OpenCounter);
    ar.TruncateAtPosition();
}

// --- "@Usage"

void CTheDocument::ReadUsage()
{
    // Cleared before the check, so a file without "@Usage" does not show the usage of a job read
    // before.
    m_FirstUsage.Clear();
    m_LatestUsage.Clear();
    if (!StreamExists(m_RootStorage.get(), "@Usage"))
        return;
    mzr::TArchiveStreamReader ar(OpenChildStream(nullptr, "@Usage", false).get(), m_ReadBudget);
    ReadVersionWord(ar, "DocumentFile", 1727);
    m_FirstUsage.Read(ar);
    m_LatestUsage.Read(ar);
}

// The stream is not cut: a shorter record leaves older bytes after it, which
// readers ignore.
void CTheDocument::WriteUsage()
{
    mzr::TArchiveStream ar(OpenChildStream(nullptr, "@Usage", true).get());
    m_LatestUsage.Fill();
    // The first usage is set once, from the first record written, and then carried along
    // unchanged. Fill must come before this, or an unfilled record would be taken as the first.
    if (m_FirstUsage.m_Unset)
        m_FirstUsage = m_LatestUsage;
    ar.Seek(0, 0);
    WriteArchiveWord(ar, kRecordVersion);
    m_FirstUsage.Write(ar);
    m_LatestUsage.Write(ar);
}

// --- "@Attributes"

void CTheDocument::ReadAttributes()
{
    if (!StreamExists(m_RootStorage.get(), "@Attributes"))
        return;
    mzr::TArchiveStreamReader ar(OpenChildStream(nullptr, "@Attributes", false).get(),
                                 m_ReadBudget);
    const std::uint16_t version = ar.ReadArchiveWord();
    const std::uint8_t major = MajorVersion(version);
    // Majors 1 to 3 are known. Each higher one puts more texts before the values they share: none
    // in 1, two in 2, five in 3.
    if (major < 1 || major > 3)
        ThrowBadSchemaAt("DocumentFile", 1744);
    if (major >= 2) {
        ReadArchiveString(ar, m_WorkspaceCode);
        ReadArchiveString(ar, m_AttributeText2);
    } else {
        // Texts the version does not have are emptied, so that none remain from before.
        m_WorkspaceCode.clear();
        m_AttributeText2.clear();
    }
    if (major >= 3) {
        ReadArchiveString(ar, m_AttributeText3);
        ReadArchiveString(ar, m_TemplateFolder);
        // The third text of version 3 is read for its length and dropped; WriteAttributes puts an
        // empty one in its place.
        ReadArchiveString(ar);
    } else {
        m_AttributeText3.clear();
        m_TemplateFolder.clear();
    }
    m_IndexedImages = ar.ReadByte() != 0;
    m_FinalImageBudget = ar.ReadValue<std::uint32_t>();
    m_DraftImageBudget = ar.ReadValue<std::uint32_t>();
    ReadAspectRatios(ar, m_AspectRatios);
    // Taken from the word read at the start: 0x0201 means major 2 with the primary image first,
    // 0x0200 the same layout without it.
    m_PrimaryImageFirst = (version & kPrimaryImageFirstBit) != 0;
}

void CTheDocument::WriteAttributes()
{
    // Picks the lowest version that can hold the texts in use. With just a template folder set it
    // becomes 0x0300, and the empty workspace code and other texts are written too, since readers
    // expect them. The test for 3 follows that for 2 so that the higher one wins.
    std::uint16_t version = 0x0100;
    if (!m_WorkspaceCode.empty() || !m_AttributeText2.empty())
        version = 0x0200;
    if (!m_AttributeText3.empty() || !m_TemplateFolder.empty())
        version = 0x0300;
    if (m_PrimaryImageFirst)
        version |= kPrimaryImageFirstBit;

    mzr::TArchiveStream ar(OpenChildStream(nullptr, "@Attributes", true).get());
    ar.Seek(0, 0);
    WriteArchiveWord(ar, version);
    // The added bit does not upset these comparisons: 0x0101 is still below 0x0200, and 0x0201
    // below 0x0300.
    if (version >= 0x0200) {
        WriteArchiveString(ar, m_WorkspaceCode);
        WriteArchiveString(ar, m_AttributeText2);
    }
    if (version >= 0x0300) {
        WriteArchiveString(ar, m_AttributeText3);
        WriteArchiveString(ar, m_TemplateFolder);
        WriteArchiveString(ar, "");
    }
    // One byte, as ReadAttributes takes it back with ReadByte.
    ar.WriteValue(std::uint8_t(m_IndexedImages ? 1 : 0));
    ar.WriteValue(m_FinalImageBudget);
    ar.WriteValue(m_DraftImageBudget);
    WriteAspectRatios(ar, m_AspectRatios);
    ar.TruncateAtPosition();
}

// --- "@Notes" and "@Orders"

void CTheDocument::LoadNotes()
{
    m_Notes.clear();
    if (StreamExists(m_RootStorage.get(), "@Notes")) {
        mzr::TArchiveStreamReader ar(OpenChildStream(nullptr, "@Notes", false).get(), m_ReadBudget);
        ReadVersionWord(ar, "DocumentNotes", 35);
        ReadArchiveString(ar, m_Notes);
    }
    // Notes just read need no writing until they are edited.
    m_NotesChanged = false;
}

// Notes that did not change stay in the file as they were read; a file that
// lacks them (the job written from memory into a new one) gets those the job
// holds. A new job whose notes stay empty writes none.
void CTheDocument::SaveNotes()
{
    // Notes the user has emptied count as changed, so the empty text is written over the old one
    // instead of being skipped.
    if (!m_NotesChanged && (m_Notes.empty() || StreamExists(m_RootStorage.get(), "@Notes")))
        return;
    mzr::TArchiveStream ar(OpenChildStream(nullptr, "@Notes", true).get());
    ar.Seek(0, 0);
    WriteArchiveWord(ar, kRecordVersion);
    WriteArchiveString(ar, m_Notes);
    ar.TruncateAtPosition();
}

void CTheDocument::ClearNotes()
{
    m_Notes.clear();
    m_NotesChanged = false;
}

// The orders come from outside the program: they are read and never written,
// and their storage stays in the file as it is (a file written from memory
// gets it from KeepElementsOfFile's copy).
void CTheDocument::LoadOrders()
{
    // Neither a missing storage nor one without "@Table" is an error; m_Orders then stays as it
    // was.
    if (!StorageExists(m_RootStorage.get(), "@Orders"))
        return;
    ComPtr<IStorage> orders = OpenChildStorage(nullptr, "@Orders", false);
    if (!StreamExists(orders.get(), "@Table"))
        return;
    mzr::TArchiveStreamReader ar(OpenChildStream(orders.get(), "@Table", false).get(),
                                 m_ReadBudget);
    ReadVersionWord(ar, "DocumentOrders", 38);
    ReadOrderTable(ar, m_Orders);
}

// --- what the job's file alone holds: the orders and elements of others

namespace {

// Must be the same name as in ReadSteps, where the orders are read.
constexpr const char* kOrdersStorage = "@Orders";
// What the kept elements may take from memory together, whatever the file's size.
constexpr std::uint64_t kKeptElementsLimit = std::uint64_t(64) << 20;
// A directory entry of a compound file.
constexpr std::uint64_t kEntryBytes = 128;

// The bytes of an element with everything below it; nullopt when it cannot be read.
std::optional<std::uint64_t> ElementBytes(IStorage* in, const STATSTG& element)
{
    // A stream costs its size and one directory entry: 1000 bytes count as 1128.
    if (element.type != STGTY_STORAGE)
        return kEntryBytes + element.cbSize;
    ComPtr<IStorage> storage;
    ComPtr<IEnumSTATSTG> children;
    if (FAILED(in->OpenStorage(element.name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                               storage.put())) ||
        FAILED(storage->EnumElements(0, nullptr, 0, children.put())))
        return std::nullopt;
    std::uint64_t bytes = kEntryBytes;
    STATSTG child{};
    // Goes down through the children. A storage with two streams of 100 and 200 bytes counts 128 +
    // 228 + 328 = 684.
    while (children->Next(1, &child, nullptr) == S_OK) {
        const std::optional<std::uint64_t> more = ElementBytes(storage.get(), child);
        // One unreadable child makes the whole size unknown, since a sum without it would be too
        // small.
        if (!more)
            return std::nullopt;
        bytes += *more;
    }
    return bytes;
}

} // namespace

// Measures a storage the caller already holds open, counting one entry for the storage itself: an
// empty one gives 128. No storage, or one that cannot be listed, gives nullopt.
std::optional<std::uint64_t> StoredBytes(IStorage* storage)
{
    if (!storage)
        return std::nullopt;
    ComPtr<IEnumSTATSTG> elements;
    if (FAILED(storage->EnumElements(0, nullptr, 0, elements.put())))
        return std::nullopt;
    std::uint64_t bytes = kEntryBytes;
    STATSTG element{};
    while (elements->Next(1, &element, nullptr) == S_OK) {
        const std::optional<std::uint64_t> more = ElementBytes(storage, element);
        if (!more)
            return std::nullopt;
        bytes += *more;
    }
    return bytes;
}

// Copies the orders and the elements no step knows into a compound file in memory, so that the job
// can be written into another file with them. An element that cannot be copied does not fail the
// reading; its name goes to m_ElementsNotKept.
void CTheDocument::KeepElementsOfFile()
{
    m_KeptElements.reset();
    m_ElementsNotKept.clear();
    // Every root element a read step or the end's mark stands for is the
    // program's own, but the orders, which it never writes.
    std::vector<STATSTG> keep;
    {
        ComPtr<IEnumSTATSTG> elements;
        if (FAILED(m_RootStorage->EnumElements(0, nullptr, 0, elements.put())))
            return;
        STATSTG element{};
        while (elements->Next(1, &element, nullptr) == S_OK) {
            const bool known = element.name == keptjobs::kMarkStream ||
                               std::ranges::any_of(ReadSteps(), [&](const FileStep& step) {
                                   return element.name == step.element;
                               });
            // The orders are a known element, but as no step writes them they must be kept like a
            // foreign one.
            if (!known || element.name == kOrdersStorage)
                keep.push_back(element);
        }
    }
    if (keep.empty())
        return;
    // The orders first, then the others by name.
    std::ranges::sort(keep, [](const STATSTG& a, const STATSTG& b) {
        // False sorts before true, so the orders come first and get their share of the limit and
        // the budget before other elements.
        return std::pair(a.name != kOrdersStorage, a.name) <
               std::pair(b.name != kOrdersStorage, b.name);
    });
    ComPtr<IStorage> kept;
    if (FAILED(StgCreateDocfileOnFileIo(std::make_shared<MemoryFileIo>(),
                                        STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                        kept.put())))
        kept.reset();
    // Without the file in memory, kept is null and the loop lists the elements as not kept.
    std::uint64_t total = 0;
    for (const STATSTG& element : keep) {
        const std::optional<std::uint64_t> bytes = ElementBytes(m_RootStorage.get(), element);
        // An element that does not fit is passed over and the loop goes on: with 40 MB kept, one
        // of 30 MB exceeds the 64 MB, but a later one of 10 MB still goes in.
        bool fits = kept && bytes && total + *bytes <= kKeptElementsLimit;
        if (fits && m_ReadBudget) {
            try {
                // An exhausted budget is caught here and costs this one element; let through, it
                // would make ReadJobFile refuse the whole file.
                m_ReadBudget->Charge(*bytes);
            } catch (const mzr::TArchiveException&) {
                fits = false;
            }
        }
        // STGMOVE_COPY leaves the element in the job's file.
        if (fits && SUCCEEDED(m_RootStorage->MoveElementTo(element.name, kept.get(), element.name,
                                                           STGMOVE_COPY)))
            total += *bytes;
        else
            m_ElementsNotKept.push_back(element.name);
    }
    // Each copied element adds at least its 128 bytes, so a total of 0 means nothing was copied.
    if (total > 0)
        m_KeptElements = std::move(kept);
}

void CTheDocument::WriteKeptElements()
{
    if (!m_KeptElements)
        return;
    ComPtr<IEnumSTATSTG> elements;
    if (FAILED(m_KeptElements->EnumElements(0, nullptr, 0, elements.put())))
        return;
    STATSTG element{};
    while (elements->Next(1, &element, nullptr) == S_OK) {
        // An element already in the root stays as it is, which is the case when the job is saved
        // into its own file. Both kinds are tried because either one takes the name.
        if (StorageExists(m_RootStorage.get(), element.name) ||
            StreamExists(m_RootStorage.get(), element.name))
            continue;
        // Unlike the copying in KeepElementsOfFile, a failure here is thrown: the write ends
        // before its commit rather than leaving the element out unnoticed.
        if (const HRESULT hr = m_KeptElements->MoveElementTo(element.name, m_RootStorage.get(),
                                                             element.name, STGMOVE_COPY);
            FAILED(hr))
            THROW_MY_EXCEPTION_AT(hr, "DocumentFile", 1946);
    }
}

// Names what a file written from memory would lack. The orders get a text the user can read, other
// elements appear under their names in the file.
std::vector<std::string> CTheDocument::ElementsOnlyInFile() const
{
    std::vector<std::string> names;
    for (const std::string& name : m_ElementsNotKept)
        names.push_back(name == kOrdersStorage ? LoadString(IDS_JOB_FILE_ORDERS) : name);
    return names;
}
