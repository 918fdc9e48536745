#include "Velmor/controls/CellSizeCtrl.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Squares of 30 with gaps of 1: a column step of 31.
CCellSizeChooser Chooser(int growth)
{
    return CCellSizeChooser(2, 2, Size{30, 30}, Size{1, 1}, growth);
}

TEST(CellSizeChooser, SizesFromTwipsAndGrowthFromTheQuarter)
{
    EXPECT_EQ(CCellSizeChooser::TwipsToPixels(450, 96), 30);
    EXPECT_EQ(CCellSizeChooser::TwipsToPixels(16, 96), 1);
    EXPECT_EQ(CCellSizeChooser::TwipsToPixels(450, 144), 45);
    const Rect work{0, 0, 1000, 800};
    EXPECT_EQ(CCellSizeChooser::GrowthFor({100, 100}, work), 0);
    EXPECT_EQ(CCellSizeChooser::GrowthFor({900, 100}, work), 1);
    EXPECT_EQ(CCellSizeChooser::GrowthFor({100, 700}, work), 2);
    EXPECT_EQ(CCellSizeChooser::GrowthFor({900, 700}, work), 3);
    // A work area that does not start at 0 halves from its own left.
    EXPECT_EQ(CCellSizeChooser::GrowthFor({1100, 100}, Rect{1000, 0, 2000, 800}), 0);
    EXPECT_EQ(Chooser(0).ClientSize(), (Size{63, 63}));
}

TEST(CellSizeChooser, ThePointerGrowsTheBlockAndShrinksItOnlyWhenArmed)
{
    struct Step
    {
        Point pointer;
        int across, down;
        Size shown;
    };
    // Growth 0: the block's right and bottom edges start at 63.
    const Step steps[] = {
        {{20, 20}, 2, 2, {2, 2}},  // in the first column: not armed, nothing
        {{40, 20}, 2, 2, {2, 2}},  // the last column arms shrinking, changes nothing
        {{70, 20}, 3, 2, {3, 2}},  // past the right edge: one column more
        {{160, 20}, 6, 2, {6, 2}}, // (160 - 94) / 31 + 1 = 3 columns more
        {{130, 20}, 5, 2, {5, 2}}, // armed: back (187 - 130) / 31 = 1 column
        {{2, 2}, 1, 2, {2, 2}},    // never below 1; rows never armed; never fewer shown
    };
    CCellSizeChooser chooser = Chooser(0);
    for (const Step& s : steps) {
        chooser.MoveTo(s.pointer);
        EXPECT_EQ(chooser.GetAcross(), s.across) << s.pointer.x << "," << s.pointer.y;
        EXPECT_EQ(chooser.GetDown(), s.down) << s.pointer.x << "," << s.pointer.y;
        EXPECT_EQ(chooser.GetShown(), s.shown) << s.pointer.x << "," << s.pointer.y;
    }
    EXPECT_TRUE(chooser.IsPressed());
}

TEST(CellSizeChooser, GrowingLeftAndUpMirrorsPointerAndKeys)
{
    CCellSizeChooser chooser = Chooser(3);
    EXPECT_EQ(chooser.BlockRect(), (Rect{0, 0, 63, 63}));
    chooser.MoveTo({-10, 30}); // left of the block: a column more
    EXPECT_EQ(chooser.GetAcross(), 3);
    EXPECT_EQ(chooser.BlockRect(), (Rect{0, 0, 94, 63}));
    EXPECT_TRUE(chooser.IsChosen(0, 1));
    EXPECT_TRUE(chooser.Key(Qt::Key_Up)); // up adds a row when growing up
    EXPECT_EQ(chooser.GetDown(), 3);
    EXPECT_TRUE(chooser.Key(Qt::Key_Right)); // right removes a column when growing left
    EXPECT_EQ(chooser.GetAcross(), 2);
    EXPECT_EQ(chooser.GetShown(), (Size{2, 3}));
    EXPECT_TRUE(chooser.IsChosen(0, 0));
    EXPECT_FALSE(chooser.Key(Qt::Key_A));
    chooser.Restore();
    EXPECT_EQ(chooser.GetAcross(), 2);
    EXPECT_EQ(chooser.GetDown(), 2);
}

