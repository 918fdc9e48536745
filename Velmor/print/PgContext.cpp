/*
 * Each context works on one settings record, m_Settings, and one opened device, m_dc. Open fills
 * both, and PreparePage needs it to have succeeded, returning null while there is no device. For
 * each sheet PreparePage writes copies and paper fields into the settings, hands them over with
 * ResetDC, then reads the device's metrics back, because a driver may lay the paper the other way;
 * in that case the orientation is flipped and the device reset once more. The settings carry over
 * from sheet to sheet. For the custom sizer, SetSheetLayout comes after Open and before the page's
 * sheets, since it asks the device for its largest paper.
 */
#include "PgContext.h"

#include "PrinterResources.h"
#include "platform/ui/MessageBox.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Tenths of a millimetre to inches.
constexpr float kTenthMmToInch = 0.003937008f;
// The largest custom paper side, in inches.
constexpr float kMaxCustomInches = 129.0f;
// The largest side the printer can state, in tenths of a millimetre.
constexpr std::int32_t kMaxExtentTenths = 0x7FFF;

constexpr std::uint32_t kPaperFields = PrinterSettings::Orientation | PrinterSettings::PaperSize |
                                       PrinterSettings::PaperLength | PrinterSettings::PaperWidth |
                                       PrinterSettings::FormName;
// PaperSize and FormName belong to the mask above but not to this value, so a setting that also
// names a paper code or a form does not count as a pure custom size.
constexpr std::uint32_t kPureCustomSize =
    PrinterSettings::Orientation | PrinterSettings::PaperLength | PrinterSettings::PaperWidth;

bool IsPureCustomSize(const PrinterSettings& s)
{
    // The mask drops unrelated fields such as copies, so setting those does not change the answer.
    return (s.m_Fields & kPaperFields) == kPureCustomSize;
}

// 1 becomes 2 and 2 becomes 1; anything else (or no orientation) the
// opposite of the paper's shape.
void TurnOrientation(PrinterSettings& s, bool paperLandscape)
{
    if (s.Has(PrinterSettings::Orientation) && s.m_Orientation == PrinterSettings::Portrait)
        s.m_Orientation = PrinterSettings::Landscape;
    else if (s.Has(PrinterSettings::Orientation) && s.m_Orientation == PrinterSettings::Landscape)
        s.m_Orientation = PrinterSettings::Portrait;
    else
        s.m_Orientation = paperLandscape ? PrinterSettings::Portrait : PrinterSettings::Landscape;
    // The last branch may have run without the field being set; without this flag the new
    // orientation would not count as given.
    s.Set(PrinterSettings::Orientation);
}

// How much each side grows for the index line at Position 0 ("anywhere"),
// as multiples of its width, by the page alignment.
std::pair<int, int> AnywhereGrowth(int align)
{
    // The factors multiply the index line's allowance. With an allowance of 0.25 inch and
    // alignment 8, the sheet needs either 0.5 inch more along its width or 0.25 inch more along
    // its height; the caller chooses one of the two.
    switch (align) {
    case 0:
    case 1:
        return {2, 2};
    case 8:
    case 9:
        return {2, 1};
    case 6:
    case 7:
        return {1, 2};
    default:
        return {1, 1};
    }
}

// Growth along the width for Position 1 at the paper picker, along the
// height for Position 2.
int SideGrowth(int position, int align)
{
    // These factors agree with the two halves of AnywhereGrowth for each alignment, so a change to
    // one function needs the same change in the other.
    if (position == 1)
        return (align == 0 || align == 1 || align == 8 || align == 9) ? 2 : 1;
    return (align == 0 || align == 1 || align == 6 || align == 7) ? 2 : 1;
}

bool Within(float value, std::optional<float> limit)
{
    // A side without a limit, such as the running length of a roll, passes whatever its value.
    return !limit || value <= *limit;
}

std::pair<std::int32_t, std::int32_t> ClampExtent(std::pair<std::int32_t, std::int32_t> extent)
{
    // The upper bound is what a 16-bit setting can hold. Sides capped by these extents can
    // therefore be narrowed to int16_t later without changing their value.
    return {std::clamp(extent.first, 0, kMaxExtentTenths),
            std::clamp(extent.second, 0, kMaxExtentTenths)};
}

} // namespace

