/*
 * Draws a picture button and turns mouse, click and timer events into calls on a sink.
 * AssignBitmaps fills four image slots, CurrentImage picks one through ChooseButtonImage, and
 * paintEvent masks, places and draws it. A left press takes one of three paths: auto-repeat sends
 * the command at once and starts the timer, a drop menu opens straight away, and otherwise
 * QPushButton handles it and OnClicked acts on the click. The hot, checked and menu-open flags
 * feed both the choice of picture and the frame, so code that changes them must also ask for a
 * repaint.
 */
#include "Velmor/controls/BitmapPushButton.h"

#include "platform/ui/ui/QtMenus.h"

#include <QDesktopServices>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QUrl>

#include <algorithm>

namespace {

constexpr std::uint32_t kDefPushButton = 1;
constexpr std::size_t kMaxLink = 259;

QRgb ToRgb(COLORREF c)
{
    // COLORREF keeps red in its low byte and QRgb keeps it in the third, so the channels are moved
    // one by one: 0x00FF8000 becomes 0xFF0080FF. qRgb also sets the alpha byte to 0xFF, which is
    // why the pixel comparisons below force that byte on as well.
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

} // namespace

int ChooseButtonImage(const BitmapButtonState& state, bool checkBoxMode, bool useDisabled,
                      bool hasNormal, bool hasChecked)
{
    // Disabled comes before every other state. Image 2 is returned without asking whether it
    // exists, which holds because AssignBitmaps fills slot 2 whenever it fills slot 0.
    if (state.disabled && useDisabled)
        return 2;
    if (checkBoxMode) {
        // Checked wins over hot here, and pressed is not looked at. Without a checked picture, a
        // checked box falls through to the hot or normal one.
        if (hasChecked && state.checked)
            return 3;
        if (state.hot)
            return 0;
        return hasNormal ? 1 : 0;
    }
    if (state.pressed || state.hot)
        return 0;
    // Slot 1 may be empty, and then image 0 also stands for the normal state.
    return hasNormal ? 1 : 0;
}

QImage MakeButtonImage(const QImage& source, COLORREF transparent, ButtonImageKind kind)
{
    // The source is left unchanged: the first scanLine call detaches result if the two still share
    // their pixels.
    QImage result = source.convertToFormat(QImage::Format_RGB32);
    const QRgb key = ToRgb(transparent);
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const QRgb p = line[x] | 0xFF000000u;
            // Skipped pixels keep the exact transparent colour, so GetMaskedImage can still find
            // them in the generated picture.
            if (p == key)
                continue;
            const int r = qRed(p);
            const int g = qGreen(p);
            const int b = qBlue(p);
            // Weighted brightness, cut to a whole number. For (200, 100, 50) it is 59.8 + 58.7 +
            // 5.7 = 124.2, so 124. Darker turns the same pixel into (150, 75, 37), and PaleGrey
            // moves 124 a quarter of the way to white, giving 156.
            const int grey = int(0.299 * r + 0.587 * g + 0.114 * b);
            switch (kind) {
            case ButtonImageKind::Grey:
                line[x] = qRgb(grey, grey, grey);
                break;
            case ButtonImageKind::Darker:
                line[x] = qRgb(int(r * 0.75), int(g * 0.75), int(b * 0.75));
                break;
            case ButtonImageKind::PaleGrey: {
                const int pale = int(grey + (255 - grey) * 0.25);
                line[x] = qRgb(pale, pale, pale);
                break;
            }
            }
        }
    }
    return result;
}

ButtonPlacement PlaceButtonImage(const Rect& item, Size picture, int alignment, bool hasCaption,
                                 Size margins)
{
    ButtonPlacement p;
    p.caption = item;
    const int w = picture.cx;
    const int h = picture.cy;
    // Both axes start centred, and the cases below override only what the alignment changes. An
    // item 100 wide and 30 high with a 16 by 16 picture and no caption gives left 42 and top 7.
    const int centreX = item.left + (item.Width() - w) / 2;
    const int centreY = item.top + (item.Height() - h) / 2;
    int left = centreX;
    int top = centreY;
    switch (alignment) {
    case 1:
        if (hasCaption) {
            top = margins.cy;
            p.caption.top += h;
        }
        break;
    case 2:
        if (hasCaption) {
            left = item.right - margins.cx - w;
            p.caption.left = margins.cx;
            p.caption.right = item.right - item.left - margins.cx - w;
        } else {
            top = item.top;
        }
        break;
    // Any value other than 1 and 2 is treated as alignment 0. With the item above, a caption and
    // margins of 3, the picture spans 3 to 19 and the caption starts at 19.
    default:
        if (hasCaption) {
            left = item.left + margins.cx;
            p.caption.left += margins.cx + w;
        }
        break;
    }
    p.picture = Rect{left, top, left + w, top + h};
    return p;
}

