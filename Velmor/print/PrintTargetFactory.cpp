// The output targets built into the program, one case per kind of target.
// A kind whose target is not built has no maker: the print command then
// says that it is not available, and the set-up dialog greys its button.
#include "Velmor/print/PrintTo.h"
#include "Velmor/print/PrintToPrinter.h"

#include "Velmor/print/PrintToPdf.h"

PrintTargetMaker BuiltInPrintTargetMaker(PrintTargetKind kind)
{
    switch (kind) {
    case PrintTargetKind::Script:
        return {};

    case PrintTargetKind::Bitmap:
        return {};

    case PrintTargetKind::BmpDump:
        return {};

    case PrintTargetKind::Pdf:
        return [](CTheDocument* doc) { return std::make_unique<CPrintToPdf>(doc); };

    case PrintTargetKind::PrinterIndividualToFile:
        return [](CTheDocument* doc) {
            return std::make_unique<CPrintToPrinterIndividual>(doc, true);
        };

    case PrintTargetKind::PrinterOneToFile:
        return [](CTheDocument* doc) { return std::make_unique<CPrintToPrinterOne>(doc, true); };

    case PrintTargetKind::PrinterIndividual:
        return [](CTheDocument* doc) {
            return std::make_unique<CPrintToPrinterIndividual>(doc, false);
        };

    case PrintTargetKind::PrinterOne:
        return [](CTheDocument* doc) { return std::make_unique<CPrintToPrinterOne>(doc, false); };
    }
    return {};
}
