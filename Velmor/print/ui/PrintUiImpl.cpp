#include "Velmor/print/ui/PrintUiImpl.h"

#include "Velmor/print/ui/PrintGroupDlg.h"
#include "Velmor/print/ui/PrintingDlg.h"
#include "Velmor/print/ui/PrintSetupDlg.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/shell/ColorManagementSettings.h"
#include "Velmor/shell/ui/MainFrame.h"
#include "Velmor/shell/ui/VelmorEXE.h"

#include <QApplication>
#include <QWindow>

namespace {

QWidget* MainWindow()
{
    if (CVelmorEXE* app = CVelmorEXE::Instance())
        if (CMainFrame_Group* frame = app->GetMainFrame())
            return frame;
    return QApplication::activeWindow();
}

} // namespace

std::optional<PrintGroupCopies> CPrintUiImpl::ChooseGroups(CTheDocument& doc)
{
    QWidget* window = MainWindow();
    CPrintGroupDlg dialog(doc, window);
    const bool accepted = dialog.DoModal() == QDialog::Accepted;
    // The run then works a while before it turns the event loop: the main
    // window is painted now where the dialog was, rather than the closed
    // dialog staying on the screen.
    if (window && accepted)
        window->repaint();
    if (!accepted)
        return std::nullopt;
    return dialog.GetChosenGroups();
}

std::unique_ptr<IPrintProgress> CPrintUiImpl::CreateProgress(CTheDocument& /*doc*/)
{
    // A window of its own, as a child of the greyed main window would be
    // greyed too; transient for the main window, so that the main window
    // cannot cover it (a click on the main window, say) while the run lasts.
    auto dialog = std::make_unique<CPrintingDlg>(nullptr);
    if (QWidget* window = MainWindow()) {
        dialog->move(window->geometry().center() - dialog->rect().center());
        dialog->winId();
        if (QWindow* handle = dialog->windowHandle())
            handle->setTransientParent(window->window()->windowHandle());
    }
    dialog->ShowAndPaint();
    return dialog;
}

bool CPrintUiImpl::DisableMainWindow()
{
    QWidget* window = MainWindow();
    if (!window)
        return true;
    const bool wasDisabled = !window->isEnabled();
    window->setEnabled(false);
    // Painted greyed before the progress dialog shows: the first greying
    // draws every icon greyed anew, which would otherwise come with the
    // dialog's first paint and leave the dialog blank meanwhile.
    window->repaint();
    return wasDisabled;
}

void CPrintUiImpl::EnableMainWindow()
{
    if (QWidget* window = MainWindow())
        window->setEnabled(true);
}

void CPrintUiImpl::RunPrintSetup(CTheDocument& /*doc*/)
{
    CPrintSetupDlg dialog(*GetPrintOptions(), ColorManagementSettings::Instance().m_Enabled,
                          QApplication::activeWindow());
    dialog.DoModal();
}
