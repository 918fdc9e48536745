#pragma once
// The PDF output target: a whole print run written into one PDF file,
// "<job title>_NNNN.pdf" in the target's output folder. Each page, or each
// piece of it that cut marks divide, becomes one PDF page of its size. Nothing
// is rasterised as a whole: the page's display list at 300 pixels per inch
// gives its pictures, written as JPEG image objects (job images shown
// unchanged from their own files), and its drawn parts as PDF drawing code.
//
// The run's temporary folder (in the system's temporary folder, named after
// the run) holds the picture files until the writer has copied them; it is
// removed with its files when the target goes or begins its next run (batch
// printing runs a target once per group, each run to a file of its own),
// whether the run succeeded or not. A run that fails or is cancelled leaves
// no PDF file.
#include "Velmor/print/PdfImageSources.h"
#include "Velmor/print/PrintTo.h"

#include "engine/Frame.h"

#include <memory>
#include <string>

class CPrintToPdf : public CPrintTo
{
public:
    explicit CPrintToPdf(CTheDocument* doc);
    ~CPrintToPdf() override;

    // Names the output, creates the writer and the temporary folder and
    // prepares the job's colour space. An output folder that cannot be made
    // is shown (string 594) and recorded; any other failure is recorded.
    bool Begin() override;
    // Names the run's file in the progress dialog.
    bool StartDoc(IPrintProgress* progress) override;
    bool PrintPage(IPrintProgress* progress, CPage* page, int copies, int panel) override;
    // Finishes the file when the run succeeded, else deletes it; false when
    // finishing failed (recorded). A finished file is one whose name the
    // user learns at the end.
    bool Close(bool ok) override;

    // One PDF page for a region of the page (a frame within the page in
    // inches, or the relative frame of the whole page); a failure is recorded
    // and answers false, as does a cancelled run.
    bool PrintRegion(CPage* page, const mzrImage::TMzrFrame& region);

    const std::string& GetPdfPath() const { return m_PdfPath; }
    const std::string& GetTempFolder() const { return m_TempFolder; }

private:
    // Lays the region (inches, within the page) out at 300 pixels per inch
    // and draws it into the content; items outside it are left out unless it
    // is the whole page.
    void DrawPage(CPage* page, const mzrImage::TMzrFrame& region, bool wholePage,
                  PdfPageContent& content);
    // Drops what the last run left: its writer (aborting a file that was not
    // closed), its image objects and its temporary folder.
    void EndRun();
    void RemoveTempFolder();

    std::string m_JobTitle;
    std::string m_PdfPath;
    std::string m_TempFolder;
    CDocumentPdfJobSource m_Job;
    std::unique_ptr<CPdf> m_Pdf;
    std::unique_ptr<CPdfImageSources> m_Sources;
    std::unique_ptr<PdfPageContent> m_Content;
    bool m_Closed = false;
};
