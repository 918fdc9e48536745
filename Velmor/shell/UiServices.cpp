/*
 * Keeps one process-wide services pointer and answers with a static do-nothing object while it is
 * null, so callers of UiServices need no null check.
 */
#include "Velmor/shell/UiServices.h"

#include "Velmor/shell/BusyScope.h"

#include <chrono>

namespace {

IUiServices* g_Services = nullptr;

} // namespace

std::unique_ptr<IBusyBox> IUiServices::CreateBusyBox()
{
    return nullptr;
}

std::uint32_t IUiServices::Tick()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

IUiServices& UiServices()
{
    static IUiServices none;
    return g_Services ? *g_Services : none;
}

IUiServices* SetUiServices(IUiServices* services)
{
    IUiServices* former = g_Services;
    // The box goes before the pointer changes, while its own services are still installed.
    CBusyScope::DropBox();
    g_Services = services;
    return former;
}
