/*
 * Puts described menus on a real main window and checks them against a command target that records
 * which commands reach it. Emitting aboutToShow stands in for a user opening a menu: after it, the
 * items are expected to carry the target's enabled, checked and text state, and dynamic items to
 * be rebuilt. Triggered actions and simulated keys must then end in the target's handlers. The
 * fixture gives each case its own window, target and bar, so counts start at zero.
 */
#include "platform/ui/ui/QtMenus.h"

#include "platform/ui/StringTable.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using ui::Item;
using ui::Popup;
using ui::Separator;

constexpr UINT kRun = 64100;
constexpr UINT kChecked = 64101;
constexpr UINT kRenamed = 64102;
constexpr UINT kNobody = 64103;
constexpr UINT kSwitch = 64104;
constexpr UINT kPlaceholder = 64200;

// A command's string holds two parts parted by a line break; the status tip is expected to be the
// first, "Runs it". kChecked has no entry, so its tip is expected to be empty.
const StringTableRegistration kPrompts{{kRun, "Runs it\nRun"}};

// Handles the commands of the menus below. kNobody is left without a handler here, and that is
// what must grey its item.
class Target : public ui::CCmdTarget
{
public:
    Target()
    {
        OnCommand(kRun, [this] { ++m_Runs; });
        OnCommand(kChecked, [] {});
        OnUpdateCommand(kChecked, [](ui::CCmdUI& ui) { ui.SetCheck(); });
        OnCommand(kRenamed, [] {});
        OnUpdateCommand(kRenamed, [](ui::CCmdUI& ui) { ui.SetText("Renamed"); });
        OnCommand(kSwitch, [this] {
            // Calling an empty std::function throws, so the command does nothing until a test sets
            // the hook.
            if (m_Switch)
                m_Switch();
        });
        // Covers ten ids, 64200 to 64209, and keeps the one that arrived, so a test can tell which
        // dynamic item ran.
        OnCommandRange(kPlaceholder, kPlaceholder + 9, [this](UINT id) { m_Last = id; });
    }
    int m_Runs = 0;
    UINT m_Last = 0;
    std::function<void()> m_Switch;
};

// Looks only at the menu's own actions, not into submenus, so "Again" inside "&Sub" does not
// displace the outer kRun. Of actions sharing an id the last one stays.
std::map<UINT, QAction*> ById(QMenu* menu)
{
    std::map<UINT, QAction*> actions;
    for (QAction* action : menu->actions())
        actions[ui::CommandIdOf(action)] = action;
    return actions;
}

class QtMenusTest : public ::testing::Test
{
protected:
    QMainWindow m_Window;
    Target m_Target;
    // Declared last because it is built on the window and the target; it is also destroyed before
    // them.
    ui::QtMenuBar m_Bar{&m_Window, m_Target};
};

TEST_F(QtMenusTest, MenusTakeTheirStateFromTheChainWhenTheyOpenAndRunTheirCommands)
{
    m_Bar.SetMenu({Popup("&First", {Item(kRun, "&Run\tCtrl+R"), Separator(),
                                    Item(kChecked, "Checked"), Item(kRenamed, "Old"),
                                    Item(kNobody, "Nobody"), Popup("&Sub", {Item(kRun, "Again")})}),
                   Popup("&Second", {Item(kSwitch, "Switch")})});
    const std::vector<QMenu*> menus = m_Bar.TopLevelMenus();
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[0]->title(), "&First");
    QMenu* first = menus[0];
    ASSERT_EQ(first->actions().size(), 6);
    EXPECT_TRUE(first->actions()[1]->isSeparator());
    EXPECT_EQ(first->actions()[0]->text(), "&Run\tCtrl+R");
    // The status bar shows the first line of the command's string.
    EXPECT_EQ(first->actions()[0]->statusTip(), "Runs it");
    EXPECT_EQ(first->actions()[2]->statusTip(), "");

    emit first->aboutToShow();
    auto actions = ById(first);
    EXPECT_TRUE(actions.at(kRun)->isEnabled());
    EXPECT_TRUE(actions.at(kChecked)->isChecked());
    EXPECT_FALSE(actions.at(kRun)->isChecked());
    EXPECT_EQ(actions.at(kRenamed)->text(), "Renamed");
    EXPECT_FALSE(actions.at(kNobody)->isEnabled());

    actions.at(kRun)->trigger();
    // Index 5 is the submenu, and its item has the same id as "Run", so the count reaches 2.
    first->actions()[5]->menu()->actions()[0]->trigger();
    EXPECT_EQ(m_Target.m_Runs, 2);

    // A command may replace the menus it was chosen from.
    m_Target.m_Switch = [this] { m_Bar.SetMenu({Popup("&Other", {Item(kRun, "Run")})}); };
    menus[1]->actions()[0]->trigger();
    // Objects given to deleteLater go only when this event is delivered, and no event loop runs
    // here to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(m_Bar.TopLevelMenus().size(), 1u);
    EXPECT_EQ(m_Window.menuBar()->actions().size(), 1);
}

