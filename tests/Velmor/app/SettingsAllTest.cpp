/*
 * Checks that loading and saving the settings of the whole program runs its steps in a fixed
 * order, carries values through the settings store unchanged, and leaves alone what it did not
 * read or change. The modules under test are process-wide objects, as is the store they load from
 * and save to, so the fixture puts both back to a known state around each test. The usual path is
 * to set values in the modules, let their savers write them, reset the modules in memory, load,
 * and compare both the modules and snapshots of the store. SaveAllSettings does its work only once
 * LoadAllSettings has run, which decides the order of calls in the tests. The last test forks a
 * second process to have two programs share one settings file.
 */
#include "Velmor/app/SettingsAll.h"
#include "Velmor/images/ImagesExportSettings.h"
#include "Velmor/images/ImagesFromDiskSettings.h"
#include "Velmor/images/ImagesFromHotSettings.h"

#include "Velmor/images/LibrarySettings.h"
#include "Velmor/shell/SearchPaths.h"
#include "Velmor/designer/DesignSizes.h"
#include "Velmor/designer/DesignerSettings.h"
#include "Velmor/document/Workspaces.h"

#include "Velmor/images/LUT.h"
#include "Velmor/groups/Group.h"
#include "Velmor/groups/GroupNamesExportSettings.h"
#include "Velmor/groups/GroupNamesImport.h"
#include "Velmor/shell/ColorManagementSettings.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/IndexLineSettings.h"
#include "Velmor/shell/WindowState.h"
#include "Velmor/subjects/DetailsImportSettings.h"
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace {

using registry::SettingsStore;
using registry::Value;

// Every value below a key, by "key path|value name".
using Snapshot = std::map<std::string, Value>;

// Walks the tree depth first, adding to the same map, so one call gathers a key with whatever lies
// below it. The path is part of each map key, which keeps equal value names in different sub-keys
// apart: "Kernel" in the sub-key "Print" of "Sharpen" is stored as "Sharpen/Print|Kernel".
void Collect(const std::string& path, Snapshot& out)
{
    SettingsStore& store = SettingsStore::Instance();
    std::string name;
    Value value;
    // Values are asked for by index until the store answers with anything but success, so the end
    // of the values and an absent key both simply stop the loop.
    for (std::size_t i = 0; store.ValueAt(path, i, name, value) == ERROR_SUCCESS; ++i)
        out[path + "|" + name] = value;
    std::vector<std::string> subKeys;
    store.EnumSubKeys(path, subKeys);
    // An empty path is the root; its children are named without a leading "/", so that they get
    // the same map keys as when a section is collected by its own name.
    for (const std::string& sub : subKeys)
        Collect(path.empty() ? sub : path + "/" + sub, out);
}

// Puts several sections into one map, so that two states of the store can be compared with a
// single EXPECT_EQ; a value missing, added or changed in either makes the maps differ.
Snapshot Take(const std::vector<std::string>& sections)
{
    Snapshot s;
    for (const std::string& section : sections)
        Collect(section, s);
    return s;
}

// The sections of the modules whose steps touch nothing yet.
const std::vector<std::string> kStubSections{"Sharpen"};
// The sections the real steps read and write.
const std::vector<std::string> kRealSections{"Window State",
                                             "Settings",
                                             "Details Import",
                                             "Page Defaults",
                                             "Paths",
                                             "Group Names Export",
                                             "Color Management",
                                             "Design",
                                             "Index Line",
                                             "Graphics",
                                             "Masks",
                                             "Backgrounds",
                                             "Image From Disk",
                                             "Designer Settings",
                                             "Workspaces",
                                             "GroupNames Import",
                                             "Image Export",
                                             "Images From Hot"};

// Replaces the modules' state in memory; the tests count on the stored values staying as they are.
// A module that SetNonDefaultValues changes must be reset here too, or ExpectNonDefaultValues
// would find the old values in memory and pass without anything having been loaded.
void ResetModules()
{
    ResetWindowState();
    CAppOptions::Instance() = CAppOptions();
    GetDetailsImportSettings() = DetailsImportSettings();
    GetGroupCopiesDefaults().Clear();
    GetGroupNamesExportSettings() = GroupNamesExportSettings();
    GetGroupNamesImportSettings() = GroupNamesImportSettings();
    GetSearchPaths() = SearchPaths();
    ColorManagementSettings::Instance() = ColorManagementSettings();
    IndexLineSettings::Instance() = IndexLineSettings();
    ClearDesignSizes();
    GetBackgroundsSettings() = LibrarySettings();
    GetMasksSettings() = LibrarySettings();
    GetGraphicsSettings() = LibrarySettings();
    GetImagesFromDiskSettings() = ImagesFromDiskSettings();
    GetDesignerSettings() = DesignerSettings();
    CWorkspaceList::Instance() = CWorkspaceList();
    GetImagesExportSettings() = ImagesExportSettings();
    GetImagesFromHotSettings() = ImagesFromHotSettings();
}

// Each test starts from an empty profile, modules at their defaults and
// load-all not yet run.
class SettingsAll : public ::testing::Test
{
protected:
    // Cleaning on both sides of a test keeps it independent of the tests before it, and leaves
    // nothing behind for those after it even when an ASSERT ended it early.
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }

    void Clean()
    {
        SettingsStore::Instance().DeleteTree("");
        ResetModules();
        // The loaded mark outlives a test. Left set by an earlier one, it would let
        // SaveAllSettings run its steps in SaveWithoutLoadWritesNothing.
        ResetAllSettingsLoaded();
        // The observer set by Record captures the fixture, which is gone after the test, so it has
        // to be taken out before then.
        SetSettingsStepObserver({});
    }

    // Records the steps that run from now on.
    void Record()
    {
        // Starting from an empty list lets one test call this twice and look at the load steps and
        // the save steps separately.
        m_Steps.clear();
        // The name arrives as a view; emplace_back makes a string of its own from it, so the list
        // does not depend on the view's text staying alive.
        SetSettingsStepObserver([this](std::string_view step) { m_Steps.emplace_back(step); });
    }

    // Names of the steps seen since the last Record, in the order they ran; a step that runs twice
    // is in it twice.
    std::vector<std::string> m_Steps;
};

