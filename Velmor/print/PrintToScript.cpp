#include "Velmor/print/PrintToScript.h"

#include "ArchiveValues.h"
#include "ArchiveVariant.h"
#include "PathFunctions.h"
#include "Velmor/designer/CutMarks.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/PrintProgress.h"
#include "Velmor/render/Page.h"
#include "Velmor/render/Render.h"
#include "Velmor/shell/ColorManagementSettings.h"
#include "platform/com/OleDate.h"
#include "platform/icm/ColorProfilePaths.h"
#include "platform/storage/SafeSave.h"
#include "platform/ui/FoundationStrings.h"
#include "platform/ui/StringTable.h"

#include <QDateTime>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint16_t kVersion = 0x0300;
constexpr std::uint32_t kProfileFileLimit = 0x400000;
constexpr std::uint32_t kProfileFileBlock = 0x20000;
// Names drawn at random before every number is tried in turn.
constexpr int kRandomAttempts = 100;
constexpr int kNumbers = 10000;
// The kind of page object the preview is drawn from.
constexpr std::int32_t kPreviewSource = 1;

// Whether name is a part file of a run whose file names begin with prefix
// ("@<title>_"): the prefix, four digits and ".hpj.part".
bool IsPartFileOf(std::string_view name, std::string_view prefix)
{
    constexpr std::string_view kEnd = ".hpj.part";
    if (name.size() != prefix.size() + 4 + kEnd.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(prefix.size() + 4) != kEnd)
        return false;
    const std::string_view number = name.substr(prefix.size(), 4);
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// 0 when no file has the name, EEXIST when one has, else why the name cannot
// be looked up (a file where the folder should be, a folder that may not be
// read): no name there is free.
int NameTaken(const std::string& path)
{
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) == 0)
        return EEXIST;
    return errno == ENOENT ? 0 : errno;
}

GUID NewGuid()
{
    std::uint8_t bytes[16] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    bytes[7] = std::uint8_t((bytes[7] & 0x0F) | 0x40); // version 4
    bytes[8] = std::uint8_t((bytes[8] & 0x3F) | 0x80); // the variant
    GUID guid;
    guid.Data1 = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                 std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
    guid.Data2 = std::uint16_t(bytes[4] | bytes[5] << 8);
    guid.Data3 = std::uint16_t(bytes[6] | bytes[7] << 8);
    std::copy(bytes + 8, bytes + 16, guid.Data4.begin());
    return guid;
}

// The login name as the system's account knows it; empty when it is longer
// than the 256 characters a name may have, or unknown.
std::string UserName()
{
    std::string name;
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        name = pw->pw_name;
    return name.size() <= 256 ? name : std::string();
}

// The host's name; empty when it is longer than the 15 characters a
// computer name may have.
std::string ComputerName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    const std::string text = name;
    return text.size() <= 15 ? text : std::string();
}

DATE LocalNow()
{
    DATE date = 0;
    OleDateFromQDateTime(QDateTime::currentDateTime(), &date);
    return date;
}

void Check(HRESULT hr)
{
    if (FAILED(hr))
        throw ComError(hr);
}

// The document's embedded profile, delivered into the header's archive.
class ProfileToArchive : public CTheDocument::ColorProfileStreamOut
{
public:
    explicit ProfileToArchive(mzr::Archive& ar) : m_Ar(ar) {}
    bool Write(const std::uint8_t* buffer, std::uint32_t count) override
    {
        return m_Ar.Write(buffer, count) == count;
    }

private:
    mzr::Archive& m_Ar;
};

} // namespace

CPrintToScript::~CPrintToScript()
{
    Release(true);
}

std::string CPrintToScript::SanitizeFileTitle(const std::string& jobTitle)
{
    return MakeFileNameSafe(GetFileTitlePart(jobTitle));
}

std::pair<int, int> CPrintToScript::PreviewSize(double width, double height)
{
    // A page under a third of a square inch would make K nought.
    const double k = std::max(1.0, std::trunc(width * height * 3.0));
    const double s = std::sqrt(524288.0 / k);
    return {std::max(1, int(std::trunc(width * s))), std::max(1, int(std::trunc(height * s)))};
}

void CPrintToScript::Release(bool remove)
{
    m_Bitmaps.reset();
    m_ImageStore.reset();
    m_Header.reset();
    m_Root.reset();
    if (remove && !m_Path.empty())
        ::unlink(GetPartPath().c_str());
    if (remove)
        ReleasePartHold();
}

void CPrintToScript::ReleasePartHold()
{
    if (m_PartHold >= 0)
        ::close(m_PartHold);
    m_PartHold = -1;
}

