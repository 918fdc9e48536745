#pragma once
// For tests that draw with colour management on: the settings, the print
// target and the job's colour space a case draws with, put back as they were
// when the scope ends; the check that a pure red came out pure red; and the
// check that a print came out as a plain one turned through a device profile.
#include "Velmor/document/TheDocument.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/render/IcmManager.h"
#include "PhotoPictures.h"
#include "Velmor/shell/ColorManagementSettings.h"

#include <QColor>
#include <QImage>

#include <lcms2.h>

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

// A version 2 output profile on the sRGB primaries that is linear (gamma 1):
// through it every mid tone comes out darker, black and white stay. The
// caller closes it.
inline cmsHPROFILE LinearOutputProfile()
{
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE linear = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    cmsSetProfileVersion(linear, 2.1);
    cmsSetDeviceClass(linear, cmsSigOutputClass);
    return linear;
}

// An sRGB picture as it prints on a device of that profile (perceptual).
inline QImage TurnedThrough(const QImage& picture, cmsHPROFILE device)
{
    QImage turned = picture.convertToFormat(QImage::Format_RGB32);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM turn =
        cmsCreateTransform(srgb, TYPE_BGRA_8, device, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
    for (int row = 0; row < turned.height(); ++row)
        cmsDoTransform(turn, turned.scanLine(row), turned.scanLine(row),
                       cmsUInt32Number(turned.width()));
    cmsDeleteTransform(turn);
    cmsCloseProfile(srgb);
    return turned;
}

// Expects managed to be plain as printed on a device of that profile: close
// to plain turned through it, and much further from plain itself.
inline void ExpectTurnedThrough(const QImage& managed, const QImage& plain, cmsHPROFILE device)
{
    ASSERT_EQ(managed.size(), plain.size());
    const double off = MeanDifference(managed, TurnedThrough(plain, device));
    const double changed = MeanDifference(managed, plain);
    EXPECT_LT(off, 4.0);
    EXPECT_GT(changed, 4 * off);
}

} // namespace testsupport