bool CPgContext::Open()
{
    // The context works on its own copy, so UpdateDevMode below acts on this copy and not on the
    // one in the options.
    m_printer = m_Options.m_printer;
    if (!m_printer.GetDevMode())
        m_printer.UpdateDevMode();
    // A printer that still has no settings after the update starts from default-constructed ones,
    // so m_Settings is usable in either case.
    m_Settings = m_printer.GetDevMode() ? *m_printer.GetDevMode() : PrinterSettings();
    m_nWantedOrientation = 0;
    m_fRotation = 0;
    // The orientation is remembered now because PreparePage overwrites it for each sheet. It stays
    // 0 for other drivers, which keeps SetRotation from ever asking for a turn there.
    if (m_Settings.Has(PrinterSettings::Orientation) && m_printer.IsImageFileDriver())
        m_nWantedOrientation = m_Settings.m_Orientation;
    HRESULT error = S_OK;
    m_dc = PrinterSystem().Open(m_printer.GetName(), m_Settings, error);
    if (!m_dc) {
        // The open call can yield no device and yet leave a success code; E_FAIL then makes sure
        // that GetLastError reports a failure.
        m_LastError = FAILED(error) ? error : E_FAIL;
        AfxMessageBox(IDS_CANNOT_OPEN_PRINTER, MB_OK);
        return false;
    }
    return true;
}

// The default context and the paper picker keep this version, as they choose the paper from each
// sheet alone.
bool CPgContext::SetSheetLayout(float, float, int)
{
    return true;
}

void CPgContext::PrepareCommon(int copies)
{
    // The setting is 16 bits wide, so the count is held between 1 and 32767; a request for 0
    // copies becomes 1.
    m_Settings.m_Copies = std::int16_t(std::clamp(copies, 1, 0x7FFF));
    m_Settings.Set(PrinterSettings::Copies);
    if (m_Options.m_PrintDPI != -1)
        m_Settings.m_PrintQuality = std::int16_t(m_Options.m_PrintDPI);
}

bool CPgContext::ResetDC()
{
    // Without a device there is no printer error to fetch, so m_LastError keeps its earlier value.
    if (!m_dc)
        return false;
    if (m_dc->Reset(m_Settings))
        return true;
    m_LastError = m_dc->LastError();
    return false;
}

float CPgContext::IndexLineAllowance() const
{
    const std::int32_t height = m_Options.m_IndexHeight;
    // The gap is worked out in whole points before the change to inches. A height of 12 and a gap
    // of 50 per cent give 12 + 6 = 18 points, which is 0.25 inch.
    return float(height + height * m_Options.m_IndexGap / 100) / 72.0f;
}

void CPgContext::SetRotation(bool pureCustomSize)
{
    // Both orientations must be known and differ. A wanted orientation of 0, or settings without
    // an orientation, give no rotation.
    const bool opposite = m_Settings.Has(PrinterSettings::Orientation) &&
                          m_nWantedOrientation != 0 &&
                          ((m_nWantedOrientation == PrinterSettings::Portrait &&
                            m_Settings.m_Orientation == PrinterSettings::Landscape) ||
                           (m_nWantedOrientation == PrinterSettings::Landscape &&
                            m_Settings.m_Orientation == PrinterSettings::Portrait));
    m_fRotation = (opposite && !pureCustomSize) ? 0.75f : 0.0f;
}

// --- the printer's own paper ---------------------------------------------

IPrinterDevice* CDefaultPgContext::PreparePage(float width, float height, int copies, bool, int)
{
    if (!m_dc)
        return nullptr;
    PrepareCommon(copies);
    // A square sheet counts as upright here, and so does square paper in the lambda below.
    const bool sheetLandscape = width > height;
    // The metrics are read afresh at each call, because every ResetDC may change the paper's
    // shape; a value kept from before the reset would defeat the second check.
    auto paperLandscape = [this] {
        const PrinterMetrics m = m_dc->Metrics();
        return m.m_PhysicalWidth > m.m_PhysicalHeight;
    };
    bool turned = false;
    if (sheetLandscape != paperLandscape() && m_dc->TakesOrientation()) {
        // For a 17 x 11 sheet on upright Letter paper, Portrait becomes Landscape. If the metrics
        // after the reset are still upright, the second turn goes back to Portrait and resets
        // again.
        TurnOrientation(m_Settings, paperLandscape());
        turned = true;
    }
    if (!ResetDC())
        return nullptr;
    // A driver that turned its paper itself: turn once more.
    if (turned && sheetLandscape != paperLandscape() && m_dc->TakesOrientation()) {
        TurnOrientation(m_Settings, paperLandscape());
        if (!ResetDC())
            return nullptr;
    }
    SetRotation(false);
    return m_dc.get();
}

