/*
 * Sends pages to a printer context that exists from Begin to Close, each page on one sheet or,
 * when cut marks divide it, on one sheet per piece. The base class picks the sheets and draws
 * them, and the two derived targets decide how sheets are grouped into documents. One keeps a
 * single document open from StartDoc to EndDoc and repeats sheets for copies; the other opens and
 * ends a document around each sheet. With numbered files, that second target writes under a
 * temporary name and moves the page number on after the page.
 */
#include "Velmor/print/PrintToPrinter.h"

#include "Velmor/document/DocumentStrings.h"
#include "Velmor/render/Page.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/PrintProgress.h"
#include "Velmor/print/PrinterResources.h"
#include "Velmor/shell/IndexLineSettings.h"
#include "PathFunctions.h"
#include "platform/com/Unknown.h"
#include "platform/ui/FoundationStrings.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The file the last run of CPrintToPrinterOne printed to.
std::string g_OutputPath;

// Gathered anew at each Begin. The index line's measures come from the shared settings instance,
// not from the print options.
PageContextOptions ContextOptions(const CPrintOptions& options)
{
    PageContextOptions c;
    c.m_printer = options.m_printer;
    c.m_PickBestSize = options.m_PickBestSize;
    c.m_UseCustomSizesOnly = options.m_UseCustomSizesOnly;
    c.m_Align = options.m_Align;
    c.m_PrintDPI = options.GetPrintDPI();
    const IndexLineSettings& index = IndexLineSettings::Instance();
    c.m_IndexHeight = index.m_Height;
    c.m_IndexGap = index.m_Gap;
    c.m_IndexPosition = index.m_Position;
    return c;
}

// Both sides are converted from the page's own unit, so callers can pass them on as plain inches:
// 254 by 127 mm becomes 10 by 5.
mzrImage::FrameSize PageSizeInInches(CPage* page)
{
    const mzrImage::FrameSize size = page->GetPageSize();
    return mzrImage::FrameSize(mzrImage::UnitInch,
                               mzrImage::ConvertLength(size.width, size.unit, mzrImage::UnitInch),
                               mzrImage::ConvertLength(size.height, size.unit, mzrImage::UnitInch));
}

} // namespace

bool CPrintToPrinter::Begin()
{
    m_pContext = CreatePageContext(ContextOptions(*GetPrintOptions()));
    if (!m_pContext)
        return SetError(E_OUTOFMEMORY);
    if (!m_pContext->Open()) {
        // Read before the reset, which drops the context that holds the error.
        const HRESULT error = m_pContext->GetLastError();
        m_pContext.reset();
        return SetError(error);
    }
    return true;
}

bool CPrintToPrinter::Close(bool /*ok*/)
{
    // The result makes no difference here, because ending or aborting a document is left to EndDoc
    // and EndDocument.
    m_pContext.reset();
    return true;
}

// Hands the page to PrintWholePage, or each piece in order to PrintSheet, with its index as the
// section. The first sheet that fails ends the page, and the pieces after it are not printed.
bool CPrintToPrinter::PrintPage(IPrintProgress* progress, CPage* page, int copies, int panel)
{
    const CutMarks marks = page->GetCutMarks();
    if (!GetPrintOptions()->m_CutMarksOn || marks.IsEmpty())
        return PrintWholePage(progress, page, copies, panel);
    const mzrImage::FrameSize size = PageSizeInInches(page);
    const CutMarkPieces pieces =
        marks.GetPieces(mzrImage::UnitInch, float(size.width), float(size.height));
    // One piece gives 0 whatever the orientation. With three pieces the result is 1 when
    // GetOrientation is set and 2 when it is not.
    const int direction = pieces->size() == 1 ? 0 : marks.GetOrientation() ? 1 : 2;
    // The layout takes the size of the whole page and is set once before the pieces, while each
    // piece is later prepared with its own size.
    if (!m_pContext->SetSheetLayout(float(size.width), float(size.height), direction))
        return false;
    for (int i = 0; i < int(pieces->size()); ++i) {
        const CutMarkPiece& piece = (*pieces)[i];
        // This direction belongs to the piece's own soft marks and is separate from the page's
        // direction above; a piece without soft marks gets 0.
        const int cuts = piece.softMarks.positions.empty() ? 0 : piece.softMarks.direction;
        if (!PrintSheet(progress, page, copies, panel, i, piece.frame, cuts))
            return false;
    }
    return true;
}

