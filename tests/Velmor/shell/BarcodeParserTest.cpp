/*
 * Drives a BarcodeParser with scripted key presses and checks what it swallows, which codes it
 * fires as events and which presses it hands back. Keyboard offers a press to the key-down step
 * first and to the character step only if that let it pass; passed and replayed characters land in
 * one window string, so their order is checked too. The script table covers the code grammar, and
 * the single tests cover key data, timer calls, predictions, wide characters and a sink that
 * re-enters the parser.
 */
#include "Velmor/shell/BarcodeParser.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// The letter of an event's kind.
char KindLetter(const BCEvent& event)
{
    if (dynamic_cast<const BCSubjectEvent*>(&event))
        return 'S';
    if (dynamic_cast<const BCImageEvent*>(&event))
        return 'I';
    if (dynamic_cast<const BCOrderEvent*>(&event))
        return 'O';
    if (dynamic_cast<const BCRetouchEvent*>(&event))
        return 'R';
    if (dynamic_cast<const BCDetailsEvent*>(&event))
        return 'D';
    if (dynamic_cast<const BCPoseEvent*>(&event))
        return 'P';
    if (dynamic_cast<const BCCommandEvent*>(&event))
        return 'C';
    if (dynamic_cast<const BCTicketEvent*>(&event))
        return 'T';
    // An event class missing from the chain gives '?', which no expected entry uses, so the
    // comparison fails instead of hiding it.
    return '?';
}

// A keyboard in front of the parser and a focus window behind it. Each
// character of a script is a key press: "\n" is Enter (its key-down, then its
// character when the key-down passed), "~" is 150 ms of silence.
struct Keyboard
{
    // The callbacks hold this object's address, so a Keyboard has to stay where it was built. The
    // members they write to are built after the parser and destroyed before it, so they may run
    // only between its construction and destruction.
    BarcodeParser parser{BarcodeParser::Callbacks{
        [this](const BCEvent& event) {
            events.push_back(std::string(1, KindLetter(event)) + ":" + event.m_Text);
        },
        [this](char32_t character, const BarcodeKeyData& keyData) {
            window.push_back(static_cast<char>(character));
            replayed.push_back(keyData);
        },
        [this](std::int32_t milliseconds) {
            timerMs = milliseconds;
            ++timerStarts;
        },
        [this] { ++timerKills; },
    }};
    std::string window; // what reached the focus window, in order
    std::vector<std::string> events;
    std::vector<BarcodeKeyData> replayed;
    std::int32_t timerMs = 0;
    int timerStarts = 0;
    int timerKills = 0;

    static BarcodeKeyData KeyDataOf(char character)
    {
        // The data differs by character: '/' is 47 and gets scan code 1047, '%' is 37 and gets
        // 1037. A replay can thus be matched to its press.
        BarcodeKeyData data;
        data.nativeScanCode = static_cast<unsigned char>(character) + 1000;
        data.key = character;
        return data;
    }

    void Type(char character)
    {
        if (character == '~') {
            // No real time passes: the timeout is called directly, and only while the parser
            // counts its timer as running, since a stopped timer would not fire.
            if (parser.IsTimerRunning())
                parser.BarcodeTimeout();
            return;
        }
        if (character == '\n') {
            // A swallowed key-down produces no character, so the character step is skipped.
            // Otherwise Enter arrives there as '\r'.
            if (parser.OnBarcodeKeyDown(BarcodeParser::VK_RETURN))
                return;
            character = '\r';
        } else if (parser.OnBarcodeKeyDown(0)) {
            ADD_FAILURE() << "a key other than Enter was swallowed";
        }
        // Held presses are replayed from within this call, so they reach the window before the
        // current character: "/x" comes out as typed. A passed '\r' is turned back into '\n' to
        // match the script.
        if (!parser.OnBarcodeChar(static_cast<unsigned char>(character), KeyDataOf(character)))
            window.push_back(character == '\r' ? '\n' : character);
    }

    void Type(const std::string& script)
    {
        for (char character : script)
            Type(character);
    }
};

