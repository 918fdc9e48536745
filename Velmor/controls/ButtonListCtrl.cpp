/*
 * Sets up a grid as a pick list and turns its notifications into calls on an owner. AddButton
 * stores each name twice, as the cell's text and as the row's data, and OnNotifyOwner reads the
 * data back when the selected row changes. The owner may be null, and then the notifications are
 * just swallowed.
 */
#include "Velmor/controls/ButtonListCtrl.h"

#include "platform/com/VariantChangeType.h"
#include "platform/ui/ui/DialogBaseUnits.h"

#include <QApplication>

ButtonListMetrics ButtonListMetricsOf(std::int32_t baseY)
{
    // Both results are cut to whole numbers: a base of 16 gives a font height of 15 and a row
    // height of 22, and 13 gives 12 and 17.
    return ButtonListMetrics{std::int32_t(baseY * 7.5 / 8), std::int32_t(baseY * 11.0 / 8)};
}

CButtonListCtrl::CButtonListCtrl(CButtonListCtrlOwner* owner, QWidget* parent)
    : CGridCtrl(parent), m_pButtonOwner(owner)
{
    SetUp();
}

void CButtonListCtrl::SetUp()
{
    if (m_bSetUp)
        return;
    SetEditable(false);
    SetListMode(true);
    SetSingleSelection(true);
    SetGridLines(1);
    SetNoFocusLook(true);
    SetColumnCount(1);
    SetStretchColumn(0);
    const ButtonListMetrics metrics =
        ButtonListMetricsOf(DialogBaseUnits(QApplication::font()).height());
    // The column template carries only format and font, the two fields named in the mask; the text
    // comes from each row.
    GridItem item;
    item.mask = GIM_FORMAT | GIM_FONT;
    item.format = DT_VCENTER | DT_SINGLELINE;
    item.font = QApplication::font();
    item.font.setPixelSize(metrics.fontHeight);
    item.font.setBold(true);
    SetColumnTemplate(0, item);
    SetDefaultRowHeight(metrics.rowHeight);
    m_bSetUp = true;
}

std::int32_t CButtonListCtrl::AddButton(const std::string& name, bool select)
{
    const std::int32_t row = InsertRow(name.c_str(), -1);
    SetRowData(row, Variant::FromString(name));
    if (select)
        SetRowSelected(row, true);
    return row;
}

void CButtonListCtrl::RemoveAllButtons()
{
    DeleteNonFixedRows();
}

bool CButtonListCtrl::OnNotifyOwner(GridNotifyInfo& info, LRESULT* result)
{
    switch (info.code) {
    case GN_ROWCHANGED: {
        std::string name;
        // Row -1 means no selection and leaves the name empty, which is how the owner learns of
        // it.
        if (info.row != -1) {
            // Row data that has no text form (only callers that replace it
            // can make such) gives the entry's shown name instead: a raise
            // here would cross the window system's event delivery.
            Variant text;
            if (SUCCEEDED(VariantChangeType(text, GetRowData(info.row), 0, VT_BSTR)))
                name = text.bstrVal().ToUtf8();
            else
                name = GetItemText(info.row, 0);
        }
        if (m_pButtonOwner)
            m_pButtonOwner->OnButtonSelected(this, name);
        break;
    }
    case GN_CLICK:
        if (m_pButtonOwner)
            m_pButtonOwner->OnClick(this);
        break;
    case GN_DBLCLK:
        if (m_pButtonOwner)
            m_pButtonOwner->OnDblClick(this);
        break;
    default:
        break;
    }
    // The caller may pass no result. Every code, handled or not, ends with 0 and false.
    if (result)
        *result = 0;
    return false;
}
