/*
 * Command ids travel as dynamic properties on Qt objects, so menus, accelerators, buttons and
 * searches all share one way to tell what an object sends. QtMenuBar turns menu data into QMenus
 * and remembers each menu's source items; when a menu opens, it is refilled if it holds a dynamic
 * item, and then its actions take their state from the command chain. Triggered actions end in
 * ExecuteCommandReportingErrors with the chain's root. Context menus use the same marking and
 * state update, but are built for one showing and run their command after the choice. Dynamic
 * providers need to be set before a menu is built or opened to appear in it.
 */
#include "platform/ui/ui/QtMenus.h"

#include "ErrorReporters.h"
#include "platform/ui/StringTable.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPoint>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace ui {
namespace {

const char* const kCommandProperty = "velmorCommandId";
const char* const kDropMenuProperty = "velmorDropMenuIds";

// The status-bar prompt of a command: the first line of its string, when the
// string table has one (the second line is the tool tip).
QString CommandPrompt(UINT id)
{
    const std::string text = LoadString(id);
    // Without a line break find gives npos, and substr then keeps the whole text; an id without a
    // text gives an empty prompt.
    return QString::fromStdString(text.substr(0, text.find('\n')));
}

} // namespace

UINT CommandIdOf(const QObject* sender)
{
    if (!sender)
        return 0;
    const QVariant id = sender->property(kCommandProperty);
    // Zero stands for "no command" throughout, so callers can test the result directly.
    return id.isValid() ? id.toUInt() : 0;
}

void MarkCommandSender(QObject* sender, UINT id)
{
    sender->setProperty(kCommandProperty, id);
}

void MarkDropMenuSender(QObject* sender, const std::vector<UINT>& ids)
{
    QVariantList list;
    for (const UINT id : ids)
        list.push_back(id);
    sender->setProperty(kDropMenuProperty, list);
}

std::set<UINT> CommandsSentBelow(const QObject* root)
{
    std::set<UINT> ids;
    if (!root)
        return ids;
    const auto add = [&ids](const QObject* sender) {
        if (const UINT id = CommandIdOf(sender))
            ids.insert(id);
        // An object without this property yields an invalid QVariant, whose list is empty, so the
        // loop does nothing for it.
        for (const QVariant& id : sender->property(kDropMenuProperty).toList())
            ids.insert(id.toUInt());
    };
    add(root);
    for (const QObject* child : root->findChildren<QObject*>())
        add(child);
    // Actions put on a widget belong to it even where another object owns
    // them.
    if (const auto* widget = qobject_cast<const QWidget*>(root))
        for (const QAction* action : widget->actions())
            if (const UINT id = CommandIdOf(action))
                ids.insert(id);
    return ids;
}

CCmdTarget& CommandRootOf(QWidget* view, CCmdTarget& own)
{
    // QWidget and CCmdTarget are separate bases, so only a dynamic_cast can tell whether the
    // window's actual class also derives from CCmdTarget.
    if (auto* root = dynamic_cast<CCmdTarget*>(view->window()))
        return *root;
    return own;
}

namespace {

ContextMenuChooser& Chooser()
{
    static ContextMenuChooser chooser;
    return chooser;
}

void FillContextMenu(QMenu* menu, const std::vector<MenuItem>& items, CCmdTarget& root)
{
    for (const MenuItem& item : items) {
        if (item.IsSeparator()) {
            menu->addSeparator();
        } else if (item.IsPopup()) {
            auto* popup = new QMenu(QString::fromStdString(item.text), menu);
            FillContextMenu(popup, item.popup, root);
            // The recursive call has already updated the pop-up's own items; the update at the end
            // of this call covers only this level.
            menu->addMenu(popup);
        } else {
            QAction* action = menu->addAction(QString::fromStdString(item.text));
            MarkCommandSender(action, item.id);
            action->setStatusTip(CommandPrompt(item.id));
        }
    }
    UpdateMenuItems(menu, root);
}

} // namespace

// The exchange installs the new chooser and keeps the old one in a single step. Nested scopes must
// end in reverse order, or an outer chooser is put back too early.
ContextMenuChooserScope::ContextMenuChooserScope(ContextMenuChooser chooser)
    : m_Previous(std::exchange(Chooser(), std::move(chooser)))
{
}

