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

#include <memory>
#include <string>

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

class CPrintToPrinterIndividual : public CPrintToPrinter
{
public:
    using CPrintToPrinter::CPrintToPrinter;

    bool EndPage(IPrintProgress* progress, bool ok) override;
    bool PrintSheet(IPrintProgress* progress, CPage* page, int copies, int panel, int section,
                    const mzrImage::TMzrFrame& frame, int cutDirection) override;

protected:
    bool PrintWholePage(IPrintProgress* progress, CPage* page, int copies, int panel) override;

private:
    bool StartDocument(IPrintProgress* progress, CPage* page, int copies, int panel, int section);
    bool EndDocument(IPrintProgress* progress, bool ok);

    std::string m_strOutputPath;
};
