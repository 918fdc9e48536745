/*
 * Draws the chroma-key tool bar's icons in code instead of loading pictures. ChromaKeyIcon asks
 * DrawingOf for the function that belongs to a command, and Render runs it once for each of two
 * pixel densities. The drawing functions share a 20 x 20 coordinate square, which Render scales to
 * the icon size, and are combined freely: a later shape covers an earlier one. Most set their own
 * pen and brush, so they do not depend on what was drawn before.
 */
#include "Velmor/images/ui/ChromaKeyIcons.h"

#include "Velmor/shell/ShellResources.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

const QColor kScreen(52, 170, 80);
const QColor kSkin(228, 172, 138);
const QColor kShirt(176, 44, 56);
const QColor kHair(88, 54, 30);
const QColor kInk(40, 40, 40);

// Drawing is in a 20 x 20 square.
using Draw = std::function<void(QPainter&)>;

void Person(QPainter& p, const QColor& skin, const QColor& shirt)
{
    p.setPen(Qt::NoPen);
    p.setBrush(shirt);
    // The shirt runs down to y 26, beyond the square; View's clip cuts it off at the lower edge.
    p.drawEllipse(QRectF(2.5, 13, 15, 13));
    p.setBrush(skin);
    p.drawEllipse(QRectF(6.5, 2.5, 7, 9));
}

void Checker(QPainter& p, const QRectF& area)
{
    p.fillRect(area, QColor(250, 250, 250));
    // Five by five cells, dark where x + y is odd, so the corners stay light. An area 20 wide gets
    // cells 4 wide.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            if ((x + y) % 2)
                p.fillRect(QRectF(area.left() + x * area.width() / 5,
                                  area.top() + y * area.height() / 5, area.width() / 5,
                                  area.height() / 5),
                           QColor(175, 175, 175));
}

void Border(QPainter& p)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::NoBrush);
    // The pen is centred on the line: at 0.5 it covers 0 to 1 and at 19.5 it covers 19 to 20, so
    // the frame is sharp and stays inside the square.
    p.drawRect(QRectF(0.5, 0.5, 19, 19));
}

// A view of the portrait: its ground, then the person, then a frame.
Draw View(std::function<void(QPainter&)> ground, QColor skin = kSkin, QColor shirt = kShirt)
{
    // Everything is captured by copy, because the returned function runs after View's arguments
    // are gone. restore ends the clip before the frame is drawn.
    return [=](QPainter& p) {
        p.save();
        p.setClipRect(QRectF(0, 0, 20, 20));
        ground(p);
        Person(p, skin, shirt);
        p.restore();
        Border(p);
    };
}

void Dropper(QPainter& p)
{
    p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 4), QPointF(8, 12));
    p.setPen(QPen(QColor(200, 220, 240), 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 12), QPointF(4, 16));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(16.5, 3.5), 2.5, 2.5);
}

void Broom(QPainter& p, const QColor& bristles)
{
    p.setPen(QPen(QColor(130, 80, 40), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(17, 2), QPointF(11, 10));
    // The head is drawn after the handle and covers its round end.
    QPolygonF head;
    head << QPointF(9, 9) << QPointF(13, 12) << QPointF(8, 19) << QPointF(2, 15);
    p.setPen(QPen(kInk, 1));
    p.setBrush(bristles);
    p.drawPolygon(head);
}

void Sponge(QPainter& p, const QColor& colour)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(2.5, 9.5, 15, 8), 2, 2);
    p.setPen(Qt::NoPen);
    // darker(150) divides the brightness by 1.5, so the pores suit whichever sponge colour is
    // passed.
    p.setBrush(colour.darker(150));
    for (const QPointF at : {QPointF(6, 12), QPointF(10, 15), QPointF(14, 12), QPointF(7, 15.5)})
        p.drawEllipse(at, 1, 1);
}

