#pragma once
// The busy box: a small frameless window on the main thread with the busy
// scope's text and, when the work allows it, a Cancel button. It has no
// parent, so that greying the main window leaves the box (and its Cancel)
// enabled; it is centred on the main window.
#include "Velmor/shell/BusyScope.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

class CBusyDlg : public QDialog, public IBusyBox
{
public:
    explicit CBusyDlg(QWidget* centreOn = nullptr);

    void SetEntry(std::int32_t delayMs, const BusyEntry* entry) override;
    bool IsVisible() const override { return isVisible(); }
    bool IsCancelled() const override { return m_Cancelled; }
    void Pump() override;

    QString Text() const;
    bool IsCancelVisible() const;
    bool IsCancelEnabled() const;
    // Cancel (the button or Esc): the box stays open, the button greys.
    void reject() override;

private:
    void ShowNow();

    QPointer<QWidget> m_CentreOn; // null once the window is gone
    QLabel* m_Text = nullptr;
    QPushButton* m_Cancel = nullptr;
    bool m_Cancelled = false;
    bool m_Pending = false;
    std::uint32_t m_ShowAt = 0;
    std::uint32_t m_LastEvents = 0;
};