ContextMenuChooserScope::~ContextMenuChooserScope()
{
    Chooser() = std::move(m_Previous);
}

// Searches depth first and returns the first match. The id should not be 0, since separators and
// pop-up entries also read as 0.
QAction* FindCommandAction(QMenu& menu, UINT id)
{
    for (QAction* action : menu.actions()) {
        if (CommandIdOf(action) == id)
            return action;
        if (QMenu* sub = action->menu())
            if (QAction* found = FindCommandAction(*sub, id))
                return found;
    }
    return nullptr;
}

bool ShowContextMenu(UINT menuId, CCmdTarget& root, QWidget* parent, const QPoint& global)
{
    const std::optional<Menu> items = LoadMenu(menuId);
    if (!items)
        return false;
    QMenu menu(parent);
    FillContextMenu(&menu, *items, root);
    // The chosen action belongs to the local menu, so its id is read before the menu is destroyed
    // at the end of this function. A dismissed menu gives null, hence id 0 and no command, and the
    // result is still true.
    QAction* chosen = Chooser() ? Chooser()(menu, global) : menu.exec(global);
    // The state is asked again: the menu may have stood open while the job
    // changed.
    if (const UINT id = CommandIdOf(chosen))
        ExecuteCommandReportingErrors(root, id);
    return true;
}

void UpdateMenuItems(QMenu* menu, CCmdTarget& root)
{
    for (QAction* action : menu->actions()) {
        const UINT id = CommandIdOf(action);
        if (id == 0)
            continue;
        CCmdUI state(id);
        UpdateCommandUI(root, state);
        action->setEnabled(state.IsEnabled());
        // Checkable comes first because Qt ignores setChecked(true) on an action that is not
        // checkable. An unchecked item is made uncheckable, so it shows no empty check box.
        action->setCheckable(state.IsChecked());
        action->setChecked(state.IsChecked());
        if (state.GetText())
            action->setText(QString::fromStdString(*state.GetText()));
    }
}

QtMenuBar::QtMenuBar(QMainWindow* window, CCmdTarget& root) : m_Window(window), m_Root(root)
{
    // The menus are the window's own, also where the desktop has a global
    // menu bar: commands and tests find them there.
    m_Window->menuBar()->setNativeMenuBar(false);
}

QtMenuBar::~QtMenuBar() = default;

QMenuBar* QtMenuBar::GetMenuBar() const
{
    return m_Window->menuBar();
}

std::vector<QMenu*> QtMenuBar::TopLevelMenus() const
{
    return m_TopLevel;
}

void QtMenuBar::SetMenu(const Menu& menu)
{
    QMenuBar* bar = GetMenuBar();
    // Clearing the bar only takes the actions off it; the pop-up menus are separate objects and
    // are deleted below.
    bar->clear();
    // A command chosen from one of these menus may be what replaces them.
    for (QMenu* old : m_TopLevel)
        old->deleteLater();
    m_TopLevel.clear();
    m_Sources.clear();
    for (const MenuItem& item : menu) {
        if (item.IsPopup()) {
            QMenu* popup = BuildPopup(item, bar);
            bar->addMenu(popup);
            // New menus start out enabled, so a disabled bar has to pass its state on to them.
            popup->menuAction()->setEnabled(m_Enabled);
            m_TopLevel.push_back(popup);
        } else if (!item.IsSeparator()) {
            // A command on the bar itself.
            QAction* action = bar->addAction(QString::fromStdString(item.text));
            BindCommand(action, item.id);
            action->setEnabled(m_Enabled);
        }
    }
}

QMenu* QtMenuBar::BuildPopup(const MenuItem& popup, QWidget* parent)
{
    auto* menu = new QMenu(QString::fromStdString(popup.text), parent);
    // The source items are kept so that the menu can be refilled when it opens. Nested pop-ups
    // come through here too, by way of AddItem, so each has its own entry and its own aboutToShow
    // connection.
    m_Sources[menu] = popup.popup;
    FillMenu(menu, popup.popup);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] { OnAboutToShow(menu); });
    return menu;
}

