// The document's print commands; the print run itself is printing's.
#include "ErrorReporters.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/print/PrintUi.h"

void CTheDocument::OnPrint()
{
    RunReportingErrors([this] { RunPrintCommand(*this); });
}

void CTheDocument::OnPrintSetup()
{
    RunReportingErrors([this] { PrintUi().RunPrintSetup(*this); });
}
