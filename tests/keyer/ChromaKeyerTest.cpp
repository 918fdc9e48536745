// Keying synthetic screen pictures with a known matte: from auto compute
// alone, after a few samples on top of it, and from samples alone. The figures
// are printed for the record and held at stated bounds.
#include "keyer/ChromaKeyer.h"

#include "ScreenPictures.h"
#include "platform/com/Unknown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

using namespace keyer;
using screen::ColorsIn;
using screen::Picture;
using screen::Score;

// KeyPicture overwrites the picture it is given and fills the matte, so it works on a deep copy,
// and pic stays as the reference that Judge measures against.
Score KeyAndJudge(const Picture& pic, const KeySettings& settings, int threads = 0)
{
    QImage keyed = pic.rgb.copy(), matte;
    KeyPicture(settings, keyed, matte, threads);
    return screen::Judge(pic, keyed, matte);
}

void Print(const char* what, const Score& s)
{
    std::printf("%-34s matte error %.4f, on edges %.4f; cast %.2f -> %.2f levels, shift %.2f -> "
                "%.2f\n",
                what, s.matteError, s.edgeError, s.spillIn, s.spillLeft, s.shiftIn, s.shiftLeft);
}

struct ScreenCase
{
    const char* name;
    Color screen;
};

class KeyScreens : public ::testing::TestWithParam<ScreenCase>
{
};

TEST_P(KeyScreens, AutoComputeAloneAndAfterSamples)
{
    const Picture pic = screen::MakePicture(GetParam().screen);
    KeySettings s;
    AutoCompute(s, pic.rgb, 0, 0);
    const Score autoOnly = KeyAndJudge(pic, s);
    Print((std::string(GetParam().name) + " auto compute").c_str(), autoOnly);
    EXPECT_LT(autoOnly.matteError, 0.006);
    EXPECT_LT(autoOnly.edgeError, 0.12);
    EXPECT_LT(autoOnly.spillLeft, 0.5);
    EXPECT_GT(autoOnly.shiftIn, 15.0); // the picture does carry spill
    // Here a bare drop is enough. After the samples further down, the shift must be under 0.7
    // times the incoming one: from 20, say, to less than 14.
    EXPECT_LT(autoOnly.shiftLeft, autoOnly.shiftIn);

    // ApplySample alters s in place, so the four samples add up on top of the computed key.
    // autoOnly had to be scored before this point, as it is the yardstick for them.
    ApplySample(s, OpCleanBackground, ColorsIn(pic.rgb, pic.screenPatch));
    ApplySample(s, OpCleanForeground, ColorsIn(pic.rgb, pic.skinPatch));
    ApplySample(s, OpCleanForeground, ColorsIn(pic.rgb, pic.shirtPatch));
    ApplySample(s, OpSpillSponge, ColorsIn(pic.rgb, pic.spillPatch));
    const Score sampled = KeyAndJudge(pic, s);
    Print((std::string(GetParam().name) + " auto compute and samples").c_str(), sampled);
    EXPECT_LT(sampled.matteError, 0.006);
    EXPECT_LT(sampled.edgeError, 0.12);
    EXPECT_LT(sampled.spillLeft, 0.5);
    // The spill sponge takes out what no colour rule can.
    EXPECT_LT(sampled.shiftLeft, 0.7 * autoOnly.shiftIn);
}