// --- the best paper of the printer's list ------------------------------

bool CPaperPickerPgContext::Open()
{
    if (!CPgContext::Open())
        return false;
    // Opening again must not append the list to the one from the earlier run.
    m_papers.clear();
    for (const PrinterPaper& paper : m_dc->Papers())
        m_papers.push_back({float(paper.m_Width) * kTenthMmToInch,
                            float(paper.m_Length) * kTenthMmToInch, paper.m_Code});
    return true;
}

const CPaperPickerPgContext::PaperEntry* CPaperPickerPgContext::PickPaper(float a, float b,
                                                                          bool indexLine)
{
    // The paper is to be named by its code alone, so a form name or custom sides left in the
    // settings are withdrawn before the code is set.
    m_Settings.Clear(PrinterSettings::FormName);
    m_Settings.Clear(PrinterSettings::PaperLength);
    m_Settings.Clear(PrinterSettings::PaperWidth);
    m_Settings.Set(PrinterSettings::PaperSize);
    m_Settings.Set(PrinterSettings::Orientation);

    const bool sheetLandscape = a > b;
    const float t = indexLine ? IndexLineAllowance() : 0.0f;
    const int position = m_Options.m_IndexPosition;
    const int align = m_Options.m_Align;
    auto fits = [&](float w, float h) {
        if (!indexLine)
            return a <= w && b <= h;
        if (position == 1)
            return a + SideGrowth(1, align) * t <= w && b <= h;
        if (position == 2)
            return a <= w && b + SideGrowth(2, align) * t <= h;
        const auto [growA, growB] = AnywhereGrowth(align);
        // The line may go on either side, so one side with room is enough. An 8 x 10 sheet with an
        // allowance of 0.25 and alignment 1 needs 8.5 x 10 or 8 x 10.5.
        return (a + growA * t <= w && b <= h) || (a <= w && b + growB * t <= h);
    };

    struct Pair
    {
        int entry = -1;
        int rot = 0;
    };
    // best holds the smallest paper that takes the sheet, and fallback the largest among those
    // tried that did not fit. The fallback is used only when best stays empty.
    Pair best, fallback;
    auto area = [this](int i) { return m_papers[i].width * m_papers[i].height; };
    // Smaller area first, then smaller height, then smaller width.
    auto smaller = [&](int i, int j) {
        if (area(i) != area(j))
            return area(i) < area(j);
        if (m_papers[i].height != m_papers[j].height)
            return m_papers[i].height < m_papers[j].height;
        return m_papers[i].width < m_papers[j].width;
    };
    // Larger area first, then smaller height, then smaller width.
    auto largerFallback = [&](int i, int j) {
        if (area(i) != area(j))
            return area(i) > area(j);
        if (m_papers[i].height != m_papers[j].height)
            return m_papers[i].height < m_papers[j].height;
        return m_papers[i].width < m_papers[j].width;
    };
    for (int i = 0; i < int(m_papers.size()); ++i) {
        const PaperEntry& e = m_papers[i];
        // Codes below CustomPaperBase are passed over in this mode, which can leave no candidate
        // at all.
        if (m_Options.m_UseCustomSizesOnly && e.code < PrinterSettings::CustomPaperBase)
            continue;
        for (int rot = 0; rot < 2; ++rot) {
            // Rotation 1 tests the same paper with its sides exchanged. When both ways fit, the
            // comparison of an entry with itself is false, so the unturned way, tried first, is
            // kept; likewise the first of two papers of equal size wins.
            const bool fit = rot == 0 ? fits(e.width, e.height) : fits(e.height, e.width);
            if (fit) {
                if (best.entry < 0 || smaller(i, best.entry))
                    best = {i, rot};
            } else if (fallback.entry < 0 || largerFallback(i, fallback.entry)) {
                fallback = {i, rot};
            } else if (fallback.entry == i && fallback.rot != rot) {
                // Reached when the paper fits neither way. It is then turned so that its shape
                // follows the sheet's: for a 20 x 10 sheet, an 8.5 x 11 paper gets rotation 1.
                fallback.rot = ((e.width > e.height) != sheetLandscape) ? 1 : 0;
            }
        }
    }
    const Pair choice = best.entry >= 0 ? best : fallback;
    if (choice.entry < 0) {
        // With no candidate, both fields set at the top are withdrawn, so the settings do not
        // carry a paper code left by an earlier sheet.
        m_Settings.Clear(PrinterSettings::Orientation);
        m_Settings.Clear(PrinterSettings::PaperSize);
        m_Settings.m_PaperSize = 0;
        m_Settings.m_Orientation = 0;
        return nullptr;
    }
    m_Settings.m_PaperSize = m_papers[choice.entry].code;
    m_Settings.m_Orientation =
        choice.rot == 0 ? PrinterSettings::Portrait : PrinterSettings::Landscape;
    return &m_papers[choice.entry];
}

