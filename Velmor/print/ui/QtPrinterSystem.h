#pragma once
// The printing system over Qt's print support and CUPS: the queues and their
// papers from QPrinterInfo, the driver's settings dialog as Qt's page set-up
// dialog, and printer devices that draw each document into a PDF through
// QPrinter and hand it to CUPS themselves, so that a job the scheduler
// refuses is reported. Printing to a file writes that PDF under the file's
// name instead.
#include "Velmor/print/PrinterSystem.h"

#include <QPageSize>
#include <QPrinterInfo>

class QtPrinterSystem final : public IPrinterSystem
{
public:
    std::vector<std::string> Printers() override;
    std::string DefaultPrinter() override;
    std::optional<std::string> DriverName(const std::string& printer) override;
    std::optional<PrinterSettings> DefaultSettings(const std::string& printer) override;
    int DocumentProperties(const std::string& printer, PrinterSettings& settings) override;
    std::unique_ptr<IPrinterDevice> Open(const std::string& printer,
                                         const PrinterSettings& settings, HRESULT& error) override;
    std::string DeviceIcmProfile(const std::string& printer,
                                 const PrinterSettings& settings) override;
};

// The papers of a queue with their codes: a standard size's code is its Qt
// id + 1, a size of the queue's own is PrinterSettings::CustomPaperBase + its
// place in the queue's list.
std::vector<PrinterPaper> QueuePapers(const QPrinterInfo& info);
// The page size the settings name on the queue: a custom width and length,
// a paper code, or the queue's default paper.
QPageSize SettingsPageSize(const QPrinterInfo& info, const PrinterSettings& settings);

// Installs the system for the program's life (at start-up).
void InstallQtPrinterSystem();
