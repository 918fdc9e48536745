/*
 * Tests the splash window: the texts it shows, where they are placed, and how it comes up and goes
 * away. The first part calls the text and geometry functions with fixed values and needs no
 * window. The second part works on the one splash that the process may have at a time, in two
 * modes: a startup splash closes after a delay once startup is reported done, an about splash
 * waits for input. Input is taken either by the pump, which returns when the splash is gone, or by
 * an event filter on the application. The fixture shortens the delay and removes any splash left
 * behind.
 */
#include "Velmor/shell/ui/SplashWnd.h"

#include "ShortcutView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

// ---------------------------------------------------------------------------
// Texts and geometry

struct ProductLineCase
{
    // Becomes part of the test's name, so it has to be unique in the table and consist of letters
    // and digits.
    const char* name;
    SplashVersionValues values;
    const char* expected;
};

SplashVersionValues Values(bool readable, bool privateBuild, const char* computer, const char* user,
                           const char* date)
{
    SplashVersionValues values;
    values.readable = readable;
    values.privateBuild = privateBuild;
    values.productName = "Clasmont";
    values.productVersion = "4.2.1";
    values.legalCopyright = "Copyright \u00A9 2026 Harrowick";
    values.buildComputer = computer;
    values.buildUser = user;
    values.privateBuildText = "Debug build";
    values.buildDate = date;
    return values;
}

class SplashProductLine : public ::testing::TestWithParam<ProductLineCase>
{
};

TEST_P(SplashProductLine, FollowsTheBuild)
{
    EXPECT_EQ(MakeSplashProductLine(GetParam().values), GetParam().expected);
    EXPECT_EQ(MakeSplashCopyrightLine(GetParam().values), "Copyright \u00A9 2026 Harrowick");
}

// The version is shown for a readable build that is not private. Otherwise the line names computer
// and user if both are known, and falls back to the private build text if either is empty. An
// empty date drops its separator too. The last case is not marked private, yet being unreadable is
// enough for the private form.
const ProductLineCase kProductLines[] = {
    {"Release", Values(true, false, "host", "ann", "2026-12-14"), "Clasmont Version 4.2.1"},
    {"PrivateWithComputerAndUser", Values(true, true, "host", "ann", "2026-12-14"),
     "Private build \u00B7 \\\\host\\ann \u00B7 2026-12-14"},
    {"PrivateWithoutUser", Values(true, true, "host", "", "2026-12-14"),
     "Private build \u00B7 Debug build \u00B7 2026-12-14"},
    {"PrivateWithoutComputer", Values(true, true, "", "ann", ""),
     "Private build \u00B7 Debug build"},
    {"PrivateWithoutDate", Values(true, true, "host", "ann", ""),
     "Private build \u00B7 \\\\host\\ann"},
    {"Unreadable", Values(false, false, "host", "ann", "2026-12-14"),
     "Private build \u00B7 \\\\host\\ann \u00B7 2026-12-14"},
};

