/*
 * Checks colour conversion against Little CMS used directly, with a tolerance of one level per
 * byte. A synthetic CMYK printer profile is built in memory from two sampling callbacks, so the
 * tests need no profile files. Ours and Theirs convert the same short list of colours, one through
 * ColorTransform and the other through Little CMS. Further tests cover parallel conversion, the
 * shared cache, soft proofing and refused input. The cache is shared by the whole process, so a
 * test that counts its entries has to clear it first.
 */
#include "platform/icm/ColorTransform.h"

#include "IccTestProfiles.h"
#include "platform/icm/IccProfile.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace icm;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A CMYK printer made with Little CMS: C, M and Y are the complements of R, G
// and B of sRGB, and the printer reaches only half the chroma of a colour, so
// that saturated colours lie outside its gamut.
struct PrinterModel
{
    cmsHTRANSFORM toLab, fromLab;
    PrinterModel()
    {
        // The profiles are needed only while the transforms are created, so they are closed right
        // after; the transforms live until the destructor.
        cmsHPROFILE srgb = cmsCreate_sRGBProfile(), lab = cmsCreateLab4Profile(nullptr);
        toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
        fromLab = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0);
        cmsCloseProfile(srgb);
        cmsCloseProfile(lab);
    }
    ~PrinterModel()
    {
        cmsDeleteTransform(toLab);
        cmsDeleteTransform(fromLab);
    }
};

// Gives the printed colour of an ink mix. Full cyan alone gives R 0, G 1 and B 1, and black at one
// half then halves all three. The result uses the version 2 encoding of Lab, which LabToCmyk must
// read in the same form.
int CmykToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    auto* m = static_cast<PrinterModel*>(cargo);
    const double k = in[3] / 65535.0;
    double rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = (1 - in[i] / 65535.0) * (1 - k);
    cmsCIELab lab;
    cmsDoTransform(m->toLab, rgb, &lab, 1);
    cmsFloat2LabEncodedV2(out, &lab);
    // A non-zero return tells the Little CMS sampler to go on; 0 would abort the sampling.
    return 1;
}

// Picks the inks for a Lab colour. Halving a and b halves the chroma, so a value of 80 is printed
// as 40, and this is what makes the printer's gamut small. Black stays unused.
int LabToCmyk(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    auto* m = static_cast<PrinterModel*>(cargo);
    cmsCIELab lab;
    cmsLabEncoded2FloatV2(&lab, in);
    lab.a *= 0.5;
    lab.b *= 0.5;
    double rgb[3];
    cmsDoTransform(m->fromLab, &lab, rgb, 1);
    // A component outside 0 to 1 is clamped before the cast. Without that, 1.2 would give 78642,
    // which does not fit in 16 bits and would wrap to a wrong ink amount.
    for (int i = 0; i < 3; ++i)
        out[i] = cmsUInt16Number(std::lround(std::clamp(1 - rgb[i], 0.0, 1.0) * 65535));
    out[3] = 0;
    return 1;
}

