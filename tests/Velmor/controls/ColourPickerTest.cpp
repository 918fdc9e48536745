/*
 * Tests a colour picker from its parts to the whole: the colour table, the key navigation and
 * placement as plain functions, then a real picker whose popup is driven by mouse and keys. The
 * owner widget logs each message as id, code and colour, and the tests compare complete sequences.
 * Code 2 comes on opening and 3 on closing, followed by 4 for an accepted colour or 5 for a
 * cancelled one, while 1 reports a changed colour.
 */
#include "Velmor/controls/ColourPicker.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ColourTable, HoldsTheFortyNamedColours)
{
    EXPECT_EQ(kColourTable[0].colour, RGB(0, 0, 0));
    EXPECT_STREQ(kColourTable[2].name, "Dark Olive Green");
    EXPECT_EQ(kColourTable[9].colour, RGB(255, 104, 32));
    EXPECT_EQ(kColourTable[21].colour, RGB(125, 158, 192));
    EXPECT_STREQ(kColourTable[23].name, "Grey - 50");
    EXPECT_STREQ(kColourTable[35].name, "Pale green "); // with its trailing blank
    EXPECT_EQ(kColourTable[37].colour, RGB(104, 131, 139));
    EXPECT_EQ(kColourTable[39].colour, RGB(255, 255, 255));
    EXPECT_EQ(ColourBoxSize(2), 18);
    EXPECT_EQ(ColourBoxSize(6), 19);
}

TEST(ColourPopupKeys, MoveThroughBoxesAndEntries)
{
    struct Case
    {
        std::int32_t hot;
        int key;
        bool hasDefault, hasCustom;
        std::int32_t target;
    };
    // The boxes form rows of eight, so Up and Down move by 8. Beyond them the entries form a ring:
    // -3 (default), 0 to 39, -2 (custom), and back to -3. An absent entry is skipped, so with
    // neither present Left from 0 gives 39. Leaving the grid upwards or downwards drops the
    // column: Up from 4 without extra entries gives 39, not 36. Other keys leave the position as
    // it is.
    const Case cases[] = {
        {5, Qt::Key_Left, true, true, 4},     {8, Qt::Key_Left, true, true, 7},
        {0, Qt::Key_Left, true, true, -3},    {0, Qt::Key_Left, false, true, -2},
        {0, Qt::Key_Left, false, false, 39},  {-3, Qt::Key_Left, true, true, -2},
        {-3, Qt::Key_Left, true, false, 39},  {-2, Qt::Key_Left, true, true, 39},
        {12, Qt::Key_Up, true, true, 4},      {4, Qt::Key_Up, true, true, -3},
        {4, Qt::Key_Up, false, false, 39},    {-2, Qt::Key_Up, true, true, 39},
        {7, Qt::Key_Right, true, true, 8},    {39, Qt::Key_Right, true, true, -2},
        {39, Qt::Key_Right, true, false, -3}, {39, Qt::Key_Right, false, false, 0},
        {-3, Qt::Key_Right, true, true, 0},   {-2, Qt::Key_Right, true, true, -3},
        {-2, Qt::Key_Right, false, true, 0},  {3, Qt::Key_Down, true, true, 11},
        {35, Qt::Key_Down, true, true, -2},   {35, Qt::Key_Down, true, false, -3},
        {-3, Qt::Key_Down, true, true, 0},    {-2, Qt::Key_Down, true, true, -3},
        {6, Qt::Key_A, true, true, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColourPopupKeyTarget(c.hot, c.key, c.hasDefault, c.hasCustom), c.target)
            << c.hot << " key " << c.key << " " << c.hasDefault << c.hasCustom;
}

TEST(ColourPopup, InitialEntryAndPlacement)
{
    // The default colour has its own entry, a table colour gives its box, and another colour gives
    // the custom entry. If the entry needed is absent the result is CPE_NONE, not a nearby box.
    EXPECT_EQ(ColourPopupInitialEntry(kDefaultColour, true, true), CPE_DEFAULT);
    EXPECT_EQ(ColourPopupInitialEntry(RGB(255, 0, 0), true, true), 16);
    EXPECT_EQ(ColourPopupInitialEntry(RGB(1, 2, 3), true, true), CPE_CUSTOM);
    EXPECT_EQ(ColourPopupInitialEntry(RGB(1, 2, 3), true, false), CPE_NONE);
    EXPECT_EQ(ColourPopupInitialEntry(kDefaultColour, false, false), CPE_NONE);

    const Rect screen{0, 0, 800, 600};
    EXPECT_EQ(PlaceColourPopup({100, 100, 250, 300}, screen, 20), (Rect{100, 100, 250, 300}));
    // The size is kept and only the position moves: a right edge of 850 is 50 too far, so the left
    // goes from 700 to 650. In the last case the bottom of 700 does not fit, and the popup ends at
    // 500 - 20 = 480, which leaves room for the picker's height of 20.
    EXPECT_EQ(PlaceColourPopup({700, 100, 850, 300}, screen, 20), (Rect{650, 100, 800, 300}));
    EXPECT_EQ(PlaceColourPopup({-10, 100, 140, 300}, screen, 20), (Rect{0, 100, 150, 300}));
    // Near the bottom it sits just above the picker.
    EXPECT_EQ(PlaceColourPopup({100, 500, 250, 700}, screen, 20), (Rect{100, 280, 250, 480}));
}

class Owner : public QWidget, public IColourPickerSink
{
public:
    void OnColourPickerNotify(CColourPicker&, std::int32_t id, std::int32_t code,
                              COLORREF colour) override
    {
        log.push_back(std::to_string(id) + ":" + std::to_string(code) + " " +
                      std::to_string(colour));
    }
    std::vector<std::string> log;
};

class ColourPicker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        owner.resize(300, 200);
        picker = new CColourPicker(&owner, 40);
        picker->setGeometry(10, 10, 80, 24);
        // Red is box 16 of the table. The tests rely on it as the starting colour, both for the
        // box first chosen and for the colour carried by the opening message.
        picker->SetBkColour(RGB(255, 0, 0));
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    }
    // Returns while the popup is still open, so a test can go on to send it events. Callers check
    // the pointer for null before using it.
    CColourPickerPopup* Open()
    {
        QTest::mouseClick(picker, Qt::LeftButton);
        return picker->GetPopup();
    }
    std::string Entry(int code, COLORREF colour)
    {
        return "40:" + std::to_string(code) + " " + std::to_string(colour);
    }
    Owner owner;
    CColourPicker* picker = nullptr;
};

