#pragma once
// The windows of printing behind the program's hooks: the group print
// dialog, the progress dialog, the main window's greying and the print
// set-up. The program's hooks (Velmor/ui/ProgramHooks.h) build on them.
#include "Velmor/document/AppHooks.h"

class CPrintUiImpl : public IAppHooks
{
public:
    std::optional<PrintGroupCopies> ChooseGroups(CTheDocument& doc) override;
    std::unique_ptr<IPrintProgress> CreateProgress(CTheDocument& doc) override;
    bool DisableMainWindow() override;
    void EnableMainWindow() override;
    void RunPrintSetup(CTheDocument& doc) override;
};
