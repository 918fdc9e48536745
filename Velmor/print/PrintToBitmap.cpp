/*
 * Draws pages, or the pieces their cut marks divide them into, and saves each picture as an image
 * file. Begin must run before the first page: it makes the folder, loads the profile bytes that
 * Save puts into the files and starts the numbering that Close ends. PrintPage wraps
 * PrintPageFiles, which chooses between PrintWholePage and PrintPanel; both take a file name, draw
 * into a CBitmapDC and hand it to Save. Save reports through m_PageWritten that a file exists, and
 * PrintPage reads that to decide whether the sequence number moves on.
 */
#include "Velmor/print/PrintToBitmap.h"

#include "PathFunctions.h"
#include "Velmor/designer/CutMarks.h"
#include "Velmor/print/BitmapDC.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/PrintProgress.h"
#include "Velmor/render/Page.h"
#include "Velmor/render/Render.h"
#include "Velmor/shell/IndexLineSettings.h"
#include "Velmor/shell/ColorManagementSettings.h"
#include "platform/icm/ColorProfilePaths.h"
#include "platform/storage/SafeSave.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>
#include <sys/stat.h>

const BitmapFileFormat* FindBitmapFileFormat(std::int32_t code)
{
    for (const BitmapFileFormat& format : kBitmapFileFormats)
        if (format.code == code)
            return &format;
    return nullptr;
}

namespace {

std::string CopyName(const std::string& path, int n)
{
    // The copy stays in the folder of path: page.jpg with n = 2 becomes page[2].jpg.
    return AppendBackslash(GetFolderPart(path)) + GetFileTitlePart(path) + "[" + std::to_string(n) +
           "]." + GetFileExtension(path);
}

// A whole copy of source under the new name target, never over a file there.
int CopyToNewName(const std::string& source, const std::string& target)
{
    // Returns 0 on success or an error code. The target name is only taken by CommitNew, so a copy
    // that fails halfway does not appear under it.
    storage::SafeSave save(target);
    if (const int error = storage::CopyIntoSafeSave(source, save))
        return error;
    return save.CommitNew();
}

} // namespace

CPrintToBitmap::CPrintToBitmap(CTheDocument* doc) : CPrintTo(doc)
{
    const CPrintOptions& options = *GetPrintOptions();
    // Without a table name m_Correction keeps its default value, which SaveImage then receives.
    if (!options.m_LUT.empty())
        options.m_LutChoice.FindByName(options.m_LUT).GetTableVariant(m_Correction);
    m_Sharpen = options.m_Sharpen;
}

bool CPrintToBitmap::Begin()
{
    if (!MakeOutputFolder(GetPrintOptions()->GetFilenamePath()))
        return false;
    // The pictures are drawn for the target's profile, which their files
    // then name.
    m_Profile.clear();
    std::string profile = GetPrintOptions()->GetTargetIcmProfile();
    if (ColorManagementSettings::Instance().m_Enabled && !profile.empty()) {
        // A failed lookup is reported through errno, so an older value must be cleared first;
        // EINVAL stands in when the lookup sets none.
        errno = 0;
        if (!ResolveColorProfilePath(profile))
            return SetError(errno != 0 ? errno : EINVAL);
        std::ifstream in(profile, std::ios::binary);
        if (in.is_open())
            m_Profile.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A profile that cannot be opened and one that is empty both end here, so the run stops
        // instead of writing files without the profile asked for.
        if (m_Profile.empty())
            return SetError(ENOENT);
    }
    // Comes last, so the failures above return before any numbering has begun.
    BeginNumbering();
    return true;
}

bool CPrintToBitmap::Close(bool /*ok*/)
{
    EndNumbering();
    return true;
}

