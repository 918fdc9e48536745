/*
 * Implements an integer edit field that can be stepped by keys and wheel, a variant with a button
 * that opens a slider, and the slider popup itself. Changes to the text, whether typed or set by
 * code, reach OnTextUpdate, where the slider field stores a value that is in range and tells its
 * sink. The popup takes its starting value from the text and sends each change back through
 * OnPopupValue, which rewrites the text, and its end through OnPopupClosed. m_bSettingOwn marks
 * the time in which SetOwnText or SetWindowText is writing, so that a nested SetWindowText does no
 * second round.
 */
#include "Velmor/controls/UpDownEdit.h"

#include "MulDiv.h"
#include "TypedText.h"
#include "Velmor/controls/EditorKeys.h"
#include "Velmor/controls/WholeNumberValidator.h"
#include "platform/ui/ui/DialogBaseUnits.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPolygon>
#include <QScreen>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

namespace {

QSize BaseUnitsOf(const QWidget* widget)
{
    return DialogBaseUnits(widget->font());
}

// The text of a number without the blanks around it and the field's suffix.
std::string NumberText(const QString& text, const QString& suffix)
{
    QString number = text.trimmed();
    // The second trim takes the blanks between number and suffix: with the suffix "%", " 12 % "
    // becomes "12".
    if (!suffix.isEmpty() && number.endsWith(suffix))
        number = number.chopped(suffix.size()).trimmed();
    return number.toStdString();
}

} // namespace

// The sizes scale with the font's base units. With bw 8 and bh 16 the popup is 104 by 22, its
// track 84 long, and a margin of 10 is left on either side.
SliderPopupGeometry SliderPopupGeometryOf(int bw, int bh)
{
    SliderPopupGeometry g;
    g.width = 52 * bw / 4;
    g.height = 11 * bh / 8;
    g.track = 42 * bw / 4;
    g.margin = (g.width - g.track) / 2;
    return g;
}

// The distance from minimum, scaled to the track: 25 in 0..100 on a track of 84 gives 21.
// Distances are absolute, so a descending range works too (75 in 100..0 also gives 21). The
// differences are taken in 64 bits; an empty range, or one wider than an int, puts the thumb at 0.
int SliderThumbPos(int value, int minimum, int maximum, int track)
{
    const long long range = std::llabs(static_cast<long long>(maximum) - minimum);
    if (range == 0 || range > INT_MAX)
        return 0;
    return MulDiv(int(std::llabs(static_cast<long long>(value) - minimum)), track, int(range));
}

// The inverse of SliderThumbPos: position 21 on a track of 84 gives 25 in 0..100. The span keeps
// its sign, so in 100..0 the same position gives 75. The early return avoids dividing by an empty
// track.
int SliderValueAt(int pos, int minimum, int maximum, int track)
{
    if (track == 0 || maximum == minimum)
        return minimum;
    return MulDiv(pos, maximum - minimum, track) + minimum;
}

// The up-down edit.

CUpDownEdit::CUpDownEdit(QWidget* parent) : QLineEdit(parent)
{
    // Its keys before those of its window (a mode's, where it lies in one).
    ClaimLineEditKeys(*this);
    QObject::connect(this, &QLineEdit::textChanged, this, [this] { OnTextUpdate(); });
    // Typed, the field lets a whole number be on its way (empty, a lone
    // sign) and lie outside the range until Enter or leaving the field
    // brings it in; a paste or a drop is taken only when it reads whole
    // within the range.
    m_pValidator = new CWholeNumberValidator(m_nMin, m_nMax, *this);
    // A lone sign or an empty number part, which includes a suffix standing alone, must count as
    // intermediate, or the user could never begin a number or clear the field.
    m_pValidator->SetTypedCheck([this](QString& input, int&) {
        if (ReadValue(input))
            return QValidator::Acceptable;
        const std::string number = NumberText(input, Suffix());
        return number.empty() || number == "+" || number == "-" ? QValidator::Intermediate
                                                                : QValidator::Invalid;
    });
    m_pValidator->SetNumberPart(
        [this](const QString& text) { return QString::fromStdString(NumberText(text, Suffix())); });
    setValidator(m_pValidator);
    // A text the field sets itself is its own; the user's is refused aloud.
    QObject::connect(this, &QLineEdit::inputRejected, this, [this] {
        if (!m_bSettingOwn)
            Refuse();
    });
}