// Draws one sheet between StartPage and EndPage. The callable gets the painter, the paper in
// device pixels and the same paper in inches, and it runs before this returns, so it may capture
// the caller's locals by reference.
template <class Draw>
bool CPrintToPrinter::DrawSheet(IPrinterDevice* dc, Draw draw)
{
    // Without a device the reason lies with the context that failed to prepare one. A sheet that
    // did not start returns here, so EndPage is called only for a started one.
    if (!dc || !dc->StartPage())
        return SetError(dc ? dc->LastError() : m_pContext->GetLastError());
    const PrinterMetrics m = dc->Metrics();
    const Rect paper{0, 0, m.m_PhysicalWidth, m.m_PhysicalHeight};
    // Pixels divided by pixels per inch: 2550 at 300 is 8.5 inches. The lower limit of 1 keeps a
    // reported resolution of 0 from dividing by zero.
    const mzrImage::FrameSize paperSize(mzrImage::UnitInch,
                                        double(m.m_PhysicalWidth) / std::max(1, m.m_LogPixelsX),
                                        double(m.m_PhysicalHeight) / std::max(1, m.m_LogPixelsY));
    bool drawn = false;
    // Exceptions are turned into recorded errors here so that control still reaches EndPage below.
    // The bad_alloc handler has to stand before the one for std::exception, its base class.
    try {
        draw(dc->Painter(), paper, paperSize);
        drawn = true;
    } catch (const ComError& e) {
        SetError(e.Error());
    } catch (const std::bad_alloc&) {
        SetError(E_OUTOFMEMORY);
    } catch (const std::exception&) {
        SetError(E_FAIL);
    }
    // The sheet is ended whatever the drawing did; the user may have
    // cancelled meanwhile.
    PumpPrintMessages();
    const bool ended = dc->EndPage();
    if (!ended)
        SetError(dc->LastError());
    // A cancelled run answers false even when the sheet was drawn and ended well, and no error is
    // recorded for it here.
    return ended && drawn && !g_bPrintAbort;
}

bool CPrintToPrinter::PrintPageOnPaper(CPage* page, int copies)
{
    const mzrImage::FrameSize size = PageSizeInInches(page);
    if (!m_pContext->SetSheetLayout(float(size.width), float(size.height), 0))
        return false;
    // The same flag goes to PreparePage and to the rendering, which have to agree on whether the
    // sheet carries an index line.
    const bool indexLine = GetPrintOptions()->m_IndexLineOn;
    IPrinterDevice* dc =
        m_pContext->PreparePage(float(size.width), float(size.height), copies, indexLine, 0);
    const std::string indexText = indexLine ? MakeIndexLine(page) : std::string();
    const CPrintOptions& options = *GetPrintOptions();
    return DrawSheet(
        dc, [&](QPainter* painter, const Rect& paper, const mzrImage::FrameSize& paperSize) {
            RenderPageToDC(painter, paper, *page, paperSize, options.m_Mirror, options.m_Align,
                           indexLine, indexLine ? &indexText : nullptr);
        });
}

bool CPrintToPrinter::PrintPanelOnPaper(CPage* page, const mzrImage::TMzrFrame& frame, int copies,
                                        int cutDirection)
{
    // Relies on PrintPage having set the sheet layout for the whole page. The frame is in inches,
    // as the pieces were asked for in that unit, and a piece never carries an index line.
    IPrinterDevice* dc = m_pContext->PreparePage(float(frame.width), float(frame.height), copies,
                                                 false, cutDirection);
    const CPrintOptions& options = *GetPrintOptions();
    return DrawSheet(dc, [&](QPainter* painter, const Rect& paper,
                             const mzrImage::FrameSize& paperSize) {
        RenderPanelToDC(painter, paper, *page, paperSize, frame, options.m_Mirror, options.m_Align);
    });
}

// --- one document for the run ---------------------------------------------

const std::string& CPrintToPrinterOne::GetOutputPath()
{
    // Kept outside the object, so it outlives the target. A run that does not print to a file
    // leaves the earlier path in place.
    return g_OutputPath;
}

