#pragma once
// The pick list: a scrolling single-selection list of text items, each with
// a value and a greyed flag, and separator lines. It serves as the grid's
// drop-down choice list (popup mode: the selection follows the pointer and a
// click does not activate the window) and as an ordinary list in a view. An
// optional size grip in the bottom-right corner lets the user resize it.
#include "platform/com/Variant.h"

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QScrollBar;
class CPickListCtrl;

// Style bits of the pick list.
enum PickListStyle : std::uint32_t
{
    PLS_POPUP = 0x0001,    // the selection follows the pointer; clicks never activate
    PLS_SIZEGRIP = 0x0002, // a grip in the bottom-right corner resizes the window
};

// The codes the list tells its sink.
enum PickListNotification : std::int32_t
{
    PLN_SELCHANGE = 1, // SetSelection chose another item
    PLN_CLICK = -2,    // an item was clicked (after it was selected)
    PLN_DBLCLK = -3,   // the selected item was double-clicked
    PLN_SETFOCUS = -7,
    PLN_KILLFOCUS = -8,
};

class IPickListNotifySink
{
public:
    virtual void OnPickListNotify(CPickListCtrl& list, std::int32_t id, std::int32_t code) = 0;

protected:
    ~IPickListNotifySink() = default;
};

// Items a list shows without a copy of its own: read as they are drawn, so
// that a list of a season's size (everyone a typed letter finds) is filled
// at once. None is a separator; none has a value.
class IPickListItems
{
public:
    virtual ~IPickListItems() = default;
    virtual std::size_t GetCount() const = 0;
    virtual std::string_view GetText(std::size_t index) const = 0;
    virtual bool IsGreyed(std::size_t index) const = 0;
};

class CPickListCtrl : public QWidget
{
public:
    CPickListCtrl(QWidget* parent, std::uint32_t style = 0, std::int32_t id = 0,
                  Qt::WindowFlags flags = {});
    ~CPickListCtrl() override;

    // Where notifications go; null: the parent widget when it is a sink.
    void SetNotifySink(IPickListNotifySink* sink) { m_pSink = sink; }
    std::int32_t GetDlgCtrlID() const { return m_nID; }
    std::uint32_t GetStyle() const { return m_nStyle; }

    // A null text makes a separator. With select the item becomes the
    // selected one, without a notification. The new item's index.
    std::int32_t AddItem(const char* text, bool greyed = false, bool select = false);
    void RemoveAllItems();
    // The list shows these items in place of its own, which it removes, no
    // item selected. RemoveAllItems removes them too; AddItem goes back to
    // items of the list's own.
    void SetItems(std::shared_ptr<const IPickListItems> items);
    // Room for that many items, for a list about to be filled.
    void Reserve(std::size_t count) { m_Items.reserve(count); }
    std::int32_t GetCount() const
    {
        return std::int32_t(m_pShared ? m_pShared->GetCount() : m_Items.size());
    }
    // -1 for none.
    std::int32_t GetSelection() const { return m_nSelected; }
    // "" outside the items.
    std::string GetItemText(std::int32_t index) const;
    bool IsSeparator(std::int32_t index) const;
    // Whether the item shows greyed; false outside the items.
    bool IsGreyed(std::int32_t index) const;
    // Ignored outside the items.
    void SetItemValue(std::int32_t index, const Variant& value);
    // An empty value outside the items.
    const Variant& GetItemValue(std::int32_t index) const;
    // Selects the item (separators too) and tells the sink; nothing for an
    // index outside the items or the selected one.
    void SetSelection(std::int32_t index);
    // Selects the item (-1: none) without a notification.
    void SetSelectionQuietly(std::int32_t index);
    // The selected item's text, "" without one; and the length of that
    // text plus one.
    std::string GetSelectedText() const;
    std::int32_t GetSelectedTextSize() const;

    // -1: the font's line height.
    void SetRowHeight(std::int32_t height);
    std::int32_t GetRowHeight() const;
    void SetRedraw(bool on);
    std::int32_t GetVisibleRows() const;
    std::int32_t GetTopIndex() const { return m_nTop; }
    QRect GetRowRect(std::int32_t row) const;
    QRect GetItemRect(std::int32_t index) const { return GetRowRect(index - m_nTop); }
    // The index under the point, -1 for none.
    std::int32_t HitTest(QPoint point) const;
    bool IsScrollBarShown() const { return m_bBarShown; }

    // The top row becomes index, held within 0 and count - visible rows.
    void ScrollTo(std::int32_t index);
    void EnsureVisible(std::int32_t index);
    void PageUp();
    void PageDown();
    // The next (previous) item that is not a separator, without a
    // notification.
    void SelectNext();
    void SelectPrev();

    // Called on a click on an item and a double click on the selected one.
    virtual void OnItemClick(std::int32_t) {}
    virtual void OnItemDblClick(std::int32_t) {}

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;
    void Notify(std::int32_t code);

private:
    struct Item
    {
        bool separator = false;
        std::string text;
        Variant value;
        bool greyed = false;
    };

    // The first item from index on, by step, that is not a separator
    // becomes the selected one, without a notification.
    void SelectFrom(std::int32_t index, std::int32_t step);
    QRect GripRect() const;
    void UpdateScrollBar();
    void PlaceScrollBar();

    std::vector<Item> m_Items;
    std::shared_ptr<const IPickListItems> m_pShared;
    QScrollBar* m_pBar = nullptr;
    std::int32_t m_nBarWidth = 0;
    std::int32_t m_nGripWidth = 0;
    std::int32_t m_nGripHeight = 0;
    bool m_bBarShown = false;
    bool m_bRedraw = true;
    std::int32_t m_nTop = 0;
    std::int32_t m_nSelected = -1;
    mutable std::int32_t m_nRowHeight = -1;
    bool m_bResizing = false;
    QPoint m_DragStart;
    QRect m_DragRect;
    std::uint32_t m_nStyle = 0;
    std::int32_t m_nID = 0;
    IPickListNotifySink* m_pSink = nullptr;
};
