// Template files: the compound file, its header and attributes, and New,
// Open, Save, Save as and Close of a template design.
#include "Velmor/designer/DesignFile.h"

#include "ArchiveValues.h"
#include "ErrorReporters.h"
#include "MyException.h"
#include "PathFunctions.h"
#include "Velmor/designer/DesignLibraryScan.h"
#include "Velmor/designer/DesignSizes.h"
#include "Velmor/designer/DesignTemplate.h"
#include "Velmor/designer/DesignerStrings.h"
#include "platform/ui/FoundationStrings.h"
#include "platform/storage/OwnFileGuard.h"
#include "platform/storage/SafeSave.h"
#include "platform/ui/FormatMessage.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"
#include "Velmor/shell/FailureWords.h"

#include <QFileInfo>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The design's file as it was opened or last written here: which file the
// name led to, and what its compound file's header and directory held, kept
// by a guard that reads the file at the name for each check. It keeps no
// file open, so it holds no share locks between the design's uses.
class DesignFileMark
{
public:
    // Null when the file cannot be read.
    static std::unique_ptr<DesignFileMark> Take(const std::string& path)
    {
        struct stat st
        {
        };
        if (::stat(path.c_str(), &st) != 0)
            return nullptr;
        std::unique_ptr<DesignFileMark> mark(new DesignFileMark);
        mark->m_Device = st.st_dev;
        mark->m_Inode = st.st_ino;
        mark->m_Guard = std::make_shared<storage::OwnFileGuard>(std::make_shared<PathReader>(path));
        return mark;
    }

    // Whether the name still leads to the file marked and it holds what it
    // held then; false once it did not (for good: the guard remembers).
    bool Holds(const std::string& path) const
    {
        struct stat st
        {
        };
        if (::stat(path.c_str(), &st) != 0 || st.st_dev != m_Device || st.st_ino != m_Inode)
            return false;
        return m_Guard->Check() == S_OK;
    }

private:
    DesignFileMark() = default;

    // Reads the file at a path, opened anew for each read; never writes.
    class PathReader final : public FileIo
    {
    public:
        explicit PathReader(std::string path) : m_Path(std::move(path)) {}
        HRESULT ReadAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t* got) override
        {
            *got = 0;
            const int fd = ::open(m_Path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return HResultFromErrno(errno);
            HRESULT hr = S_OK;
            auto* bytes = static_cast<char*>(buffer);
            while (*got < n) {
                const ssize_t r = ::pread(fd, bytes + *got, n - *got, off_t(offset + *got));
                if (r < 0 && errno == EINTR)
                    continue;
                if (r < 0)
                    hr = HResultFromErrno(errno);
                if (r <= 0)
                    break;
                *got += std::size_t(r);
            }
            ::close(fd);
            return hr;
        }
        HRESULT WriteAt(std::uint64_t, const void*, std::size_t) override
        {
            return STG_E_ACCESSDENIED;
        }
        HRESULT Sync() override { return S_OK; }
        HRESULT Truncate(std::uint64_t) override { return STG_E_ACCESSDENIED; }
        HRESULT Size(std::uint64_t* size) override
        {
            struct stat st
            {
            };
            if (::stat(m_Path.c_str(), &st) != 0)
                return HResultFromErrno(errno);
            *size = std::uint64_t(st.st_size);
            return S_OK;
        }

    private:
        std::string m_Path;
    };

    dev_t m_Device = 0;
    ino_t m_Inode = 0;
    std::shared_ptr<storage::OwnFileGuard> m_Guard;
};

