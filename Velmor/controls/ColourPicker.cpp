/*
 * Draws a drop-down colour button and runs the popup of colour boxes it opens, with an optional
 * default entry above and custom entry below. A click creates the popup, whose mouse and key
 * handlers move one hot entry. SetHot passes that entry's colour to the picker for live tracking,
 * and End passes back the final or the opening colour. The picker then stores it as text or
 * background colour and notifies its sink. Key movement, the initial entry, placement and box size
 * are free functions that need no widget.
 */
#include "Velmor/controls/ColourPicker.h"

#include <QApplication>
#include <QColorDialog>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

#include <algorithm>

// The index is also the box's place in the grid, filled row by row: with 8 columns, entry 8 (dark
// red) starts the second row. Reordering moves the boxes, and the names serve as their tooltips.
const NamedColour kColourTable[kColourCount] = {
    {RGB(0, 0, 0), "Black"},
    {RGB(165, 42, 0), "Brown"},
    {RGB(0, 64, 64), "Dark Olive Green"},
    {RGB(0, 85, 0), "Dark Green"},
    {RGB(0, 0, 94), "Dark Teal"},
    {RGB(0, 0, 139), "Dark blue"},
    {RGB(75, 0, 130), "Indigo"},
    {RGB(40, 40, 40), "Dark grey"},
    {RGB(139, 0, 0), "Dark red"},
    {RGB(255, 104, 32), "Orange"},
    {RGB(139, 139, 0), "Dark yellow"},
    {RGB(0, 147, 0), "Green"},
    {RGB(56, 142, 142), "Teal"},
    {RGB(0, 0, 255), "Blue"},
    {RGB(123, 123, 192), "Blue-grey"},
    {RGB(102, 102, 102), "Grey - 40"},
    {RGB(255, 0, 0), "Red"},
    {RGB(255, 173, 91), "Light orange"},
    {RGB(50, 205, 50), "Lime"},
    {RGB(60, 179, 113), "Sea green"},
    {RGB(127, 255, 212), "Aqua"},
    {RGB(125, 158, 192), "Light blue"},
    {RGB(128, 0, 128), "Violet"},
    {RGB(127, 127, 127), "Grey - 50"},
    {RGB(255, 192, 203), "Pink"},
    {RGB(255, 215, 0), "Gold"},
    {RGB(255, 255, 0), "Yellow"},
    {RGB(0, 255, 0), "Bright green"},
    {RGB(64, 224, 208), "Turquoise"},
    {RGB(192, 255, 255), "Skyblue"},
    {RGB(72, 0, 72), "Plum"},
    {RGB(192, 192, 192), "Light grey"},
    {RGB(255, 228, 225), "Rose"},
    {RGB(210, 180, 140), "Tan"},
    {RGB(255, 255, 224), "Light yellow"},
    {RGB(152, 251, 152), "Pale green "},
    {RGB(175, 238, 238), "Pale turquoise"},
    {RGB(104, 131, 139), "Pale blue"},
    {RGB(230, 230, 250), "Lavender"},
    {RGB(255, 255, 255), "White"},
};

