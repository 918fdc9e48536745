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

#include <array>
#include <cerrno>
#include <new>
#include <cstdio>
#include <ctime>
#include <map>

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

bool CPrintTo::MakeOutputFolder(const std::string& folder)
{
    // No folder: the files go into the current one.
    errno = 0;
    if (folder.empty() || CreateFolderTree(folder))
        return true;
    const int error = errno;
    AfxMessageBox(FormatString(IDS_CANNOT_CREATE_FOLDER, {folder}), MB_OK);
    return SetError(error != 0 ? error : ENOENT, true);
}

void CPrintTo::ReportError()
{
    if (m_bErrorShown)
        return;
    std::string message = LoadString(IDS_PRINT_ERROR);
    const std::string text = SystemText(SystemMessageNumber(m_hrError));
    if (!text.empty())
        message += ": " + text;
    AfxMessageBox(message, MB_OK | MB_ICONERROR);
    m_bErrorShown = true;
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

std::string CPrintTo::MakeFileName(const PrintPageTexts& page, int copy, int index, int section)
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
    if (!options.m_FilenameExt.empty())
        name += "." + options.m_FilenameExt;
    return name;
}

std::string CPrintTo::MakeFilePath(const PrintPageTexts& page, int copy, int index, int section)
{
    return AppendBackslash(GetPrintOptions()->GetFilenamePath()) +
           MakeFileName(page, copy, index, section);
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