namespace {

constexpr char kSource[] = "DesignFile";
constexpr char kHeaderStream[] = "@Header";
constexpr char kAttributesStream[] = "@Attributes";
constexpr char kMagic[5] = {'@', 'h', 'k', 't', '@'};
constexpr std::uint16_t kAttributesVersion = 0x0100;

// Writes go to a transacted file that is committed once whole.
constexpr DWORD kOpenWritableMode = STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kOpenReadOnlyMode = STGM_DIRECT | STGM_SHARE_DENY_WRITE | STGM_READ;
constexpr DWORD kCreateMode = STGM_TRANSACTED | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;

TemplateStorageOpener& Opener()
{
    static TemplateStorageOpener opener;
    return opener;
}

HRESULT OpenOrCreate(const std::string& path, DWORD mode, bool create, IStorage** out)
{
    if (Opener())
        return Opener()(path, mode, create, out);
    return create ? StgCreateDocfile(path, mode, 0, out)
                  : StgOpenStorage(path, nullptr, mode, nullptr, 0, out);
}

ComPtr<IStream> OpenStreamForWriting(IStorage* storage, const char* name, DWORD access, int line)
{
    ComPtr<IStream> stream;
    HRESULT hr = storage->OpenStream(name, nullptr, STGM_SHARE_EXCLUSIVE | access, 0, stream.put());
    if (hr == STG_E_FILENOTFOUND)
        hr = storage->CreateStream(name, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, 0,
                                   stream.put());
    if (FAILED(hr))
        throw CMyException(hr, "hr", kSource, line);
    // A shorter record than the one before must not keep its tail.
    CheckHr(stream->SetSize(0));
    return stream;
}

std::uint16_t HeaderVersion(const DesignHeader& header)
{
    if (!header.sizeCode.empty())
        return 0x0120;
    return header.priceCode.empty() ? 0x0100 : 0x0110;
}

constexpr char kNotATemplateText[] = "The file is not a template file or is damaged.";

// The storage's answer for a file that is not a compound file at all.
bool IsNoTemplateFile(HRESULT hr)
{
    return hr == STG_E_FILEALREADYEXISTS || hr == STG_E_INVALIDHEADER || hr == STG_E_DOCFILECORRUPT;
}

// Runs read; a failure is raised again naming the file, with the reason and
// the site it came from, so that the user learns which file could not be
// read. The code stays the failure's own.
template <class Read>
auto NamingTheFile(const std::string& path, Read&& read) -> decltype(read())
{
    const auto cause = [&path] {
        return FailureText(std::current_exception(), path, FileUse::Read);
    };
    try {
        return read();
    } catch (const CMyException& e) {
        throw CMyException::CMyExceptionFromText(
            e.GetCode(),
            CannotOpenTemplateText(path, NotATemplateText() + " (" + cause() + ")").c_str());
    } catch (const std::exception&) {
        throw CMyException::CMyExceptionFromText(
            E_FILE_INVALID,
            CannotOpenTemplateText(path, NotATemplateText() + " (" + cause() + ")").c_str());
    }
}

// The folder of the last template file chosen.
std::string& RememberedFolder()
{
    static std::string folder;
    return folder;
}

} // namespace

std::string NotATemplateText()
{
    return kNotATemplateText;
}

std::string CannotOpenTemplateText(const std::string& path, const std::string& reason)
{
    return LoadString(IDS_CANNOT_OPEN_FILE) + " " + LoadString(IDS_ERROR) + ": " + path + ": " +
           reason;
}

TemplateStorageOpenerScope::TemplateStorageOpenerScope(TemplateStorageOpener opener)
    : m_Previous(std::move(Opener()))
{
    Opener() = std::move(opener);
}

TemplateStorageOpenerScope::~TemplateStorageOpenerScope()
{
    Opener() = std::move(m_Previous);
}

ComPtr<IStorage> OpenTemplateStorage(const std::string& path, bool writable)
{
    ComPtr<IStorage> storage;
    HRESULT hr = E_FAIL;
    if (writable) {
        hr = OpenOrCreate(path, kOpenWritableMode, false, storage.put());
        if (hr == STG_E_ACCESSDENIED)
            hr = OpenOrCreate(path, kOpenReadOnlyMode, false, storage.put());
    } else {
        hr = OpenOrCreate(path, kOpenReadOnlyMode, false, storage.put());
    }
    if (FAILED(hr) || !storage) {
        // The file is named with the reason: a bare code tells the user
        // nothing of which file it was.
        std::string reason = kNotATemplateText;
        if (FAILED(hr) && !IsNoTemplateFile(hr))
            reason = SystemMessageText(hr).value_or(reason);
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
            reason.pop_back();
        throw CMyException::CMyExceptionFromText(E_CANNOT_OPEN_FILE,
                                                 CannotOpenTemplateText(path, reason).c_str());
    }
    return storage;
}