// m_Beep, when set, replaces the application's beep.
void CUpDownEdit::Refuse() const
{
    if (m_Beep)
        m_Beep();
    else
        QApplication::beep();
}

void CUpDownEdit::SetRange(int minimum, int maximum, int step)
{
    m_nMin = minimum;
    m_nMax = maximum;
    m_nStep = step;
    // The validator gets the ends in ascending order, while the field keeps them as they were
    // given.
    m_pValidator->setRange(std::min(minimum, maximum), std::max(minimum, maximum));
}

QString CUpDownEdit::FormatValue(int value) const
{
    if (m_nMin < 0 && value > 0)
        return QStringLiteral("+%1").arg(value);
    return QString::number(value);
}

// Empty when the text, without blanks and suffix, is not wholly an integer. The range is not
// tested here; callers do that themselves.
std::optional<int> CUpDownEdit::ReadValue(const QString& text) const
{
    const std::string number = NumberText(text, Suffix());
    if (!ReadsWholeAsTypedNumber(number, TypedNumber::Integer))
        return std::nullopt;
    return TypedIntegerValue(number.c_str());
}

// Steps from the number now in the text. The sum is made in 64 bits and then held within int, so a
// large n cannot overflow. A step past an end is refused rather than cut short, unless the field
// wraps: in 0..10 with step 3, 9 stays 9, or becomes 1 when wrapping.
bool CUpDownEdit::StepBy(int n)
{
    const long long value =
        static_cast<long long>(ParseValue(text())) + static_cast<long long>(n) * m_nStep;
    if (!SetValue(int(std::clamp<long long>(value, INT_MIN, INT_MAX)), false))
        return false;
    update();
    return true;
}

// Wrapping goes before clamping; with neither, a value outside the range returns false and leaves
// the text alone. In 0..10 the span is 11: 11 wraps to 0 + 0 % 11 = 0, and -1 to 10 - 0 % 11 = 10.
// The test for a positive span keeps a reversed range from giving a zero or negative divisor.
bool CUpDownEdit::SetValue(int value, bool clamp)
{
    const long long span = static_cast<long long>(m_nMax) - m_nMin + 1;
    if (value < m_nMin) {
        if (m_bWrap && span > 0)
            value = int(m_nMax - (static_cast<long long>(m_nMin) - value - 1) % span);
        else if (!clamp)
            return false;
        else
            value = m_nMin;
    } else if (value > m_nMax) {
        if (m_bWrap && span > 0)
            value = int(m_nMin + (static_cast<long long>(value) - m_nMax - 1) % span);
        else if (!clamp)
            return false;
        else
            value = m_nMax;
    }
    const QString formatted = FormatValue(value);
    // Setting an equal text again would still move the cursor and clear the undo history.
    if (formatted != text())
        SetOwnText(formatted);
    return true;
}

// Writes the value back in the form of FormatValue, so a text already in range may change its
// look. Without clamp, a value outside the range leaves the text as it stands unless the field
// wraps.
void CUpDownEdit::ApplyText(bool clamp)
{
    SetValue(ParseValue(text()), clamp);
}

void CUpDownEdit::SetOwnText(const QString& text)
{
    // The old flag is restored rather than cleared, because SetWindowText comes here through
    // ApplyText while its own mark must stay set.
    const bool old = m_bSettingOwn;
    m_bSettingOwn = true;
    setText(text);
    m_bSettingOwn = old;
}

