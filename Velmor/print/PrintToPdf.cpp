#include "Velmor/print/PrintToPdf.h"

#include "MyException.h"
#include "PathFunctions.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/render/Page.h"
#include "Velmor/print/PdfPageDrawing.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/PrintProgress.h"
#include "Velmor/render/Render.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ColorManagementSettings.h"
#include "platform/ui/FormatMessage.h"
#include "platform/ui/MessageBox.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using mzrImage::TMzrFrame;

namespace {

constexpr char kSource[] = "PrintToPdf";
// Pixels per inch of the page's layout: where its pictures are placed and
// the size the pictures drawn from pixels are made at.
constexpr int kLayoutPixelsPerInch = 300;

// Runs are told apart by a number drawn from 0 to 10000; a name that is
// taken is drawn again, so that a run never overwrites an earlier one.
constexpr int kNameAttempts = 100;

std::string RunNumber()
{
    // The generator counts to 32767, scaled to 0..10000 and rounded.
    const int r = std::rand() % 32768;
    char text[16];
    std::snprintf(text, sizeof text, "_%04d", int(std::lround(r * 10000.0 / 32767.0)));
    return text;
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

} // namespace

CPrintToPdf::CPrintToPdf(CTheDocument* doc) : CPrintTo(doc), m_Job(*doc) {}

CPrintToPdf::~CPrintToPdf()
{
    EndRun();
}

void CPrintToPdf::EndRun()
{
    // A run that broke off without closing leaves no file.
    if (m_Pdf && !m_Closed) {
        try {
            m_Pdf->Abort();
        } catch (...) {
            // Aborted or failed already: no file under its name either way.
        }
    }
    m_Content.reset();
    m_Sources.reset();
    m_Pdf.reset();
    RemoveTempFolder();
    m_PdfPath.clear();
    m_Closed = false;
}

void CPrintToPdf::RemoveTempFolder()
{
    if (m_TempFolder.empty())
        return;
    // The folder's own entries: the target made the folder and put them there.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(m_TempFolder, ec))
        ::unlink(entry.path().c_str());
    ::rmdir(m_TempFolder.c_str());
    m_TempFolder.clear();
}

bool CPrintToPdf::Begin()
{
    // A target may run once per batch of groups: each run has a file, a
    // temporary folder and image objects of its own.
    EndRun();
    const std::string folder = GetPrintOptions()->GetFilenamePath();
    if (!MakeOutputFolder(folder))
        return false;
    m_JobTitle = m_pDoc->GetJobTitle();

    std::srand(unsigned(std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::string title = MakeFileNameSafe(GetFileTitlePart(m_JobTitle));
    const std::string systemTemp = QDir::tempPath().toStdString();
    try {
        for (int attempt = 0; m_TempFolder.empty(); ++attempt) {
            if (attempt == kNameAttempts)
                throw CMyException(HResultFromErrno(EEXIST), "HRESULT_FROM_WIN32(GetLastError())",
                                   kSource, 2833);
            const std::string run = title + RunNumber();
            const std::string pdf = AppendBackslash(folder) + run + ".pdf";
            const std::string temp = AppendBackslash(systemTemp) + run + ".tmp";
            if (const int taken = NameTaken(pdf)) {
                if (taken == EEXIST)
                    continue;
                return SetFileError(taken, pdf);
            }
            // Made here, not found: its files are the run's own to delete.
            if (::mkdir(temp.c_str(), 0700) != 0) {
                if (errno == EEXIST)
                    continue;
                return SetFolderError(errno, systemTemp);
            }
            m_TempFolder = temp;
            m_PdfPath = pdf;
        }
        m_Pdf = std::make_unique<CPdf>(m_PdfPath, 1.5);
        m_Sources = std::make_unique<CPdfImageSources>(*m_Pdf, m_Job, m_TempFolder,
                                                       GetPrintOptions()->m_PdfReferences);
        m_Sources->GetColorSpace(kJobImagesSelector);
    } catch (const std::exception&) {
        return SetFileError(CaughtPrintFailureCode(), m_PdfPath);
    }
    return true;
}

bool CPrintToPdf::StartDoc(IPrintProgress* progress)
{
    if (progress)
        progress->SetFileText(m_PdfPath);
    return true;
}

bool CPrintToPdf::PrintPage(IPrintProgress*, CPage* page, int, int)
{
    const CPrintOptions& options = *GetPrintOptions();
    CutMarks marks;
    mzrImage::FrameSize size;
    try {
        marks = page->GetCutMarks();
        size = mzrImage::ConvertFrameToUnits(page->GetPageSize(), mzrImage::UnitInch);
    } catch (const std::exception&) {
        return SetError(CaughtPrintFailureCode());
    }
    if (!options.m_CutMarksOn || (marks.IsEmpty() && !options.m_PrintCutter))
        return PrintRegion(page, WholePageFrame());
    const CutMarkPieces pieces =
        marks.GetPieces(mzrImage::UnitInch, float(size.width), float(size.height));
    for (std::size_t i = 0; i < pieces.GetCount(); ++i)
        if (!PrintRegion(page, pieces.GetAt(i).frame))
            return false;
    return true;
}

bool CPrintToPdf::PrintRegion(CPage* page, const TMzrFrame& region)
{
    if (g_bPrintAbort)
        return false;
    try {
        const mzrImage::FrameSize size =
            mzrImage::ConvertFrameToUnits(page->GetPageSize(), mzrImage::UnitInch);
        const TMzrFrame pageFrame(mzrImage::UnitInch, size.width / 2, size.height / 2, size.width,
                                  size.height);
        // The whole page's relative frame counts from the page's corner.
        const bool wholePage = region.IsSameFrame(WholePageFrame());
        const TMzrFrame mapped =
            wholePage ? pageFrame
                      : pageFrame.MapChildFrame(region).ConvertUnits(mzrImage::UnitInch);
        // Whole points, but never none: a page without area (a sliver that
        // cut marks leave at an edge) is one that readers refuse.
        m_Content =
            std::make_unique<PdfPageContent>(std::max(1, PixelsOfInches(mapped.width, 72)),
                                             std::max(1, PixelsOfInches(mapped.height, 72)));
        DrawPage(page, mapped, wholePage, *m_Content);
        m_Pdf->AddPage(*m_Content);
    } catch (const std::exception&) {
        return SetFileError(CaughtPrintFailureCode(), m_PdfPath);
    }
    PumpPrintMessages();
    return !g_bPrintAbort;
}

void CPrintToPdf::DrawPage(CPage* page, const TMzrFrame& region, bool wholePage,
                           PdfPageContent& content)
{
    // The page is laid out at 300 pixels per inch: its pictures are read no
    // larger than it draws them there.
    const ComPtr<mzrImage::IImage> object =
        page->GetPageObjectAt(RenderPage::KindPrint, kLayoutPixelsPerInch);
    if (!object)
        THROW_MY_EXCEPTION_AT(E_FAIL, kSource, 2850);
    const mzrImage::FrameSize size =
        mzrImage::ConvertFrameToUnits(page->GetPageSize(), mzrImage::UnitInch);
    const TMzrFrame pageFrame(mzrImage::UnitInch, size.width / 2, size.height / 2, size.width,
                              size.height);

    // The region's rectangle onto whole pixels at 300 per inch, y down.
    const auto width = std::max(1, std::int32_t(region.width * kLayoutPixelsPerInch));
    const auto height = std::max(1, std::int32_t(region.height * kLayoutPixelsPerInch));
    const Rect pixels{0, 0, width, height};
    mzrImage::FrameMapping mapping(pixels);
    mapping.FitFrame(
        TMzrFrame(mzrImage::UnitInch, region.cx, region.cy, region.width, region.height), pixels);
    mzrImage::PageDisplayList list;
    // Job images embedded from their files need no pixels on the page.
    list.SetShowsSource([this](const std::string& id, const QRectF& placed) {
        return m_Sources->ShowsUnchanged(id, placed);
    });
    // Pictures made once in the run serve every page that shows them.
    list.SetHasPicture([this](const std::string& id, const std::string& key) {
        return m_Sources->MadePictureOf(id, key) != nullptr;
    });
    CheckHr(mzrImage::BuildDisplayList(object.get(), mapping, pageFrame, list),
            mzrImage::IImage::iid);

    // Items are culled against a piece; on a whole page every item is drawn,
    // also one that shows only a sliver at the page's edge.
    const TMzrFrame clip =
        wholePage ? WholePageFrame()
                  : TMzrFrame(mzrImage::UnitDevice, width / 2.0, height / 2.0, width, height);
    CPdfPageDrawing(content, *m_Sources).DrawItems(list.Items(), clip);
}

bool CPrintToPdf::Close(bool ok)
{
    if (!m_Pdf || m_Closed)
        return true;
    m_Closed = true;
    if (ok) {
        try {
            m_Pdf->Finish();
            // Its name was drawn at random: the user learns it at the end.
            NameFileAtEnd(m_PdfPath);
            return true;
        } catch (const CMyException& e) {
            SetFileError(e.GetCode(), m_PdfPath);
        }
    }
    try {
        m_Pdf->Abort();
    } catch (const CMyException&) {
        // Failed before: the writer has left no file either way.
    }
    return !ok;
}
