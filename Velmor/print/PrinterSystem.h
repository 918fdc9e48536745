#pragma once
// What printing asks of the printing system: the queues, their drivers and
// default settings, the driver's settings dialog, and a device per opened
// printer on which a page context sets paper and orientation and a printer
// target draws its sheets. The model sees only these interfaces; the user
// interface installs the implementation over Qt's print support and CUPS at
// start-up. Until then, and in tests that install none, a system without
// printers answers.
#include "PrinterSettings.h"
#include "platform/types.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPainter;

// One paper of a printer's list: its code and name, its size in tenths of a
// millimetre (width across the feed, length along it).
struct PrinterPaper
{
    std::int16_t m_Code = 0;
    std::string m_Name;
    std::int32_t m_Width = 0;
    std::int32_t m_Length = 0;
};

// The device metrics of the paper set last, in device pixels.
struct PrinterMetrics
{
    std::int32_t m_LogPixelsX = 0;
    std::int32_t m_LogPixelsY = 0;
    std::int32_t m_PhysicalWidth = 0;
    std::int32_t m_PhysicalHeight = 0;
    std::int32_t m_PhysicalOffsetX = 0;
    std::int32_t m_PhysicalOffsetY = 0;
};

// An opened printer (the device context of a run). Failures answer false or
// null and leave their code in LastError.
class IPrinterDevice
{
public:
    virtual ~IPrinterDevice() = default;

    // Takes new settings for the next sheet (paper, orientation, copies,
    // resolution); false when the printer refuses them.
    virtual bool Reset(const PrinterSettings& settings) = 0;
    virtual PrinterMetrics Metrics() const = 0;
    // The papers the printer offers, in its order.
    virtual std::vector<PrinterPaper> Papers() = 0;
    // The largest paper with the settings, in tenths of a millimetre (width,
    // length); 0 for a side the printer does not say.
    virtual std::pair<std::int32_t, std::int32_t> MaxExtent(const PrinterSettings& settings) = 0;
    // Whether the printer takes an orientation from the settings.
    virtual bool TakesOrientation() const = 0;

    // The spooler document: StartDoc with its name and, when not empty, the
    // file it goes to instead of the printer; one StartPage/EndPage per
    // sheet, drawing with Painter in between; EndDoc, or AbortDoc to drop it.
    virtual bool StartDoc(const std::string& name, const std::string& outputFile) = 0;
    virtual bool StartPage() = 0;
    virtual QPainter* Painter() = 0;
    virtual bool EndPage() = 0;
    virtual bool EndDoc() = 0;
    virtual bool AbortDoc() = 0;

    virtual HRESULT LastError() const = 0;
};

class IPrinterSystem
{
public:
    virtual ~IPrinterSystem() = default;

    // The queues by name, in the printing system's order.
    virtual std::vector<std::string> Printers() = 0;
    // The queue the system prints to when none is named; empty when it has
    // none.
    virtual std::string DefaultPrinter() { return {}; }
    // The driver's text of a queue (its make and model); nothing for an
    // unknown queue.
    virtual std::optional<std::string> DriverName(const std::string& printer) = 0;
    // The queue's own settings, without a dialog; nothing for an unknown queue.
    virtual std::optional<PrinterSettings> DefaultSettings(const std::string& printer) = 0;
    // The driver's settings dialog over settings (the queue's defaults when
    // none). IDOK with the settings the user chose; IDCANCEL when cancelled
    // or when the queue cannot be opened.
    virtual int DocumentProperties(const std::string& printer, PrinterSettings& settings) = 0;
    // Opens a queue with the settings; null with the reason in error when
    // it cannot be opened.
    virtual std::unique_ptr<IPrinterDevice>
    Open(const std::string& printer, const PrinterSettings& settings, HRESULT& error) = 0;
    // The colour profile the system assigns to the queue with these settings;
    // empty when it assigns none.
    virtual std::string DeviceIcmProfile(const std::string& printer,
                                         const PrinterSettings& settings) = 0;
};

// The installed printing system, or the one without printers.
IPrinterSystem& PrinterSystem();
// Installs a system (not owned; null puts the default back) and gives the one
// it replaces (null for the default).
IPrinterSystem* SetPrinterSystem(IPrinterSystem* system);

// Installs a system for its lifetime, then puts the former one back.
class PrinterSystemScope
{
public:
    explicit PrinterSystemScope(IPrinterSystem& system) : m_Former(SetPrinterSystem(&system)) {}
    ~PrinterSystemScope() { SetPrinterSystem(m_Former); }
    PrinterSystemScope(const PrinterSystemScope&) = delete;
    PrinterSystemScope& operator=(const PrinterSystemScope&) = delete;

private:
    IPrinterSystem* m_Former;
};