bool CPrintToScript::Begin()
{
    Release(true);
    m_Path.clear();
    const std::string folder = GetPrintOptions()->GetFilenamePath();
    if (!MakeOutputFolder(folder))
        return false;
    if (!WriteHeader()) {
        // Nothing of a run that cannot start stays behind.
        Release(true);
        return false;
    }
    m_PagesWritten = 0;
    return true;
}

bool CPrintToScript::WriteHeader()
{
    std::srand(unsigned(std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::string start = AppendBackslash(GetPrintOptions()->GetFilenamePath()) + "@" +
                              SanitizeFileTitle(m_pDoc->GetJobTitle());
    // The part files of this job's runs that no run holds any more: runs that
    // were killed.
    const std::string prefix = start.substr(start.find_last_of('/') + 1) + "_";
    storage::RemoveAbandonedTemporaries(
        storage::FolderOfPath(start), prefix,
        [&prefix](std::string_view name) { return IsPartFileOf(name, prefix); });
    for (int attempt = 0;; ++attempt) {
        if (attempt == kRandomAttempts + kNumbers) {
            m_Path.clear();
            return SetError(HResultFromErrno(EEXIST));
        }
        const int number =
            attempt < kRandomAttempts ? std::rand() % kNumbers : attempt - kRandomAttempts;
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "_%04d.hpj", number);
        m_Path = start + suffix;
        if (const int taken = NameTaken(m_Path)) {
            if (taken == EEXIST)
                continue;
            const std::string path = std::exchange(m_Path, std::string());
            return SetFileError(HResultFromErrno(taken), path);
        }
        // The part file is made and held here, empty, and the compound file
        // is written into it: held, no other run's sweep takes it.
        std::string part = GetPartPath();
        if (const int err = storage::CreateHeldTemporary(part, 0666, m_PartHold)) {
            if (err == EEXIST)
                continue;
            return SetFileError(HResultFromErrno(err), std::exchange(m_Path, std::string()));
        }
        const HRESULT hr = StgCreateDocfileWithSectorSize(
            part, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 4096, m_Root.put());
        if (FAILED(hr)) {
            // A creation that failed part-way (a full disk) may have left
            // the start of a file: the name was free, so it is ours.
            ::unlink(part.c_str());
            ReleasePartHold();
            return SetFileError(hr, std::exchange(m_Path, std::string()));
        }
        break;
    }
    try {
        m_ImageStore = mzrImage::CreateObject<mzrImage::IImageStore>(mzrImage::CLSID_ImageStore);
        constexpr DWORD kCreate = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
        Check(m_Root->CreateStream("@Header", kCreate, 0, 0, m_Header.put()));
        ComPtr<IStorage> images;
        Check(m_Root->CreateStorage("@Images", kCreate, 0, 0, images.put()));
        Check(m_Root->CreateStorage("@Bitmaps", kCreate, 0, 0, m_Bitmaps.put()));

        mzr::TArchiveStream ar(m_Header.get());
        ar.Write("@hkx@", 5);
        WriteArchiveString(ar, "<print>");
        ar.WriteValue<std::uint16_t>(kVersion);
        WriteArchiveGuid(ar, NewGuid());
        ar.WriteValue<std::uint32_t>(0);
        WriteArchiveString(ar, UserName());
        WriteArchiveString(ar, ComputerName());
        ar.WriteValue<double>(LocalNow());
        WriteArchiveString(ar, LoadString(AFX_IDS_APP_TITLE));
        WriteArchiveString(ar, m_pDoc->GetJobTitle());
        ar.WriteValue<std::uint16_t>(0);
        WriteColorPart(ar);
        m_PosPageCount = std::uint32_t(ar.Seek(0, 1));
        ar.WriteValue<std::uint32_t>(0);
        Check(m_ImageStore->Attach(images.get()));
    } catch (...) {
        return SetFileError(CaughtPrintFailureCode(), m_Path);
    }
    return true;
}

void CPrintToScript::WriteColorPart(mzr::Archive& ar)
{
    std::int32_t code = m_pDoc->GetJobColorSpace();
    const bool job = code != 0;
    const ColorManagementSettings& settings = ColorManagementSettings::Instance();
    if (!job)
        code = settings.m_BitmapSpace;
    ar.WriteValue<std::int32_t>(code);
    if (code != kColorSpaceProfile)
        return;
    const std::int32_t lengthAt = ar.Seek(0, 1);
    ar.WriteValue<std::uint32_t>(0);
    if (job) {
        ProfileToArchive sink(ar);
        if (!m_pDoc->ReadJobColorProfile(sink))
            throw ComError(E_FAIL);
    } else {
        CopyProfileFileToArchive(ar, settings.m_BitmapSpaceIccFile);
    }
    const std::int32_t end = ar.Seek(0, 1);
    ar.Seek(lengthAt, 0);
    ar.WriteValue<std::uint32_t>(std::uint32_t(end - lengthAt - 4));
    ar.Seek(end, 0);
}

void CPrintToScript::CopyProfileFileToArchive(mzr::Archive& ar, std::string path)
{
    errno = 0;
    if (!ResolveColorProfilePath(path))
        throw ComError(errno != 0 ? HResultFromErrno(errno) : HRESULT(0));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw ComError(E_FAIL);
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > static_cast<off_t>(kProfileFileLimit)) {
        ::close(fd);
        throw ComError(E_FAIL);
    }
    std::vector<std::uint8_t> buffer(std::max<std::size_t>(
        1, std::min<std::size_t>(std::size_t(st.st_size), kProfileFileBlock)));
    // The bytes written are counted, so that a file that grows meanwhile is
    // still held to the limit.
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 || total + std::uint64_t(n) > kProfileFileLimit) {
            ::close(fd);
            throw ComError(E_FAIL);
        }
        if (n == 0)
            break;
        total += std::uint64_t(n);
        ar.Write(buffer.data(), std::uint32_t(n));
    }
    ::close(fd);
}

