#include "Velmor/controls/UpDownEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

TEST(UpDownEdit, SetValueWrapsOrClamps)
{
    struct Case
    {
        int minimum, maximum;
        bool wrap, clamp;
        int value;
        bool applied;
        const char* shown;
    };
    const Case cases[] = {
        {-180, 180, true, false, 181, true, "-180"}, {-180, 180, true, false, -181, true, "+180"},
        {-180, 180, true, true, 200, true, "-161"},  {-180, 180, true, false, 900, true, "+178"},
        {0, 100, false, false, 101, false, "50"},    {0, 100, false, true, 150, true, "100"},
        {0, 100, false, true, -3, true, "0"},        {-50, 50, false, true, 20, true, "+20"},
        {-50, 50, false, true, 0, true, "0"},        {-50, 50, false, true, -20, true, "-20"},
        {5, 5, true, false, 7, true, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.minimum) + ".." + std::to_string(c.maximum) + " " +
                     std::to_string(c.value));
        CUpDownEdit edit;
        edit.SetRange(c.minimum, c.maximum);
        edit.SetWrap(c.wrap);
        edit.ShowValue(50);
        EXPECT_EQ(edit.SetValue(c.value, c.clamp), c.applied);
        EXPECT_EQ(edit.text().toStdString(), c.shown);
    }
}

class Typing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        edit = std::make_unique<CUpDownEdit>();
        edit->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(edit.get()));
    }
    std::string Text() const { return edit->text().toStdString(); }
    std::unique_ptr<CUpDownEdit> edit;
};

TEST_F(Typing, KeysStepAndEnterNormalises)
{
    edit->SetRange(-180, 180);
    edit->SetWrap(true);
    edit->ShowValue(180);
    QTest::keyClick(edit.get(), Qt::Key_Up);
    EXPECT_EQ(Text(), "-180");
    QTest::keyClick(edit.get(), Qt::Key_Down);
    EXPECT_EQ(Text(), "+180");
    edit->clear();
    QTest::keyClicks(edit.get(), "200");
    QTest::keyClick(edit.get(), Qt::Key_Return);
    EXPECT_EQ(Text(), "-161");
    QTest::keyClicks(edit.get(), "*");
    EXPECT_EQ(Text(), "-160");
    QTest::keyClicks(edit.get(), "/");
    EXPECT_EQ(Text(), "-161");
    QTest::keyClicks(edit.get(), "-");
    EXPECT_EQ(Text(), "-");
    QTest::keyClicks(edit.get(), "7x");
    EXPECT_EQ(Text(), "-7");
    QTest::keyClicks(edit.get(), ".");
    EXPECT_EQ(Text(), "");
}