void CUpDownEdit::SetWindowText(const QString& text)
{
    // A handler of the text change may call back into this method. The nested call then just sets
    // the text, without applying it again.
    if (m_bSettingOwn) {
        setText(text);
        return;
    }
    m_bSettingOwn = true;
    setText(text);
    ApplyText(false);
    m_bSettingOwn = false;
}

// Unlike SetValue, this checks no range and never wraps.
void CUpDownEdit::ShowValue(int value)
{
    SetOwnText(FormatValue(value));
}

void CUpDownEdit::keyPressEvent(QKeyEvent* event)
{
    // What the line edit does with Ctrl, Alt or Meta is its own (on some
    // platforms Alt with an arrow moves to the start or end).
    if (IsModifiedLineEditKey(*event)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter brings the text into range and ends here. It does not reach the line edit, so
        // returnPressed is not emitted for it.
        ApplyText(true);
        return;
    case Qt::Key_Up:
        StepUp();
        return;
    case Qt::Key_Down:
        StepDown();
        return;
    default:
        break;
    }
    const QString typed = event->text();
    // Digits, keys without text and control characters such as Backspace are ordinary editing,
    // left to the line edit and its validator. The characters that remain are commands or are
    // refused.
    if (typed.isEmpty() || typed[0].unicode() < 0x20 || typed[0].isDigit() ||
        (event->modifiers() & Qt::ControlModifier)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    switch (typed[0].unicode()) {
    case '*':
        StepUp();
        break;
    case '/':
        StepDown();
        break;
    case '+':
        // A sign replaces the whole text and waits for digits after it. It is taken only when the
        // range has values of that sign.
        if (m_nMax > 0) {
            setText(QStringLiteral("+"));
            setCursorPosition(1);
        } else {
            Refuse();
        }
        break;
    case '-':
        if (m_nMin < 0) {
            setText(QStringLiteral("-"));
            setCursorPosition(1);
        } else {
            Refuse();
        }
        break;
    case '.':
        setText(QString());
        break;
    default:
        // Any other character would make a text that does not read: it is
        // refused aloud, as a pasted one is.
        Refuse();
        break;
    }
    event->accept();
}

void CUpDownEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // With everything selected, the first digit typed replaces the old number.
    selectAll();
}

void CUpDownEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Leaving the field brings the number into range just as Enter does.
    ApplyText(true);
}

void CUpDownEdit::wheelEvent(QWheelEvent* event)
{
    // Qt reports 120 for one notch of a usual wheel, so 240 makes two steps, and a delta below 120
    // makes none.
    StepBy(event->angleDelta().y() / 120);
    event->accept();
}

// The slider button.

CSliderButton::CSliderButton(QWidget* parent, std::int32_t id, bool buttonLeft)
    : CUpDownEdit(parent), m_nID(id), m_pButton(new QToolButton(this)), m_bButtonLeft(buttonLeft)
{
    m_pButton->setArrowType(Qt::DownArrow);
    m_pButton->setAutoRaise(true);
    // Without this, a click on the button could take the focus from the field, and focusOutEvent
    // would apply a half-typed text.
    m_pButton->setFocusPolicy(Qt::NoFocus);
    m_pButton->setCursor(Qt::ArrowCursor);
    // Opening on the press, not the click, lets the user drag on into the popup and choose a value
    // in one movement.
    QObject::connect(m_pButton, &QToolButton::pressed, this, [this] { OpenFromButton(false); });
    PlaceButton();
}

// An explicit sink goes before the parent widget. The result is null when neither serves, so
// callers must test it.
ISliderButtonSink* CSliderButton::Sink() const
{
    return m_pSink ? m_pSink : dynamic_cast<ISliderButtonSink*>(parentWidget());
}

