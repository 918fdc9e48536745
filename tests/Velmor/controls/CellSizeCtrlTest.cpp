#include "Velmor/controls/CellSizeCtrl.h"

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

} // namespace
