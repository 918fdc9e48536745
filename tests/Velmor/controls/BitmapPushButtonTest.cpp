/*
 * Tests a bitmap button on two levels. The functions that make its pictures, choose one for a
 * state and place it beside the caption run over tables of cases; then a live button gets
 * simulated mouse events. There a panel is both the button's parent and its sink, and logs each
 * message as text, so that content and order are compared together. A derived button answers the
 * menu from a field and records links, so no test waits for a user.
 */
#include "Velmor/controls/BitmapPushButton.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(BitmapButtonImages, GeneratedVariantsKeepTheTransparentColour)
{
    QImage source(2, 1, QImage::Format_RGB32);
    source.setPixel(0, 0, qRgb(200, 100, 40));
    source.setPixel(1, 0, qRgb(255, 0, 255)); // the transparent colour
    const COLORREF key = RGB(255, 0, 255);
    struct Case
    {
        ButtonImageKind kind;
        QRgb first;
    };
    // grey = trunc(0.299 x 200 + 0.587 x 100 + 0.114 x 40) = 123
    const Case cases[] = {{ButtonImageKind::Grey, qRgb(123, 123, 123)},
                          {ButtonImageKind::Darker, qRgb(150, 75, 30)},
                          {ButtonImageKind::PaleGrey, qRgb(156, 156, 156)}};
    // Darker keeps three quarters of each channel: 200 to 150, 100 to 75, 40 to 30. PaleGrey moves
    // the grey a quarter of the way to white: 123 + (255 - 123) / 4 = 156. Pixel 1 must keep the
    // exact key value, or it would no longer match as transparent.
    for (const Case& c : cases) {
        const QImage made = MakeButtonImage(source, key, c.kind);
        EXPECT_EQ(made.pixel(0, 0), c.first);
        EXPECT_EQ(made.pixel(1, 0), qRgb(255, 0, 255));
    }
}

TEST(BitmapButtonImages, TheStateChoosesThePicture)
{
    struct Case
    {
        BitmapButtonState state;
        bool checkBox, hasNormal, hasChecked;
        int image;
    };
    // Image 1 is the resting picture, with 0 used when hasNormal is false. On a plain button
    // either of the first two flags gives 0; on a check box only the second does. The fourth flag
    // gives 3 if hasChecked is set and falls back to 1 if not.
    const Case cases[] = {
        {{false, false, false, false}, false, true, false, 1},
        {{true, false, false, false}, false, true, false, 0},
        {{false, true, false, false}, false, true, false, 0},
        {{false, false, false, false}, false, false, false, 0},
        {{false, false, true, false}, false, true, false, 2},
        {{false, false, false, true}, true, true, true, 3},
        {{false, false, false, true}, true, true, false, 1},
        {{false, true, false, false}, true, true, true, 0},
        {{true, false, false, false}, true, true, true, 1}, // pressed alone is not hot
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseButtonImage(c.state, c.checkBox, true, c.hasNormal, c.hasChecked), c.image);
    // The third argument was true for the whole table; with false, the state that gave 2 gives 1.
    EXPECT_EQ(ChooseButtonImage({false, false, true, false}, false, false, true, false), 1);
}

TEST(BitmapButtonImages, PlacementPerAlignment)
{
    const Rect item{0, 0, 100, 40};
    const Size picture{16, 10};
    const Size margins{3, 3};
    struct Case
    {
        int alignment;
        bool caption;
        Rect picture, text;
    };
    // Centred, the picture starts at (100 - 16) / 2 = 42 and (40 - 10) / 2 = 15. Alignment 0
    // starts the caption at 3 + 16 = 19, and alignment 2 puts the picture at 100 - 3 - 16 = 81.
    // Under alignment 1 the caption starts at 10, the picture's height without the margin.
    const Case cases[] = {
        {0, true, {3, 15, 19, 25}, {19, 0, 100, 40}}, {0, false, {42, 15, 58, 25}, {0, 0, 100, 40}},
        {1, true, {42, 3, 58, 13}, {0, 10, 100, 40}}, {1, false, {42, 15, 58, 25}, {0, 0, 100, 40}},
        {2, true, {81, 15, 97, 25}, {3, 0, 81, 40}},  {2, false, {42, 0, 58, 10}, {0, 0, 100, 40}},
    };
    for (const Case& c : cases) {
        const ButtonPlacement p = PlaceButtonImage(item, picture, c.alignment, c.caption, margins);
        EXPECT_EQ(p.picture, c.picture) << c.alignment << c.caption;
        EXPECT_EQ(p.caption, c.text) << c.alignment << c.caption;
    }
}

class Panel : public QWidget, public IBitmapButtonSink
{
public:
    void OnBitmapButtonNotify(CBitmapPushButton&, std::int32_t id, std::int32_t code,
                              std::int32_t value) override
    {
        log.push_back(std::to_string(id) + ":" + std::to_string(code) + " " +
                      std::to_string(value));
    }
    void OnBitmapButtonCommand(std::int32_t command) override
    {
        log.push_back("command " + std::to_string(command));
    }
    std::vector<std::string> log;
};