// Values the modules of the stub steps keep, of every type and nesting.
void StoreForeignValues()
{
    // Of these values, three lie below "Sharpen": "Path", "Count" and, one level down, "Kernel".
    // That is the 3 the round-trip test expects from Take(kStubSections). The two below "Print"
    // are outside that snapshot.
    SettingsStore& store = SettingsStore::Instance();
    for (const std::string& section : kStubSections) {
        store.SetString(section, "Path", "/studio/" + section);
        store.SetDword(section, "Count", 3);
    }
    store.SetString("Print\\Printer", "Name", "Lab printer");
    store.SetDword("Print\\BmpDump", "Bits", 24);
    store.SetDword("Sharpen\\Print", "Kernel", 7);
}

// Non-default values in every module of a real step.
void SetNonDefaultValues()
{
    // Changes memory only; nothing reaches the store until a saver runs. A value added here
    // belongs in ExpectNonDefaultValues too if its loading is to be checked directly.
    WindowPlacement placement;
    placement.length = WindowPlacement::kSize;
    placement.showCmd = WindowPlacement::kShowMaximized;
    placement.rcNormalPosition = {10, 20, 810, 620};
    SetMainPlacement(placement);
    SetLastMode(4);

    CAppOptions& options = CAppOptions::Instance();
    options.m_UseMetricUnits = true;
    options.m_ViewWidth = 8.5f;
    options.m_EditImageEXE = "/usr/bin/gimp";
    options.m_KeyBindings[3] = 9;
    options.m_FilesPath = "/jobs/";

    // Masks, graphics and backgrounds share the type LibrarySettings. A different field is changed
    // in each, so a step that loaded one module's section into another would be noticed.
    GetMasksSettings().keepPath = false;
    GetMasksSettings().fromField = "Crest";
    GetGraphicsSettings().path = "/studio/art/";
    GetBackgroundsSettings().reference = false;
    GetImagesFromDiskSettings().path = "/shots/";
    GetImagesFromDiskSettings().order = 1;
    GetImagesExportSettings().path = "/export/";
    GetImagesExportSettings().type = 75;
    GetImagesFromHotSettings().devices = true;
    GetImagesFromHotSettings().rotation = 2;

    // In the braces the second number is the field's "to": 12 for fieldItem and 20 for "LASTNAME",
    // the two that are read back after loading.
    DetailsImportSettings& import = GetDetailsImportSettings();
    import.path = "/imports/class.txt";
    import.fileType = 0;
    import.fieldDelimiter = ';';
    import.fieldItem = {1, 12, 2};
    import.fieldMapItem.Set("LASTNAME", {3, 20, 4});

    // A reference to the defaults themselves, so these assignments change the module and not a
    // copy.
    GroupCopies& copies = GetGroupCopiesDefaults();
    copies.from = 2;
    copies.count = 3;
    copies.extra = 1;

    GetGroupNamesExportSettings().path = "/exports/";
    GetGroupNamesExportSettings().extra = "Teacher\tPrincipal";
    GetGroupNamesImportSettings().delimiter = ';';
    GetGroupNamesImportSettings().formGroup = 1;
    GetGroupNamesImportSettings().rowAndPosition = {4, 9, 2};
    GetGroupNamesImportSettings().uniqueField = "Code";

    GetSearchPaths().images.m_Folders = SharedStringVector({"/studio/images", ""});
    GetSearchPaths().imageMasks = "/studio/masks";
    IndexLineSettings::Instance().m_Height = 9;
    IndexLineSettings::Instance().m_Text = "@F";

    ColorManagementSettings& colour = ColorManagementSettings::Instance();
    colour.m_Enabled = true;
    colour.m_Intent = 2;
    // A negative number, to show that the sign survives being stored and read again.
    colour.m_BitmapSpace = -2;
    colour.m_BitmapSpaceIccFile = "/studio/press.icc";

    DesignerSettings& designer = GetDesignerSettings();
    designer.showGrid = true;
    designer.gridAbsoluteUnits = 2;
    designer.nudgeAbsoluteUnits = 1;
    designer.nudgeAbstractX = 0.5;
    Workspace school;
    school.code = "SCH";
    school.flags = 0;
    school.templates = "/studio/school";
    CWorkspaceList::Instance().Add(school);
    CWorkspaceList::Instance().SetEnabled(true);
}

