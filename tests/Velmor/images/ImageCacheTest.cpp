/*
 * Checks the picture caches: which entry goes when one is full, how the bytes held are counted and
 * which processed pictures come out. An image entry keeps its source and makes processed pictures
 * on request, so a look-up can raise the byte total and a changed setting can lower it. Most tests
 * pass in a clock of their own, which lets them decide the age of each entry. Eviction goes by the
 * time of last use and, among equals, by key.
 */
#include "Velmor/images/ImageCache.h"

#include "EngineBitmaps.h"
#include "keyer/PrimatteKeyer.h"
#include "tests/support/ScreenPictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using mzrImage::IBitmap;

namespace {

ComPtr<IBitmap> Masked(int width, int height)
{
    ComPtr<IBitmap> bitmap = testsupport::BlankBitmap(width, height);
    bitmap->SetMask(testsupport::BlankBitmap(width, height).get());
    return bitmap;
}

// The cache's keys in order.
std::vector<std::string> Keys(const ImageCache& cache, const std::vector<std::string>& candidates)
{
    std::vector<std::string> keys;
    // The order is that of the candidates, so they must be given sorted. Contains must not count
    // as a use: it is asked after each step and would make all entries equally young.
    for (const std::string& key : candidates) {
        if (cache.Contains(key))
            keys.push_back(key);
    }
    return keys;
}

TEST(ImageCache, EstimatesBytes)
{
    constexpr std::uint32_t b = 100 * 100 * 3;
    EXPECT_EQ(EstimateBitmapBytes(nullptr), 0u);
    EXPECT_EQ(EstimateBitmapBytes(testsupport::BlankBitmap(100, 100).get()), b);
    // A mask is auxiliary data too: b, plus b, plus a third of both.
    EXPECT_EQ(EstimateBitmapBytes(Masked(100, 100).get()), (2 * b) + (2 * b) / 3);
    constexpr std::uint32_t big = 1000 * 1000 * 3;
    // The mask has 3,000,000 bytes of its own but counts as 524,288. With a third on top, that is
    // 3,524,288 + 1,174,762 = 4,699,050.
    EXPECT_EQ(EstimateBitmapBytes(Masked(1000, 1000).get()), big + 524288 + (big + 524288) / 3);
}

TEST(ImageCache, EvictsTheOldestEntryFirstInKeyOrderAmongEquals)
{
    std::uint64_t now = 10;
    ImageCache cache(3, [&] { return now; });
    const std::vector<std::string> all{"A", "B", "C", "D", "E"};
    ComPtr<IBitmap> picture = testsupport::BlankBitmap(10, 10);
    // Each step builds on the one before, so the order of the rows matters. At the last one B was
    // used at 50, E at 40 and D at 20, so D goes.
    const struct
    {
        const char* name;
        std::uint64_t at;
        char op; // p: put, g: get the processed picture
        std::string key;
        std::vector<std::string> after;
    } steps[] = {
        {"put C", 10, 'p', "C", {"C"}},
        {"put B", 5, 'p', "B", {"B", "C"}},
        {"put A", 5, 'p', "A", {"A", "B", "C"}},
        {"A and B tie: A goes", 20, 'p', "D", {"B", "C", "D"}},
        {"use B", 30, 'g', "B", {"B", "C", "D"}},
        {"C is oldest", 40, 'p', "E", {"B", "D", "E"}},
        {"putting a cached key evicts nothing", 50, 'p', "B", {"B", "D", "E"}},
        {"D is oldest", 60, 'p', "A", {"A", "B", "E"}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        now = s.at;
        if (s.op == 'p')
            cache.Put(s.key, picture.get(), {}, {}, 0);
        else
            EXPECT_TRUE(cache.GetImage(s.key, true));
        EXPECT_EQ(Keys(cache, all), s.after);
        // Each picture counts 10 x 10 x 3 = 300 bytes. Looking up B adds none, because without any
        // setting the source itself is handed out.
        EXPECT_EQ(cache.GetByteTotal(), std::uint64_t(cache.GetCount()) * 300);
    }
}

TEST(ImageCache, KeepsItsByteAccount)
{
    std::uint64_t now = 0;
    ImageCache cache(32, [&] { return ++now; });
    constexpr std::uint64_t b = 100 * 100 * 3;
    ComPtr<IBitmap> source = testsupport::BlankBitmap(100, 100);
    ColorCorrectionValues corrections;
    // A correction forces a processed picture apart from the source, which adds a second 30,000
    // bytes.
    corrections.intensity = 10;
    cache.Put("A", source.get(), corrections, {}, 0);
    EXPECT_EQ(cache.GetByteTotal(), b);
    ComPtr<IBitmap> processed = cache.GetImage("A", true);
    ASSERT_TRUE(processed);
    EXPECT_NE(processed.get(), source.get());
    EXPECT_EQ(cache.GetByteTotal(), 2 * b) << "the processed picture is counted too";
    cache.SetRotation("A", 900);
    EXPECT_EQ(cache.GetByteTotal(), b) << "a changed setting frees the processed picture";
    processed = cache.GetImage("A", false);
    EXPECT_EQ(processed->GetWidth(), 100);
    EXPECT_EQ(cache.GetByteTotal(), 2 * b);
    // Replacing an entry frees both its old source and its processed picture, 60,000 bytes
    // together; only the 300 of the new source remain.
    cache.Put("A", testsupport::BlankBitmap(10, 10).get(), corrections, {}, 0);
    EXPECT_EQ(cache.GetByteTotal(), 300u);
    // A setting for an absent key is accepted and adds no bytes.
    cache.SetChromaKey("missing", {});
    cache.Remove("A");
    EXPECT_EQ(cache.GetByteTotal(), 0u);

    // One picture over the limit stays; the next one pushes it out.
    ComPtr<IBitmap> huge = testsupport::BlankBitmap(4000, 3000);
    cache.Put("big", huge.get(), {}, {}, 0);
    EXPECT_TRUE(cache.Contains("big"));
    // Each of these counts 36,000,000 bytes. Two entries are far from the 32 allowed, so it is the
    // byte limit that evicts here, and it spares the entry just put in.
    cache.Put("bigger", huge.get(), {}, {}, 0);
    EXPECT_FALSE(cache.Contains("big"));
    EXPECT_TRUE(cache.Contains("bigger"));
    cache.Clear();
    EXPECT_EQ(cache.GetByteTotal(), 0u);
}

TEST(ImageCache, ProcessedPicturesByMode)
{
    ImageCache cache(32);
    ComPtr<IBitmap> source = testsupport::BlankBitmap(60, 40);
    ChromaKey inactive;
    ChromaKey noColor;
    noColor.active = 1;
    ChromaKey green;
    green.active = 1;
    green.keyColor = 1;
    // The second argument of GetImage asks for the picture without the key. Here sourceItself
    // means that no copy was made, and keyed that the two requests give different pictures.
    const struct
    {
        const char* name;
        ChromaKey key;
        std::int32_t rotation;
        bool sourceItself;
        bool keyed;
        QSize size;
    } cases[] = {
        {"nothing to do", inactive, 0, true, false, {60, 40}},
        {"an active key without a colour", noColor, 0, false, false, {60, 40}},
        {"a green key", green, 0, false, true, {60, 40}},
        {"a quarter turn", inactive, 900, false, false, {40, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cache.Put("K", source.get(), {}, c.key, c.rotation);
        ComPtr<IBitmap> without = cache.GetImage("K", true);
        ComPtr<IBitmap> with = cache.GetImage("K", false);
        ASSERT_TRUE(without && with);
        EXPECT_EQ(without.get() == source.get(), c.sourceItself);
        EXPECT_EQ(with.get() != without.get(), c.keyed);
        EXPECT_EQ(QSize(without->GetWidth(), without->GetHeight()), c.size);
        EXPECT_EQ(cache.GetSource("K").get(), source.get());
        const ImageCacheEntry* entry = cache.GetProcessed("K");
        ASSERT_TRUE(entry);
        // Zero marks an entry that hands out its source, which must not be counted twice.
        EXPECT_EQ(entry->processedBytes == 0, c.sourceItself);
    }
    EXPECT_FALSE(cache.GetImage("absent", true));

    // A failed step leaves the entry unmade; the next call tries again.
    cache.Put("K", source.get(), {}, {}, 900);
    {
        mzrImage::ForcedResult fail(IBitmap::iid, IBitmap::MethodRotate, E_FAIL, 1);
        EXPECT_FALSE(cache.GetImage("K", true));
        // Only the source's 7200 bytes are counted, so the failed turn has left nothing behind in
        // the account.
        EXPECT_EQ(cache.GetByteTotal(), 60u * 40 * 3);
    }
    EXPECT_TRUE(cache.GetImage("K", true));
}

// A key of the settings kind takes the backdrop out of the keyed display
// picture, as it does out of the output picture; the unkeyed one keeps it.
TEST(ImageCache, SettingsKeyTakesTheBackdropOutOfTheKeyedPicture)
{
    const screen::Picture pic = screen::MakePicture({0.15f, 0.25f, 0.7f}, 120, 90);
    ComPtr<IBitmap> source = testsupport::BitmapOf(pic.rgb);
    const auto keyer = mzrImage::CreateObject<keyer::IPrimatteKeyer>(keyer::CLSID_PrimatteKeyer);
    // The settings are computed from the same picture that the cache will key, and reach it as
    // text.
    ASSERT_EQ(keyer->AutoCompute(source.query<keyer::IKeyerImage>().get(), 0, 0), S_OK);
    Bstr text;
    ASSERT_EQ(keyer->GetSettings(&text), S_OK);
    ChromaKey key;
    key.kind = ChromaKey::EngineSettings;
    key.active = 1;
    key.settings = text.ToUtf8();

    ImageCache cache(32);
    cache.Put("K", source.get(), {}, key, 0);
    const ComPtr<IBitmap> keyed = cache.GetImage("K", false);
    const ComPtr<IBitmap> unkeyed = cache.GetImage("K", true);
    ASSERT_TRUE(keyed && unkeyed);
    // After the conversion a picture without an alpha channel reads as 255 everywhere, so keyed
    // and unkeyed pictures can be compared alike.
    const auto alpha = [](const ComPtr<IBitmap>& bitmap, QPoint at) {
        return qAlpha(bitmap->ToImage().convertToFormat(QImage::Format_ARGB32).pixel(at));
    };
    EXPECT_EQ(alpha(unkeyed, pic.screenPatch.center()), 255);
    EXPECT_EQ(alpha(keyed, pic.screenPatch.center()), 0);
    EXPECT_EQ(alpha(keyed, pic.skinPatch.center()), 255);
}

TEST(ImageCache, GraphicAndScaledCachesNeverGrowPastTheirCapacity)
{
    std::uint64_t now = 7; // every entry stamped in the same tick
    GraphicCache<int> graphics(16, [&] { return now; });
    // Numbers from 100 to 119 give keys of equal length, so their text order is the order of
    // insertion. As all times are equal, the smallest key goes first, and g100 is out once the
    // 17th entry arrives.
    for (int i = 0; i < 20; ++i)
        graphics.Put("g" + std::to_string(100 + i), i, 1000 + std::uint64_t(i));
    EXPECT_EQ(graphics.GetCount(), 16);
    EXPECT_FALSE(graphics.Contains("g100"));
    EXPECT_EQ(graphics.Get("g119"), 19);
    EXPECT_EQ(graphics.GetFileTime("g119"), 1019u);
    // An absent key gives the value type's default and the time 0 instead of an error.
    EXPECT_EQ(graphics.Get("absent"), 0);
    EXPECT_EQ(graphics.GetFileTime("absent"), 0u);

    ScaledImageCache masks(16, [&] { return ++now; });
    ComPtr<IBitmap> mask = testsupport::BlankBitmap(4, 4);
    masks.Put("m", 0, mask.get());
    masks.Put("m", 1, nullptr);
    masks.Put("n", 0, mask.get());
    EXPECT_EQ(masks.Get("m", 0).get(), mask.get());
    // Entries are found by name and number together; this drops every number of one name and
    // leaves other names alone.
    masks.RemoveName("m");
    EXPECT_FALSE(masks.Contains("m", 0));
    EXPECT_FALSE(masks.Contains("m", 1));
    EXPECT_TRUE(masks.Contains("n", 0));
}

} // namespace