Bytes MakePrinterProfile()
{
    // Sampling calls back into the model, so it has to live until both directions are sampled.
    PrinterModel model;
    cmsHPROFILE h = icctest::CmykPrinterProfile(CmykToLab, &model, 9);
    cmsPipeline* b2a = cmsPipelineAlloc(nullptr, 3, 4);
    // 33 grid points on each of three Lab axes, with four inks stored per point.
    cmsStage* clut3 = cmsStageAllocCLut16bit(nullptr, 33, 3, 4, nullptr);
    cmsStageSampleCLut16bit(clut3, LabToCmyk, &model, 0);
    // The pipeline owns the stage from here on, so freeing the pipeline frees the stage too.
    cmsPipelineInsertStage(b2a, cmsAT_END, clut3);
    cmsWriteTag(h, cmsSigBToA0Tag, b2a);
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", "Test press CMYK");
    // cmsWriteTag stores its own copy, which is why the text and the pipeline are freed here
    // afterwards.
    cmsWriteTag(h, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    cmsPipelineFree(b2a);
    return icctest::TakeProfileBytes(h);
}

// Little CMS's own profile of a named space, from the chromaticities.
cmsHPROFILE LcmsNamed(double gamma, cmsCIExyY white, cmsCIExyYTRIPLE primaries)
{
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    // One curve serves all three channels. The profile keeps copies, so a single free is enough.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return h;
}

// Fourteen RGB triples. The order matters: the soft proofing test picks white at index 1, red,
// green and blue at 2 to 4, and mid grey at 5.
const Bytes kColours = {0,   0,   0,   255, 255, 255, 255, 0,  0,  0,   255, 0,   0,  0,
                        255, 128, 128, 128, 200, 150, 100, 30, 60, 90,  250, 240, 10, 12,
                        200, 230, 90,  30,  160, 255, 128, 0,  64, 192, 32,  1,   2,  3};
const int kCount = int(kColours.size() / 3);

// Allows one level of rounding difference. The sizes are asserted first because the loop indexes
// both arrays by the length of ours.
void ExpectWithinOne(const Bytes& ours, const Bytes& theirs, const char* what)
{
    ASSERT_EQ(ours.size(), theirs.size());
    for (std::size_t i = 0; i < ours.size(); ++i)
        EXPECT_LE(std::abs(int(ours[i]) - int(theirs[i])), 1) << what << " byte " << i;
}

// Converts the colours as a single row, so the whole buffer size serves as the stride. If no
// transform is made, the failed check on hr is reported and the result stays all zero.
Bytes Ours(const std::shared_ptr<ColorProfile>& from, const std::shared_ptr<ColorProfile>& to,
           PixelFormat out, int intent, const std::shared_ptr<ColorProfile>& proof = nullptr)
{
    HRESULT hr = E_FAIL;
    auto t = ColorTransform::Make(from, PixelFormat::Rgb24, to, out, intent, proof, &hr);
    EXPECT_EQ(hr, S_OK);
    const std::size_t channels = out == PixelFormat::Rgb24 ? 3 : 4;
    Bytes result(std::size_t(kCount) * channels);
    if (t)
        t->Apply(kColours.data(), kColours.size(), result.data(), result.size(), kCount, 1);
    return result;
}

Bytes Theirs(cmsHPROFILE from, cmsHPROFILE to, cmsUInt32Number out, std::size_t channels,
             int intent)
{
    cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_RGB_8, to, out, cmsUInt32Number(intent), 0);
    Bytes result(std::size_t(kCount) * channels);
    cmsDoTransform(t, kColours.data(), result.data(), cmsUInt32Number(kCount));
    cmsDeleteTransform(t);
    return result;
}

TEST(ColorTransform, KnownColoursMatchLittleCmsAlone)
{
    const cmsCIExyY d65 = {0.3127, 0.329, 1};
    cmsHPROFILE adobe = LcmsNamed(2.2, d65, {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}});
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    const Bytes printerBytes = MakePrinterProfile();
    cmsHPROFILE printer =
        cmsOpenProfileFromMem(printerBytes.data(), cmsUInt32Number(printerBytes.size()));
    HRESULT hr = E_FAIL;
    // Both sides read the same profile bytes, so a difference can only come from the conversion.
    const auto ourPrinter = ColorProfile::FromBytes(printerBytes, &hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_TRUE(ourPrinter);
    const auto ourAdobe = ColorProfile::Named(2);
    const auto ourSrgb = ColorProfile::Srgb();

    for (int intent : {kIntentPerceptual, kIntentRelative}) {
        ExpectWithinOne(Ours(ourAdobe, ourSrgb, PixelFormat::Rgb24, intent),
                        Theirs(adobe, srgb, TYPE_RGB_8, 3, intent), "Adobe RGB to sRGB");
        ExpectWithinOne(Ours(ourSrgb, ourAdobe, PixelFormat::Rgb24, intent),
                        Theirs(srgb, adobe, TYPE_RGB_8, 3, intent), "sRGB to Adobe RGB");
        ExpectWithinOne(Ours(ourAdobe, ourPrinter, PixelFormat::Cmyk32, intent),
                        Theirs(adobe, printer, TYPE_CMYK_8, 4, intent), "Adobe RGB to CMYK");
        ExpectWithinOne(Ours(ourSrgb, ourPrinter, PixelFormat::Cmyk32, intent),
                        Theirs(srgb, printer, TYPE_CMYK_8, 4, intent), "sRGB to CMYK");
    }
    cmsCloseProfile(adobe);
    cmsCloseProfile(srgb);
    cmsCloseProfile(printer);
}

