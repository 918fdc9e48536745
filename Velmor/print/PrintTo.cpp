#include "Velmor/print/PrintTo.h"

#include "Archive.h"
#include "PathFunctions.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/render/Page.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/PrintProgress.h"
#include "Velmor/print/PrintResources.h"
#include "Velmor/print/SCRCutter.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/FailureWords.h"
#include "Velmor/shell/IndexLineSettings.h"
#include "Velmor/shell/UiServices.h"
#include "MyException.h"
#include "platform/ui/FormatMessage.h"
#include "Velmor/shell/ShellResources.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"

#include "Velmor/designer/CutMarks.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <new>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <charconv>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <fstream>
#include <iterator>
#include <string_view>
#include <utility>
#include <unistd.h>

bool g_bPrintAbort = false;

namespace {

std::string Numbered(char mark, int number)
{
    return std::string(1, mark) + std::to_string(number);
}

// The characters a file name cannot hold become "_".
std::string FilterFileName(std::string text)
{
    for (char& c : text)
        if (std::string_view("\"\\/:|><?*").find(c) != std::string_view::npos)
            c = '_';
    return text;
}

std::string HostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return "?";
    return name;
}

// When the process started (clock ticks after boot; 0 when it is not known).
unsigned long long ProcessStart(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    // The fields after the name start with the state, the third field; the
    // start is the 22nd.
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    for (int n = 3; n <= 22 && fields >> field; ++n)
        if (n == 22) {
            unsigned long long start = 0;
            std::from_chars(field.data(), field.data() + field.size(), start);
            return start;
        }
    return 0;
}

// What a claim holds: the process that made it, its host and its start.
std::string ClaimText()
{
    const pid_t pid = ::getpid();
    return std::to_string(pid) + " " + HostName() + " " + std::to_string(ProcessStart(pid)) + "\n";
}

// A claim's maker writes its text as it makes it: an empty or unreadable
// one older than this was left by a maker that died at once.
constexpr std::time_t kSilentClaimGoneAfterSeconds = 60;
// A page of another host is not told dead from here before this age.
constexpr std::time_t kForeignClaimGoneAfterSeconds = 24 * 60 * 60;

// Whether the claim with that text and stat was left by a program that is
// gone: a process of this host that no longer runs (or another process
// under its id), a claim of another host long past any page, a claim that
// says nothing and is not new. The process id it names, when it names one.
bool ClaimIsAbandoned(const std::string& text, const struct stat& st, long long& pid)
{
    const std::time_t age = std::time(nullptr) - st.st_mtime;
    std::istringstream in(text);
    std::string host;
    unsigned long long start = 0;
    pid = 0;
    if (!(in >> pid >> host >> start) || pid <= 0) {
        pid = 0;
        return age > kSilentClaimGoneAfterSeconds;
    }
    if (host != HostName())
        return age > kForeignClaimGoneAfterSeconds;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return true;
    const unsigned long long now = ProcessStart(pid_t(pid));
    return start != 0 && now != 0 && now != start;
}

// Reads the claim at path and its stat from the same opened file.
bool ReadClaim(const std::string& path, struct stat& st, std::string& text)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (read) {
        char buffer[512];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) < 0 && errno == EINTR) {
        }
        read = n >= 0;
        if (read)
            text.assign(buffer, std::size_t(n));
    }
    ::close(fd);
    return read;
}