TEST_P(KeyScreens, SamplesAlone)
{
    const Picture pic = screen::MakePicture(GetParam().screen);
    KeySettings s;
    // With no auto compute before it, this sample gives the fresh settings their background
    // colour, so it comes ahead of the cleaning samples.
    ApplySample(s, OpSelectBackground, ColorsIn(pic.rgb, pic.screenPatch));
    // A second piece of screen, 30 by 30 pixels, that ends 10 short of the right edge: in a
    // picture 400 wide it covers columns 360 to 389.
    ApplySample(s, OpCleanBackground,
                ColorsIn(pic.rgb, QRect(pic.rgb.width() - 40, pic.rgb.height() / 3, 30, 30)));
    ApplySample(s, OpCleanForeground, ColorsIn(pic.rgb, pic.skinPatch));
    ApplySample(s, OpCleanForeground, ColorsIn(pic.rgb, pic.shirtPatch));
    ApplySample(s, OpCleanForeground, ColorsIn(pic.rgb, pic.hairPatch));
    const Score sampled = KeyAndJudge(pic, s);
    Print((std::string(GetParam().name) + " samples alone").c_str(), sampled);
    EXPECT_LT(sampled.matteError, 0.006);
    EXPECT_LT(sampled.edgeError, 0.14);
    EXPECT_LT(sampled.spillLeft, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Screens, KeyScreens,
                         ::testing::Values(ScreenCase{"green", {0.2f, 0.66f, 0.3f}},
                                           ScreenCase{"blue", {0.15f, 0.25f, 0.7f}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The key of one colour under the settings.
Keyed KeyOf(const KeySettings& s, const Color& c)
{
    // The model is built anew from s on each call, so a change to the settings since the last call
    // shows in the answer.
    return KeyModel(s).Evaluate(c);
}

Color Mix(const Color& a, const Color& b, float t)
{
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

class KeyOperations : public ::testing::Test
{
protected:
    // Runs before each test of the fixture, so a test starts with its own computed key. The
    // compute has to come before the model is built: screenColor is read out of the finished key,
    // not taken from the colour the picture was painted with.
    void SetUp() override
    {
        pic = screen::MakePicture({0.2f, 0.66f, 0.3f});
        AutoCompute(key, pic.rgb, 0, 0);
        screenColor = KeyModel(key).Background();
    }
    Picture pic;
    KeySettings key;
    Color screenColor{};
    const Color skin{0.86f, 0.63f, 0.5f};
};

TEST_F(KeyOperations, EachSampleMovesTheKeyOfItsColourTheWayItSays)
{
    const Color half = Mix(screenColor, skin, 0.5f);
    const Color faint = Mix(screenColor, skin, 0.12f);
    struct Case
    {
        const char* name;
        Operation op;
        Color sample;
        float low, high; // where the sample's opacity must end
    };
    // With the 0.01 tolerance of the checks, the cleaned background may end between -0.01 and 0.01
    // and the two solid cases between 0.99 and 1.01, while the skin may land anywhere from 0.19 to
    // 0.81.
    const Case cases[] = {
        {"clean background", OpCleanBackground, half, 0, 0},
        {"clean foreground", OpCleanForeground, half, 1, 1},
        {"matte sponge", OpMatteSponge, half, 1, 1},
        {"make foreground transparent", OpMakeForegroundTransparent, skin, 0.2f, 0.8f},
    };
    for (const Case& c : cases) {
        KeySettings s = key;
        ApplySample(s, c.op, {c.sample});
        const float alpha = KeyOf(s, c.sample).alpha;
        EXPECT_GE(alpha, c.low - 0.01f) << c.name;
        EXPECT_LE(alpha, c.high + 0.01f) << c.name;
        EXPECT_EQ(s.operations.back(), c.op) << c.name;
    }

    // Restore detail brings back what cleaning the background took.
    KeySettings s = key;
    ApplySample(s, OpCleanBackground, {faint});
    // Without this check for zero, the rise above 0.01 after restoring could be opacity that was
    // there from the start.
    EXPECT_EQ(KeyOf(s, faint).alpha, 0);
    ApplySample(s, OpRestoreDetail, {faint});
    EXPECT_GT(KeyOf(s, faint).alpha, 0.01f);
}

TEST_F(KeyOperations, AdjustmentsStepBothWays)
{
    // The checks below are strict both ways, so a sample needs room on either side: an opacity
    // already at 0 could not go lower. Blends of screen and skin leave that room.
    const Color half = Mix(screenColor, skin, 0.5f);
    const Color faint = Mix(screenColor, skin, 0.15f);
    // Green exceeds the mean of red and blue by 0.62 - (0.5 + 0.3) / 2 = 0.22, which is what the
    // spill measure takes.
    const Color spilled{0.5f, 0.62f, 0.3f};
    struct Case
    {
        const char* name;
        Operation more, less;
        Color sample;
        std::function<float(const Keyed&)> measure;
    };
    // More must raise the measure and Less lower it. For spill this means that OpSpillMore leaves
    // more green in the keyed colour, not that it removes more.
    const Case cases[] = {
        {"matte", OpMatteMore, OpMatteLess, half, [](const Keyed& k) { return k.alpha; }},
        {"detail", OpDetailMore, OpDetailLess, faint, [](const Keyed& k) { return k.alpha; }},
        {"spill", OpSpillMore, OpSpillLess, spilled,
         [](const Keyed& k) { return k.color[1] - (k.color[0] + k.color[2]) / 2; }},
    };
    for (const Case& c : cases) {
        const float before = c.measure(KeyOf(key, c.sample));
        KeySettings more = key, less = key;
        ApplySample(more, c.more, {c.sample});
        ApplySample(less, c.less, {c.sample});
        EXPECT_GT(c.measure(KeyOf(more, c.sample)), before) << c.name;
        EXPECT_LT(c.measure(KeyOf(less, c.sample)), before) << c.name;
    }
}

TEST_F(KeyOperations, FineTuneAnswersTheKeyAndBakesItsAdjustment)
{
    const Color half = Mix(screenColor, skin, 0.5f);
    KeySettings s = key;
    // FineTune takes the settings by reference and returns the sample's key under them. With three
    // zeros it records no operation either.
    const Keyed unchanged = FineTune(s, half, 0, 0, 0);
    EXPECT_EQ(s, key); // a swatch changes nothing
    EXPECT_NEAR(unchanged.alpha, KeyOf(key, half).alpha, 1e-6);

    const Keyed clearer = FineTune(s, half, 0, 1, 0);
    EXPECT_LT(clearer.alpha, unchanged.alpha);
    EXPECT_NE(s, key);
    EXPECT_EQ(s.operations.back(), OpFineTune);

    // The call above accepted 1, while 1.5 and -2 are out of range. NaN is a case of its own: its
    // ordered comparisons are false, so a test such as x < low || x > high would let it pass. A
    // refusal must also leave the settings as they were.
    for (float bad : {1.5f, -2.f, std::nanf("")}) {
        KeySettings t = key;
        EXPECT_THROW(FineTune(t, half, bad, 0, 0), ComError);
        EXPECT_EQ(t, key);
    }
}

TEST_F(KeyOperations, SpillReplacementModes)
{
    // The green cast is 0.7 - (0.55 + 0.45) / 2 = 0.2 and the luma about 0.627. Complement must
    // bring the first under 0.01 and hold the second to within 0.01.
    const Color spilled{0.55f, 0.7f, 0.45f};
    // Keys the spilled colour under one mode and replacement colour. A color of -1 stands for
    // none; otherwise red is in the low byte, as in a COLORREF, so 0x0000FF is pure red.
    auto keyedWith = [&](std::int32_t mode, std::int32_t color) {
        KeySettings s = key;
        s.algorithm = AlgorithmShellsFast; // the colour as it is, not unmixed
        s.spillMode = mode;
        s.spillColor = color;
        return KeyOf(s, spilled).color;
    };
    auto luma = [](const Color& c) { return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]; };
    const Color complement = keyedWith(SpillComplement, -1);
    const Color none = keyedWith(SpillSolid, -1);
    const Color red = keyedWith(SpillSolid, 0x0000FF);
    EXPECT_LT(complement[1] - (complement[0] + complement[2]) / 2, 0.01f); // cast gone
    EXPECT_NEAR(luma(complement), luma(spilled), 0.01f);                   // brightness kept
    EXPECT_LT(luma(none), luma(complement) - 0.02f);                       // only taken away
    EXPECT_GT(red[0] - red[2], complement[0] - complement[2] + 0.02f);     // given back in red

    // Defocus gives the lost brightness back in the colours of the subject
    // around each pixel.
    KeySettings s = key;
    // A single colour has no surroundings, so KeyOf cannot show this mode; a whole picture is
    // keyed and judged instead.
    s.spillMode = SpillDefocus;
    QImage keyed = pic.rgb.copy(), matte;
    KeyPicture(s, keyed, matte);
    const screen::Score score = screen::Judge(pic, keyed, matte);
    EXPECT_LT(score.spillLeft, 0.5);
    EXPECT_LT(score.matteError, 0.006);
}

TEST(KeyPicture, AlgorithmsAndThreadsAgree)
{
    const Picture pic = screen::MakePicture({0.2f, 0.66f, 0.3f});
    KeySettings s;
    AutoCompute(s, pic.rgb, 0, 0);
    struct Case
    {
        std::int32_t algorithm;
        double matteBound;
    };
    for (const Case c : {Case{AlgorithmShells, 0.006}, Case{AlgorithmShellsFast, 0.006},
                         Case{AlgorithmDifference, 0.02}}) {
        s.algorithm = c.algorithm;
        QImage one = pic.rgb.copy(), all = pic.rgb.copy(), oneMatte, allMatte;
        // One thread against the default of 0, each on its own copy because KeyPicture works in
        // place. The results are compared for exact equality, so they may not depend on the thread
        // count.
        KeyPicture(s, one, oneMatte, 1);
        KeyPicture(s, all, allMatte, 0);
        EXPECT_EQ(one, all) << c.algorithm;
        EXPECT_EQ(oneMatte, allMatte) << c.algorithm;
        const screen::Score score = screen::Judge(pic, one, oneMatte);
        Print(("algorithm " + std::to_string(c.algorithm)).c_str(), score);
        EXPECT_LT(score.matteError, c.matteBound) << c.algorithm;
        EXPECT_LT(score.spillLeft, 0.5) << c.algorithm;
    }
}

TEST(KeyPicture, FreshStateKeysNothing)
{
    const Picture pic = screen::MakePicture({0.2f, 0.66f, 0.3f}, 40, 30);
    QImage keyed = pic.rgb.copy(), matte;
    KeyPicture(KeySettings(), keyed, matte);
    EXPECT_EQ(keyed, pic.rgb);
    // Fatal on purpose of the loops below, which take their bounds from the matte: an empty one
    // would pass through them without a single comparison.
    ASSERT_EQ(matte.size(), pic.rgb.size());
    for (int y = 0; y < matte.height(); ++y)
        for (int x = 0; x < matte.width(); ++x)
            ASSERT_EQ(matte.constScanLine(y)[x], 255);
}

TEST(KeyPicture, OddPicturesGiveAKeyInRange)
{
    struct Case
    {
        const char* name;
        int w, h;
        QRgb fill;
    };
    for (const Case c :
         {Case{"one pixel", 1, 1, qRgb(40, 170, 70)}, Case{"one row", 500, 1, qRgb(40, 170, 70)},
          Case{"grey", 64, 48, qRgb(128, 128, 128)}, Case{"black", 64, 48, qRgb(0, 0, 0)}}) {
        QImage picture(c.w, c.h, QImage::Format_RGB888);
        picture.fill(c.fill);
        // Puts a second colour into the fill. In the one-pixel case it replaces the whole picture,
        // leaving (230, 170, 140) and no green at all; a background must be found even then.
        picture.setPixel(0, 0, qRgb(230, 170, 140));
        KeySettings s;
        AutoCompute(s, picture, 0.5f, -0.5f);
        EXPECT_TRUE(s.hasBackground) << c.name;
        EXPECT_EQ(ParseKeySettings(FormatKeySettings(s)), s) << c.name;
        QImage matte;
        KeyPicture(s, picture, matte);
        EXPECT_EQ(matte.size(), picture.size()) << c.name;
    }
}

TEST(KeyPicture, BackgroundFactorsMoveTheShells)
{
    const Picture pic = screen::MakePicture({0.15f, 0.25f, 0.7f}, 200, 150);
    KeySettings plain, cleaner, solid;
    AutoCompute(plain, pic.rgb, 0, 0);
    AutoCompute(cleaner, pic.rgb, 0.5f, 0);
    AutoCompute(solid, pic.rgb, 0, 0.5f);
    EXPECT_EQ(plain.background, cleaner.background);
    // Bin by bin, the first factor may raise the inner shell but not lower it, and the second may
    // lower the outer shell but not raise it. Equal bins pass here, so the strict check on bin 0
    // afterwards shows that the first factor has an effect.
    for (int i = 0; i < ShellBins; ++i) {
        EXPECT_GE(cleaner.inner[std::size_t(i)], plain.inner[std::size_t(i)]);
        EXPECT_LE(solid.outer[std::size_t(i)], plain.outer[std::size_t(i)]);
    }
    EXPECT_GT(cleaner.inner[0], plain.inner[0]);
}

} // namespace