// Looks at a choice of what SetNonDefaultValues set, not at all of it: of the group copies, for
// instance, only count is checked. What else the savers write is covered by comparing snapshots of
// the store.
void ExpectNonDefaultValues()
{
    EXPECT_EQ(GetMainPlacement().rcNormalPosition, (Rect{10, 20, 810, 620}));
    EXPECT_EQ(GetLastMode(), 4);
    // The workspace was added as "SCH" and is asked for as "sch", so the lookup must ignore case.
    // A failing ASSERT leaves only this helper, before Find is called for a missing workspace; the
    // calling test goes on.
    ASSERT_TRUE(CWorkspaceList::Instance().Contains("sch"));
    EXPECT_EQ(CWorkspaceList::Instance().Find("SCH").templates, "/studio/school");
    EXPECT_TRUE(CWorkspaceList::Instance().IsEnabled());
    EXPECT_EQ(IndexLineSettings::Instance().m_Height, 9);
    EXPECT_EQ(IndexLineSettings::Instance().m_Text, "@F");
    const CAppOptions& options = CAppOptions::Instance();
    EXPECT_TRUE(options.m_UseMetricUnits);
    EXPECT_EQ(options.m_ViewWidth, 8.5f);
    EXPECT_EQ(options.m_EditImageEXE, "/usr/bin/gimp");
    EXPECT_EQ(options.m_KeyBindings[3], 9);
    EXPECT_EQ(options.m_FilesPath, "/jobs/");
    const DetailsImportSettings& import = GetDetailsImportSettings();
    EXPECT_EQ(import.path, "/imports/class.txt");
    EXPECT_FALSE(GetMasksSettings().keepPath);
    EXPECT_EQ(GetMasksSettings().fromField, "Crest");
    EXPECT_EQ(GetGraphicsSettings().path, "/studio/art/");
    EXPECT_FALSE(GetBackgroundsSettings().reference);
    EXPECT_EQ(GetImagesFromDiskSettings().path, "/shots/");
    EXPECT_EQ(GetImagesFromDiskSettings().order, 1);
    EXPECT_EQ(GetImagesExportSettings().path, "/export/");
    EXPECT_EQ(GetImagesExportSettings().type, 75);
    EXPECT_TRUE(GetImagesFromHotSettings().devices);
    EXPECT_EQ(GetImagesFromHotSettings().rotation, 2);
    EXPECT_EQ(import.fileType, 0);
    EXPECT_EQ(import.fieldDelimiter, ';');
    EXPECT_EQ(import.fieldItem.to, 12);
    EXPECT_EQ(import.fieldMapItem.FindByName("LASTNAME").to, 20);
    EXPECT_EQ(GetGroupCopiesDefaults().count, 3);
    EXPECT_EQ(GetGroupNamesExportSettings().extra, "Teacher\tPrincipal");
    EXPECT_EQ(GetGroupNamesImportSettings().delimiter, ';');
    EXPECT_EQ(GetGroupNamesImportSettings().formGroup, 1);
    EXPECT_EQ(GetGroupNamesImportSettings().rowAndPosition.to, 9);
    EXPECT_EQ(GetGroupNamesImportSettings().uniqueField, "Code");
    EXPECT_EQ(*GetSearchPaths().images.m_Folders, (std::vector<std::string>{"/studio/images", ""}));
    EXPECT_EQ(GetSearchPaths().imageMasks, "/studio/masks");
    EXPECT_TRUE(GetDesignerSettings().showGrid);
    EXPECT_EQ(GetDesignerSettings().gridAbsoluteUnits, 2);
    EXPECT_EQ(GetDesignerSettings().nudgeAbsoluteUnits, 1);
    EXPECT_DOUBLE_EQ(GetDesignerSettings().nudgeAbstractX, 0.5);
    const ColorManagementSettings& colour = ColorManagementSettings::Instance();
    EXPECT_TRUE(colour.m_Enabled);
    EXPECT_EQ(colour.m_Intent, 2);
    EXPECT_EQ(colour.m_BitmapSpace, -2);
    EXPECT_EQ(colour.m_BitmapSpaceIccFile, "/studio/press.icc");
}

} // namespace

