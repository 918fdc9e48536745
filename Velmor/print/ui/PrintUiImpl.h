#pragma once
// The windows of printing behind the model's print interface: the group
// print dialog, the progress dialog and the main window's greying.
#include "Velmor/print/PrintUi.h"

class CPrintUiImpl : public IPrintUi
{
public:
    std::optional<PrintGroupCopies> ChooseGroups(CTheDocument& doc) override;
    std::unique_ptr<IPrintProgress> CreateProgress(CTheDocument& doc) override;
    bool DisableMainWindow() override;
    void EnableMainWindow() override;
    void RunPrintSetup(CTheDocument& doc) override;
};