TEST(CellSizeCtrl, EscRestoresAndEnterAccepts)
{
    CCellSizeCtrl popup;
    popup.SetLayout(2, 2);
    QTimer::singleShot(0, &popup, [&] {
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(&popup, Qt::Key_Right);
        QTest::keyClick(&popup, Qt::Key_Down);
        EXPECT_EQ(popup.Chooser()->GetAcross() * popup.Chooser()->GetDown(), 5 * 3);
        QTest::keyClick(&popup, Qt::Key_Escape);
    });
    EXPECT_EQ(popup.TrackPopup(QPoint(100, 100), nullptr), 1);
    EXPECT_EQ(popup.GetAcross(), 2);
    EXPECT_EQ(popup.GetDown(), 2);

    QTimer::singleShot(0, &popup, [&] {
        QTest::keyClick(&popup, Qt::Key_Right);
        QTest::keyClick(&popup, Qt::Key_Return);
    });
    EXPECT_EQ(popup.TrackPopup(QPoint(100, 100), nullptr), 1);
    EXPECT_EQ(popup.GetAcross(), 3);
    EXPECT_EQ(popup.GetDown(), 2);
    EXPECT_GE(popup.GetMaximum().cx, 1);
}

// Opened in each quarter of the (small) offscreen screen, the popup stays on
// it while the keys grow it as far as they can, and that is to the screen's
// edge: every row or column the screen has room for can be chosen.
TEST(CellSizeCtrl, ThePopupStaysOnTheScreenAndGrowsToItsEdge)
{
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_GT(work.height(), 200);
    const struct
    {
        QPoint at;
        Qt::Key grow;
    } cases[] = {
        {{work.left() + 100, work.center().y() - 20}, Qt::Key_Down},
        {{work.left() + 100, work.bottom() - 5}, Qt::Key_Up},
        {{work.right() - 5, work.top() + 100}, Qt::Key_Left},
        {{work.left() + 100, work.top() + 100}, Qt::Key_Right},
    };
    for (const auto& c : cases) {
        CCellSizeCtrl popup;
        popup.SetLayout(2, 2);
        bool onScreen = true;
        QRect last;
        QTimer::singleShot(0, &popup, [&] {
            for (int i = 0; i < 100; ++i) {
                QTest::keyClick(&popup, c.grow);
                onScreen = onScreen && work.contains(popup.geometry());
            }
            last = popup.geometry();
            QTest::keyClick(&popup, Qt::Key_Return);
        });
        ASSERT_EQ(popup.TrackPopup(c.at, nullptr), 1);
        EXPECT_TRUE(onScreen) << c.grow << " " << last.x() << "," << last.y() << " " << last.width()
                              << "x" << last.height();
        // The far edge came within one square of the screen's.
        const int step = 31 * popup.logicalDpiX() / 96 + 1;
        const int gap = c.grow == Qt::Key_Down   ? work.bottom() - last.bottom()
                        : c.grow == Qt::Key_Up   ? last.top() - work.top()
                        : c.grow == Qt::Key_Left ? last.left() - work.left()
                                                 : work.right() - last.right();
        EXPECT_LT(gap, step) << c.grow;
        EXPECT_GE(gap, 0) << c.grow;
        const int chosen =
            (c.grow == Qt::Key_Down || c.grow == Qt::Key_Up) ? popup.GetDown() : popup.GetAcross();
        EXPECT_GT(chosen, 4) << c.grow;
    }
}

} // namespace

// A click outside the popup cancels, as Esc does, whatever the pointer grew
// on its way there; a click inside takes the grown block.
TEST(CellSizeCtrl, AClickOutsideCancelsAndOneInsideApplies)
{
    struct Case
    {
        const char* name;
        QPoint click; // from the popup's top left after growing
        int across, down;
    };
    // The pointer grows the block by moving to (70, 70) from the popup's
    // corner, past the first block of 2 x 2 (steps of about 31).
    for (const Case& c : {Case{"far outside", {400, 300}, 2, 2}, Case{"inside", {5, 5}, 3, 3}}) {
        SCOPED_TRACE(c.name);
        CCellSizeCtrl popup;
        popup.SetLayout(2, 2);
        int grownAcross = 0;
        QTimer::singleShot(0, &popup, [&] {
            const int step = 31 * popup.logicalDpiX() / 96;
            const QPointF to(2 * step + step / 2, 2 * step + step / 2);
            QMouseEvent move(QEvent::MouseMove, to, popup.mapToGlobal(to), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(&popup, &move);
            grownAcross = popup.Chooser()->GetAcross();
            QTest::mouseClick(&popup, Qt::LeftButton, {}, c.click);
        });
        ASSERT_EQ(popup.TrackPopup(QPoint(100, 100), nullptr), 1);
        EXPECT_EQ(grownAcross, 3);
        EXPECT_EQ(popup.GetAcross(), c.across);
        EXPECT_EQ(popup.GetDown(), c.down);
    }
}
