#pragma once
// Qt menu bars and keyboard accelerators built from menu and accelerator
// data. Before a menu opens, each of its items asks the command chain for its
// state (enabled, check mark, text); a chosen item or a pressed accelerator
// runs its command through the chain, unless the chain greys it, and an error
// that escapes the command's handler is reported to the user.
#include "platform/ui/CommandTarget.h"
#include "platform/ui/MenuResource.h"

#include <QString>

#include <functional>
#include <map>
#include <set>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QObject;
class QPoint;
class QWidget;

namespace ui {

// The command id an action of a built menu or accelerator, or a button or
// action marked with MarkCommandSender, sends (0 for separators, pop-ups
// and foreign objects).
UINT CommandIdOf(const QObject* sender);
// Marks a tool-bar action or a button as the sender of command id.
void MarkCommandSender(QObject* sender, UINT id);
// Marks a button whose drop menu sends the commands ids.
void MarkDropMenuSender(QObject* sender, const std::vector<UINT>& ids);
// Every command id that a marked object among root and its descendants
// sends (menus, accelerators, tool bars and buttons).
std::set<UINT> CommandsSentBelow(const QObject* root);

// The root of the command chain for a view's context menu: the view's top
// window when that routes commands (the main window, or a mode frame on its
// own), else own.
CCmdTarget& CommandRootOf(QWidget* view, CCmdTarget& own);

// Shows the context menu resource menuId at the point on the screen; its
// items take their state from the chain from root, and the chosen one runs
// through it, with any failure reported. False when there is no such menu.
bool ShowContextMenu(UINT menuId, CCmdTarget& root, QWidget* parent, const QPoint& global);
// What picks an item of a context menu that is about to be shown: by
// default the menu runs modally at the point. Tests replace it for their
// lifetime (the menu's items already carry their state).
using ContextMenuChooser = std::function<QAction*(QMenu& menu, const QPoint& global)>;
class ContextMenuChooserScope
{
public:
    explicit ContextMenuChooserScope(ContextMenuChooser chooser);
    ~ContextMenuChooserScope();
    ContextMenuChooserScope(const ContextMenuChooserScope&) = delete;
    ContextMenuChooserScope& operator=(const ContextMenuChooserScope&) = delete;

private:
    ContextMenuChooser m_Previous;
};
// The action of a built menu (or its pop-ups) that sends id; null for none.
QAction* FindCommandAction(QMenu& menu, UINT id);

// Brings every command item of menu (not its pop-ups) up to date from the
// chain: enabled, check mark, and text when an update handler sets one.
void UpdateMenuItems(QMenu* menu, CCmdTarget& root);

// The menu bar and accelerators of one main window.
class QtMenuBar
{
public:
    // root is the start of the command chain; it and window outlive this.
    QtMenuBar(QMainWindow* window, CCmdTarget& root);
    ~QtMenuBar();
    QtMenuBar(const QtMenuBar&) = delete;
    QtMenuBar& operator=(const QtMenuBar&) = delete;

    // Replaces the window's menus by menu (the old ones go once their
    // signals have returned, so a command may switch menus).
    void SetMenu(const Menu& menu);
    // Replaces the window's accelerators; they work while the window (or a
    // widget in it) is active.
    void SetAccelerators(const AcceleratorTable& table);

    // Each time a menu holding the item placeholderId opens, the item is
    // replaced by what provider gives; when it gives nothing, the
    // placeholder itself shows (with its state from the chain).
    void SetDynamicItems(UINT placeholderId, std::function<std::vector<MenuItem>()> provider);

    // Greys or restores every top-level item and every accelerator (the
    // state survives SetMenu and SetAccelerators).
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_Enabled; }

    QMenuBar* GetMenuBar() const;
    // The top-level menus in order.
    std::vector<QMenu*> TopLevelMenus() const;
    // The accelerator actions in table order.
    const std::vector<QAction*>& AcceleratorActions() const { return m_Accelerators; }

private:
    // Runs the command through the chain; a failure that escapes its handler
    // is reported.
    void RunCommand(UINT id);
    // Marks action with its command and runs the command when triggered.
    void BindCommand(QAction* action, UINT id);
    QMenu* BuildPopup(const MenuItem& popup, QWidget* parent);
    void FillMenu(QMenu* menu, const std::vector<MenuItem>& items);
    void AddItem(QMenu* menu, const MenuItem& item);
    void OnAboutToShow(QMenu* menu);
    bool HasDynamicItem(const std::vector<MenuItem>& items) const;

    QMainWindow* m_Window;
    CCmdTarget& m_Root;
    std::vector<QMenu*> m_TopLevel;
    std::map<QMenu*, std::vector<MenuItem>> m_Sources;
    std::vector<QAction*> m_Accelerators;
    std::map<UINT, std::function<std::vector<MenuItem>()>> m_Dynamic;
    bool m_Enabled = true;
};

} // namespace ui
