/*
 * Sends hand-made Qt drag events to a plain QWidget and checks what a CDragDropTarget registered
 * on it is asked and what the events answer. Send and SendDrop deliver synchronously, so the
 * result can be read from the event at once. The target classes log their calls as strings, and
 * comparing the whole log checks both the order of the calls and which ones were left out.
 */
#include "DragDropTarget.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Accepts text as a copy to the right of x = 50 and scrolls left of x = 10.
class TextTarget : public CDragDropTarget
{
public:
    std::vector<std::string> calls;

    DROPEFFECT OnDragEnter(QObject*, const QMimeData* data, DWORD keyState, Point p) override
    {
        // keyState holds the MK_ bits: the left button is 1 and Shift is 4, so an enter with Shift
        // logs "enter 5".
        calls.push_back("enter " + std::to_string(keyState));
        return Effect(data, p);
    }
    DROPEFFECT OnDragOver(QObject*, const QMimeData* data, DWORD, Point p) override
    {
        calls.push_back("over " + std::to_string(p.x));
        return Effect(data, p);
    }
    DROPEFFECT OnDragScroll(QObject*, DWORD, Point p) override
    {
        // A result other than none takes the place of OnDragOver for that move, which is why x = 5
        // leaves no entry in the log.
        return p.x < 10 ? DROPEFFECT_SCROLL | DROPEFFECT_MOVE : DROPEFFECT_NONE;
    }
    void OnDragLeave(QObject*) override { calls.push_back("leave"); }
    bool OnDrop(QObject*, const QMimeData* data, DROPEFFECT effect, Point) override
    {
        calls.push_back("drop " + std::to_string(effect) + " " + data->text().toStdString());
        return true;
    }

private:
    static DROPEFFECT Effect(const QMimeData* data, Point p)
    {
        return data->hasText() && p.x > 50 ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
};

template <class Event>
bool Send(QObject& window, QPoint at, const QMimeData& data,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Copy and move are both offered, so the choice between them is left to the target.
    Event event(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, modifiers);
    // Ignored first, so that a true result can only come from the handling of the event.
    event.ignore();
    QCoreApplication::sendEvent(&window, &event);
    return event.isAccepted();
}

// The action is written even when the drop is refused; it means something only with a true result.
bool SendDrop(QObject& window, QPoint at, const QMimeData& data, Qt::DropAction* action)
{
    QDropEvent event(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    event.ignore();
    QCoreApplication::sendEvent(&window, &event);
    *action = event.dropAction();
    return event.isAccepted();
}

} // namespace

TEST(DragDropTarget, DefaultsRefuseEverything)
{
    QWidget window;
    CDragDropTarget target;
    EXPECT_TRUE(target.Register(&window));
    // Qt delivers real drags only to widgets that accept drops. Events sent directly do not depend
    // on the flag, so it is checked by itself.
    EXPECT_TRUE(window.acceptDrops());
    QMimeData data;
    data.setText("x");
    EXPECT_FALSE(Send<QDragMoveEvent>(window, {60, 5}, data));
    Qt::DropAction action;
    EXPECT_FALSE(SendDrop(window, {60, 5}, data, &action));
}

TEST(DragDropTarget, ForwardsTheWindowsDragEvents)
{
    QWidget window;
    TextTarget target;
    EXPECT_FALSE(target.Register(nullptr));
    EXPECT_TRUE(target.Register(&window));
    EXPECT_TRUE(target.Register(&window)); // once only: events arrive once

    QMimeData text;
    text.setText("hello");
    QMimeData image;
    // Data without text: Effect refuses it at x = 60, where text is accepted.
    image.setImageData(QVariant());

    // The enter is accepted although OnDragEnter answers none at x = 20. Qt sends no moves to a
    // widget that ignored the enter, so a refusal here would end the drag before it reached x >
    // 50.
    EXPECT_TRUE(Send<QDragEnterEvent>(window, {20, 5}, text, Qt::ShiftModifier));
    EXPECT_FALSE(Send<QDragMoveEvent>(window, {20, 5}, text));
    EXPECT_TRUE(Send<QDragMoveEvent>(window, {60, 5}, text));
    EXPECT_TRUE(Send<QDragMoveEvent>(window, {5, 5}, text)); // scrolling: no OnDragOver
    EXPECT_FALSE(Send<QDragMoveEvent>(window, {60, 5}, image));
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&window, &leave);

    Qt::DropAction action = Qt::IgnoreAction;
    EXPECT_TRUE(Send<QDragEnterEvent>(window, {70, 5}, text));
    EXPECT_TRUE(SendDrop(window, {70, 5}, text, &action));
    EXPECT_EQ(action, Qt::CopyAction);
    EXPECT_TRUE(Send<QDragEnterEvent>(window, {20, 5}, text));
    // A drop first asks OnDragOver again. With none as the answer, OnDrop is not called and the
    // target gets OnDragLeave instead, so each enter is still closed by a drop or a leave.
    EXPECT_FALSE(SendDrop(window, {20, 5}, text, &action));

    const std::vector<std::string> expected = {"enter 5", "over 20", "over 60", "over 60",
                                               "leave",   "enter 1", "over 70", "drop 1 hello",
                                               "enter 1", "over 20", "leave"};
    EXPECT_EQ(target.calls, expected);
}

// A drag from another program (the events carry no source widget of this
// program) never moves: where the window answers a move, the drag is told a
// copy and the drop is made as one, so that the source deletes nothing.
TEST(DragDropTarget, AnotherProgramsDragIsACopy)
{
    // Answers a move wherever it is asked, so a copy in the results can only come from
    // CDragDropTarget.
    class MovingTarget : public CDragDropTarget
    {
    public:
        std::vector<std::string> calls;
        DROPEFFECT OnDragOver(QObject*, const QMimeData*, DWORD, Point) override
        {
            calls.push_back(IsDragFromThisProgram() ? "over here" : "over elsewhere");
            return DROPEFFECT_MOVE;
        }
        bool OnDrop(QObject*, const QMimeData*, DROPEFFECT effect, Point) override
        {
            calls.push_back("drop " + std::to_string(effect));
            return true;
        }
    };
    QWidget window;
    MovingTarget target;
    ASSERT_TRUE(target.Register(&window));
    QMimeData text;
    text.setText("hello");
    EXPECT_TRUE(Send<QDragEnterEvent>(window, {20, 5}, text));
    // Built here rather than through Send because its dropAction is read afterwards.
    QDragMoveEvent move({20, 5}, Qt::CopyAction | Qt::MoveAction, &text, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&window, &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_EQ(move.dropAction(), Qt::CopyAction);
    Qt::DropAction action = Qt::IgnoreAction;
    EXPECT_TRUE(SendDrop(window, {20, 5}, text, &action));
    EXPECT_EQ(action, Qt::CopyAction);
    // One "over" comes from the move and one from the drop. The enter logs nothing, since
    // OnDragEnter is not overridden here.
    const std::vector<std::string> expected = {"over elsewhere", "over elsewhere",
                                               "drop " + std::to_string(DROPEFFECT_COPY)};
    EXPECT_EQ(target.calls, expected);
}