bool CPrintToPrinterOne::StartDoc(IPrintProgress* progress)
{
    // Stays empty unless the run prints to a file, and the device is then given an empty output
    // name.
    std::string output;
    if (m_bToFile) {
        ui::FileDialogQuestion question;
        question.title = LoadString(IDS_PRINT_TO_FILE);
        // The printer system writes a file as a PDF, and the dialog says so.
        question.defaultExtension = "pdf";
        question.filter = LoadString(IDS_PDF_FILES) + " (*.pdf)|*.pdf|" +
                          LoadString(IDS_ALL_FILES) + " (*.*)|*.*||";
        question.initialFolder = GetPrintOptions()->GetFilenamePath();
        question.save = true;
        question.flags = ui::OFN_OVERWRITEPROMPT | ui::OFN_HIDEREADONLY | ui::OFN_NOCHANGEDIR |
                         ui::OFN_PATHMUSTEXIST | ui::OFN_CREATEPROMPT;
        const ui::ModalAnswer answer = ui::AskModal(question);
        // The list is tested as well as the button, since front() on an empty list is undefined.
        if (answer.button != IDOK || answer.texts.empty()) {
            // The user's choice: the run stops and says nothing.
            SilenceReport();
            return false;
        }
        // Stored for EndDoc, which names the file if ending the document fails.
        g_OutputPath = answer.texts.front();
        output = g_OutputPath;
        if (progress)
            progress->SetFileText(output);
        if (!CheckFolderOfFile(output))
            return false;
    }
    // A title part of "Trip" gives "Trip - " followed by the application's title.
    const std::string name = GetFileTitlePart(m_pDoc ? m_pDoc->GetJobTitle() : std::string()) +
                             " - " + LoadString(AFX_IDS_APP_TITLE);
    IPrinterDevice* dc = m_pContext ? m_pContext->GetDevice() : nullptr;
    if (!dc || !dc->StartDoc(name, output))
        return SetFileError(dc ? dc->LastError() : E_FAIL, output);
    return true;
}

// The answer tells whether ending or aborting worked, not whether the run did: a failed run that
// was aborted properly returns true. Without a device there is nothing to end.
bool CPrintToPrinterOne::EndDoc(IPrintProgress* /*progress*/, bool ok)
{
    IPrinterDevice* dc = m_pContext ? m_pContext->GetDevice() : nullptr;
    if (!dc)
        return true;
    if (ok ? dc->EndDoc() : dc->AbortDoc())
        return true;
    // The path is passed only for a run to a file, because the shared variable may still hold the
    // file of an earlier run.
    return SetFileError(dc->LastError(), m_bToFile ? g_OutputPath : std::string());
}

// A spooler document carries one number of copies for all its sheets, so
// the sheets of a run with different copies per page are each drawn as
// often as they are asked for, one copy each, one after the other.
bool CPrintToPrinterOne::PrintWholePage(IPrintProgress*, CPage* page, int copies, int)
{
    // A count of 0 or less still prints once; 3 makes three sheets, each prepared for one copy.
    for (int i = 0; i < std::max(1, copies); ++i)
        if (!PrintPageOnPaper(page, 1))
            return false;
    return true;
}

bool CPrintToPrinterOne::PrintSheet(IPrintProgress*, CPage* page, int copies, int, int,
                                    const mzrImage::TMzrFrame& frame, int cutDirection)
{
    // The copies of one piece come out together, as the loop over pieces is the outer one: two
    // copies of pieces A and B print as A A B B.
    for (int i = 0; i < std::max(1, copies); ++i)
        if (!PrintPanelOnPaper(page, frame, 1, cutDirection))
            return false;
    return true;
}

// --- one document per sheet ----------------------------------------------

bool CPrintToPrinterIndividual::Begin()
{
    if (!CPrintToPrinter::Begin())
        return false;
    if (!m_bToFile)
        return true;
    if (!CheckOutputFolder(GetPrintOptions()->GetFilenamePath())) {
        // Begin has failed, so the context just opened is dropped, as the base class does when
        // opening fails.
        m_pContext.reset();
        return false;
    }
    BeginNumbering();
    return true;
}

bool CPrintToPrinterIndividual::Close(bool ok)
{
    // Runs for printer output too, where BeginNumbering was not called.
    EndNumbering();
    return CPrintToPrinter::Close(ok);
}

// PrePage, StartDocument and EndDocument all build their paths here, so the same page, copies,
// panel and section must reach each of them. The extension is fixed, as the printer system writes
// PDF.
std::string CPrintToPrinterIndividual::FilePath(CPage* page, int copies, int panel, int section)
{
    static const std::string kPdf = "pdf";
    return MakeFilePath(page, copies, panel, section, &kPdf);
}

bool CPrintToPrinterIndividual::PrePage(IPrintProgress* /*progress*/, CPage* page, int copies,
                                        int panel)
{
    m_PageWritten = false;
    if (!m_bToFile || !NamesBySequence())
        return true;
    std::vector<int> sections;
    try {
        // The first section is enough to find the folder, so the list must not be empty. The
        // folder is checked before the number is claimed, and a folder that fails the check claims
        // none.
        sections = FileSections(page);
    } catch (...) {
        return SetError(CaughtPrintFailureCode());
    }
    // The page's number is claimed for all its sheets, in their folder.
    return CheckFolderOfFile(FilePath(page, copies, panel, sections.front())) && ClaimPageNumber();
}