// Removes the claim name in folder (names: the folder's listing) when its
// program is gone, with the temporaries named after it, and answers whether
// it did. Only that very claim goes: one another program made meanwhile
// under the same name is put back.
bool RemoveAbandonedClaim(const std::string& folder, const std::string& name,
                          const std::vector<std::string>& names, std::set<std::string>& removed)
{
    const std::string path = AppendBackslash(folder) + name;
    struct stat st
    {
    };
    std::string text;
    long long pid = 0;
    if (!ReadClaim(path, st, text) || !ClaimIsAbandoned(text, st, pid))
        return false;
    // While the claim stands no other program makes temporaries under its
    // name: those of its process go first.
    if (pid > 0) {
        const std::string temporaries = name + "." + std::to_string(pid) + "-";
        for (const std::string& other : names)
            if (other.starts_with(temporaries) &&
                ::unlink((AppendBackslash(folder) + other).c_str()) == 0)
                removed.insert(other);
    }
    const std::string aside = path + ".gone-" + std::to_string(::getpid());
    if (::rename(path.c_str(), aside.c_str()) != 0)
        return false;
    struct stat moved
    {
    };
    if (::lstat(aside.c_str(), &moved) == 0 && moved.st_dev == st.st_dev &&
        moved.st_ino == st.st_ino) {
        ::unlink(aside.c_str());
        removed.insert(name);
        return true;
    }
    // A newer claim: back under its name, never over one made since.
    if (::link(aside.c_str(), path.c_str()) != 0)
        std::fprintf(stderr, "print: the claim %s was moved aside as %s\n", path.c_str(),
                     aside.c_str());
    else
        ::unlink(aside.c_str());
    return false;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::size_t DigitsAt(std::string_view text, std::size_t at)
{
    std::size_t n = 0;
    while (at + n < text.size() && IsDigit(text[at + n]))
        ++n;
    return n;
}

// Whether text is the end of a numbered name after its section: the
// postfix, an optional "(n)", an optional "[n]" and an optional extension.
bool IsNameEnd(std::string_view text, std::string_view postfix)
{
    if (!text.starts_with(postfix))
        return false;
    text.remove_prefix(postfix.size());
    for (const auto& [open, close] : {std::pair{'(', ')'}, std::pair{'[', ']'}}) {
        if (text.empty() || text.front() != open)
            continue;
        const std::size_t n = DigitsAt(text, 1);
        if (n == 0 || text.size() <= n + 1 || text[n + 1] != close)
            return false;
        text.remove_prefix(n + 2);
    }
    return text.empty() || text.front() == '.';
}

std::string CurrentFolder()
{
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

std::map<PrintTargetKind, PrintTargetMaker>& Makers()
{
    static std::map<PrintTargetKind, PrintTargetMaker> makers;
    return makers;
}

} // namespace

std::vector<std::int32_t> NumbersOfFileName(std::string_view name, const NumberedFileForm& form)
{
    std::vector<std::int32_t> numbers;
    if (!name.starts_with(form.prefix))
        return numbers;
    const std::string_view rest = name.substr(form.prefix.size());
    const std::size_t digits = DigitsAt(rest, 0);
    // Every split of the digits: a postfix may begin with a digit.
    for (std::size_t k = 1; k <= digits; ++k) {
        // A number is written without leading noughts.
        if (k > 1 && rest.front() == '0')
            break;
        std::int32_t number = 0;
        if (std::from_chars(rest.data(), rest.data() + k, number).ec != std::errc())
            break;
        const std::string_view tail = rest.substr(k);
        bool match = IsNameEnd(tail, form.postfix);
        if (!match && !tail.empty() && tail.front() == form.sectionMark) {
            // The section's digits split the same way: "^27" before the
            // postfix "7" is section 2.
            const std::size_t section = DigitsAt(tail, 1);
            for (std::size_t s = 1; s <= section && !match; ++s)
                match = IsNameEnd(tail.substr(1 + s), form.postfix);
        }
        if (match)
            numbers.push_back(number);
    }
    return numbers;
}

namespace {

// The names in folder that begin with prefix; errno when it cannot be read.
int ListFolder(const std::string& folder, const std::string& prefix,
               std::vector<std::string>& names)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return errno;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.starts_with(prefix))
            names.emplace_back(name);
    }
    ::closedir(dir);
    return 0;
}

} // namespace

void CPrintTo::RemoveAbandonedClaims(const NumberedFileForm& form)
{
    // Copies and pages a killed run was writing through a safe save.
    storage::RemoveAbandonedTemporaries(form.folder, form.prefix, [&form](std::string_view n) {
        return n.find(".tmp-") != std::string_view::npos && !NumbersOfFileName(n, form).empty();
    });
    std::vector<std::string> names;
    if (ListFolder(form.folder, form.prefix, names) != 0)
        return;
    std::set<std::string> removed;
    for (const std::string& name : names)
        if (name.ends_with(kNumberClaimExtension))
            RemoveAbandonedClaim(form.folder, name, names, removed);
}

int CPrintTo::ReadTakenNumbers(const NumberedFileForm& form, const std::string& ownClaim,
                               std::set<std::int32_t>& taken)
{
    std::vector<std::string> names;
    if (const int error = ListFolder(form.folder, form.prefix, names))
        return error;
    for (const std::string& name : names)
        if (name != ownClaim)
            for (const std::int32_t number : NumbersOfFileName(name, form))
                taken.insert(number);
    return 0;
}

