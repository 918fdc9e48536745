/*
 * Draws pages or their cut pieces into bitmaps and hands them to a print plug-in, with an optional
 * cutter that is told of each piece. Begin creates the plug-in, reads its format and media and
 * opens the job; a page then runs through OpenPage, AddImage, which yields the path, drawing,
 * saving, ImageDone and ClosePage. A successful AddImage is answered by ImageDone, with 0 when
 * drawing or saving failed. FitMedia may rewrite m_media for each sheet, so it has to run before
 * the turn and size are worked out. Close ends the cutter's job before the plug-in's.
 */
#include "Velmor/print/PrintToBmpDump.h"

#include "Archive.h"
#include "ArchiveVariant.h"
#include "PathFunctions.h"
#include "Velmor/designer/CutMarks.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/print/BitmapDC.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/PrintPlugins.h"
#include "Velmor/print/PrintProgress.h"
#include "Velmor/print/SCRCutter.h"
#include "Velmor/render/Page.h"
#include "Velmor/render/Render.h"
#include "Velmor/shell/IndexLineSettings.h"
#include "platform/ui/FoundationStrings.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"

#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

namespace {

constexpr UINT IDS_CANNOT_CREATE_PLUGIN = 1712;
const StringTableRegistration kBmpDumpStrings{
    {IDS_CANNOT_CREATE_PLUGIN, "Cannot create printer plug-in."},
};

int TurnedQuarters(const printplugin::PluginMedia& media)
{
    // The result is odd, 1 or 3, so it does turn the sheet: rotate90 alone gives 1, neither flag
    // 3, both flags 3, and rotate180 alone (3 + 2) % 4 = 1.
    return ((media.rotate90 != 0 ? 1 : 3) + (media.rotate180 != 0 ? 2 : 0)) % 4;
}

int LastError()
{
    // Not 0, so a failure is still recorded as one when errno was left unset.
    return errno != 0 ? errno : E_FAIL;
}

} // namespace

int PluginQuarterTurns(double a, double b, const printplugin::PluginMedia& media)
{
    const double m = media.width;
    const int d = media.direction;
    // Without a media width or direction there is nothing to fit to, and rotate180 is ignored as
    // well.
    if (m == 0 || d == 0)
        return 0;
    // The side lying across the media when unturned is a for direction 1, otherwise b; the other
    // side runs along its length.
    const double across = d == 1 ? a : b;
    const double along = d == 1 ? b : a;
    const bool unturnedFits = across <= m;
    const bool turnedFits = along <= m;
    bool turn = false;
    // If both ways fit, the longer side goes across to save length: on 24 inch media in direction
    // 1, 10 x 20 gives 240 < 480 and turns, using 10 inches of length instead of 20. If only one
    // way fits, that one is taken. If neither fits, the shorter side goes across: 40 x 30 gives 24
    // * 40 > 24 * 30 and turns. The strict comparisons leave a square unturned.
    if (unturnedFits && turnedFits)
        turn = m * across < m * along;
    else if (turnedFits)
        turn = true;
    else if (!unturnedFits)
        turn = std::min(along, m) * across > std::min(across, m) * along;
    // An unturned sheet can still be set upside down, which keeps its width and height.
    if (!turn)
        return media.rotate180 != 0 ? 2 : 0;
    return TurnedQuarters(media);
}

