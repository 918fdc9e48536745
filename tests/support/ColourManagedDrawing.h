#pragma once
// For tests that draw with colour management on: the settings, the print
// target and the job's colour space a case draws with, put back as they were
// when the scope ends; and the check that a pure red came out pure red.
#include "Velmor/document/TheDocument.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/render/IcmManager.h"
#include "Velmor/shell/ColorManagementSettings.h"

#include <QColor>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace testsupport {

class ColourManagementScope
{
public:
    ColourManagementScope()
        : m_Settings(ColorManagementSettings::Instance()), m_Options(*GetPrintOptions())
    {
        ColorManagementSettings::Instance().m_Enabled = true;
    }
    ~ColourManagementScope()
    {
        ColorManagementSettings::Instance() = m_Settings;
        *GetPrintOptions() = m_Options;
        IcmManager::FlushCache();
    }
    ColourManagementScope(const ColourManagementScope&) = delete;
    ColourManagementScope& operator=(const ColourManagementScope&) = delete;

    // Draws from here on with soft proofing as given, the job in the colour
    // space of code (-1: none) and the print target's profile: the printer
    // with profile, or the PDF (a target without a profile of its own) when
    // profile is empty. False when the job refuses the space.
    [[nodiscard]] static bool Use(CTheDocument& doc, std::int32_t code, bool softProofing,
                                  const std::string& profile)
    {
        ColorManagementSettings::Instance().m_SoftProofing = softProofing;
        GetPrintOptions()->m_Target =
            profile.empty() ? CPrintOptions::TargetPdf : CPrintOptions::TargetPrinter;
        GetPrintOptions()->m_printer.SetIcmProfile(profile);
        if (!doc.SetJobColorSpaceAt(code, false))
            return false;
        IcmManager::FlushCache();
        return true;
    }

private:
    ColorManagementSettings m_Settings;
    CPrintOptions m_Options;
};

inline void ExpectPureRed(QRgb pixel)
{
    EXPECT_GE(qRed(pixel), 250);
    EXPECT_LE(std::max(qGreen(pixel), qBlue(pixel)), 5);
}

} // namespace testsupport
