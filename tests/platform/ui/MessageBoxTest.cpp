/*
 * Follows a message box from its flags to its answer. The flags decide the buttons and the default
 * one. A question then goes to the hooks, innermost first, next to an installed implementation
 * such as the Qt one, and with neither the default button is returned at once. The Qt tests need a
 * running QApplication and queue their click before they ask, because asking on the main thread
 * blocks until the box is closed.
 */
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"
#include "platform/ui/ui/QtModalQuestions.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(MessageBox, ButtonsAndDefaults)
{
    // The buttons are listed in the order in which the default flags count them. MB_DEFBUTTON3 on
    // a box with two buttons points past the end and falls back to the first, here IDYES.
    struct Case
    {
        UINT flags;
        std::vector<int> buttons;
        int defaultButton;
    } cases[] = {
        {MB_OK, {IDOK}, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {IDABORT, IDRETRY, IDIGNORE}, IDIGNORE},
        {MB_YESNOCANCEL | MB_ICONQUESTION, {IDYES, IDNO, IDCANCEL}, IDYES},
        {MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING, {IDYES, IDNO}, IDNO},
        {MB_YESNO | MB_DEFBUTTON3, {IDYES, IDNO}, IDYES},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY},
        {MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST, {IDOK}, IDOK},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageBoxButtons(c.flags), c.buttons) << std::hex << c.flags;
        EXPECT_EQ(MessageBoxDefaultButton(c.flags), c.defaultButton) << std::hex << c.flags;
        // With no one to ask, the default button at once.
        EXPECT_EQ(MessageBox("text", "caption", c.flags), c.defaultButton) << std::hex << c.flags;
    }
    // The bits are 0x10, 0x2000, 0x10000 and 0x40000, which add up to 0x52010.
    EXPECT_EQ(MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST, 0x52010u);
}

TEST(MessageBox, HookAnswersAndSeesWhatWasAsked)
{
    // The answers are used up in order, one for each box. The third box finds none left and gets
    // its own default, the second button, which is IDNO.
    ui::ModalHook hook({IDNO, IDCANCEL});
    EXPECT_EQ(MessageBox("Job file has not been saved. Save it now?", "Clasmont",
                         MB_YESNOCANCEL | MB_ICONQUESTION),
              IDNO);
    EXPECT_EQ(AfxMessageBox("Second", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(AfxMessageBox("Third", MB_YESNO | MB_DEFBUTTON2), IDNO) << "answers used up";
    // A box asked from a worker thread reaches the hook too.
    int fromWorker = 0;
    // Joined within the same statement, so the answer is written before it is read below.
    std::thread([&] { fromWorker = MessageBox("Worker", "W", MB_OK); }).join();
    EXPECT_EQ(fromWorker, IDOK);

    const auto boxes = hook.MessageBoxes();
    // The box that found no prepared answer is recorded as well.
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].text, "Job file has not been saved. Save it now?");
    EXPECT_EQ(boxes[0].caption, "Clasmont");
    EXPECT_EQ(boxes[0].flags, MB_YESNOCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(boxes[1].caption, "Clasmont") << "the application's name";
    EXPECT_EQ(boxes[2].flags, MB_YESNO | MB_DEFBUTTON2);
    EXPECT_EQ(boxes[3].text, "Worker");
}

TEST(MessageBox, HooksNestAndPassOn)
{
    // Answers each question the same way, so IDRETRY below shows that a question got past the
    // inner hook.
    ui::ModalHook outer([](const ui::ModalQuestion&) { return ui::ModalAnswer{IDRETRY, {}}; });
    {
        ui::ModalHook recorder; // sees everything, answers nothing
        EXPECT_EQ(MessageBox("a", "b", MB_RETRYCANCEL), IDRETRY);
        EXPECT_EQ(recorder.MessageBoxes().size(), 1u);
    }
    EXPECT_EQ(MessageBox("c", "d", MB_RETRYCANCEL), IDRETRY);
    // Both questions arrived here: the first passed on by the recorder, the second after the
    // recorder was gone.
    EXPECT_EQ(outer.Questions().size(), 2u);
}

namespace {

// Answers the next modal message box by clicking the button with the given
// standard role, after checking what it shows.
void ClickWhenShown(QMessageBox::StandardButton which, std::function<void(QMessageBox*)> check)
{
    // Runs from the event loop, in practice the one the modal box starts. Everything is captured
    // by value, because this function has returned by then.
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) { // not up yet
            // Queues itself again until a message box is the active modal widget. If none ever
            // appears, it goes on for as long as events are processed.
            ClickWhenShown(which, check);
            return;
        }
        // The checks come before the click, since the click closes the box.
        check(box);
        box->button(which)->click();
    });
}

// Removes the Qt implementation when a test ends.
struct QtQuestions
{
    QtQuestions() { InstallQtModalQuestions(); }
    // An empty implementation puts back the state without a user interface, so tests that run
    // later get default answers and open no windows.
    ~QtQuestions() { ui::SetModalImplementation({}); }
};

} // namespace

TEST(QtMessageBox, ShowsTheQuestionAndReturnsTheClickedButton)
{
    QtQuestions installed;
    ClickWhenShown(QMessageBox::No, [](QMessageBox* box) {
        EXPECT_EQ(box->windowTitle(), "Clasmont");
        EXPECT_EQ(box->text(), "Save it now?");
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // The second default flag selects the second of Yes, No and Cancel.
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
    });
    EXPECT_EQ(MessageBox("Save it now?", "Clasmont",
                         MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TOPMOST),
              IDNO);

    // From a worker thread the box is shown on the main thread.
    std::atomic<int> answer{0};
    ClickWhenShown(QMessageBox::Retry, [](QMessageBox* box) {
        EXPECT_EQ(box->thread(), qApp->thread());
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
    });
    std::thread worker(
        [&] { answer = MessageBox("Failed", "Clasmont", MB_RETRYCANCEL | MB_ICONERROR); });
    // Zero means no answer yet. The main thread has to keep processing events here, as both the
    // queued click and the worker's box run on it. Joining straight away would leave each thread
    // waiting for the other.
    while (answer.load() == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(answer.load(), IDRETRY);

    // A hook still comes first.
    ui::ModalHook hook({IDOK});
    // No click is queued for this box, so the call can return only because the hook answers before
    // Qt is asked.
    EXPECT_EQ(MessageBox("x", "y", MB_OKCANCEL), IDOK);
}
