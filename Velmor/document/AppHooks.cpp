/*
 * Keeps the process-wide pointer to the installed hooks and answers with do-nothing defaults while
 * it is null.
 */
#include "Velmor/document/AppHooks.h"

namespace {

IAppHooks* g_Hooks = nullptr;

class NoProgress : public IPrintProgress
{
public:
    void SetProgress(int) override {}
    void SetPageText(const std::string&) override {}
    void SetFileText(const std::string&) override {}
    void ShowPage(CPage*, const mzrImage::FrameSize&) override {}
};

} // namespace

std::unique_ptr<IPrintProgress> IAppHooks::CreateProgress(CTheDocument& /*doc*/)
{
    return std::make_unique<NoProgress>();
}

IAppHooks& AppHooks()
{
    // Static, so that the returned reference outlives the call; it is used whenever g_Hooks is
    // null.
    static IAppHooks none;
    return g_Hooks ? *g_Hooks : none;
}

IAppHooks* SetAppHooks(IAppHooks* hooks)
{
    IAppHooks* former = g_Hooks;
    g_Hooks = hooks;
    return former;
}