PluginFit PluginAdjustedSize(double a, double b, const printplugin::PluginMedia& media,
                             int quarterTurns)
{
    PluginFit fit;
    fit.quarterTurns = quarterTurns;
    fit.w = a;
    fit.h = b;
    // Only an odd number of quarters swaps the sides; a half turn does not.
    const bool turned = quarterTurns % 2 != 0;
    // A width or length of 0 is no constraint: it never makes a side nought.
    const double m = media.width;
    // Bit 1 of flags forces the media's width onto the bitmap, bit 2 its length.
    const bool fixWidth = (media.flags & 1) && m > 0;
    const bool fixLength = (media.flags & 2) && media.length > 0;
    // w and h are sizes before the turn, so a turned bitmap gets the media width on the other
    // side. For 20 x 22 turned, on 24 inch media in direction 1 with flags 1, h becomes 24 and w
    // stays 20. Directions other than 1 and 2 leave the size alone.
    if (media.direction == 1) {
        if (fixWidth)
            (turned ? fit.h : fit.w) = m;
        if (fixLength)
            (turned ? fit.w : fit.h) = media.length;
    } else if (media.direction == 2) {
        if (fixWidth)
            (turned ? fit.w : fit.h) = m;
        if (fixLength)
            (turned ? fit.h : fit.w) = media.length;
    }
    // The file is saved after the turn, so the plug-in is told the swapped sides: 24 x 20 in that
    // example.
    fit.reportedWidth = turned ? fit.h : fit.w;
    fit.reportedHeight = turned ? fit.w : fit.h;
    return fit;
}

std::string PluginErrorText(HRESULT hr, const std::string& description)
{
    std::string text = description;
    // Compared unsigned, since failing codes are negative as HRESULT. For example 0x80040200
    // without a description skips the system text and is shown as "Error 0x80040200".
    const std::uint32_t code = std::uint32_t(hr);
    if (text.empty() &&
        (HRESULT_FACILITY(hr) != FACILITY_ITF || (code >= 0x80040000u && code <= 0x800401FFu)))
        text = SystemMessageText(hr).value_or(std::string());
    if (text.empty()) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "Error 0x%08X", code);
        text = buffer;
    }
    return text;
}

CPrintToBmpDump::CPrintToBmpDump(CTheDocument* doc) : CPrintTo(doc) {}

CPrintToBmpDump::~CPrintToBmpDump() = default;

bool CPrintToBmpDump::PluginFailed(HRESULT hr)
{
    AfxMessageBox(PluginErrorText(hr, m_pPlugin ? m_pPlugin->GetErrorDescription() : ""), MB_OK);
    return SetError(hr, true);
}

bool CPrintToBmpDump::CheckReady(CInfoSource* source)
{
    // Without the cutter there is nothing to prepare, and BeginGroup is not called.
    if (!GetPrintOptions()->m_PrintCutter || GetPrintOptions()->GetCutter()->BeginGroup(source))
        return true;
    return SetError(E_FAIL);
}

