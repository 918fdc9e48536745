/*
 * Shows the text and Cancel state of a busy entry in a small box, and keeps that box painted while
 * the work occupies the main thread. SetEntry either shows the box at once or notes the tick at
 * which it is due. A delayed box appears only from Pump, so the work has to keep calling Pump.
 * Cancelling just sets a flag that IsCancelled reports.
 */
#include "Velmor/shell/ui/BusyDlg.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// How often Pump lets the event loop run, so that the window system sees the
// box; user input stays queued while the work runs.
constexpr std::uint32_t kEventsIntervalMs = 100;
} // namespace

CBusyDlg::CBusyDlg(QWidget* centreOn)
    : QDialog(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_CentreOn(centreOn)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    m_Text = new QLabel(this);
    m_Text->setAlignment(Qt::AlignCenter);
    m_Text->setMinimumWidth(260);
    m_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_Cancel->setEnabled(false);
    m_Cancel->setAutoDefault(false);
    layout->addWidget(m_Text);
    layout->addWidget(m_Cancel, 0, Qt::AlignHCenter);
    connect(m_Cancel, &QPushButton::clicked, this, &CBusyDlg::reject);
}

void CBusyDlg::SetEntry(std::int32_t delayMs, const BusyEntry* entry)
{
    if (!entry) {
        m_Text->clear();
        m_Cancel->setEnabled(false);
        m_Pending = false;
        m_Cancelled = false;
        hide();
        return;
    }
    m_Text->setText(QString::fromStdString(entry->text));
    m_Cancelled = entry->cancelled;
    m_Cancel->setVisible(entry->cancelAllowed);
    m_Cancel->setEnabled(entry->cancelAllowed && !entry->cancelled);
    // Must precede the move, which subtracts half of the box's new size.
    adjustSize();
    if (m_CentreOn)
        move(m_CentreOn->geometry().center() - rect().center());
    // A box already on screen stays visible during the delay.
    if (delayMs > 0) {
        m_Pending = true;
        // The sum may wrap: tick 0xFFFFFFF0 plus 100 gives 0x54. Pump therefore compares through
        // CompareTickCounts.
        m_ShowAt = CBusyScope::Tick() + static_cast<std::uint32_t>(delayMs);
    } else
        ShowNow();
}

void CBusyDlg::ShowNow()
{
    m_Pending = false;
    show();
    repaint();
}

void CBusyDlg::Pump()
{
    const std::uint32_t now = CBusyScope::Tick();
    if (m_Pending && CBusyScope::CompareTickCounts(now, m_ShowAt) >= 0)
        ShowNow();
    if (isVisible() && CBusyScope::CompareTickCounts(now, m_LastEvents + kEventsIntervalMs) >= 0) {
        m_LastEvents = now;
        repaint();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

QString CBusyDlg::Text() const
{
    return m_Text->text();
}

bool CBusyDlg::IsCancelVisible() const
{
    // isHidden looks at the button's own state, so the answer holds even before the box is shown.
    return !m_Cancel->isHidden();
}

bool CBusyDlg::IsCancelEnabled() const
{
    return m_Cancel->isEnabled();
}

// QDialog::reject is not called, because it would hide the box.
void CBusyDlg::reject()
{
    m_Cancelled = true;
    m_Cancel->setEnabled(false);
}
