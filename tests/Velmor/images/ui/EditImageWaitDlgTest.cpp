/*
 * Checks that CEditImageWaitDlg holds its caller in WaitForContinue while events still run, and
 * that the parent is disabled for that time only. A timer set before the wait notes the state of
 * both windows in Seen and then ends the wait by Escape or the Continue button. The tests compare
 * these notes with the state after the return.
 */
#include "Velmor/images/ui/EditImageWaitDlg.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Clicks Continue once the wait has started, noting what the user saw then.
struct Seen
{
    // The starting values are the opposite of what the first test expects, so it passes only if
    // the timer has filled them in.
    bool parentEnabled = true;
    bool waitEnabled = false;
    bool visible = false;
};

void WaitAndContinue(CEditImageWaitDlg& wait, QWidget& parent, Seen& seen, bool escape)
{
    // The click comes from a timer: the wait ends only if the event loop runs.
    QTimer::singleShot(100, [&] {
        seen.parentEnabled = parent.isEnabled();
        seen.waitEnabled = wait.isEnabled();
        seen.visible = wait.isVisible();
        if (escape)
            QTest::keyClick(&wait, Qt::Key_Escape);
        else
            wait.findChild<QPushButton*>("continue")->click();
    });
    // Blocks until the timer has fired, which keeps the references the callback captured alive.
    wait.WaitForContinue();
}

TEST(EditImageWaitDlg, ContinueEndsTheWaitAndGivesTheParentBack)
{
    for (const bool escape : {false, true}) {
        QWidget parent;
        parent.show();
        CEditImageWaitDlg wait(&parent);
        Seen seen;
        WaitAndContinue(wait, parent, seen, escape);
        EXPECT_FALSE(seen.parentEnabled);
        EXPECT_TRUE(seen.waitEnabled);
        EXPECT_TRUE(seen.visible);
        EXPECT_FALSE(wait.IsWaiting());
        EXPECT_FALSE(wait.isVisible());
        EXPECT_TRUE(parent.isEnabled());
    }
}

TEST(EditImageWaitDlg, ParentDisabledBeforeStaysDisabled)
{
    QWidget parent;
    parent.setEnabled(false);
    parent.show();
    CEditImageWaitDlg wait(&parent);
    Seen seen;
    WaitAndContinue(wait, parent, seen, false);
    // The wait gives back the state it found instead of simply enabling the parent.
    EXPECT_FALSE(parent.isEnabled());
}

} // namespace