TEST_F(Typing, WithoutWrapTheEndsHold)
{
    edit->SetRange(0, 100);
    edit->ShowValue(100);
    QWheelEvent wheel(QPointF(5, 5), edit->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(edit.get(), &wheel);
    EXPECT_EQ(Text(), "100");
    edit->clear();
    QTest::keyClicks(edit.get(), "-150");
    EXPECT_EQ(Text(), "150"); // no minus below a minimum of 0
    QTest::keyClick(edit.get(), Qt::Key_Return);
    EXPECT_EQ(Text(), "100");
    // A set text: normalised in range, kept as given outside.
    edit->SetWindowText(QStringLiteral("042"));
    EXPECT_EQ(Text(), "42");
    edit->SetWindowText(QStringLiteral("300"));
    EXPECT_EQ(Text(), "300");
}

// A pasted or dropped text is taken only when it reads whole as a whole
// number within the field's range (the field's suffix and blanks around it
// aside, a no-break space too, which the field then leaves out); any other is
// refused with a beep and changes nothing: a number beyond the range is not brought to its end, as
// a typed one is on Enter. Typing passes through an empty text and a lone sign without a beep; they
// read as no value yet.
TEST_F(Typing, PastedAndDroppedTextsReadWhole)
{
    edit->SetRange(-100, 5000);
    int beeps = 0;
    edit->SetBeep([&beeps] { ++beeps; });
    const struct
    {
        const char* text;
        const char* shown; // after the paste over "+7"
        int beeps;
    } cases[] = {
        {"1,234", "+7", 1},       {"1,5", "+7", 1},    {"2.5", "+7", 1},  {"1e3", "+7", 1},
        {"12abc", "+7", 1},       {"-3", "-3", 0},     {" 42 ", "42", 0}, {"+12", "+12", 0},
        {"42\u00A0", "42", 0},    {"5000", "5000", 0}, {"5001", "+7", 1}, {"-101", "+7", 1},
        {"99999999999", "+7", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        edit->ShowValue(7);
        edit->selectAll();
        beeps = 0;
        QApplication::clipboard()->setText(QString::fromUtf8(c.text));
        QTest::keyClick(edit.get(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(Text(), c.shown);
        EXPECT_EQ(beeps, c.beeps);
    }
    // Typed one by one, a number beyond the range goes in, and Enter brings
    // it to the range's end.
    edit->ShowValue(7);
    edit->selectAll();
    beeps = 0;
    QTest::keyClicks(edit.get(), "99999999999");
    EXPECT_EQ(beeps, 0);
    QTest::keyClick(edit.get(), Qt::Key_Return);
    EXPECT_EQ(Text(), "+5000");
    // A drop goes through the same check, into the emptied field here.
    for (const auto& [dropped, shown, beeped] :
         {std::tuple{"1,5", "", 1}, {"5001", "", 1}, {"99999999999", "", 1}, {"-12", "-12", 0}}) {
        SCOPED_TRACE(dropped);
        edit->clear();
        beeps = 0;
        QMimeData data;
        data.setText(QString::fromLatin1(dropped));
        QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(edit.get(), &enter);
        QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(edit.get(), &drop);
        EXPECT_EQ(Text(), shown);
        EXPECT_EQ(beeps, beeped);
    }

    for (const char* text : {"12abc", "2.5", "1,5", "1e3", "", "-", "+"})
        EXPECT_EQ(edit->ReadValue(QString::fromLatin1(text)), std::nullopt) << text;
    EXPECT_EQ(edit->ReadValue(QStringLiteral(" -12 ")), -12);

    // Emptied and a lone sign, by keys: no beep, no value yet.
    edit->setFocus();
    edit->ShowValue(7);
    edit->selectAll();
    beeps = 0;
    QTest::keyClick(edit.get(), Qt::Key_Backspace);
    EXPECT_EQ(Text(), "");
    QTest::keyClick(edit.get(), Qt::Key_Minus);
    EXPECT_EQ(Text(), "-");
    EXPECT_EQ(edit->ReadTextValue(), std::nullopt);
    QTest::keyClicks(edit.get(), "4");
    EXPECT_EQ(edit->ReadTextValue(), -4);
    EXPECT_EQ(beeps, 0);

    // Typed, a character that would not read is refused aloud, one beep a
    // key, and the digits go in.
    const struct
    {
        const char* keys;
        const char* shown;
        int beeps;
    } typed[] = {{"1,234", "1234", 1}, {"1e3", "13", 1}, {"12abc", "12", 3}, {"7#", "7", 1}};
    for (const auto& t : typed) {
        SCOPED_TRACE(t.keys);
        edit->selectAll();
        QTest::keyClick(edit.get(), Qt::Key_Backspace);
        beeps = 0;
        QTest::keyClicks(edit.get(), t.keys);
        EXPECT_EQ(Text(), t.shown);
        EXPECT_EQ(beeps, t.beeps);
    }

    CSuffixSliderButton percent(QStringLiteral("%"));
    EXPECT_EQ(percent.ReadValue(QStringLiteral("40%")), 40);
    EXPECT_EQ(percent.ReadValue(QStringLiteral("40%x")), std::nullopt);
}

TEST(SliderMaths, ThumbAndValueRoundTrip)
{
    const SliderPopupGeometry g = SliderPopupGeometryOf(7, 16);
    EXPECT_EQ(g.width, 91);
    EXPECT_EQ(g.height, 22);
    EXPECT_EQ(g.track, 73);
    EXPECT_EQ(g.margin, 9);
    struct Case
    {
        int minimum, maximum, value, pos, back; // back: the value at pos
    };
    const Case cases[] = {
        {0, 100, 0, 0, 0},
        {0, 100, 100, 73, 100},
        {0, 100, 50, 37, 51},
        {-180, 180, 0, 37, 2},
        {-180, 180, -180, 0, -180},
        // A range without width: the thumb at the start, the one value everywhere.
        {5, 5, 5, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.minimum) + ".." + std::to_string(c.maximum));
        EXPECT_EQ(SliderThumbPos(c.value, c.minimum, c.maximum, g.track), c.pos);
        EXPECT_EQ(SliderValueAt(c.pos, c.minimum, c.maximum, g.track), c.back);
    }
    EXPECT_EQ(SliderValueAt(40, 5, 5, g.track), 5);
}

class Parent : public QWidget, public ISliderButtonSink
{
public:
    void OnSliderValue(CSliderButton&, int value, std::int32_t id) override
    {
        log.push_back("value " + std::to_string(value) + " " + std::to_string(id));
    }
    void OnSliderClosed(CSliderButton&, int value, std::int32_t id) override
    {
        log.push_back("closed " + std::to_string(value) + " " + std::to_string(id));
    }
    std::vector<std::string> log;
};

class SliderButton : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parent.resize(300, 100);
        button = new CSliderButton(&parent, 12);
        button->setGeometry(10, 10, 120, 24);
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
        button->SetRange(0, 100);
        button->SetSliderValue(30);
        parent.log.clear();
    }
    Parent parent;
    CSliderButton* button = nullptr;
};

TEST_F(SliderButton, ValidateAndTypedValues)
{
    struct Case
    {
        const char* text;
        int result;
    };
    const Case cases[] = {{"-", 3},   {"+", 3},   {"12abc", 2}, {"", 2},
                          {"40%", 2}, {"150", 1}, {"40", 0}};
    for (const Case& c : cases) {
        button->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(button->Validate(), c.result) << c.text;
    }
    parent.log.clear();
    button->clear();
    button->setFocus();
    QTest::keyClicks(button, "250");
    // Only in-range values reach the parent (the emptied field is no value yet).
    EXPECT_EQ(parent.log, (std::vector<std::string>{"value 2 12", "value 25 12"}));
}

TEST_F(SliderButton, PopupFromTheKeyboardStepsAndEscKeepsTheValue)
{
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Period, Qt::ControlModifier);
    CSliderPopup* popup = button->GetPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(button->IsButtonPushed());
    EXPECT_EQ(popup->GetValue(), 30);
    QTest::keyClick(popup, Qt::Key_Right);
    QTest::keyClick(popup, Qt::Key_Right);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Escape);
    // Each popup value reaches the parent twice: as the shown text's update
    // and as the popup's value.
    EXPECT_EQ(parent.log,
              (std::vector<std::string>{"value 31 12", "value 31 12", "value 32 12", "value 32 12",
                                        "value 31 12", "value 31 12", "closed 31 12"}));
    EXPECT_EQ(button->text().toStdString(), "31");
    EXPECT_FALSE(button->IsButtonPushed());
}