namespace {

// Layout, BoxRect and the Up and Down keys share this, so the drawn grid and the key steps stay in
// agreement.
constexpr std::int32_t kColumns = 8;
constexpr std::int32_t kLastBox = kColourCount - 1;
// The frame edge of the system's metrics.
constexpr std::int32_t kEdge = 2;

QColor ToQColor(COLORREF c)
{
    // Takes only the three colour bytes, so a caller must deal with kDefaultColour before
    // converting, as the picker's paintEvent does.
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The first of the entries that exists: the default and custom entries only
// with their texts.
std::int32_t FirstOf(std::initializer_list<std::int32_t> entries, bool hasDefault, bool hasCustom)
{
    for (const std::int32_t e : entries) {
        if ((e == CPE_DEFAULT && !hasDefault) || (e == CPE_CUSTOM && !hasCustom))
            continue;
        return e;
    }
    // The lists ColourPopupKeyTarget passes end with a box, which the loop accepts, so they return
    // before reaching this.
    return kLastBox;
}

} // namespace

// The entries form a ring: boxes in order, then custom, then default, then box 0 again, leaving
// out an entry that has no text. The tests rely on the special entries lying below 0, so that hot
// >= 0 means a box.
std::int32_t ColourPopupKeyTarget(std::int32_t hot, int key, bool hasDefault, bool hasCustom)
{
    const auto first = [&](std::initializer_list<std::int32_t> entries) {
        return FirstOf(entries, hasDefault, hasCustom);
    };
    switch (key) {
    case Qt::Key_Left:
        if (hot > 0)
            return hot - 1;
        // Going back from the first box, or with nothing hot yet, enters the ring from its end:
        // default, else custom, else the last box.
        if (hot == 0 || hot == CPE_NONE)
            return first({CPE_DEFAULT, CPE_CUSTOM, kLastBox});
        if (hot == CPE_DEFAULT)
            return first({CPE_CUSTOM, kLastBox});
        return kLastBox;
    case Qt::Key_Up:
        if (hot >= kColumns)
            return hot - kColumns;
        // The column is not kept when leaving the top row. Without texts, Up from box 3 goes to
        // box 39.
        if (hot >= 0 || hot == CPE_NONE)
            return first({CPE_DEFAULT, CPE_CUSTOM, kLastBox});
        if (hot == CPE_DEFAULT)
            return first({CPE_CUSTOM, kLastBox});
        return kLastBox;
    case Qt::Key_Right:
        if (hot >= 0 && hot < kLastBox)
            return hot + 1;
        if (hot == kLastBox)
            return first({CPE_CUSTOM, CPE_DEFAULT, 0});
        if (hot == CPE_CUSTOM)
            return first({CPE_DEFAULT, 0});
        return 0;
    case Qt::Key_Down:
        // With 40 boxes, Down from 31 gives 39, but from 35 it would give 43, so it leaves the
        // grid for custom, default or box 0.
        if (hot >= 0 && hot + kColumns < kColourCount)
            return hot + kColumns;
        if (hot >= 0)
            return first({CPE_CUSTOM, CPE_DEFAULT, 0});
        if (hot == CPE_CUSTOM)
            return first({CPE_DEFAULT, 0});
        return 0;
    default:
        return hot;
    }
}

// Finds the entry to mark as chosen when the popup opens. Where a colour occurs twice in the table
// the first box wins; a colour outside the table counts as custom, or as none without a custom
// text.
std::int32_t ColourPopupInitialEntry(COLORREF colour, bool hasDefault, bool hasCustom)
{
    if (colour == kDefaultColour && hasDefault)
        return CPE_DEFAULT;
    for (std::int32_t i = 0; i < kColourCount; ++i)
        if (kColourTable[i].colour == colour)
            return i;
    return hasCustom ? CPE_CUSTOM : CPE_NONE;
}

Rect PlaceColourPopup(Rect window, const Rect& screen, std::int32_t pickerHeight)
{
    if (window.right > screen.right)
        window.OffsetRect(screen.right - window.right, 0);
    if (window.left < screen.left)
        window.OffsetRect(-window.left, 0);
    // Flips the popup above the picker, since window.top is at the picker's lower edge. With top
    // 1000, height 200, picker height 24 and screen bottom 1080, it moves up 224 to span 776 to
    // 976, ending at the picker's top.
    if (window.bottom > screen.bottom)
        window.OffsetRect(0, -(window.Height() + pickerHeight));
    return window;
}

std::int32_t ColourBoxSize(std::int32_t edge)
{
    // Keeps at least 5 pixels for the swatch after an edge and one more pixel on both sides. Edge
    // 2 leaves 18 - 6 = 12, so the box is 18; edge 6 would leave 4, so the box becomes 19 and
    // leaves 5.
    return 18 - (2 * edge + 2) < 5 ? 2 * edge + 7 : 18;
}

// The picker.

CColourPicker::CColourPicker(QWidget* parent, std::int32_t id)
    : QPushButton(parent), m_nID(id),
      m_crBk(RGB(std::uint8_t(palette().color(QPalette::Button).red()),
                 std::uint8_t(palette().color(QPalette::Button).green()),
                 std::uint8_t(palette().color(QPalette::Button).blue()))),
      m_crText(RGB(std::uint8_t(palette().color(QPalette::ButtonText).red()),
                   std::uint8_t(palette().color(QPalette::ButtonText).green()),
                   std::uint8_t(palette().color(QPalette::ButtonText).blue())))
{
    // The default chooser for the custom entry. An empty result means the dialog was cancelled,
    // which End turns into a cancel of the whole popup. The mask drops bits above the three colour
    // bytes.
    m_CustomChooser = [](COLORREF initial, QWidget* owner) -> std::optional<COLORREF> {
        const QColor chosen = QColorDialog::getColor(ToQColor(initial & 0xFFFFFF), owner);
        if (!chosen.isValid())
            return std::nullopt;
        return RGB(std::uint8_t(chosen.red()), std::uint8_t(chosen.green()),
                   std::uint8_t(chosen.blue()));
    };
    QObject::connect(this, &QPushButton::clicked, this, [this] { OpenPopup(); });
}

// The popup is a child: it goes with the picker.
CColourPicker::~CColourPicker() = default;

// The selection mode decides which of the two colours the popup edits: 1 is the text, other values
// the background. SetColour must make the same choice, because OnPopupAccept compares against this
// one.
COLORREF CColourPicker::GetColour() const
{
    return m_nSelectionMode == 1 ? m_crText : m_crBk;
}

void CColourPicker::SetColour(COLORREF colour)
{
    if (m_nSelectionMode == 1)
        SetTextColour(colour);
    else
        SetBkColour(colour);
}

void CColourPicker::SetBkColour(COLORREF colour)
{
    m_crBk = colour;
    // Paints at once instead of queuing an update, so a tracked colour shows while the pointer is
    // still moving over the popup.
    repaint();
}

void CColourPicker::SetTextColour(COLORREF colour)
{
    m_crText = colour;
    repaint();
}

void CColourPicker::SetDefaultText(const char* text)
{
    // Null counts as empty, and an empty text means the popup has no such entry. The text is
    // handed over when OpenPopup creates the popup.
    m_DefaultText = text ? text : "";
}

void CColourPicker::SetCustomText(const char* text)
{
    m_CustomText = text ? text : "";
}

void CColourPicker::Notify(std::int32_t code, COLORREF colour)
{
    // An explicit sink takes precedence; otherwise the parent widget is asked at each call, so a
    // change of parent is followed. With neither, the notification is dropped.
    IColourPickerSink* sink = m_pSink;
    if (!sink)
        sink = dynamic_cast<IColourPickerSink*>(parentWidget());
    if (sink)
        sink->OnColourPickerNotify(*this, m_nID, code, colour);
}

void CColourPicker::OpenPopup()
{
    // One popup at a time: the pointer stays set until OnPopupAccept or OnPopupCancel clears it.
    if (m_pPopup)
        return;
    m_bPopupOpen = true;
    // The popup's constructor lays itself out, shows itself and grabs the mouse, so it is already
    // on screen when CPN_DROPDOWN goes out.
    m_pPopup = new CColourPickerPopup(mapToGlobal(QPoint(0, height())), GetColour(), this,
                                      m_DefaultText, m_CustomText);
    Notify(CPN_DROPDOWN, GetColour());
    update();
}

void CColourPicker::OnPopupHot(COLORREF colour)
{
    if (!m_bTrackSelection)
        return;
    SetColour(colour);
    Notify(CPN_SELCHANGE, colour);
}

bool CColourPicker::OnPopupAccept(COLORREF colour)
{
    m_bPopupOpen = false;
    m_pPopup.clear(); // it closes itself
    update();
    // An unchanged colour returns false and sends no notification. Otherwise the colour is stored
    // first, so a sink that calls GetColour while being notified reads the new one.
    if (colour == GetColour())
        return false;
    SetColour(colour);
    Notify(CPN_CLOSEUP, colour);
    Notify(CPN_SELENDOK, colour);
    Notify(CPN_SELCHANGE, colour);
    return true;
}

void CColourPicker::OnPopupCancel(COLORREF colour)
{
    m_bPopupOpen = false;
    m_pPopup.clear(); // it closes itself
    update();
    // The popup passes the colour it opened with, so this undoes what OnPopupHot set while
    // tracking.
    SetColour(colour);
    Notify(CPN_CLOSEUP, colour);
    Notify(CPN_SELENDCANCEL, colour);
}

QSize CColourPicker::sizeHint() const
{
    // The same arrow size as in paintEvent; the two must agree. A scroll bar extent of 16 gives a
    // height of 20 and a width of at least 36.
    const int arrow = std::max(5 * kEdge, style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    return QSize(std::max(QPushButton::sizeHint().width(), 2 * (kEdge + arrow)), arrow + 2 * kEdge);
}

void CColourPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    const QRect client = rect();
    const int arrowSize = std::max(5 * kEdge, style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // QRect::right() is the last pixel inside, hence the + 1. For a width of 100 and an arrow of
    // 16, the arrow covers 82 to 97 and the inside ends at 81, so they meet without overlapping.
    const QRect arrow(client.right() + 1 - arrowSize - kEdge, client.top() + kEdge, arrowSize,
                      client.height() - 2 * kEdge);
    // A sunken edge around the item, the colour inside.
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawLine(client.topLeft(), client.topRight());
    painter.drawLine(client.topLeft(), client.bottomLeft());
    painter.setPen(pal.color(QPalette::Light));
    painter.drawLine(client.bottomLeft(), client.bottomRight());
    painter.drawLine(client.topRight(), client.bottomRight());
    const QRect inside = client.adjusted(kEdge, kEdge, -kEdge - arrowSize, -kEdge);
    // The fill shows the background colour whichever colour the popup edits; kDefaultColour stands
    // for the button's own face.
    const bool plain = !isEnabled() || m_crBk == kDefaultColour;
    painter.fillRect(inside, plain ? pal.color(QPalette::Button) : ToQColor(m_crBk));
    QStyleOption option;
    option.initFrom(this);
    option.rect = arrow;
    if (m_bPopupOpen || isDown())
        option.state |= QStyle::State_Sunken;
    painter.fillRect(arrow, pal.color(QPalette::Button));
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &painter, this);
    if (!text().isEmpty()) {
        // Disabled text looks engraved: a light copy one pixel down and right, then the dark text
        // over it.
        if (!isEnabled()) {
            painter.setPen(pal.color(QPalette::Light));
            painter.drawText(inside.translated(1, 1), Qt::AlignCenter, text());
            painter.setPen(pal.color(QPalette::Dark));
        } else {
            painter.setPen(m_crText == kDefaultColour ? QColor(Qt::black) : ToQColor(m_crText));
        }
        painter.drawText(inside, Qt::AlignCenter, text());
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = client.adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

// The popup.

CColourPickerPopup::CColourPickerPopup(QPoint at, COLORREF colour, CColourPicker* picker,
                                       const std::string& defaultText,
                                       const std::string& customText)
    : QWidget(picker, Qt::Popup | Qt::FramelessWindowHint), m_pPicker(picker),
      m_nBox(ColourBoxSize(kEdge)), m_nMargin(kEdge), m_DefaultText(defaultText),
      m_CustomText(customText), m_crInitial(colour), m_crCurrent(colour)
{
    // close() in End therefore also deletes the popup, which is why the picker drops its pointer
    // when it is told of the end.
    setAttribute(Qt::WA_DeleteOnClose);
    // Without tracking, moves would arrive only while a button is held, and no entry would turn
    // hot under a free pointer.
    setMouseTracking(true);
    QFont font = QApplication::font("QMessageBox");
    // Must come before Layout, which measures the texts in this font.
    setFont(font);
    Layout(at);
    m_nChosen = ColourPopupInitialEntry(colour, !m_DefaultText.empty(), !m_CustomText.empty());
    show();
    setFocus();
    // The grab brings in releases outside the popup too, which mouseReleaseEvent takes as a
    // cancel. End gives it back.
    grabMouse();
}

void CColourPickerPopup::Layout(QPoint at)
{
    const std::int32_t m = m_nMargin;
    int w = 0;
    int h = 0;
    if (!m_DefaultText.empty() || !m_CustomText.empty()) {
        const QFontMetrics metrics(font());
        const QRect a = metrics.boundingRect(QString::fromStdString(m_DefaultText));
        const QRect b = metrics.boundingRect(QString::fromStdString(m_CustomText));
        // Both entries use the larger of the two text sizes, so they get equal widths and heights
        // and the custom text cannot widen the popup after the default rectangle is set.
        w = std::max(a.width(), b.width()) + 2 * m;
        h = std::max(a.height(), b.height()) + 4 * m + 2;
    }
    // Rounds up, so a part-filled last row still gets its space: 40 colours give 47 / 8 = 5 rows.
    // With box 18 and margin 2 the bare grid is 148 by 94.
    const std::int32_t rows = (kColourCount + kColumns - 1) / kColumns;
    int width = 2 * m + kColumns * m_nBox;
    int height = rows * m_nBox + 2 * m;
    if (!m_DefaultText.empty()) {
        width = std::max(width, w);
        // Built from two inclusive corners, hence the - 1 terms. With h = 25 and margin 2 it runs
        // from 2 to 28, a height of 27, and the boxes start at 31.
        m_DefaultRect = QRect(QPoint(m, m), QPoint(m + width - 2 * m - 1, h + 2 * m - 1));
        height += 2 * m + m_DefaultRect.height();
    }
    if (!m_CustomText.empty()) {
        width = std::max(width, w);
        m_CustomRect = QRect(QPoint(m, height), QPoint(width - m - 1, height + m + h - 1));
        height += 2 * m + m_CustomRect.height();
    }
    Rect window{at.x(), at.y(), at.x() + width, at.y() + height};
    QScreen* screen = m_pPicker ? m_pPicker->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect s = screen->geometry();
        // Rect has exclusive right and bottom edges while QRect's are inclusive, so 1 is added.
        window = PlaceColourPopup(window, Rect{s.left(), s.top(), s.right() + 1, s.bottom() + 1},
                                  m_pPicker ? m_pPicker->height() : 0);
    }
    setGeometry(window.left, window.top, window.Width(), window.Height());
}

// Painting, hit testing and tooltips all take box positions from here. Without a default text and
// with box 18 and margin 2, box 10 is row 1, column 2, at left 38 and top 20.
QRect CColourPickerPopup::BoxRect(std::int32_t index) const
{
    const std::int32_t top = (index / kColumns) * m_nBox + m_nMargin +
                             (m_DefaultText.empty() ? 0 : m_DefaultRect.height() + m_nMargin);
    return QRect((index % kColumns) * m_nBox + m_nMargin, top, m_nBox, m_nBox);
}

std::int32_t CColourPickerPopup::EntryAt(QPoint p) const
{
    if (!m_CustomText.empty() && m_CustomRect.contains(p))
        return CPE_CUSTOM;
    if (!m_DefaultText.empty() && m_DefaultRect.contains(p))
        return CPE_DEFAULT;
    for (std::int32_t i = 0; i < kColourCount; ++i)
        if (BoxRect(i).contains(p))
            return i;
    return CPE_NONE;
}

// Mouse and keys both come through here. A box or the default entry becomes the current colour,
// while the custom entry has none yet: it leaves m_crCurrent alone and reports the opening colour
// to the picker.
void CColourPickerPopup::SetHot(std::int32_t entry)
{
    if (entry == m_nHot)
        return;
    m_nHot = entry;
    update();
    COLORREF colour = m_crInitial;
    if (entry == CPE_DEFAULT) {
        colour = m_crCurrent = kDefaultColour;
    } else if (entry >= 0 && entry < kColourCount) {
        colour = m_crCurrent = kColourTable[entry].colour;
    } else if (entry != CPE_CUSTOM) {
        return;
    }
    if (m_pPicker)
        m_pPicker->OnPopupHot(colour);
}

void CColourPickerPopup::End(bool accept)
{
    // Choosing a custom colour or notifying the picker can bring further events that end the
    // popup. This flag, set before either, makes the picker hear of one end only.
    if (m_bEnded)
        return;
    m_bEnded = true;
    // Released before the chooser runs, since its dialog needs the mouse.
    releaseMouse();
    if (!accept) {
        m_crCurrent = m_crInitial;
    } else if (m_nHot == CPE_CUSTOM) {
        const std::optional<COLORREF> chosen =
            m_pPicker && m_pPicker->GetCustomChooser()
                ? m_pPicker->GetCustomChooser()(m_crInitial, this)
                : std::nullopt;
        if (chosen) {
            m_crCurrent = *chosen;
        } else {
            // No picker, no chooser or a cancelled dialog turns the accept into a cancel with the
            // opening colour.
            accept = false;
            m_crCurrent = m_crInitial;
        }
    }
    if (m_pPicker) {
        if (accept)
            m_pPicker->OnPopupAccept(m_crCurrent);
        else
            m_pPicker->OnPopupCancel(m_crCurrent);
    }
    close();
}

bool CColourPickerPopup::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::int32_t entry = EntryAt(help->pos());
        // Only boxes have names to show; over the other entries or a margin an open tip is hidden.
        if (entry >= 0)
            QToolTip::showText(help->globalPos(), QString::fromLatin1(kColourTable[entry].name),
                               this, BoxRect(entry));
        else
            QToolTip::hideText();
        return true;
    }
    // Losing the application's focus cancels, since the popup would otherwise stay open holding
    // the mouse grab.
    if (event->type() == QEvent::ApplicationDeactivate) {
        End(false);
        return true;
    }
    return QWidget::event(event);
}

