#pragma once
// Barcode scanners that work as a keyboard type their codes into whatever has
// the focus: "/", "%", a kind letter, the code text, then Enter. The parser
// watches the keyboard stream before any window sees it, swallows the
// characters of a code and announces each complete code as a barcode event.
// Characters that turn out not to belong to a code ("/" typed by hand) are
// replayed, in order, to the focus window.
//
// The parser knows no window system: firing the event, replaying a character
// and running the silence timer are callbacks (the user interface's
// BarcodeInput supplies them).
#include "AppEvents.h"

#include <cstdint>
#include <functional>
#include <string>

// What a key press carried besides its character, kept so that a replayed
// character looks like the press that typed it. The parser only stores it.
struct BarcodeKeyData
{
    std::uint32_t nativeScanCode = 0;
    std::uint32_t nativeVirtualKey = 0;
    std::uint32_t nativeModifiers = 0;
    std::int32_t key = 0;        // the toolkit's key code of the press
    std::uint32_t modifiers = 0; // the toolkit's modifier flags of the press

    bool operator==(const BarcodeKeyData&) const = default;
};

class BarcodeParser
{
public:
    // Silence after which an unfinished code is given up.
    static constexpr std::int32_t kSilenceMs = 150;
    // The key that ends a code.
    static constexpr int VK_RETURN = 13;

    // States: idle, "/" seen, "/%" seen, then one per kind inside a code.
    enum State : int
    {
        Idle = 0,
        SlashSeen = 1,
        SlashPercentSeen = 2,
        InSubject = 3, // S
        InImage = 4,   // I
        InOrder = 5,   // O
        InRetouch = 6, // R
        InDetails = 7, // D
        InPose = 8,    // P
        InCommand = 9, // C
        InTicket = 10, // T
    };

    struct Callbacks
    {
        // A complete code: one of the BC*Event kinds, with the code text (UTF-8).
        std::function<void(const BCEvent&)> fireEvent;
        // Hands a character that does not belong to a code to the focus window.
        std::function<void(char32_t character, const BarcodeKeyData& keyData)> replayChar;
        // (Re)starts the single-shot silence timer; BarcodeTimeout when it runs out.
        std::function<void(std::int32_t milliseconds)> startTimer;
        // Stops the silence timer.
        std::function<void()> killTimer;
    };

    explicit BarcodeParser(Callbacks callbacks);

    // Every typed character, before any window sees it; true when swallowed.
    bool OnBarcodeChar(char32_t character, const BarcodeKeyData& keyData);
    // Every key press, before its character; true when swallowed (Enter that
    // ends a code, so that no Enter character follows).
    bool OnBarcodeKeyDown(int virtualKey);
    // The silence timer ran out.
    void BarcodeTimeout();

    // Whether the next character or key press would be swallowed, without
    // taking it (a toolkit that matches shortcuts before delivering a press
    // asks first).
    bool WouldSwallowChar(char32_t character) const;
    bool WouldSwallowKeyDown(int virtualKey) const;

    State GetState() const { return m_State; }
    // The code text collected so far (UTF-8).
    std::string GetText() const;
    bool IsTimerRunning() const { return m_TimerRunning; }

private:
    void StartTimer();
    void KillTimer();
    // Hands the held-back "/" (and "%") of state to the focus window; other
    // states held nothing back.
    void ReplayHeldBack(State state);
    // Resets to idle and fires the current kind's event with the collected text.
    void FinishCode();
    void Reset();

    Callbacks m_Callbacks;
    State m_State = Idle;
    BarcodeKeyData m_SlashKeyData;
    BarcodeKeyData m_PercentKeyData;
    std::u32string m_Text;
    bool m_TimerRunning = false;
};
