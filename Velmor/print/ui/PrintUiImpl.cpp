#include "Velmor/print/ui/PrintUiImpl.h"

#include "Velmor/print/ui/PrintGroupDlg.h"
#include "Velmor/print/ui/PrintingDlg.h"
#include "Velmor/print/ui/PrintSetupDlg.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/PrinterSystem.h"
#include "Velmor/render/ColorManagementSettings.h"
#include "Velmor/shell/ui/MainFrame.h"
#include "Velmor/shell/ui/VelmorEXE.h"

#include <QApplication>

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
    CPrintGroupDlg dialog(doc, MainWindow());
    if (dialog.DoModal() != QDialog::Accepted)
        return std::nullopt;
    return dialog.GetChosenGroups();
}

std::unique_ptr<IPrintProgress> CPrintUiImpl::CreateProgress(CTheDocument& /*doc*/)
{
    // A window of its own: a child of the greyed main window would be greyed too.
    auto dialog = std::make_unique<CPrintingDlg>(nullptr);
    if (QWidget* window = MainWindow())
        dialog->move(window->geometry().center() - dialog->rect().center());
    dialog->show();
    dialog->repaint();
    return dialog;
}

bool CPrintUiImpl::DisableMainWindow()
{
    QWidget* window = MainWindow();
    if (!window)
        return true;
    const bool wasDisabled = !window->isEnabled();
    window->setEnabled(false);
    return wasDisabled;
}

void CPrintUiImpl::EnableMainWindow()
{
    if (QWidget* window = MainWindow())
        window->setEnabled(true);
}

void CPrintUiImpl::RunPrintSetup(CTheDocument& /*doc*/)
{
    CPrintOptions& options = *GetPrintOptions();
    PrintSetupData data;
    data.m_Target = options.m_Target;
    data.m_printer = options.m_printer;
    data.m_IcmProfileHPJ = options.m_IcmProfileHPJ;
    data.m_IcmProfileBitmap = options.m_IcmProfileBitmap;
    data.m_PickBestSize = options.m_PickBestSize;
    data.m_UseCustomSizesOnly = options.m_UseCustomSizesOnly;
    data.m_SendSeparatePages = options.m_SendSeparatePages;
    data.m_Align = options.m_Align;
    data.m_IndexLineOn = options.m_IndexLineOn;
    data.m_CutMarksOn = options.m_CutMarksOn;
    data.m_ToFile = options.m_ToFile;
    data.m_ToFileCopies = options.m_ToFileCopies;
    data.m_FilenamePre = options.m_FilenamePre;
    data.m_FilenameExt = options.m_FilenameExt;
    data.m_FilenameUse = options.m_FilenameUse;
    data.m_Mirror = options.m_Mirror;
    data.m_PrintCutter = options.m_PrintCutter;
    data.m_PdfOn = options.m_PdfOn;
    CPrintSetupDlg dialog(data, ColorManagementSettings::Instance().m_Enabled,
                          QApplication::activeWindow());
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    options.m_Target = data.m_Target;
    options.m_printer = data.m_printer;
    options.m_PrinterName = data.m_printer.GetName();
    options.m_PrinterDriver = PrinterSystem().DriverName(options.m_PrinterName).value_or("");
    options.m_IcmProfileHPJ = data.m_IcmProfileHPJ;
    options.m_IcmProfileBitmap = data.m_IcmProfileBitmap;
    options.m_PickBestSize = data.m_PickBestSize;
    options.m_UseCustomSizesOnly = data.m_UseCustomSizesOnly;
    options.m_SendSeparatePages = data.m_SendSeparatePages;
    options.m_Align = data.m_Align;
    options.m_CutMarksOn = data.m_CutMarksOn;
    options.m_ToFile = data.m_ToFile;
    options.m_ToFileCopies = data.m_ToFileCopies;
    options.m_FilenamePre = data.m_FilenamePre;
    options.m_FilenameExt = data.m_FilenameExt;
    options.m_FilenameUse = data.m_FilenameUse;
    options.m_Mirror = data.m_Mirror;
    options.m_PrintCutter = data.m_PrintCutter;
}
