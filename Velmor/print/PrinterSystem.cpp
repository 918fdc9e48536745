/*
 * Holds the one pointer through which the program reaches its printing system. While it is null,
 * calls go to a stand-by object that lists no queues and opens none, so callers need no null test.
 */
#include "PrinterSystem.h"

#include "platform/ui/MessageBox.h"

namespace {

class NoPrinters final : public IPrinterSystem
{
public:
    std::vector<std::string> Printers() override { return {}; }
    std::optional<std::string> DriverName(const std::string&) override { return std::nullopt; }
    std::optional<PrinterSettings> DefaultSettings(const std::string&) override
    {
        return std::nullopt;
    }
    int DocumentProperties(const std::string&, PrinterSettings&) override { return IDCANCEL; }
    std::unique_ptr<IPrinterDevice> Open(const std::string&, const PrinterSettings&,
                                         HRESULT& error) override
    {
        // Open promises a reason along with its null, so the code is set here.
        error = HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    std::string DeviceIcmProfile(const std::string&, const PrinterSettings&) override { return {}; }
};

NoPrinters g_NoPrinters;
IPrinterSystem* g_System = nullptr;

} // namespace

IPrinterSystem& PrinterSystem()
{
    return g_System ? *g_System : g_NoPrinters;
}

IPrinterSystem* SetPrinterSystem(IPrinterSystem* system)
{
    // Null stands for the default in both directions, so passing the returned pointer back later
    // restores the earlier state.
    IPrinterSystem* former = g_System;
    g_System = system;
    return former;
}
