#include "Velmor/shell/ui/ModeRegistry.h"

#include "Velmor/shell/ui/ChildFrame.h"

#include <map>

namespace {

std::map<int, ModeFactory>& Factories()
{
    static std::map<int, ModeFactory> factories;
    return factories;
}

} // namespace

void RegisterModeFactory(int mode, ModeFactory factory)
{
    if (factory)
        Factories()[mode] = std::move(factory);
    else
        Factories().erase(mode);
}

CChildFrame* MakeModeFrame(int mode, CTheDocument* document)
{
    const auto found = Factories().find(mode);
    if (found == Factories().end())
        return new CChildFrame();
    return found->second(document);
}
