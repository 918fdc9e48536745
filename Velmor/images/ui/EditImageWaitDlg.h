#pragma once
// The wait while the external image editor runs: a small window over the
// parent, which takes no input meanwhile, with "Continue" (or Escape) to end
// the wait. The event loop keeps running, so the program repaints and does
// its idle work; closing the editor does not end the wait.
#include "Velmor/images/EditImage.h"

#include <QDialog>
#include <QPointer>

class QEventLoop;

class CEditImageWaitDlg : public QDialog, public IEditImageWait
{
public:
    explicit CEditImageWaitDlg(QWidget* parent);

    // Disables the parent (unless it was disabled already), shows the window
    // and runs the event loop until Continue or Escape; then enables the
    // parent again and brings it to the front.
    void WaitForContinue() override;
    bool IsWaiting() const { return m_Waiting; }

    // Continue and Escape end the wait without closing the window.
    void accept() override;
    void reject() override;

private:
    void EndWait();

    QPointer<QWidget> m_Parent;
    QEventLoop* m_Loop = nullptr;
    bool m_Waiting = false;
};