bool CPrintToBitmap::PrintPage(IPrintProgress* progress, CPage* page, int copies, int panel)
{
    // Save sets this flag for the page; without the reset a page that wrote nothing would still
    // advance the number.
    m_PageWritten = false;
    const bool printed = PrintPageFiles(progress, page, copies, panel);
    // A file written takes its number however the page ends (an abort
    // pressed meanwhile, a later panel that fails): the next page or run
    // must not write over it.
    CPrintOptions& options = *GetPrintOptions();
    // Counts once per page, not per file: three panels written under number 7 leave the next page
    // number 8, not 10.
    if (m_PageWritten && NamesBySequence())
        ++options.m_FilenameNextNo;
    // Reached on success and failure alike, because PrintPageFiles has several returns after the
    // number is claimed.
    ReleasePageNumber();
    return printed;
}

bool CPrintToBitmap::PrintPageFiles(IPrintProgress* progress, CPage* page, int copies, int panel)
{
    CutMarks marks;
    mzrImage::FrameSize size;
    try {
        marks = page->GetCutMarks();
        size = mzrImage::ConvertFrameToUnits(page->GetPageSize(), mzrImage::UnitInch);
    } catch (...) {
        return SetError(CaughtPrintFailureCode());
    }
    // A page without cut marks is printed whole even when cut marks are switched on. Whole pages
    // use section -1, pieces count from 0.
    const bool whole = !GetPrintOptions()->m_CutMarksOn || marks.IsEmpty();
    // Left empty for a whole page; it is dereferenced only after the whole-page return below.
    const CutMarkPieces pieces =
        whole ? CutMarkPieces()
              : marks.GetPieces(mzrImage::UnitInch, float(size.width), float(size.height));
    // The page's number is claimed for all its panels and copies, in the
    // folder they go into.
    if (NamesBySequence() &&
        (!CheckFolderOfFile(MakeFilePath(page, copies, panel, whole ? -1 : 0)) ||
         !ClaimPageNumber()))
        return false;
    if (whole)
        return PrintWholePage(progress, page, copies, panel);
    // An abort between pieces ends the loop but still returns true: the pieces written so far
    // stand and no error is recorded.
    for (int i = 0; i < int(pieces->size()) && !g_bPrintAbort; ++i)
        if (!PrintPanel(progress, page, copies, panel, i, (*pieces)[i].frame))
            return false;
    return true;
}

bool CPrintToBitmap::PrintWholePage(IPrintProgress* progress, CPage* page, int copies, int panel)
{
    const CPrintOptions& options = *GetPrintOptions();
    std::string path;
    if (!TakeFileName(progress, page, copies, panel, -1, path))
        return false;
    const bool indexLine = options.m_IndexLineOn;
    const std::string indexText = indexLine ? MakeIndexLine(page) : std::string();
    mzrImage::FrameSize size;
    try {
        size = mzrImage::ConvertFrameToUnits(page->GetPageSize(), mzrImage::UnitInch);
    } catch (...) {
        return SetError(CaughtPrintFailureCode());
    }
    // Starts as the bare page size in inches; with an index line the area computed for page, gap
    // and line together replaces it, so the bitmap has room for the text.
    IndexLineAreaSize area{size.width, size.height};
    if (indexLine) {
        const IndexLineSettings& index = IndexLineSettings::Instance();
        area = IndexLineArea(size.width, size.height, options.m_Align, index.m_Position,
                             index.m_Height, index.m_Gap);
    }
    const int dpi = options.m_BitmapDPI;
    CBitmapDC dc;
    const bool drawn = DrawIntoBitmap(
        dc, dpi, PixelsOfInches(area.first, dpi), PixelsOfInches(area.second, dpi),
        [&](QPainter* painter, const Rect& device, const mzrImage::FrameSize& paper) {
            RenderPageToDC(painter, device, *page, paper, false, options.m_Align, indexLine,
                           indexLine ? &indexText : nullptr);
        });
    // Save is skipped when drawing failed, so no file is written and m_PageWritten stays as it
    // was.
    return drawn && Save(progress, dc, page, copies, panel, -1, path);
}