namespace {

// A new file that takes the place of the file at path at its first commit,
// written beside it until then, whatever that file holds (also nothing).
// STG_E_FILENOTFOUND or STG_E_PATHNOTFOUND when no file is there (any more):
// nothing is made at path then.
HRESULT ReplacingTemplateStorage(const std::string& path, IStorage** out)
{
    if (Opener())
        return Opener()(path, kCreateMode, true, out);
    return StgCreateDocfileReplacing(path, kCreateMode, out);
}

// A new empty file "~hk....tmp" in the folder of path, where a file is
// written whole before it takes path's name; empty when none can be made,
// with err set to why.
std::string MakeFileBeside(const std::string& path, int& err)
{
    std::string name = JoinPaths(storage::FolderOfPath(path), "~hkXXXXXX.tmp");
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) {
        err = errno;
        return {};
    }
    ::close(fd);
    return name;
}

// Runs write, which writes the design into its file at path, and says any
// failure as the job's saves say theirs: "Cannot save file. Error: <why>"
// with the file on a line of its own, so that the user learns which file it
// was. use tells a file written in place from one replaced by a file written
// beside it (whose folder may refuse it). The code stays the failure's own.
template <class Write>
void NamingTheFileWritten(const std::string& path, FileUse use, Write&& write)
{
    try {
        write();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        long code = FailureCodeOf(error);
        try {
            throw;
        } catch (const CMyException& e) {
            code = e.GetCode();
        } catch (const ComError& e) {
            code = e.Error();
        } catch (...) {
        }
        // The cause in words where its code has them (a full disk, a refused
        // write), else the failure's own text.
        std::string why = code != 0 ? FailureCause(code, path, false, use) : std::string();
        if (why.empty())
            why = FailureText(error, path, use);
        while (!why.empty() && (why.back() == '\n' || why.back() == '\r'))
            why.pop_back();
        throw CMyException::CMyExceptionFromText(code != 0 ? HRESULT(code) : E_CANNOT_SAVE_FILE,
                                                 (LoadString(IDS_CANNOT_SAVE_FILE) + " " +
                                                  LoadString(IDS_ERROR) + ": " + why +
                                                  "\nFile: " + path)
                                                     .c_str());
    }
}

} // namespace

ComPtr<IStorage> CreateTemplateStorage(const std::string& path)
{
    ComPtr<IStorage> storage;
    const HRESULT hr = OpenOrCreate(path, kCreateMode, true, storage.put());
    if (FAILED(hr))
        throw CMyException(hr, "hr", kSource, 581);
    if (!storage)
        THROW_MY_EXCEPTION_AT(E_CANNOT_CREATE_FILE, kSource, 581);
    return storage;
}

void WriteDesignHeader(IStorage* storage, const DesignHeader& header)
{
    ComPtr<IStream> stream = OpenStreamForWriting(storage, kHeaderStream, STGM_READWRITE, 609);
    mzr::TArchiveStream ar(stream.get());
    ar.Write(kMagic, sizeof kMagic);
    WriteArchiveWord(ar, HeaderVersion(header));
    ar.WriteValue(header.kind);
    ar.WriteValue(header.flags);
    WriteArchiveGuid(ar, header.identity);
    ar.WriteValue(header.revision);
    WriteArchiveString(ar, header.description);
    WriteArchiveString(ar, header.key);
    WriteArchiveString(ar, header.priceCode);
    WriteArchiveString(ar, header.sizeCode);
}

