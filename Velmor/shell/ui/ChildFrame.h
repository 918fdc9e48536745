#pragma once
// The base of the five mode frames: a frame that lives as a hidden child of
// the main window, is shown while its mode is active, routes commands through
// its own command map, and names the menu and accelerator table of its mode.
// It keeps the frame's layout (the bars and the splitters' pane sizes) in the
// settings for the next run.
#include "platform/ui/CommandTarget.h"

#include <QMainWindow>

#include <initializer_list>
#include <vector>

class CMySplitterWnd;
class QToolBar;

class CChildFrame : public QMainWindow, public ui::CCmdTarget
{
    Q_OBJECT

public:
    CChildFrame();
    ~CChildFrame() override;

    // Makes the frame a hidden child of parent over rect, with childId as
    // its id (the main frame gives each mode frame its ModeFrameId).
    bool CreateChild(QWidget* parent, const QRect& rect, int childId);
    int GetChildId() const { return m_ChildId; }

    // Shows the frame and tells it that its mode became active; nothing when
    // it is active already.
    void Activate();
    // Hides the frame and tells it that another mode became active; nothing
    // (true) when it is not active. Gives what OnDeactivateMode gives.
    bool Deactivate();
    bool IsActive() const { return m_Active; }

    // The frame has just been hidden because another mode became active.
    virtual bool OnDeactivateMode() { return true; }
    // The frame has just been shown as the active mode.
    virtual void OnActivateMode() {}
    // Resource id of the frame's menu and accelerator table; 0 for none.
    virtual int GetModeMenuId() const { return 0; }

    // The frame's panes and views, offered each command after the frame's
    // own map, in the order they were added (each is added once).
    void AddCommandTarget(ui::CCmdTarget* target);
    void RemoveCommandTarget(ui::CCmdTarget* target);
    bool OnCmdMsg(UINT id, ui::CommandCode code, ui::CCmdUI* ui) override;

    // Writes the layout that RestoreLayout read back to the same settings,
    // once: later calls do nothing. The frame does it when it is closed or
    // destroyed.
    void SaveLayout();

protected:
    // A splitter whose pane sizes are kept in a settings section of its own.
    struct KeptPanes
    {
        CMySplitterWnd* splitter;
        const char* section;
    };
    // Reads the frame's kept layout: the bars' state (the binary "State" in
    // barsSection; a damaged one leaves the bars where they are) and each
    // splitter's pane sizes. A splitter without kept sizes takes
    // SetDefaultPaneSizes at the frame's first real size; while it has not,
    // SaveLayout keeps no sizes for it (a frame never shown would store
    // empty panes).
    void RestoreLayout(const char* barsSection, std::initializer_list<KeptPanes> splitters = {});
    // Gives a splitter that had no kept sizes its first sizes for the frame's
    // size; its layout is recalculated afterwards.
    virtual void SetDefaultPaneSizes(CMySplitterWnd& splitter);

    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    // For a command that several panes handle, each in its own situation
    // (where its control has the focus): runs it in every pane, and enables
    // it when any pane would act. Always answers that it was handled.
    static bool OfferToEveryPane(UINT id, ui::CommandCode code, ui::CCmdUI* ui,
                                 std::initializer_list<ui::CCmdTarget*> panes);

    // A button of a mode's tool bar: its command and its text; a null text
    // is a separator.
    struct ToolBarButton
    {
        UINT id;
        const char* text;
    };
    // Makes the mode's tool bar at the top, with barId as the name its
    // layout is kept under. A button runs its command from CommandRoot() with
    // any failure reported; its status text and tool tip come from the
    // command's string ("prompt\ntip") where there is one.
    void CreateToolBar(int barId, std::initializer_list<ToolBarButton> buttons);
    // A further tool bar made the same way, named name, after the others.
    QToolBar* AddToolBar(int barId, const QString& name, const std::vector<ToolBarButton>& buttons);
    // The buttons of every tool bar made here take their commands' state
    // (enabled, checked).
    void UpdateToolBar();
    // Where the frame's commands start: the main window, which routes to the
    // active mode and on to the document; the frame itself when it is on
    // its own.
    ui::CCmdTarget& CommandRoot();

    // The mode's tool bar; null until CreateToolBar.
    QToolBar* m_wndToolBar = nullptr;

private:
    struct KeptSplitter
    {
        CMySplitterWnd* splitter;
        const char* section;
        bool defaults; // no sizes kept, none given yet
    };

    std::vector<QToolBar*> m_ToolBars;
    const char* m_BarsSection = nullptr;
    std::vector<KeptSplitter> m_KeptSplitters;
    bool m_LayoutSaved = false;
    std::vector<ui::CCmdTarget*> m_CommandTargets;
    bool m_Active = false;
    int m_ChildId = 0;
};
