#pragma once
// The form pages mode's frame: the groups list on the left, the pages of the
// selected groups on the right as they will print, and the command that sets
// the selected groups' design.
#include "Velmor/document/TheDocument.h"
#include "Velmor/groups/ui/GroupsListCtl.h"
#include "Velmor/shell/ui/ChildFrame.h"

class CGroupFormImagesView;
class CGroupFormListView;
class CMySplitterWnd;

class CGroupFormFrame : public CChildFrame, public CTheDocumentUser
{
public:
    explicit CGroupFormFrame(CTheDocument* document);
    ~CGroupFormFrame() override;

    int GetModeMenuId() const override;
    // The title names the job; the groups list takes the focus.
    void OnActivateMode() override;

    // Keeps the selection and shows its groups' pages.
    void SetSelectedGroups(const GroupSelection& selection);
    const GroupSelection& GetSelectedGroups() const { return m_Selection; }

    // Sets the design of the selected groups through the group design
    // dialog.
    void OnSetGroupDesign();
    // The selected groups that the job still has, in selection order.
    std::vector<std::string> GetSelectedGroupsInJob() const;
    // The design all those groups share; empty when they differ.
    std::string GetCommonDesign() const;

    CGroupFormListView& GetListView() { return *m_List; }
    CGroupFormImagesView& GetImagesView() { return *m_Pages; }
    CMySplitterWnd& GetSplitter() { return *m_Splitter; }
    QToolBar* GetToolBar() const { return m_wndToolBar; }

    bool OnCmdMsg(UINT id, ui::CommandCode code, ui::CCmdUI* ui) override;
    // Idle time brings the tool bar's buttons up to date.
    std::int32_t OnEvent(EventSource* source, const Event& event) override;

protected:
    void SetDefaultPaneSizes(CMySplitterWnd& splitter) override;

private:
    CMySplitterWnd* m_Splitter = nullptr;
    CGroupFormListView* m_List = nullptr;
    CGroupFormImagesView* m_Pages = nullptr;
    GroupSelection m_Selection;
};
