/*
 * Shows one curve of a look-up table as a line graph and turns mouse drags into changes of its
 * levels. A press or move is mapped from pixels to levels by LevelAt, joined to the previous point
 * by DrawStroke and written straight into the shared table object, after which a repaint reads the
 * curve back from it. The widget keeps no copy of the levels, so a table changed elsewhere shows
 * at the next repaint. Painting and mouse input both take their geometry from CurveRect, which
 * keeps the drawn line under the pointer.
 */
#include "engine/ui/LutEditorCtl.h"

#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace mzrImage {

namespace {

constexpr int kMargin = 4;

QColor CurveColour(int curve)
{
    switch (curve) {
    case LutTable::Red:
        return Qt::red;
    case LutTable::Green:
        return Qt::darkGreen;
    case LutTable::Blue:
        return Qt::blue;
    default:
        return Qt::black;
    }
}

} // namespace

CLutEditorCtl::CLutEditorCtl(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(200, 230);
    m_Curves = new QComboBox(this);
    m_Curves->addItems({QStringLiteral("Master"), QStringLiteral("Red"), QStringLiteral("Green"),
                        QStringLiteral("Blue")});
    m_Reset = new QPushButton(QStringLiteral("Reset"), this);
    // Otherwise Enter in a surrounding dialog could press Reset and lose the curves.
    m_Reset->setAutoDefault(false);
    connect(m_Curves, &QComboBox::currentIndexChanged, this, [this](int i) { SetCurve(i); });
    connect(m_Reset, &QPushButton::clicked, this, [this] { ResetTable(); });
}

void CLutEditorCtl::SetLut(ComPtr<ILut> lut)
{
    m_Lut = std::move(lut);
    // A drag begun on the previous table must not go on into the new one.
    m_Drawing = false;
    update();
}

void CLutEditorCtl::SetCurve(int curve)
{
    m_Curve = std::clamp(curve, 0, LutTable::Curves - 1);
    // m_Curve is set first: changing the box's index calls this method again, and that inner call
    // finds both equal and stops.
    if (m_Curves->currentIndex() != m_Curve)
        m_Curves->setCurrentIndex(m_Curve);
    update();
}

void CLutEditorCtl::ResetTable()
{
    if (m_Lut)
        m_Lut->Reset();
    update();
}

void CLutEditorCtl::DrawStroke(int x0, int y0, int x1, int y1)
{
    if (!m_Lut)
        return;
    const auto clampLevel = [](int v) { return std::clamp(v, 0, LutTable::Levels - 1); };
    x0 = clampLevel(x0);
    x1 = clampLevel(x1);
    y0 = clampLevel(y0);
    y1 = clampLevel(y1);
    // The ends are swapped as pairs, so a stroke to the left gives the same line as one to the
    // right.
    if (x1 < x0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    LutTable::CurveLevels levels = m_Lut->GetCurve(m_Curve);
    for (int x = x0; x <= x1; ++x) {
        // A stroke within one column takes y1, the newest position, and avoids dividing by zero.
        // From (10, 0) to (14, 10), column 11 has t = 0.25 and level 2.5, rounded to 3.
        const double t = x1 == x0 ? 1.0 : double(x - x0) / double(x1 - x0);
        levels[std::size_t(x)] = std::uint8_t(std::lround(y0 + t * (y1 - y0)));
    }
    m_Lut->SetCurve(m_Curve, levels);
    update();
}

QRect CLutEditorCtl::CurveRect() const
{
    const int top = m_Curves->height() + 2 * kMargin;
    // The largest square that fits below the controls, but at least 16 pixels.
    const int side = std::max(16, std::min(width() - 2 * kMargin, height() - top - kMargin));
    return QRect((width() - side) / 2, top, side, side);
}

// Level 0 is the bottom pixel row, 255 the top one. Points outside the square give values outside
// 0..255, which DrawStroke clamps.
QPoint CLutEditorCtl::LevelAt(const QPoint& point) const
{
    const QRect r = CurveRect();
    const int x = (point.x() - r.left()) * (LutTable::Levels - 1) / std::max(1, r.width() - 1);
    const int y = (r.bottom() - point.y()) * (LutTable::Levels - 1) / std::max(1, r.height() - 1);
    return {x, y};
}

void CLutEditorCtl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = CurveRect();
    painter.fillRect(r, isEnabled() ? Qt::white : palette().window().color());
    painter.setPen(QColor(220, 220, 220));
    for (int i = 1; i < 4; ++i) {
        painter.drawLine(r.left() + r.width() * i / 4, r.top(), r.left() + r.width() * i / 4,
                         r.bottom());
        painter.drawLine(r.left(), r.top() + r.height() * i / 4, r.right(),
                         r.top() + r.height() * i / 4);
    }
    painter.setPen(palette().dark().color());
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    if (!m_Lut)
        return;
    const LutTable::CurveLevels levels = m_Lut->GetCurve(m_Curve);
    QPolygonF line;
    for (int x = 0; x < LutTable::Levels; ++x)
        line << QPointF(r.left() + double(x) * (r.width() - 1) / (LutTable::Levels - 1),
                        r.bottom() - double(levels[std::size_t(x)]) * (r.height() - 1) /
                                         (LutTable::Levels - 1));
    // Turned on only now, so that the grid and frame stay sharp.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(CurveColour(m_Curve), 1.5));
    painter.drawPolyline(line);
}

void CLutEditorCtl::resizeEvent(QResizeEvent* event)
{
    m_Curves->move(kMargin, kMargin);
    m_Reset->move(width() - m_Reset->width() - kMargin, kMargin);
    QWidget::resizeEvent(event);
}

void CLutEditorCtl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_Lut || !CurveRect().contains(event->pos()))
        return;
    m_Drawing = true;
    m_Last = LevelAt(event->pos());
    DrawStroke(m_Last.x(), m_Last.y(), m_Last.x(), m_Last.y());
}

void CLutEditorCtl::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_Drawing)
        return;
    const QPoint now = LevelAt(event->pos());
    // Moves can skip columns; the line from the last point fills them.
    DrawStroke(m_Last.x(), m_Last.y(), now.x(), now.y());
    m_Last = now;
}

void CLutEditorCtl::mouseReleaseEvent(QMouseEvent*)
{
    m_Drawing = false;
}

void CLutEditorCtl::changeEvent(QEvent* event)
{
    // The background colour depends on the enabled state.
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace mzrImage
