/*
 * Hosts one mode inside the main window: it switches the frame on and off, passes commands on,
 * builds tool bars and carries the layout from one run to the next. Bars have to exist before
 * RestoreLayout, since Qt matches saved bar state to them by object name. A tool bar button starts
 * its command at CommandRoot, and a command that arrives at OnCmdMsg tries the frame's own map
 * before the added targets.
 */
#include "Velmor/shell/ui/ChildFrame.h"

#include "platform/ui/ui/QtMenus.h"

#include "ErrorReporters.h"
#include "Velmor/shell/ui/MySplitterWnd.h"
#include "Velmor/subjects/SubjectsStrings.h"
#include "platform/registry/Profile.h"
#include "platform/ui/StringTable.h"

#include <QAction>
#include <QToolBar>

#include <algorithm>

CChildFrame::CChildFrame()
{
    // A mode frame is never a window of its own, and stays hidden until its
    // mode becomes active.
    setWindowFlags(Qt::Widget);
    setAutoFillBackground(false);
    hide();
}

CChildFrame::~CChildFrame()
{
    // Child widgets still exist here, as the QWidget base deletes them after this body. A splitter
    // held as a member of a derived class would be gone already.
    SaveLayout();
}

void CChildFrame::RestoreLayout(const char* barsSection, std::initializer_list<KeptPanes> splitters)
{
    // Only the pointer is kept, here and for the splitter sections, so the strings must live as
    // long as the frame. Until it is set, SaveLayout writes nothing.
    m_BarsSection = barsSection;
    std::vector<BYTE> bars;
    try {
        if (GetProfileBinary(barsSection, "State", bars) && !bars.empty())
            restoreState(
                QByteArray(reinterpret_cast<const char*>(bars.data()), qsizetype(bars.size())));
    } catch (...) {
        // A damaged bar state leaves the bars where they start.
    }
    m_KeptSplitters.clear();
    for (const KeptPanes& kept : splitters)
        m_KeptSplitters.push_back(
            {kept.splitter, kept.section, !kept.splitter->RestorePaneSizes(kept.section)});
}

void CChildFrame::SetDefaultPaneSizes(CMySplitterWnd&) {}

void CChildFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Sizes that were not kept follow the frame's first real size.
    const auto pending = [](const KeptSplitter& kept) { return kept.defaults; };
    if (std::none_of(m_KeptSplitters.begin(), m_KeptSplitters.end(), pending) || width() <= 0 ||
        height() <= 0)
        return;
    for (KeptSplitter& kept : m_KeptSplitters) {
        if (kept.defaults)
            SetDefaultPaneSizes(*kept.splitter);
        // Clearing the flag keeps later resizes from overwriting sizes the user has dragged, and
        // lets SaveLayout store them.
        kept.defaults = false;
    }
    for (const KeptSplitter& kept : m_KeptSplitters)
        kept.splitter->RecalcLayout();
}

void CChildFrame::SaveLayout()
{
    if (m_LayoutSaved || !m_BarsSection)
        return;
    // Closing and then destroying the frame calls this twice; the flag makes the state at closing
    // the one that is kept.
    m_LayoutSaved = true;
    for (const KeptSplitter& kept : m_KeptSplitters) {
        if (!kept.defaults)
            kept.splitter->SavePaneSizes(kept.section);
    }
    const QByteArray bars = saveState();
    WriteProfileBinary(m_BarsSection, "State", reinterpret_cast<const BYTE*>(bars.constData()),
                       UINT(bars.size()));
}

void CChildFrame::closeEvent(QCloseEvent* event)
{
    SaveLayout();
    QMainWindow::closeEvent(event);
}

bool CChildFrame::CreateChild(QWidget* parent, const QRect& rect, int childId)
{
    if (!parent)
        return false;
    setParent(parent, Qt::Widget);
    m_ChildId = childId;
    setGeometry(rect);
    hide();
    return true;
}

void CChildFrame::Activate()
{
    if (m_Active)
        return;
    // Set before the frame is shown and told, so a nested Activate returns at once.
    m_Active = true;
    show();
    OnActivateMode();
}

bool CChildFrame::Deactivate()
{
    if (!m_Active)
        return true;
    m_Active = false;
    hide();
    // By now the frame is hidden and inactive; a false result is passed to the caller but does not
    // bring it back.
    return OnDeactivateMode();
}

