#include "Velmor/document/ExportImages.h"

#include "Velmor/document/AppHooks.h"

void ExportImages(CTheDocument& doc)
{
    AppHooks().RunImagesExport(doc);
}