IPrinterDevice* CPaperPickerPgContext::PreparePage(float width, float height, int copies,
                                                   bool indexLine, int)
{
    if (!m_dc)
        return nullptr;
    PrepareCommon(copies);
    const PaperEntry* entry = PickPaper(width, height, indexLine);
    if (!ResetDC())
        return nullptr;
    const PrinterMetrics m = m_dc->Metrics();
    // The check needs two shapes that can be told apart; with a square paper on either side, a
    // turn cannot be seen in the metrics.
    if (entry && m_Settings.Has(PrinterSettings::Orientation) &&
        m.m_PhysicalWidth != m.m_PhysicalHeight && entry->width != entry->height) {
        // Portrait should show the entry's own shape and Landscape the opposite one. An 8.5 x 11
        // entry set to Landscape whose device is still taller than wide gives differ = false, so
        // the orientation goes to Portrait and the device is reset.
        const bool differ =
            (entry->width > entry->height) != (m.m_PhysicalWidth > m.m_PhysicalHeight);
        bool changed = false;
        if (m_Settings.m_Orientation == PrinterSettings::Portrait && differ) {
            m_Settings.m_Orientation = PrinterSettings::Landscape;
            changed = true;
        } else if (m_Settings.m_Orientation == PrinterSettings::Landscape && !differ) {
            m_Settings.m_Orientation = PrinterSettings::Portrait;
            changed = true;
        }
        if (changed && !ResetDC())
            return nullptr;
    }
    SetRotation(false);
    return m_dc.get();
}

// --- a paper cut to the sheet ----------------------------------------------

bool CCustomSizerPgContext::SetSheetLayout(float pageWidth, float pageHeight, int direction)
{
    // Zero in both fields means that no side is fixed, and PreparePage then chooses the placing
    // for each sheet. Clearing them first keeps the previous page's layout from reaching this one.
    m_fFixedWidth = 0;
    m_fFixedLength = 0;
    m_bLandscape = false;
    if (direction == 0 || !m_dc)
        return true;
    const auto [maxW, maxL] = ClampExtent(m_dc->MaxExtent(m_Settings));
    // The smaller extent is taken as the limited side of the roll. An image-file printer's own
    // orientation overrides this.
    bool wide = maxW > maxL;
    if (m_nWantedOrientation == PrinterSettings::Portrait)
        wide = false;
    else if (m_nWantedOrientation == PrinterSettings::Landscape)
        wide = true;
    // Cuts along the width leave all panels with the page's height, so that side is laid across
    // the roll. A 60 x 30 page cut this way on a narrow roll gets a fixed paper width of 30, with
    // the panels turned.
    if (!wide && direction == 1) {
        m_fFixedWidth = pageHeight;
        m_bLandscape = true;
    } else if (!wide && direction == 2) {
        m_fFixedWidth = pageWidth;
    } else if (wide && direction == 1) {
        m_fFixedLength = pageHeight;
    } else if (wide && direction == 2) {
        m_fFixedLength = pageWidth;
        m_bLandscape = true;
    }
    return true;
}