CPrintTo::~CPrintTo()
{
    ReleasePageNumber();
}

bool CPrintTo::Start(IPrintProgress* progress, int pageCount)
{
    const storage::SweepRun::Scope sweeps(m_Sweeps);
    if (!Begin())
        return false;
    m_pProgress = progress;
    if (!StartDoc(progress)) {
        Close(false);
        return false;
    }
    // The cutter's header page starts the run; a run that cannot print it
    // is closed as failed.
    if (GetPrintOptions()->m_PrintCutter) {
        CPage* header = nullptr;
        try {
            header = GetPrintOptions()->GetCutter()->GetHeaderPage(GetResolution());
        } catch (...) {
            SetError(CaughtPrintFailureCode());
            Close(false);
            return false;
        }
        if (header) {
            if (!PrePage(progress, header, 1, -1) || !PrintPage(progress, header, 1, -1) ||
                !EndPage(progress, true)) {
                Close(false);
                return false;
            }
        }
    }
    m_nDone = 0;
    m_nPages = pageCount;
    return true;
}

bool CPrintTo::PrintOne(CPage* page, int copies, int panel)
{
    const storage::SweepRun::Scope sweeps(m_Sweeps);
    if (!PrePage(m_pProgress, page, copies, panel))
        return false;
    if (!PrintPage(m_pProgress, page, copies, panel))
        return false;
    if (!g_bPrintAbort) {
        ++m_nDone;
        if (m_pProgress && m_nPages > 0)
            m_pProgress->SetProgress(m_nDone * 100 / m_nPages);
    }
    return EndPage(m_pProgress, !g_bPrintAbort);
}

bool CPrintTo::Finish(bool ok)
{
    const storage::SweepRun::Scope sweeps(m_Sweeps);
    const bool r = EndDoc(m_pProgress, ok);
    const bool c = Close(ok && r);
    return c && r;
}

bool CPrintTo::SetError(long code, bool shown)
{
    if (!m_bError) {
        m_bError = true;
        m_hrError = code;
        m_bErrorShown = shown;
    }
    return false;
}

bool CPrintTo::SetFileError(long code, const std::string& path)
{
    if (!m_bError) {
        m_ErrorPath = path;
        m_ErrorIsFolder = false;
    }
    return SetError(code);
}

bool CPrintTo::SetFolderError(long code, const std::string& folder)
{
    if (!m_bError) {
        m_ErrorPath = folder;
        m_ErrorIsFolder = true;
    }
    return SetError(code);
}

