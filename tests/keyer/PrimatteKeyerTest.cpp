// The keyer's object as its callers use it: a new instance per operation,
// the state travelling in the settings text.
#include "keyer/PrimatteKeyer.h"

#include "keyer/KeySettings.h"

#include "ScreenPictures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace keyer;

// A picture that offers itself to the keyer, as the engine's bitmaps do.
class Picture : public ComObject<IKeyerImage>
{
public:
    // answer is what GetKeyerPixels returns, so a test can hand the keyer an image whose pixels
    // cannot be fetched.
    explicit Picture(QImage image, HRESULT answer = S_OK)
        : m_Image(std::move(image)), m_Answer(answer)
    {
    }
    // On a failing answer the caller's image is left untouched. Otherwise it shares this one's
    // pixels until either side writes, as QImage copies do.
    HRESULT GetKeyerPixels(QImage* pixels) override
    {
        if (FAILED(m_Answer))
            return m_Answer;
        *pixels = m_Image;
        return S_OK;
    }

private:
    QImage m_Image;
    HRESULT m_Answer;
};

class Keyer : public ::testing::Test
{
protected:
    // GoogleTest runs this once, ahead of the fixture's first test; Make needs the class in the
    // registry to create an instance.
    static void SetUpTestSuite() { RegisterKeyerClasses(); }

    // A new instance, made as the callers make it, loaded with a text.
    static ComPtr<IPrimatteKeyer> Make(const std::string& settings = {})
    {
        // The instance is created as IUnknown and then asked for IPrimatteKeyer, so both the
        // registry and the interface query are exercised.
        ComPtr<IUnknown> unknown;
        EXPECT_EQ(ClassRegistry::Instance().CreateInstance(CLSID_PrimatteKeyer, IUnknown::iid,
                                                           reinterpret_cast<void**>(unknown.put())),
                  S_OK);
        ComPtr<IPrimatteKeyer> keyer = unknown.as<IPrimatteKeyer>();
        EXPECT_EQ(keyer->SetSettings(Bstr::FromUtf8(settings)), S_OK);
        return keyer;
    }
    static std::string Text(const ComPtr<IPrimatteKeyer>& keyer)
    {
        Bstr text;
        EXPECT_EQ(keyer->GetSettings(&text), S_OK);
        return text.ToUtf8();
    }
    // Runs auto compute on a green screen and returns the state as text. The function's hold on
    // the instance ends on return, so a test goes on with the text alone.
    static std::string AutoKey(float bg = 0, float fg = 0)
    {
        const screen::Picture pic = screen::MakePicture({0.2f, 0.66f, 0.3f}, 120, 90);
        ComPtr<IPrimatteKeyer> keyer = Make();
        ComPtr<Picture> image = MakeCom<Picture>(pic.rgb);
        EXPECT_EQ(keyer->AutoCompute(image.get(), bg, fg), S_OK);
        return Text(keyer);
    }

    // Expects a call to throw the keyer's error with the code.
    template <class Call>
    static void ExpectRefused(Call&& call, HRESULT code, const IID& iid = IPrimatteKeyer::iid)
    {
        // The refusal has to be thrown: a failing HRESULT that is merely returned is ignored here
        // and ends in the failure "accepted". The error must also name the interface given by iid.
        try {
            call();
            ADD_FAILURE() << "accepted";
        } catch (const ComError& e) {
            EXPECT_EQ(e.Error(), code) << e.what();
            EXPECT_EQ(e.Interface(), iid);
        }
    }
};

// Packs the colours as a two-dimensional array of 32-bit integers with bounds width and size /
// width: four colours with a width of 2 become 2 by 2, 16 bytes in all. The number of colours must
// be a multiple of width, as the division drops a remainder while the copy takes them all.
Variant Colours(const std::vector<COLORREF>& colours, ULONG width)
{
    SafeArray array(VT_I4,
                    {SAFEARRAYBOUND{width, 0}, SAFEARRAYBOUND{ULONG(colours.size()) / width, 0}});
    std::memcpy(array.Data().data(), colours.data(), colours.size() * 4);
    return Variant::FromArray(std::move(array));
}

