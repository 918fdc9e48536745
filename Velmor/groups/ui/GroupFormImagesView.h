#pragma once
// The form pages mode's right pane: the pages of the selected groups, one
// per cell, each drawn from a fresh group page when its cell is painted. A
// group whose design cannot be used shows its group photo alone.
#include "Velmor/controls/OwnerCellCtl.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/groups/ui/GroupsListCtl.h"
#include "platform/ui/CommandTarget.h"

#include <QFont>
#include <QWidget>

class CGroupFormImagesView : public QWidget,
                             public ui::CCmdTarget,
                             public CTheDocumentUser,
                             public COwnerCellCtlOwner
{
public:
    // The cell control as the library makes it.
    class CGroupsCtl : public COwnerCellCtl
    {
    public:
        using COwnerCellCtl::COwnerCellCtl;
    };

    // Where the parts of a cell go, from the height of the dialog base unit.
    struct Metrics
    {
        std::int32_t margin = 0;
        std::int32_t caption = 0;
        Rect PageRect(const Rect& cell) const;
        Rect CaptionRect(const Rect& cell) const;
    };

    explicit CGroupFormImagesView(CTheDocument* document, QWidget* parent = nullptr);
    ~CGroupFormImagesView() override;

    // One cell per group of the selection, in its order.
    void SetGroups(const GroupSelection& groups);
    void ClearGroups();
    // Repaints the group's cell when it is shown.
    void RedrawGroup(const std::string& group);

    const SharedStringVector& GetGroups() const { return m_Groups.ids; }
    CGroupsCtl& GetCells() { return *m_Cells; }
    const Metrics& GetMetrics() const { return m_Metrics; }
    const QFont& GetCaptionFont() const { return m_CaptionFont; }

    // Draws one cell (index -1: an empty slot); false when it could not.
    bool OnDrawCell(COwnerCellCtl* control, QPainter* painter, std::int32_t index, const Rect& cell,
                    const Rect& clip, std::int32_t pass) override;
    void OnCellLButtonDown(COwnerCellCtl* control, std::int32_t index, const Rect& cell,
                           std::uint32_t flags, int x, int y) override;
    void OnCellLButtonDblClk(COwnerCellCtl*, std::int32_t, const Rect&, std::uint32_t, int,
                             int) override
    {
    }

    std::int32_t OnEvent(EventSource* source, const Event& event) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void DrawGroup(QPainter* dc, const std::string& group, const Rect& cell);
    void DrawPrimaryPhoto(QPainter* dc, const std::string& image, const Rect& area);

    CGroupsCtl* m_Cells = nullptr;
    QFont m_CaptionFont;
    Metrics m_Metrics;
    GroupSelection m_Groups;
};