bool CPrintToBmpDump::Begin()
{
    // These point into the plug-in released on the next line, so they must not outlive it.
    m_pFit = m_pFit2 = nullptr;
    m_pPlugin.reset();
    CPrintOptions& options = *GetPrintOptions();
    const CLSID clsid = options.m_BmpDump.m_Clsid;
    HRESULT code = S_OK;
    m_pPlugin = CreatePrintPlugin(clsid, &code);
    if (!m_pPlugin) {
        AfxMessageBox(IDS_CANNOT_CREATE_PLUGIN, MB_OK);
        return SetError(code, true);
    }
    // The stored settings are loaded before the plug-in is asked for its format and media, so its
    // answers can reflect them.
    LoadComponentSettings(CPrintOptions::GetBmpDumpSection(), clsid, m_pPlugin.get());
    const std::string application = LoadString(AFX_IDS_APP_TITLE);
    const std::string job = m_pDoc ? m_pDoc->GetJobTitle() : std::string();

    HRESULT hr = m_pPlugin->GetOutputFormat(&m_format);
    if (SUCCEEDED(hr)) {
        if (printplugin::IPrintPluginMedia* media = m_pPlugin->GetMedia()) {
            hr = media->GetMedia(&m_media);
        } else {
            // A plug-in without a media interface gets a direction of 0, which switches off both
            // turning and size adjustment.
            m_media.width = 0;
            m_media.direction = 0;
            m_media.rotate180 = 0;
            m_media.rotate90 = 0;
        }
    }
    m_pFit = m_pPlugin->GetFit();
    m_pFit2 = m_pPlugin->GetFit2();
    // The first failure is kept: a bad format or media answer skips OpenJob and is reported below.
    if (SUCCEEDED(hr))
        hr = m_pPlugin->OpenJob(application, job);
    if (FAILED(hr))
        return PluginFailed(hr);

    // From here on the plug-in's job is open: a failure closes it.
    auto fail = [this](bool) {
        // The argument of fail is evaluated before this body runs, so the plug-in's error
        // description is read before its job is closed.
        m_pPlugin->CloseJob(0);
        return false;
    };
    printplugin::IPrintPluginSettings* settings = m_pPlugin->GetSettings();
    if (!settings)
        return fail(SetError(E_POINTER));
    // The resolution sizes the bitmaps and is a divisor in SendPanel, so it has to be positive.
    if (m_format.resolution <= 0)
        return fail(PluginFailed(E_INVALIDARG));
    std::vector<std::uint8_t> correction;
    if (hr = settings->GetCorrection(&correction); FAILED(hr))
        return fail(PluginFailed(hr));
    // Cleared first, so a table from an earlier run does not remain when the plug-in now gives
    // none.
    m_correction = Variant();
    if (!correction.empty()) {
        try {
            mzr::TArchiveMemory ar(correction.data(), std::uint32_t(correction.size()));
            ReadVariant(ar, m_correction);
        } catch (...) {
            return fail(SetError(CaughtPrintFailureCode()));
        }
    }
    printplugin::PluginSharpen sharpen;
    if (hr = settings->GetSharpen(&sharpen); FAILED(hr))
        return fail(PluginFailed(hr));
    if (sharpen.on != 0)
        m_sharpen = SharpenValues{true, sharpen.Kernel, sharpen.Strength};
    // Started last: if the cutter fails, only the plug-in's job has to be closed again.
    if (options.m_PrintCutter) {
        errno = 0;
        if (!options.GetCutter()->BeginJob(job))
            return fail(CutterFailed(LastError()));
    }
    return true;
}

bool CPrintToBmpDump::PrintPage(IPrintProgress* progress, CPage* page, int copies, int panel)
{
    const CPrintOptions& options = *GetPrintOptions();
    CutMarks marks;
    try {
        marks = page->GetCutMarks();
    } catch (...) {
        return SetError(CaughtPrintFailureCode());
    }
    // With the cutter on, a page without cut marks also goes through SendPanels, because only that
    // path reports pieces to the cutter.
    if (options.m_CutMarksOn && !(marks.IsEmpty() && !options.m_PrintCutter))
        return SendPanels(progress, page, copies, panel);
    if (const HRESULT hr = m_pPlugin->OpenPage(page->GetCaption(), 1); FAILED(hr))
        return PluginFailed(hr);
    const bool ok = SendWholePage(progress, page, copies, panel);
    // Closes the page opened above on both outcomes; SendPanels opens and closes its own.
    m_pPlugin->ClosePage(ok ? 1 : 0);
    return ok;
}

