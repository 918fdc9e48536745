// The operations that bring a job into the document and take it out again,
// and the File menu's commands over them.
#include "ErrorReporters.h"
#include "MyException.h"
#include "PathFunctions.h"
#include "Velmor/designer/DesignLibraryScan.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/document/DocumentStrings.h"
#include "Velmor/document/JobFileDialog.h"
#include "Velmor/document/AppHooks.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/shell/KeptJobsRecord.h"
#include "Velmor/images/ImageStore.h"
#include "Velmor/document/Workspaces.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/BusyScope.h"
#include "Velmor/shell/FailureWords.h"
#include "Velmor/shell/RecentFileList.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/subjects/DefaultDetailSetup.h"
#include "platform/storage/MemoryFileIo.h"
#include "platform/storage/SafeSave.h"
#include "platform/storage/WrittenSinceCommit.h"
#include "platform/ui/FormatMessage.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"
#include "Velmor/shell/DefaultAspectRatios.h"
#include "Velmor/document/ColorSpacePolicy.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace {

// The job's own designs: the folder beside the job file named after the job's
// title and "#templates", when there is one.
std::string JobTemplatesFolder(const std::string& jobPath)
{
    const std::string folder =
        JoinPaths(GetFolderPart(jobPath), GetFileTitlePart(jobPath) + "#templates");
    return QFileInfo(QString::fromStdString(folder)).isDir() ? folder : std::string();
}

// The storage modes of the file operations.
constexpr DWORD kNewJobMode = STGM_TRANSACTED | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kOpenWritableMode = STGM_TRANSACTED | STGM_SHARE_DENY_WRITE | STGM_READWRITE;
constexpr DWORD kOpenReadFallbackMode = STGM_TRANSACTED | STGM_SHARE_DENY_WRITE | STGM_READ;
constexpr DWORD kOpenReadOnlyMode = STGM_DIRECT | STGM_SHARE_DENY_WRITE | STGM_READ;
constexpr DWORD kCompactReadMode = STGM_DIRECT | STGM_SHARE_EXCLUSIVE | STGM_READ;
constexpr DWORD kCompactCreateMode =
    STGM_DIRECT | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;

// The reason given for a file that is no compound file (empty, too short or of
// another kind) or whose compound-file form is broken. The storage reports
// these with codes whose system texts do not say so ("The file already
// exists." for a file that is no compound file).
constexpr char kNoJobFileText[] = "The file is not a job file or is damaged.";

bool IsNoJobFile(HRESULT hr)
{
    return hr == STG_E_FILEALREADYEXISTS || hr == STG_E_INVALIDHEADER || hr == STG_E_DOCFILECORRUPT;
}

// Where a file operation failed: the file (or folder) and whether it was
// read or written there.
struct FailedAt
{
    std::string path;
    FileUse use;
    bool folder = false;
};

// "Cannot ... file. Error: <reason>", the file or folder on a line of its
// own, then on a line of its own what the user is to do, if anything.
[[noreturn]] void ThrowFailure(HRESULT code, UINT textId, std::string reason, const FailedAt& at,
                               const std::string& then = {})
{
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
        reason.pop_back();
    std::string text = LoadString(textId) + " " + LoadString(IDS_ERROR) + ": " + reason;
    text += std::string(at.folder ? "\nFolder: " : "\nFile: ") + at.path;
    if (!then.empty())
        text += "\n" + then;
    throw CMyException::CMyExceptionFromText(code, text.c_str());
}

// The reason is hr's cause in words, else the system's text for it.
[[noreturn]] void ThrowFailure(HRESULT code, UINT textId, HRESULT hr, const FailedAt& at,
                               const std::string& then = {})
{
    ThrowFailure(code, textId, FailureCause(hr, at.path, at.folder, at.use), at, then);
}

// Where a copy of source into target failed: at the source when it cannot be
// read as a file, else at the target.
FailedAt CopyFailedAt(const std::string& source, const std::string& target)
{
    const QFileInfo info(QString::fromStdString(source));
    if (!info.isFile() || !info.isReadable())
        return {source, FileUse::Read};
    return {target, FileUse::Replace};
}

// Runs write, which writes the job into its file at path: a failure of the
// storage whose cause has words (a full disk, a refused write), and any with
// the storage's own code and text, is said in words with the file. use says
// whether the file is written in place or replaced by one written beside it.
template <class Write>
void SayingStorageFailures(const std::string& path, FileUse use, Write&& write)
{
    try {
        write();
    } catch (...) {
        const HRESULT hr = HRESULT(FailureCodeOf(std::current_exception()));
        if (hr != 0 && StorageFailureWords(std::current_exception(), path, use))
            ThrowFailure(E_CANNOT_SAVE_FILE, IDS_CANNOT_SAVE_FILE, hr, {path, use});
        throw;
    }
}

// The longest name of a file, in bytes.
constexpr std::size_t kLongestFileName = 255;

// title cut to at most bytes, at the first byte of a UTF-8 character.
std::string TitleWithin(std::string title, std::size_t bytes)
{
    if (title.size() > bytes) {
        while (bytes > 0 && (static_cast<unsigned char>(title[bytes]) & 0xC0) == 0x80)
            --bytes;
        title.resize(bytes);
    }
    return title;
}

// A new empty file "~hk....tmp" in folder; empty when none can be made there.
std::string MakeTempFileIn(const std::string& folder, int& err)
{
    if (folder.empty())
        return {};
    std::string name = JoinPaths(folder, "~hkXXXXXX.tmp");
    const int fd = mkstemps(name.data(), 4);
    if (fd < 0) {
        err = errno;
        return {};
    }
    ::close(fd);
    return name;
}

// The temporary job file: in "FilesPath", else in the system's temporary folder.
std::string MakeTempJobFile()
{
    int err = 0;
    std::string name = MakeTempFileIn(CAppOptions::Instance().m_FilesPath, err);
    // The system's temporary folder; QDir gives none for one that is not
    // there, which is then named as the variable names it.
    std::string temporary = QDir::tempPath().toStdString();
    if (temporary.empty())
        temporary = QDir::cleanPath(qEnvironmentVariable("TMPDIR", "/tmp")).toStdString();
    if (name.empty())
        name = MakeTempFileIn(temporary, err);
    // The system's temporary folder was the last place tried.
    if (name.empty())
        ThrowFailure(E_CANNOT_CREATE_FILE, IDS_CANNOT_CREATE_FILE, HResultFromErrno(err),
                     {temporary, FileUse::Write, true});
    return name;
}

std::string JobFileFilter()
{
    static const std::string filter =
        LoadString(IDS_JOB_FILES) + "  (*.hvj)|*.hvj|" + LoadString(IDS_ALL_FILES) + " (*.*)|*.*||";
    return filter;
}

// Deletes what an operation made at path after a failure, unless path was
// there before: a file that was to be replaced stays.
void RemoveMadeFile(const std::string& path, bool existed)
{
    if (!existed)
        QFile::remove(QString::fromStdString(path));
}

// Save as and a new job do not replace a job file whose mode gives its owner
// no write permission, or one this user may not write (the superuser may
// write any): such a file is meant to stay as it is. The user is told, naming
// the file; true when refused.
bool RefuseUnwritableTarget(const std::string& path, bool isReadOnlyJobsFile)
{
    struct stat st
    {
    };
    const bool unwritable =
        isReadOnlyJobsFile || (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                               (!(st.st_mode & S_IWUSR) || ::access(path.c_str(), W_OK) != 0));
    if (unwritable)
        AfxMessageBox(FormatString(IDS_SAVE_AS_READ_ONLY_TARGET, {path}),
                      MB_OK | MB_ICONEXCLAMATION);
    return unwritable;
}

// New and New from write the new job's file beside the chosen name and
// rename it there (or make it at a free name): a folder that may not take a
// file refuses it. The user is told, naming the file and why, while the open
// job is still there; true when refused.
bool RefuseUnwritableFolder(const std::string& path)
{
    if (::access(storage::FolderOfPath(path).c_str(), W_OK | X_OK) == 0)
        return false;
    const int err = errno;
    AfxMessageBox(
        FormatString(IDS_NEW_JOB_FOLDER_REFUSED,
                     {path, FailureCause(HResultFromErrno(err), path, false, FileUse::Replace)}),
        MB_OK | MB_ICONEXCLAMATION);
    return true;
}

// New does not make its job in the open job's own file, which would be
// written anew, empty, under the job the user works on. The user is told,
// naming the file; true when refused.
bool RefuseOpenJobsFile(const std::string& path, bool isOpenJobsFile)
{
    if (isOpenJobsFile)
        AfxMessageBox(FormatString(IDS_NEW_JOB_IN_OPEN_JOBS_FILE, {path}),
                      MB_OK | MB_ICONEXCLAMATION);
    return isOpenJobsFile;
}

void ChangeDirectoryTo(const std::string& path)
{
    const std::string folder = GetFolderPart(path);
    if (!folder.empty())
        QDir::setCurrent(QString::fromStdString(folder));
}

ComPtr<IStorage> OpenStorage(const std::string& path, DWORD mode, HRESULT& hr)
{
    ComPtr<IStorage> storage;
    hr = StgOpenStorage(path, nullptr, mode, nullptr, 0, storage.put());
    return SUCCEEDED(hr) ? storage : ComPtr<IStorage>();
}

