#include "BarcodeParser.h"

#include <QString>

#include <utility>

namespace {

// The state that a kind letter (either case) selects; Idle for other characters.
BarcodeParser::State KindOf(char32_t letter)
{
    if (letter >= U'a' && letter <= U'z')
        letter -= U'a' - U'A';
    switch (letter) {
    case U'S':
        return BarcodeParser::InSubject;
    case U'I':
        return BarcodeParser::InImage;
    case U'O':
        return BarcodeParser::InOrder;
    case U'R':
        return BarcodeParser::InRetouch;
    case U'D':
        return BarcodeParser::InDetails;
    case U'P':
        return BarcodeParser::InPose;
    case U'C':
        return BarcodeParser::InCommand;
    case U'T':
        return BarcodeParser::InTicket;
    default:
        return BarcodeParser::Idle;
    }
}

template <class EventClass>
void FireAs(const std::function<void(const BCEvent&)>& fire, std::string text)
{
    if (fire)
        fire(EventClass(std::move(text)));
}

bool IsInCode(BarcodeParser::State state)
{
    return state >= BarcodeParser::InSubject && state <= BarcodeParser::InTicket;
}

} // namespace

BarcodeParser::BarcodeParser(Callbacks callbacks) : m_Callbacks(std::move(callbacks)) {}

std::string BarcodeParser::GetText() const
{
    return QString::fromUcs4(m_Text.data(), static_cast<qsizetype>(m_Text.size())).toStdString();
}

bool BarcodeParser::OnBarcodeChar(char32_t character, const BarcodeKeyData& keyData)
{
    if (m_State != Idle)
        KillTimer();

    switch (m_State) {
    case Idle:
        if (character != U'/')
            return false;
        m_SlashKeyData = keyData;
        m_State = SlashSeen;
        break;

    case SlashSeen:
        if (character != U'%') {
            Reset();
            Replay(U'/', m_SlashKeyData);
            return false;
        }
        m_PercentKeyData = keyData;
        m_State = SlashPercentSeen;
        break;

    case SlashPercentSeen: {
        const State kind = KindOf(character);
        if (kind == Idle) {
            Reset();
            Replay(U'/', m_SlashKeyData);
            Replay(U'%', m_PercentKeyData);
            return false;
        }
        m_State = kind;
        break;
    }

    default:
        m_Text.push_back(character);
        // A second code right after the first, without Enter: the first ends
        // where "/%" begins. Codes of three characters or fewer cannot be
        // told from a code that contains "/%", so they do not chain.
        if (m_Text.size() > 5 && m_Text.ends_with(U"/%")) {
            m_Text.resize(m_Text.size() - 2);
            FinishCode();
            const BarcodeKeyData slash = m_SlashKeyData;
            const BarcodeKeyData percent = m_PercentKeyData;
            OnBarcodeChar(U'/', slash);
            OnBarcodeChar(U'%', percent);
            return true;
        }
        break;
    }
    StartTimer();
    return true;
}

bool BarcodeParser::WouldSwallowChar(char32_t character) const
{
    switch (m_State) {
    case Idle:
        return character == U'/';
    case SlashSeen:
        return character == U'%';
    case SlashPercentSeen:
        return KindOf(character) != Idle;
    default:
        return true;
    }
}

bool BarcodeParser::WouldSwallowKeyDown(int virtualKey) const
{
    return virtualKey == VK_RETURN && IsInCode(m_State);
}

bool BarcodeParser::OnBarcodeKeyDown(int virtualKey)
{
    if (!WouldSwallowKeyDown(virtualKey))
        return false;
    KillTimer();
    FinishCode();
    return true;
}

void BarcodeParser::BarcodeTimeout()
{
    KillTimer();
    const State state = m_State;
    Reset();
    if (state == SlashSeen) {
        Replay(U'/', m_SlashKeyData);
    } else if (state == SlashPercentSeen) {
        Replay(U'/', m_SlashKeyData);
        Replay(U'%', m_PercentKeyData);
    }
}

void BarcodeParser::StartTimer()
{
    KillTimer();
    m_TimerRunning = true;
    if (m_Callbacks.startTimer)
        m_Callbacks.startTimer(kSilenceMs);
}

void BarcodeParser::KillTimer()
{
    if (!m_TimerRunning)
        return;
    m_TimerRunning = false;
    if (m_Callbacks.killTimer)
        m_Callbacks.killTimer();
}

void BarcodeParser::Replay(char32_t character, const BarcodeKeyData& keyData)
{
    if (m_Callbacks.replayChar)
        m_Callbacks.replayChar(character, keyData);
}

void BarcodeParser::FinishCode()
{
    // The parser is idle before the event goes out, so that keys typed while a
    // sink runs (a message box pumps them) start afresh instead of joining the
    // finished code.
    const State kind = m_State;
    std::string text = GetText();
    Reset();
    const auto& fire = m_Callbacks.fireEvent;
    switch (kind) {
    case InSubject:
        FireAs<BCSubjectEvent>(fire, std::move(text));
        break;
    case InImage:
        FireAs<BCImageEvent>(fire, std::move(text));
        break;
    case InOrder:
        FireAs<BCOrderEvent>(fire, std::move(text));
        break;
    case InRetouch:
        FireAs<BCRetouchEvent>(fire, std::move(text));
        break;
    case InDetails:
        FireAs<BCDetailsEvent>(fire, std::move(text));
        break;
    case InPose:
        FireAs<BCPoseEvent>(fire, std::move(text));
        break;
    case InCommand:
        FireAs<BCCommandEvent>(fire, std::move(text));
        break;
    case InTicket:
        FireAs<BCTicketEvent>(fire, std::move(text));
        break;
    default:
        break;
    }
}

void BarcodeParser::Reset()
{
    m_State = Idle;
    m_Text.clear();
}
