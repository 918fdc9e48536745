/*
 * The layout works from a snapshot: the first resize records the children's geometry, and later
 * ones compute from that record and the design size, not from the current geometry, so repeated
 * resizes add up no drift. The number exchange shares no state with it.
 */
#include "Velmor/controls/FormLayout.h"

#include "platform/ui/StringTable.h"

#include <QLineEdit>
#include <QPainter>
#include <QWidget>

#include <sstream>
#include <string>

const StringTableRegistration kFormLayoutStrings{
    {IDS_ENLARGE_TO_VIEW, "Enlarge to view contents."},
};

void DdxUnsignedText(QLineEdit* edit, bool save, std::uint32_t& value, std::uint32_t defaultValue,
                     bool blankDefault)
{
    if (save) {
        value = defaultValue;
        // The classic locale: stored numbers never follow the user's.
        std::istringstream in(edit->text().toStdString());
        in.imbue(std::locale::classic());
        // Reading 64 bits lets the range test catch what 32 cannot hold: 4294967296, or "-1",
        // which wraps to a huge value, leaves the default set above.
        std::uint64_t read = 0;
        if (in >> read && read <= 0xFFFFFFFFu)
            value = std::uint32_t(read);
        return;
    }
    if (blankDefault && value == defaultValue) {
        edit->setText(QString());
        return;
    }
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    edit->setText(QString::fromStdString(out.str()));
}

CFormLayout::CFormLayout(QWidget* view, QSize designSize) : m_pView(view), m_Design(designSize) {}

bool CFormLayout::CaptureLayout()
{
    if (m_bCaptured)
        return false;
    // Child windows such as dialogs are placed in screen coordinates, so they are left out.
    for (QWidget* child : m_pView->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            m_Children.emplace_back(child, child->geometry());
    m_bCaptured = true;
    return true;
}

QSize CFormLayout::MinimumSize() const
{
    return QSize(m_Design.width(), int(m_Design.height() * 0.75));
}

void CFormLayout::ArrangeLayout()
{
    if (!m_bCaptured)
        return;
    const QSize minimum = MinimumSize();
    const QRect client = m_pView->rect();
    m_bTooSmall = client.width() < minimum.width() || client.height() < minimum.height();
    // Disabled children keep their visibility here, but are still stretched below.
    for (const auto& [child, rect] : m_Children)
        if (child && child->isEnabled())
            child->setVisible(!m_bTooSmall);
    if (m_bTooSmall)
        return;
    // With a 400 by 300 design and a 500 by 240 view, dx is 100 and dy is -60: a 200 by 100 child
    // becomes 300 by 40, its top left corner unmoved.
    const int dx = client.width() - m_Design.width();
    const int dy = client.height() - m_Design.height();
    for (const auto& [child, rect] : m_Children)
        if (child)
            child->setGeometry(rect.left(), rect.top(), rect.width() + dx, rect.height() + dy);
}

void CFormLayout::OnSize()
{
    if (!CaptureLayout())
        ArrangeLayout();
    m_pView->update();
}

void CFormLayout::DrawMessage(QPainter& painter) const
{
    if (!m_bCaptured)
        return;
    painter.drawText(m_pView->rect(), Qt::AlignCenter | Qt::TextSingleLine,
                     QString::fromStdString(LoadString(IDS_ENLARGE_TO_VIEW)));
}