ComPtr<IStorage> CreateStorage(const std::string& path, DWORD mode, HRESULT& hr)
{
    ComPtr<IStorage> storage;
    hr = StgCreateDocfile(path, mode, 0, storage.put());
    return SUCCEEDED(hr) ? storage : ComPtr<IStorage>();
}

// A new job file that replaces the file at path at its first commit, written
// beside it until then; none when no file is there (hr tells).
ComPtr<IStorage> ReplacingStorage(const std::string& path, DWORD mode, HRESULT& hr)
{
    ComPtr<IStorage> storage;
    hr = StgCreateDocfileReplacing(path, mode, storage.put());
    return SUCCEEDED(hr) ? storage : ComPtr<IStorage>();
}

// A new job file in the temporary file at path, made by this program for it:
// the file stays empty until the first commit writes the job there whole.
ComPtr<IStorage> TemporaryStorage(const std::string& path, DWORD mode, HRESULT& hr)
{
    ComPtr<IStorage> storage;
    hr = StgCreateDocfileWhole(path, mode, storage.put());
    return SUCCEEDED(hr) ? storage : ComPtr<IStorage>();
}

std::function<void(const std::string&)> g_SaveAsTargetSeenHook;

// Copies the job into copy, but the mark of a kept job, which only an end
// writes into the file it keeps.
HRESULT CopyJobInto(IStorage* job, IStorage* copy)
{
    static const std::vector<std::string> notCopied{keptjobs::kMarkStream};
    return job->CopyTo(0, nullptr, &notCopied, copy);
}

// A new job file at path holding the whole of job, committed; none when that
// fails, with hr telling why.
ComPtr<IStorage> CopyJobToNewFile(IStorage* job, const std::string& path, HRESULT& hr)
{
    ComPtr<IStorage> created = CreateStorage(path, kNewJobMode, hr);
    if (created) {
        hr = CopyJobInto(job, created.get());
        if (SUCCEEDED(hr))
            hr = created->Commit(0);
    }
    return SUCCEEDED(hr) ? created : ComPtr<IStorage>();
}

// The job in the file at source written whole into copy's new file: without
// the space its deleted parts left in the source, nor a kept job's mark. The
// source is only read, as an open of it read-only reads it.
HRESULT CopyJobWhole(const std::string& source, storage::SafeSave& copy)
{
    HRESULT hr = S_OK;
    const ComPtr<IStorage> job = OpenStorage(source, kOpenReadOnlyMode, hr);
    if (!job)
        return hr;
    if (const int err = copy.Open())
        return HResultFromErrno(err);
    ComPtr<IStorage> created = CreateStorage(copy.TempPath(), kCompactCreateMode, hr);
    if (created)
        hr = CopyJobInto(job.get(), created.get());
    if (SUCCEEDED(hr))
        hr = created->Commit(0);
    return hr;
}

// The room the disk of folder has for this user; none when it is not known.
std::optional<std::uint64_t> RoomIn(const std::string& folder)
{
    struct statvfs st
    {
    };
    if (folder.empty() || ::statvfs(folder.c_str(), &st) != 0)
        return std::nullopt;
    return std::uint64_t(st.f_bavail) * std::uint64_t(st.f_frsize);
}

// The folders an end tries, by the room their disks report: first those with
// room for the job and its waiting pictures, in the order given; then the
// others that report their room, the most room first (those with room for the
// job take as many of the pictures as they can, and when none has room for the
// job the one with the most may still take it); then those that do not report
// their room, in the order given (such a disk may still take the job).
std::vector<std::string> EndPlaces(const std::vector<std::string>& folders, std::uint64_t jobBytes,
                                   std::uint64_t pictureBytes)
{
    std::vector<std::string> places, unknown;
    std::vector<std::pair<std::uint64_t, std::string>> byRoom;
    for (const std::string& folder : folders) {
        if (folder.empty())
            continue;
        const std::optional<std::uint64_t> room = RoomIn(folder);
        if (!room)
            unknown.push_back(folder);
        else if (*room >= jobBytes + pictureBytes)
            places.push_back(folder);
        else
            byRoom.emplace_back(*room, folder);
    }
    std::stable_sort(byRoom.begin(), byRoom.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [room, folder] : byRoom)
        places.push_back(folder);
    places.insert(places.end(), unknown.begin(), unknown.end());
    return places;
}

// About the bytes a copy of the job takes: what its storage holds now, by its
// directory (a file whose writes failed may have grown far past that), with
// room for the changes that are only in memory. The file's size stands in
// when the storage cannot be listed.
std::uint64_t JobCopyBytes(IStorage* job, const std::string& file)
{
    std::optional<std::uint64_t> bytes = StoredBytes(job);
    struct stat st
    {
    };
    if (!bytes)
        bytes = !file.empty() && ::stat(file.c_str(), &st) == 0 ? std::uint64_t(st.st_size) : 0;
    return *bytes + *bytes / 16 + (std::uint64_t(256) << 10);
}

// The images whose picture the job's storage holds now.
std::vector<std::string> StoredImageIds(CTheDocument& doc)
{
    ComPtr<IStorage> images;
    if (doc.GetRootStorage() &&
        StorageExists(doc.GetRootStorage(), imagestore::GetImagesGroupName()))
        images = doc.OpenChildStorage(nullptr, imagestore::GetImagesGroupName(), false);
    std::vector<std::string> ids;
    const ImagesList& list = doc.Images().GetImagesList();
    for (std::int32_t i = 0; images && i < list.GetCount(); ++i) {
        const ImageRecord& record = list.GetAt(std::uint32_t(i));
        if (!(record.flags & ImageRecord::FlagBlank) &&
            StorageExists(images.get(), imagestore::MakeImageStorageName(record.id)))
            ids.push_back(record.id);
    }
    return ids;
}

// Once the job's storage went back to an earlier commit, the images of stored
// (StoredImageIds before) whose picture it holds no more (taken in since) are
// taken out of the job: named by their files, else their numbers.
std::vector<std::string> LeaveOutImagesNotStored(CTheDocument& doc,
                                                 const std::vector<std::string>& stored)
{
    const std::vector<std::string> now = StoredImageIds(doc);
    const ImagesList& list = doc.Images().GetImagesList();
    std::vector<std::string> names, ids;
    for (const std::string& id : stored) {
        if (std::find(now.begin(), now.end(), id) != now.end() || !list.HasId(id))
            continue;
        const ImageRecord& record = list.FindById(id);
        names.push_back(record.file.empty() ? "#" + std::to_string(record.number)
                                            : record.GetFileNameKey());
        ids.push_back(id);
    }
    if (!ids.empty())
        doc.Images().RemoveImages(ids);
    return names;
}

// The pictures of stored images (StoredImageIds) that the job's storage holds
// only since its last commit, which going back to that commit takes away:
// copied into a storage in memory first, in the job's order, with the bytes
// each takes. A picture that cannot be copied is not held.
struct HeldPictures
{
    ComPtr<IStorage> store;
    std::vector<std::string> ids;
    std::vector<std::uint64_t> bytes;
};

HeldPictures HoldPicturesSinceCommit(CTheDocument& doc, const std::vector<std::string>& stored)
{
    HeldPictures held;
    ComPtr<IStorage> images;
    try {
        if (stored.empty() ||
            FAILED(StgCreateDocfileOnFileIo(std::make_shared<MemoryFileIo>(),
                                            STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                            held.store.put())))
            return {};
        images = doc.OpenChildStorage(nullptr, imagestore::GetImagesGroupName(), false);
    } catch (...) {
        return {};
    }
    for (const std::string& id : stored) {
        const std::string name = imagestore::MakeImageStorageName(id);
        bool written = false;
        // Copied as an element: the job may hold the image's storage open.
        if (StgWrittenSinceCommit(images.get(), name, &written) != S_OK || !written ||
            FAILED(images->MoveElementTo(name, held.store.get(), name, STGMOVE_COPY)))
            continue;
        ComPtr<IStorage> copy;
        std::optional<std::uint64_t> bytes;
        if (SUCCEEDED(held.store->OpenStorage(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                              nullptr, 0, copy.put())))
            bytes = StoredBytes(copy.get());
        held.ids.push_back(id);
        held.bytes.push_back(bytes.value_or(0));
    }
    return held;
}