CBitmapPushButton::CBitmapPushButton(QWidget* parent, std::int32_t id, std::uint32_t buttonStyle)
    : QPushButton(parent), m_nID(id)
{
    // Only the low four bits hold the button type; 0 leaves a plain push button. The mode is
    // decided here once and no setter changes it.
    const std::uint32_t type = buttonStyle & 0x0F;
    // A default push button is a push button: only the other types that
    // have low style bits are check boxes.
    if (type == kDefPushButton)
        m_bDefault = true;
    else if (type != 0)
        m_bCheckBoxMode = true;
    setMouseTracking(true);
    // Single shot, because the first wait and the later ones differ in length: each timeout starts
    // the next wait itself.
    m_RepeatTimer.setSingleShot(true);
    QObject::connect(&m_RepeatTimer, &QTimer::timeout, this, [this] { OnRepeatTimer(); });
    QObject::connect(this, &QPushButton::clicked, this, [this] { OnClicked(); });
}

int CBitmapPushButton::AssignBitmaps(const QImage& image0, COLORREF t0, const QImage& image1,
                                     COLORREF t1, const QImage& image2, COLORREF t2,
                                     const QImage& image3, COLORREF t3, int generate)
{
    if (image2.isNull())
        t2 = t0;
    // All slots are emptied first, so a null image0 leaves no picture, and a slot that gets no
    // image this time does not keep the one from an earlier call.
    for (Image& image : m_Images)
        image = Image{};
    if (image0.isNull()) {
        update();
        return 1;
    }
    m_Images[0] = Image{image0.convertToFormat(QImage::Format_RGB32), t0};
    // A request for a generated copy wins over image1. Without a request and with a null image1,
    // slot 1 stays empty and ChooseButtonImage falls back to image 0.
    if (generate == kDarkerCopy)
        m_Images[1] = Image{MakeButtonImage(image0, t0, ButtonImageKind::Darker), t0};
    else if (generate == kGreyCopy)
        m_Images[1] = Image{MakeButtonImage(image0, t0, ButtonImageKind::Grey), t0};
    else if (!image1.isNull())
        m_Images[1] = Image{image1.convertToFormat(QImage::Format_RGB32), t1};
    // Slot 2 never stays empty here: a missing disabled picture is made as a pale grey copy of
    // image 0 that keeps its transparent colour.
    if (!image2.isNull())
        m_Images[2] = Image{image2.convertToFormat(QImage::Format_RGB32), t2};
    else
        m_Images[2] = Image{MakeButtonImage(image0, t0, ButtonImageKind::PaleGrey), t0};
    if (!image3.isNull())
        m_Images[3] = Image{image3.convertToFormat(QImage::Format_RGB32), t3};
    update();
    return 0;
}

QImage CBitmapPushButton::GetMaskedImage(int which) const
{
    const Image& image = m_Images[std::size_t(which)];
    if (image.image.isNull())
        return {};
    // The stored images have no alpha channel, so the mask is applied to an ARGB copy on each
    // call, where 0 is a fully transparent pixel.
    QImage result = image.image.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = ToRgb(image.transparent);
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x)
            if ((line[x] | 0xFF000000u) == key)
                line[x] = 0;
    }
    return result;
}

int CBitmapPushButton::CurrentImage() const
{
    BitmapButtonState state;
    state.disabled = !isEnabled();
    state.hot = m_bHot;
    state.checked = m_bChecked;
    // An open menu counts as pressed because the press that opens it never reaches QPushButton, so
    // isDown() stays false. paintEvent repeats this expression, and the two must agree or the
    // picture and the frame show different states.
    state.pressed = m_bCheckBoxMode ? (isDown() || m_bChecked) : (isDown() || m_bMenuOpen);
    return ChooseButtonImage(state, m_bCheckBoxMode, m_bUseDisabled, !m_Images[1].image.isNull(),
                             !m_Images[3].image.isNull());
}

void CBitmapPushButton::SetDrawBorder(bool draw, bool redraw)
{
    m_bDrawBorder = draw;
    if (redraw)
        update();
}

int CBitmapPushButton::SetPressedShift(int style, bool redraw)
{
    if (style == 0)
        m_PressedShift = Size{1, 1};
    else if (style == 1)
        m_PressedShift = Size{0, 2};
    else
        return 6;
    if (redraw)
        update();
    return 0;
}

void CBitmapPushButton::SetCheckedState(bool checked, bool redraw)
{
    // Ignored outside check box mode, so m_bChecked stays false for plain push buttons.
    if (!m_bCheckBoxMode)
        return;
    m_bChecked = checked;
    if (redraw)
        update();
}

