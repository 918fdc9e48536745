#include "BarcodeParser.h"

#include <QString>

#include <utility>

namespace {

using FireCallback = std::function<void(const BCEvent&)>;

template <class EventClass>
void FireAs(const FireCallback& fire, std::string text)
{
    if (fire)
        fire(EventClass(std::move(text)));
}

// The kinds of code: the letter after "/%" (either case), the state it
// selects and the event that a finished code of that kind fires.
struct CodeKind
{
    char32_t letter;
    BarcodeParser::State state;
    void (*fire)(const FireCallback&, std::string);
};

constexpr CodeKind kCodeKinds[] = {
    {U'S', BarcodeParser::InSubject, &FireAs<BCSubjectEvent>},
    {U'I', BarcodeParser::InImage, &FireAs<BCImageEvent>},
    {U'O', BarcodeParser::InOrder, &FireAs<BCOrderEvent>},
    {U'R', BarcodeParser::InRetouch, &FireAs<BCRetouchEvent>},
    {U'D', BarcodeParser::InDetails, &FireAs<BCDetailsEvent>},
    {U'P', BarcodeParser::InPose, &FireAs<BCPoseEvent>},
    {U'C', BarcodeParser::InCommand, &FireAs<BCCommandEvent>},
    {U'T', BarcodeParser::InTicket, &FireAs<BCTicketEvent>},
};

// The kind that a letter selects; null for other characters.
const CodeKind* KindOfLetter(char32_t letter)
{
    if (letter >= U'a' && letter <= U'z')
        letter -= U'a' - U'A';
    for (const CodeKind& kind : kCodeKinds)
        if (kind.letter == letter)
            return &kind;
    return nullptr;
}

const CodeKind* KindOfState(BarcodeParser::State state)
{
    for (const CodeKind& kind : kCodeKinds)
        if (kind.state == state)
            return &kind;
    return nullptr;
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
    if (!WouldSwallowChar(character)) {
        // What was held back was typed by hand after all: it goes first.
        const State state = m_State;
        Reset();
        ReplayHeldBack(state);
        return false;
    }

    switch (m_State) {
    case Idle:
        m_SlashKeyData = keyData;
        m_State = SlashSeen;
        break;
    case SlashSeen:
        m_PercentKeyData = keyData;
        m_State = SlashPercentSeen;
        break;
    case SlashPercentSeen:
        m_State = KindOfLetter(character)->state;
        break;
    default:
        m_Text.push_back(character);
        // A second code right after the first, without Enter: the first ends
        // where "/%" begins. Codes of three characters or fewer cannot be
        // told from a code that contains "/%", so they do not chain.
        if (m_Text.size() > 5 && m_Text.ends_with(U"/%")) {
            m_Text.erase(m_Text.size() - 2);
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
        return KindOfLetter(character) != nullptr;
    default:
        return true;
    }
}

bool BarcodeParser::WouldSwallowKeyDown(int virtualKey) const
{
    return virtualKey == VK_RETURN && KindOfState(m_State) != nullptr;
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
    // Inside a code nothing is replayed: the unfinished code is dropped.
    ReplayHeldBack(state);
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

void BarcodeParser::ReplayHeldBack(State state)
{
    if (state != SlashSeen && state != SlashPercentSeen)
        return;
    if (m_Callbacks.replayChar) {
        m_Callbacks.replayChar(U'/', m_SlashKeyData);
        if (state == SlashPercentSeen)
            m_Callbacks.replayChar(U'%', m_PercentKeyData);
    }
}

void BarcodeParser::FinishCode()
{
    // The parser is idle before the event goes out, so that keys typed while a
    // sink runs (a message box pumps them) start afresh instead of joining the
    // finished code.
    const State kind = m_State;
    std::string text = GetText();
    Reset();
    if (const CodeKind* code = KindOfState(kind))
        code->fire(m_Callbacks.fireEvent, std::move(text));
}

void BarcodeParser::Reset()
{
    m_State = Idle;
    m_Text.clear();
}
