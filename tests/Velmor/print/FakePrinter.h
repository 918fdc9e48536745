#pragma once
// A printing system for tests: the printers "Studio" and "Kiosk" (whose
// driver writes image files), with a paper list and largest paper of the
// test's choice, that take every setting and record what they were asked,
// and on request keep the pictures of the sheets drawn on them.
#include "Velmor/print/PrinterSystem.h"
#include "platform/ui/MessageBox.h"

#include <fstream>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <csignal>
#include <string>
#include <vector>

namespace fakeprinter {

constexpr int kDpi = 100;

inline PrinterPaper Paper(std::int16_t code, float wInches, float lInches)
{
    return {code, "paper" + std::to_string(code), std::int32_t(std::lround(wInches * 254)),
            std::int32_t(std::lround(lInches * 254))};
}

// A printer that takes every setting: its paper is the one the settings
// name (its own default paper otherwise), turned for landscape.
class FakeDevice final : public IPrinterDevice
{
public:
    // sheets: where the pictures of the sheets go; null draws nothing.
    FakeDevice(std::vector<PrinterPaper> papers, std::pair<std::int32_t, std::int32_t> maxExtent,
               std::vector<PrinterSettings>& resets, std::vector<std::string>& docs,
               std::vector<QImage>* sheets = nullptr)
        : m_Papers(std::move(papers)), m_MaxExtent(maxExtent), m_Resets(resets), m_Docs(docs),
          m_Sheets(sheets)
    {
    }

    bool Reset(const PrinterSettings& s) override
    {
        m_Resets.push_back(s);
        m_Current = s;
        return !refuse;
    }
    PrinterMetrics Metrics() const override
    {
        double w = 8.5, l = 11;
        if (m_Current.Has(PrinterSettings::PaperWidth) &&
            m_Current.Has(PrinterSettings::PaperLength)) {
            w = m_Current.m_PaperWidth / 254.0;
            l = m_Current.m_PaperLength / 254.0;
        } else if (m_Current.Has(PrinterSettings::PaperSize)) {
            for (const PrinterPaper& p : m_Papers)
                if (p.m_Code == m_Current.m_PaperSize)
                    w = p.m_Width / 254.0, l = p.m_Length / 254.0;
        }
        if (m_Current.Has(PrinterSettings::Orientation) &&
            m_Current.m_Orientation == PrinterSettings::Landscape)
            std::swap(w, l);
        return {kDpi, kDpi, int(std::lround(w * kDpi)), int(std::lround(l * kDpi)), 0, 0};
    }
    std::vector<PrinterPaper> Papers() override { return m_Papers; }
    std::pair<std::int32_t, std::int32_t> MaxExtent(const PrinterSettings&) override
    {
        return m_MaxExtent;
    }
    bool TakesOrientation() const override { return true; }
    bool StartDoc(const std::string& name, const std::string& output) override
    {
        m_Docs.push_back(name + "|" + output);
        m_Output = output;
        return true;
    }
    bool StartPage() override
    {
        if (killAtPage)
            ::raise(SIGKILL);
        if (m_Sheets) {
            const PrinterMetrics m = Metrics();
            m_Canvas = QImage(m.m_PhysicalWidth, m.m_PhysicalHeight, QImage::Format_RGB32);
            m_Canvas.fill(Qt::white);
            m_Painter.begin(&m_Canvas);
        }
        return true;
    }
    QPainter* Painter() override { return m_Painter.isActive() ? &m_Painter : nullptr; }
    bool EndPage() override
    {
        if (m_Painter.isActive()) {
            m_Painter.end();
            m_Sheets->push_back(m_Canvas);
        }
        return true;
    }
    // A document printed to a file leaves a file there, as a printer does,
    // when the device writes files.
    bool EndDoc() override
    {
        if (writeFiles && !m_Output.empty())
            std::ofstream(m_Output, std::ios::binary) << "%PDF-1.4 " << m_Docs.back() << "\n";
        m_Output.clear();
        return true;
    }
    bool AbortDoc() override
    {
        m_Output.clear();
        return true;
    }
    HRESULT LastError() const override { return HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_STATE); }

    bool refuse = false;
    bool writeFiles = false;
    bool killAtPage = false;

private:
    std::vector<PrinterPaper> m_Papers;
    std::pair<std::int32_t, std::int32_t> m_MaxExtent;
    std::vector<PrinterSettings>& m_Resets;
    std::vector<std::string>& m_Docs;
    std::vector<QImage>* m_Sheets;
    QImage m_Canvas;
    QPainter m_Painter;
    std::string m_Output;
    PrinterSettings m_Current;
};

class FakeSystem final : public IPrinterSystem
{
public:
    std::vector<std::string> Printers() override { return {"Studio", "Kiosk"}; }
    std::string DefaultPrinter() override { return defaultPrinter; }
    std::optional<std::string> DriverName(const std::string& p) override
    {
        if (p == "Kiosk")
            return "Kiosk writer (Z)";
        if (p == "Studio")
            return "Studio driver";
        return std::nullopt;
    }
    std::optional<PrinterSettings> DefaultSettings(const std::string& p) override
    {
        if (p != "Studio" && p != "Kiosk")
            return std::nullopt;
        PrinterSettings s;
        s.m_DeviceName = p;
        s.Set(PrinterSettings::Orientation);
        s.m_Orientation = PrinterSettings::Portrait;
        return s;
    }
    int DocumentProperties(const std::string&, PrinterSettings&) override { return 2; }
    std::unique_ptr<IPrinterDevice> Open(const std::string& p, const PrinterSettings& s,
                                         HRESULT& error) override
    {
        if (p != "Studio" && p != "Kiosk") {
            error = HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_NAME);
            return nullptr;
        }
        opened = s;
        auto device =
            std::make_unique<FakeDevice>(papers, maxExtent, resets, docs, draw ? &sheets : nullptr);
        device->Reset(s);
        device->writeFiles = writeFiles;
        device->killAtPage = killAtPage;
        resets.clear();
        return device;
    }
    std::string DeviceIcmProfile(const std::string&, const PrinterSettings&) override { return {}; }

    // The queue the system names as its default; none unless a test sets it.
    std::string defaultPrinter;
    std::vector<PrinterPaper> papers;
    std::pair<std::int32_t, std::int32_t> maxExtent{2032, 20000};
    std::vector<PrinterSettings> resets;
    // The documents started: name, "|" and the output file.
    std::vector<std::string> docs;
    PrinterSettings opened;
    // Whether the devices draw; the pictures of their sheets.
    bool draw = false;
    // Whether a document printed to a file leaves that file.
    bool writeFiles = false;
    // Whether the devices kill their program as a sheet starts.
    bool killAtPage = false;
    std::vector<QImage> sheets;
};

} // namespace fakeprinter