// The tip lies size above the point at, and the round part is a circle of radius 0.6 size centred
// 0.3 size below it. With at (5, 8) and size 5 the drop spans x 2 to 8 and y 3 to 12.5.
void Drop(QPainter& p, const QPointF& at, double size, const QColor& colour)
{
    QPainterPath path;
    path.moveTo(at.x(), at.y() - size);
    path.cubicTo(at.x() + size * 0.2, at.y() - size * 0.4, at.x() + size * 0.6, at.y(),
                 at.x() + size * 0.6, at.y() + size * 0.3);
    // The arc starts at the circle's right end, where the first curve stopped, and runs clockwise
    // under the drop to the left end. Another start angle would add a straight joining line.
    path.arcTo(QRectF(at.x() - size * 0.6, at.y() - size * 0.3, size * 1.2, size * 1.2), 0, -180);
    path.cubicTo(at.x() - size * 0.6, at.y(), at.x() - size * 0.2, at.y() - size * 0.4, at.x(),
                 at.y() - size);
    p.setPen(QPen(kInk, 1));
    p.setBrush(colour);
    p.drawPath(path);
}

// Half black, half white: the matte.
void MatteDisc(QPainter& p, const QRectF& area)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock: 90 to 270
    // degrees is the left half, in white, and the next pie fills the right half in black.
    p.drawPie(area, 90 * 16, 180 * 16);
    p.setBrush(Qt::black);
    p.drawPie(area, 270 * 16, 180 * 16);
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(area);
}

// Fine strands of hair over a head.
void Strands(QPainter& p, const QRectF& head)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kSkin);
    p.drawEllipse(head);
    p.setPen(QPen(kHair, 1));
    p.setBrush(Qt::NoBrush);
    const double cx = head.center().x(), top = head.top();
    // Five strands fan out from the head and lean right. For a head centred on x 10 the outer ones
    // go from 7 to 4 and from 13 to 18. The tips end 4 above the head's top, so a caller must
    // leave that much room.
    for (int i = -2; i <= 2; ++i) {
        QPainterPath strand;
        strand.moveTo(cx + i * 1.5, top + 2);
        strand.quadTo(cx + i * 3.0, top - 2, cx + i * 3.5 + 1, top - 4);
        p.drawPath(strand);
    }
}

// A plus or minus in the lower right corner.
void Sign(QPainter& p, bool plus)
{
    p.setPen(Qt::NoPen);
    // The nearly opaque white disc keeps the sign readable over the drawing beneath it. Disc and
    // sign share the centre (15, 15), so Sign must be called last.
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawEllipse(QRectF(10.5, 10.5, 9, 9));
    // Flat caps keep the arms exactly 6 long; round ones would lengthen them by the pen's width.
    p.setPen(QPen(QColor(20, 60, 160), 2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(12, 15), QPointF(18, 15));
    if (plus)
        p.drawLine(QPointF(15, 12), QPointF(15, 18));
}

void Wand(QPainter& p)
{
    p.setPen(QPen(kInk, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3, 17), QPointF(12, 8));
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(11, 9), QPointF(12, 8));
    p.setPen(QPen(QColor(235, 170, 0), 1.5, Qt::SolidLine, Qt::RoundCap));
    const QPointF star(15.5, 4.5);
    // Each offset draws a full line through the centre, so four offsets give eight rays. The
    // diagonal 2.4 makes a ray about 3.4 long, close to the straight rays' 3.5.
    for (const QPointF d :
         {QPointF(0, 3.5), QPointF(3.5, 0), QPointF(2.4, 2.4), QPointF(2.4, -2.4)})
        p.drawLine(star - d, star + d);
}

void Shield(QPainter& p)
{
    QPolygonF shield;
    shield << QPointF(10, 1.5) << QPointF(17, 4) << QPointF(16, 12) << QPointF(10, 18.5)
           << QPointF(4, 12) << QPointF(3, 4);
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(40, 100, 200));
    p.drawPolygon(shield);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF() << QPointF(6.5, 9.5) << QPointF(9, 12.5) << QPointF(13.5, 6.5));
}

void Bin(QPainter& p)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(160, 160, 160));
    QPolygonF body;
    body << QPointF(4.5, 6.5) << QPointF(15.5, 6.5) << QPointF(14, 18.5) << QPointF(6, 18.5);
    p.drawPolygon(body);
    // The lid's lower edge is at y 6.5, the body's top, and the grip's is at y 4, the lid's top,
    // so the parts join without a gap.
    p.drawRect(QRectF(3.5, 4, 13, 2.5));
    p.drawRect(QRectF(8, 2, 4, 2));
    for (const double x : {8.0, 10.0, 12.0})
        p.drawLine(QPointF(x, 9), QPointF(x, 16.5));
}

