/*
 * Checks the colour correction arithmetic from slider values to lookup tables, engine factors and
 * the stored record. TablesOf turns a set of values into four 256-entry curves, which are compared
 * first with fixed levels and then with ReferenceLevel, a separate long double calculation. The
 * conversions between sliders and engine values are tested in both directions. The record tests
 * write through an archive, read back, and then alter single bytes or cut the record short to see
 * what the reader accepts and what it leaves in place.
 */
#include "General.h"

#include "Archive.h"
#include "platform/com/Variant.h"
#include "tests/Velmor/subjects/SubjectsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace subjectstest;

namespace {

// Curve 0 is the master, and 1, 2 and 3 are red, green and blue.
struct Tables
{
    std::uint8_t curve[4][256];
};

// Unpacks the variant into plain arrays and checks its type and shape on the way. A failed EXPECT
// does not end the helper: without an array it returns zeroed tables, so the caller's own
// comparisons still run and report.
Tables TablesOf(const ColorCorrectionValues& v)
{
    Variant out;
    v.BuildLutVariant(out);
    EXPECT_EQ(out.vt(), VT_ARRAY | VT_UI1);
    const SafeArray* array = out.Array();
    Tables t{};
    if (!array)
        return t;
    EXPECT_EQ(array->Bounds(), (std::vector<SAFEARRAYBOUND>{{256, 0}, {4, 0}}));
    for (LONG k = 0; k < 4; ++k)
        for (LONG i = 0; i < 256; ++i) {
            // The level is the first index and the curve the second. The first dimension varies
            // fastest in a SafeArray, which is why the memcmp below can expect four unbroken runs
            // of 256 bytes.
            std::uint8_t b = 0;
            EXPECT_EQ(array->GetElement({i, k}, &b), S_OK);
            t.curve[k][i] = b;
        }
    // Curve after curve in the array's data.
    EXPECT_EQ(std::memcmp(array->Data().data(), t.curve, sizeof t.curve), 0);
    return t;
}

// The curve of an exponent, from the sliders' definition (1 + s/20 above 0,
// 1 + s/80 below) and the tone formula, in long double.
int ReferenceLevel(int x, long double exponent, int inLow = 0, int inHigh = 255, int outLow = 0,
                   int outHigh = 255)
{
    if (x < inLow)
        return outLow;
    if (x > inHigh)
        return outHigh;
    // The exponent is applied as its reciprocal, so values above 1 brighten. Exponent 3 at x = 64
    // gives (64/255)^(1/3) = 0.631, times 255 is 160.9, rounded to 161.
    const long double f = std::pow((long double)(x - inLow) / (inHigh - inLow), 1 / exponent);
    return outLow + int(std::floor(f * (outHigh - outLow) + 0.5L));
}

// The two slopes meet at 1 when s is 0: 40 gives 3, -40 gives 0.5.
long double ReferenceExponent(long double s)
{
    return s >= 0 ? 1 + s / 20 : 1 + s / 80;
}

// The bytes of a float as it lies in memory, for comparison with a written record.
Bytes F32(float f)
{
    Bytes b(4);
    std::memcpy(b.data(), &f, 4);
    return b;
}

} // namespace