DesignHeader ReadDesignHeader(IStorage* storage)
{
    ComPtr<IStream> stream;
    const HRESULT hr = storage->OpenStream(kHeaderStream, nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ,
                                           0, stream.put());
    if (FAILED(hr))
        throw CMyException(hr, "hr", kSource, 630);
    mzr::TArchiveStream ar(stream.get());
    char magic[sizeof kMagic] = {};
    if (ar.Read(magic, sizeof magic) != sizeof magic || std::memcmp(magic, kMagic, sizeof magic))
        THROW_MY_EXCEPTION_AT(E_FILE_INVALID, kSource, 636);
    const std::uint16_t version = ar.ReadArchiveWord();
    if (MajorVersion(version) != 1)
        THROW_MY_EXCEPTION_AT(E_FILE_INVALID, kSource, 640);
    DesignHeader header;
    header.kind = ar.ReadInt32();
    header.flags = ar.ReadInt32();
    header.identity = ReadArchiveGuid(ar);
    header.revision = ar.ReadInt32();
    header.description = ReadArchiveString(ar);
    header.key = ReadArchiveString(ar);
    if (version >= 0x0110)
        header.priceCode = ReadArchiveString(ar);
    if (version >= 0x0120)
        header.sizeCode = ReadArchiveString(ar);
    return header;
}

DesignHeader ReadTemplateHeader(const std::string& path)
{
    try {
        ComPtr<IStorage> storage = OpenTemplateStorage(path, false);
        return ReadDesignHeader(storage.get());
    } catch (...) {
        THROW_MY_EXCEPTION_AT(E_FILE_INVALID, "Design", 44);
    }
}

bool ShowTemplateFileDialog(UINT titleId, DesignKind kind, bool save, std::string& fileName)
{
    ui::FileDialogQuestion q;
    q.title = LoadString(titleId);
    if (kind == DesignGroup) {
        q.filter = LoadString(IDS_TEMPLATE_FILES) + " (*.hgt)|*.hgt|";
        q.defaultExtension = "hgt";
    }
    q.filter += LoadString(IDS_ALL_FILES) + " (*.*)|*.*||";
    q.save = save;
    q.flags = save ? ui::OFN_CREATEPROMPT | ui::OFN_PATHMUSTEXIST | ui::OFN_NOCHANGEDIR |
                         ui::OFN_HIDEREADONLY | ui::OFN_OVERWRITEPROMPT
                   : ui::OFN_FILEMUSTEXIST | ui::OFN_PATHMUSTEXIST | ui::OFN_NOCHANGEDIR |
                         ui::OFN_HIDEREADONLY;
    // Until a file was chosen, the first folder the designs come from, not
    // the process's working folder.
    q.initialFolder = RememberedFolder().empty() ? GetFirstDesignsFolder() : RememberedFolder();
    const ui::ModalAnswer answer = ui::AskModal(q);
    if (answer.button != IDOK || answer.texts.empty() || answer.texts.front().empty())
        return false;
    fileName = answer.texts.front();
    RememberedFolder() = GetFolderPart(fileName);
    return true;
}

void ForgetTemplateFileFolder()
{
    RememberedFolder().clear();
}

// --- the design's file

bool CDesignTemplate::ShowFileDialog(UINT titleId, bool save, std::string& fileName) const
{
    return ShowTemplateFileDialog(titleId, GetKind(), save, fileName);
}

std::string CDesignTemplate::WhyNotWriteOwnFile()
{
    if (!m_HasFileName)
        return {};
    if (!m_Unread.empty())
        return FormatString(LoadString(IDS_DESIGN_FILE_NOT_READ_WHOLE), {m_FileName, m_Unread});
    if (!OwnsFile())
        return FormatString(LoadString(IDS_DESIGN_FILE_NOT_OWN), {m_FileName});
    return {};
}

bool CDesignTemplate::OwnsFile()
{
    if (!m_FileLost && m_FileMark && !m_FileMark->Holds(m_FileName))
        m_FileLost = true;
    return !m_FileLost;
}

void CDesignTemplate::MarkOwnFile()
{
    m_FileMark = DesignFileMark::Take(m_FileName);
    m_FileLost = false;
}

void CDesignTemplate::AcquireStorage()
{
    if (m_StorageUses++ > 0)
        return;
    try {
        m_Storage = OpenTemplateStorage(m_FileName, !m_ReadOnly);
        // Looked at with the file held: a page of another file is not read
        // into this design, nor is this design written into another file.
        if (m_HasFileName && !OwnsFile())
            throw CMyException::CMyExceptionFromText(
                E_CANNOT_OPEN_FILE,
                FormatString(LoadString(IDS_DESIGN_FILE_NOT_OWN), {m_FileName}).c_str());
    } catch (...) {
        m_Storage.reset();
        --m_StorageUses;
        throw;
    }
}