bool CPrintToBmpDump::SendPanels(IPrintProgress* progress, CPage* page, int copies, int panel)
{
    CPrintOptions& options = *GetPrintOptions();
    CutMarkPieces pieces;
    try {
        const mzrImage::FrameSize size =
            mzrImage::ConvertFrameToUnits(page->GetPageSize(), mzrImage::UnitInch);
        pieces = page->GetCutMarks().GetPieces(mzrImage::UnitInch, float(size.width),
                                               float(size.height));
    } catch (...) {
        return SetError(CaughtPrintFailureCode());
    }
    const int n = int(pieces->size());
    const std::string caption = page->GetCaption();
    if (const HRESULT hr = m_pPlugin->OpenPage(caption, n); FAILED(hr))
        return PluginFailed(hr);
    CPrint::CCutter* cutter = options.m_PrintCutter ? options.GetCutter() : nullptr;
    if (cutter && !cutter->BeginPage(caption, n)) {
        m_pPlugin->ClosePage(0);
        return SetError(LastError());
    }
    // With the cutter each copy is drawn and sent again as a single copy, so the cutter is told of
    // each one. Three copies of four pieces make 12 images; without the cutter they make 4, each
    // sent with a copy count of 3.
    const int passes = cutter ? copies : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (int j = 0; j < n; ++j) {
            const CutMarkPiece& piece = (*pieces)[std::size_t(j)];
            // A lone piece is named like a whole page, with section -1.
            if (!SendPanel(progress, page, cutter ? 1 : copies, panel, n > 1 ? j : -1, piece.frame,
                           piece.softMarks.direction)) {
                // A failed piece ends the page for both partners, and the remaining pieces and
                // passes are dropped.
                if (cutter)
                    cutter->EndPage(false);
                m_pPlugin->ClosePage(0);
                return false;
            }
        }
    }
    if (cutter)
        cutter->EndPage(true);
    m_pPlugin->ClosePage(1);
    return true;
}

bool CPrintToBmpDump::FitMedia(double a, double b)
{
    // Fit2 is preferred when the plug-in has both. With neither, m_media stays as it was and the
    // call succeeds.
    if (printplugin::IPrintPluginFit* fitter = m_pFit2 ? m_pFit2 : m_pFit) {
        if (const HRESULT hr = fitter->FitMedia(float(a), float(b), &m_media); FAILED(hr))
            return PluginFailed(hr);
    }
    return true;
}

bool CPrintToBmpDump::SendWholePage(IPrintProgress* progress, CPage* page, int copies, int panel)
{
    const CPrintOptions& options = *GetPrintOptions();
    const std::string title = MakePageTitle(page, copies, panel, -1);
    const std::string fileTitle = GetFileTitlePart(MakeFilePath(page, copies, panel, -1));
    mzrImage::FrameSize size;
    try {
        size = mzrImage::ConvertFrameToUnits(page->GetPageSize(), mzrImage::UnitInch);
    } catch (...) {
        return SetError(CaughtPrintFailureCode());
    }
    const bool indexLine = options.m_IndexLineOn;
    IndexLineAreaSize sheet{size.width, size.height};
    if (indexLine) {
        const IndexLineSettings& index = IndexLineSettings::Instance();
        sheet = IndexLineArea(size.width, size.height, options.m_Align, index.m_Position,
                              index.m_Height, index.m_Gap);
    }
    const std::string indexText = indexLine ? MakeIndexLine(page) : std::string();
    // Must come before the fit below, which reads the m_media that this call may change.
    if (!FitMedia(sheet.first, sheet.second))
        return false;
    const PluginFit fit = PluginAdjustedSize(
        sheet.first, sheet.second, m_media, PluginQuarterTurns(sheet.first, sheet.second, m_media));
    std::string path;
    if (!AddImage(progress, title, fileTitle, fit, copies, path))
        return false;
    const int dpi = m_format.resolution;
    CBitmapDC dc;
    if (!DrawIntoBitmap(
            dc, dpi, PixelsOfInches(fit.w, dpi), PixelsOfInches(fit.h, dpi),
            [&](QPainter* painter, const Rect& device, const mzrImage::FrameSize& paper) {
                RenderPageToDC(painter, device, *page, paper, false, options.m_Align, indexLine,
                               indexLine ? &indexText : nullptr);
            })) {
        // The plug-in has already accepted the image, so it has to hear that none will come.
        m_pPlugin->ImageDone(path, 0);
        return false;
    }
    return Deliver(dc, path, fit);
}