TEST_F(Keyer, TheStateTravelsInTheTextFromInstanceToInstance)
{
    const std::string automatic = AutoKey();
    EXPECT_EQ(ParseKeySettings(automatic).operations, std::vector<std::int32_t>{OpAutoCompute});
    EXPECT_NE(AutoKey(0.3f, 0), automatic); // the factors count

    // As the chroma-key tool sends a sample: load, operate, read back.
    const COLORREF skin = RGB(219, 161, 128), screenish = RGB(60, 160, 80);
    std::string text = automatic;
    // Loads a new instance with the text the one before left, then moves text on to the new state.
    // Anything an operation kept outside the settings would be lost between two calls.
    auto send = [&](auto method, const Variant& sample) {
        ComPtr<IPrimatteKeyer> keyer = Make(text);
        EXPECT_EQ(((*keyer).*method)(sample), S_OK);
        text = Text(keyer);
    };
    send(&IPrimatteKeyer::CleanBackground,
         Colours({screenish, screenish, screenish, screenish}, 2));
    send(&IPrimatteKeyer::CleanForeground, Variant::FromI4(std::int32_t(skin)));
    send(&IPrimatteKeyer::MatteSponge, Variant(std::int32_t(skin)));
    send(&IPrimatteKeyer::SpillSponge, Variant::FromI4(std::int32_t(RGB(150, 190, 110))));
    send(&IPrimatteKeyer::MakeForegroundTransparent, Variant::FromI4(std::int32_t(skin)));
    send(&IPrimatteKeyer::RestoreDetail, Variant::FromI4(std::int32_t(screenish)));
    // 1 steps up and 0 steps down, with the three adjustments of a pass going to one instance. The
    // first pass records 12, 10 and 14, the second 13, 11 and 15: the last six of the list below.
    for (std::int32_t more : {1, 0}) {
        ComPtr<IPrimatteKeyer> keyer = Make(text);
        EXPECT_EQ(keyer->AdjustMatte(Variant::FromI4(std::int32_t(skin)), more), S_OK);
        EXPECT_EQ(keyer->AdjustSpill(Variant::FromI4(std::int32_t(skin)), more), S_OK);
        EXPECT_EQ(keyer->AdjustDetail(Variant::FromI4(std::int32_t(skin)), more), S_OK);
        text = Text(keyer);
    }
    const KeySettings s = ParseKeySettings(text);
    EXPECT_EQ(s.operations,
              (std::vector<std::int32_t>{1, 3, 4, 6, 5, 7, 8, 12, 10, 14, 13, 11, 15}));

    // The fresh state and a selected background colour.
    ComPtr<IPrimatteKeyer> fresh = Make();
    EXPECT_EQ(Text(fresh), FormatKeySettings(KeySettings()));
    EXPECT_EQ(fresh->SelectBackgroundColor(Variant::FromI4(std::int32_t(screenish))), S_OK);
    const KeySettings selected = ParseKeySettings(Text(fresh));
    EXPECT_TRUE(selected.hasBackground);
    // The background is kept in rounded thousandths of the full range: 60 / 255 is 235.29, 160 /
    // 255 is 627.45 and 80 / 255 is 313.73.
    EXPECT_EQ(selected.background, (std::array<std::int32_t, 3>{235, 627, 314}));
}

TEST_F(Keyer, AlgorithmAndSpillReplacementAreState)
{
    ComPtr<IPrimatteKeyer> keyer = Make(AutoKey());
    std::int32_t mode = -1;
    EXPECT_EQ(keyer->GetSpillReplaceMode(&mode), S_OK);
    EXPECT_EQ(mode, SpillComplement);
    EXPECT_EQ(keyer->SetAlgorithm(AlgorithmDifference), S_OK);
    EXPECT_EQ(keyer->SpillReplaceSolid(RGB(10, 20, 30)), S_OK);

    ComPtr<IPrimatteKeyer> next = Make(Text(keyer));
    EXPECT_EQ(next->GetSpillReplaceMode(&mode), S_OK);
    EXPECT_EQ(mode, SpillSolid);
    const KeySettings s = ParseKeySettings(Text(next));
    EXPECT_EQ(s.algorithm, AlgorithmDifference);
    // Kept as a COLORREF with red in the low byte: 10 + 20 * 256 + 30 * 65536 = 1971210.
    EXPECT_EQ(s.spillColor, std::int32_t(RGB(10, 20, 30)));

    struct Case
    {
        HRESULT (IPrimatteKeyer::*set)();
        std::int32_t mode;
    };
    // Both setters run on the instance that already holds the solid mode, so each has to replace
    // the mode set before it.
    for (const Case c : {Case{&IPrimatteKeyer::SpillReplaceDefocus, SpillDefocus},
                         Case{&IPrimatteKeyer::SpillReplaceComplement, SpillComplement}}) {
        EXPECT_EQ(((*next).*c.set)(), S_OK);
        EXPECT_EQ(next->GetSpillReplaceMode(&mode), S_OK);
        EXPECT_EQ(mode, c.mode);
    }
    // Read as a signed 32-bit number this is -1, the stored value for no replacement colour.
    EXPECT_EQ(next->SpillReplaceSolid(0xFFFFFFFF), S_OK); // none
    EXPECT_EQ(ParseKeySettings(Text(next)).spillColor, -1);
}