INSTANTIATE_TEST_SUITE_P(Lines, SplashProductLine, ::testing::ValuesIn(kProductLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SplashGeometry, TextRectanglesFromDialogUnits)
{
    const struct
    {
        int x, y, w, h;
        Rect product, copyright;
    } cases[] = {
        // m 9, c 12, g 1, b 291
        {6, 13, 400, 300, {9, 253, 391, 265}, {9, 266, 391, 278}},
        // m 10, c 15, g 1, b 258
        {7, 16, 420, 270, {10, 211, 410, 226}, {10, 227, 410, 242}},
        // m 12, c 18, g 2, b 185
        {8, 20, 300, 200, {12, 127, 288, 145}, {12, 147, 288, 165}},
    };
    for (const auto& c : cases) {
        const SplashTextRects rects = ComputeSplashTextRects(c.x, c.y, c.w, c.h);
        EXPECT_EQ(rects.product, c.product) << c.x << "x" << c.y;
        EXPECT_EQ(rects.copyright, c.copyright) << c.x << "x" << c.y;
    }
}

TEST(SplashGeometry, BaseUnitsFollowTheFont)
{
    QFont small = SplashDialogFont();
    QFont large = small;
    // Doubling the size makes the growth large enough to show in whole pixels, both in width and
    // in height.
    large.setPointSize(small.pointSize() * 2);
    const QSize a = DialogBaseUnits(small);
    const QSize b = DialogBaseUnits(large);
    EXPECT_GT(a.width(), 0);
    EXPECT_EQ(a.height(), QFontMetrics(small).height());
    EXPECT_GT(b.width(), a.width());
    EXPECT_GT(b.height(), a.height());
}

TEST(SplashTexts, BuildValues)
{
    const SplashVersionValues values = GetBuildVersionValues();
    EXPECT_EQ(values.productName, "Clasmont");
    EXPECT_FALSE(values.productVersion.empty());
    EXPECT_NE(values.legalCopyright.find("Harrowick"), std::string::npos);
#ifndef NDEBUG
    // The tests are not built as a release.
    EXPECT_TRUE(values.privateBuild);
    // rfind with position 0 can match at the start alone, so this tests for a prefix.
    EXPECT_EQ(MakeSplashProductLine(values).rfind("Private build \u00B7 ", 0), 0u);
#endif
}

// ---------------------------------------------------------------------------
// The window and its lifecycle

// The application's input filter, as far as the splash goes.
class InputFilter : public QObject
{
public:
    // Returning true keeps the event from the widget it was meant for.
    bool eventFilter(QObject*, QEvent* event) override { return FilterSplashMessage(event); }
};

class SplashTest : public ::testing::Test
{
protected:
    // Far shorter than the waits of 120 ms in the tests below, which therefore outlast it.
    void SetUp() override { SetSplashCloseDelayForTests(40); }
    void TearDown() override
    {
        CloseSplash();
        // A closed splash is deleted later, through a posted event; sending it here keeps the
        // window from living on into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetSplashCloseDelayForTests(-1);
    }
};

TEST_F(SplashTest, OneSplashAtATimeWithBitmapAndTitle)
{
    EXPECT_FALSE(IsSplashUp());
    ShowSplash(true, nullptr);
    ASSERT_TRUE(IsSplashUp());
    CSplashWnd* splash = GetSplashWnd();
    // A second call while a splash is up changes nothing: the window stays the same and so does
    // its startup mode, despite the false.
    ShowSplash(false, nullptr);
    EXPECT_EQ(GetSplashWnd(), splash);
    EXPECT_TRUE(splash->IsStartupMode());

    EXPECT_TRUE(splash->isVisible());
    EXPECT_TRUE(splash->isWindow());
    EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash->size(), LoadSplashBitmap().size());
    EXPECT_EQ(splash->windowTitle(), "Clasmont");
    EXPECT_EQ(splash->ProductLine(), MakeSplashProductLine(GetBuildVersionValues()));

    // QPointer turns null when the object is deleted. The window is still there right after
    // CloseSplash, which is why isVisible() may be asked below, and goes once the deferred
    // deletion is sent.
    QPointer<CSplashWnd> watch(splash);
    CloseSplash();
    EXPECT_FALSE(IsSplashUp());
    EXPECT_FALSE(splash->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

TEST_F(SplashTest, PaintsBothLinesInWhiteInTheirRectangles)
{
    ShowSplash(true, nullptr);
    CSplashWnd* splash = GetSplashWnd();
    const QImage shot = splash->grab().toImage();
    const SplashTextRects rects = splash->TextRects();
    ASSERT_GT(rects.product.Height(), 0);
    // Counts the pixels with a grey value above 200; right and bottom are outside the rectangle.
    auto whiteIn = [&](const Rect& r) {
        int count = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                count += qGray(shot.pixel(x, y)) > 200;
        return count;
    };
    EXPECT_GT(whiteIn(rects.product), 20);
    EXPECT_GT(whiteIn(rects.copyright), 15);
    // The margins stay the bitmap's.
    const QImage bitmap = LoadSplashBitmap();
    // Compares the column just left of the texts, from the top of the first line to the bottom of
    // the second, gap included.
    for (int y = rects.product.top; y < rects.copyright.bottom; ++y)
        EXPECT_EQ(shot.pixel(rects.product.left - 1, y), bitmap.pixel(rects.product.left - 1, y));
}

TEST_F(SplashTest, StartupSplashClosesAfterTheDelayWhilePumped)
{
    ShowSplash(true, nullptr);
    SplashStartupDone();
    // Reporting startup as done starts the delay and does not close the splash itself.
    EXPECT_TRUE(IsSplashUp());
    QTimer failsafe; // ends the test instead of hanging it
    QObject::connect(&failsafe, &QTimer::timeout, [] { CloseSplash(); });
    // Had the failsafe closed the splash, at least 5000 ms would have passed and the limit of 4000
    // below would fail, so it cannot pass for the real close.
    failsafe.start(5000);
    QElapsedTimer clock;
    clock.start();
    PumpSplashMessages();
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_FALSE(IsSplashUp());
}

TEST_F(SplashTest, PumpReturnsAtOnceWhenTimeIsUp)
{
    ShowSplash(true, nullptr);
    SplashStartupDone();
    // Sleeping past the delay, then taking in the events once, fires the close
    // timer however late this process runs (waiting 120 ms with events could
    // end before the timer's turn when the machine is loaded).
    QTest::qSleep(120);
    QCoreApplication::processEvents();
    // Time is up, but nothing closes the splash until the pump runs.
    ASSERT_TRUE(IsSplashUp());
    QTimer failsafe;
    bool loopRan = false;
    QObject::connect(&failsafe, &QTimer::timeout, [&] {
        loopRan = true;
        CloseSplash();
    });
    // An interval of 0 fires on the first turn of an event loop, so loopRan staying false shows
    // that the pump returned without running one.
    failsafe.start(0);
    PumpSplashMessages();
    EXPECT_FALSE(IsSplashUp());
    EXPECT_FALSE(loopRan);
}

TEST_F(SplashTest, AboutSplashWaitsForInputAndConsumesIt)
{
    QLineEdit edit;
    edit.show();
    edit.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
    edit.setFocus();

    ShowSplash(false, &edit);
    SplashStartupDone(); // no timer in about mode
    // Three times the close delay: a timer started by mistake would have closed the splash by now.
    QTest::qWait(120);
    ASSERT_TRUE(IsSplashUp());

    // The pump ends at the first key press, which no widget sees.
    QTimer::singleShot(20, [&] { QTest::keyClick(&edit, Qt::Key_A); });
    PumpSplashMessages();
    EXPECT_FALSE(IsSplashUp());
    EXPECT_EQ(edit.text(), "");
    // With the splash gone, the next key reaches the field, so the empty text above was not for
    // want of focus.
    QTest::keyClick(&edit, Qt::Key_B);
    EXPECT_EQ(edit.text(), "b");
}

TEST_F(SplashTest, InputFilterClosesOnKeyAndButtonPresses)
{
    QLineEdit edit;
    edit.show();
    InputFilter filter;
    // A filter on the application sees events before the widgets do. It is a local object, so it
    // is removed again further down.
    qApp->installEventFilter(&filter);

    ShowSplash(false, nullptr);
    QTest::keyClick(&edit, Qt::Key_Z);
    EXPECT_FALSE(IsSplashUp());
    EXPECT_EQ(edit.text(), "");

    const struct
    {
        Qt::MouseButton button;
        bool closes;
    } buttons[] = {{Qt::LeftButton, true},
                   {Qt::RightButton, true},
                   {Qt::MiddleButton, true},
                   {Qt::BackButton, false}};
    for (const auto& b : buttons) {
        // A new splash for each button, since most of them close it; the back button does not, and
        // the CloseSplash at the end of the loop clears that one.
        ShowSplash(false, nullptr);
        QTest::mousePress(&edit, b.button);
        EXPECT_EQ(IsSplashUp(), !b.closes) << b.button;
        QTest::mouseRelease(&edit, b.button);
        CloseSplash();
    }

    qApp->removeEventFilter(&filter);

    // Nothing to close: the filter lets everything through.
    CloseSplash();
    // Called directly, as the filter is no longer installed; false means that the event may go on
    // to its receiver.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_FALSE(FilterSplashMessage(&press));
}

TEST_F(SplashTest, KeyOfAShortcutClosesTheSplashAndRunsNothing)
{
    // Whichever window is active, the splash or the view.
    ShortcutView view(QKeySequence(Qt::Key_F5), Qt::ApplicationShortcut);
    ASSERT_TRUE(view.Activate());
    InputFilter filter;
    qApp->installEventFilter(&filter);

    ShowSplash(false, &view);
    // Sent to the window rather than the widget, so the key passes through Qt's shortcut handling
    // on its way.
    QTest::keyClick(view.windowHandle(), Qt::Key_F5);
    EXPECT_FALSE(IsSplashUp());
    EXPECT_EQ(view.activated, 0);
    // The counterpart: without a splash the same key runs the shortcut, so the 0 above was the
    // splash's doing.
    ASSERT_TRUE(view.Activate());
    QTest::keyClick(view.windowHandle(), Qt::Key_F5);
    EXPECT_EQ(view.activated, 1);
    qApp->removeEventFilter(&filter);
}

TEST_F(SplashTest, ClosingTheOwnerTakesTheSplashAlong)
{
    // Held by pointer so that the owner can be destroyed in the middle of the test.
    auto owner = std::make_unique<QWidget>();
    owner->resize(800, 600);
    owner->show();
    ShowSplash(false, owner.get());
    ASSERT_TRUE(IsSplashUp());
    const QPoint centre = GetSplashWnd()->geometry().center();
    // The splash is centred on its owner; two pixels of distance allow for rounding when sizes are
    // halved.
    EXPECT_LE((centre - owner->frameGeometry().center()).manhattanLength(), 2);
    owner.reset();
    EXPECT_FALSE(IsSplashUp());
    PumpSplashMessages(); // nothing to wait for
}

} // namespace