class MenuButton : public CBitmapPushButton
{
public:
    using CBitmapPushButton::CBitmapPushButton;
    std::int32_t answer = 0;
    std::vector<std::string> links;

protected:
    std::int32_t TrackMenu(QPoint) override { return answer; }
    void OpenLink(const std::string& target) override { links.push_back(target); }
};

class BitmapButton : public ::testing::Test
{
protected:
    void SetUp() override
    {
        panel.resize(200, 100);
        // The panel owns the button as its Qt child and deletes it with the fixture.
        button = new MenuButton(&panel, 21);
        button->setGeometry(10, 10, 60, 30);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }
    Panel panel;
    MenuButton* button = nullptr;
};

TEST_F(BitmapButton, SettingsAndTheirLimits)
{
    EXPECT_EQ(button->SetPressedShift(1, false), 0);
    EXPECT_EQ(button->SetPressedShift(2, false), 6);
    EXPECT_EQ(button->GetPressedShift(), (Size{0, 2}));
    button->SetLinkTarget(std::string(300, 'x').c_str());
    EXPECT_EQ(button->GetLinkTarget().size(), 259u);
    button->SetLinkTarget(nullptr);
    EXPECT_TRUE(button->GetLinkTarget().empty());
    EXPECT_FALSE(button->IsCheckBoxMode());
    CBitmapPushButton check(nullptr, 0, 3);
    EXPECT_TRUE(check.IsCheckBoxMode());
    CBitmapPushButton def(nullptr, 0, 1);
    EXPECT_FALSE(def.IsCheckBoxMode());
    EXPECT_TRUE(def.IsDefaultButton());
    QImage none;
    EXPECT_EQ(button->AssignBitmaps(none, 0, none, 0, none, 0, none, 0), 1);
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(qRgb(255, 0, 0));
    // The key is green, which the red picture lacks, so each pixel is converted: trunc(0.299 x
    // 255) = 76 for image 1, and 76 + 179 / 4 = 120.75, cut to 120, for image 2.
    EXPECT_EQ(button->AssignBitmaps(picture, RGB(0, 255, 0), none, 0, none, 0, none, 0,
                                    CBitmapPushButton::kGreyCopy),
              0);
    EXPECT_EQ(button->GetImage(1).pixel(0, 0), qRgb(76, 76, 76));
    EXPECT_EQ(button->GetImage(2).pixel(0, 0), qRgb(120, 120, 120));
    EXPECT_EQ(button->CurrentImage(), 1);
    button->setEnabled(false);
    EXPECT_EQ(button->CurrentImage(), 2);
}

TEST_F(BitmapButton, TheDropMenuTellsThePanel)
{
    button->SetDropMenu({{501, "First"}, {502, "Second"}});
    button->answer = 502;
    QTest::mouseClick(button, Qt::LeftButton);
    // The order is fixed: -100 comes before the menu's answer is known, -101 carries the answer,
    // and -102 and the command follow only for an answer other than 0. The command is the item's
    // 502, not the button's own 21.
    EXPECT_EQ(panel.log,
              (std::vector<std::string>{"21:-100 0", "21:-101 502", "21:-102 502", "command 502"}));
    panel.log.clear();
    button->answer = 0;
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(panel.log, (std::vector<std::string>{"21:-100 0", "21:-101 0"}));
}

TEST_F(BitmapButton, AutoRepeatSendsTheCommandWhileHeld)
{
    button->SetAutoRepeat(100, 20);
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_EQ(panel.log, std::vector<std::string>{"command 21"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.log.size() >= 3; }, 2000));
    QTest::mouseRelease(button, Qt::LeftButton);
    // Counted after the release, so that a command sent up to then is included; the wait of 60,
    // three times the 20 set above, must add none.
    const std::size_t sent = panel.log.size();
    EXPECT_GE(sent, 3u);
    QTest::qWait(60);
    EXPECT_EQ(panel.log.size(), sent);
    // A link opens on a click without repeat.
    button->SetAutoRepeat(0, 0);
    button->SetLinkTarget("https://example.invalid/page");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->links, std::vector<std::string>{"https://example.invalid/page"});
}

TEST_F(BitmapButton, ADoubleClickTogglesTwice)
{
    auto* check = new MenuButton(&panel, 22, 3);
    check->SetToggleOnClick(true);
    check->setGeometry(80, 10, 60, 30);
    check->show();
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_TRUE(check->GetCheckedState());
    // Qt reports the second press of a double click as a double-click event, not as a press. The
    // button has to count it as one, or the box would stay checked after the release.
    QTest::mouseDClick(check, Qt::LeftButton);
    QTest::mouseRelease(check, Qt::LeftButton);
    EXPECT_FALSE(check->GetCheckedState());
}

} // namespace