TEST(ColorTransform, AllCoresGiveWhatOneCoreGives)
{
    // 613 rows do not divide evenly among 8 threads (76 each, 5 left over), so a mistake in
    // sharing out the rows would show.
    const int width = 1021, height = 613; // above the parallel threshold, odd rows
    Bytes in(std::size_t(width) * height * 4);
    // A fixed seed gives the same pixels on every run, so a failure can be repeated.
    std::uint32_t seed = 7;
    for (auto& b : in)
        b = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    auto t = TransformCache::Instance().Get(ColorProfile::Named(9), PixelFormat::Bgra32,
                                            ColorProfile::Srgb(), PixelFormat::Bgra32,
                                            kIntentPerceptual);
    ASSERT_TRUE(t);
    Bytes one(in.size()), all(in.size());
    t->Apply(in.data(), std::size_t(width) * 4, one.data(), std::size_t(width) * 4, width, height,
             1);
    t->Apply(in.data(), std::size_t(width) * 4, all.data(), std::size_t(width) * 4, width, height,
             8);
    EXPECT_EQ(one, all);
    // Guards against a transform that merely copies, for which the comparison above would prove
    // nothing.
    EXPECT_NE(one, in);
}

TEST(ColorTransform, SameSpaceIsNotConvertedAndTransformsAreShared)
{
    TransformCache& cache = TransformCache::Instance();
    // Earlier tests may have left entries behind, and the size check below counts exactly the two
    // made here.
    cache.Clear();
    HRESULT hr = E_FAIL;
    auto same = cache.Get(ColorProfile::Named(2), PixelFormat::Rgb24, ColorProfile::Named(2),
                          PixelFormat::Rgb24, kIntentPerceptual, nullptr, &hr);
    ASSERT_TRUE(same);
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(same->IsIdentity());
    Bytes out(kColours.size());
    same->Apply(kColours.data(), kColours.size(), out.data(), out.size(), kCount, 1);
    EXPECT_EQ(out, kColours);

    auto again = cache.Get(ColorProfile::Named(2), PixelFormat::Rgb24, ColorProfile::Named(2),
                           PixelFormat::Rgb24, kIntentPerceptual, nullptr, &hr);
    EXPECT_EQ(again, same);
    // S_FALSE marks a transform taken from the cache, S_OK one that was newly made.
    EXPECT_EQ(hr, S_FALSE);
    // The intent is part of the cache key, even between equal spaces where it changes nothing.
    auto other = cache.Get(ColorProfile::Named(2), PixelFormat::Rgb24, ColorProfile::Named(2),
                           PixelFormat::Rgb24, kIntentSaturation);
    EXPECT_NE(other, same);
    EXPECT_EQ(cache.Size(), 2u);

    // A positive code stands for a built-in space whose name is compared as a whole and without
    // regard to case, so "Adobe" alone does not match code 2. Code -2 compares the embedded name
    // instead. Codes -1 and 0 do not match even when both names are equal.
    const struct
    {
        int code;
        const char* embedded;
        const char* printer;
        bool same;
    } cases[] = {
        {1, "", "sRGB IEC61966-2.1", true},
        {2, "", "adobe rgb (1998)", true},
        {2, "", "Adobe", false},
        {7, "", "PAL/SECAM print", true},
        {9, "", "sRGB", false},
        {-2, "Press A", "press a", true},
        {-2, "Press A", "Press B", false},
        // Unknown is not the same: the printer's profile could not be read.
        {-2, "", "", false},
        {1, "", "", false},
        {-1, "sRGB", "sRGB", false},
        {0, "sRGB", "sRGB", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSameAsPrinterProfile(c.code, c.embedded, c.printer), c.same)
            << c.code << " " << c.printer;
}

// A simple measure of saturation: the largest component minus the smallest. A grey gives 0, pure
// red 255.
double Chroma(const std::uint8_t* rgb)
{
    const int hi = std::max({rgb[0], rgb[1], rgb[2]}), lo = std::min({rgb[0], rgb[1], rgb[2]});
    return hi - lo;
}

TEST(ColorTransform, SoftProofingShowsWhatThePrinterCanReach)
{
    const auto printer = ColorProfile::FromBytes(MakePrinterProfile());
    ASSERT_TRUE(printer);
    const auto srgb = ColorProfile::Srgb();
    const Bytes plain = Ours(srgb, srgb, PixelFormat::Rgb24, kIntentRelative);
    // The same conversion, now by way of the printer. Pure red has a chroma of 255, so its proofed
    // chroma must fall below 204.
    const Bytes proofed = Ours(srgb, srgb, PixelFormat::Rgb24, kIntentRelative, printer);
    EXPECT_EQ(plain, kColours);
    // Saturated red, green and blue lose chroma; greys stay.
    for (int i : {2, 3, 4})
        EXPECT_LT(Chroma(&proofed[3 * i]), 0.8 * Chroma(&plain[3 * i])) << i;
    // White and mid grey may move by up to 3 levels, since proofing passes through the printer's
    // sampled tables and interpolation adds small errors.
    for (int i : {1, 5})
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(int(proofed[3 * i + c]) - int(plain[3 * i + c])), 3) << i;
}

