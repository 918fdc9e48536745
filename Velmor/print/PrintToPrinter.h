#pragma once
// The printer target: the pages of a run on the chosen printer, through a
// page context that sets paper and orientation per sheet. CPrintToPrinterOne
// makes one spooler document of the run (or one file, asked for once);
// CPrintToPrinterIndividual one document per sheet (or one file per sheet,
// named as output files are). A page with cut marks prints panel by panel,
// each on a sheet of its own.
#include "Velmor/print/PgContext.h"
#include "Velmor/print/PrintTo.h"
#include "engine/Frame.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CPrintToPrinter : public CPrintTo
{
public:
    CPrintToPrinter(CTheDocument* doc, bool toFile) : CPrintTo(doc), m_bToFile(toFile) {}

    bool Begin() override;
    bool PrintPage(IPrintProgress* progress, CPage* page, int copies, int panel) override;
    bool Close(bool ok) override;
    // Panel section (from 0) of the page on a sheet of its own; frame in
    // inches, cutDirection the panel's (0 none, 1 along the width, 2 along
    // the height).
    virtual bool PrintSheet(IPrintProgress* progress, CPage* page, int copies, int panel,
                            int section, const mzrImage::TMzrFrame& frame, int cutDirection) = 0;

    CPgContext* GetContext() const { return m_pContext.get(); }

protected:
    // The whole page on one sheet.
    virtual bool PrintWholePage(IPrintProgress* progress, CPage* page, int copies, int panel) = 0;
    bool PrintPageOnPaper(CPage* page, int copies);
    bool PrintPanelOnPaper(CPage* page, const mzrImage::TMzrFrame& frame, int copies,
                           int cutDirection);

    std::unique_ptr<CPgContext> m_pContext;
    bool m_bToFile = false;

private:
    // Draws a sheet prepared by the context; false when the drawing or the
    // printer failed or the user cancelled.
    template <class Draw>
    bool DrawSheet(IPrinterDevice* dc, Draw draw);
};

class CPrintToPrinterOne : public CPrintToPrinter
{
public:
    using CPrintToPrinter::CPrintToPrinter;

    bool StartDoc(IPrintProgress* progress) override;
    bool EndDoc(IPrintProgress* progress, bool ok) override;
    bool PrintSheet(IPrintProgress* progress, CPage* page, int copies, int panel, int section,
                    const mzrImage::TMzrFrame& frame, int cutDirection) override;

    // The file the last run that printed to a file wrote.
    static const std::string& GetOutputPath();

protected:
    bool PrintWholePage(IPrintProgress* progress, CPage* page, int copies, int panel) override;
};

// Its files hold PDF and are named ".pdf", whatever extension the bitmap
// files have.
class CPrintToPrinterIndividual : public CPrintToPrinter
{
public:
    using CPrintToPrinter::CPrintToPrinter;

    // To files: checks the output folder and, with files named by the
    // sequence number, takes the number the settings hold now.
    bool Begin() override;
    // With files named by the sequence number, claims the page's number
    // (the first free one) for all its sheets.
    bool PrePage(IPrintProgress* progress, CPage* page, int copies, int panel) override;
    // Counts the sequence number on past a page that wrote a file, however
    // the page then ends (a later panel that fails, an abort).
    bool PrintPage(IPrintProgress* progress, CPage* page, int copies, int panel) override;
    // Stores the sequence number the run ends with.
    bool Close(bool ok) override;
    bool PrintSheet(IPrintProgress* progress, CPage* page, int copies, int panel, int section,
                    const mzrImage::TMzrFrame& frame, int cutDirection) override;

protected:
    bool PrintWholePage(IPrintProgress* progress, CPage* page, int copies, int panel) override;

private:
    bool StartDocument(IPrintProgress* progress, CPage* page, int copies, int panel, int section);
    bool EndDocument(IPrintProgress* progress, bool ok);
    // The path of the page's file for the section.
    static std::string FilePath(CPage* page, int copies, int panel, int section);

    std::string m_strOutputPath;
    // The temporary the device writes the numbered sheet's file into, put
    // at m_strOutputPath once whole; empty for files named by the page.
    std::string m_Temporary;
    // The page and section of the sheet being printed, for its final name.
    CPage* m_Page = nullptr;
    int m_Copies = 0;
    int m_Panel = -1;
    int m_Section = -1;
    // Whether the page being printed has written a file.
    bool m_PageWritten = false;
};