void Sliders(QPainter& p)
{
    for (int i = 0; i < 3; ++i) {
        // The tracks lie at y 4.5, 10 and 15.5. The knobs are 5 high, which leaves 0.5 between
        // neighbouring rows.
        const double y = 4.5 + 5.5 * i;
        p.setPen(QPen(kInk, 1.5));
        p.drawLine(QPointF(2, y), QPointF(18, y));
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(40, 100, 200));
        const double x = (i == 0) ? 6 : (i == 1) ? 13 : 9;
        p.drawRect(QRectF(x - 1.5, y - 2.5, 3, 5));
    }
}

// A picture and an arrow to two more: the key given to other images.
void ApplyToOthers(QPainter& p)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(kScreen);
    p.drawRect(QRectF(1.5, 2.5, 7, 9));
    p.setBrush(QColor(250, 250, 250));
    p.drawRect(QRectF(13.5, 1.5, 5, 7));
    p.drawRect(QRectF(13.5, 11.5, 5, 7));
    p.setPen(QPen(QColor(20, 60, 160), 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9, 7), QPointF(12, 5));
    p.drawLine(QPointF(9, 7), QPointF(12, 15));
}

void ResetArrow(QPainter& p)
{
    p.setPen(QPen(QColor(20, 60, 160), 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // From 100 degrees counter-clockwise through 290 to 30 degrees, leaving a gap of 70 at the
    // upper right. The triangle is laid over the ring beside the arc's start.
    p.drawArc(QRectF(3.5, 3.5, 13, 13), 100 * 16, 290 * 16);
    QPolygonF head;
    head << QPointF(4, 2) << QPointF(10.5, 3.5) << QPointF(5.5, 8.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 60, 160));
    p.drawPolygon(head);
}

// Picks the drawing for a command. An identifier without one gives an empty function, which the
// caller must test before using it.
Draw DrawingOf(UINT id)
{
    switch (id) {
    case ID_CHROMA_VIEW_UNKEYED:
        return View([](QPainter& p) { p.fillRect(QRectF(0, 0, 20, 20), kScreen); });
    case ID_CHROMA_VIEW_MATTE:
        // White for both skin and shirt turns the person into a plain silhouette on black.
        return View([](QPainter& p) { p.fillRect(QRectF(0, 0, 20, 20), Qt::black); }, Qt::white,
                    Qt::white);
    case ID_CHROMA_VIEW_KEYED:
        return View([](QPainter& p) { Checker(p, QRectF(0, 0, 20, 20)); });
    case ID_CHROMA_VIEW_ON_BACKGROUND:
        return View([](QPainter& p) {
            QLinearGradient sky(0, 0, 0, 20);
            sky.setColorAt(0, QColor(70, 140, 230));
            sky.setColorAt(1, QColor(250, 200, 120));
            p.fillRect(QRectF(0, 0, 20, 20), sky);
        });
    case ID_CHROMA_AUTO_COMPUTE:
        return Wand;
    case ID_CHROMA_SELECT_BACKGROUND:
        return [](QPainter& p) {
            p.fillRect(QRectF(1, 9, 11, 10), kScreen);
            Dropper(p);
        };
    case ID_CHROMA_CLEAN_BACKGROUND:
        return [](QPainter& p) {
            p.fillRect(QRectF(1, 1, 12, 18), kScreen);
            // A grey speck left on the screen colour; the foreground icon below reverses this with
            // a speck of screen colour on skin.
            p.fillRect(QRectF(4, 4, 2, 2), QColor(120, 120, 120));
            Broom(p, QColor(240, 210, 90));
        };
    case ID_CHROMA_CLEAN_FOREGROUND:
        return [](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(kSkin);
            p.drawEllipse(QRectF(1, 1, 12, 14));
            p.fillRect(QRectF(5, 6, 2, 2), kScreen);
            Broom(p, QColor(240, 210, 90));
        };
    case ID_CHROMA_PROTECT_AREA:
        return Shield;
    case ID_CHROMA_GARBAGE_AREA:
        return Bin;
    case ID_CHROMA_SPILL_SPONGE:
        return [](QPainter& p) {
            Drop(p, QPointF(6, 4.5), 4, kScreen);
            Drop(p, QPointF(13, 3.5), 3, kScreen);
            Sponge(p, QColor(245, 215, 70));
        };
    case ID_CHROMA_MATTE_SPONGE:
        return [](QPainter& p) {
            MatteDisc(p, QRectF(6, 0.5, 8, 8));
            Sponge(p, QColor(150, 190, 235));
        };
    case ID_CHROMA_MAKE_TRANSPARENT:
        return [](QPainter& p) {
            Checker(p, QRectF(0, 0, 20, 20));
            p.setPen(QPen(kInk, 1, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            // The same ellipses as in Person. There is no clip here, so only the upper half of the
            // shirt is drawn, ending at y 19.5.
            p.drawEllipse(QRectF(6.5, 2.5, 7, 9));
            p.drawArc(QRectF(2.5, 13, 15, 13), 0, 180 * 16);
            Border(p);
        };
    case ID_CHROMA_RESTORE_DETAIL:
        return [](QPainter& p) {
            Strands(p, QRectF(5, 7, 10, 12));
            p.setPen(QPen(QColor(20, 60, 160), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(1.5, 10.5, 6, 6));
        };
    case ID_CHROMA_FINE_TUNE:
        return Sliders;
    case ID_CHROMA_SPILL_REPLACE:
        return [](QPainter& p) {
            Drop(p, QPointF(5, 8), 5, kScreen);
            Drop(p, QPointF(15, 12), 5, QColor(200, 200, 200));
            p.setPen(QPen(QColor(20, 60, 160), 1.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(8, 3), QPointF(14, 3));
            p.drawLine(QPointF(14, 3), QPointF(12, 1.5));
            p.drawLine(QPointF(14, 3), QPointF(12, 4.5));
        };
    case ID_CHROMA_SPILL_MINUS:
    case ID_CHROMA_SPILL_PLUS:
        // Both commands share a drawing. The comparison is made now and its result stored in the
        // function, since id is gone when it runs.
        return [plus = id == ID_CHROMA_SPILL_PLUS](QPainter& p) {
            Drop(p, QPointF(8, 9), 7, kScreen);
            Sign(p, plus);
        };
    case ID_CHROMA_MATTE_MINUS:
    case ID_CHROMA_MATTE_PLUS:
        return [plus = id == ID_CHROMA_MATTE_PLUS](QPainter& p) {
            MatteDisc(p, QRectF(1.5, 1.5, 13, 13));
            Sign(p, plus);
        };
    case ID_CHROMA_DETAIL_MINUS:
    case ID_CHROMA_DETAIL_PLUS:
        return [plus = id == ID_CHROMA_DETAIL_PLUS](QPainter& p) {
            Strands(p, QRectF(2, 6, 11, 13));
            Sign(p, plus);
        };
    case IDC_CHROMA_RESET:
        return ResetArrow;
    case IDC_CHROMA_APPLY_MENU:
        return ApplyToOthers;
    default:
        return {};
    }
}

QPixmap Render(const Draw& draw, int scale)
{
    QPixmap pixmap(kChromaKeyIconSize * scale, kChromaKeyIconSize * scale);
    // With the ratio set before the painter opens, the painter works in logical units, so the
    // scaling below is the same for both densities. For an icon size of 30 the factor would be
    // 1.5, and at scale 2 the map would have 60 x 60 pixels.
    pixmap.setDevicePixelRatio(scale);
    // A new pixmap's content is undefined, so it must be cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kChromaKeyIconSize / 20.0, kChromaKeyIconSize / 20.0);
    draw(p);
    return pixmap;
}

} // namespace

QIcon ChromaKeyIcon(UINT id)
{
    const Draw draw = DrawingOf(id);
    // Calling an empty std::function throws, so an unknown identifier gets a null icon here.
    if (!draw)
        return {};
    QIcon icon;
    icon.addPixmap(Render(draw, 1));
    // The second, double-density pixmap lets QIcon stay sharp on high-resolution screens instead
    // of enlarging the first.
    icon.addPixmap(Render(draw, 2));
    return icon;
}