bool CPrintToBmpDump::SendPanel(IPrintProgress* progress, CPage* page, int copies, int panel,
                                int section, const mzrImage::TMzrFrame& frame, int direction)
{
    CPrintOptions& options = *GetPrintOptions();
    const std::string title = MakePageTitle(page, copies, panel, section);
    const std::string fileTitle = GetFileTitlePart(MakeFilePath(page, copies, panel, section));
    double a = mzrImage::ConvertLength(frame.width, frame.unit, mzrImage::UnitInch);
    double b = mzrImage::ConvertLength(frame.height, frame.unit, mzrImage::UnitInch);
    if (!FitMedia(a, b))
        return false;
    CPrint::CCutter* cutter = options.m_PrintCutter ? options.GetCutter() : nullptr;
    const double band = cutter ? cutter->GetBandWidth() : 0;
    int quarterTurns = 0;
    // Read after FitMedia, which may have changed the direction.
    const int mediaDirection = m_media.direction;
    if (cutter && (mediaDirection == 1 || mediaDirection == 2) &&
        (direction == 1 || direction == 2)) {
        (direction == 1 ? a : b) += band;
        // The band lengthens the side named by the piece's direction, and that side must run along
        // the media. It would lie across when both directions agree, so the piece is turned then,
        // whatever would fit better. In direction 1 with a band of 0.5, 20 x 30 becomes 20.5 x 30
        // and turns on media of direction 1.
        quarterTurns = direction == mediaDirection ? TurnedQuarters(m_media) : 0;
    } else {
        quarterTurns = PluginQuarterTurns(a, b, m_media);
    }
    const PluginFit fit = PluginAdjustedSize(a, b, m_media, quarterTurns);
    const bool turned = quarterTurns % 2 != 0;

    const int dpi = m_format.resolution;
    const int width = PixelsOfInches(fit.w, dpi);
    const int height = PixelsOfInches(fit.h, dpi);
    Rect content{0, 0, width, height};
    const int bandPixels = PixelsOfInches(band, dpi);
    const bool opposite = cutter && cutter->IsOppositeSide();
    // Keeps the band free of the picture. With a height of 3000 and a band of 150 pixels, bottom
    // becomes 2850 and top 0, or 150 for the opposite side.
    if (cutter && direction == 2) {
        content.bottom = height - bandPixels;
        content.top = opposite ? bandPixels : 0;
    } else if (cutter && direction == 1) {
        content.right = width - bandPixels;
        content.left = opposite ? bandPixels : 0;
    }
    // Taken from right and bottom alone, so the choice of side does not change the paper size.
    const mzrImage::FrameSize paper(mzrImage::UnitInch, double(content.right) / dpi,
                                    double(content.bottom) / dpi);
    std::string path;
    if (!AddImage(progress, title, fileTitle, fit, copies, path))
        return false;
    CBitmapDC dc;
    const bool drawn = DrawIntoBitmap(
        dc, dpi, width, height, [&](QPainter* painter, const Rect&, const mzrImage::FrameSize&) {
            // Draws into content with the reduced paper and ignores the full-size rectangle that
            // DrawIntoBitmap offers.
            RenderPanelToDC(painter, content, *page, paper, frame, false, options.m_Align);
        });
    if (cutter) {
        const int position = direction == 2 ? (opposite ? 8 : 9) : (opposite ? 6 : 7);
        // Picks the side that runs along the media after the turn; the band is taken off again for
        // the cutter. With a = 20.5 turned on media of direction 1, length is 20.5 and the cutter
        // is told 20.
        const double length = mediaDirection == 1 ? (turned ? a : b) : (turned ? b : a);
        const std::string text =
            cutter->UseSectionTitle() ? title : MakePageTitle(page, copies, panel, -1);
        errno = 0;
        if (!cutter->AddPiece(text, float(length - band), copies)) {
            // Read before ImageDone, whose own work could change errno.
            const long error = LastError();
            m_pPlugin->ImageDone(path, 0);
            return SetError(error);
        }
        // The mark goes into the bitmap before it is saved, so it turns with the picture. The
        // painter ends with this block, before Deliver reads the image.
        if (QImage* image = dc.GetImage()) {
            QPainter painter(image);
            cutter->DrawMark(&painter, content, paper, position);
        }
    }
    if (!drawn) {
        m_pPlugin->ImageDone(path, 0);
        return false;
    }
    return Deliver(dc, path, fit);
}