TEST_F(SliderButton, APressOnTheTrackAndReleaseCloseWithTheValue)
{
    button->OpenPopup(100, 100, false);
    CSliderPopup* popup = button->GetPopup();
    ASSERT_NE(popup, nullptr);
    const SliderPopupGeometry& g = popup->Geometry();
    // The thumb lies under the x it opened at.
    EXPECT_EQ(popup->mapToGlobal(QPoint(g.margin + popup->GetThumbPos(), 0)).x(), 100);
    QTest::mousePress(popup, Qt::LeftButton, Qt::NoModifier, QPoint(g.margin + g.track, 5));
    QTest::mouseRelease(popup, Qt::LeftButton, Qt::NoModifier, QPoint(g.margin + g.track, 5));
    EXPECT_EQ(parent.log,
              (std::vector<std::string>{"value 100 12", "value 100 12", "closed 100 12"}));
}

TEST_F(SliderButton, ARangeWithoutWidthOpensOnItsOneValue)
{
    button->SetRange(7, 7);
    button->OpenPopup(100, 100, false);
    CSliderPopup* popup = button->GetPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GetValue(), 7);
    EXPECT_EQ(popup->GetThumbPos(), 0);
    QTest::mousePress(popup, Qt::LeftButton, Qt::NoModifier, QPoint(popup->width() / 2, 5));
    QTest::mouseRelease(popup, Qt::LeftButton, Qt::NoModifier, QPoint(popup->width() / 2, 5));
    EXPECT_EQ(parent.log.back(), "closed 7 12");
}

} // namespace