struct ScriptCase
{
    // Also the suffix of the generated test's name, so it has to be unique and made of letters,
    // digits or underscores.
    const char* name;
    const char* script;
    const char* window;
    std::vector<std::string> events;
    BarcodeParser::State stateAfter;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name instead of the
// raw bytes of the struct.
void PrintTo(const ScriptCase& c, std::ostream* os)
{
    *os << c.name;
}

class BarcodeScript : public ::testing::TestWithParam<ScriptCase>
{
};

TEST_P(BarcodeScript, DeliversCodesAndReplaysTheRest)
{
    const ScriptCase& c = GetParam();
    Keyboard keyboard;
    keyboard.Type(c.script);
    EXPECT_EQ(keyboard.window, c.window);
    EXPECT_EQ(keyboard.events, c.events);
    EXPECT_EQ(keyboard.parser.GetState(), c.stateAfter);
    // Back in Idle nothing may be left over, or a late timeout or old text would leak into the
    // next code. Scripts that stop inside a code skip this.
    if (c.stateAfter == BarcodeParser::Idle) {
        EXPECT_FALSE(keyboard.parser.IsTimerRunning());
        EXPECT_EQ(keyboard.parser.GetText(), "");
    }
}

using S = BarcodeParser::State;
// Silence hands back a "/" or "/%" whose kind has not come, but drops a code whose kind is known.
// A "/" within a code chains to a new one only after enough text: "/%S1234/%i5" gives S:1234 and
// I:5, while after three characters "/%S123/%I678" stays one text. The first code's event is out
// once "/%" has followed it, before the next kind is known.
const ScriptCase kScripts[] = {
    {"PlainTyping", "ab c\n", "ab c\n", {}, S::Idle},
    {"SlashThenLetter", "/x", "/x", {}, S::Idle},
    {"SlashThenSlash", "//", "//", {}, S::Idle},
    {"SlashThenEnter", "/\n", "/\n", {}, S::Idle},
    {"SlashThenSilence", "/~", "/", {}, S::Idle},
    {"SlashPercentThenSilence", "/%~", "/%", {}, S::Idle},
    {"UnknownKind", "/%Q", "/%Q", {}, S::Idle},
    {"SubjectLowerCase", "/%s123\n", "", {"S:123"}, S::Idle},
    {"ImageEmptyText", "/%I\n", "", {"I:"}, S::Idle},
    {"DetailsThenSilenceDropsAll", "/%D12~", "", {}, S::Idle},
    {"BackspaceIsAppended", "/%S1\b2\n", "", {"S:1\b2"}, S::Idle},
    {"EveryKind",
     "/%o1\n/%r2\n/%d3\n/%p4\n/%c5\n/%t6\n/%S7\n/%i8\n",
     "",
     {"O:1", "R:2", "D:3", "P:4", "C:5", "T:6", "S:7", "I:8"},
     S::Idle},
    {"Chained", "/%S12345/%I678\n", "", {"S:12345", "I:678"}, S::Idle},
    {"ChainedFourCharacters", "/%S1234/%i5\n", "", {"S:1234", "I:5"}, S::Idle},
    {"ThreeCharactersDoNotChain", "/%S123/%I678\n", "", {"S:123/%I678"}, S::Idle},
    {"TwoCharactersDoNotChain", "/%S12/%I6\n", "", {"S:12/%I6"}, S::Idle},
    {"ChainedThenSilenceReplaysSlashPercent", "/%S12345/%~", "/%", {"S:12345"}, S::Idle},
    {"ChainWaitsForKind", "/%S12345/%", "", {"S:12345"}, S::SlashPercentSeen},
    {"TypingGoesOnAfterCode", "/%T9\nok", "ok", {"T:9"}, S::Idle},
    {"InsideCode", "/%P12", "", {}, S::InPose},
};

INSTANTIATE_TEST_SUITE_P(Scripts, BarcodeScript, ::testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BarcodeParser, ReplaysCarryTheKeyDataOfTheSwallowedPresses)
{
    Keyboard keyboard;
    keyboard.Type("/%Q");
    // Q is no kind, so the two held presses are replayed while Q itself passes normally and adds
    // no third entry.
    ASSERT_EQ(keyboard.replayed.size(), 2u);
    EXPECT_EQ(keyboard.replayed[0], Keyboard::KeyDataOf('/'));
    EXPECT_EQ(keyboard.replayed[1], Keyboard::KeyDataOf('%'));

    // A chained code starts from the "/" and "%" of the first code.
    Keyboard chained;
    chained.Type("/%S12345/%~");
    ASSERT_EQ(chained.replayed.size(), 2u);
    EXPECT_EQ(chained.replayed[0], Keyboard::KeyDataOf('/'));
    EXPECT_EQ(chained.replayed[1], Keyboard::KeyDataOf('%'));
}

TEST(BarcodeParser, EverySwallowedCharacterRestartsTheSilenceTimer)
{
    Keyboard keyboard;
    keyboard.Type("x");
    EXPECT_EQ(keyboard.timerStarts, 0);

    keyboard.Type("/%S1");
    // Four swallowed characters make four starts, but the first found no timer to stop, hence
    // three kills.
    EXPECT_EQ(keyboard.timerStarts, 4);
    EXPECT_EQ(keyboard.timerMs, BarcodeParser::kSilenceMs);
    EXPECT_EQ(keyboard.timerKills, 3); // each later character stopped the running one
    EXPECT_TRUE(keyboard.parser.IsTimerRunning());

    keyboard.Type("\n");
    EXPECT_EQ(keyboard.timerKills, 4);
    EXPECT_FALSE(keyboard.parser.IsTimerRunning());

    // A character that ends a "/" also stops its timer.
    keyboard.Type("/x");
    // The counts run on from above: "/" makes the fifth start with nothing to stop, and "x" makes
    // the fifth kill without a new start.
    EXPECT_EQ(keyboard.timerStarts, 5);
    EXPECT_EQ(keyboard.timerKills, 5);
    EXPECT_FALSE(keyboard.parser.IsTimerRunning());
}

TEST(BarcodeParser, WouldSwallowAnswersLikeTheStepItself)
{
    // The prefixes leave the parser idle, after "/", after "/%", in a code with no, short or long
    // text, and at a "/" that may chain.
    for (const char* prefix : {"", "/", "/%", "/%S", "/%S12", "/%S12345/"}) {
        for (char character : std::string("/%Sx1\r")) {
            // The step changes the parser's state, so each pair needs a fresh keyboard, and the
            // prediction has to be taken before the step.
            Keyboard keyboard;
            keyboard.Type(prefix);
            const bool predicted = keyboard.parser.WouldSwallowChar(character);
            EXPECT_EQ(keyboard.parser.OnBarcodeChar(character, {}), predicted)
                << prefix << " then " << character;
        }
        Keyboard keyboard;
        keyboard.Type(prefix);
        const bool predicted = keyboard.parser.WouldSwallowKeyDown(BarcodeParser::VK_RETURN);
        EXPECT_EQ(keyboard.parser.OnBarcodeKeyDown(BarcodeParser::VK_RETURN), predicted) << prefix;
    }
}

TEST(BarcodeParser, KeysOtherThanEnterPassInsideACode)
{
    Keyboard keyboard;
    keyboard.Type("/%S1");
    // Swallowing such a key-down would lose its character, since text grows only in the character
    // step. State and text therefore stay as they were.
    EXPECT_FALSE(keyboard.parser.OnBarcodeKeyDown(8));
    EXPECT_FALSE(keyboard.parser.OnBarcodeKeyDown(0x41));
    EXPECT_EQ(keyboard.parser.GetState(), BarcodeParser::InSubject);
    EXPECT_EQ(keyboard.parser.GetText(), "1");
}

TEST(BarcodeParser, CodeTextKeepsCharactersBeyondAscii)
{
    Keyboard keyboard;
    keyboard.parser.OnBarcodeChar(U'/', {});
    keyboard.parser.OnBarcodeChar(U'%', {});
    keyboard.parser.OnBarcodeChar(U'c', {});
    keyboard.parser.OnBarcodeChar(U'\u00E9', {});
    keyboard.parser.OnBarcodeChar(U'\U0001F600', {});
    EXPECT_TRUE(keyboard.parser.OnBarcodeKeyDown(BarcodeParser::VK_RETURN));
    // In UTF-8 these two characters take two and four bytes, so the parser has to encode each
    // char32_t rather than cut it down to a char.
    EXPECT_EQ(keyboard.events, std::vector<std::string>{"C:\u00E9\U0001F600"});
}

TEST(BarcodeParser, ASinkThatTypesDuringTheEventStartsAFreshCode)
{
    // A sink that shows a message box lets more presses through the parser
    // while the event is being fired.
    std::vector<std::string> seen;
    // The callback is written before the parser exists, so it goes through this pointer, which is
    // set before the first press.
    BarcodeParser* self = nullptr;
    BarcodeParser parser{BarcodeParser::Callbacks{
        [&](const BCEvent& event) {
            seen.push_back(event.m_Text);
            // Only the first event types again; without this check the nested code's own event
            // would type another, without end.
            if (seen.size() == 1) {
                // The parser has to be reset before it fires, or the nested "/%I7" would be added
                // to the code that is just ending.
                EXPECT_EQ(self->GetState(), BarcodeParser::Idle);
                for (char32_t character : std::u32string(U"/%I7"))
                    self->OnBarcodeChar(character, {});
                self->OnBarcodeKeyDown(BarcodeParser::VK_RETURN);
            }
        },
        {},
        {},
        {},
    }};
    self = &parser;
    for (char32_t character : std::u32string(U"/%S5"))
        parser.OnBarcodeChar(character, {});
    parser.OnBarcodeKeyDown(BarcodeParser::VK_RETURN);
    EXPECT_EQ(seen, (std::vector<std::string>{"5", "7"}));
    EXPECT_EQ(parser.GetState(), BarcodeParser::Idle);
}

} // namespace
