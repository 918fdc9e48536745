// The output targets built into the program. The print-job file, bitmap
// files and print plug-in targets are not built: with no maker registered,
// the print command says that they are not available, and the set-up dialog
// greys their buttons.
#include "Velmor/print/PrintTo.h"
#include "Velmor/print/PrintToBitmap.h"
#include "Velmor/print/PrintToPdf.h"
#include "Velmor/print/PrintToScript.h"
#include "Velmor/print/PrintToPrinter.h"

void RegisterBuiltInPrintTargets()
{
    RegisterPrintTarget(PrintTargetKind::Script,
                        [](CTheDocument* doc) { return std::make_unique<CPrintToScript>(doc); });
    RegisterPrintTarget(PrintTargetKind::Bitmap,
                        [](CTheDocument* doc) { return std::make_unique<CPrintToBitmap>(doc); });
    RegisterPrintTarget(PrintTargetKind::Pdf,
                        [](CTheDocument* doc) { return std::make_unique<CPrintToPdf>(doc); });
    RegisterPrintTarget(PrintTargetKind::PrinterIndividualToFile, [](CTheDocument* doc) {
        return std::make_unique<CPrintToPrinterIndividual>(doc, true);
    });
    RegisterPrintTarget(PrintTargetKind::PrinterOneToFile, [](CTheDocument* doc) {
        return std::make_unique<CPrintToPrinterOne>(doc, true);
    });
    RegisterPrintTarget(PrintTargetKind::PrinterIndividual, [](CTheDocument* doc) {
        return std::make_unique<CPrintToPrinterIndividual>(doc, false);
    });
    RegisterPrintTarget(PrintTargetKind::PrinterOne, [](CTheDocument* doc) {
        return std::make_unique<CPrintToPrinterOne>(doc, false);
    });
}
