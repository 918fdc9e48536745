#pragma once
// The form pages mode's left pane: the job's groups, several of which can be
// selected; each selection goes to the frame, which shows those groups' pages.
#include "Velmor/document/TheDocument.h"
#include "Velmor/groups/ui/GroupsListCtl.h"
#include "platform/ui/CommandTarget.h"

#include <QWidget>

class CGroupFormFrame;

class CGroupFormListView : public QWidget,
                           public ui::CCmdTarget,
                           public CTheDocumentUser,
                           public CGroupsListCtlOwner
{
public:
    CGroupFormListView(CTheDocument* document, CGroupFormFrame* frame, QWidget* parent = nullptr);
    ~CGroupFormListView() override;

    CGroupsListCtl& GetList() { return *m_List; }

    void OnSelectionChanged(const GroupSelection& selection) override;
    std::int32_t OnEvent(EventSource* source, const Event& event) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Refill();

    CGroupsListCtl* m_List = nullptr;
    CGroupFormFrame* m_Frame;
};