// Opens the document for one sheet and leaves in the members what EndDocument needs to finish it.
// A true answer must be followed by EndDocument; after false there is no document to end.
bool CPrintToPrinterIndividual::StartDocument(IPrintProgress* progress, CPage* page, int copies,
                                              int panel, int section)
{
    const std::string name = MakePageTitle(page, copies, panel, section);
    // Emptied first, so that a sheet sent to the printer does not carry the path of an earlier
    // file.
    m_strOutputPath.clear();
    m_Temporary.clear();
    // EndDocument is not given these, but needs them to build the final path again.
    m_Page = page;
    m_Copies = copies;
    m_Panel = panel;
    m_Section = section;
    if (m_bToFile &&
        !TakeFileName(
            progress, [&] { return FilePath(page, copies, panel, section); }, m_strOutputPath))
        return false;
    // A numbered file is written under a temporary name and takes its
    // final name once whole.
    if (m_bToFile && NamesBySequence())
        m_Temporary = PageTemporary();
    IPrinterDevice* dc = m_pContext ? m_pContext->GetDevice() : nullptr;
    if (!dc || !dc->StartDoc(name, m_Temporary.empty() ? m_strOutputPath : m_Temporary)) {
        // The exchange empties the member while the file is deleted, so the name cannot be used
        // again. The error below names the final path, not the temporary one.
        if (!m_Temporary.empty())
            ::unlink(std::exchange(m_Temporary, std::string()).c_str());
        return SetFileError(dc ? dc->LastError() : E_FAIL, m_strOutputPath);
    }
    return true;
}

bool CPrintToPrinterIndividual::EndDocument(IPrintProgress* progress, bool ok)
{
    IPrinterDevice* dc = m_pContext->GetDevice();
    const bool ended = ok ? dc->EndDoc() : dc->AbortDoc();
    // Taken out of the member before the first return, so no path out of here leaves an old name
    // behind.
    const std::string temporary = std::exchange(m_Temporary, std::string());
    if (!ended || !ok) {
        if (!temporary.empty())
            ::unlink(temporary.c_str());
        if (!ended)
            return SetFileError(dc->LastError(), m_strOutputPath);
        // The abort itself worked, so this is true; the callers add their own ok and still report
        // the sheet as failed.
        return true;
    }
    if (!temporary.empty()) {
        struct stat st
        {
        };
        // A sheet the device wrote nothing for (no page) has no file.
        if (::lstat(temporary.c_str(), &st) != 0)
            return true;
        // Copied to locals because a lambda that used the members would capture the object and
        // read their values at the time of the call.
        CPage* page = m_Page;
        const int copies = m_Copies, panel = m_Panel, section = m_Section;
        // m_PageWritten tells at this point whether an earlier sheet of the same page already has
        // its file.
        if (!PlaceFile(
                progress, temporary, [=] { return FilePath(page, copies, panel, section); },
                m_PageWritten, m_strOutputPath))
            return false;
    }
    // The path is empty for printer output. A sheet without a file has returned above, so a page
    // that produced none does not use up its number.
    if (!m_strOutputPath.empty())
        m_PageWritten = true;
    // The PDF that a file printer writes holds the sheet as printed: the
    // turn back of image-file printers has nothing to turn.
    return true;
}

bool CPrintToPrinterIndividual::PrintWholePage(IPrintProgress* progress, CPage* page, int copies,
                                               int panel)
{
    if (!StartDocument(progress, page, copies, panel, -1))
        return false;
    const bool ok = PrintPageOnPaper(page, copies);
    // EndDocument stands first so that it also runs after a failed drawing, where it aborts the
    // document and deletes the temporary file.
    return EndDocument(progress, ok) && ok;
}

bool CPrintToPrinterIndividual::PrintSheet(IPrintProgress* progress, CPage* page, int copies,
                                           int panel, int section, const mzrImage::TMzrFrame& frame,
                                           int cutDirection)
{
    if (!StartDocument(progress, page, copies, panel, section))
        return false;
    // The copies go to the device as a count, since each sheet is a document of its own and need
    // not be repeated.
    const bool ok = PrintPanelOnPaper(page, frame, copies, cutDirection);
    return EndDocument(progress, ok) && ok;
}

// All pieces of a page share its number, which moves on only afterwards: three pieces under number
// 7 are followed by a page under 8. This also holds when the second piece fails, because the first
// one's file exists. The claim on the number is released in either case.
bool CPrintToPrinterIndividual::PrintPage(IPrintProgress* progress, CPage* page, int copies,
                                          int panel)
{
    const bool printed = CPrintToPrinter::PrintPage(progress, page, copies, panel);
    // The next page must not write over a file this one wrote.
    if (m_PageWritten && NamesBySequence())
        ++GetPrintOptions()->m_FilenameNextNo;
    m_PageWritten = false;
    ReleasePageNumber();
    return printed;
}
