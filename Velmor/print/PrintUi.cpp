#include "Velmor/print/PrintUi.h"

#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/PrintResources.h"

namespace {

IPrintUi* g_PrintUi = nullptr;

class NoProgress : public IPrintProgress
{
public:
    void SetProgress(int) override {}
    void SetPageText(const std::string&) override {}
    void SetFileText(const std::string&) override {}
    void ShowPage(CPage*, const mzrImage::FrameSize&) override {}
};

} // namespace

std::unique_ptr<IPrintProgress> IPrintUi::CreateProgress(CTheDocument& /*doc*/)
{
    return std::make_unique<NoProgress>();
}

IPrintUi& PrintUi()
{
    static IPrintUi none;
    return g_PrintUi ? *g_PrintUi : none;
}

IPrintUi* SetPrintUi(IPrintUi* ui)
{
    IPrintUi* former = g_PrintUi;
    g_PrintUi = ui;
    return former;
}

std::string GetPrintDestinationText()
{
    const CPrintOptions& options = *GetPrintOptions();
    switch (options.m_Target) {
    case CPrintOptions::TargetScript:
        return LoadString(IDS_PRINT_JOB_FILE);
    case CPrintOptions::TargetBitmap:
        return LoadString(IDS_BITMAP_FILE);
    case CPrintOptions::TargetBmpDump:
        return options.m_BmpDump.m_Name.empty() ? options.m_BmpDump.m_ProgID
                                                : options.m_BmpDump.m_Name;
    case CPrintOptions::TargetPdf:
        return LoadString(IDS_PDF_FILE);
    default:
        return options.m_PrinterName;
    }
}
