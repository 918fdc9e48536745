#pragma once
// Colour profiles that tests make with Little CMS.
#include <lcms2.h>

#include <cstdint>
#include <vector>

namespace icctest {

// The profile's bytes; closes the profile.
inline std::vector<std::uint8_t> TakeProfileBytes(cmsHPROFILE h)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(h, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(h, bytes.data(), &size);
    cmsCloseProfile(h);
    return bytes;
}

// A version 2 CMYK printer profile whose inks become Lab (A2B0) through a
// table of `points` a side sampled from `inksToLab`, with the D50 white. The
// caller may write more tags before it takes the bytes.
inline cmsHPROFILE CmykPrinterProfile(cmsSAMPLER16 inksToLab, void* cargo, int points)
{
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, 2.1);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    cmsSetColorSpace(h, cmsSigCmykData);
    cmsSetPCS(h, cmsSigLabData);
    cmsPipeline* a2b = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, cmsUInt32Number(points), 4, 3, nullptr);
    cmsStageSampleCLut16bit(clut, inksToLab, cargo, 0);
    cmsPipelineInsertStage(a2b, cmsAT_END, clut);
    cmsWriteTag(h, cmsSigAToB0Tag, a2b);
    cmsPipelineFree(a2b);
    cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    return h;
}

} // namespace icctest