TEST(GeneralTest, TablesReproduceTheKnownLevels)
{
    struct Case
    {
        const char* name;
        ColorCorrectionValues values;
        int curve;
        std::vector<std::pair<int, int>> levels;
    };
    // The values are listed as red, green, blue, intensity, contrast, saturation. Contrast 20 cuts
    // 51 levels from each end of the input, so 64 becomes 13/153 * 255 = 21.7, thus 22; contrast
    // -20 squeezes the output into 51 to 204 instead. Red 40 gives the red channel exponent 2 and
    // the other two 0.875, hence 128 and 53 for input 64.
    const Case cases[] = {
        {"intensity 40", {0, 0, 0, 40, 0, 0}, 0, {{1, 40}, {64, 161}, {128, 203}, {255, 255}}},
        {"intensity -40", {0, 0, 0, -40, 0, 0}, 0, {{32, 4}, {64, 16}, {128, 64}}},
        {"contrast 20",
         {0, 0, 0, 0, 20, 0},
         0,
         {{0, 0}, {51, 0}, {64, 22}, {128, 128}, {204, 255}, {255, 255}}},
        {"contrast -20", {0, 0, 0, 0, -20, 0}, 0, {{0, 51}, {128, 128}, {255, 204}}},
        {"red 40, red", {40, 0, 0, 0, 0, 0}, 1, {{64, 128}}},
        {"red 40, green", {40, 0, 0, 0, 0, 0}, 2, {{64, 53}}},
        {"red 40, blue", {40, 0, 0, 0, 0, 0}, 3, {{64, 53}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Tables t = TablesOf(c.values);
        for (auto [in, out] : c.levels)
            EXPECT_EQ(t.curve[c.curve][in], out) << "input " << in;
    }
    // The master's intensity leaves the channels alone, and all zero is the identity.
    const Tables intensity = TablesOf({0, 0, 0, 40, 0, 0});
    const Tables none = TablesOf({});
    for (int i = 0; i < 256; ++i) {
        for (int k = 1; k < 4; ++k)
            EXPECT_EQ(intensity.curve[k][i], i);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(none.curve[k][i], i);
    }
}

// Sweeps the slider ranges rather than single points. A difference of one level is allowed, since
// the reference calculates in long double and may round a borderline value the other way.
TEST(GeneralTest, TablesAgreeWithTheCurvesComputedFromTheirDefinition)
{
    for (int s = -40; s <= 40; s += 5) {
        SCOPED_TRACE(s);
        const Tables master = TablesOf({0, 0, 0, s, 0, 0});
        // Red alone moves the red channel by s/2 and the others by -s/4.
        const Tables red = TablesOf({s, 0, 0, 0, 0, 0});
        for (int i = 0; i < 256; ++i) {
            EXPECT_NEAR(master.curve[0][i], ReferenceLevel(i, ReferenceExponent(s)), 1);
            // The long double divisor keeps the fraction: slider 5 moves red by 2.5, where an
            // integer division would give 2.
            EXPECT_NEAR(red.curve[1][i], ReferenceLevel(i, ReferenceExponent(s / 2.0L)), 1);
            EXPECT_NEAR(red.curve[2][i], ReferenceLevel(i, ReferenceExponent(-s / 4.0L)), 1);
        }
    }
    for (int s = -20; s <= 20; s += 4) {
        SCOPED_TRACE(s);
        const Tables t = TablesOf({0, 0, 0, 0, s, 0});
        // c = 0.02 per step; the stored single-precision factor lies a hair above.
        const int a = int(std::abs(s) * 0.02L * 255 + 1e-6L) / 2;
        for (int i = 0; i < 256; ++i) {
            // Positive contrast narrows the input range and negative contrast the output range,
            // both by a at each end. For s = 8, 0.16 * 255 = 40.8 is cut to 40 and halved to 20.
            const int expected = s >= 0 ? ReferenceLevel(i, 1, a, 255 - a)
                                        : ReferenceLevel(i, 1, 0, 255, a, 255 - a);
            EXPECT_NEAR(t.curve[0][i], expected, 1);
        }
    }
}

TEST(GeneralTest, EngineValues)
{
    float r, g, b, m, c, s;
    // Red 40 counts half for red itself, 1 + 20/20 = 2, and minus a quarter for green and blue, 1
    // - 10/80 = 0.875. Contrast and saturation are 0.02 per step: 20 gives 0.4 and 5 gives 0.1.
    ColorCorrectionValues{40, 0, 0, 40, 20, 5}.GetEngineValues(r, g, b, m, c, s);
    EXPECT_EQ(r, 2.0f);
    EXPECT_EQ(g, 0.875f);
    EXPECT_EQ(b, 0.875f);
    EXPECT_EQ(m, 3.0f);
    EXPECT_FLOAT_EQ(c, 0.4f);
    EXPECT_FLOAT_EQ(s, 0.1f);

    // An equal push on all three balance sliders cancels out.
    ColorCorrectionValues{17, 17, 17, 0, 0, 0}.GetEngineValues(r, g, b, m, c, s);
    // Each channel gets 17/2 - 17/4 - 17/4 = 0, so the exponent is exactly 1.
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g, 1.0f);
    EXPECT_EQ(b, 1.0f);
    EXPECT_EQ(ColorCorrectionValues({0, 0, 0, 0, 0, -20}).GetExtraFactor(), -0.4f);
}

// The record stores engine values, so a slider position survives saving only if the way back hits
// the same integer. Steps such as 0.02 have no exact float, and a result that was merely cut off
// could land one position away.
TEST(GeneralTest, EverySliderValueComesBackThroughItsEngineValue)
{
    for (int s = -40; s <= 40; ++s)
        EXPECT_EQ(SliderFromGamma(GammaFromSlider(float(s))), s);
    for (int s = -20; s <= 20; ++s)
        EXPECT_EQ(SliderFromContrast(ContrastFromSlider(float(s))), s);
    for (int s = -20; s <= 40; ++s)
        EXPECT_EQ(SliderFromSaturation(SaturationFromSlider(float(s))), s);

    EXPECT_EQ(GammaFromSlider(-40), 0.5f);
    EXPECT_EQ(GammaFromSlider(25), 2.25f);
    EXPECT_FLOAT_EQ(ContrastFromSlider(-13), -0.26f);
    // The lower slope continues beyond the slider's range: (0 - 1) * 80 = -80. NaN gives the
    // neutral position 0.
    EXPECT_EQ(SliderFromGamma(0.0f), -80); // a stored exponent of 0
    EXPECT_EQ(SliderFromGamma(std::nanf("")), 0);
}

// The record starts with a minor and a major version byte, followed by floats for red, green,
// blue, intensity and contrast: 2 + 5 * 4 = 22 bytes. A saturation other than 0 raises the major
// version to 2 and appends a fifth float's successor, making 26.
TEST(GeneralTest, StoredForm)
{
    const auto write = [](const ColorCorrectionValues& v) {
        return Written([&](mzr::Archive& ar) { WriteColorCorrection(ar, v); });
    };
    const ColorCorrectionValues plain{10, -10, 0, 40, -20, 0};
    const Bytes plainBytes = Cat({{0x00, 0x01},
                                  F32(GammaFromSlider(10)),
                                  F32(GammaFromSlider(-10)),
                                  F32(1.0f),
                                  F32(3.0f),
                                  F32(ContrastFromSlider(-20))});
    EXPECT_EQ(write(plain), plainBytes);
    EXPECT_EQ(plainBytes.size(), 22u);

    ColorCorrectionValues saturated = plain;
    saturated.saturation = 5;
    const Bytes saturatedBytes = write(saturated);
    ASSERT_EQ(saturatedBytes.size(), 26u);
    EXPECT_EQ(saturatedBytes[1], 0x02);
    EXPECT_EQ(Bytes(saturatedBytes.end() - 4, saturatedBytes.end()), F32(0.1f));

    for (const auto& v : {plain, saturated}) {
        ColorCorrectionValues back;
        EXPECT_EQ(ReadBack(write(v), [&](mzr::Archive& ar) { ReadColorCorrection(ar, back); }), 0u);
        EXPECT_EQ(back, v);
    }

    // A version 1 record leaves the saturation; minor versions do not matter.
    Bytes minor = plainBytes;
    minor[0] = 0x01;
    ColorCorrectionValues back;
    back.saturation = 7;
    ReadBack(minor, [&](mzr::Archive& ar) { ReadColorCorrection(ar, back); });
    EXPECT_EQ(back.saturation, 7);
    EXPECT_EQ(back.intensity, 40);

    // An unknown major version has to fail. Only the first 17 characters of the message are
    // compared, so its remainder may change freely.
    Bytes badVersion = plainBytes;
    badVersion[1] = 0x03;
    EXPECT_EQ(Failure([&] {
                  ReadBack(badVersion, [&](mzr::Archive& ar) { ReadColorCorrection(ar, back); });
              }).substr(0, 17),
              "archive 7 General");
    ColorCorrectionValues untouched{1, 2, 3, 4, 5, 6};
    // One byte is missing from the last float. The five values before it can be read, yet the
    // target must keep its old contents, so the reader may assign only after the whole record has
    // arrived.
    const Bytes shortRecord(saturatedBytes.begin(), saturatedBytes.end() - 1);
    EXPECT_EQ(Failure([&] {
                  ReadBack(shortRecord,
                           [&](mzr::Archive& ar) { ReadColorCorrection(ar, untouched); });
              }),
              "archive 3");
    EXPECT_EQ(untouched, (ColorCorrectionValues{1, 2, 3, 4, 5, 6}));
}

TEST(GeneralTest, DamagedExponentsGiveClampedCurves)
{
    // Stored exponents far below the range make the slider -100 (exponent
    // -0.25) or NaN; the curves stay within the levels.
    for (float e : {-0.25f, std::nanf(""), 1e30f}) {
        // The exponents go straight into the curve, without a slider in between. Only the limits 0
        // and 255 are checked, not the shape of the curve; 1e30 covers the opposite extreme.
        const ToneCurve curve(e);
        for (int i = 0; i < 256; ++i) {
            const int level = curve.Map(i);
            EXPECT_GE(level, 0);
            EXPECT_LE(level, 255);
        }
    }
}