TEST_F(SettingsAll, StepsRunInTheirOrder)
{
    // "LoadWindowState" is in the list twice, first and again after the colour management, so both
    // runs are required. A change to the order of the steps has to be made here as well.
    const std::vector<std::string> load{"LoadWindowState",
                                        "CAppOptions::Load",
                                        "ColorManagementSettings::Load",
                                        "LoadWindowState",
                                        "ImagesFromDiskSettings::Load",
                                        "ImagesFromHotSettings::Load",
                                        "ImagesExportSettings::Load",
                                        "LoadGraphicsSettings",
                                        "DetailsImportSettings::Load",
                                        "LoadMasksSettings",
                                        "LoadBackgroundsSettings",
                                        "CPrintOptions::Load",
                                        "LoadIndexLineSettings",
                                        "LoadSearchPaths",
                                        "LoadDesignSizes",
                                        "LoadDesignerSettings",
                                        "StartDesignsFolderWatch",
                                        "LoadGroupCopiesDefaults",
                                        "GroupNamesImportSettings::Load",
                                        "GroupNamesExportSettings::Load",
                                        "CWorkspaceList::Load"};
    // Here the window state comes once, after the options and the colour management, and the last
    // step releases the LUT lists instead of saving anything.
    const std::vector<std::string> save{"CAppOptions::Save",
                                        "ColorManagementSettings::Save",
                                        "SaveWindowState",
                                        "ImagesFromDiskSettings::Save",
                                        "ImagesFromHotSettings::Save",
                                        "ImagesExportSettings::Save",
                                        "SaveGraphicsSettings",
                                        "DetailsImportSettings::Save",
                                        "SaveMasksSettings",
                                        "SaveBackgroundsSettings",
                                        "CPrintOptions::Save",
                                        "SaveIndexLineSettings",
                                        "SaveSearchPaths",
                                        "SaveDesignSizes",
                                        "SaveDesignerSettings",
                                        "StopDesignsFolderWatch",
                                        "SaveGroupCopiesDefaults",
                                        "GroupNamesImportSettings::Save",
                                        "GroupNamesExportSettings::Save",
                                        "CWorkspaceList::Save",
                                        "ReleaseGlobalLuts"};
    // The declared lists are compared first; the recording below then shows that the steps really
    // run as declared.
    EXPECT_EQ(LoadAllSettingsSteps(), load);
    EXPECT_EQ(SaveAllSettingsSteps(), save);

    Record();
    EXPECT_FALSE(AreAllSettingsLoaded());
    LoadAllSettings();
    EXPECT_TRUE(AreAllSettingsLoaded());
    EXPECT_EQ(m_Steps, load);
    Record();
    // Runs its steps only because LoadAllSettings was called above.
    SaveAllSettings();
    EXPECT_EQ(m_Steps, save);
}

