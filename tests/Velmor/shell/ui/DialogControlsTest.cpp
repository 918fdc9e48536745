#include "Velmor/shell/ui/DialogControls.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QValidator>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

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

// A number edit takes a pasted or dropped text only when the text it makes reads whole
// within its range, blanks around it aside (a no-break space too), and shows
// the number without them, so that keys typed after it work on it; any other is
// refused aloud (the edit's rejection, which beeps) and changes nothing. Keys
// typed one by one go in as before: a number beyond the range is left for OK
// to refuse with its message.
TEST(DialogControls, PastedAndDroppedNumbersReadWholeWithinTheRange)
{
    QWidget parent;
    QLineEdit* edit = MakeNumberEdit(&parent, 7, 100);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    edit->setFocus();
    int refused = 0;
    QObject::connect(edit, &QLineEdit::inputRejected, [&refused] { ++refused; });
    const struct
    {
        const char* text;
        std::int32_t read; // -1: refused
        const char* shown; // once taken
    } cases[] = {
        {"42", 42, "42"},   {" 42 ", 42, "42"},  {"42\u00A0", 42, "42"}, {"\u202F42\n", 42, "42"},
        {"+42", 42, "+42"}, {"100", 100, "100"}, {"150", -1, ""},        {"99999999999", -1, ""},
        {"12abc", -1, ""},  {"2.5", -1, ""},     {"1 000", -1, ""},      {"-1", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const bool taken = c.read >= 0;
        for (const bool drop : {false, true}) {
            // A drop goes where it points: into an empty edit here.
            edit->setText(drop ? QString() : QStringLiteral("7"));
            edit->selectAll();
            refused = 0;
            if (drop) {
                QMimeData data;
                data.setText(QString::fromUtf8(c.text));
                QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, {});
                QApplication::sendEvent(edit, &enter);
                QDropEvent event(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, {});
                QApplication::sendEvent(edit, &event);
            } else {
                QApplication::clipboard()->setText(QString::fromUtf8(c.text));
                QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            }
            EXPECT_EQ(edit->text().toStdString(), taken ? c.shown : drop ? "" : "7") << drop;
            EXPECT_EQ(refused, taken ? 0 : 1) << drop;
            // What it took, OK reads as the number; a key typed after it
            // takes its last digit back.
            if (taken) {
                EXPECT_EQ(ReadNumberInRange(*edit), c.read) << drop;
                QTest::keyClick(edit, Qt::Key_End);
                QTest::keyClick(edit, Qt::Key_Backspace);
                const std::string shown = c.shown;
                EXPECT_EQ(edit->text().toStdString(), shown.substr(0, shown.size() - 1)) << drop;
                EXPECT_EQ(refused, 0) << drop;
            }
        }
    }
    edit->clear();
    refused = 0;
    QTest::keyClicks(edit, "150");
    EXPECT_EQ(edit->text(), "150");
    EXPECT_EQ(refused, 0);
}

} // namespace
