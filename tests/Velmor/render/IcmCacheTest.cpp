/*
 * Drives IcmCache through fake sources and checks what it builds, shares and gives up. Document
 * and Printer hand out profile bytes and count how often they are asked, so a test can tell a held
 * answer from a rebuilt one. Cache entries and the colour spaces made from them are followed
 * separately, through EntryCount and SpaceUses. The display test installs a global profile source
 * and the settings test changes a singleton; each resets it as its last step.
 */
#include "Velmor/render/IcmCache.h"

#include "Velmor/shell/ColorManagementSettings.h"
#include "IccTestProfiles.h"
#include "Velmor/render/IcmManager.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <vector>

namespace {

std::vector<std::uint8_t> SrgbProfileBytes()
{
    return icctest::TakeProfileBytes(cmsCreate_sRGBProfile());
}

// Code 1 needs no profile bytes; they are asked for only with code -2, which written lets a test
// check. Key 0 is the one that ReleaseDocumentSpaces(0) matches and ReleaseDocumentSpaces(5) does
// not.
struct Document : IcmCache::ADocumentSpace
{
    std::int32_t code = 1;
    int codeAsked = 0, written = 0;
    std::vector<std::uint8_t> profile = SrgbProfileBytes();
    HRESULT WriteProfile(ProfileWriter& writer) override
    {
        ++written;
        return writer.Write(profile.data(), std::uint32_t(profile.size()));
    }
    std::int32_t GetKey() override { return 0; }
    std::int32_t GetSelector() override { return -1; }
    std::int32_t GetColorSpaceCode() override
    {
        ++codeAsked;
        return code;
    }
};

struct Printer : IcmCache::APrinterProfile
{
    // A failure set here is returned before any byte reaches the writer, yet written still counts
    // the attempt.
    HRESULT result = S_OK;
    int written = 0;
    std::vector<std::uint8_t> profile = SrgbProfileBytes();
    HRESULT WriteProfile(ProfileWriter& writer) override
    {
        ++written;
        if (FAILED(result))
            return result;
        return writer.Write(profile.data(), std::uint32_t(profile.size()));
    }
    std::int32_t GetKey() override { return 0; }
};

TEST(IcmCache, SpacesAreMadeOncePerIntentAndShared)
{
    IcmCache cache;
    Document doc;
    IcmColorSpace a = nullptr, b = nullptr, c = nullptr, s = nullptr;
    EXPECT_EQ(cache.GetDocumentSpace(doc, 0, a), S_OK);
    EXPECT_EQ(cache.GetDocumentSpace(doc, 0, b), S_OK);
    EXPECT_EQ(a, b);
    // Uses count holders, not calls: the document asked twice for intent 0 and still counts once.
    EXPECT_EQ(cache.SpaceUses(a), 1);
    EXPECT_EQ(cache.GetDocumentSpace(doc, 1, c), S_OK);
    EXPECT_NE(c, a);
    // Both intents hang on one entry, and the code behind it was asked for only on the first of
    // the three calls.
    EXPECT_EQ(cache.EntryCount(), 1u);
    EXPECT_EQ(doc.codeAsked, 1);

    // A job in sRGB shares the sRGB holder's entry and, per intent, its space.
    EXPECT_EQ(cache.GetSrgbSpace(0, s), S_OK);
    EXPECT_EQ(s, a);
    EXPECT_EQ(cache.SpaceUses(a), 2);
    EXPECT_EQ(cache.EntryCount(), 1u);
    EXPECT_TRUE(cache.ReleaseDocumentSpaces(0));
    // The release takes the document's use away, from 2 to 1; the entry stays because the sRGB
    // holder still needs it.
    EXPECT_EQ(cache.EntryCount(), 1u);
    EXPECT_EQ(cache.SpaceUses(s), 1);

    for (int intent : {4, -1}) {
        // Starts out non-null, so the null check below proves that a refused call clears its
        // output.
        IcmColorSpace none = s;
        EXPECT_EQ(cache.GetSrgbSpace(intent, none), E_INVALIDARG);
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(cache.GetDocumentSpace(doc, intent, none), E_INVALIDARG);
    }
}

TEST(IcmCache, DocumentCodes)
{
    // Each case asks twice with one cache: first and second are the two results, asked is how
    // often the source had to give its code. For -1 the answer "no space" is itself remembered, so
    // S_FALSE comes back without a second question.
    const struct
    {
        std::int32_t code;
        HRESULT first, second;
        bool space;
        int asked;
    } cases[] = {
        {2, S_OK, S_OK, true, 1},
        {-2, S_OK, S_OK, true, 1},
        {-1, S_FALSE, S_FALSE, false, 1},
        // An invalid code is asked again each time.
        {0, MakeHResult(0x80070903), MakeHResult(0x80070903), false, 2},
        {10, MakeHResult(0x80070903), MakeHResult(0x80070903), false, 2},
    };
    for (const auto& c : cases) {
        IcmCache cache;
        Document doc;
        doc.code = c.code;
        IcmColorSpace space = nullptr;
        EXPECT_EQ(cache.GetDocumentSpace(doc, 0, space), c.first) << c.code;
        EXPECT_EQ(cache.GetDocumentSpace(doc, 0, space), c.second) << c.code;
        EXPECT_EQ(space != nullptr, c.space) << c.code;
        EXPECT_EQ(doc.codeAsked, c.asked) << c.code;
        // Only -2 makes the cache fetch bytes from the source, and once serves both calls.
        EXPECT_EQ(doc.written, c.code == -2 ? 1 : 0) << c.code;
    }
    // A damaged embedded profile fails when its space is made.
    IcmCache cache;
    Document doc;
    doc.code = -2;
    // Longer than the 128-byte ICC header, but without the 'acsp' signature at offset 36. The
    // result differs from the one for an invalid code.
    doc.profile.assign(300, 7);
    IcmColorSpace space = nullptr;
    EXPECT_EQ(cache.GetDocumentSpace(doc, 0, space), MakeHResult(0x800708FD));
}

TEST(IcmCache, ReleasesWaitForTheLastTransform)
{
    // Each case starts with two entries, the job's and the printer's. Dropping colour spaces
    // leaves both entries but no space, while releasing the printer leaves one entry with the
    // job's space intact.
    const struct
    {
        const char* what;
        bool (*release)(IcmCache&);
        std::size_t entriesAfter;
        bool spaceKept; // the job's colour space
    } cases[] = {
        {"release everything", [](IcmCache& c) { return c.ReleaseAll(); }, 0, false},
        {"drop colour spaces", [](IcmCache& c) { return c.DropColorSpaces(); }, 2, false},
        {"release the printer", [](IcmCache& c) { return c.ReleasePrinterProfile(0); }, 1, true},
        {"release the job", [](IcmCache& c) { return c.ReleaseDocumentSpaces(0); }, 1, false},
        {"release another job", [](IcmCache& c) { return c.ReleaseDocumentSpaces(5); }, 2, true},
    };
    for (const auto& c : cases) {
        IcmCache cache;
        Document doc;
        doc.code = 3;
        Printer printer;
        IcmColorSpace docSpace = nullptr, printerSpace = nullptr;
        ASSERT_EQ(cache.GetDocumentSpace(doc, 0, docSpace), S_OK);
        ASSERT_EQ(cache.GetPrinterSpace(printer, 0, printerSpace), S_OK);
        EXPECT_EQ(cache.EntryCount(), 2u);
        {
            // Stands for a living transform. A release inside this block returns false and is only
            // noted in the pending flags; leaving the block carries it out. Even the release for
            // job 5, which matches nothing here, has to wait.
            IcmCacheUse use(cache);
            EXPECT_FALSE(c.release(cache)) << c.what;
            EXPECT_NE(cache.PendingFlags(), 0) << c.what;
            // Still usable while the transform lives.
            EXPECT_EQ(cache.EntryCount(), 2u) << c.what;
            EXPECT_EQ(cache.SpaceUses(docSpace), 1) << c.what;
        }
        EXPECT_EQ(cache.PendingFlags(), 0) << c.what;
        EXPECT_EQ(cache.EntryCount(), c.entriesAfter) << c.what;
        // After a release docSpace is only a value to look up and must not be used as a space.
        EXPECT_EQ(cache.SpaceUses(docSpace) == 1, c.spaceKept) << c.what;
    }
}

TEST(IcmCache, ReleaseEverythingRebuildsCopies)
{
    IcmCache cache;
    Printer printer;
    std::shared_ptr<icm::ColorProfile> first, second;
    ASSERT_EQ(cache.GetPrinterProfile(printer, first), S_OK);
    ASSERT_EQ(cache.GetPrinterProfile(printer, second), S_OK);
    EXPECT_EQ(first, second);
    EXPECT_EQ(printer.written, 1);
    EXPECT_TRUE(cache.ReleaseAll());
    ASSERT_EQ(cache.GetPrinterProfile(printer, second), S_OK);
    EXPECT_EQ(printer.written, 2);
    // The test still holds first, so its address cannot be reused and the inequality really means
    // a new profile.
    EXPECT_NE(first, second);

    // A source's failure is passed on and the holder stays empty.
    IcmCache other;
    Printer missing;
    missing.result = HResultFromErrno(ENOENT);
    IcmColorSpace space = nullptr;
    EXPECT_EQ(other.GetPrinterSpace(missing, 0, space), HResultFromErrno(ENOENT));
    missing.result = S_OK;
    EXPECT_EQ(other.GetPrinterSpace(missing, 0, space), S_OK);
    // One failed attempt plus one successful one: the failure was not remembered.
    EXPECT_EQ(missing.written, 2);
}

TEST(IcmCache, DisplayProfile)
{
    IcmCache cache;
    // Static so that the lambda can read it without a capture.
    static std::vector<std::uint8_t> announced;
    SetDisplayProfileSourceForTesting([] { return announced; });
    std::shared_ptr<icm::ColorProfile> profile;
    announced.assign(100, 1);
    // 100 bytes cannot even hold the 128-byte header. The failure is not kept, since the next call
    // succeeds without forgetting anything first.
    EXPECT_EQ(cache.GetDisplayProfile(profile), MakeHResult(0x80070902));
    announced = SrgbProfileBytes();
    EXPECT_EQ(cache.GetDisplayProfile(profile), S_OK);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->ColorSpace(), std::uint32_t(cmsSigRgbData));
    announced.clear();
    // Forgetting comes first so that the next call asks the source again; with no bytes announced
    // the result is the plain sRGB profile.
    EXPECT_TRUE(cache.ForgetDisplayProfile());
    std::shared_ptr<icm::ColorProfile> plain;
    EXPECT_EQ(cache.GetDisplayProfile(plain), S_OK);
    EXPECT_EQ(plain->Key(), "srgb");
    SetDisplayProfileSourceForTesting(nullptr);
}

} // namespace