bool CPrintTo::MakeOutputFolder(const std::string& folder)
{
    errno = 0;
    if (!folder.empty() && !CreateFolderTree(folder)) {
        const int error = errno;
        // The path names a file: there is nothing to make.
        struct stat st
        {
        };
        if (::stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            return SetFolderError(ENOTDIR, folder);
        AfxMessageBox(CannotCreateFolderMessage(folder, error), MB_OK);
        return SetError(error != 0 ? error : ENOENT, true);
    }
    return CheckOutputFolder(folder);
}

bool CPrintTo::CheckOutputFolder(const std::string& folder)
{
    // No folder: the files go into the current one.
    return CheckFolderOfFile(AppendBackslash(folder.empty() ? CurrentFolder() : folder));
}

bool CPrintTo::CheckFolderOfFile(const std::string& path)
{
    const std::string folder = storage::FolderOfPath(path);
    struct stat st
    {
    };
    if (::stat(folder.c_str(), &st) != 0)
        return SetFolderError(errno, folder);
    if (!S_ISDIR(st.st_mode))
        return SetFolderError(ENOTDIR, folder);
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return SetFolderError(errno, folder);
    return true;
}

std::string CPrintTo::ErrorMessage() const
{
    return FileFailureMessage(LoadString(IDS_PRINT_ERROR), m_hrError, m_ErrorPath, m_ErrorIsFolder,
                              FileUse::Replace);
}

void CPrintTo::ReportError()
{
    if (m_bErrorShown)
        return;
    AfxMessageBox(ErrorMessage(), MB_OK | MB_ICONERROR);
    m_bErrorShown = true;
}

bool CPrintTo::NamesBySequence()
{
    return GetPrintOptions()->m_FilenameUse == 2;
}

void CPrintTo::BeginNumbering()
{
    ReleasePageNumber();
    m_ClaimsSwept = false;
    m_NumberAtStart.reset();
    if (NamesBySequence())
        m_NumberAtStart = GetPrintOptions()->ReadFilenameNextNo();
}

void CPrintTo::EndNumbering()
{
    ReleasePageNumber();
    // A run that took no number leaves the settings as they are; one that
    // did stores its next number unless another program's run stored a
    // higher one meanwhile.
    CPrintOptions& options = *GetPrintOptions();
    if (m_NumberAtStart && *m_NumberAtStart != options.m_FilenameNextNo)
        options.StoreFilenameNextNoAtLeast(options.m_FilenameNextNo);
    m_NumberAtStart.reset();
}

NumberedFileForm CPrintTo::NumberedFilesForm()
{
    const CPrintOptions& options = *GetPrintOptions();
    // The prefix may hold folders of its own: the files' folder is the one
    // the number's name goes into.
    const std::string start = AppendBackslash(options.GetFilenamePath()) + options.m_FilenamePre;
    NumberedFileForm form;
    form.folder = storage::FolderOfPath(start + "0");
    const std::size_t slash = start.find_last_of('/');
    form.prefix = slash == std::string::npos ? start : start.substr(slash + 1);
    form.postfix = options.m_FilenamePost;
    form.sectionMark = CAppOptions::Instance().m_PrintSectionChar;
    return form;
}

std::string CPrintTo::ClaimPath(const NumberedFileForm& form, std::int32_t number)
{
    return AppendBackslash(form.folder) + form.prefix + std::to_string(number) + form.postfix +
           kNumberClaimExtension;
}

bool CPrintTo::ClaimPageNumber()
{
    CPrintOptions& options = *GetPrintOptions();
    const NumberedFileForm form = NumberedFilesForm();
    constexpr std::int32_t kLast = std::numeric_limits<std::int32_t>::max();
    // Once a run, the claims of programs that are gone go, with their
    // temporaries, before the first number is claimed.
    if (!m_ClaimsSwept) {
        m_ClaimsSwept = true;
        RemoveAbandonedClaims(form);
    }
    std::set<std::int32_t> taken;
    bool listed = false;
    for (;;) {
        const std::int32_t number = options.m_FilenameNextNo;
        const std::string claim = ClaimPath(form, number);
        if (listed && taken.count(number) != 0) {
            if (number == kLast)
                return SetFileError(EEXIST, claim);
            ++options.m_FilenameNextNo;
            continue;
        }
        // The number is the page's own from here: no other program that
        // claims numbers takes it, whatever it finds in the folder.
        const int fd = ::open(claim.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int error = errno;
            if (error == EEXIST && number < kLast) {
                ++options.m_FilenameNextNo;
                continue;
            }
            return error == EEXIST ? SetFileError(error, claim)
                                   : SetFolderError(error, form.folder);
        }
        const std::string text = ClaimText();
        const int written = storage::WriteAll(fd, text.data(), text.size());
        ::close(fd);
        if (written != 0) {
            ::unlink(claim.c_str());
            return SetFolderError(written, form.folder);
        }
        m_Claims.push_back(claim);
        if (listed)
            return true;
        // Read after the claim: a page another program finished before it
        // is in the listing, one it finishes after it claimed another
        // number.
        listed = true;
        const int error = ReadTakenNumbers(form, GetFileNamePart(claim), taken);
        if (error != 0) {
            ReleaseLastClaim();
            return SetFolderError(error, form.folder);
        }
        if (taken.count(number) == 0)
            return true;
        ReleaseLastClaim();
    }
}

void CPrintTo::ReleaseLastClaim()
{
    if (m_Claims.empty())
        return;
    ::unlink(m_Claims.back().c_str());
    m_Claims.pop_back();
}

void CPrintTo::ReleasePageNumber()
{
    while (!m_Claims.empty())
        ReleaseLastClaim();
    m_TemporaryCount = 0;
}

std::string CPrintTo::PageTemporary()
{
    // Beside the claim and named after it: it never ends in the files'
    // extension, and a run that finds the claim abandoned removes it.
    return (m_Claims.empty() ? std::string() : m_Claims.back()) + "." + std::to_string(::getpid()) +
           "-" + std::to_string(++m_TemporaryCount);
}

bool CPrintTo::PlaceFile(IPrintProgress* progress, const std::string& temp,
                         const std::function<std::string()>& makePath, bool pageWritten,
                         std::string& path)
{
    CPrintOptions& options = *GetPrintOptions();
    for (;;) {
        path = makePath();
        const int error = storage::MoveToNewName(temp, path);
        if (error == 0)
            return true;
        // Made meanwhile by a program that does not claim numbers (or by
        // the user): a page with no file yet moves on to a number of its
        // own; its former claim stays until the page ends, for the
        // temporary is named after it.
        if (error != EEXIST || pageWritten ||
            options.m_FilenameNextNo == std::numeric_limits<std::int32_t>::max()) {
            ::unlink(temp.c_str());
            return SetFileError(error, path);
        }
        ++options.m_FilenameNextNo;
        if (!ClaimPageNumber()) {
            ::unlink(temp.c_str());
            return false;
        }
        if (progress)
            progress->SetFileText(makePath());
    }
}

bool CPrintTo::TakeFileName(IPrintProgress* progress, const std::function<std::string()>& makePath,
                            std::string& path)
{
    path = makePath();
    if (progress)
        progress->SetFileText(path);
    return CheckFolderOfFile(path);
}

std::vector<int> CPrintTo::FileSections(CPage* page)
{
    const CutMarks marks = page->GetCutMarks();
    if (!GetPrintOptions()->m_CutMarksOn || marks.IsEmpty())
        return {-1};
    const mzrImage::FrameSize size =
        mzrImage::ConvertFrameToUnits(page->GetPageSize(), mzrImage::UnitInch);
    const CutMarkPieces pieces =
        marks.GetPieces(mzrImage::UnitInch, float(size.width), float(size.height));
    std::vector<int> sections(pieces->size());
    for (std::size_t i = 0; i < sections.size(); ++i)
        sections[i] = int(i);
    return sections;
}

PrintPageTexts CPrintTo::TextsOf(CPage& page)
{
    return {page.GetCaption(), page.GetImageNumberText(), page.GetImageFileName(),
            page.GetExtraText(), page.GetCorrectionText()};
}

std::string CPrintTo::MakePageTitle(const PrintPageTexts& page, int /*copy*/, int /*index*/,
                                    int section)
{
    std::string title = page.caption;
    if (section >= 0)
        title += " " + Numbered(CAppOptions::Instance().m_PrintSectionChar, section + 1);
    return title;
}

std::string CPrintTo::MakeFileName(const PrintPageTexts& page, int copy, int index, int section,
                                   const std::string* extension)
{
    const CPrintOptions& options = *GetPrintOptions();
    const CAppOptions& app = CAppOptions::Instance();
    std::string base;
    switch (options.m_FilenameUse) {
    case 0:
        base = page.imageNumber;
        break;
    case 1:
        base = page.imageFileName;
        break;
    case 3:
        base = page.caption;
        break;
    case 4:
        base = page.extra;
        break;
    default:
        base = std::to_string(options.m_FilenameNextNo);
        break;
    }
    std::string name = options.m_FilenamePre + FilterFileName(base);
    if (index != -1 && options.m_FilenameUse != 2)
        name += Numbered(app.m_PrintIndexChar, index + 1);
    if (section != -1)
        name += Numbered(app.m_PrintSectionChar, section + 1);
    name += options.m_FilenamePost;
    if (copy > 0)
        name += "(" + std::to_string(copy) + ")";
    const std::string& ext = extension ? *extension : options.m_FilenameExt;
    if (!ext.empty())
        name += "." + ext;
    return name;
}

std::string CPrintTo::MakeFilePath(const PrintPageTexts& page, int copy, int index, int section,
                                   const std::string* extension)
{
    return AppendBackslash(GetPrintOptions()->GetFilenamePath()) +
           MakeFileName(page, copy, index, section, extension);
}

std::string CPrintTo::MakeIndexLine(const PrintPageTexts& page) const
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::array<char, 64> month{};
    std::strftime(month.data(), month.size(), "%b-%y", &local);
    const std::string date = std::to_string(local.tm_mday) + "-" + month.data();
    std::array<char, 16> time{};
    std::strftime(time.data(), time.size(), "%H:%M:%S", &local);
    const std::string display = m_pDoc ? m_pDoc->GetDisplayName() : std::string();

    const std::string& pattern = IndexLineSettings::Instance().m_Text;
    std::string line;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '@') {
            line += pattern[i];
            continue;
        }
        if (++i == pattern.size())
            break;
        switch (pattern[i]) {
        case '@':
            line += '@';
            break;
        case 'D':
            line += date;
            break;
        case 'T':
            line += time.data();
            break;
        case 'F':
            line += display;
            break;
        case 'f':
            line += GetFileNamePart(display);
            break;
        case 'p':
            line += page.caption;
            break;
        case 'n':
            line += page.imageNumber;
            break;
        case 't':
            line += page.imageFileName;
            break;
        case 'c':
            line += page.correction;
            break;
        default:
            // The unknown character goes whole, with all the bytes of its
            // UTF-8 form.
            while (i + 1 < pattern.size() && (std::uint8_t(pattern[i + 1]) & 0xC0) == 0x80)
                ++i;
            break;
        }
    }
    return line;
}

