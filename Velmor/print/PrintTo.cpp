#include "Velmor/print/PrintTo.h"

#include "PathFunctions.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/render/Page.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/PrintProgress.h"
#include "Velmor/print/PrintResources.h"
#include "Velmor/print/SCRCutter.h"
#include "Velmor/shell/AppOptions.h"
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
#include <sys/stat.h>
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

// The system message number of a recorded code, 0 for none.
long SystemMessageNumber(long code)
{
    if (std::uint32_t(code) == std::uint32_t(STG_E_PATHNOTFOUND))
        return 3; // the path cannot be found
    if (HRESULT_FACILITY(HRESULT(code)) == FACILITY_ITF && (code & 0xFFFF) >= 0x200)
        return 0;
    return code;
}

std::string SystemText(long number)
{
    if (number == 0)
        return {};
    // A positive number is a system error number, a negative one a result code.
    const HRESULT hr = number > 0 && number <= 0xFFFF ? HRESULT_FROM_WIN32(std::uint32_t(number))
                                                      : HRESULT(number);
    return SystemMessageText(hr).value_or(std::string());
}

bool IsCode(long code, std::initializer_list<int> errors, std::initializer_list<HRESULT> results)
{
    for (const int e : errors)
        if (code == e || code == HResultFromErrno(e))
            return true;
    for (const HRESULT hr : results)
        if (code == hr)
            return true;
    return false;
}

// What went wrong in words, for the failures the user can mend at the file
// or folder the message names; empty for any other.
std::string FailureWords(long code, const std::string& path, bool folder)
{
    if (path.empty())
        return {};
    struct stat st
    {
    };
    const bool isFolder = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!folder && isFolder)
        return "A folder has the file's name.";
    if (IsCode(code, {ENOSPC, EDQUOT, EFBIG}, {STG_E_MEDIUMFULL}))
        return "There is no space left on the disk.";
    if (IsCode(code, {EACCES, EPERM, EROFS},
               {STG_E_ACCESSDENIED, E_ACCESSDENIED, STG_E_DISKISWRITEPROTECTED}))
        return folder ? "The folder may not be written." : "The file may not be written.";
    if (IsCode(code, {ENOTDIR}, {}))
        return folder && ::stat(path.c_str(), &st) == 0 && !isFolder
                   ? "This is a file, not a folder."
                   : "A part of the path is a file, not a folder.";
    if (IsCode(code, {ENOENT}, {STG_E_PATHNOTFOUND}) && folder)
        return "The folder is not there.";
    if (IsCode(code, {EEXIST}, {STG_E_FILEALREADYEXISTS}))
        return "Another file has taken the name.";
    return {};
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
        AfxMessageBox(FormatString(IDS_CANNOT_CREATE_FOLDER, {folder}), MB_OK);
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
    std::string message = LoadString(IDS_PRINT_ERROR);
    std::string text = FailureWords(m_hrError, m_ErrorPath, m_ErrorIsFolder);
    if (text.empty())
        text = SystemText(SystemMessageNumber(m_hrError));
    if (!text.empty())
        message += ": " + text;
    if (!m_ErrorPath.empty())
        message += std::string(m_ErrorIsFolder ? "\nFolder: " : "\nFile: ") + m_ErrorPath;
    return message;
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
    m_NumberAtStart.reset();
    if (NamesBySequence())
        m_NumberAtStart = GetPrintOptions()->ReadFilenameNextNo();
}

void CPrintTo::EndNumbering()
{
    // A run that took no number leaves the settings as they are: another
    // program may have counted on since.
    CPrintOptions& options = *GetPrintOptions();
    if (m_NumberAtStart && *m_NumberAtStart != options.m_FilenameNextNo)
        options.StoreFilenameNextNo(options.m_FilenameNextNo);
    m_NumberAtStart.reset();
}

void CPrintTo::SkipTakenNumbers(const PageFileNames& names)
{
    CPrintOptions& options = *GetPrintOptions();
    const auto taken = [](const std::string& path) {
        struct stat st
        {
        };
        return ::lstat(path.c_str(), &st) == 0;
    };
    // The highest number: the page then fails on the name it takes.
    while (options.m_FilenameNextNo < std::numeric_limits<std::int32_t>::max()) {
        const std::vector<std::string> files = names();
        if (std::none_of(files.begin(), files.end(), taken))
            return;
        ++options.m_FilenameNextNo;
    }
}

bool CPrintTo::TakeFileName(IPrintProgress* progress, const std::function<std::string()>& makePath,
                            const PageFileNames& pageNames, bool pageWritten, std::string& path,
                            bool& claimed)
{
    claimed = false;
    CPrintOptions& options = *GetPrintOptions();
    for (;;) {
        path = makePath();
        if (progress)
            progress->SetFileText(path);
        if (!CheckFolderOfFile(path))
            return false;
        if (!NamesBySequence())
            return true;
        // The name becomes the run's own, empty, before the page is drawn.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const int error = fd < 0 ? errno : 0;
        if (fd >= 0) {
            ::close(fd);
            claimed = true;
            return true;
        }
        // Taken since the number was chosen (by another program).
        if (error != EEXIST || pageWritten || !pageNames ||
            options.m_FilenameNextNo == std::numeric_limits<std::int32_t>::max())
            return SetFileError(error, path);
        ++options.m_FilenameNextNo;
        SkipTakenNumbers(pageNames);
    }
}

void CPrintTo::DropClaim(const std::string& path)
{
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
        ::unlink(path.c_str());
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
