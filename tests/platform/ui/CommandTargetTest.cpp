/*
 * Covers how commands find their handlers and how menu and accelerator resources are stored. Two
 * targets are linked into a chain, and each command is run or has its state queried from the first
 * one. The menu test registers resources under an id, loads them back and edits the loaded copy.
 */
#include "platform/ui/CommandTarget.h"
#include "platform/ui/MenuResource.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ui::CCmdTarget;
using ui::CCmdUI;

// A target whose map the test fills, passing unhandled commands to a next one.
class Target : public CCmdTarget
{
public:
    using CCmdTarget::OnCommand;
    using CCmdTarget::OnCommandRange;
    using CCmdTarget::OnUpdateCommand;

    bool OnCmdMsg(UINT id, ui::CommandCode code, CCmdUI* state) override
    {
        // The target's own map goes first, so the handler nearest the start of the chain wins. The
        // message travels on only if this one did not handle it.
        if (CCmdTarget::OnCmdMsg(id, code, state))
            return true;
        // A null next ends the chain and reports the command as unhandled.
        return next && next->OnCmdMsg(id, code, state);
    }
    // Not owned: the linked target must outlive its use here, and a loop of links would recurse
    // without end on an unhandled command.
    Target* next = nullptr;
};

TEST(CommandTarget, RoutesToTheFirstHandlerAndGreysCommandsNobodyHandles)
{
    Target first;
    Target second;
    first.next = &second;
    std::vector<UINT> ran;
    second.OnCommand(10, [&] { ran.push_back(10); });
    // Adds 1010 where the second target would add 10, so the record shows which of the two ran.
    first.OnCommand(10, [&] { ran.push_back(1010); });
    second.OnCommandRange(20, 29, [&](UINT id) { ran.push_back(id); });
    // Captured by reference, so changing it later alters what the update handler answers for
    // command 30.
    bool allowed = false;
    second.OnCommand(30, [&] { ran.push_back(30); });
    second.OnUpdateCommand(30, [&](CCmdUI& state) {
        state.Enable(allowed);
        state.SetCheck(1);
    });

    EXPECT_TRUE(ui::ExecuteCommand(first, 10));
    EXPECT_TRUE(ui::ExecuteCommand(first, 25));
    EXPECT_FALSE(ui::ExecuteCommand(first, 30)); // its update handler greys it
    EXPECT_FALSE(ui::ExecuteCommand(first, 99)); // nobody handles it
    allowed = true;
    EXPECT_TRUE(ui::ExecuteCommand(first, 30));
    // Command 30 appears once, because the greyed attempt never reached its handler.
    EXPECT_EQ(ran, (std::vector<UINT>{1010, 25, 30}));

    struct Case
    {
        UINT id;
        bool enabled;
        bool checked;
    };
    // 29 is the last id of the range, which shows that the upper end is included. 99 has no
    // handler and comes out disabled.
    for (const Case& c : {Case{10, true, false}, Case{29, true, false}, Case{30, true, true},
                          Case{99, false, false}}) {
        CCmdUI state(c.id);
        ui::UpdateCommandUI(first, state);
        EXPECT_EQ(state.IsEnabled(), c.enabled) << c.id;
        EXPECT_EQ(state.IsChecked(), c.checked) << c.id;
    }
}

TEST(MenuResource, RegistersOnceAndEditsCopies)
{
    using namespace ui;
    // Item 2 stands in both popups, so that deleting by id can be checked against more than one
    // match.
    ASSERT_TRUE(RegisterMenu(
        9001, {Popup("&File", {Item(1, "&New"), Separator(), Item(2, "Send"), Separator()}),
               Popup("&Help", {Item(3, "&About"), Item(2, "Send")})}));
    EXPECT_FALSE(RegisterMenu(9001, {}));
    std::optional<Menu> menu = LoadMenu(9001);
    ASSERT_TRUE(menu);
    EXPECT_TRUE((*menu)[0].IsPopup());
    EXPECT_TRUE((*menu)[0].popup[1].IsSeparator());
    // The ids come in menu order, popup by popup. Separators add nothing and the repeated 2 is
    // kept.
    EXPECT_EQ(MenuCommandIds(*menu), (std::vector<UINT>{1, 2, 3, 2}));
    EXPECT_TRUE(DeleteMenuItem(*menu, 2));
    // Holds only if the one delete removed the item from both popups.
    EXPECT_FALSE(HasMenuItem(*menu, 2));
    EXPECT_FALSE(DeleteMenuItem(*menu, 2));
    EXPECT_TRUE(HasMenuItem(*LoadMenu(9001), 2)); // the resource itself is unchanged
    EXPECT_FALSE(LoadMenu(9002));

    // The menu's id can be used again, as accelerators are registered apart from menus.
    ASSERT_TRUE(RegisterAccelerators(9001, {{"F4", 1}, {"Ctrl+N", 2}}));
    EXPECT_EQ(LoadAccelerators(9001)->at(1), (Accelerator{"Ctrl+N", 2}));
}

} // namespace