TEST_F(SettingsAll, StubStepsLeaveTheirSectionsAndRealStepsWriteBackWhatTheyRead)
{
    StoreForeignValues();
    ASSERT_EQ(Take(kStubSections).size(), 3u);

    // The real sections hold what their savers write for non-default values.
    SetNonDefaultValues();
    // The savers are called one by one because SaveAllSettings does nothing before a load, and the
    // load has to come later, after the modules are reset.
    SaveWindowState();
    CAppOptions::Instance().Save();
    GetDetailsImportSettings().Save();
    SaveGroupCopiesDefaults();
    GetGroupNamesExportSettings().Save();
    GetGroupNamesImportSettings().Save();
    SaveSearchPaths();
    SaveIndexLineSettings();
    ColorManagementSettings::Instance().Save();
    SaveBackgroundsSettings();
    SaveMasksSettings();
    SaveGraphicsSettings();
    ClearDesignSizes();
    // SetNonDefaultValues sets no design size, so one of 200 by 150 mm is added here.
    // ExpectNonDefaultValues does not look at it; only the snapshots can show that it came back.
    SetDesignSize(DesignGroup, DesignSize(mzrImage::UnitMillimetre, 200, 150));
    SaveDesignSizes();
    SaveDesignerSettings();
    GetImagesFromDiskSettings().Save();
    SaveWorkspaces();
    // The imports and the export keep their sharpening below "Sharpen" with
    // the stubs'.
    GetImagesFromDiskSettings().Save();
    GetImagesFromHotSettings().Save();
    GetImagesExportSettings().Save();
    // Taken after the savers, since some of them write below "Sharpen" too; an earlier snapshot
    // would lack those values and the comparisons below would fail.
    const Snapshot foreign = Take(kStubSections);
    const Snapshot real = Take(kRealSections);
    // From here on the non-default values exist only in the store, so finding them in the modules
    // again proves that the load brought them.
    ResetModules();

    LoadAllSettings();
    ExpectNonDefaultValues();
    EXPECT_EQ(Take(kStubSections), foreign); // loading writes nothing

    // A null key name deletes the whole section. Without this the old values would still be there,
    // and the comparison with the first snapshot would hold even if a saver wrote nothing.
    for (const std::string& section : kRealSections)
        WriteProfileString(section.c_str(), nullptr, nullptr);
    // A list with one entry that must be alive while SaveAllSettings runs: the step
    // "ReleaseGlobalLuts" is to empty it, taking its count from 1 to 0.
    CLutList luts;
    luts.Add(LutEntry());
    SaveAllSettings();

    EXPECT_EQ(Take(kStubSections), foreign);
    EXPECT_EQ(Take(kRealSections), real);
    EXPECT_EQ(luts.GetCount(), 0); // the last step released the live LUT lists
}

TEST_F(SettingsAll, SaveWithoutLoadWritesNothing)
{
    StoreForeignValues();
    SetNonDefaultValues(); // would be written by any saver that ran
    // Taken after the modules were changed, so any difference later can only come from
    // SaveAllSettings.
    const Snapshot before = Take({""});
    Record();
    SaveAllSettings();
    EXPECT_TRUE(m_Steps.empty());
    EXPECT_EQ(Take({""}), before);
}

