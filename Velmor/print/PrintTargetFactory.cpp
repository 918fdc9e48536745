// The output targets built into the program, and the print plug-ins of the
// program's plug-in folders.
#include "Velmor/print/PrintTo.h"
#include "Velmor/print/PrintPlugins.h"
#include "Velmor/print/PrintToBitmap.h"
#include "Velmor/print/PrintToBmpDump.h"
#include "Velmor/print/PrintToPdf.h"
#include "Velmor/print/PrintToScript.h"
#include "Velmor/print/PrintToPrinter.h"

// Must run before CreatePrintTarget, which gives null for a kind without a maker. The makers only
// store how to build a target; the document comes with each call. The printer classes serve two
// kinds each, told apart by the flag: one file per page chooses PrinterIndividualToFile and so
// CPrintToPrinterIndividual with true, while separate pages sent to the printer use the same class
// with false.
void RegisterBuiltInPrintTargets()
{
    RegisterPrintTarget(PrintTargetKind::BmpDump,
                        [](CTheDocument* doc) { return std::make_unique<CPrintToBmpDump>(doc); });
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

// The count of plug-ins is dropped. A second call takes up only libraries whose paths were not
// tried before.
void LoadProgramPrintPlugins()
{
    LoadPrintPlugins(PrintPluginFolders());
}
