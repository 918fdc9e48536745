#pragma once
// A list of the job's groups, one row per group showing its folder path,
// with single or multiple selection. What the user selects goes to an owner.
#include "SharedContainer.h"
#include "Velmor/controls/GridCtrl.h"

#include <QWidget>

#include <cstdint>
#include <string>

class CTheDocument;

// The groups chosen in a multiple-selection list, in list order.
struct GroupSelection
{
    std::int32_t kind = 0;
    SharedStringVector ids;
};

class CGroupsListCtlOwner
{
public:
    // Multiple-selection lists: the selected groups changed.
    virtual void OnSelectionChanged(const GroupSelection&) {}
    // Single-selection lists: the focus row's group.
    virtual void OnGroupSelected(const std::string&) {}
    virtual void OnDblClick() {}

protected:
    ~CGroupsListCtlOwner() = default;
};

class CGroupsListCtl : public QWidget, public IGridNotifySink, public IGridCellSource
{
public:
    static constexpr std::int32_t IDC_GRID = 2720;

    CGroupsListCtl(CGroupsListCtlOwner* owner, bool multipleSelection, QWidget* parent = nullptr);
    ~CGroupsListCtl() override;

    // One row per group of the document, sorted by folder path.
    void Fill(CTheDocument& document);
    // Deletes every row.
    void Clear();
    // Makes the group's row the selected focus row without telling the
    // owner; false when no row holds the id.
    bool SelectGroup(const std::string& group);

    // The group ids of the selected rows, in row order.
    SharedStringVector GetSelectedGroups() const;
    // The group of a row; empty for a row without one.
    std::string GetRowGroup(std::int32_t row) const;
    CGridCtrl& GetGrid() { return *m_Grid; }

    LRESULT OnGridNotify(const GridNotifyInfo& info) override;
    // A row's cell, the group's folder path as the job has it now: the
    // rows hold no cells until one of them changes.
    void FillCell(const CGridModel& grid, std::int32_t row, std::int32_t column,
                  CGridCell& cell) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CGroupsListCtlOwner* m_Owner;
    bool m_Multiple;
    bool m_Updating = false;
    CGridCtrl* m_Grid = nullptr;
    // The job the rows are read from, while there are rows.
    const CTheDocument* m_Document = nullptr;
};