TEST_F(ColourPicker, AClickedBoxReachesTheOwner)
{
    CColourPickerPopup* popup = Open();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GetChosen(), 16);
    const QPoint blue = popup->BoxRect(13).center();
    QTest::mouseMove(popup, blue);
    // No press is sent, since the popup acts on the release. After this line the test asks only
    // the picker, because the popup has closed.
    QTest::mouseRelease(popup, Qt::LeftButton, Qt::NoModifier, blue);
    const COLORREF c = RGB(0, 0, 255);
    // The change, code 1, comes last, after the closing and accepting messages, which already
    // carry the new colour.
    EXPECT_EQ(owner.log, (std::vector<std::string>{Entry(2, RGB(255, 0, 0)), Entry(3, c),
                                                   Entry(4, c), Entry(1, c)}));
    EXPECT_EQ(picker->GetColour(), c);
    EXPECT_FALSE(picker->IsPopupOpen());
}

TEST_F(ColourPicker, AcceptingTheSameColourSendsNothing)
{
    CColourPickerPopup* popup = Open();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, Qt::Key_Right); // from none to box 0
    QTest::keyClick(popup, Qt::Key_Down);
    // The keys go from no box to 0, then 8, then 16, the colour already set. Not even the closing
    // message is sent then.
    QTest::keyClick(popup, Qt::Key_Down); // 16: red
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(owner.log, (std::vector<std::string>{Entry(2, RGB(255, 0, 0))}));
}

TEST_F(ColourPicker, TrackingThenEscRestoresTheInitialColour)
{
    picker->SetTrackSelection(true);
    CColourPickerPopup* popup = Open();
    ASSERT_NE(popup, nullptr);
    QTest::mouseMove(popup, popup->BoxRect(0).center());
    QTest::mouseMove(popup, popup->DefaultRect().center());
    EXPECT_EQ(picker->GetColour(), kDefaultColour);
    QTest::keyClick(popup, Qt::Key_Escape);
    const COLORREF red = RGB(255, 0, 0);
    // While tracking, each entry passed over changes the picker's colour at once and sends code 1:
    // box 0 is black, then the default. Esc puts red back but sends no further code 1; the owner
    // learns of it from the colour in codes 3 and 5.
    EXPECT_EQ(owner.log,
              (std::vector<std::string>{Entry(2, red), Entry(1, RGB(0, 0, 0)),
                                        Entry(1, kDefaultColour), Entry(3, red), Entry(5, red)}));
    EXPECT_EQ(picker->GetColour(), red);
}

TEST_F(ColourPicker, TheCustomEntryAsksTheColourDialog)
{
    COLORREF asked = 0;
    std::optional<COLORREF> answer = RGB(1, 2, 3);
    // Takes the place of the colour dialog. It captures answer by reference, so resetting it later
    // makes the same chooser report a cancel.
    picker->SetCustomChooser([&](COLORREF initial, QWidget*) {
        asked = initial;
        return answer;
    });
    CColourPickerPopup* popup = Open();
    ASSERT_NE(popup, nullptr);
    QTest::mouseMove(popup, popup->CustomRect().center());
    QTest::mouseRelease(popup, Qt::LeftButton, Qt::NoModifier, popup->CustomRect().center());
    EXPECT_EQ(asked, RGB(255, 0, 0));
    EXPECT_EQ(picker->GetColour(), RGB(1, 2, 3));
    // Cancelling the dialog cancels the choice.
    owner.log.clear();
    // An empty answer means that the dialog was cancelled. Tracking is off here, so passing over
    // box 0 sends nothing and the colour stays RGB(1, 2, 3) in all three messages.
    answer.reset();
    popup = Open();
    ASSERT_NE(popup, nullptr);
    QTest::mouseMove(popup, popup->BoxRect(0).center());
    QTest::mouseMove(popup, popup->CustomRect().center());
    EXPECT_EQ(popup->GetHot(), CPE_CUSTOM);
    QTest::keyClick(popup, Qt::Key_Space);
    EXPECT_EQ(owner.log, (std::vector<std::string>{Entry(2, RGB(1, 2, 3)), Entry(3, RGB(1, 2, 3)),
                                                   Entry(5, RGB(1, 2, 3))}));
}

TEST_F(ColourPicker, WithoutDefaultTextLeftFromTheFirstBoxGoesToTheCustomEntry)
{
    // A null text removes the default entry, so the ring has no -3 and Left from box 0 goes on to
    // the custom entry.
    picker->SetDefaultText(nullptr);
    CColourPickerPopup* popup = Open();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, Qt::Key_Right);
    QTest::keyClick(popup, Qt::Key_Left);
    EXPECT_EQ(popup->GetHot(), CPE_CUSTOM);
    // A release outside the popup cancels.
    QTest::mouseRelease(popup, Qt::LeftButton, Qt::NoModifier, QPoint(-20, -20));
    EXPECT_EQ(owner.log.back(), Entry(5, RGB(255, 0, 0)));
}

} // namespace
