#include "Velmor/shell/ui/BarcodeInput.h"

#include "ShortcutView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A line edit that also records the presses it receives.
class RecordingEdit : public QLineEdit
{
public:
    std::vector<BarcodeKeyData> presses;
    int returnPresses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        presses.push_back(BarcodeInput::KeyDataOf(*event));
        QLineEdit::keyPressEvent(event);
    }
};

// The application's input filter, as far as barcodes go.
class Filter : public QObject
{
public:
    explicit Filter(BarcodeInput& input) : m_Input(input) {}
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        return m_Input.FilterKeyEvent(receiver, event);
    }

private:
    BarcodeInput& m_Input;
};

constexpr int kSilence = 250;

class BarcodeInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Long enough that a loaded machine leaves no silence between the
        // characters a test sends at once; the tests of silence wait it out.
        input.SetSilenceIntervalForTests(kSilence);
        qApp->installEventFilter(&filter);
        edit = std::make_unique<RecordingEdit>();
        QObject::connect(edit.get(), &QLineEdit::returnPressed, [this] { ++edit->returnPresses; });
        edit->show();
        edit->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(edit.get()));
        edit->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), edit.get());
    }
    void TearDown() override { qApp->removeEventFilter(&filter); }

    std::vector<std::string> events;
    BarcodeInput input{[this](const BCEvent& event) { events.push_back(event.m_Text); }};
    Filter filter{input};
    std::unique_ptr<RecordingEdit> edit;
};

TEST_F(BarcodeInputTest, TypedSlashReachesTheFocusWidgetBeforeTheNextCharacter)
{
    QTest::keyClicks(edit.get(), "a/x/%Q");
    EXPECT_EQ(edit->text(), "a/x/%Q");
    EXPECT_TRUE(events.empty());
}

TEST_F(BarcodeInputTest, SilenceReplaysSlashAndPercent)
{
    QTest::keyClicks(edit.get(), "/");
    EXPECT_EQ(edit->text(), "");
    QTRY_COMPARE(edit->text(), QString("/"));

    QTest::keyClicks(edit.get(), "/%");
    QTRY_COMPARE(edit->text(), QString("//%"));
    EXPECT_EQ(input.Parser().GetState(), BarcodeParser::Idle);
}

TEST_F(BarcodeInputTest, ScannedCodeFiresAndSwallowsItsEnter)
{
    QTest::keyClicks(edit.get(), "/%s123");
    QTest::keyClick(edit.get(), Qt::Key_Return);
    EXPECT_EQ(events, std::vector<std::string>{"123"});
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(edit->returnPresses, 0);

    // Enter outside a code reaches the widget.
    QTest::keyClick(edit.get(), Qt::Key_Enter);
    EXPECT_EQ(edit->returnPresses, 1);

    // Silence inside a code drops it.
    QTest::keyClicks(edit.get(), "/%D12");
    QTest::qWait(kSilence * 3);
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(BarcodeInputTest, WindowSystemPressesAreHandledOnce)
{
    // The window sees each press before the focus widget does.
    QWindow* window = edit->windowHandle();
    for (char character : std::string("a//x/%S9"))
        QTest::keyClick(window, character);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(edit->text(), "a//x");
    EXPECT_EQ(events, std::vector<std::string>{"9"});

    // A view that leaves presses unaccepted passes them on to its parent.
    QWidget container;
    auto* view = new QWidget(&container);
    view->setFocusPolicy(Qt::StrongFocus);
    container.show();
    container.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&container));
    view->setFocus();
    QTest::keyClick(container.windowHandle(), '/');
    QTest::keyClick(container.windowHandle(), '/');
    EXPECT_EQ(input.Parser().GetState(), BarcodeParser::Idle);
    QTest::keyClick(container.windowHandle(), '/');
    EXPECT_EQ(input.Parser().GetState(), BarcodeParser::SlashSeen);
}

