/*
 * Paints a flat box with the selected item's text and changes the selection through a popup menu.
 * A left press leads to ShowChoiceMenu, which builds one menu entry per item, lets TrackMenu run
 * the menu, selects by the key of the chosen entry and then tells the sink. The selection is held
 * as an index into the item list, so it has to be reset together with the list. Selecting from
 * code repaints without telling the sink.
 */
#include "Velmor/controls/MenuListCtrl.h"

#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionFrame>
#include <QWheelEvent>

#include <algorithm>

CMenuListCtrl::CMenuListCtrl(QWidget* parent, std::int32_t id) : QWidget(parent), m_nID(id)
{
    setFocusPolicy(Qt::StrongFocus);
    // The attribute promises Qt that paintEvent covers every pixel, which its first fill of the
    // whole client area does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CMenuListCtrl::AddItem(std::int32_t key, const std::string& text, bool select)
{
    m_Items.push_back(Item{key, text});
    if (select)
        m_nSelected = std::int32_t(m_Items.size()) - 1;
    updateGeometry();
}

void CMenuListCtrl::RemoveAllItems()
{
    m_Items.clear();
    m_nSelected = -1;
    updateGeometry();
    update();
}

std::int32_t CMenuListCtrl::FindKey(std::int32_t key) const
{
    for (std::size_t i = 0; i < m_Items.size(); ++i)
        if (m_Items[i].key == key)
            return std::int32_t(i);
    return -1;
}

std::int32_t CMenuListCtrl::GetSelectedKey() const
{
    return m_nSelected < 0 ? -1 : m_Items[std::size_t(m_nSelected)].key;
}

void CMenuListCtrl::SelectKey(std::int32_t key)
{
    if (key == -1) {
        m_nSelected = -1;
        update();
    }
    const std::int32_t found = FindKey(key);
    if (found >= 0) {
        m_nSelected = found;
        update();
    }
}

std::string CMenuListCtrl::GetItemText(std::int32_t key) const
{
    const std::int32_t found = FindKey(key);
    return found < 0 ? std::string() : m_Items[std::size_t(found)].text;
}

QSize CMenuListCtrl::SizeAround(int textWidth) const
{
    // As a line edit measures itself: one line of text with its margins,
    // in the style's frame.
    const QFontMetrics metrics = fontMetrics();
    QStyleOptionFrame option;
    option.initFrom(this);
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    // Two pixels of margin left and right, one above and below. A text 60 wide in a font 12 high
    // gives 64 by 16, because the height counts as at least 14.
    const QSize text(textWidth + 2 * 2, std::max(metrics.height(), 14) + 2 * 1);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, this);
}

QSize CMenuListCtrl::sizeHint() const
{
    int width = fontMetrics().horizontalAdvance(QLatin1Char('x')) * 12;
    for (const Item& item : m_Items)
        width = std::max(width, fontMetrics().horizontalAdvance(QString::fromStdString(item.text)));
    return SizeAround(width);
}

QSize CMenuListCtrl::minimumSizeHint() const
{
    return SizeAround(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 4);
}

int CMenuListCtrl::TrackMenu(const std::vector<MenuListEntry>& entries, QPoint at)
{
    QMenu menu(this);
    std::vector<QAction*> actions;
    for (const MenuListEntry& entry : entries) {
        QAction* action = menu.addAction(QString::fromStdString(entry.text));
        // setChecked has no effect on an action that is not checkable, so this comes first.
        action->setCheckable(entry.checked);
        action->setChecked(entry.checked);
        actions.push_back(action);
    }
    // exec blocks until the menu closes and returns null when it is dismissed; null matches none
    // of the actions, which gives -1.
    QAction* chosen = menu.exec(at);
    for (std::size_t i = 0; i < actions.size(); ++i)
        if (actions[i] == chosen)
            return int(i);
    return -1;
}

void CMenuListCtrl::ShowChoiceMenu()
{
    // With a single item that is already selected there is nothing to choose.
    if (m_Items.size() == 1 && m_nSelected == 0)
        return;
    std::vector<MenuListEntry> entries;
    for (std::size_t i = 0; i < m_Items.size(); ++i)
        entries.push_back(MenuListEntry{m_Items[i].text, std::int32_t(i) == m_nSelected});
    const int chosen = TrackMenu(entries, mapToGlobal(QPoint(1, 1)));
    if (chosen < 0 || chosen >= int(m_Items.size()))
        return;
    // The menu chose an item: its key selects (the first item with that key).
    SelectKey(m_Items[std::size_t(chosen)].key);
    // The sink is told after the selection has changed, also when the user picks the item that was
    // selected before. Without a set sink the parent widget serves, if it implements the
    // interface.
    IMenuListNotifySink* sink = m_pSink;
    if (!sink)
        sink = dynamic_cast<IMenuListNotifySink*>(parentWidget());
    if (sink)
        sink->OnMenuListNotify(*this, m_nID, MLN_SELCHANGE);
}

void CMenuListCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    painter.fillRect(client, QColor(0x40, 0x40, 0x40));
    // Leaves a dark border of one pixel at the left and top and two at the right and bottom: a box
    // 100 wide gets an inner area from 1 to 97.
    const QRect inner = client.adjusted(1, 1, -2, -2);
    painter.fillRect(inner, isEnabled() ? QColor(Qt::white) : QColor(0xC2, 0xC2, 0xC2));
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = inner;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
    if (m_nSelected >= 0) {
        painter.setPen(Qt::black);
        painter.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine,
                         QString::fromStdString(m_Items[std::size_t(m_nSelected)].text));
    }
}

void CMenuListCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        ShowChoiceMenu();
}

void CMenuListCtrl::keyPressEvent(QKeyEvent* event)
{
    // An accepted key event does not travel on to the parent widget.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CMenuListCtrl::wheelEvent(QWheelEvent* event)
{
    // Swallowed, so that the wheel over the box neither changes the choice nor scrolls a parent.
    event->accept();
}

void CMenuListCtrl::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void CMenuListCtrl::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void CMenuListCtrl::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The fill colour depends on the enabled state.
    if (event->type() == QEvent::EnabledChange)
        update();
}