void QtMenuBar::FillMenu(QMenu* menu, const std::vector<MenuItem>& items)
{
    for (const MenuItem& item : items) {
        // Items with id 0, such as separators and pop-ups without an id, are never looked up as
        // placeholders.
        const auto dynamic = item.id != 0 ? m_Dynamic.find(item.id) : m_Dynamic.end();
        if (dynamic != m_Dynamic.end()) {
            std::vector<MenuItem> replacement = dynamic->second();
            if (!replacement.empty()) {
                // Generated items go straight to AddItem, so one that carries the placeholder's
                // own id is added as it is and does not call the provider again.
                for (const MenuItem& generated : replacement)
                    AddItem(menu, generated);
                continue;
            }
        }
        AddItem(menu, item);
    }
}

void QtMenuBar::AddItem(QMenu* menu, const MenuItem& item)
{
    if (item.IsSeparator()) {
        menu->addSeparator();
    } else if (item.IsPopup()) {
        menu->addMenu(BuildPopup(item, menu));
    } else {
        // The text keeps its "\t" before the key text: the menu shows it as
        // the key column. The key itself belongs to the accelerators.
        QAction* action = menu->addAction(QString::fromStdString(item.text));
        BindCommand(action, item.id);
        action->setStatusTip(CommandPrompt(item.id));
    }
}

// Looks at this level only; a pop-up inside is checked when it opens itself.
bool QtMenuBar::HasDynamicItem(const std::vector<MenuItem>& items) const
{
    return std::any_of(items.begin(), items.end(),
                       [this](const MenuItem& item) { return m_Dynamic.count(item.id) != 0; });
}

void QtMenuBar::OnAboutToShow(QMenu* menu)
{
    const auto source = m_Sources.find(menu);
    if (source != m_Sources.end() && HasDynamicItem(source->second)) {
        // actions() returns a copy of the list, so removing actions does not disturb the loop. A
        // pop-up's entry is owned by its QMenu, so the menu is deleted and the entry goes with it;
        // other actions are deleted only if this menu owns them.
        for (QAction* action : menu->actions()) {
            menu->removeAction(action);
            if (QMenu* sub = action->menu())
                sub->deleteLater();
            else if (action->parent() == menu)
                action->deleteLater();
        }
        FillMenu(menu, source->second);
    }
    // This has to follow the refill, as freshly added actions do not have their state from the
    // chain yet.
    UpdateMenuItems(menu, m_Root);
}

void QtMenuBar::SetAccelerators(const AcceleratorTable& table)
{
    for (QAction* old : m_Accelerators) {
        // Deletion is deferred, so the old action is taken off the window at once; otherwise its
        // shortcut could clash with a new one on the same key.
        m_Window->removeAction(old);
        old->deleteLater();
    }
    m_Accelerators.clear();
    for (const Accelerator& accelerator : table) {
        auto* action = new QAction(m_Window);
        action->setShortcut(QKeySequence(QString::fromStdString(accelerator.key)));
        action->setShortcutContext(Qt::WindowShortcut);
        BindCommand(action, accelerator.id);
        action->setEnabled(m_Enabled);
        // A shortcut works only once its action is on a widget; being the window's child is not
        // enough.
        m_Window->addAction(action);
        m_Accelerators.push_back(action);
    }
}

void QtMenuBar::BindCommand(QAction* action, UINT id)
{
    action->setProperty(kCommandProperty, id);
    // The action is also the connection's context, so the connection ends when the action is
    // deleted.
    QObject::connect(action, &QAction::triggered, action, [this, id] { RunCommand(id); });
}

void QtMenuBar::RunCommand(UINT id)
{
    ExecuteCommandReportingErrors(m_Root, id);
}

void QtMenuBar::SetDynamicItems(UINT placeholderId, std::function<std::vector<MenuItem>()> provider)
{
    m_Dynamic[placeholderId] = std::move(provider);
}

void QtMenuBar::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    for (QMenu* menu : m_TopLevel)
        menu->menuAction()->setEnabled(enabled);
    // Actions with a menu were handled by the loop above; this one reaches the commands placed
    // directly on the bar, which are not kept in a list of their own.
    for (QAction* action : GetMenuBar()->actions())
        if (!action->menu())
            action->setEnabled(enabled);
    for (QAction* action : m_Accelerators)
        action->setEnabled(enabled);
    GetMenuBar()->update();
}

} // namespace ui
