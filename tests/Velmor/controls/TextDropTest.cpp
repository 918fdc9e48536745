// What a drop of text answers the program it came from: a drag from another
// program is a Copy wherever it lands, and a drop whose text a field refuses
// or takes in part is never answered Move.
#include "Velmor/controls/UpDownEdit.h"
#include "platform/ui/ui/DropRule.h"

#include <QApplication>
#include <QDropEvent>
#include <QIntValidator>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct DropAnswers
{
    Qt::DropAction enter = Qt::IgnoreAction;
    Qt::DropAction move = Qt::IgnoreAction;
    Qt::DropAction drop = Qt::IgnoreAction;
    bool accepted = false;
};

// Enters, moves and drops text on the widget as a drag from another program
// (no source) that offers the actions and proposes Move (Shift held).
DropAnswers DropFromAnotherProgram(QWidget& widget, const QString& text,
                                   Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
{
    QMimeData data;
    data.setText(text);
    const QPoint at = widget.rect().center();
    DropAnswers answers;
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(enter.proposedAction(), actions & Qt::MoveAction ? Qt::MoveAction : Qt::CopyAction);
    QApplication::sendEvent(&widget, &enter);
    answers.enter = enter.isAccepted() ? enter.dropAction() : Qt::IgnoreAction;
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(&widget, &move);
    answers.move = move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
    QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(&widget, &drop);
    answers.accepted = drop.isAccepted();
    answers.drop = drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    return answers;
}

class TextDrop : public ::testing::Test
{
protected:
    void SetUp() override { InstallDropRule(*QApplication::instance()); }
};

// A plain field (the Names mode's Find box), a field with a number validator
// (a dialog's number) and an up-down field (the correction bar's): whatever
// each takes, the other program is told Copy, so it keeps its text.
TEST_F(TextDrop, ADragFromAnotherProgramIsACopy)
{
    QLineEdit find;
    QLineEdit number;
    number.setValidator(new QIntValidator(0, 999, &number));
    CUpDownEdit updown;
    updown.SetRange(-20, 20);
    updown.SetBeep([] {});
    struct Case
    {
        const char* name;
        QLineEdit* field;
        const char* text;
        const char* after; // the field's text after the drop on "1"
    };
    const Case cases[] = {
        {"find box takes the text", &find, "abc", "1abc"},
        {"number field refuses letters", &number, "abc", "1"},
        {"number field takes digits", &number, "23", "123"},
        {"up-down field refuses letters", &updown, "abc", "1"},
        {"up-down field takes a digit", &updown, "2", "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.field->setText(QStringLiteral("1"));
        c.field->setCursorPosition(1);
        c.field->resize(200, 24);
        const DropAnswers answers = DropFromAnotherProgram(*c.field, QString::fromLatin1(c.text));
        EXPECT_EQ(answers.enter, Qt::CopyAction);
        EXPECT_EQ(answers.move, Qt::CopyAction);
        EXPECT_EQ(answers.drop, Qt::CopyAction);
        EXPECT_EQ(c.field->text().toStdString(), c.after);
    }

    // A drag that can only be moved is not taken at all.
    find.setText(QStringLiteral("1"));
    const DropAnswers moveOnly =
        DropFromAnotherProgram(find, QStringLiteral("abc"), Qt::MoveAction);
    EXPECT_FALSE(moveOnly.accepted);
    EXPECT_EQ(find.text().toStdString(), "1");
}

// After a field has taken what it would, a drop that went in whole keeps its
// answer; refused or taken in part, it is a Copy, or nothing where a Copy is
// not offered.
TEST(TextDropAnswer, OnlyATextTakenWholeKeepsItsMove)
{
    const Qt::DropActions both = Qt::CopyAction | Qt::MoveAction;
    struct Case
    {
        const char* before;
        const char* after;
        const char* dropped;
        Qt::DropActions possible;
        Qt::DropAction answer;
    };
    const Case cases[] = {
        {"ab", "aXYb", "XY", both, Qt::MoveAction},            // whole
        {"12", "12", "abc", both, Qt::CopyAction},             // refused
        {"12", "12", "abc", Qt::MoveAction, Qt::IgnoreAction}, // refused, no Copy offered
        {"ab", "aXb", "XYZ", both, Qt::CopyAction},            // cut by a length limit
        {"", "a b", "a\nb", both, Qt::CopyAction},             // changed on its way in
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextDropAnswer(QString::fromLatin1(c.before), QString::fromLatin1(c.after),
                                 QString::fromLatin1(c.dropped), Qt::MoveAction, c.possible),
                  c.answer)
            << c.before << " + " << c.dropped;
}

} // namespace
