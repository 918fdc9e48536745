#pragma once
// Page contexts: during a run of the printer target a context owns the opened
// printer and, before each sheet, sets its copies, resolution, paper and
// orientation. Three kinds choose the paper three ways: the printer's own
// paper turned to the sheet's shape (CDefaultPgContext), the best fitting
// paper of the printer's list (CPaperPickerPgContext), or a paper cut to the
// sheet's size on a roll printer (CCustomSizerPgContext). Sizes are in inches.
#include "PrinterChoice.h"
#include "PrinterSystem.h"
#include "platform/types.h"

#include <cstdint>
#include <memory>
#include <vector>

// What a context takes from the print options and the index line's settings
// when it is made.
struct PageContextOptions
{
    CPrinterChoice m_printer;
    std::int32_t m_PickBestSize = 0; // 1 pick from the list, 2 cut to size, else default
    bool m_UseCustomSizesOnly = false;
    std::int32_t m_Align = 1;     // the page alignment, 1 to 9
    std::int32_t m_PrintDPI = -1; // -1: the printer's resolution
    // The index line: height in points, gap in per cent of it, position
    // (0 anywhere, 1 right or left, 2 below or above).
    std::int32_t m_IndexHeight = 12;
    std::int32_t m_IndexGap = 50;
    std::int32_t m_IndexPosition = 0;
};

class CPgContext
{
public:
    virtual ~CPgContext() = default;
    CPgContext(const CPgContext&) = delete;
    CPgContext& operator=(const CPgContext&) = delete;

    // Copies the printer choice (the printer's own settings when it has
    // none) and opens the printer. False when it cannot be opened, after the
    // message "Cannot open printer"; the reason is in GetLastError.
    virtual bool Open();
    // Tells the context the page before its sheets; direction is the cut
    // direction of its panels (0 for a whole page or a single panel).
    virtual bool SetSheetLayout(float pageWidth, float pageHeight, int direction);
    // Sets the printer up for a sheet of that size; cutDirection is the
    // panel's (0 none, 1 cuts along the width, 2 along the height). The
    // printer to draw the sheet on, in device pixels from the paper's corner,
    // or null when the printer refused the settings (GetLastError).
    virtual IPrinterDevice* PreparePage(float width, float height, int copies, bool indexLine,
                                        int cutDirection) = 0;

    // 0.75 of a turn when the last sheet of an image-file printer came out in
    // the orientation opposite to its set one, else 0.
    float GetRotation() const { return m_fRotation; }
    HRESULT GetLastError() const { return m_LastError; }
    IPrinterDevice* GetDevice() const { return m_dc.get(); }
    // The context's copy of the printer choice, taken by Open.
    const CPrinterChoice& GetPrinter() const { return m_printer; }
    // The settings the last sheet was printed with.
    const PrinterSettings& GetSettings() const { return m_Settings; }
    int GetWantedOrientation() const { return m_nWantedOrientation; }

protected:
    explicit CPgContext(const PageContextOptions& options) : m_Options(options) {}

    // Copies and resolution of the sheet.
    void PrepareCommon(int copies);
    // Gives the settings to the printer; false (with the error kept) when
    // it refuses them.
    bool ResetDC();
    // The index line's width in inches.
    float IndexLineAllowance() const;
    // The turn back of an image-file printer's sheet: pure custom sizes
    // never ask for it.
    void SetRotation(bool pureCustomSize);

    PageContextOptions m_Options;
    CPrinterChoice m_printer;
    PrinterSettings m_Settings;
    int m_nWantedOrientation = 0;
    float m_fRotation = 0;
    std::unique_ptr<IPrinterDevice> m_dc;
    HRESULT m_LastError = S_OK;
};

class CDefaultPgContext : public CPgContext
{
public:
    explicit CDefaultPgContext(const PageContextOptions& options) : CPgContext(options) {}
    IPrinterDevice* PreparePage(float width, float height, int copies, bool indexLine,
                                int cutDirection) override;
};

class CPaperPickerPgContext : public CPgContext
{
public:
    // One paper of the printer's list, in inches.
    struct PaperEntry
    {
        float width = 0;
        float height = 0;
        std::int16_t code = 0;
    };

    explicit CPaperPickerPgContext(const PageContextOptions& options) : CPgContext(options) {}
    bool Open() override;
    IPrinterDevice* PreparePage(float width, float height, int copies, bool indexLine,
                                int cutDirection) override;

    // Sets the paper code and orientation in the settings for a sheet of
    // a x b inches and gives the chosen entry, or null when the list has no
    // usable paper (the printer's own paper stays).
    const PaperEntry* PickPaper(float a, float b, bool indexLine);
    const std::vector<PaperEntry>& GetPapers() const { return m_papers; }

private:
    std::vector<PaperEntry> m_papers;
};

class CCustomSizerPgContext : public CPgContext
{
public:
    explicit CCustomSizerPgContext(const PageContextOptions& options) : CPgContext(options) {}
    bool SetSheetLayout(float pageWidth, float pageHeight, int direction) override;
    IPrinterDevice* PreparePage(float width, float height, int copies, bool indexLine,
                                int cutDirection) override;

private:
    float m_fFixedWidth = 0;
    float m_fFixedLength = 0;
    bool m_bLandscape = false;
};

// The kind of context the options ask for.
std::unique_ptr<CPgContext> CreatePageContext(const PageContextOptions& options);
