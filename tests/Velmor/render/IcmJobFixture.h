#pragma once
// A real job document whose stored colour space a test sets, and profiles
// made with Little CMS.
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/render/IcmCache.h"

#include "JobOptionsScope.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <string>

namespace icmtest {

// A profile in the version whose description is a 'desc' text; null
// primaries give sRGB's.
inline std::string ProfileBytes(const char* description, const cmsCIExyYTRIPLE* primaries = nullptr)
{
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    if (primaries) {
        cmsCloseProfile(h);
        cmsCIExyY white;
        cmsWhitePointFromTemp(&white, 6504);
        cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
        cmsToneCurve* curves[3] = {gamma, gamma, gamma};
        h = cmsCreateRGBProfile(&white, primaries, curves);
        cmsFreeToneCurve(gamma);
    }
    cmsSetProfileVersion(h, 2.1);
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description);
    cmsWriteTag(h, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(h, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(h, bytes.data(), &size);
    cmsCloseProfile(h);
    return bytes;
}

inline std::string Code(std::int32_t code)
{
    return std::string(reinterpret_cast<const char*>(&code), 4);
}

class JobFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
        const std::string path = m_Dir.file("job.hvj");
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
        m_Doc.AttachJob(root, path, false);
    }
    // The job's stored colour space, read afresh.
    void PutIcm(const std::string& bytes)
    {
        ComPtr<IStorage> images = m_Doc.Images().OpenImagesStorage();
        ComPtr<IStream> stream = m_Doc.OpenChildStream(images.get(), "@ICM", true);
        ASSERT_EQ(stream->SetSize(0), S_OK);
        ULONG written = 0;
        ASSERT_EQ(stream->Write(bytes.data(), ULONG(bytes.size()), &written), S_OK);
        m_Doc.ResetJobColorProfile();
    }

    testsupport::TempDir m_Dir;
    testsupport::JobOptionsScope m_Options{m_Dir.path()};
    // The cache outlives the document that its follower is attached to.
    IcmCache m_Cache;
    CTheDocument m_Doc;
};

} // namespace icmtest