namespace {

// One way of putting a sheet on a custom paper.
struct CustomPaper
{
    std::int32_t width = 0;  // tenths of a millimetre
    std::int32_t length = 0; // tenths of a millimetre
    std::int16_t orientation = PrinterSettings::Portrait;
    bool withinLimit = true; // the index line stayed within the limited side
    bool shortened = false;  // ToPaperSize had to shorten a side
};

// W and L in inches to tenths of a millimetre, within 129 inches and the
// printer's largest paper.
CustomPaper ToPaperSize(float w, float l, std::int16_t orientation, std::int32_t maxW,
                        std::int32_t maxL)
{
    CustomPaper p;
    p.orientation = orientation;
    auto convert = [&p](float inches, std::int32_t max) {
        // The cap comes before the conversion, so the product stays within range: 129 inches give
        // 32766 tenths, just under the 16-bit limit.
        if (inches > kMaxCustomInches) {
            inches = kMaxCustomInches;
            p.shortened = true;
        }
        // One inch is 254 tenths of a millimetre, and adding 0.5 rounds to the nearest: 8.27
        // inches are 2100.58 tenths and become 2101.
        std::int32_t tenths = std::int32_t(inches * 254.0f + 0.5f);
        if (tenths > max) {
            tenths = max;
            p.shortened = true;
        }
        return tenths;
    };
    p.width = convert(w, maxW);
    p.length = convert(l, maxL);
    return p;
}

} // namespace

