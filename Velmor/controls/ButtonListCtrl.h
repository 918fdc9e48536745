#pragma once
// The button list: a one-column, read-only grid of named entries drawn as
// large bold rows, from which the user picks one. Its notifications go to an
// owner as calls; none reach the parent.
#include "Velmor/controls/GridCtrl.h"

#include <string>

class CButtonListCtrl;

class CButtonListCtrlOwner
{
public:
    // The selected entry changed; "" when none is selected.
    virtual void OnButtonSelected(CButtonListCtrl*, const std::string&) {}
    // The left button went down on the list.
    virtual void OnClick(CButtonListCtrl*) {}
    virtual void OnDblClick(CButtonListCtrl*) {}

protected:
    ~CButtonListCtrlOwner() = default;
};

// The entries' font height and row height from the vertical dialog base unit.
struct ButtonListMetrics
{
    std::int32_t fontHeight;
    std::int32_t rowHeight;
};
ButtonListMetrics ButtonListMetricsOf(std::int32_t baseY);

class CButtonListCtrl : public CGridCtrl
{
public:
    explicit CButtonListCtrl(CButtonListCtrlOwner* owner, QWidget* parent = nullptr);

    // A new last row named name (its row data the name again); with select
    // it is selected without a notification.
    std::int32_t AddButton(const std::string& name, bool select);
    void RemoveAllButtons();

protected:
    bool OnNotifyOwner(GridNotifyInfo& info, LRESULT* result) override;

private:
    void SetUp();

    CButtonListCtrlOwner* m_pButtonOwner;
    bool m_bSetUp = false;
};