void CDesignTemplate::ReleaseStorage()
{
    if (m_StorageUses > 0 && --m_StorageUses == 0)
        m_Storage.reset();
}

void CDesignTemplate::WriteHeader(IStorage* storage)
{
    DesignHeader header;
    header.kind = GetKind();
    header.flags = m_HasVersions ? DesignFlagVersions : 0;
    header.identity = m_Identity;
    header.revision = ++m_Revision;
    header.description = m_Description;
    header.key = m_Key;
    header.priceCode = m_PriceCode;
    header.sizeCode = m_SizeCode;
    WriteDesignHeader(storage, header);
}

void CDesignTemplate::WriteAttributes(IStorage* storage)
{
    ComPtr<IStream> stream = OpenStreamForWriting(storage, kAttributesStream,
                                                  m_ReadOnly ? STGM_READ : STGM_READWRITE, 692);
    mzr::TArchiveStream ar(stream.get());
    WriteArchiveWord(ar, kAttributesVersion);
}

void CDesignTemplate::ReadAttributes(IStorage* storage)
{
    ComPtr<IStream> stream;
    const HRESULT hr = storage->OpenStream(kAttributesStream, nullptr,
                                           STGM_SHARE_EXCLUSIVE | STGM_READ, 0, stream.put());
    if (FAILED(hr))
        throw CMyException(hr, "hr", kSource, 709);
    mzr::TArchiveStream ar(stream.get());
    if (MajorVersion(ar.ReadArchiveWord()) != 1)
        THROW_MY_EXCEPTION_AT(E_FILE_INVALID, kSource, 713);
}

namespace {

// What a load that stopped after `read` of its three parts left unread.
std::string UnreadParts(int read)
{
    static const char* const kParts[] = {"the attributes", "the pages", "the cut marks"};
    std::string text;
    for (int i = read; i < 3; ++i)
        text += std::string(i == read ? "" : i == 2 ? " and " : ", ") + kParts[i];
    return text;
}

} // namespace

void CDesignTemplate::ReportUnread(const std::string& fileName, std::exception_ptr error,
                                   const std::string& unread)
{
    m_Unread += (m_Unread.empty() ? "" : ", ") + unread;
    // The design opens: the box names the file, the cause and what was not read.
    const long code = FailureCodeOf(error);
    ReportException(std::make_exception_ptr(CMyException::CMyExceptionFromText(
        code != 0 ? HRESULT(code) : E_FILE_INVALID,
        FormatString(LoadString(IDS_DESIGN_OPENED_IN_PART),
                     {fileName, FailureText(error, fileName, FileUse::Read), unread})
            .c_str())));
}

int CDesignTemplate::LoadAll(IStorage* storage, const std::string& fileName)
{
    // Each part needs those before it: a failure skips the rest, and the
    // design keeps off the file it could not read whole.
    m_Unread.clear();
    int read = 0;
    try {
        ReadAttributes(storage);
        ++read;
        LoadImages(storage);
        ++read;
        ReadCutMarks(storage);
        ++read;
    } catch (...) {
        ReportUnread(fileName, std::current_exception(), UnreadParts(read));
    }
    return read;
}

void CDesignTemplate::WriteAll(IStorage* storage)
{
    WriteHeader(storage);
    WriteAttributes(storage);
    WriteImages(storage);
    WriteCutMarks(storage, false);
}

void CDesignTemplate::CopyAll(IStorage* newStorage, IStorage* oldStorage)
{
    WriteHeader(newStorage);
    WriteAttributes(newStorage);
    CopyImages(newStorage, oldStorage);
    WriteCutMarks(newStorage, true);
}

