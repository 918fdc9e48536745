/*
 * Holds the caller inside WaitForContinue by running a nested event loop while the parent is
 * disabled. Both accept and reject go to EndWait, which quits that loop through m_Loop, so neither
 * reaches QDialog's own handling. The parent may be null, so each use of it is behind a check.
 */
#include "Velmor/images/ui/EditImageWaitDlg.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CEditImageWaitDlg::CEditImageWaitDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint), m_Parent(parent)
{
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    auto* text =
        new QLabel(QStringLiteral("Editing image(s) ... when finished click on Continue"), this);
    auto* button = new QPushButton(QStringLiteral("Continue"), this);
    button->setDefault(true);
    button->setObjectName(QStringLiteral("continue"));
    layout->addWidget(text);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    connect(button, &QPushButton::clicked, this, &CEditImageWaitDlg::accept);
}

void CEditImageWaitDlg::WaitForContinue()
{
    // Remembered so that a parent that was already disabled stays disabled after the wait.
    const bool wasEnabled = m_Parent && m_Parent->isEnabled();
    if (m_Parent)
        m_Parent->setEnabled(false);
    // A window of a disabled parent would take no input either.
    setEnabled(true);
    if (m_Parent) {
        adjustSize();
        move(m_Parent->geometry().center() - rect().center());
    }
    show();
    m_Waiting = true;
    // The program is not busy while the user edits: no wait cursor.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    QEventLoop loop;
    m_Loop = &loop;
    loop.exec();
    m_Loop = nullptr;
    QApplication::restoreOverrideCursor();
    hide();
    if (m_Parent) {
        if (wasEnabled)
            m_Parent->setEnabled(true);
        m_Parent->raise();
        m_Parent->activateWindow();
        m_Parent->update();
    }
}

void CEditImageWaitDlg::EndWait()
{
    m_Waiting = false;
    // m_Loop is null except while WaitForContinue runs its loop, so a call at another time just
    // clears the flag.
    if (m_Loop)
        m_Loop->quit();
}

void CEditImageWaitDlg::accept()
{
    EndWait();
}

void CEditImageWaitDlg::reject()
{
    EndWait();
}