// Puts the first count held pictures into the job's storage.
HRESULT PutHeldPictures(CTheDocument& doc, const HeldPictures& held, std::size_t count)
{
    if (count == 0)
        return S_OK;
    ComPtr<IStorage> images;
    try {
        images = doc.OpenChildStorage(nullptr, imagestore::GetImagesGroupName(), true);
    } catch (...) {
        return E_FAIL;
    }
    for (std::size_t i = 0; i < count; ++i) {
        // In place of what the last commit held under the name, if anything.
        const std::string name = imagestore::MakeImageStorageName(held.ids[i]);
        HRESULT hr = images->DestroyElement(name);
        if (SUCCEEDED(hr) || hr == STG_E_FILENOTFOUND)
            hr = held.store->MoveElementTo(name, images.get(), name, STGMOVE_COPY);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Writes the job into its storage, gone back to its last commit, with as many
// of the held pictures as the file takes, in their order: an attempt that
// fails goes back again and leaves the last of them out (those that alone
// take more than the disk's room are not tried). The images whose picture the
// storage does not hold then are taken out of the job; gives their names.
std::vector<std::string> WriteJobWithHeldPictures(CTheDocument& doc, const HeldPictures& held,
                                                  const std::vector<std::string>& stored,
                                                  const std::string& file)
{
    std::size_t count = held.ids.size();
    if (const std::optional<std::uint64_t> room = RoomIn(storage::FolderOfPath(file))) {
        std::uint64_t bytes = 0;
        std::size_t fit = 0;
        while (fit < count && (bytes += held.bytes[fit]) <= *room)
            ++fit;
        count = fit;
    }
    std::vector<std::string> gone;
    for (;;) {
        if (SUCCEEDED(PutHeldPictures(doc, held, count))) {
            const std::vector<std::string> out = LeaveOutImagesNotStored(doc, stored);
            gone.insert(gone.end(), out.begin(), out.end());
            try {
                doc.WriteJobFile(false);
                return gone;
            } catch (...) {
                if (count == 0)
                    throw;
            }
        }
        --count;
        if (const HRESULT hr = doc.GetRootStorage()->Revert(); FAILED(hr))
            ThrowFailure(E_CANNOT_SAVE_FILE, IDS_CANNOT_SAVE_FILE, hr, {file, FileUse::Write});
    }
}

} // namespace

// The job file dialog: on OK, "FilesPath" becomes the chosen file's folder.
bool JobFileDialog(UINT titleId, bool save, std::string& path)
{
    using namespace ui;
    FileDialogQuestion question;
    question.title = LoadString(titleId);
    question.filter = JobFileFilter();
    question.defaultExtension = "hvj";
    question.initialFolder = CAppOptions::Instance().m_FilesPath;
    question.save = save;
    question.flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST |
                     (save ? OFN_OVERWRITEPROMPT | OFN_CREATEPROMPT : OFN_FILEMUSTEXIST);
    const ModalAnswer answer = AskModal(question);
    if (answer.button != IDOK || answer.texts.empty() || answer.texts.front().empty())
        return false;
    path = answer.texts.front();
    CAppOptions::Instance().m_FilesPath = AppendBackslash(GetFolderPart(path));
    return true;
}

bool CTheDocument::IsJobFile(const std::string& path) const
{
    if (!m_IsOpen)
        return false;
    const std::string& own = m_TempPath.empty() ? m_JobPath : m_TempPath;
    if (own.empty())
        return false;
    struct stat a
    {
    }, b{};
    // The file the job has open, also when another has taken its name since.
    if (m_TempPath.empty() && m_JobFileId && ::stat(path.c_str(), &b) == 0)
        return b.st_dev == m_JobFileId->first && b.st_ino == m_JobFileId->second;
    if (::stat(own.c_str(), &a) == 0 && ::stat(path.c_str(), &b) == 0)
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    return own == path;
}

void CTheDocument::NoteJobFile(const std::string& file)
{
    // The file the job's storage has open: by now the name may reach another
    // that was moved there while the job was opened or saved.
    std::uint64_t dev = 0, ino = 0;
    if (m_RootStorage && StgFileIdentity(m_RootStorage.get(), &dev, &ino)) {
        m_JobFileId.emplace(dev, ino);
        return;
    }
    struct stat st
    {
    };
    if (::stat(file.c_str(), &st) == 0)
        m_JobFileId.emplace(st.st_dev, st.st_ino);
    else
        m_JobFileId.reset();
}

bool CTheDocument::IsJobFileOverwritten() const
{
    return m_RootStorage && StgCheckOwnFile(m_RootStorage.get()) == STG_E_NOTCURRENT;
}

CTheDocument::JobFileNow CTheDocument::JobFileAtPath() const
{
    // The same file may hold another's bytes now: the storage reads its
    // header and directory to tell.
    const JobFileNow same = IsJobFileOverwritten() ? JobFileNow::Overwritten : JobFileNow::Same;
    if (!m_JobFileId || m_JobPath.empty() || !m_TempPath.empty())
        return same;
    struct stat st
    {
    };
    if (::stat(m_JobPath.c_str(), &st) != 0)
        return JobFileNow::Gone;
    return st.st_dev == m_JobFileId->first && st.st_ino == m_JobFileId->second ? same
                                                                               : JobFileNow::Other;
}

void CTheDocument::TellJobFileOverwritten()
{
    // A line for each kind of what was only in the file, naming each.
    std::string lost;
    const auto name = [&lost](UINT textId, const std::vector<std::string>& names) {
        if (names.empty())
            return;
        std::string list;
        for (const std::string& one : names)
            list += (list.empty() ? "" : ", ") + one;
        lost += "\n" + FormatString(textId, {names.size(), list});
    };
    name(IDS_JOB_FILE_PICTURES_LOST, Images().PicturesOfJobFile());
    if (JobColorProfileOnlyInFile())
        lost += "\n" + LoadString(IDS_JOB_FILE_PROFILE_LOST);
    name(IDS_JOB_FILE_ELEMENTS_LOST, ElementsOnlyInFile());
    AfxMessageBox(
        FormatString(IDS_JOB_FILE_OVERWRITTEN, {m_JobPath.empty() ? m_TempPath : m_JobPath, lost}),
        MB_OK | MB_ICONEXCLAMATION);
}

// The file of a new job: named by the user with "FileOnNew", else a temporary
// file. Closes the open job once the target is there; false when cancelled.
bool CTheDocument::ChooseNewJobTarget(std::string& target, int /*line*/)
{
    if (CAppOptions::Instance().m_FileOnNew) {
        // A read-only job's changes go into a file of the user's before the
        // new job's file is chosen, so that the new job never takes the name
        // they were just saved under without asking.
        if (m_IsOpen && m_IsReadOnly && m_Modified && !SaveJob())
            return false;
        // The open job's own file is refused, writable or not: the new job
        // would be written over it. A file the user may not write is refused
        // as Save as refuses it. Both while the open job is still there.
        do {
            if (!JobFileDialog(IDS_NEW_FILE, true, target))
                return false;
        } while (RefuseOpenJobsFile(target, IsJobFile(target)) ||
                 RefuseUnwritableTarget(target, false) || RefuseUnwritableFolder(target));
    } else
        target = MakeTempJobFile();
    // Closing may ask for a file to save a read-only job's changes in: a
    // cancel there cancels the new job.
    if (m_IsOpen && !CloseJob()) {
        if (!CAppOptions::Instance().m_FileOnNew)
            QFile::remove(QString::fromStdString(target));
        return false;
    }
    return true;
}

bool CTheDocument::NewJob()
{
    const CAppOptions& options = CAppOptions::Instance();
    if (m_IsBusy)
        return false;
    // With workspaces the user chooses one first: a cancel cancels the New.
    std::optional<Workspace> workspace;
    std::string workspaceCode;
    if (CWorkspaceList::Instance().IsEnabled()) {
        const std::optional<std::string> chosen = AppHooks().SelectWorkspace();
        if (!chosen)
            return false;
        workspaceCode = *chosen;
        if (!workspaceCode.empty() && CWorkspaceList::Instance().Contains(workspaceCode))
            workspace = CWorkspaceList::Instance().Find(workspaceCode);
    }
    const auto useDefault = [&workspace](std::uint32_t flag) {
        return !workspace || (workspace->flags & flag) != 0;
    };
    std::string target;
    if (!ChooseNewJobTarget(target, 544))
        return false;

    m_RootStorage.reset();
    // A named target may be a job the user chose to replace: it goes only when
    // the new job is saved over it, and so does an empty file there. One
    // removed since it was seen is made anew, as a free name is.
    bool existed = options.m_FileOnNew && QFileInfo::exists(QString::fromStdString(target));
    HRESULT hr = S_OK;
    ComPtr<IStorage> root;
    if (existed) {
        root = ReplacingStorage(target, kNewJobMode, hr);
        existed = root || (hr != STG_E_FILENOTFOUND && hr != STG_E_PATHNOTFOUND);
    }
    // The temporary file of a new job that has no file of its own yet takes
    // the job written whole at its first commit (Save as).
    if (!existed)
        root = options.m_FileOnNew ? CreateStorage(target, kNewJobMode, hr)
                                   : TemporaryStorage(target, kNewJobMode, hr);
    if (!root) {
        if (!options.m_FileOnNew)
            QFile::remove(QString::fromStdString(target));
        ThrowFailure(E_CANNOT_CREATE_FILE, IDS_CANNOT_CREATE_FILE, hr, {target, FileUse::Replace});
    }
    const std::string oldTemplateFolder = m_TemplateFolder;
    try {
        m_WorkspaceCode = workspaceCode;
        m_TemplateFolder.clear();
        Subjects().SetDetailSetup(useDefault(Workspace::kDefaultDetailFields)
                                      ? DefaultDetailSetup::Get()
                                      : workspace->detailFields);
        m_AspectRatios = useDefault(Workspace::kDefaultAspectRatios) ? GetDefaultAspectRatios()
                                                                     : workspace->aspectRatios;
    } catch (...) {
        root.reset();
        RemoveMadeFile(target, existed);
        throw;
    }
    m_DraftImageBudget = options.m_DefaultDraftSize;
    m_PrimaryImageFirst = false;
    m_HeaderText.clear();
    m_FirstUsage.Clear();
    m_LatestUsage.Clear();
    AttachJob(std::move(root), target, false, options.m_FileOnNew ? std::string() : target);
    EnsureJobColorSpace(*this, true);
    NewJobIdentity();
    // A job that replaces a file is written beside it by its first save: one
    // that cannot be written there leaves that file as it was, and no job.
    if (options.m_FileOnNew) {
        try {
            SaveJob();
        } catch (...) {
            if (existed)
                ClearJob();
            throw;
        }
    }
    m_Modified = false;
    Fire(FileNewEvent());
    if (m_TemplateFolder != oldTemplateFolder)
        Fire(TemplateFolderEvent(m_TemplateFolder));
    // Without a workspace of its own the designs come from the search paths.
    if (useDefault(Workspace::kDefaultTemplates))
        SetDesignsFolder({});
    else
        SetDesignsSources(workspace->code, workspace->templates, {});
    return true;
}

namespace {

// The job file's storage as an open of the job takes it: read-write, or read
// only where the user may not write the file (isReadOnly then tells), or read
// only when readOnly asks it. A refusal is thrown in the open's words.
ComPtr<IStorage> OpenJobStorage(const std::string& file, bool readOnly, bool& isReadOnly)
{
    HRESULT hr = S_OK;
    ComPtr<IStorage> root;
    isReadOnly = readOnly;
    if (readOnly)
        root = OpenStorage(file, kOpenReadOnlyMode, hr);
    else {
        root = OpenStorage(file, kOpenWritableMode, hr);
        if (!root && hr == STG_E_ACCESSDENIED) {
            root = OpenStorage(file, kOpenReadFallbackMode, hr);
            isReadOnly = true;
        }
    }
    if (root)
        return root;
    // A job opened from the command line or the recent files is named
    // nowhere else: the message names its file.
    if (hr == STG_E_LOCKVIOLATION)
        throw CMyException::CMyExceptionFromText(
            E_CANNOT_OPEN_FILE, (LoadString(IDS_FILE_IN_USE) + "\nFile: " + file).c_str());
    const FailedAt at{file, FileUse::Read};
    if (IsNoJobFile(hr))
        ThrowFailure(E_CANNOT_OPEN_FILE, IDS_CANNOT_OPEN_FILE, std::string(kNoJobFileText), at);
    ThrowFailure(E_CANNOT_OPEN_FILE, IDS_CANNOT_OPEN_FILE, hr, at);
}

} // namespace

// The copy is written and opened beside the target, and takes the target's
// place only once it has opened: a source that cannot be copied or read leaves
// the job the user chose to replace as it was.
bool CTheDocument::NewJobFromFile(const std::string& source)
{
    const CAppOptions& options = CAppOptions::Instance();
    std::string target;
    if (m_IsBusy)
        return false;
    // The open job closes once the target is chosen: a source that cannot be
    // read as a job is refused while it is still there. Its file is only read
    // (copied): another program may hold it read-only. The job read here is
    // the new job: the copy holds the same elements.
    const std::unique_ptr<CTheDocument> read = ReadJobApart(source, true);
    if (!ChooseNewJobTarget(target, 720))
        return false;
    // A temporary target was made for this job alone.
    const auto removeTemporaryTarget = [&] {
        if (!options.m_FileOnNew)
            QFile::remove(QString::fromStdString(target));
    };
    storage::SafeSave copy(target);
    if (const HRESULT hr = CopyJobWhole(source, copy); FAILED(hr)) {
        removeTemporaryTarget();
        const FailedAt at = CopyFailedAt(source, target);
        const bool reading = at.use == FileUse::Read;
        ThrowFailure(reading ? E_CANNOT_OPEN_FILE : E_CANNOT_CREATE_FILE,
                     reading ? IDS_CANNOT_OPEN_FILE : IDS_CANNOT_CREATE_FILE, hr, at);
    }
    const QString copied = QString::fromStdString(copy.TempPath());
    QFile(copied).setPermissions(QFile(copied).permissions() | QFileDevice::WriteOwner);
    try {
        // The job read from the source takes the copy's storage in place of
        // the source's.
        bool isReadOnly = false;
        read->m_RootStorage = OpenJobStorage(copy.TempPath(), false, isReadOnly);
        read->m_IsReadOnly = isReadOnly;
        read->m_JobPath = copy.TempPath();
        read->NoteJobFile(copy.TempPath());
        OpenReadJob(*read, target);
        // A kept job's mark stays with the file an end kept: the new job is
        // none.
        if (StreamExists(m_RootStorage.get(), keptjobs::kMarkStream)) {
            MarkKeptJob(std::nullopt);
            CommitRoot();
        }
    } catch (...) {
        if (m_IsOpen) {
            m_Modified = false;
            CloseJob();
        }
        removeTemporaryTarget();
        throw;
    }
    // The open job reads its file through the storage, which follows the file
    // to its new name.
    if (const int err = copy.Commit()) {
        // The copy is gone with its temporary name: close it without a save.
        m_Modified = false;
        CloseJob();
        removeTemporaryTarget();
        ThrowFailure(E_CANNOT_CREATE_FILE, IDS_CANNOT_CREATE_FILE, HResultFromErrno(err),
                     {target, FileUse::Replace});
    }
    if (!options.m_FileOnNew) {
        m_TempPath = target;
        m_JobPath.clear();
    }
    return true;
}

bool CTheDocument::OpenJobFile(const std::string& file, bool readOnly, const std::string& path)
{
    m_RootStorage.reset();
    bool isReadOnly = readOnly;
    ComPtr<IStorage> root = OpenJobStorage(file, readOnly, isReadOnly);
    const std::string oldTemplateFolder = m_TemplateFolder;
    LoadJob(std::move(root), file, isReadOnly);
    AfterJobRead(file, path, oldTemplateFolder);
    return true;
}

void CTheDocument::AfterJobRead(const std::string& file, const std::string& path,
                                const std::string& oldTemplateFolder)
{
    NoteJobFile(file);
    IncrementOpenCounter();
    m_JobPath = path;
    m_Modified = false;
    Fire(FileOpenEvent());
    if (m_TemplateFolder != oldTemplateFolder)
        Fire(TemplateFolderEvent(m_TemplateFolder));
    if (!m_ReadsOnly)
        PointLibraryAtJobTemplates(JobTemplatesFolder(path));
    // Numbers taken from the files' names give way to the list's order, so
    // that images imported from now on are placed rather than matched by a
    // number they may not have.
    if (m_IndexedImages) {
        Images().RenumberImages(0);
        m_IndexedImages = false;
    }
}

void CTheDocument::PointLibraryAtJobTemplates(const std::string& templatesFolder)
{
    const CWorkspaceList& workspaces = CWorkspaceList::Instance();
    if (!m_WorkspaceCode.empty() && !workspaces.Contains(m_WorkspaceCode))
        // The code stays in the job and is saved back as it is.
        AfxMessageBox(FormatString(LoadString(IDS_WORKSPACE_MISSING), {m_WorkspaceCode}),
                      MB_OK | MB_ICONINFORMATION);
    if (!m_WorkspaceCode.empty() && workspaces.Contains(m_WorkspaceCode)) {
        const Workspace& workspace = workspaces.Find(m_WorkspaceCode);
        if (!(workspace.flags & Workspace::kDefaultTemplates)) {
            SetDesignsSources(workspace.code, workspace.templates, templatesFolder);
            return;
        }
    }
    SetDesignsFolder(templatesFolder);
}

std::unique_ptr<CTheDocument> CTheDocument::ReadJobApart(const std::string& file, bool readOnly)
{
    // A document of its own leaves the template library and the workspace
    // list alone; it fires to no one.
    auto read = std::make_unique<CTheDocument>();
    read->SetReadsOnly(true);
    bool isReadOnly = readOnly;
    ComPtr<IStorage> root = OpenJobStorage(file, readOnly, isReadOnly);
    try {
        read->LoadJob(std::move(root), file, isReadOnly);
    } catch (const CMyException& e) {
        // What reading the job's parts found (no job, damaged) names its file.
        if (e.GetCode() != E_FILE_INVALID ||
            std::string_view(e.what()).find("\nFile: ") != std::string_view::npos)
            throw;
        throw CMyException::CMyExceptionFromText(
            e.GetCode(), (std::string(e.what()) + "\nFile: " + file).c_str());
    }
    // The file the job was read from, to know it again at the path later.
    read->NoteJobFile(file);
    return read;
}

bool CTheDocument::OpenReadJob(CTheDocument& read, const std::string& path)
{
    if (m_IsBusy || !CloseJob())
        return false;
    const std::string file = read.m_JobPath;
    const std::string oldTemplateFolder = m_TemplateFolder;
    SwapJob(read);
    read.ClearJob();
    AfterJobRead(file, path, oldTemplateFolder);
    return true;
}

bool CTheDocument::OpenJob(const std::string& path, bool readOnly)
{
    if (m_IsBusy)
        return false;
    return OpenJobFile(path, readOnly, path);
}

bool CTheDocument::SaveJob()
{
    if (m_IsBusy)
        return false;
    // A job that cannot be written into its file saves its changes into a
    // file the user chooses, and a cancel there cancels what wanted the save;
    // without changes there is nothing to save.
    if (m_IsReadOnly)
        return !m_Modified || SaveJobAs();
    if (!CAppOptions::Instance().m_FileOnNew && m_JobPath.empty())
        return SaveJobAs();
    // Another program may have deleted the job's file or put another in its
    // place since the job was opened: the job is not written into a file no
    // name reaches any more, nor over another. A deleted file is written
    // anew, as Save as to its name would.
    switch (JobFileAtPath()) {
    case JobFileNow::Same:
        break;
    case JobFileNow::Other:
        AfxMessageBox(FormatString(IDS_JOB_FILE_REPLACED, {m_JobPath}), MB_OK | MB_ICONEXCLAMATION);
        return SaveJobAs();
    case JobFileNow::Overwritten:
        return SaveJobAs();
    case JobFileNow::Gone: {
        const std::string path = m_JobPath;
        try {
            return SaveJobIn(path);
        } catch (const CMyException& e) {
            AfxMessageBox(FormatString(IDS_JOB_FILE_GONE, {path, e.what()}),
                          MB_OK | MB_ICONEXCLAMATION);
            return SaveJobAs();
        }
    }
    }
    JobFreezeGuard freeze(*this, true);
    Fire(FileSavingEvent());
    // The storage writes nothing into a file another has been written over
    // meanwhile: the save fails there, and goes to a file the user names.
    bool overwritten = false;
    {
        CBusyScope busy(IDS_BUSY_SAVING, 1, true, false);
        try {
            SayingStorageFailures(m_JobPath, FileUse::Write, [this] { WriteJobFile(); });
        } catch (...) {
            if (!IsJobFileOverwritten())
                throw;
            overwritten = true;
        }
    }
    if (overwritten)
        return SaveJobAs();
    // Another program may have moved a file to the job's name, or deleted
    // the job's file, while it was saved: the save went into a file no name
    // reaches, and the job is saved again as such a file is.
    if (m_TempPath.empty() && JobFileAtPath() != JobFileNow::Same)
        return SaveJob();
    if (m_TempPath.empty())
        NoteJobFile(m_JobPath);
    m_Modified = false;
    Fire(FileSavedEvent());
    return true;
}

bool CTheDocument::SaveJobAs()
{
    if (m_IsBusy)
        return false;
    // A job whose file another has been written over is saved from memory:
    // the user is told first, and which pictures are lost.
    if (IsJobFileOverwritten())
        TellJobFileOverwritten();
    std::string chosen;
    // A file the job may not be saved in is refused, and the dialog opens
    // again; a read-only job's own file is one, whatever its mode.
    do {
        if (!JobFileDialog(IDS_NEW_FILE, true, chosen))
            return false;
    } while (RefuseUnwritableTarget(chosen, m_IsReadOnly && IsJobFile(chosen)));
    if (m_TempPath.empty() && IsJobFile(chosen)) {
        m_JobPath = chosen;
        if (!SaveJob())
            return false;
        UpdateTitle();
        AddToRecentFiles(m_JobPath);
        return true;
    }
    return SaveJobIn(chosen);
}

void CTheDocument::SetSaveAsTargetSeenHookForTests(std::function<void(const std::string&)> hook)
{
    g_SaveAsTargetSeenHook = std::move(hook);
}

bool CTheDocument::SaveJobIn(const std::string& chosen)
{
    // The title and the recent files follow the job to its new file, also
    // when the command that asked for the save goes no further.
    const auto followJob = [this] {
        UpdateTitle();
        AddToRecentFiles(m_JobPath);
    };
    JobFreezeGuard freeze(*this, true);
    Fire(FileSavingAsEvent());
    bool openedReadOnly = false;
    std::exception_ptr picturesFailed;
    std::int32_t picturesAdded = 0;
    {
        CBusyScope busy(IDS_BUSY_SAVING, 1, true, false);
        HRESULT hr = S_OK;
        const bool overwritten = IsJobFileOverwritten();
        // The job is whole in the chosen file now (written is what it holds as
        // this program's), the file is opened as the job's: one that keeps the
        // permissions of a file the user may not write opens read-only, as
        // Open does it. One that cannot be opened closes the job (never open
        // without its file), which stays whole in the chosen file.
        const auto openChosen = [&](const std::shared_ptr<const storage::OwnFileMark>& written) {
            m_TempPath.clear();
            m_JobPath = chosen;
            NoteJobFile(chosen);
            m_RootStorage = OpenStorage(chosen, kOpenWritableMode, hr);
            if (!m_RootStorage && hr == STG_E_ACCESSDENIED) {
                m_RootStorage = OpenStorage(chosen, kOpenReadFallbackMode, hr);
                openedReadOnly = static_cast<bool>(m_RootStorage);
            }
            StgHoldToOwnFileMark(m_RootStorage.get(), written);
            if (!m_RootStorage) {
                m_Modified = false;
                CloseJob();
                ThrowFailure(E_CANNOT_OPEN_FILE, IDS_CANNOT_OPEN_FILE, hr, {chosen, FileUse::Read});
            }
            m_IsReadOnly = openedReadOnly;
        };
        // An untitled job whose temporary file no save has written yet: that
        // file, written whole by this first write, becomes the chosen file.
        // One written before (a job made by New from, a job saved there
        // before) would keep the space of what the write replaces: the job is
        // copied whole into the chosen file below, as a job with a file of
        // its own is, and so it is when the temporary file cannot take the
        // job (its disk is full; the storage took back the write that failed).
        bool inTemp = false;
        if (!m_TempPath.empty() && !overwritten && StgWritesWhole(m_RootStorage.get())) {
            try {
                WriteJobFile();
                inTemp = true;
            } catch (...) {
                std::fprintf(
                    stderr,
                    "velmor: the job cannot be written into %s (%s): it is copied into %s\n",
                    m_TempPath.c_str(),
                    WriteFailureText(std::current_exception(), m_TempPath).c_str(), chosen.c_str());
            }
        }
        if (inTemp) {
            // Opened again by its path, the file is the job's only while it
            // holds what was just written: another may copy a file over it
            // in place meanwhile.
            const auto written = StgOwnFileMark(m_RootStorage.get());
            m_RootStorage.reset();
            if (const int err = storage::MoveReplacing(m_TempPath, chosen)) {
                m_RootStorage = OpenStorage(m_TempPath, kOpenWritableMode, hr);
                StgHoldToOwnFileMark(m_RootStorage.get(), written);
                if (!m_RootStorage) {
                    // The temporary file holds the only copy of the job, whole:
                    // it stays, the job is closed (never open without its
                    // file), and the user is told where it is.
                    const std::string kept = std::exchange(m_TempPath, std::string());
                    m_Modified = false;
                    CloseJob();
                    ThrowFailure(E_CANNOT_SAVE_FILE, IDS_CANNOT_SAVE_FILE, HResultFromErrno(err),
                                 {chosen, FileUse::Replace},
                                 FormatString(IDS_JOB_KEPT_IN_TEMP_FILE, {kept}));
                }
                ThrowFailure(E_CANNOT_SAVE_FILE, IDS_CANNOT_SAVE_FILE, HResultFromErrno(err),
                             {chosen, FileUse::Replace});
            }
            // The job is in the chosen file now, whatever follows: the save is
            // done.
            openChosen(written);
        } else {
            // The job is written whole into a new file before that file takes
            // the chosen name: a job there is replaced only by the commit
            // (the storage writes the new file beside it), and a free name
            // gets a file only once it holds the job, by a rename. A failure
            // leaves the job on its file, the chosen file as it was, and makes
            // none. The file of a job that another has been written over holds
            // nothing of the job: what the job holds in memory is written into
            // the new file, without the pictures that were only there.
            // A file at the chosen name is only opened to be replaced, never
            // written into, also when it is empty: one that is gone by then
            // (another removed it since it was seen) takes the road of a free
            // name, so that no file is made under the chosen name before it
            // holds the whole job.
            bool existed = QFileInfo::exists(QString::fromStdString(chosen));
            if (g_SaveAsTargetSeenHook)
                g_SaveAsTargetSeenHook(chosen);
            ComPtr<IStorage> created;
            if (existed) {
                created = ReplacingStorage(chosen, kNewJobMode, hr);
                existed = created || (hr != STG_E_FILENOTFOUND && hr != STG_E_PATHNOTFOUND);
            }
            int err = 0;
            const std::string target =
                existed ? chosen : MakeTempFileIn(storage::FolderOfPath(chosen), err);
            if (target.empty())
                ThrowFailure(E_CANNOT_SAVE_FILE, IDS_CANNOT_SAVE_FILE, HResultFromErrno(err),
                             {chosen, FileUse::Replace});
            const auto dropTarget = [&] {
                if (!existed)
                    QFile::remove(QString::fromStdString(target));
            };
            // The new temporary file takes the job written whole.
            if (!existed)
                created = TemporaryStorage(target, kNewJobMode, hr);
            if (created && !overwritten)
                hr = CopyJobInto(m_RootStorage.get(), created.get());
            if (FAILED(hr)) {
                created.reset();
                dropTarget();
                ThrowFailure(E_CANNOT_SAVE_FILE, IDS_CANNOT_SAVE_FILE, hr,
                             {chosen, FileUse::Replace});
            }
            // The temporary file of an untitled job that could not take it
            // goes once the job is in the chosen file; one that another has
            // written over is another's now: it stays.
            const std::string ownTemp = overwritten ? std::string() : m_TempPath;
            ComPtr<IStorage> before = std::exchange(m_RootStorage, std::move(created));
            const bool wasReadOnly = std::exchange(m_IsReadOnly, false);
            std::shared_ptr<const storage::OwnFileMark> written;
            try {
                if (overwritten)
                    Images().LeaveOutPicturesOfJobFile();
                SayingStorageFailures(chosen, FileUse::Replace, [this] { WriteJobFile(); });
                written = StgOwnFileMark(m_RootStorage.get());
                if (!existed) {
                    m_RootStorage.reset();
                    if (const int moved = storage::MoveToNewName(target, chosen))
                        ThrowFailure(E_CANNOT_SAVE_FILE, IDS_CANNOT_SAVE_FILE,
                                     HResultFromErrno(moved), {chosen, FileUse::Replace});
                }
            } catch (...) {
                m_RootStorage = std::move(before);
                m_IsReadOnly = wasReadOnly;
                dropTarget();
                throw;
            }
            before.reset();
            if (!ownTemp.empty())
                QFile::remove(QString::fromStdString(ownTemp));
            if (existed) {
                m_TempPath.clear();
                m_JobPath = chosen;
                NoteJobFile(chosen);
            } else {
                openChosen(written);
            }
        }
        // Pictures that waited for the job go into the chosen file now, after
        // the job, so that a disk they fill takes nothing of it. When they
        // cannot be committed the job is saved without them: they are in the
        // job, not in its file, and that is said.
        PicturesWaitingEvent waiting;
        if (!m_IsReadOnly)
            Fire(waiting);
        if (waiting.m_Count > 0) {
            JobInNewFileEvent moved;
            Fire(moved);
            if (moved.m_Added > 0) {
                try {
                    WriteJobFile();
                } catch (...) {
                    picturesFailed = std::current_exception();
                    picturesAdded = moved.m_Added;
                }
            }
        }
    }
    m_Modified = picturesFailed != nullptr;
    Fire(FileSavingAsEvent());
    followJob();
    if (picturesFailed)
        throw CMyException::CMyExceptionFromText(
            E_CANNOT_SAVE_FILE,
            FormatString(IDS_JOB_SAVED_WITHOUT_PICTURES,
                         {chosen, picturesAdded, WriteFailureText(picturesFailed, chosen)})
                .c_str());
    if (openedReadOnly)
        AfxMessageBox(IDS_READ_ONLY_NOTICE, MB_OK | MB_ICONINFORMATION);
    return true;
}

bool CTheDocument::SaveModifiedPrompt()
{
    if (!m_IsOpen)
        return true;
    if (m_IsBusy)
        return false;
    JobFreezeGuard freeze(*this, true);
    if (m_Modified && !CAppOptions::Instance().m_FileOnNew) {
        switch (AfxMessageBox(IDS_SAVE_MODIFIED, MB_YESNOCANCEL | MB_ICONQUESTION)) {
        case IDYES:
            return SaveJob();
        case IDNO:
            return true;
        default:
            return false;
        }
    }
    return true;
}

bool CTheDocument::AskLeavingWaitingPictures(bool saving)
{
    if (!m_IsOpen)
        return true;
    const PicturesWaitingEvent waiting;
    Fire(waiting);
    if (waiting.m_Count <= 0)
        return true;
    return AfxMessageBox(
               FormatString(saving ? IDS_PICTURES_WAITING_SAVE : IDS_PICTURES_WAITING_LEAVE,
                            {waiting.m_Count, waiting.m_Why}),
               MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDYES;
}

bool CTheDocument::AskBeforeClosing(bool saveFirst)
{
    return (!saveFirst || SaveModifiedPrompt()) && AskLeavingWaitingPictures(false);
}

bool CTheDocument::CloseJob()
{
    if (!m_IsOpen)
        return true;
    // The windows run during a bitmap operation: the job stays until it ends.
    if (Images().IsBitmapWorkRunning())
        return false;
    JobFreezeGuard freeze(*this, true);
    if (CAppOptions::Instance().m_FileOnNew && m_Modified && !SaveJob())
        return false;
    Images().GetChromaKeyUndo().Reset();
    Fire(FileClosingEvent());
    ClearJob();
    Fire(FileCloseEvent());
    return true;
}

bool CTheDocument::CloseAndCompactJob()
{
    if (!m_IsOpen)
        return false;
    // Compacting replaces the file by a new one: a job the user may only read
    // keeps its file as it is, owner and all.
    if (m_IsReadOnly) {
        AfxMessageBox(IDS_READ_ONLY_NO_COMPACT, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    // A job saved at its close is saved first: the file to compact is the
    // one it is in then.
    if (CAppOptions::Instance().m_FileOnNew && m_Modified && !SaveJob())
        return false;
    const std::string path = m_JobPath;
    // What stands at the path after the close is compacted only when it is
    // the job's own file, as the job last saved it: not another file that
    // was moved there or written over it. (A deleted file fails to open.)
    const JobFileNow now = JobFileAtPath();
    const bool ownFile = now == JobFileNow::Same || now == JobFileNow::Gone;
    // What the job last saved there, to know the file again after the close:
    // another may copy its file over the job's in place meanwhile.
    const auto saved = StgOwnFileMark(m_RootStorage.get());
    if (!CloseJob())
        return false;
    // An untitled job has no file to compact.
    if (path.empty())
        return true;
    const auto notCompacted = [&path] {
        AfxMessageBox(FormatString(IDS_JOB_FILE_NOT_COMPACTED, {path}), MB_OK | MB_ICONEXCLAMATION);
        return true;
    };
    if (!ownFile)
        return notCompacted();
    CBusyScope busy(IDS_BUSY_COMPACTING, 1, true, false);
    HRESULT hr = S_OK;
    ComPtr<IStorage> old = OpenStorage(path, kCompactReadMode, hr);
    if (old)
        hr = StgHoldToOwnFileMark(old.get(), saved);
    if (hr == STG_E_NOTCURRENT)
        return notCompacted();
    if (!old || FAILED(hr))
        ThrowFailure(E_CANNOT_OPEN_FILE, IDS_CANNOT_OPEN_FILE, hr, {path, FileUse::Read});
    // The compacted file is written beside the job and replaces it in one step
    // once it is whole; until then, and on any failure, the job stays as it was.
    storage::SafeSave compacted(path);
    ComPtr<IStorage> created;
    if (const int err = compacted.Open())
        hr = HResultFromErrno(err);
    else
        created = CreateStorage(compacted.TempPath(), kCompactCreateMode, hr);
    // The compacted file is made beside the job: its failure is the job's
    // folder's, said at the job's file.
    if (!created)
        ThrowFailure(E_CANNOT_CREATE_FILE, IDS_JOB_CLOSED_NOT_COMPACTED, hr,
                     {path, FileUse::Replace});
    CBusyScope::Progress();
    hr = old->CopyTo(0, nullptr, nullptr, created.get());
    CBusyScope::Progress();
    if (SUCCEEDED(hr))
        imagestore::PruneImageStorages(created.get());
    // The compacted file is the user's job, no job an end kept.
    if (SUCCEEDED(hr))
        hr = keptjobs::DropMark(created.get());
    if (SUCCEEDED(hr))
        hr = created->Commit(0);
    created.reset();
    // A file copied over the job's while it was compacted is not replaced,
    // whatever the copy made of it.
    const HRESULT own = StgCheckOwnFile(old.get());
    if (own == STG_E_NOTCURRENT)
        return notCompacted();
    if (FAILED(hr) || FAILED(own))
        ThrowFailure(E_CANNOT_CREATE_FILE, IDS_JOB_CLOSED_NOT_COMPACTED, FAILED(hr) ? hr : own,
                     {path, FileUse::Replace});
    // The old file stays locked until it is replaced. A file moved or copied
    // over the job's since that check is put back in its place.
    const int err = compacted.CommitExchanging([&old](const std::string& displaced) {
        return StgCheckOwnFileAt(old.get(), displaced) == S_OK;
    });
    if (err == ESTALE)
        return notCompacted();
    if (err && !compacted.DisplacedPath().empty()) {
        AfxMessageBox(
            FormatString(IDS_JOB_FILE_NOT_PUT_BACK,
                         {path, compacted.DisplacedPath(),
                          FailureCause(HResultFromErrno(err), path, false, FileUse::Replace)}),
            MB_OK | MB_ICONEXCLAMATION);
        return true;
    }
    if (err)
        ThrowFailure(E_CANNOT_CREATE_FILE, IDS_CANNOT_CREATE_FILE, HResultFromErrno(err),
                     {path, FileUse::Replace});
    return true;
}

std::string CTheDocument::KeptJobsFolder()
{
    const std::string data = GetUserDataFolder();
    return data.empty() ? std::string() : JoinPaths(data, "Kept jobs");
}

std::string CTheDocument::KeepJobAtEnd(const std::string& folder, bool* whole)
{
    if (whole)
        *whole = true;
    if (!m_IsOpen || m_IsBusy)
        return {};
    // What was taken in so far goes into the job first. Pictures that wait
    // because the job's file could not store them go into the copy below, not
    // into that file again.
    JobFreezeGuard freeze(*this, true);
    PicturesWaitingEvent waiting;
    Fire(waiting);
    if (!m_Modified && waiting.m_Count == 0)
        return {};
    const bool untitled = !m_TempPath.empty();
    // A job with a file it may write is saved there, as the end's close would
    // save it. When that save fails (a full disk, a medium gone), or the file
    // is no longer at the job's path (deleted or replaced by another program),
    // the job is kept as a read-only job is, and its own file stays as it was.
    const bool saveFailed = !untitled && !m_IsReadOnly;
    bool saved = false;
    if (saveFailed) {
        try {
            saved = JobFileAtPath() == JobFileNow::Same && SaveJob();
        } catch (...) {
        }
        // Someone at a terminal is told where the job went, as for a kept job.
        if (saved && waiting.m_Count == 0) {
            std::fprintf(stderr, "velmor: the job was saved in %s at the end\n", m_JobPath.c_str());
            return {};
        }
        if (saved)
            std::fputs(FormatString("velmor: the job was saved in %1!s! at the end; the %2!d! "
                                    "%2{picture that waits for it goes|pictures that wait for it "
                                    "go} into a copy with it\n",
                                    {m_JobPath, waiting.m_Count})
                           .c_str(),
                       stderr);
        else
            std::fprintf(stderr, "velmor: the job could not be saved in %s at the end\n",
                         m_JobPath.c_str());
    }
    // Closes the job unsaved: the file it was written into stays, whatever
    // closing does.
    const auto closeUnsaved = [this] {
        m_TempPath.clear();
        m_Modified = false;
        try {
            CloseJob();
        } catch (...) {
            std::fprintf(stderr, "velmor: the job could not be closed at the end\n");
        }
    };
    const std::string title = untitled ? std::string("untitled") : GetFileTitlePart(m_JobPath);
    const bool haveFolder = !folder.empty() && CreateFolderTree(folder);
    // The whole job is written into a file of its own: a new job's temporary
    // file when it takes the write, else a copy in the first place whose disk
    // has room for it (see EndPlaces).
    std::string file;
    bool written = false, reverted = false, lostPictures = false, copiedElsewhere = false;
    // The pictures that did not go into the copy, and why.
    std::int32_t lostCount = 0;
    std::string lostWhy;
    try {
        Fire(FileSavingEvent());
        if (untitled && waiting.m_Count == 0) {
            try {
                WriteJobFile(true);
                file = m_TempPath;
                written = true;
            } catch (...) {
                std::fprintf(stderr, "velmor: the job could not be written into %s at the end\n",
                             m_TempPath.c_str());
            }
        }
        if (!written) {
            HRESULT hr = S_OK;
            // A file another has been written over holds nothing of the job:
            // what the job holds in memory goes into a new file, without the
            // pictures that were only there.
            const bool overwritten = IsJobFileOverwritten();
            const std::vector<std::string> places =
                EndPlaces({haveFolder ? folder : std::string(), CAppOptions::Instance().m_FilesPath,
                           QDir::tempPath().toStdString()},
                          JobCopyBytes(m_RootStorage.get(), untitled ? m_TempPath : m_JobPath),
                          waiting.m_Bytes);
            // Copies the job into the first place that takes it.
            const auto copyOut = [&] {
                ComPtr<IStorage> copied;
                for (const std::string& place : places) {
                    int err = 0;
                    const std::string copy = MakeTempFileIn(place, err);
                    if (copy.empty())
                        continue;
                    copied = overwritten ? CreateStorage(copy, kNewJobMode, hr)
                                         : CopyJobToNewFile(m_RootStorage.get(), copy, hr);
                    if (copied) {
                        file = copy;
                        copiedElsewhere = !haveFolder || place != folder;
                        break;
                    }
                    QFile::remove(QString::fromStdString(copy));
                }
                return copied;
            };
            ComPtr<IStorage> created = copyOut();
            // When no place took the copy, a new job's own temporary file
            // already holds what the job stored (the pictures taken in among
            // it): the job is committed there and kept as that file, with
            // nothing thrown away to make room. The pictures that wait come
            // after it, as into a copy.
            bool inOwnTemp = false;
            if (!created && untitled && !overwritten) {
                try {
                    WriteJobFile(waiting.m_Count == 0);
                    file = m_TempPath;
                    written = inOwnTemp = true;
                } catch (...) {
                    std::fprintf(stderr, "velmor: the job could not be written into %s (%s)\n",
                                 m_TempPath.c_str(),
                                 WriteFailureText(std::current_exception(), m_TempPath).c_str());
                }
            }
            // A job saved in its own file has nothing pending to go back
            // from: it is whole there, and when no place takes a copy of it
            // with the pictures that wait, only those are lost.
            if (!created && saved) {
                std::fputs(FormatString("velmor: %1!d! %1{picture|pictures} from the hot source "
                                        "could not go into a copy of the job, for no place took "
                                        "the job with %1{it|them}: %1{it is|they are} lost; the "
                                        "job is whole in %2!s!\n",
                                        {waiting.m_Count, m_JobPath})
                               .c_str(),
                           stderr);
                Fire(WaitingPicturesLostEvent());
                if (whole)
                    *whole = false;
                closeUnsaved();
                return {};
            }
            // Else the writes a failed save left pending may be what keeps
            // the job's storage from being read: it goes back to the last
            // save and is copied as that. The job's changes are written into
            // the copy from memory then, but the pictures only the storage
            // held since the last save (images taken in) are lost: they are
            // left out of the job and named, and this is the last resort.
            // The pictures it stored since then are held in memory first and
            // go into the copy with the job, as many as it takes, before any
            // waiting one; only those that do not go in are left out of the
            // job and named.
            const bool goBack = !created && !inOwnTemp && !overwritten && (saveFailed || untitled);
            const std::vector<std::string> stored =
                goBack ? StoredImageIds(*this) : std::vector<std::string>();
            HeldPictures held;
            if (goBack) {
                held = HoldPicturesSinceCommit(*this, stored);
                if (SUCCEEDED(m_RootStorage->Revert())) {
                    reverted = true;
                    created = copyOut();
                }
            }
            if (!created && !inOwnTemp)
                ThrowFailure(E_CANNOT_SAVE_FILE, IDS_CANNOT_SAVE_FILE, hr,
                             {file.empty() ? folder : file, FileUse::Write, file.empty()});
            // From here on the job lives in the copy, as a new job in its
            // temporary file: a failure leaves the copy with what it has. A
            // new job's own temporary file, which could not take the job, goes.
            if (!inOwnTemp) {
                const std::string oldTemp = m_TempPath;
                m_RootStorage = std::move(created);
                m_TempPath = file;
                m_JobPath.clear();
                m_IsReadOnly = false;
                if (!oldTemp.empty())
                    QFile::remove(QString::fromStdString(oldTemp));
            }
            if (overwritten) {
                const std::vector<std::string> lost = Images().PicturesOfJobFile();
                for (const std::string& name : lost)
                    std::fprintf(stderr, "velmor: %s was only in the job's file: it is lost\n",
                                 name.c_str());
                lostPictures = !lost.empty();
                if (JobColorProfileOnlyInFile()) {
                    std::fprintf(stderr, "velmor: the job's colour profile was only in the job's "
                                         "file: it is lost\n");
                    lostPictures = true;
                }
                for (const std::string& part : ElementsOnlyInFile()) {
                    std::fprintf(stderr,
                                 "velmor: only in the job's file, not kept in memory, and lost: "
                                 "%s\n",
                                 part.c_str());
                    lostPictures = true;
                }
                Images().LeaveOutPicturesOfJobFile();
            }
            // The job goes in whole first; the waiting pictures after it, so
            // that a disk they fill takes nothing of the job: a copy that
            // cannot commit them goes back to the job without them. While
            // pictures wait the copy is marked as kept partly: only once they
            // all went in is it marked whole, which a full disk may refuse.
            if (reverted) {
                const std::vector<std::string> gone =
                    WriteJobWithHeldPictures(*this, held, stored, file);
                held = {};
                if (!gone.empty()) {
                    std::string names;
                    for (const std::string& name : gone)
                        names += (names.empty() ? "" : ", ") + name;
                    std::fputs(FormatString("velmor: %1!d! %1{picture|pictures} the job had "
                                            "stored could not be kept, for no disk had room for "
                                            "%1{it|them}: %2!s! %1{is|are} lost\n",
                                            {std::int32_t(gone.size()), names})
                                   .c_str(),
                               stderr);
                }
            } else if (!inOwnTemp) {
                WriteJobFile(!lostPictures && waiting.m_Count == 0);
            }
            written = true;
            if (waiting.m_Count > 0) {
                JobMovedAtEndEvent moved;
                Fire(moved);
                PicturesWaitingEvent left;
                Fire(left);
                std::int32_t lost = left.m_Count;
                std::string why = left.m_Why;
                if (moved.m_Added > 0 || lost == 0) {
                    try {
                        WriteJobFile(!reverted && !lostPictures && lost == 0);
                    } catch (...) {
                        why = WriteFailureText(std::current_exception(), file);
                        (void)m_RootStorage->Revert();
                        lost += moved.m_Added;
                    }
                }
                if (lost > 0) {
                    // Said once the copy has its kept name.
                    lostCount = lost;
                    lostWhy = why;
                    lostPictures = true;
                }
                Fire(WaitingPicturesLostEvent());
            }
        }
    } catch (...) {
        // A job saved in its own file is whole there: only its copy with the
        // pictures that wait failed.
        if (saved)
            std::fprintf(stderr,
                         "velmor: the copy of the job with the pictures that wait for it could "
                         "not be written at the end; the job is whole in %s\n",
                         m_JobPath.c_str());
        else
            std::fprintf(stderr, "velmor: the job could not be written at the end\n");
        // A new job's temporary file that nothing replaced is kept as it is.
        if (file.empty())
            file = m_TempPath;
        if (file.empty()) {
            // Nothing of the changes was written: the job's own file is all.
            closeUnsaved();
            return {};
        }
        // What the file holds is its last commit: it is marked as kept
        // partly, when the disk takes that.
        try {
            if (written || SUCCEEDED(m_RootStorage->Revert())) {
                MarkKeptJob(false);
                CommitRoot();
            }
        } catch (...) {
        }
    }
    if (whole)
        *whole = written && !reverted && !lostPictures;
    m_RootStorage.reset();
    std::string kept = file;
    const std::string when =
        " kept " +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")).toStdString();
    const std::string stem =
        TitleWithin(title, kLongestFileName - when.size() - std::strlen(" (1000).hvj")) + when;
    // The file takes a kept job's name in place: in the folder of kept jobs,
    // else where it is, so that a later start finds it there, told from the
    // temporary files of live jobs beside it.
    const auto keepIn = [&](const std::string& place) {
        int err = EEXIST;
        for (int n = 1; err == EEXIST && n <= 1000; ++n) {
            const std::string name =
                stem + (n == 1 ? std::string() : " (" + std::to_string(n) + ")") + ".hvj";
            err = storage::MoveToNewName(file, JoinPaths(place, name));
            if (err == 0)
                kept = JoinPaths(place, name);
        }
        return err;
    };
    // A copy written elsewhere because the folder of kept jobs had no room for
    // it is not written a second time: it is named where it is.
    if (const int err = haveFolder && !copiedElsewhere ? keepIn(folder) : ENOENT) {
        if (!copiedElsewhere || !haveFolder)
            std::fprintf(stderr, "velmor: the job cannot go into %s: %s\n",
                         folder.empty() ? "the folder of kept jobs" : folder.c_str(),
                         std::strerror(err));
        if (const int here = keepIn(storage::FolderOfPath(file)))
            std::fprintf(stderr, "velmor: the job stays in %s: %s\n", file.c_str(),
                         std::strerror(here));
    }
    if (lostCount > 0) {
        // The cause names the file the user finds: the copy's kept name.
        for (std::size_t at = lostWhy.find(file); !file.empty() && at != std::string::npos;
             at = lostWhy.find(file, at + kept.size()))
            lostWhy.replace(at, file.size(), kept);
        std::fputs(FormatString("velmor: %1!d! %1{picture|pictures} from the hot source could "
                                "not go into the kept copy (%2!s!): %1{it is|they are} lost\n",
                                {lostCount, lostWhy})
                       .c_str(),
                   stderr);
    }
    closeUnsaved();
    return kept;
}

// --- the File menu's commands

std::string CTheDocument::GetTitleText() const
{
    std::string title = LoadString(IDS_APPLICATION_NAME);
    const std::string name = GetDisplayName();
    if (!name.empty())
        title += " - " + name;
    return title;
}

void CTheDocument::UpdateTitle()
{
    Fire(TitleChangeEvent(GetTitleText()));
}

void CTheDocument::AddToRecentFiles(const std::string& path)
{
    if (!path.empty())
        CRecentFileList::Instance().Add(path);
}

void CTheDocument::RunFileCommand(const std::function<bool()>& steps)
{
    bool stopped = false;
    // A step that failed (told) may have changed the job: the title follows.
    if (!RunReportingErrors([&] { stopped = !steps(); }) || !stopped)
        UpdateTitle();
}

// The commands that close the job keep it frozen from their first question
// until it is closed (or they are cancelled): nothing comes into the job
// between a question about it and its close, which asks no more. The
// question about its changes comes before the one about pictures that wait
// to go into it: a Save as there may take them into its new file, and then
// none is lost.

void CTheDocument::OnFileNew()
{
    RunFileCommand([this] {
        JobFreezeGuard hold(*this, m_IsOpen);
        if (!AskBeforeClosing() || !NewJob())
            return false;
        ChangeDirectoryTo(m_JobPath);
        AddToRecentFiles(m_JobPath);
        return true;
    });
}

void CTheDocument::OnFileNewFrom()
{
    RunFileCommand([this] {
        JobFreezeGuard hold(*this, m_IsOpen);
        std::string source;
        // The job closes once the new job's file is chosen.
        if (!AskBeforeClosing() || !JobFileDialog(IDS_NEW_FILE, false, source) ||
            !NewJobFromFile(source))
            return false;
        ChangeDirectoryTo(source);
        EnsureJobColorSpace(*this, false);
        return true;
    });
}

void CTheDocument::OnFileOpen()
{
    RunFileCommand([this] {
        JobFreezeGuard hold(*this, m_IsOpen);
        std::string path;
        if (!AskBeforeClosing() || !JobFileDialog(IDS_OPEN_FILE, false, path) || IsJobFile(path))
            return false;
        const std::unique_ptr<CTheDocument> read = ReadJobApart(path, false);
        if (!OpenReadJob(*read, path))
            return false;
        AfterOpen(path);
        return true;
    });
}

void CTheDocument::AfterOpen(const std::string& path)
{
    ChangeDirectoryTo(path);
    EnsureJobColorSpace(*this, false);
    if (m_IsReadOnly)
        AfxMessageBox(IDS_READ_ONLY_NOTICE, MB_OK | MB_ICONINFORMATION);
    AddToRecentFiles(path);
}

void CTheDocument::OnFileSave()
{
    RunFileCommand([this] {
        // Taken pictures go in first; those that cannot are not saved.
        JobFreezeGuard hold(*this, m_IsOpen && !m_IsBusy);
        if (m_IsBusy || !AskLeavingWaitingPictures(true) || !SaveJob())
            return false;
        AddToRecentFiles(m_JobPath);
        return true;
    });
}

void CTheDocument::OnFileSaveAs()
{
    RunFileCommand([this] {
        if (m_IsBusy || !SaveJobAs())
            return false;
        ChangeDirectoryTo(m_JobPath);
        AddToRecentFiles(m_JobPath);
        return true;
    });
}

void CTheDocument::OnFileClose()
{
    RunFileCommand([this] {
        JobFreezeGuard hold(*this, m_IsOpen);
        return AskBeforeClosing(!CAppOptions::Instance().m_FileOnNew) && CloseJob();
    });
}

void CTheDocument::OnFileCloseCompact()
{
    RunFileCommand([this] {
        JobFreezeGuard hold(*this, m_IsOpen);
        // A read-only job is refused before any prompt to save it.
        return (m_IsReadOnly || AskBeforeClosing(!CAppOptions::Instance().m_FileOnNew)) &&
               CloseAndCompactJob();
    });
}

bool CTheDocument::OpenDocumentFile(const std::string& path)
{
    // A file that cannot be opened is said before anything is asked of the
    // open job, which stays: the job is read whole first, and taken once the
    // open job is closed.
    std::unique_ptr<CTheDocument> read;
    if (!IsJobFile(path) && !RunReportingErrors([&] { read = ReadJobApart(path, false); }))
        return false;
    JobFreezeGuard hold(*this, m_IsOpen);
    if (!CAppOptions::Instance().m_FileOnNew) {
        // A save that fails inside the prompt is reported and keeps the job.
        bool proceed = false;
        if (!RunReportingErrors([&] { proceed = SaveModifiedPrompt(); }) || !proceed)
            return false;
    }
    if (IsJobFile(path))
        return true;
    if (!AskLeavingWaitingPictures(false))
        return false;
    bool opened = false;
    const bool ran = RunReportingErrors([&] {
        // A file put at the path while the questions were asked (a Save as
        // of the open job there) is the one opened.
        if (!read || read->JobFileAtPath() != JobFileNow::Same)
            read = ReadJobApart(path, false);
        if (!OpenReadJob(*read, path))
            return;
        opened = true;
        AfterOpen(path);
    });
    UpdateTitle();
    return ran && opened && m_IsOpen;
}
