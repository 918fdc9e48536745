/*
 * Ties each mode's id to a function that makes its frame, and each options page's title to a
 * function that makes the page. No window is built here: a frame comes into being when its factory
 * is called with a document. This is also where modules that do not name each other are joined,
 * such as the details frame and the images' graphic dialog.
 */
#include "Velmor/ui/RegisterModes.h"

#include "Velmor/designer/Design.h"
#include "Velmor/designer/ui/DesignFrame.h"
#include "Velmor/groups/ui/GroupFormFrame.h"
#include "Velmor/groups/ui/GroupImagesFrame.h"
#include "Velmor/groups/ui/GroupNamesCommands.h"
#include "Velmor/groups/ui/GroupNamesFrame.h"
#include "Velmor/images/ui/GraphicDlg.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/ModeRegistry.h"
#include "Velmor/shell/ui/OptionsDlg.h"
#include "Velmor/shell/ui/OptionsPageRegistry.h"
#include "Velmor/subjects/ui/DetailsFrame.h"
#include "Velmor/ui/OptionsDefaultPpg.h"

void RegisterModes()
{
    RegisterGroupNamesCommands();
    // The details' graphic cells open the images' graphic dialog.
    RegisterModeFactory(ID_MODE_DETAILS, [](CTheDocument* document) {
        return new CDetailsFrame(document, EditJobGraphic);
    });
    // The factory captures nothing and gets the document with each call, so one registration
    // serves every document.
    RegisterModeFactory(ID_MODE_IMAGES,
                        [](CTheDocument* document) { return new CGroupImagesFrame(document); });
    RegisterModeFactory(ID_MODE_NAMES,
                        [](CTheDocument* document) { return new CGroupNamesFrame(document); });
    RegisterModeFactory(ID_MODE_FORM_PAGES,
                        [](CTheDocument* document) { return new CGroupFormFrame(document); });
    RegisterModeFactory(ID_MODE_DESIGNER, [](CTheDocument* document) {
        // The designer mode edits group templates.
        return new CDesignFrame(document, DesignGroup);
    });
    // The options sheet's pages, in their order.
    RegisterOptionsPage("General", MakeOptionsGeneralPage);
    // The order of these calls is the order of the pages, so moving a call moves its page.
    RegisterOptionsPage("Default", MakeOptionsDefaultPage);
    RegisterOptionsPage("Paths", MakeOptionsPathsPage);
    RegisterOptionsPage("Group Rows", MakeOptionsGroupRowsPage);
    RegisterOptionsPage("Image Correct", MakeOptionsImageCorrectPage);
}