// The current value is not brought into the new range here; OpenPopup does that through
// ClampSliderValue.
void CSliderButton::SetRange(int minimum, int maximum)
{
    CUpDownEdit::SetRange(minimum, maximum, 1);
    m_nSliderMin = minimum;
    m_nSliderMax = maximum;
}

// A value outside the range is ignored, not clamped. Setting the text leads on to OnTextUpdate,
// which informs the sink if the text really changed.
void CSliderButton::SetSliderValue(int value)
{
    if (value < m_nSliderMin || value > m_nSliderMax)
        return;
    m_nSliderValue = value;
    SetWindowText(FormatValue(value));
}

void CSliderButton::ClampSliderValue()
{
    if (m_nSliderValue < m_nSliderMin)
        SetSliderValue(m_nSliderMin);
    else if (m_nSliderValue > m_nSliderMax)
        SetSliderValue(m_nSliderMax);
}

void CSliderButton::SetButtonLeft(bool left)
{
    m_bButtonLeft = left;
    PlaceButton();
}

void CSliderButton::SetHasButton(bool has)
{
    m_bHasButton = has;
    PlaceButton();
}

QRect CSliderButton::GetButtonRect() const
{
    return m_bHasButton ? m_pButton->geometry() : QRect();
}

// The text margin keeps the number from running under the button. At a height of 20 the strip is
// 16 wide, so in a field 80 wide a right-hand button starts at 64. Both depend on the field's
// size, so each resize must come through here.
void CSliderButton::PlaceButton()
{
    m_pButton->setVisible(m_bHasButton);
    if (!m_bHasButton) {
        setTextMargins(0, 0, 0, 0);
        return;
    }
    // A strip 8/10 of the height wide at the right end (or the left).
    const int strip = height() * 8 / 10;
    const QRect button =
        m_bButtonLeft ? QRect(0, 0, strip, height()) : QRect(width() - strip, 0, strip, height());
    m_pButton->setGeometry(button);
    setTextMargins(m_bButtonLeft ? strip : 0, 0, m_bButtonLeft ? 0 : strip, 0);
}

// Returns 0 for a number in range, 1 for one outside it, 2 for a text that is not one number, and
// 3 for a lone sign. In 0..20, "12 " gives 0, "25" gives 1 and "12a" gives 2. The suffix is not
// removed first.
int CSliderButton::Validate() const
{
    const QString t = text();
    if (t == QStringLiteral("+") || t == QStringLiteral("-"))
        return 3;
    // Exactly one number and nothing after it but blanks.
    const std::string s = t.toStdString();
    char* end = nullptr;
    const long value = std::strtol(s.c_str(), &end, 10);
    if (end == s.c_str())
        return 2;
    while (*end == ' ' || *end == '\t' || *end == '\n')
        ++end;
    if (*end)
        return 2;
    return value < m_nSliderMin || value > m_nSliderMax ? 1 : 0;
}

void CSliderButton::OpenFromButton(bool fromKeyboard)
{
    const QRect button = GetButtonRect();
    const QPoint below = mapToGlobal(QPoint(button.center().x(), button.bottom() + 1));
    // The popup puts its thumb at this x: under the pointer for a mouse press, under the middle of
    // the button for the keyboard.
    const int x = fromKeyboard ? below.x() : QCursor::pos().x();
    OpenPopup(x, below.y(), fromKeyboard);
}

void CSliderButton::OpenPopup(int x, int y, bool fromKeyboard)
{
    if (!m_bHasButton || m_pPopup)
        return;
    // The text may hold a number outside the range, so it is read afresh and clamped before the
    // popup starts from it.
    m_nSliderValue = ParseValue(text());
    ClampSliderValue();
    m_bPushed = true;
    m_pButton->setDown(true);
    const int bh = BaseUnitsOf(this).height();
    m_pPopup = new CSliderPopup(m_nSliderValue, m_nSliderMin, m_nSliderMax, this, fromKeyboard, x,
                                y + bh / 8);
}

