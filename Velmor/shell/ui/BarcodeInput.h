#pragma once
// Barcode input on Qt: the barcode parser with a real silence timer, fed from
// key presses before any widget sees them. Characters that are replayed go to
// the widget that received the press that held them back (the press being
// filtered, for its own characters), as a synthesized key press that carries
// the original press's key code, modifiers and native scan code, virtual key
// and modifiers. That widget need not have the focus: with no active window
// (right after a message box) there is none. When it is gone, or the
// characters came through OnBarcodeChar, they go to the focus widget; nothing
// is sent when there is none.
//
// The application's input filter calls FilterKeyEvent for every event with
// its receiver (or, step by step and once per press, OnBarcodeKeyDown with
// VirtualKeyOf and then OnBarcodeChar for each character of the press with
// KeyDataOf). Replayed presses reach the
// application's filters like any sent event: IsReplayedEvent tells them
// apart, and the barcode steps let them through.
//
// Qt key presses carry no lParam: the key data of a swallowed character is a
// BarcodeKeyData (KeyDataOf), so CVelmorEXE::OnBarcodeChar takes one in place
// of the 32-bit key data.
#include "Velmor/shell/BarcodeParser.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>

class QEvent;
class QKeyEvent;

class BarcodeInput : public QObject
{
public:
    // fireEvent receives every complete code (the application fires it on its
    // event source).
    explicit BarcodeInput(std::function<void(const BCEvent&)> fireEvent, QObject* parent = nullptr);
    ~BarcodeInput() override;

    // The whole barcode step for one event: a key press goes through the
    // key-down step and then through the character step for each character of
    // its text. True when the event is swallowed (the caller consumes it).
    // The shortcut check (ShortcutOverride) of a press that would be swallowed
    // is claimed (accepted, true), so that no shortcut runs for a scanned
    // character. Other events, and presses that this object replays, give false.
    //
    // Qt shows one press to the application's filters several times: at the
    // window, then at the focus widget, then at each parent that the press
    // goes on to while unaccepted. Each press is handled once, at the first
    // widget that receives it; the other deliveries give false.
    bool FilterKeyEvent(QObject* receiver, const QEvent* event);

    // The two steps on their own; true when swallowed.
    bool OnBarcodeChar(char32_t character, const BarcodeKeyData& keyData);
    bool OnBarcodeKeyDown(int virtualKey);

    // What a press carries for replaying its character.
    static BarcodeKeyData KeyDataOf(const QKeyEvent& event);
    // The virtual key of a press as far as barcodes need it: 13 for Return and
    // Enter, 8 for Backspace, the key code for letters, digits and space, else 0.
    static int VirtualKeyOf(const QKeyEvent& event);

    // True while this object sends a replayed press to the focus widget: for
    // the press and whatever its delivery sets off (its shortcut check, its
    // way on to parent widgets). The application's filters let these through.
    bool IsReplayedEvent(const QEvent* event) const;

    // The silence interval (150 ms); tests shorten it.
    void SetSilenceIntervalForTests(std::int32_t milliseconds);

    const BarcodeParser& Parser() const { return m_Parser; }

private:
    bool IsRepeatedDelivery(QObject* receiver, const QEvent* event);
    // The character step for a press that receiver got (null: unknown).
    bool TakeChar(char32_t character, const BarcodeKeyData& keyData, QObject* receiver);
    void Replay(char32_t character, const BarcodeKeyData& keyData);
    void StartTimer(std::int32_t milliseconds);

    BarcodeParser m_Parser;
    QTimer m_Timer;
    std::int32_t m_SilenceOverrideMs = -1;
    const QEvent* m_Replaying = nullptr;
    // The receiver of the last press that the parser took: held-back
    // characters go back to it.
    QPointer<QObject> m_HeldBackReceiver;
    // The last delivery handled, to know its repetitions.
    const QEvent* m_LastEvent = nullptr;
    QPointer<QObject> m_LastReceiver;
};
