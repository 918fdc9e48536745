#pragma once
// Colour profiles that tests make with Little CMS.
#include <lcms2.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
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

// Gives a profile version 2.1 and its description and rights notice.
inline void Describe(cmsHPROFILE h, const char* description, const char* copyright)
{
    cmsSetProfileVersion(h, 2.1);
    for (auto [tag, text] : {std::pair{cmsSigProfileDescriptionTag, description},
                             std::pair{cmsSigCopyrightTag, copyright}}) {
        cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(mlu, "en", "US", text);
        cmsWriteTag(h, tag, mlu);
        cmsMLUfree(mlu);
    }
}

// Writes an sRGB-primaries profile of the class given, with its description
// and the rights notice "Test rights".
inline bool SaveRgbProfile(const std::string& path, cmsProfileClassSignature cls,
                           const char* description)
{
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    cmsSetDeviceClass(h, cls);
    Describe(h, description, "Test rights");
    const bool saved = cmsSaveProfileToFile(h, path.c_str());
    cmsCloseProfile(h);
    return saved;
}

// The colour profile embedded in a picture file as ImageMagick reads it
// ("convert file icc:out"); empty when it finds none.
inline std::vector<std::uint8_t> EmbeddedProfileOf(const std::string& path)
{
    const std::string out = path + ".icc";
    std::remove(out.c_str());
    const std::string command = "convert '" + path + "' 'icc:" + out + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    std::ifstream in(out, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    in.close();
    std::remove(out.c_str());
    return bytes;
}

} // namespace icctest