TEST_F(QtMenusTest, AcceleratorsRunCommandsUntilGreyed)
{
    m_Bar.SetAccelerators({{"Ctrl+R", kRun}, {"F9", kNobody}});
    m_Bar.SetMenu({Popup("&First", {Item(kRun, "Run")})});
    m_Window.show();
    m_Window.activateWindow();
    // Shortcuts work only in an active window, so without this the key presses would prove
    // nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_Window));
    QTest::keyClick(&m_Window, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(&m_Window, Qt::Key_F9);
    EXPECT_EQ(m_Target.m_Runs, 1);

    m_Bar.SetEnabled(false);
    QTest::keyClick(&m_Window, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(m_Target.m_Runs, 1);
    EXPECT_FALSE(m_Bar.TopLevelMenus()[0]->menuAction()->isEnabled());
    // The state holds for menus and keys installed later.
    m_Bar.SetMenu({Popup("&First", {Item(kRun, "Run")})});
    m_Bar.SetAccelerators({{"Ctrl+R", kRun}});
    EXPECT_FALSE(m_Bar.TopLevelMenus()[0]->menuAction()->isEnabled());
    QTest::keyClick(&m_Window, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(m_Target.m_Runs, 1);

    m_Bar.SetEnabled(true);
    // One press before the greying and this one make 2; the presses in between must not be made up
    // for later.
    QTest::keyClick(&m_Window, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(m_Target.m_Runs, 2);
}

TEST_F(QtMenusTest, DynamicItemsReplaceTheirPlaceholderEachTimeTheMenuOpens)
{
    std::vector<std::string> names;
    // Reads names by reference, so each opening sees the list as it is then. Ids count up from the
    // placeholder.
    m_Bar.SetDynamicItems(kPlaceholder, [&] {
        std::vector<ui::MenuItem> items;
        for (std::size_t i = 0; i < names.size(); ++i)
            items.push_back(Item(kPlaceholder + static_cast<UINT>(i), names[i]));
        return items;
    });
    m_Bar.SetMenu({Popup("&File", {Item(kRun, "Run"), Item(kPlaceholder, "Recent"), Separator(),
                                   Item(kNobody, "Exit")})});
    QMenu* file = m_Bar.TopLevelMenus()[0];
    auto texts = [file] {
        std::vector<std::string> result;
        for (QAction* action : file->actions())
            result.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        return result;
    };
    // With names still empty the placeholder itself stays, under its own text.
    emit file->aboutToShow();
    EXPECT_EQ(texts(), (std::vector<std::string>{"Run", "Recent", "-", "Exit"}));

    names = {"one", "two"};
    emit file->aboutToShow();
    EXPECT_EQ(texts(), (std::vector<std::string>{"Run", "one", "two", "-", "Exit"}));
    // Index 2 is "two", the second name, so its id is 64200 + 1.
    file->actions()[2]->trigger();
    EXPECT_EQ(m_Target.m_Last, kPlaceholder + 1);

    // A shorter list must also take away the items of the opening before.
    names = {"three"};
    emit file->aboutToShow();
    EXPECT_EQ(texts(), (std::vector<std::string>{"Run", "three", "-", "Exit"}));
}

} // namespace