bool CDesignTemplate::New()
{
    if (m_Open)
        Close();
    const DesignSize size = GetDesignSize(GetKind());
    m_Main.reset();
    CompositePtr composite;
    try {
        composite = mzrImage::CreateObject<mzrImage::ICompositeDocument>(mzrImage::CLSID_Composite);
    } catch (const ComError& e) {
        throw CMyException(e.Error(), "hr", kSource, 214);
    }
    composite.as<mzrImage::IImage>()->SetSize(size);
    m_Main = composite;
    m_HasVersions = false;
    m_Version1.reset();
    m_Version2.reset();
    m_CurrentVersion = 0;
    m_HasFileName = false;
    m_FileName.clear();
    m_FileMark.reset();
    m_FileLost = false;
    m_Unread.clear();
    m_Description.clear();
    m_Key.clear();
    m_PriceCode.clear();
    m_SizeCode.clear();
    m_CutMarks.Reset();
    m_New = m_Open = m_Writable = true;
    m_ReadOnly = false;
    m_Identity = GUID::Create();
    m_Revision = 0;
    Fire(DesignFileCloseEvent());
    Fire(DesignFileNewEvent());
    return true;
}

void CDesignTemplate::Open(const std::string& fileName, bool writable)
{
    ComPtr<IStorage> storage = OpenTemplateStorage(fileName, writable);
    // What the file holds now is what this design reads: the mark is taken
    // while the file is held.
    std::shared_ptr<DesignFileMark> mark = DesignFileMark::Take(fileName);
    const DesignHeader header =
        NamingTheFile(fileName, [&] { return ReadDesignHeader(storage.get()); });
    m_Description = header.description;
    m_Key = header.key;
    m_PriceCode = header.priceCode;
    m_SizeCode = header.sizeCode;
    m_Identity = header.identity;
    m_Revision = header.revision;
    STATSTG stat;
    if (const HRESULT hr = storage->Stat(&stat, STATFLAG_NONAME); FAILED(hr))
        throw CMyException(hr, "hr", kSource, 364);
    m_Writable = writable;
    m_ReadOnly = (stat.grfMode & STGM_ACCESS_MASK) != STGM_READWRITE;
    const bool pagesListed = LoadAll(storage.get(), fileName) >= 2;
    NamingTheFile(fileName, [&] {
        if (header.flags & DesignFlagVersions) {
            if (!m_HasVersions)
                THROW_MY_EXCEPTION_AT(E_FILE_INVALID, kSource, 380);
            if (m_CurrentVersion == 0)
                m_CurrentVersion = 1;
        } else {
            if (m_HasVersions)
                THROW_MY_EXCEPTION_AT(E_FILE_INVALID, kSource, 374);
            m_CurrentVersion = 0;
        }
    });
    // A design opened for writing holds all its pages from here on, so that
    // what it writes never needs its file again (the pages are read through
    // the storage still held).
    if (m_Writable && pagesListed) {
        m_Storage = storage;
        ++m_StorageUses;
        LoadAllPages(fileName);
        ReleaseStorage();
    }
    storage.reset();
    m_HasFileName = true;
    m_FileName = fileName;
    m_FileMark = std::move(mark);
    m_FileLost = false;
    m_Open = true;
    Fire(DesignFileOpenEvent());
}

bool CDesignTemplate::OpenWithDialog(bool writable)
{
    std::string fileName;
    if (!ShowFileDialog(IDS_OPEN_FILE, false, fileName))
        return false;
    Close();
    return RunReportingErrors([&] { Open(fileName, writable); });
}

namespace {

// What a failed write must give back: the revision the header counted up and
// the cut marks' changed flag that their write cleared.
class WriteRollback
{
public:
    WriteRollback(std::int32_t& revision, CutMarks& cutMarks)
        : m_Revision(revision), m_CutMarks(cutMarks), m_OldRevision(revision),
          m_OldChanged(cutMarks.IsChanged())
    {
    }
    ~WriteRollback()
    {
        if (m_Done)
            return;
        m_Revision = m_OldRevision;
        m_CutMarks.SetChanged(m_OldChanged);
    }
    void Done() { m_Done = true; }

private:
    std::int32_t& m_Revision;
    CutMarks& m_CutMarks;
    std::int32_t m_OldRevision;
    bool m_OldChanged;
    bool m_Done = false;
};

} // namespace

