/*
 * Keeps one factory per mode command and makes mode frames from them on request.
 */
#include "Velmor/shell/ui/ModeRegistry.h"

#include "Velmor/shell/ui/ChildFrame.h"

#include <map>

namespace {

std::map<UINT, ModeFactory>& Factories()
{
    // Built on first use, so a factory may be registered even during the initialization of other
    // static objects.
    static std::map<UINT, ModeFactory> factories;
    return factories;
}

} // namespace

void RegisterModeFactory(UINT mode, ModeFactory factory)
{
    if (factory)
        Factories()[mode] = std::move(factory);
    else
        Factories().erase(mode);
}

CChildFrame* MakeModeFrame(UINT mode, CTheDocument* document)
{
    const auto found = Factories().find(mode);
    if (found == Factories().end())
        return new CChildFrame();
    return found->second(document);
}