bool CPrintToBmpDump::AddImage(IPrintProgress* progress, const std::string& title,
                               const std::string& fileTitle, const PluginFit& fit, int copies,
                               std::string& path)
{
    // A cancelled run returns without recording an error, and no ImageDone is owed because
    // AddImage has not been called.
    if (g_bPrintAbort)
        return false;
    path.clear();
    if (const HRESULT hr = m_pPlugin->AddImage(title, fileTitle, title, float(fit.reportedWidth),
                                               float(fit.reportedHeight), copies, &path);
        FAILED(hr))
        return PluginFailed(hr);
    // The plug-in names the file; only a full path is taken.
    if (path.empty() || path.front() != '/') {
        // AddImage succeeded, so the plug-in gets its answer before the message box waits for the
        // user.
        m_pPlugin->ImageDone(path, 0);
        AfxMessageBox("The print plug-in gave no full path for the picture: \"" + path + "\"",
                      MB_OK);
        return SetError(E_INVALIDARG, true);
    }
    // Named before it is drawn, not while the picture before it is.
    if (progress)
        progress->SetFileText(path);
    return true;
}

bool CPrintToBmpDump::Deliver(CBitmapDC& dc, const std::string& path, const PluginFit& fit)
{
    const CPrintOptions& options = *GetPrintOptions();
    bool saved = false;
    long code = 0;
    try {
        errno = 0;
        saved = dc.SaveImage(path, m_correction, m_sharpen, m_format.format, m_format.quality,
                             options.m_Mirror, fit.quarterTurns);
        // Taken straight after saving, before another call can change errno; it is used only when
        // saving failed.
        code = LastError();
    } catch (...) {
        code = CaughtPrintFailureCode();
    }
    if (!saved) {
        m_pPlugin->ImageDone(path, 0);
        return SetFileError(code, path);
    }
    if (const HRESULT hr = m_pPlugin->ImageDone(path, 1); FAILED(hr))
        return PluginFailed(hr);
    PumpPrintMessages();
    // An abort pressed by now returns false although the image was delivered, so the page is
    // closed as failed.
    return !g_bPrintAbort;
}

bool CPrintToBmpDump::CutterFailed(long code)
{
    bool folder = false;
    // FailedPath also sets folder, which tells whether the returned path is a folder or a file.
    // Without a path only the code is recorded.
    const std::string path = GetPrintOptions()->GetCutter()->FailedPath(folder);
    if (path.empty())
        return SetError(code);
    return folder ? SetFolderError(code, path) : SetFileError(code, path);
}

bool CPrintToBmpDump::Close(bool ok)
{
    bool r = true;
    CPrintOptions& options = *GetPrintOptions();
    // The cutter's job ends first, because its result decides whether the plug-in's job is closed
    // as successful.
    if (options.m_PrintCutter) {
        errno = 0;
        r = options.GetCutter()->EndJob(ok);
        if (!r)
            CutterFailed(LastError());
    }
    // The plug-in is null when Begin could not create it.
    if (m_pPlugin) {
        if (const HRESULT hr = m_pPlugin->CloseJob(ok && r ? 1 : 0); FAILED(hr)) {
            PluginFailed(hr);
            r = false;
        }
        // The plug-in's close is idempotent; a failed run closes once more.
        if (!ok || !r)
            m_pPlugin->CloseJob(0);
    }
    // Tells only whether closing worked: a failed run that closes properly still returns true.
    return r;
}
