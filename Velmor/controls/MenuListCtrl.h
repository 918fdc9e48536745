#pragma once
// The menu list: a flat box that shows the chosen item's text and, when
// clicked, lists every item in a popup menu with the chosen one checked.
// Items are pairs of an integer key and a text, in insertion order; lookups
// find the first item with a key.
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class CMenuListCtrl;

// The one code the list tells: the user picked an item from the menu.
inline constexpr std::int32_t MLN_SELCHANGE = 1;

class IMenuListNotifySink
{
public:
    virtual void OnMenuListNotify(CMenuListCtrl& list, std::int32_t id, std::int32_t code) = 0;

protected:
    ~IMenuListNotifySink() = default;
};

// One entry of the choice menu.
struct MenuListEntry
{
    std::string text;
    bool checked = false;
};

class CMenuListCtrl : public QWidget
{
public:
    explicit CMenuListCtrl(QWidget* parent = nullptr, std::int32_t id = 0);

    std::int32_t GetDlgCtrlID() const { return m_nID; }
    void SetNotifySink(IMenuListNotifySink* sink) { m_pSink = sink; }

    void AddItem(std::int32_t key, const std::string& text, bool select = false);
    void RemoveAllItems();
    // -1 when nothing is selected.
    std::int32_t GetSelectedKey() const;
    // -1 clears; an absent key keeps the selection.
    void SelectKey(std::int32_t key);
    // "" for an absent key.
    std::string GetItemText(std::int32_t key) const;
    std::int32_t GetCount() const { return std::int32_t(m_Items.size()); }

    // Shows the choice menu, as a click does.
    void ShowChoiceMenu();

    // The height of a line edit; the width of the longest item's text.
    QSize sizeHint() const override;
    // The height of a line edit; the width of a few characters.
    QSize minimumSizeHint() const override;

protected:
    // Tracks the menu at the screen point; the chosen entry's index, -1 for none.
    virtual int TrackMenu(const std::vector<MenuListEntry>& entries, QPoint at);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Item
    {
        std::int32_t key;
        std::string text;
    };
    std::int32_t FindKey(std::int32_t key) const;
    // A line edit's size around text this wide.
    QSize SizeAround(int textWidth) const;

    std::int32_t m_nID;
    IMenuListNotifySink* m_pSink = nullptr;
    std::vector<Item> m_Items;
    std::int32_t m_nSelected = -1; // index of the selected item
};
