// Every command that the program can run has something a user works that
// sends it: a menu item, a key, a tool-bar button or a context menu.
#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/images/ImagesResources.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/WindowState.h"
#include "Velmor/shell/ui/MainFrame.h"
#include "Velmor/shell/ui/VelmorEXE.h"
#include "Velmor/subjects/SubjectsResources.h"
#include "platform/ui/CommandTarget.h"
#include "platform/ui/MenuResource.h"
#include "platform/ui/ui/QtMenus.h"

#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

// Commands with a handler that nothing sends on purpose, with the reason.
const std::map<UINT, std::string>& KeptOut()
{
    static const std::map<UINT, std::string> kept = [] {
        std::map<UINT, std::string> ids;
        ids[ID_HELP_QUICK_START] = "the Help menu offers it only where the help file stands "
                                   "beside the program, and the tests' program has none";
        const std::string unlinked = "no image is linked to a subject, so it acts as Delete, "
                                     "Duplicate or Remove images, which the same context "
                                     "menu offers, and its name promises more";
        for (const UINT id :
             {ID_DELETE_ALSO_IMAGES, ID_DUPLICATE_ALSO_IMAGES, ID_DELETE_IMAGES_AND_SUBJECT})
            ids[id] = unlinked;
        // The File menu holds the first; the list of recent files makes
        // one item for each file it holds.
        for (UINT id = ID_FILE_MRU_FILE1 + 1; id <= ID_FILE_MRU_LAST; ++id)
            ids[id] = "an item of the recent-files list, made while the list holds a file";
        return ids;
    }();
    return kept;
}

// The program as it starts: the main window with its five modes, their
// views and bars, and a job open in it.
class CommandSenders : public ::testing::Test
{
protected:
    void SetUp() override { ResetWindowState(); }

    testsupport::TempDir m_Dir;
    testsupport::JobOptionsScope m_Options{m_Dir.path()};
    CVelmorEXE m_App;
    CTheDocument m_Doc;
};

TEST_F(CommandSenders, EveryHandledCommandIsSentByMenuKeyButtonOrContextMenu)
{
    ASSERT_TRUE(m_Doc.NewJob());
    CMainFrame_Group frame(&m_Doc);
    ASSERT_TRUE(frame.CreateMainWindow());
    frame.show();

    // What each mode's menus, keys and bars send, the mode shown.
    std::map<UINT, std::string> sent;
    for (int mode = 1; mode <= CMainFrame_Group::kModeCount; ++mode) {
        frame.SetMode(mode);
        QApplication::processEvents();
        for (const UINT id : ui::MenuCommandIds(frame.GetMenuData()))
            sent.emplace(id, "a menu of mode " + std::to_string(mode));
        for (const UINT id : ui::CommandsSentBelow(&frame))
            sent.emplace(id, "a key, button or bar of mode " + std::to_string(mode));
    }
    for (const UINT menu : ui::ContextMenuIds()) {
        const std::optional<ui::Menu> items = ui::LoadMenu(menu);
        ASSERT_TRUE(items.has_value()) << menu;
        for (const UINT id : ui::MenuCommandIds(*items))
            sent.emplace(id, "context menu " + std::to_string(menu));
    }
    for (const auto& [id, who] : ui::CommandsSentByCode())
        sent.emplace(id, who);

    std::ostringstream unsent;
    for (const UINT id : ui::CommandsWithHandlers())
        if (!sent.contains(id) && !KeptOut().contains(id))
            unsent << ' ' << id;
    EXPECT_EQ(unsent.str(), "") << "commands with a handler that nothing sends";

    // What is kept out is kept out for a reason that still holds: it has a
    // handler and nothing sends it.
    const std::set<UINT> handled = ui::CommandsWithHandlers();
    for (const auto& [id, reason] : KeptOut()) {
        EXPECT_TRUE(handled.contains(id)) << id << " has no handler any more";
        EXPECT_FALSE(sent.contains(id)) << id << " is sent by " << sent[id];
    }
    frame.close();
}

} // namespace
