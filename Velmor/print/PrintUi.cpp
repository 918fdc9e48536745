/*
 * Turns the print options' current target into display text: resource strings for the file
 * targets, stored names for the plug-in and the printer.
 */
#include "Velmor/print/PrintUi.h"

#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/PrintResources.h"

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
    // A target value without a case above counts as the printer.
    default:
        return options.m_PrinterName;
    }
}