const std::map<std::int32_t, PrintTargetKind>& OptionTargetKinds()
{
    static const std::map<std::int32_t, PrintTargetKind> kinds{
        {CPrintOptions::TargetScript, PrintTargetKind::Script},
        {CPrintOptions::TargetBitmap, PrintTargetKind::Bitmap},
        {CPrintOptions::TargetBmpDump, PrintTargetKind::BmpDump},
        {CPrintOptions::TargetPdf, PrintTargetKind::Pdf},
    };
    return kinds;
}

PrintTargetKind ChoosePrintTarget(const CPrintOptions& options)
{
    const auto named = OptionTargetKinds().find(options.m_Target);
    if (named != OptionTargetKinds().end())
        return named->second;
    if (options.m_ToFile == CPrintOptions::ToFileOnePerPage ||
        IsImageFileDriver(options.m_PrinterDriver))
        return PrintTargetKind::PrinterIndividualToFile;
    if (options.m_ToFile == CPrintOptions::ToFileOnePerRun)
        return PrintTargetKind::PrinterOneToFile;
    if (options.m_SendSeparatePages)
        return PrintTargetKind::PrinterIndividual;
    return PrintTargetKind::PrinterOne;
}

PrintTargetMaker RegisterPrintTarget(PrintTargetKind kind, PrintTargetMaker maker)
{
    PrintTargetMaker former;
    const auto found = Makers().find(kind);
    if (found != Makers().end()) {
        former = std::move(found->second);
        Makers().erase(found);
    }
    if (maker)
        Makers()[kind] = std::move(maker);
    return former;
}