TEST_F(BarcodeInputTest, ScannedCharactersRunNoShortcut)
{
    ShortcutView view{QKeySequence(Qt::Key_S)};
    ASSERT_TRUE(view.Activate());

    QTest::keyClicks(&view, "/%S1");
    QTest::keyClick(&view, Qt::Key_Return);
    // The same through the window, which sees each press first.
    for (char character : std::string("/%S2"))
        QTest::keyClick(view.windowHandle(), character);
    QTest::keyClick(view.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(events, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(view.activated, 0);

    // Outside a code the key is the shortcut's.
    QTest::keyClick(&view, Qt::Key_S);
    EXPECT_EQ(view.activated, 1);
}

TEST_F(BarcodeInputTest, ReplayedPressLooksLikeTheOriginal)
{
    QKeyEvent slash(QEvent::KeyPress, Qt::Key_Slash, Qt::ShiftModifier, 61, 0x2f, 0x1, "/");
    QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, 53, 0x78, 0, "x");
    EXPECT_TRUE(QApplication::sendEvent(edit.get(), &slash)); // swallowed
    EXPECT_TRUE(edit->presses.empty());
    QApplication::sendEvent(edit.get(), &x);

    ASSERT_EQ(edit->presses.size(), 2u);
    EXPECT_EQ(edit->presses[0], BarcodeInput::KeyDataOf(slash));
    EXPECT_EQ(edit->presses[0].nativeScanCode, 61u);
    EXPECT_EQ(edit->presses[0].modifiers, static_cast<std::uint32_t>(Qt::ShiftModifier));
    EXPECT_EQ(edit->presses[1], BarcodeInput::KeyDataOf(x));
    EXPECT_EQ(edit->text(), "/x");
}

TEST_F(BarcodeInputTest, PressThatTypesSeveralCharactersKeepsTheirOrder)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, "x/");
    QApplication::sendEvent(edit.get(), &press);
    EXPECT_EQ(edit->text(), "x");
    QTRY_COMPARE(edit->text(), QString("x/"));

    QKeyEvent code(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, "/%I42");
    QApplication::sendEvent(edit.get(), &code);
    QTest::keyClick(edit.get(), Qt::Key_Return);
    EXPECT_EQ(events, std::vector<std::string>{"42"});
    EXPECT_EQ(edit->text(), "x/");
}

TEST_F(BarcodeInputTest, HeldBackCharactersGoBackToTheWidgetThatHadTheKey)
{
    // Keys reach a window that is not the active one (after a message box no
    // window may be active at all): the focus widget is elsewhere or none.
    RecordingEdit other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    other.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &other);

    // Replayed before the next character, and after silence.
    QTest::keyClicks(edit.get(), "/x");
    EXPECT_EQ(edit->text(), "/x");
    QTest::keyClicks(edit.get(), "/%");
    QTRY_COMPARE(edit->text(), QString("/x/%"));
    EXPECT_EQ(other.text(), "");

    // A widget that is gone takes nothing: the focus widget does.
    auto gone = std::make_unique<RecordingEdit>();
    QTest::keyClicks(gone.get(), "/");
    gone.reset();
    QTRY_COMPARE(other.text(), QString("/"));
}

TEST(BarcodeInputNoFocus, ReplaysNothingWithoutAFocusWidget)
{
    // No window is left from the other tests.
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    BarcodeInput input{[](const BCEvent&) {}};
    EXPECT_TRUE(input.OnBarcodeChar(U'/', {}));
    EXPECT_FALSE(input.OnBarcodeChar(U'x', {}));
    EXPECT_EQ(input.Parser().GetState(), BarcodeParser::Idle);
}

TEST(BarcodeInputKeys, VirtualKeys)
{
    const struct
    {
        Qt::Key key;
        int virtualKey;
    } cases[] = {{Qt::Key_Return, 13}, {Qt::Key_Enter, 13}, {Qt::Key_Backspace, 8},
                 {Qt::Key_A, 'A'},     {Qt::Key_7, '7'},    {Qt::Key_F5, 0}};
    for (const auto& c : cases) {
        const QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        EXPECT_EQ(BarcodeInput::VirtualKeyOf(press), c.virtualKey) << c.key;
    }
}

} // namespace