TEST(ColorTransform, BadProfilesAndArgumentsAreRefused)
{
    HRESULT hr = S_OK;
    // 200 bytes are more than a profile header needs, so it is the content and not the length that
    // is refused.
    const Bytes junk(200, 0x41);
    EXPECT_FALSE(ColorProfile::FromBytes(junk, &hr));
    EXPECT_EQ(hr, MakeHResult(0x800708FD));
    EXPECT_FALSE(ColorProfile::FromFile("/nonexistent/velmor.icc", &hr));
    EXPECT_EQ(hr, HResultFromErrno(ENOENT));
    EXPECT_FALSE(ColorProfile::Named(0));
    EXPECT_FALSE(ColorProfile::Named(10));

    const auto srgb = ColorProfile::Srgb();
    // The intents run from 0 to 3; this call and the next try the values just outside.
    EXPECT_FALSE(
        ColorTransform::Make(srgb, PixelFormat::Rgb24, srgb, PixelFormat::Rgb24, 4, nullptr, &hr));
    EXPECT_EQ(hr, E_INVALIDARG);
    EXPECT_FALSE(
        ColorTransform::Make(srgb, PixelFormat::Rgb24, srgb, PixelFormat::Rgb24, -1, nullptr, &hr));
    EXPECT_EQ(hr, E_INVALIDARG);
    // An RGB profile cannot produce four-channel CMYK pixels, so the format has to fit the
    // profile.
    EXPECT_FALSE(
        ColorTransform::Make(srgb, PixelFormat::Rgb24, srgb, PixelFormat::Cmyk32, 0, nullptr, &hr));
    EXPECT_EQ(hr, E_INVALIDARG);
    EXPECT_EQ(SystemMessageText(MakeHResult(0x800708FD)).value_or(""),
              "The specified color profile is invalid.");
}

} // namespace
