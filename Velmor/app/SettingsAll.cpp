#include "Velmor/app/SettingsAll.h"

#include "Velmor/designer/DesignLibraryScan.h"
#include "Velmor/designer/DesignSizes.h"
#include "Velmor/designer/DesignerSettings.h"
#include "Velmor/document/Workspaces.h"
#include "Velmor/images/ImagesExportSettings.h"
#include "Velmor/images/ImagesFromDiskSettings.h"
#include "Velmor/images/ImagesFromHotSettings.h"
#include "Velmor/images/LUT.h"
#include "Velmor/images/LibrarySettings.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/groups/Group.h"
#include "Velmor/groups/GroupNamesExportSettings.h"
#include "Velmor/groups/GroupNamesImport.h"
#include "Velmor/shell/ColorManagementSettings.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/IndexLineSettings.h"
#include "Velmor/shell/SearchPaths.h"
#include "Velmor/shell/WindowState.h"
#include "Velmor/subjects/DetailsImportSettings.h"
#include "platform/registry/SettingsStore.h"

#include <utility>

namespace {

// One step of an order: its name, and what it does. A step without an action
// belongs to a module that has not been built yet and touches nothing.
struct Step
{
    const char* name;
    void (*run)();
    // A save step that only writes settings: it runs at start as well (see
    // LoadAllSettings).
    bool writesOnly = true;
};

constexpr Step kLoadSteps[] = {
    {"LoadWindowState", LoadWindowState},
    {"CAppOptions::Load", [] { CAppOptions::Instance().Load(); }},
    {"ColorManagementSettings::Load", [] { ColorManagementSettings::Instance().Load(); }},
    {"LoadWindowState", LoadWindowState},
    {"ImagesFromDiskSettings::Load", [] { GetImagesFromDiskSettings().Load(); }},
    {"ImagesFromHotSettings::Load", [] { GetImagesFromHotSettings().Load(); }},
    {"ImagesExportSettings::Load", [] { GetImagesExportSettings().Load(); }},
    {"LoadGraphicsSettings", LoadGraphicsSettings},
    {"DetailsImportSettings::Load", [] { GetDetailsImportSettings().Load(); }},
    {"LoadMasksSettings", LoadMasksSettings},
    {"LoadBackgroundsSettings", LoadBackgroundsSettings},
    {"CPrintOptions::Load", [] { GetPrintOptions()->Load(); }},
    {"LoadIndexLineSettings", LoadIndexLineSettings},
    {"LoadSearchPaths", LoadSearchPaths},
    {"LoadDesignSizes", LoadDesignSizes},
    {"LoadDesignerSettings", LoadDesignerSettings},
    {"StartDesignsFolderWatch", StartDesignsFolderWatch},
    {"LoadGroupCopiesDefaults", LoadGroupCopiesDefaults},
    {"GroupNamesImportSettings::Load", [] { GetGroupNamesImportSettings().Load(); }},
    {"GroupNamesExportSettings::Load", [] { GetGroupNamesExportSettings().Load(); }},
    {"CWorkspaceList::Load", LoadWorkspaces},
};

constexpr Step kSaveSteps[] = {
    {"CAppOptions::Save", [] { CAppOptions::Instance().Save(); }},
    {"ColorManagementSettings::Save", [] { ColorManagementSettings::Instance().Save(); }},
    {"SaveWindowState", SaveWindowState},
    {"ImagesFromDiskSettings::Save", [] { GetImagesFromDiskSettings().Save(); }},
    {"ImagesFromHotSettings::Save", [] { GetImagesFromHotSettings().Save(); }},
    {"ImagesExportSettings::Save", [] { GetImagesExportSettings().Save(); }},
    {"SaveGraphicsSettings", SaveGraphicsSettings},
    {"DetailsImportSettings::Save", [] { GetDetailsImportSettings().Save(); }},
    {"SaveMasksSettings", SaveMasksSettings},
    {"SaveBackgroundsSettings", SaveBackgroundsSettings},
    {"CPrintOptions::Save", [] { GetPrintOptions()->Save(); }},
    {"SaveIndexLineSettings", SaveIndexLineSettings},
    {"SaveSearchPaths", SaveSearchPaths},
    {"SaveDesignSizes", SaveDesignSizes},
    {"SaveDesignerSettings", SaveDesignerSettings},
    {"StopDesignsFolderWatch", StopDesignsFolderWatch, false},
    {"SaveGroupCopiesDefaults", SaveGroupCopiesDefaults},
    {"GroupNamesImportSettings::Save", [] { GetGroupNamesImportSettings().Save(); }},
    {"GroupNamesExportSettings::Save", [] { GetGroupNamesExportSettings().Save(); }},
    {"CWorkspaceList::Save", SaveWorkspaces},
    {"ReleaseGlobalLuts", ReleaseGlobalLuts, false},
};

bool g_Loaded = false;
std::function<void(std::string_view)> g_StepObserver;

template <std::size_t N>
void RunSteps(const Step (&steps)[N])
{
    for (const Step& step : steps) {
        if (g_StepObserver)
            g_StepObserver(step.name);
        if (step.run)
            step.run();
    }
}

template <std::size_t N>
std::vector<std::string> StepNames(const Step (&steps)[N])
{
    std::vector<std::string> names;
    for (const Step& step : steps)
        names.emplace_back(step.name);
    return names;
}

} // namespace

void LoadAllSettings()
{
    RunSteps(kLoadSteps);
    g_Loaded = true;
    // What the savers write of the settings just read is what this program
    // holds of them: at the end, what it writes unchanged is no change of its,
    // and what other programs with the same settings changed meanwhile stays.
    registry::SettingsStore::Baseline baseline;
    for (const Step& step : kSaveSteps)
        if (step.run && step.writesOnly)
            step.run();
}

void SaveAllSettings()
{
    if (!g_Loaded)
        return;
    // One write of the settings file for all savers. A failed write is
    // logged by the store: the window is gone, and a start that found the
    // file unwritable said so (SettingsProblemsNotice).
    registry::SettingsStore::Batch batch;
    RunSteps(kSaveSteps);
}

bool AreAllSettingsLoaded()
{
    return g_Loaded;
}

std::vector<std::string> LoadAllSettingsSteps()
{
    return StepNames(kLoadSteps);
}

std::vector<std::string> SaveAllSettingsSteps()
{
    return StepNames(kSaveSteps);
}

void SetSettingsStepObserver(std::function<void(std::string_view)> observer)
{
    g_StepObserver = std::move(observer);
}

void ResetAllSettingsLoaded()
{
    g_Loaded = false;
}
