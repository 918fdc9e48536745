// The output targets built into the program, one case per kind of target.
// A kind whose target is not built has no maker: the print command then
// ends, and the set-up dialog greys its controls.
#include "Velmor/print/PrintTo.h"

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
        return {};

    case PrintTargetKind::PrinterIndividualToFile:
        return {};

    case PrintTargetKind::PrinterOneToFile:
        return {};

    case PrintTargetKind::PrinterIndividual:
        return {};

    case PrintTargetKind::PrinterOne:
        return {};
    }
    return {};
}