void CChildFrame::AddCommandTarget(ui::CCmdTarget* target)
{
    // The list does not own its targets: each must be removed before it is destroyed.
    if (target && std::find(m_CommandTargets.begin(), m_CommandTargets.end(), target) ==
                      m_CommandTargets.end())
        m_CommandTargets.push_back(target);
}

void CChildFrame::RemoveCommandTarget(ui::CCmdTarget* target)
{
    std::erase(m_CommandTargets, target);
}

bool CChildFrame::OfferToEveryPane(UINT id, ui::CommandCode code, ui::CCmdUI* ui,
                                   std::initializer_list<ui::CCmdTarget*> panes)
{
    if (code == ui::CommandCode::Command) {
        // Results are ignored, so one pane handling the command does not stop the others.
        for (ui::CCmdTarget* pane : panes)
            pane->OnCmdMsg(id, code, ui);
    } else if (code == ui::CommandCode::UpdateUI && ui) {
        // Each pane fills a state of its own, so a later pane cannot undo an earlier one's answer:
        // if the first enables and the second disables, the command ends up enabled. A pane that
        // does not handle the command counts as disabled.
        bool enabled = false;
        for (ui::CCmdTarget* pane : panes) {
            ui::CCmdUI state(id);
            if (pane->OnCmdMsg(id, code, &state))
                enabled = enabled || state.IsEnabled();
        }
        ui->Enable(enabled);
    }
    return true;
}

bool CChildFrame::OnCmdMsg(UINT id, ui::CommandCode code, ui::CCmdUI* ui)
{
    if (CCmdTarget::OnCmdMsg(id, code, ui))
        return true;
    // A handler may remove targets: walk a copy.
    const std::vector<ui::CCmdTarget*> targets = m_CommandTargets;
    for (ui::CCmdTarget* target : targets)
        if (target->OnCmdMsg(id, code, ui))
            return true;
    return false;
}

void CChildFrame::CreateToolBar(int barId, std::initializer_list<ToolBarButton> buttons)
{
    m_wndToolBar = AddToolBar(barId, QString::fromStdString(LoadString(IDS_CONTROL_BAR)), buttons);
}

QToolBar* CChildFrame::AddToolBar(int barId, const QString& name,
                                  const std::vector<ToolBarButton>& buttons)
{
    auto* bar = new QToolBar(name, this);
    bar->setObjectName(QString::number(barId));
    bar->setMovable(true);
    for (const ToolBarButton& button : buttons) {
        if (!button.text) {
            bar->addSeparator();
            continue;
        }
        QAction* action = bar->addAction(QString::fromLatin1(button.text));
        action->setData(int(button.id));
        ui::MarkCommandSender(action, button.id);
        // "prompt\ntip": the status text, then the tool tip.
        const std::string prompt = LoadString(button.id);
        // Without a line break neither is set, and Qt shows the button's text as the tool tip.
        if (const std::size_t cut = prompt.find('\n'); cut != std::string::npos) {
            action->setStatusTip(QString::fromStdString(prompt.substr(0, cut)));
            action->setToolTip(QString::fromStdString(prompt.substr(cut + 1)));
        }
        // Copied because button refers to an element of the caller's list, which may be gone when
        // the action is triggered.
        const UINT id = button.id;
        QObject::connect(action, &QAction::triggered, this, [this, id] {
            ExecuteCommandReportingErrors(CommandRoot(), id);
            // The command may have changed the state of any button, not just its own.
            UpdateToolBar();
        });
    }
    addToolBar(Qt::TopToolBarArea, bar);
    m_ToolBars.push_back(bar);
    return bar;
}

ui::CCmdTarget& CChildFrame::CommandRoot()
{
    // Without a parent, window() is the frame itself, hence the comparison with this.
    if (auto* root = dynamic_cast<ui::CCmdTarget*>(window()); root && root != this)
        return *root;
    return *this;
}

void CChildFrame::UpdateToolBar()
{
    for (QToolBar* bar : m_ToolBars)
        for (QAction* action : bar->actions()) {
            if (action->isSeparator())
                continue;
            ui::CCmdUI state(UINT(action->data().toInt()));
            ui::UpdateCommandUI(CommandRoot(), state);
            action->setEnabled(state.IsEnabled());
            // An action becomes checkable the first time its command reports checked, and stays
            // so. Clicking it then toggles the mark, which setChecked puts back in line with the
            // command. setChecked does not emit triggered, so the command is not run again.
            if (state.IsChecked())
                action->setCheckable(true);
            action->setChecked(state.IsChecked());
        }
}