IPrinterDevice* CCustomSizerPgContext::PreparePage(float width, float height, int copies,
                                                   bool indexLine, int)
{
    if (!m_dc)
        return nullptr;
    PrepareCommon(copies);
    m_Settings.m_PaperSize = 0;
    m_Settings.m_FormName.clear();
    // Leaving only orientation, length and width among the paper fields is what IsPureCustomSize
    // tests for after the reset.
    m_Settings.Clear(PrinterSettings::PaperSize);
    m_Settings.Clear(PrinterSettings::FormName);
    m_Settings.Set(PrinterSettings::Orientation);
    m_Settings.Set(PrinterSettings::PaperLength);
    m_Settings.Set(PrinterSettings::PaperWidth);

    const auto [maxWTenths, maxLTenths] = ClampExtent(m_dc->MaxExtent(m_Settings));
    const float maxW = float(maxWTenths) * kTenthMmToInch;
    const float maxL = float(maxLTenths) * kTenthMmToInch;
    const float t = indexLine ? IndexLineAllowance() : 0.0f;
    const int position = m_Options.m_IndexPosition;
    const int align = m_Options.m_Align;

    // Grows A (along the page's width) or B (along its height) by the index
    // line; exactly one side has a limit. Whether the grown side stayed
    // within its limit.
    auto allow = [&](float& a, float& b, std::optional<float> limitA, std::optional<float> limitB) {
        if (!indexLine)
            return Within(a, limitA) && Within(b, limitB);
        if (position == 1) {
            a += 2 * t;
            return Within(a, limitA);
        }
        if (position == 2) {
            b += SideGrowth(2, align) * t;
            return Within(b, limitB);
        }
        const auto [growA, growB] = AnywhereGrowth(align);
        // The limited side is tried first, since growing it uses no more of the roll. With a limit
        // of 36 inches, a side of 35.75, an allowance of 0.25 and alignment 1, the result would be
        // 36.25, so the other side grows by 0.5 instead.
        if (limitA) {
            if (a + growA * t <= *limitA)
                a += growA * t;
            else
                b += growB * t;
        } else {
            if (b + growB * t <= limitB.value_or(b + growB * t))
                b += growB * t;
            else
                a += growA * t;
        }
        // The growth itself never breaks the limit here. A sheet that was already too large for it
        // is noticed in ToPaperSize, which marks the paper as shortened.
        return true;
    };

    CustomPaper paper;
    // SetSheetLayout fixes at most one of the two sides. The placing is then settled for the whole
    // page, so there is nothing to choose between and the result of allow is not used.
    if (m_fFixedWidth > 0 || m_fFixedLength > 0) {
        float a = 0, b = 0;
        if (m_fFixedWidth > 0 && !m_bLandscape) {
            a = m_fFixedWidth, b = height;
            allow(a, b, maxW, std::nullopt);
            paper = ToPaperSize(a, b, PrinterSettings::Portrait, maxWTenths, maxLTenths);
        } else if (m_fFixedWidth > 0) {
            a = width, b = m_fFixedWidth;
            allow(a, b, std::nullopt, maxW);
            // A turned sheet passes its sides exchanged: b, the page's height, becomes the paper's
            // width, which is why b was the side held to maxW.
            paper = ToPaperSize(b, a, PrinterSettings::Landscape, maxWTenths, maxLTenths);
        } else if (!m_bLandscape) {
            a = width, b = m_fFixedLength;
            allow(a, b, std::nullopt, maxL);
            paper = ToPaperSize(a, b, PrinterSettings::Portrait, maxWTenths, maxLTenths);
        } else {
            a = m_fFixedLength, b = height;
            allow(a, b, maxL, std::nullopt);
            paper = ToPaperSize(b, a, PrinterSettings::Landscape, maxWTenths, maxLTenths);
        }
    } else {
        // FitPaper: upright or turned, whichever is clean and uses less paper.
        const bool wide = maxWTenths > maxLTenths;
        // Each placing grows its own copy of the sides, because allow changes them and may put the
        // index line on a different side in each.
        float ua = width, ub = height;
        const bool uprightWithin =
            wide ? allow(ua, ub, std::nullopt, maxL) : allow(ua, ub, maxW, std::nullopt);
        CustomPaper upright =
            ToPaperSize(ua, ub, PrinterSettings::Portrait, maxWTenths, maxLTenths);
        upright.withinLimit = uprightWithin;
        float ta = width, tb = height;
        const bool turnedWithin =
            wide ? allow(ta, tb, maxL, std::nullopt) : allow(ta, tb, std::nullopt, maxW);
        CustomPaper turned =
            ToPaperSize(tb, ta, PrinterSettings::Landscape, maxWTenths, maxLTenths);
        turned.withinLimit = turnedWithin;
        const bool uprightClean = upright.withinLimit && !upright.shortened;
        const bool turnedClean = turned.withinLimit && !turned.shortened;
        auto turnedUsesLess = [&] {
            // Only the unlimited side counts as paper used. On a 24 inch roll, a 10 x 20 sheet
            // takes 20 inches upright but 10 turned, so it is turned; equal use keeps it upright.
            return wide ? turned.width < upright.width : turned.length < upright.length;
        };
        if (turnedClean)
            paper = (!uprightClean || turnedUsesLess()) ? turned : upright;
        else if (uprightClean)
            paper = upright;
        else if (turned.withinLimit != upright.withinLimit)
            paper = turned.withinLimit ? turned : upright;
        else
            paper = turnedUsesLess() ? turned : upright;
    }
    m_Settings.m_PaperWidth = std::int16_t(paper.width);
    m_Settings.m_PaperLength = std::int16_t(paper.length);
    m_Settings.m_Orientation = paper.orientation;
    if (!ResetDC())
        return nullptr;

    // CheckOrientation: a driver that put the custom paper the other way.
    const PrinterMetrics m = m_dc->Metrics();
    if (IsPureCustomSize(m_Settings) && m.m_PhysicalWidth != m.m_PhysicalHeight) {
        // x tells whether the device's shape is the opposite of the requested one. Portrait
        // expects false and Landscape true. A 2540 x 5080 paper set to Landscape on a device still
        // taller than wide gives x = false, so the orientation is flipped.
        const bool x = (m_Settings.m_PaperLength < m_Settings.m_PaperWidth) !=
                       (m.m_PhysicalHeight < m.m_PhysicalWidth);
        if (x != (m_Settings.m_Orientation == PrinterSettings::Landscape) &&
            (m_Settings.m_Orientation == PrinterSettings::Portrait ||
             m_Settings.m_Orientation == PrinterSettings::Landscape)) {
            m_Settings.m_Orientation = m_Settings.m_Orientation == PrinterSettings::Portrait
                                           ? PrinterSettings::Landscape
                                           : PrinterSettings::Portrait;
            if (!ResetDC())
                return nullptr;
        }
    }
    SetRotation(IsPureCustomSize(m_Settings));
    return m_dc.get();
}

std::unique_ptr<CPgContext> CreatePageContext(const PageContextOptions& options)
{
    // The context is returned unopened. Values other than 1 and 2, the initial 0 among them, give
    // the context that keeps the printer's own paper.
    switch (options.m_PickBestSize) {
    case 1:
        return std::make_unique<CPaperPickerPgContext>(options);
    case 2:
        return std::make_unique<CCustomSizerPgContext>(options);
    default:
        return std::make_unique<CDefaultPgContext>(options);
    }
}