void CSliderButton::OnPopupValue(int value)
{
    SetSliderValue(value);
    update();
    if (ISliderButtonSink* sink = Sink())
        sink->OnSliderValue(*this, value, m_nID);
}

// The value is already in the text through OnPopupValue. The sink hears of the closing even when
// nothing was changed.
void CSliderButton::OnPopupClosed(int value)
{
    m_bPushed = false;
    m_pButton->setDown(false);
    if (ISliderButtonSink* sink = Sink())
        sink->OnSliderClosed(*this, value, m_nID);
}

// In 0..100, typing 150 into an empty field stores and reports 1 and then 15; 150 goes to
// OnValueOutOfRange and the stored value stays 15.
void CSliderButton::OnTextUpdate()
{
    // A text on its way to a number ("", "-") stores nothing yet.
    const std::optional<int> read = ReadValue(text());
    if (!read)
        return;
    const int value = *read;
    if (value >= m_nSliderMin && value <= m_nSliderMax) {
        m_nSliderValue = value;
        if (ISliderButtonSink* sink = Sink())
            sink->OnSliderValue(*this, value, m_nID);
    } else {
        OnValueOutOfRange();
    }
}

void CSliderButton::keyPressEvent(QKeyEvent* event)
{
    if ((event->modifiers() & Qt::ControlModifier) && event->key() == Qt::Key_Period)
        OpenFromButton(true);
    CUpDownEdit::keyPressEvent(event);
}

void CSliderButton::resizeEvent(QResizeEvent* event)
{
    CUpDownEdit::resizeEvent(event);
    PlaceButton();
}

void CSliderButton::changeEvent(QEvent* event)
{
    CUpDownEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        m_pButton->setEnabled(isEnabled());
}

// The popup.

CSliderPopup::CSliderPopup(int value, int minimum, int maximum, CSliderButton* owner, bool keyboard,
                           int x, int y)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint), m_pOwner(owner),
      m_nValue(std::clamp(value, std::min(minimum, maximum), std::max(minimum, maximum))),
      m_nMin(minimum), m_nMax(maximum), m_bKeyboard(keyboard)
{
    // The popup deletes itself once closed, so its creator must not delete it.
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    const QSize units = BaseUnitsOf(owner);
    m_nBh = units.height();
    m_Geometry = SliderPopupGeometryOf(units.width(), units.height());
    m_nThumb = SliderThumbPos(m_nValue, m_nMin, m_nMax, m_Geometry.track);
    // Moves the window so that the thumb lies at x. With width 104, track 84 and thumb 21, the
    // left edge is x - 10 - 21, and the thumb is drawn 31 to the right of it.
    setGeometry(x + (m_Geometry.track - m_Geometry.width) / 2 - m_nThumb, y, m_Geometry.width,
                m_Geometry.height);
    // Taken after setGeometry, since the mapping depends on the window's place. mouseMoveEvent
    // compares later positions with it.
    m_Start = mapFromGlobal(QCursor::pos());
    show();
    setFocus();
}

void CSliderPopup::SetValue(int value, bool notify)
{
    if (value < std::min(m_nMin, m_nMax) || value > std::max(m_nMin, m_nMax) || value == m_nValue)
        return;
    m_nValue = value;
    m_nThumb = SliderThumbPos(value, m_nMin, m_nMax, m_Geometry.track);
    if (notify) {
        // Drawn at once, before the owner is told, so the thumb does not wait for whatever the
        // sink does with the value.
        repaint();
        if (m_pOwner)
            m_pOwner->OnPopupValue(value);
    }
    m_bChanged = true;
}

void CSliderPopup::Close()
{
    if (m_bClosed)
        return;
    // Set before the owner is told, so a call that comes back here from its handler does nothing.
    m_bClosed = true;
    // Must be asked before close(), which takes the focus away. The members can still be used
    // after close(), because Qt defers the deletion.
    const bool hadFocus = hasFocus();
    if (m_pOwner)
        m_pOwner->OnPopupClosed(m_nValue);
    close();
    if (hadFocus && m_pOwner)
        m_pOwner->setFocus();
}

