#include "Velmor/app/AppParts.h"

#include "Velmor/document/DocumentCommands.h"
#include "Velmor/document/EditDetailFields.h"
#include "Velmor/document/ExportImages.h"
#include "Velmor/document/SubjectsTextImport.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/images/ImagesResources.h"
#include "Velmor/print/PrintCommands.h"
#include "Velmor/print/PrintTo.h"
#include "Velmor/subjects/SubjectsResources.h"

namespace {

// The commands of the subsystems below the document: their handlers work on
// the document, so they are registered here, above both. The group names
// commands open windows and are registered with the modes.
void RegisterSubsystemCommands()
{
    constexpr auto kNeedsJob = DocumentUpdateRule::NeedsJob;
    // Details
    RegisterDocumentCommand({ID_FIELDS, "&Fields ...", kNeedsJob}, EditDetailFields);
    RegisterDocumentCommand({ID_IMPORT_TEXT_FILE, "&Import text file ...\tCtrl+I", kNeedsJob},
                            AskAndImportTextFile);
    // Images
    RegisterDocumentCommand({ID_EXPORT_IMAGES, "E&xport ...", kNeedsJob}, ExportImages);
}

} // namespace

void RegisterAppParts()
{
    RegisterSubsystemCommands();
    RegisterPrintCommands();
    RegisterBuiltInPrintTargets();
    LoadProgramPrintPlugins();
}