// Two programs with one settings file, the second started before the first
// changed anything and reading the file again before it ends (as a job it
// opens puts it among the recent files): the second's end writes back what it
// read unchanged, and leaves the options the first set or deleted and what the
// first added to its lists.
TEST_F(SettingsAll, AnEndKeepsWhatAnotherProgramChangedMeanwhile)
{
    // The state both programs start from: one option the first will change, one it will delete,
    // and lists of a single entry each that it will add to.
    SettingsStore& store = SettingsStore::Instance();
    store.SetString("Settings", "EditImageEXE", "/usr/bin/old");
    store.SetString("Settings", "GroupRows", "Front\tBack");
    store.SetDword("Paths\\Images", "Count", 1);
    store.SetString("Paths\\Images", "Path1", "/shared");
    store.SetDword("Details Import\\FieldMapItem\\Names", "Count", 1);
    store.SetString("Details Import\\FieldMapItem\\Names", "Key1", "SHARED");
    store.SetDword("Details Import\\FieldMapItem\\Names", "Field1_To", 5);
    {
        CWorkspaceList list;
        Workspace first;
        first.code = "FIRST";
        list.Add(first);
        list.Save();
    }
    // Done before the fork, so both processes begin with modules at their defaults and get the
    // stored values only by loading.
    ResetModules();

    // Two pipes fix the order of events: through "loaded" the second program says that it has read
    // the settings, through "go" the first says that it has saved its changes. In each, index 0 is
    // the end to read and 1 the end to write.
    int loaded[2], go[2];
    ASSERT_EQ(pipe(loaded), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t second = testsupport::Fork();
    ASSERT_GE(second, 0);
    // The forked child plays the second program. Its modules hold the old values, such as
    // "/usr/bin/old" and a single image folder, throughout the time the first one makes its
    // changes.
    if (second == 0) {
        LoadAllSettings();
        char c = 0;
        // The read blocks until the first program has saved, so what follows happens with the
        // changed file already in place.
        bool ok = write(loaded[1], "l", 1) == 1 && read(go[0], &c, 1) == 1;
        ok &= store.SetString("Recent File List", "File1", "/jobs/opened.hvj") == ERROR_SUCCESS;
        SaveAllSettings();
        // A failed expectation in the child would not reach the parent's test result, so success
        // is passed on as exit code 0. _exit skips the exit handlers and static destructors the
        // child inherited from the test program.
        _exit(ok && store.LastWriteError().empty() ? 0 : 1);
    }
    char c = 0;
    // Waits until the second program has loaded. If the changes were saved sooner, it would read
    // the new values and there would be nothing stale for it to write back.
    ASSERT_EQ(read(loaded[0], &c, 1), 1);
    LoadAllSettings();
    CAppOptions& options = CAppOptions::Instance();
    options.m_UseMetricUnits = true;
    options.m_EditImageEXE = "/usr/bin/new";
    // An empty list of rows is how the option gets deleted: after the save, "GroupRows" is
    // expected to be absent from the store, not present and empty.
    options.m_GroupRows = SharedStringVector(std::vector<std::string>{});
    GetSearchPaths().images.m_Folders = SharedStringVector({"/shared", "/first"});
    // "ZFIRST" sorts after "SHARED", so it is the second name, "Key2", whether the names are
    // written sorted or in the order they were added.
    GetDetailsImportSettings().fieldMapItem.Set("ZFIRST", {1, 9, 0});
    Workspace added;
    added.code = "ADDED";
    CWorkspaceList::Instance().Add(added);
    SaveAllSettings();
    // Sent only after the save is complete, which makes the second program's save the later of the
    // two and so the one that could undo the first's work.
    ASSERT_EQ(write(go[1], "g", 1), 1);
    int status = 0;
    // The file may be judged only once the second program has ended; its exit status also tells
    // whether its own writes succeeded.
    ASSERT_EQ(waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // A store object of its own on the same file, so the checks do not rest on what this process's
    // shared store holds in memory.
    SettingsStore reopened(SettingsStore::DefaultPath());
    DWORD number = 0;
    std::string text;
    EXPECT_EQ(reopened.GetDword("Settings", "UseMetricUnits", number), ERROR_SUCCESS);
    EXPECT_EQ(number, 1u);
    EXPECT_EQ(reopened.GetString("Settings", "EditImageEXE", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "/usr/bin/new");
    // The second program had read "Front\tBack" before the deletion; its save must not bring that
    // value back.
    EXPECT_EQ(reopened.GetString("Settings", "GroupRows", text), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reopened.GetDword("Paths\\Images", "Count", number), ERROR_SUCCESS);
    // The second program knew one folder. Had it written its whole list back, the count would be 1
    // again instead of the 2 the first left.
    EXPECT_EQ(number, 2u);
    EXPECT_EQ(reopened.GetString("Paths\\Images", "Path2", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "/first");
    EXPECT_EQ(reopened.GetDword("Details Import\\FieldMapItem\\Names", "Count", number),
              ERROR_SUCCESS);
    EXPECT_EQ(number, 2u);
    EXPECT_EQ(reopened.GetString("Details Import\\FieldMapItem\\Names", "Key2", text),
              ERROR_SUCCESS);
    EXPECT_EQ(text, "ZFIRST");
    // Shows that the second program's own entry got into the file too, beside the changes of the
    // first.
    EXPECT_EQ(reopened.GetString("Recent File List", "File1", text), ERROR_SUCCESS);
    for (int fd : {loaded[0], loaded[1], go[0], go[1]})
        close(fd);

    ResetModules();
    ASSERT_EQ(store.Flush(), ERROR_SUCCESS);
    SettingsStore::Exclusive(store).Finish();
    CWorkspaceList list;
    EXPECT_TRUE(list.Load().empty());
    // An ASSERT, because the next line reads the entry at index 1. The two are "FIRST", stored at
    // the beginning, and "ADDED", which the second program never loaded and still has to leave in
    // place.
    ASSERT_EQ(list.GetWorkspaces().size(), 2u);
    EXPECT_EQ(list.GetWorkspaces()[1].code, "ADDED");
}