void CColourPickerPopup::mouseMoveEvent(QMouseEvent* event)
{
    const std::int32_t entry = EntryAt(event->position().toPoint());
    // Margins leave the last hot entry as it is, so the highlight does not flicker between
    // entries.
    if (entry != CPE_NONE)
        SetHot(entry);
}

void CColourPickerPopup::mousePressEvent(QMouseEvent*)
{
    // The choice is made when the button comes up.
}

void CColourPickerPopup::mouseReleaseEvent(QMouseEvent* event)
{
    // Accepts the hot entry, not the one under the pointer, so a release on a margin takes the
    // entry last passed over. A release outside cancels.
    if (event->button() == Qt::LeftButton)
        End(rect().contains(event->position().toPoint()));
}

void CColourPickerPopup::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        End(true);
        return;
    case Qt::Key_Escape:
        m_crCurrent = m_crInitial;
        End(false);
        return;
    default:
        break;
    }
    // Keys other than the arrows return m_nHot unchanged, so nothing is repainted or reported.
    const std::int32_t target =
        ColourPopupKeyTarget(m_nHot, event->key(), !m_DefaultText.empty(), !m_CustomText.empty());
    if (target != m_nHot)
        SetHot(target);
    event->accept();
}

void CColourPickerPopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    painter.fillRect(rect(), pal.color(QPalette::Button));
    // Hot takes precedence over chosen: a light frame on the plain face, against a dark frame on a
    // tinted one.
    const auto entry = [&](const QRect& r, std::int32_t which, const std::string& text) {
        const bool hot = which == m_nHot;
        const bool chosen = which == m_nChosen;
        painter.fillRect(r.adjusted(1, 1, -1, -1), chosen && !hot ? pal.color(QPalette::Midlight)
                                                                  : pal.color(QPalette::Button));
        if (hot || chosen) {
            painter.setPen(hot ? pal.color(QPalette::Light) : pal.color(QPalette::Dark));
            painter.drawRect(r.adjusted(0, 0, -1, -1));
        }
        painter.setPen(pal.color(QPalette::ButtonText));
        painter.drawText(r, Qt::AlignCenter, QString::fromStdString(text));
    };
    if (!m_DefaultText.empty())
        entry(m_DefaultRect, CPE_DEFAULT, m_DefaultText);
    for (std::int32_t i = 0; i < kColourCount; ++i) {
        const QRect box = BoxRect(i);
        const bool hot = i == m_nHot;
        const bool chosen = i == m_nChosen;
        painter.fillRect(box,
                         chosen && !hot ? pal.color(QPalette::Light) : pal.color(QPalette::Button));
        if (hot || chosen) {
            painter.setPen(hot ? pal.color(QPalette::Light) : pal.color(QPalette::Dark));
            // drawRect with a one-pixel pen covers one pixel more than the rectangle's size each
            // way, so 1 is taken off to stay inside the box.
            painter.drawRect(box.adjusted(0, 0, -1, -1));
        }
        // Leaves room for the frame and a margin: a box of 18 with margin 2 gives a swatch of 12.
        const QRect swatch =
            box.adjusted(m_nMargin + 1, m_nMargin + 1, -m_nMargin - 1, -m_nMargin - 1);
        painter.setPen(pal.color(QPalette::Dark));
        painter.setBrush(ToQColor(kColourTable[i].colour));
        painter.drawRect(swatch.adjusted(0, 0, -1, -1));
        // Otherwise the frame of the next hot or chosen box would be filled with this swatch's
        // colour.
        painter.setBrush(Qt::NoBrush);
    }
    if (!m_CustomText.empty()) {
        const QRect r = m_CustomRect;
        // A dark line with a light one below it makes a groove between the boxes and the custom
        // entry, whose own frame starts two margins lower.
        painter.setPen(pal.color(QPalette::Dark));
        painter.drawLine(r.left() + 2 * m_nMargin, r.top(), r.right() - 2 * m_nMargin, r.top());
        painter.setPen(pal.color(QPalette::Light));
        painter.drawLine(r.left() + 2 * m_nMargin, r.top() + 1, r.right() - 2 * m_nMargin,
                         r.top() + 1);
        entry(r.adjusted(0, 2 * m_nMargin, 0, 0), CPE_CUSTOM, m_CustomText);
    }
    // Light on the top and left and shadow on the bottom and right make the popup look raised.
    // Drawn last, so the entries cannot cover the border.
    painter.setPen(pal.color(QPalette::Light));
    painter.drawLine(0, 0, width() - 1, 0);
    painter.drawLine(0, 0, 0, height() - 1);
    painter.setPen(pal.color(QPalette::Shadow));
    painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
}
