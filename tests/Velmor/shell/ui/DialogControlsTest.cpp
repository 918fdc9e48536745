#include "Velmor/shell/ui/DialogControls.h"

#include <QLabel>
#include <QLineEdit>
#include <QValidator>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The unsigned numbers of the dialogs' edits: only digits can be typed, up
// to the top's length, and no group separator in any locale; 0 shows as an
// empty edit, and what holds no positive number reads as 0.
TEST(DialogControls, UnsignedNumbersInEdits)
{
    QWidget parent;
    QLineEdit* edit = MakeNumberEdit(&parent, 7, 1000);
    EXPECT_EQ(edit->objectName(), "7");
    struct Case
    {
        const char* text;
        bool typeable;
        std::int32_t read;
    };
    for (const Case& c :
         {Case{"", true, 0}, Case{"0", true, 0}, Case{"42", true, 42}, Case{"1,000", false, 0},
          Case{"-1", false, 0}, Case{"10001", false, 10001}, Case{"abc", false, 0}}) {
        QString text = QString::fromLatin1(c.text);
        int at = 0;
        EXPECT_EQ(edit->validator()->validate(text, at) != QValidator::Invalid, c.typeable)
            << c.text;
        edit->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(ReadUnsigned(edit), c.read) << c.text;
    }
    EXPECT_EQ(UnsignedText(0), "");
    EXPECT_EQ(UnsignedText(12), "12");
    EXPECT_EQ(MakeLabel(&parent, 0, "x")->objectName(), "");
}

} // namespace