void CBitmapPushButton::SetAutoRepeat(int delay, int interval)
{
    // A delay of 0 turns repeating off for later presses. A timer already running is not touched;
    // it takes up the new interval at its next restart.
    m_nRepeatDelay = delay;
    m_nRepeatInterval = interval;
}

void CBitmapPushButton::SetLinkTarget(const char* target)
{
    m_LinkTarget = target ? std::string(target).substr(0, kMaxLink) : std::string();
}

void CBitmapPushButton::SetDropMenu(std::vector<std::pair<std::int32_t, std::string>> commands)
{
    m_Menu = std::move(commands);
    m_bMenuOpen = false;
    std::vector<UINT> ids;
    for (const auto& [command, text] : m_Menu)
        ids.push_back(UINT(command));
    ui::MarkDropMenuSender(this, ids);
}

void CBitmapPushButton::SetTipText(const char* text, bool activate)
{
    // Null changes nothing. With activate false the tip is cleared and the text is not kept, so
    // showing it again needs the text again.
    if (!text)
        return;
    setToolTip(activate ? QString::fromUtf8(text) : QString());
}

void CBitmapPushButton::Notify(std::int32_t code, std::int32_t value)
{
    // A sink set explicitly wins; otherwise the parent is asked at each call, so a button given a
    // new parent reports to that one. With neither, the notification is dropped.
    IBitmapButtonSink* sink = m_pSink ? m_pSink : dynamic_cast<IBitmapButtonSink*>(parentWidget());
    if (sink)
        sink->OnBitmapButtonNotify(*this, m_nID, code, value);
}

void CBitmapPushButton::Command(std::int32_t command)
{
    IBitmapButtonSink* sink = m_pSink ? m_pSink : dynamic_cast<IBitmapButtonSink*>(parentWidget());
    if (sink)
        sink->OnBitmapButtonCommand(command);
}

std::int32_t CBitmapPushButton::TrackMenu(QPoint at)
{
    // exec runs its own event loop and returns when the menu closes. Since 0 means nothing was
    // chosen, an entry whose command is 0 can't be told from a dismissed menu.
    QMenu menu(this);
    for (const auto& [command, text] : m_Menu)
        menu.addAction(QString::fromStdString(text))->setData(command);
    QAction* chosen = menu.exec(at);
    return chosen ? chosen->data().toInt() : 0;
}

void CBitmapPushButton::OpenLink(const std::string& target)
{
    QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromStdString(target)));
}

void CBitmapPushButton::OpenDropMenu()
{
    m_bMenuOpen = true;
    // Painted at once rather than queued, so the button already looks pressed when the sink is
    // told.
    repaint();
    // Sent before the menu is built, so a sink that calls SetDropMenu from this notification
    // changes what TrackMenu shows.
    Notify(BBN_DROPDOWN, 0);
    const std::int32_t command = TrackMenu(mapToGlobal(QPoint(width() + 2, height() / 2)));
    // The close notification comes for a dismissed menu too, with 0. A choice gives three calls in
    // order: BBN_CLOSEUP, BBN_COMMAND, then the command itself, the last two after the pressed
    // look has been taken back.
    Notify(BBN_CLOSEUP, command);
    m_bMenuOpen = false;
    update();
    if (command) {
        Notify(BBN_COMMAND, command);
        Command(command);
    }
}

void CBitmapPushButton::OnClicked()
{
    // While repeating, the click was the repeated command already.
    if (m_RepeatTimer.isActive())
        return;
    // One click does one thing: toggle, else menu, else link. A check box without toggling leaves
    // its state to the owner, who sets it with SetCheckedState.
    if (m_bCheckBoxMode && m_bToggle) {
        m_bChecked = !m_bChecked;
        update();
    } else if (!m_Menu.empty()) {
        OpenDropMenu();
    } else if (!m_LinkTarget.empty()) {
        OpenLink(m_LinkTarget);
    }
}

void CBitmapPushButton::OnRepeatTimer()
{
    m_RepeatTimer.stop();
    // Dragging the pointer off the held button makes isDown() false: commands pause but the timer
    // goes on, so they resume when the pointer returns. With a delay of 400 and an interval of
    // 100, commands come at 0, 400, 500 and 600 ms.
    if (isDown())
        Command(m_nID);
    m_RepeatTimer.start(m_nRepeatInterval);
}

void CBitmapPushButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_nRepeatDelay) {
        m_RepeatTimer.stop();
        // The base class goes first so that isDown() is true while the command runs and when the
        // timer fires.
        QPushButton::mousePressEvent(event);
        Command(m_nID);
        m_RepeatTimer.start(m_nRepeatDelay);
        return;
    }
    // The base class is not called, so no click follows to open the menu a second time. The menu
    // branch in OnClicked serves clicks that come another way, such as from the keyboard.
    if (event->button() == Qt::LeftButton && !m_Menu.empty()) {
        OpenDropMenu();
        return;
    }
    QPushButton::mousePressEvent(event);
}

void CBitmapPushButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The timer must still run while the base class handles the release: that call emits clicked,
    // and OnClicked uses the running timer to ignore it. Stopping it earlier would add a toggle,
    // menu or link to the repeated commands.
    const bool repeating = m_RepeatTimer.isActive();
    QPushButton::mouseReleaseEvent(event);
    if (repeating)
        m_RepeatTimer.stop();
}

void CBitmapPushButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click acts as a second click.
    mousePressEvent(event);
}

void CBitmapPushButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    if (m_bFlat && !m_bHot) {
        m_bHot = true;
        update();
    }
}

void CBitmapPushButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    if (m_bFlat && m_bHot) {
        m_bHot = false;
        update();
    }
}

void CBitmapPushButton::focusOutEvent(QFocusEvent* event)
{
    QPushButton::focusOutEvent(event);
    if (m_bFlat && m_bHot) {
        // The pointer may still be over the button; it becomes hot again only at the next enter
        // event.
        m_bHot = false;
        update();
    }
}

void CBitmapPushButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        // Disabling cancels the pending repeat and the hot look, as the button may not see a
        // release or leave event afterwards.
        m_RepeatTimer.stop();
        if (m_bFlat)
            m_bHot = false;
        update();
    }
}

void CBitmapPushButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    const bool pressed = m_bCheckBoxMode ? (isDown() || m_bChecked) : (isDown() || m_bMenuOpen);
    QRect item = rect();
    if (!m_bFlat && (hasFocus() || m_bDefault)) {
        painter.setPen(Qt::black);
        painter.drawRect(item.adjusted(0, 0, -1, -1));
        // The black outline of a focused or default button takes one pixel on each side, and
        // everything drawn from item moves inside it.
        item.adjust(1, 1, -1, -1);
    }
    painter.fillRect(item, pal.color(QPalette::Button));
    const auto frame = [&](const QColor& topLeft, const QColor& bottomRight) {
        painter.setPen(topLeft);
        painter.drawLine(item.topLeft(), item.topRight());
        painter.drawLine(item.topLeft(), item.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(item.bottomLeft(), item.bottomRight());
        painter.drawLine(item.topRight(), item.bottomRight());
    };
    // A pressed flat button looks sunken with a dark and a light edge, while a raised one gets
    // dark on all four sides. Unpressed, a flat button has a frame only while hot, and
    // SetDrawBorder can switch off both flat frames.
    if (pressed && (!m_bFlat || m_bDrawBorder))
        frame(pal.color(QPalette::Dark),
              m_bFlat ? pal.color(QPalette::Light) : pal.color(QPalette::Dark));
    else if (!pressed && (!m_bFlat || (m_bHot && m_bDrawBorder)))
        frame(pal.color(QPalette::Light), pal.color(QPalette::Shadow));
    // A check box does not shift, since it may stay checked for long and its picture would sit off
    // centre.
    const Size shift = pressed && !m_bCheckBoxMode ? m_PressedShift : Size{};
    const bool hasCaption = !text().isEmpty();
    // QRect::right() is the last pixel inside, while Rect ends one past it: an item 40 wide at 0
    // has right() 39 and becomes 0 to 40.
    Rect caption{item.left(), item.top(), item.right() + 1, item.bottom() + 1};
    if (!m_Images[0].image.isNull()) {
        const QImage picture = GetMaskedImage(CurrentImage());
        const ButtonPlacement place = PlaceButtonImage(
            caption, Size{picture.width(), picture.height()}, m_nAlignment, hasCaption, m_Margins);
        painter.drawImage(QPoint(place.picture.left + shift.cx, place.picture.top + shift.cy),
                          picture);
        caption = place.caption;
    }
    if (hasCaption) {
        const QRect r = QRect(caption.left, caption.top, caption.Width(), caption.Height())
                            .translated(shift.cx, shift.cy);
        // Disabled text is drawn twice, a light copy one pixel down and right and then the dark
        // text over it, which makes it look engraved.
        if (!isEnabled()) {
            painter.setPen(pal.color(QPalette::Light));
            painter.drawText(r.translated(1, 1), Qt::AlignCenter | Qt::TextWordWrap, text());
            painter.setPen(pal.color(QPalette::Dark));
        } else {
            painter.setPen(pal.color(QPalette::ButtonText));
        }
        painter.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, text());
    }
    if (hasFocus() && !m_bFlat) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}