namespace {

TEST(IcmCache, SettingsChangesFlushWhatTheyAffect)
{
    for (bool enabled : {false, true}) {
        ColorManagementSettings::Instance().m_Enabled = enabled;
        IcmCache cache;
        Document doc;
        // Code 2 has an entry apart from sRGB's, unlike code 1, so with the printer's there are
        // three; the display profile adds none.
        doc.code = 2;
        Printer printer;
        IcmColorSpace srgb = nullptr, space = nullptr;
        std::shared_ptr<icm::ColorProfile> display;
        ASSERT_EQ(cache.GetSrgbSpace(0, srgb), S_OK);
        ASSERT_EQ(cache.GetDocumentSpace(doc, 0, space), S_OK);
        ASSERT_EQ(cache.GetPrinterSpace(printer, 0, space), S_OK);
        ASSERT_EQ(cache.GetDisplayProfile(display), S_OK);
        EXPECT_EQ(cache.EntryCount(), 3u);
        IcmManager::FlushCache(cache);
        // On: the job's and the printer's entries go, the sRGB entry stays
        // without its colour space. Off: everything goes.
        EXPECT_EQ(cache.EntryCount(), enabled ? 1u : 0u) << enabled;
        EXPECT_EQ(cache.SpaceUses(srgb), 0);
        ASSERT_EQ(cache.GetPrinterSpace(printer, 0, space), S_OK);
        IcmManager::ReleaseCache(cache);
        // Written once before the flush and once after it, as the flush dropped the printer's
        // entry in both settings.
        EXPECT_EQ(printer.written, 2);
        EXPECT_EQ(cache.EntryCount(), enabled ? 1u : 0u) << enabled;
    }
    ColorManagementSettings::Instance().m_Enabled = false;
}

} // namespace