bool CDesignTemplate::Save()
{
    if (!m_Open)
        return false;
    if (!m_HasFileName)
        return SaveAs();
    // A file that does not hold what this design read is not written over:
    // the user is told why and may save the design elsewhere.
    if (const std::string refusal = WhyNotWriteOwnFile(); !refusal.empty()) {
        if (AfxMessageBox(refusal + "\n" + LoadString(IDS_DESIGN_SAVE_ELSEWHERE),
                          MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return false;
        return SaveAs();
    }
    const bool saved = RunReportingErrors([&] {
        NamingTheFileWritten(m_FileName, FileUse::Write, [&] {
            DesignStorageUse use(*this);
            WriteRollback rollback(m_Revision, m_CutMarks);
            // Whatever the commit left, old or new, the file is this design's
            // while its storage says so.
            auto remark = [&] {
                if (StgCheckOwnFile(m_Storage.get()) == S_OK)
                    MarkOwnFile();
            };
            try {
                WriteAll(m_Storage.get());
                CheckHr(m_Storage->Commit(0));
            } catch (...) {
                m_Storage->Revert();
                remark();
                throw;
            }
            remark();
            rollback.Done();
        });
    });
    if (!saved)
        return false;
    SetModified(false);
    Fire(DesignFileSaveEvent());
    return true;
}

bool CDesignTemplate::SaveAs()
{
    if (!m_Open)
        return false;
    std::string path;
    if (!ShowFileDialog(IDS_SAVE_FILE, true, path))
        return false;
    return SaveAsPath(path);
}

void CDesignTemplate::WriteNewFile(IStorage* created)
{
    m_PagesLeftOut.clear();
    if (m_HasFileName && OwnsFile()) {
        DesignStorageUse use(*this);
        CopyAll(created, m_Storage.get());
    } else if (m_HasFileName) {
        // The old file is another's now: nothing is read from it.
        CopyAll(created, nullptr);
    } else {
        WriteAll(created);
    }
    CheckHr(created->Commit(0));
}

bool CDesignTemplate::SaveAsPath(const std::string& path)
{
    if (!m_Open)
        return false;
    if (m_HasFileName && path == m_FileName) {
        // A file the design could not read whole is not written over, also
        // when chosen by name; one that is another's now is replaced by a
        // new file written from memory, as any other file chosen would be.
        if (!m_Unread.empty()) {
            AfxMessageBox(WhyNotWriteOwnFile() + "\n" + LoadString(IDS_DESIGN_CHOOSE_OTHER_NAME),
                          MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        if (OwnsFile())
            return Save();
    }
    const std::string oldFile = m_FileName;
    std::shared_ptr<DesignFileMark> mark;
    const bool saved = RunReportingErrors([&] {
        NamingTheFileWritten(path, FileUse::Replace, [&] {
            WriteRollback rollback(m_Revision, m_CutMarks);
            // The design is written whole into a new file before that file takes
            // the chosen name. A file there, also an empty one, is only opened to
            // be replaced: the new file is written beside it and takes its place
            // at the commit. A free name gets a file only once it holds the whole
            // design, moved there from a file written in the same folder, never
            // over a file made there meanwhile; a file removed since it was seen
            // takes that road too. A failure (or a kill) part way leaves the
            // chosen name as it was.
            ComPtr<IStorage> created;
            bool replacing = false;
            if (QFileInfo::exists(QString::fromStdString(path))) {
                const HRESULT hr = ReplacingTemplateStorage(path, created.put());
                replacing = SUCCEEDED(hr) && created;
                if (!replacing && hr != STG_E_FILENOTFOUND && hr != STG_E_PATHNOTFOUND)
                    throw CMyException(FAILED(hr) ? hr : E_CANNOT_CREATE_FILE, "hr", kSource, 581);
            }
            std::string beside;
            if (!replacing) {
                created.reset();
                int err = 0;
                beside = MakeFileBeside(path, err);
                if (beside.empty())
                    throw CMyException(HResultFromErrno(err), "hr", kSource, 581);
            }
            try {
                if (!replacing)
                    created = CreateTemplateStorage(beside);
                WriteNewFile(created.get());
                if (!replacing) {
                    created.reset();
                    if (const int moved = storage::MoveToNewName(beside, path))
                        throw CMyException(HResultFromErrno(moved), "hr", kSource, 581);
                }
            } catch (...) {
                // Released before its commit, a replacing file leaves the target
                // as it was; the file written beside a free name goes.
                created.reset();
                if (!replacing)
                    QFile::remove(QString::fromStdString(beside));
                throw;
            }
            // Of the file at the chosen name: taken while a replacing file is
            // still held, and after the move for one that took a free name.
            mark = DesignFileMark::Take(path);
            rollback.Done();
        });
    });
    if (!saved)
        return false;
    m_ReadOnly = false;
    m_HasFileName = true;
    m_FileName = path;
    m_FileMark = std::move(mark);
    m_FileLost = false;
    // The new file holds all the design has: nothing of it is left unread.
    m_Unread.clear();
    SetModified(false);
    Fire(DesignFileSaveEvent());
    if (!m_PagesLeftOut.empty()) {
        std::string pages;
        for (const std::u16string& name : m_PagesLeftOut)
            pages += (pages.empty() ? "" : ", ") + PageWords(name);
        AfxMessageBox(FormatString(LoadString(IDS_DESIGN_PAGES_LEFT_OUT),
                                   {path, oldFile, pages, m_PagesLeftOut.size()}),
                      MB_OK | MB_ICONEXCLAMATION);
    }
    return true;
}

bool CDesignTemplate::Close()
{
    if (m_Open)
        Fire(DesignFileCloseEvent());
    m_HasFileName = false;
    m_FileName.clear();
    m_FileMark.reset();
    m_FileLost = false;
    m_Unread.clear();
    m_Open = false;
    return true;
}

// --- making designs from files

CDesignTemplate* CreateNewDesign(DesignKind kind)
{
    std::unique_ptr<CDesignTemplate> design(CreateDesign(kind));
    if (!design)
        return nullptr;
    try {
        design->New();
    } catch (...) {
        // The caller reports the null; the reason goes to the log.
        std::fprintf(stderr, "designs: a new design cannot be made: %s\n",
                     DescribeException(std::current_exception()).c_str());
        return nullptr;
    }
    return design.release();
}

CDesignTemplate* OpenDesignFile(const std::string& fileName, bool writable)
{
    DesignHeader header;
    {
        ComPtr<IStorage> storage = OpenTemplateStorage(fileName, false);
        header = NamingTheFile(fileName, [&] { return ReadDesignHeader(storage.get()); });
    }
    std::unique_ptr<CDesignTemplate> design = NamingTheFile(fileName, [&] {
        if (header.flags & DesignFlagDoNotOpen)
            THROW_MY_EXCEPTION_AT(E_FILE_INVALID, kSource, 317);
        std::unique_ptr<CDesignTemplate> made(CreateDesign(header.kind));
        // A kind without a class is a file of no known kind.
        if (!made)
            THROW_MY_EXCEPTION_AT(E_FILE_INVALID, kSource, 320);
        return made;
    });
    design->Open(fileName, writable);
    return design.release();
}

CDesignTemplate* OpenDesignReadOnly(const std::string& path)
{
    try {
        return OpenDesignFile(path, false);
    } catch (...) {
        // The design library, its caller, raises E_POINTER for the null, so
        // the user is told there; the file's own reason goes to the log.
        std::fprintf(stderr, "designs: %s cannot be opened: %s\n", path.c_str(),
                     FailureText(std::current_exception(), path, FileUse::Read).c_str());
        return nullptr;
    }
}

CDesignTemplate* OpenDesignWithDialog(bool writable)
{
    std::string fileName;
    if (!ShowTemplateFileDialog(IDS_OPEN_FILE, DesignKindAny, false, fileName))
        return nullptr;
    return OpenDesignFile(fileName, writable);
}

CDesignTemplate* OpenDesignOfKindWithDialog(DesignKind kind, bool writable)
{
    std::unique_ptr<CDesignTemplate> design(CreateDesign(kind));
    if (!design || !design->OpenWithDialog(writable))
        return nullptr;
    return design.release();
}
