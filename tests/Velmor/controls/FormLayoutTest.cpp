/*
 * Tests two helpers for forms: one moves an unsigned number between a variable and an edit field,
 * the other fits child widgets to a resized view and hides them when it is too small.
 */
#include "Velmor/controls/FormLayout.h"

#include "platform/ui/StringTable.h"

#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DdxUnsignedText, SavesAndLoads)
{
    QLineEdit edit;
    struct Save
    {
        const char* text;
        std::uint32_t expected;
    };
    // Leading blanks are skipped and digits are read up to the first other character. No digits, a
    // minus sign or a value above 4294967295 give the fallback 7. The start value of 99 would
    // reveal a variable left unwritten.
    const Save saves[] = {{"", 7},          {"12abc", 12}, {"  42", 42},
                          {"abc", 7},       {"-3", 7},     {"4294967295", 4294967295u},
                          {"4294967296", 7}};
    for (const Save& s : saves) {
        edit.setText(QString::fromLatin1(s.text));
        std::uint32_t value = 99;
        DdxUnsignedText(&edit, true, value, 7, true);
        EXPECT_EQ(value, s.expected) << s.text;
    }
    std::uint32_t value = 0;
    // With the last argument true a 0 is shown as an empty field, with false as "0".
    DdxUnsignedText(&edit, false, value, 0, true);
    EXPECT_EQ(edit.text().toStdString(), "");
    DdxUnsignedText(&edit, false, value, 0, false);
    EXPECT_EQ(edit.text().toStdString(), "0");
    value = 12345;
    DdxUnsignedText(&edit, false, value, 0, true);
    EXPECT_EQ(edit.text().toStdString(), "12345");
}

TEST(FormLayout, HidesWhenTooSmallAndStretchesBeyondTheDesign)
{
    QWidget view;
    view.resize(200, 100);
    auto* edit = new QWidget(&view);
    edit->setGeometry(10, 20, 100, 30);
    auto* disabled = new QWidget(&view);
    disabled->setGeometry(5, 5, 10, 10);
    disabled->setEnabled(false);
    view.show();
    CFormLayout layout(&view, QSize(200, 100));
    layout.OnSize(); // the first only captures
    EXPECT_TRUE(layout.IsCaptured());
    EXPECT_EQ(layout.MinimumSize(), QSize(200, 75));

    // One below the minimum width; the later height of 74 is one below the minimum of 75, and
    // either alone is enough to hide.
    view.resize(199, 100);
    layout.OnSize();
    EXPECT_TRUE(layout.IsTooSmall());
    EXPECT_FALSE(edit->isVisible());
    EXPECT_TRUE(disabled->isVisible()); // disabled children are left alone

    view.resize(250, 74);
    layout.OnSize();
    EXPECT_TRUE(layout.IsTooSmall());

    view.resize(250, 80);
    layout.OnSize();
    EXPECT_FALSE(layout.IsTooSmall());
    EXPECT_TRUE(edit->isVisible());
    // Measured from the captured geometry, not from the last size: the width is 100 + (250 - 200)
    // = 150, the height 30 - (100 - 80) = 10, and the position stays.
    EXPECT_EQ(edit->geometry(), QRect(10, 20, 150, 10));
    EXPECT_EQ(LoadString(IDS_ENLARGE_TO_VIEW), "Enlarge to view contents.");
}

} // namespace