TEST_F(Keyer, FineTuneAnswersTheKeyedColour)
{
    const std::string start = AutoKey();
    ComPtr<IPrimatteKeyer> keyer = Make(start);
    COLORREF keyed = 0;
    // Starts outside 0 to 1, so a call that wrote nothing could not pass for the expected 0.
    float alpha = -1;
    const Variant screenish = Variant::FromI4(std::int32_t(RGB(52, 168, 77)));
    EXPECT_EQ(keyer->FineTune(screenish, 0, 0, 0, &keyed, &alpha), S_OK);
    EXPECT_EQ(alpha, 0);
    // With the three adjustments at zero, FineTune answers without touching the state, so the text
    // is the same to the last character.
    EXPECT_EQ(Text(keyer), start);
    const Variant skin = Variant::FromI4(std::int32_t(RGB(219, 161, 128)));
    EXPECT_EQ(keyer->FineTune(skin, 0, 0, 0, &keyed, &alpha), S_OK);
    EXPECT_EQ(alpha, 1);
    EXPECT_EQ(keyer->FineTune(skin, 0.5f, 1, -0.5f, &keyed, &alpha), S_OK);
    EXPECT_NE(Text(keyer), start);
}

TEST_F(Keyer, RefusesBadArgumentsAndKeepsItsState)
{
    // One instance takes the refusals in turn, so the comparison at the end shows that none of
    // them left a trace, not even SetSettings with a text it could not read.
    const std::string start = AutoKey();
    ComPtr<IPrimatteKeyer> keyer = Make(start);
    const Variant skin = Variant::FromI4(std::int32_t(RGB(219, 161, 128)));
    COLORREF keyed = 0;
    float alpha = 0;
    ExpectRefused([&] { keyer->SetSettings(Bstr::FromUtf8("keyer 9\n")); }, KEYER_E_BADSETTINGS);
    ExpectRefused([&] { keyer->SelectBackgroundColor(Variant::FromString("green")); },
                  E_INVALIDARG);
    ExpectRefused([&] { keyer->CleanBackground(Variant()); }, E_INVALIDARG);
    ExpectRefused([&] { keyer->AdjustMatte(skin, 2); }, E_INVALIDARG);
    ExpectRefused([&] { keyer->FineTune(Variant::FromString("x"), 0, 0, 0, &keyed, &alpha); },
                  E_INVALIDARG);
    ExpectRefused([&] { keyer->FineTune(skin, 2, 0, 0, &keyed, &alpha); }, E_INVALIDARG);
    ExpectRefused([&] { keyer->FineTune(skin, 0, 0, 0, nullptr, &alpha); }, E_POINTER);
    ExpectRefused([&] { keyer->SetAlgorithm(3); }, E_INVALIDARG);
    // One past the largest 24-bit colour, and not the 0xFFFFFFFF that stands for none.
    ExpectRefused([&] { keyer->SpillReplaceSolid(0x01000000); }, E_INVALIDARG);
    ExpectRefused([&] { keyer->AutoCompute(nullptr, 0, 0); }, E_POINTER);
    ComPtr<Picture> picture = MakeCom<Picture>(QImage(8, 8, QImage::Format_RGB888));
    ExpectRefused([&] { keyer->AutoCompute(picture.get(), 0.6f, 0); }, E_INVALIDARG);
    ExpectRefused([&] { keyer->AutoCompute(picture.get(), 0, std::nanf("")); }, E_INVALIDARG);
    // The image's own failure code is passed on, and the error names IKeyerImage as the interface
    // that failed. The empty image after it answers S_OK, so there the keyer itself refuses, with
    // E_INVALIDARG under its own interface.
    ComPtr<Picture> failing = MakeCom<Picture>(QImage(), E_UNEXPECTED);
    ExpectRefused([&] { keyer->AutoCompute(failing.get(), 0, 0); }, E_UNEXPECTED, IKeyerImage::iid);
    ComPtr<Picture> empty = MakeCom<Picture>(QImage());
    ExpectRefused([&] { keyer->AutoCompute(empty.get(), 0, 0); }, E_INVALIDARG);
    EXPECT_EQ(Text(keyer), start);
}

} // namespace
