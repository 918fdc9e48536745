#include "BarcodeInput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <utility>

BarcodeInput::BarcodeInput(std::function<void(const BCEvent&)> fireEvent, QObject* parent)
    : QObject(parent),
      m_Parser(BarcodeParser::Callbacks{
          std::move(fireEvent),
          [this](char32_t character, const BarcodeKeyData& keyData) { Replay(character, keyData); },
          [this](std::int32_t milliseconds) { StartTimer(milliseconds); },
          [this] { m_Timer.stop(); },
      })
{
    m_Timer.setSingleShot(true);
    connect(&m_Timer, &QTimer::timeout, this, [this] { m_Parser.BarcodeTimeout(); });
}

BarcodeInput::~BarcodeInput() = default;

bool BarcodeInput::FilterKeyEvent(QObject* receiver, const QEvent* event)
{
    if (!event)
        return false;
    if (IsReplayedEvent(event)) {
        // A replayed character is typed text, never a shortcut.
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        const_cast<QEvent*>(event)->accept();
        return true;
    }
    if (IsRepeatedDelivery(receiver, event))
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Shortcuts are matched before a press is delivered. A press that
        // belongs to a code is claimed, so that it arrives as a press and no
        // shortcut runs.
        const auto* check = static_cast<const QKeyEvent*>(event);
        const std::u32string characters = check->text().toStdU32String();
        if (!m_Parser.WouldSwallowKeyDown(VirtualKeyOf(*check)) &&
            (characters.empty() || !m_Parser.WouldSwallowChar(characters.front())))
            return false;
        const_cast<QEvent*>(event)->accept();
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* press = static_cast<const QKeyEvent*>(event);
    if (OnBarcodeKeyDown(VirtualKeyOf(*press)))
        return true;

    // A press normally types one character. When it types several (input
    // methods), the press is swallowed as soon as one of them is, and the
    // characters that pass are then handed on one by one in their place.
    const BarcodeKeyData keyData = KeyDataOf(*press);
    const std::u32string characters = press->text().toStdU32String();
    std::u32string passedBefore;
    bool swallowed = false;
    for (char32_t character : characters) {
        const bool taken = TakeChar(character, keyData, receiver);
        if (taken && !swallowed) {
            swallowed = true;
            for (char32_t passed : passedBefore)
                Replay(passed, keyData);
        } else if (!taken) {
            if (swallowed)
                Replay(character, keyData);
            else
                passedBefore.push_back(character);
        }
    }
    return swallowed;
}

bool BarcodeInput::IsRepeatedDelivery(QObject* receiver, const QEvent* event)
{
    // Input from the window system reaches the window first and is then
    // forwarded to the focus widget: it is handled there.
    if (receiver && receiver->isWindowType())
        return true;
    // A press that a widget leaves unaccepted goes on to its parents as the
    // same event, no longer marked as coming from the window system.
    const bool toParent =
        event == m_LastEvent && !event->spontaneous() && receiver && m_LastReceiver &&
        receiver->isWidgetType() && m_LastReceiver->isWidgetType() &&
        static_cast<QWidget*>(receiver)->isAncestorOf(static_cast<QWidget*>(m_LastReceiver.data()));
    if (!toParent) {
        m_LastEvent = event;
        m_LastReceiver = receiver;
    }
    return toParent;
}

bool BarcodeInput::OnBarcodeChar(char32_t character, const BarcodeKeyData& keyData)
{
    return TakeChar(character, keyData, nullptr);
}

bool BarcodeInput::TakeChar(char32_t character, const BarcodeKeyData& keyData, QObject* receiver)
{
    // What the parser gives back now was held back from an earlier press,
    // and goes to that press's receiver.
    const bool taken = m_Parser.OnBarcodeChar(character, keyData);
    if (taken)
        m_HeldBackReceiver = receiver;
    return taken;
}

bool BarcodeInput::OnBarcodeKeyDown(int virtualKey)
{
    return m_Parser.OnBarcodeKeyDown(virtualKey);
}

BarcodeKeyData BarcodeInput::KeyDataOf(const QKeyEvent& event)
{
    BarcodeKeyData data;
    data.nativeScanCode = event.nativeScanCode();
    data.nativeVirtualKey = event.nativeVirtualKey();
    data.nativeModifiers = event.nativeModifiers();
    data.key = event.key();
    data.modifiers = static_cast<std::uint32_t>(event.modifiers().toInt());
    return data;
}

int BarcodeInput::VirtualKeyOf(const QKeyEvent& event)
{
    const int key = event.key();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return BarcodeParser::VK_RETURN;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Space:
        return 32;
    default:
        break;
    }
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key;
    return 0;
}

bool BarcodeInput::IsReplayedEvent(const QEvent* event) const
{
    return event && m_Replaying;
}

void BarcodeInput::SetSilenceIntervalForTests(std::int32_t milliseconds)
{
    m_SilenceOverrideMs = milliseconds;
}

void BarcodeInput::Replay(char32_t character, const BarcodeKeyData& keyData)
{
    QObject* target = m_HeldBackReceiver;
    if (!target)
        target = QApplication::focusWidget();
    if (!target)
        return;
    QKeyEvent press(QEvent::KeyPress, keyData.key,
                    Qt::KeyboardModifiers::fromInt(static_cast<int>(keyData.modifiers)),
                    keyData.nativeScanCode, keyData.nativeVirtualKey, keyData.nativeModifiers,
                    QString::fromUcs4(&character, 1));
    const QEvent* outer = std::exchange(m_Replaying, &press);
    QCoreApplication::sendEvent(target, &press);
    m_Replaying = outer;
}

void BarcodeInput::StartTimer(std::int32_t milliseconds)
{
    m_Timer.start(m_SilenceOverrideMs >= 0 ? m_SilenceOverrideMs : milliseconds);
}