// A pointer beyond the track counts as its nearer end. With margin 10 and track 84, x 31 is
// position 21, which is 25 in 0..100.
void CSliderPopup::FollowPointer(int x)
{
    const int p = std::clamp(x - m_Geometry.margin, 0, m_Geometry.track);
    SetValue(SliderValueAt(p, m_nMin, m_nMax, m_Geometry.track), true);
}

void CSliderPopup::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // A popup window also receives presses made outside it; such a press closes it and keeps the
    // value.
    if (rect().contains(p)) {
        m_bPressedInside = true;
        FollowPointer(p.x());
    } else {
        Close();
    }
}

void CSliderPopup::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // Until the pointer leaves the x it had on opening, moves are ignored, so merely opening the
    // popup does not change the value.
    if (!m_bMoved) {
        if (p.x() == m_Start.x())
            return;
        m_bMoved = true;
    }
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // A drag inside the popup ends the keyboard mode, so letting go of the button will close it.
    if (rect().contains(p)) {
        m_bPressedInside = true;
        m_bKeyboard = false;
    }
    FollowPointer(p.x());
}

// A plain click on the slider button releases here with nothing changed: the popup stays open and
// goes over to keyboard mode. A press, drag and release in one movement closes it with the value
// reached.
void CSliderPopup::mouseReleaseEvent(QMouseEvent*)
{
    if (m_bKeyboard || (!m_bChanged && !m_bPressedInside))
        m_bKeyboard = true;
    else
        Close();
}

void CSliderPopup::mouseDoubleClickEvent(QMouseEvent*)
{
    Close();
}

void CSliderPopup::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Space:
        // The value already set stays.
        Close();
        return;
    case Qt::Key_End:
        SetValue(m_nMax, true);
        break;
    case Qt::Key_Home:
        SetValue(m_nMin, true);
        break;
    case Qt::Key_Left:
    case Qt::Key_Down:
        // SetValue ignores a step that would pass the end, so the value then stays where it is
        // instead of moving to the end.
        if (m_nValue > m_nMin)
            SetValue(m_nValue - m_nStep, true);
        break;
    case Qt::Key_Up:
    case Qt::Key_Right:
        if (m_nValue < m_nMax)
            SetValue(m_nValue + m_nStep, true);
        break;
    default:
        break;
    }
    // Other keys are accepted as well, so they do not travel on to the field that owns the popup.
    event->accept();
}

void CSliderPopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    painter.fillRect(rect(), pal.color(QPalette::Button));
    const int margin = m_Geometry.margin;
    const int track = m_Geometry.track;
    // With a base height of 16 the track lies at y 7 and 8. The thumb is a triangle with its tip
    // at y 9 and its base at y 14, reaching 5 to each side of tx.
    const int line = int(3.5 * m_nBh / 8);
    painter.setPen(pal.color(QPalette::Shadow));
    painter.drawLine(margin, 1 + line, margin + track, 1 + line);
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawLine(margin, line, margin + track, line);
    const int tx = margin + m_nThumb;
    const int ty = 2 + line;
    const int h = (5 * m_nBh / 8) / 2;
    const QPolygon thumb({QPoint(tx, ty), QPoint(tx - h, ty + h), QPoint(tx + h, ty + h)});
    painter.setBrush(pal.color(QPalette::Light));
    painter.setPen(pal.color(QPalette::Shadow));
    painter.drawPolygon(thumb);
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawLine(tx - h, ty + h + 1, tx + h, ty + h + 1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pal.color(QPalette::Light));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(pal.color(QPalette::Shadow));
    // The right and bottom edges are drawn over the light frame in shadow, which makes the popup
    // look raised.
    painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
}
