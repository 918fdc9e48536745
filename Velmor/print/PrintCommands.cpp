/*
 * Wraps the print and print set-up handlers in the error-reporting runner, so that a failure in
 * either is dealt with there, and registers both in the command map, where only Print carries the
 * NeedsJob rule.
 */
#include "Velmor/print/PrintCommands.h"

#include "ErrorReporters.h"
#include "Velmor/document/AppHooks.h"
#include "Velmor/document/DocumentCommands.h"
#include "Velmor/print/PrintResources.h"
#include "Velmor/print/PrintUi.h"

void OnFilePrint(CTheDocument& doc)
{
    RunReportingErrorsAndGoOn([&doc] { RunPrintCommand(doc); });
}

void OnFilePrintSetup(CTheDocument& doc)
{
    RunReportingErrorsAndGoOn([&doc] { AppHooks().RunPrintSetup(doc); });
}

void RegisterPrintCommands()
{
    RegisterDocumentCommand({ID_FILE_PRINT, "&Print\tCtrl+P", DocumentUpdateRule::NeedsJob},
                            OnFilePrint);
    RegisterDocumentCommand({ID_FILE_PRINT_SETUP, "Print set&up", DocumentUpdateRule::None},
                            OnFilePrintSetup);
}