bool CPrintToBitmap::PrintPanel(IPrintProgress* progress, CPage* page, int copies, int panel,
                                int section, const mzrImage::TMzrFrame& frame)
{
    const CPrintOptions& options = *GetPrintOptions();
    std::string path;
    if (!TakeFileName(progress, page, copies, panel, section, path))
        return false;
    // The frame carries its own unit, while the resolution counts pixels per inch.
    const double width = mzrImage::ConvertLength(frame.width, frame.unit, mzrImage::UnitInch);
    const double height = mzrImage::ConvertLength(frame.height, frame.unit, mzrImage::UnitInch);
    const int dpi = options.m_BitmapDPI;
    CBitmapDC dc;
    const bool drawn = DrawIntoBitmap(
        dc, dpi, PixelsOfInches(width, dpi), PixelsOfInches(height, dpi),
        [&](QPainter* painter, const Rect& device, const mzrImage::FrameSize& paper) {
            RenderPanelToDC(painter, device, *page, paper, frame, false, options.m_Align);
        });
    return drawn && Save(progress, dc, page, copies, panel, section, path);
}

bool CPrintToBitmap::TakeFileName(IPrintProgress* progress, CPage* page, int copies, int panel,
                                  int section, std::string& path)
{
    // The path is passed as a function, not a finished string, so the base class builds it when it
    // needs it.
    return CPrintTo::TakeFileName(
        progress, [&] { return MakeFilePath(page, copies, panel, section); }, path);
}

bool CPrintToBitmap::Save(IPrintProgress* progress, CBitmapDC& dc, CPage* page, int copies,
                          int panel, int section, std::string path)
{
    const CPrintOptions& options = *GetPrintOptions();
    const bool numbered = NamesBySequence();
    // A single copy keeps the plain name without "[1]".
    const bool copyFiles = options.m_ToFileCopies && copies >= 2;
    // A numbered file is written under a temporary name and takes its
    // final name whole; a file named by the page replaces its former self.
    const std::string written = numbered ? PageTemporary() : path;
    try {
        errno = 0;
        if (!dc.SaveImage(written, m_Correction, m_Sharpen, options.m_BitmapFormat,
                          options.m_BitmapQuality, options.m_Mirror, options.m_BitmapRotate,
                          m_Profile)) {
            // Kept before unlink, which may overwrite errno. The error is then reported for path,
            // the name the user knows, not for the temporary one.
            const int error = errno;
            if (numbered)
                ::unlink(written.c_str());
            return SetFileError(error != 0 ? error : E_FAIL, path);
        }
    } catch (...) {
        if (numbered)
            ::unlink(written.c_str());
        return SetFileError(CaughtPrintFailureCode(), path);
    }
    if (numbered) {
        // Evaluated by PlaceFile, so the name follows the sequence number at that moment. With
        // copy files the first file goes straight to its "[1]" name.
        const auto finalPath = [&] {
            const std::string file = MakeFilePath(page, copies, panel, section);
            return copyFiles ? CopyName(file, 1) : file;
        };
        std::string placed;
        if (!PlaceFile(progress, written, finalPath, m_PageWritten, placed))
            return false;
        // Built again because placing may have moved on to another number, and the copies' names
        // below derive from it.
        path = MakeFilePath(page, copies, panel, section);
    }
    // Set before the copies are made, so a copy that fails still uses up the number of the file
    // already in place.
    m_PageWritten = true;
    if (copyFiles) {
        // Numbered files never take a name another file has; files named by
        // the page are printed again under the same names.
        const std::string first = CopyName(path, 1);
        // A file named by the page was saved under its plain name and is now renamed to "[1]"; a
        // numbered one already has that name.
        if (!numbered)
            if (const int error = storage::MoveReplacing(path, first))
                return SetFileError(error, first);
        // With copies = 3 this makes [2] and [3], both from [1]. A failure leaves the earlier
        // copies in place.
        for (int n = 2; n <= copies; ++n) {
            const std::string copy = CopyName(path, n);
            if (const int error =
                    numbered ? CopyToNewName(first, copy) : storage::CopyReplacing(first, copy))
                return SetFileError(error, copy);
        }
    }
    // An abort pressed now leaves the file written: the run stops after it.
    PumpPrintMessages();
    return true;
}