bool IsPrintTargetAvailable(PrintTargetKind kind)
{
    return Makers().count(kind) != 0;
}

std::unique_ptr<CPrintTo> CreatePrintTarget(CTheDocument* doc)
{
    const auto found = Makers().find(ChoosePrintTarget(*GetPrintOptions()));
    return found != Makers().end() ? found->second(doc) : nullptr;
}

void PumpPrintMessages()
{
    UiServices().PumpUserInterface();
}

std::string MakeFileNameSafe(std::string text)
{
    return FilterFileName(std::move(text));
}

long CaughtPrintFailureCode()
{
    try {
        throw;
    } catch (const ComError& e) {
        return e.Error();
    } catch (const CMyException& e) {
        return e.GetCode();
    } catch (const mzr::ArchiveStreamError& e) {
        return e.Code();
    } catch (const std::bad_alloc&) {
        return 14;
    } catch (...) {
        // Not silent: the caller records the code and the run reports it.
        return E_FAIL;
    }
}

IndexLineAreaSize IndexLineArea(double w, double h, std::int32_t alignment, std::int32_t position,
                                std::int32_t heightPoints, std::int32_t gapPercent)
{
    // The division by 100 is an integer one.
    const double t = double(heightPoints + heightPoints * gapPercent / 100) / 72.0;
    auto in = [alignment](std::initializer_list<int> values) {
        for (int v : values)
            if (v == alignment)
                return true;
        return false;
    };
    switch (position) {
    case 1: // right or left
        return {w + (in({0, 1, 8, 9}) ? 2 * t : t), h};
    case 2: // below or above
        return {h + (in({0, 1, 6, 7}) ? 2 * t : t), w};
    default: // anywhere
        if (in({0, 1}))
            return w <= h ? IndexLineAreaSize{w + 2 * t, h} : IndexLineAreaSize{h + 2 * t, w};
        if (in({6, 7}))
            return {w + t, h};
        if (in({8, 9}))
            return {h + t, w};
        return w <= h ? IndexLineAreaSize{w + t, h} : IndexLineAreaSize{h + t, w};
    }
}