bool CPrintToScript::StartDoc(IPrintProgress* progress)
{
    if (progress)
        progress->SetFileText(m_Path);
    return true;
}

bool CPrintToScript::PrintPage(IPrintProgress* /*progress*/, CPage* page, int copies, int /*panel*/)
{
    try {
        const std::string title = MakePageTitle(page, -1, -1, -1);
        const ComPtr<mzrImage::IImage> composite = page->GetPageObject(RenderPage::KindPrint);
        const ComPtr<mzrImage::IImage> source = page->GetPageObject(kPreviewSource);
        if (!composite || !source)
            return SetError(0);
        const mzrImage::FrameSize size =
            mzrImage::ConvertFrameToUnits(page->GetPageSize(), mzrImage::UnitInch);
        if (size.width == 0 || size.height == 0)
            return SetError(0);
        const auto [width, height] = PreviewSize(size.width, size.height);
        const ComPtr<mzrImage::IBitmap> preview = RenderPageToImage(source.get(), width, height);
        if (!preview)
            return SetError(E_OUTOFMEMORY);
        Check(preview->SetStorageOptions(1, 2));
        const std::string name = "Page" + std::to_string(m_PagesWritten);

        mzr::TArchiveStream ar(m_Header.get());
        ar.Seek(0, 2);
        const bool flag = page->GetPageFlag();
        ar.WriteValue<std::uint16_t>(flag ? 0x0300 : 0x0200);
        ar.WriteValue<std::uint32_t>(flag ? 1 : 0);
        WriteArchiveString(ar, title);
        WriteArchiveString(ar, name);
        ar.WriteValue<std::uint32_t>(std::uint32_t(copies));
        ar.WriteValue<double>(size.width);
        ar.WriteValue<double>(size.height);
        page->GetCutMarks().Write(ar);
        ar.WriteValue<std::uint32_t>(std::uint32_t(GetPrintOptions()->m_Align));
        ar.WriteValue<std::uint32_t>(0);
        WriteVariant(ar, Variant());

        if (const HRESULT hr = m_ImageStore->PutWithPreview(Variant::FromString(name),
                                                            composite.get(), preview.get());
            FAILED(hr))
            return SetFileError(hr, m_Path);
    } catch (...) {
        return SetFileError(CaughtPrintFailureCode(), m_Path);
    }
    ++m_PagesWritten;
    PumpPrintMessages();
    return !g_bPrintAbort;
}

bool CPrintToScript::Close(bool ok)
{
    if (!m_Root)
        return true;
    bool written = ok;
    if (ok) {
        try {
            mzr::TArchiveStream ar(m_Header.get());
            ar.Seek(std::int32_t(m_PosPageCount), 0);
            ar.WriteValue<std::uint32_t>(std::uint32_t(m_PagesWritten));
            Check(m_Root->Commit(0));
        } catch (...) {
            written = false;
            SetFileError(CaughtPrintFailureCode(), m_Path);
        }
    }
    Release(false);
    if (written) {
        // The whole file takes its name; never over a file that took it meanwhile.
        if (::renameat2(AT_FDCWD, GetPartPath().c_str(), AT_FDCWD, m_Path.c_str(),
                        RENAME_NOREPLACE) != 0) {
            written = false;
            SetFileError(errno, m_Path);
        } else if (const int err = storage::SyncFolder(storage::FolderOfPath(m_Path))) {
            // Written all the same: the name may only not outlast a power cut.
            storage::NoteFolderNotSynced(m_Path, err);
        }
    }
    if (!written)
        ::unlink(GetPartPath().c_str());
    ReleasePartHold();
    return written || !ok;
}
