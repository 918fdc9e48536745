#include "Velmor/ui/RegisterModes.h"

#include "Velmor/designer/ui/DesignFrame.h"
#include "Velmor/groups/ui/GroupFormFrame.h"
#include "Velmor/groups/ui/GroupImagesFrame.h"
#include "Velmor/groups/ui/GroupNamesFrame.h"
#include "Velmor/print/ui/PrintUiImpl.h"
#include "Velmor/shell/ui/ModeRegistry.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/subjects/ui/DetailsFrame.h"
#include "Velmor/subjects/ui/ItemsDetailsImportSetupDlg.h"

#include <QApplication>

namespace {

// The template kind of group templates, the one the designer mode edits.
constexpr int kGroupTemplateKind = 4;

} // namespace

void RegisterModes()
{
    RegisterModeFactory(1, [](CTheDocument* document) { return new CDetailsFrame(document); });
    RegisterModeFactory(2, [](CTheDocument* document) { return new CGroupImagesFrame(document); });
    RegisterModeFactory(3, [](CTheDocument* document) { return new CGroupNamesFrame(document); });
    RegisterModeFactory(4, [](CTheDocument* document) { return new CGroupFormFrame(document); });
    RegisterModeFactory(
        5, [](CTheDocument* document) { return new CDesignFrame(document, kGroupTemplateKind); });
    // The print command's dialogs.
    static CPrintUiImpl printUi;
    SetPrintUi(&printUi);
    // The "&Setup" button of the subjects text import.
    CTheDocument::SetImportSetupRunner([](CTheDocument& document) {
        CItemsDetailsImportSetupDlg dialog(document, QApplication::activeWindow());
        dialog.DoModal();
    });
}
