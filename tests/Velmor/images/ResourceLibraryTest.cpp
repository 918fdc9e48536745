/*
 * Checks the stored resource lists (backgrounds, masks and graphics), the identifier made from a
 * bitmap's pixels and the settings kept for each kind of library. The list tests write to a memory
 * archive, compare or alter the bytes and read them back. ErrorText turns exceptions into plain
 * text, so that a table of failing calls can be compared with the expected kind and place of each
 * error. The settings test works on the real profile sections and removes them before and after.
 */
#include "Velmor/images/ResourceLibrary.h"

#include "Velmor/images/LibrarySettings.h"
#include "platform/registry/Profile.h"

#include "ArchiveValues.h"
#include "EngineBitmaps.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>

namespace {

std::vector<std::uint8_t> Bytes(const mzr::TArchiveMemory& ar)
{
    return {ar.GetData(), ar.GetData() + ar.GetSize()};
}

template <class List>
std::vector<std::uint8_t> Written(const List& list)
{
    mzr::TArchiveMemory ar;
    list.Write(ar);
    return Bytes(ar);
}

// The text starts with the kind of error as a single word, which the error test relies on when it
// splits at the first space. Exceptions of other types are not caught here and fail the test.
std::string ErrorText(const std::function<void()>& run)
{
    try {
        run();
    } catch (const CMyException& e) {
        return std::string(e.GetCode() == E_INVALIDARG ? "E_INVALIDARG " : "other ") + e.what();
    } catch (const mzr::TArchiveException& e) {
        return mzr::TArchiveException::KindName(e.GetKind()) + std::string(" ") + e.what();
    }
    return "no error";
}

} // namespace

TEST(ResourceLibrary, StoredInIdentifierOrderAndReadBack)
{
    CGraphics empty;
    EXPECT_EQ(Written(empty), (std::vector<std::uint8_t>{0x00, 0x01, 0, 0, 0, 0}));

    CGraphics list;
    list.Set("10", {"c:\\art\\ten.png", "t", 10});
    list.Set("9", {"nine.png", "", 0});
    list.Set("A", {"", "", -1});
    list.Set("9", {"nine.jpg", "", 9}); // overwrites
    std::vector<std::string> order;
    for (const auto& [id, entry] : list.GetEntries())
        order.push_back(id);
    // This is the identifiers' own order and not that of plain text, which would put "10" before
    // "9".
    EXPECT_EQ(order, (std::vector<std::string>{"A", "9", "10"}));

    const std::vector<std::uint8_t> bytes = Written(list);
    // Version, count 3, then "A" as an object identifier and its entry.
    const std::vector<std::uint8_t> head{0x00, 0x01, 3, 0,    0,    0,    0x00, 0x01, 1, 'A', 0x00,
                                         0x01, 0,    0, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0, 0,   0};
    ASSERT_GE(bytes.size(), head.size());
    // The head breaks down as version, count, identifier, entry version, two empty strings as zero
    // lengths, and the number -1 as four FF bytes.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + long(head.size())), head);

    mzr::TArchiveMemory in(bytes.data(), std::uint32_t(bytes.size()));
    CGraphics read;
    // Reading has to replace what the list held; if it merged, "stale" would still be there and
    // the comparison would fail.
    read.Set("stale", {});
    ReadGraphicsList(in, read);
    EXPECT_EQ(read.GetEntries(), list.GetEntries());
    EXPECT_EQ(read.Get("9").name, "nine.jpg");
}

TEST(ResourceLibrary, ErrorsNameTheirModuleAndLine)
{
    CBackgrounds backgrounds;
    CMasks masks;
    CGraphics graphics;
    backgrounds.Set("A", {"a.png", "", 0});
    std::vector<std::uint8_t> good = Written(backgrounds);
    // The bytes are passed by value, so each case reads from its own copy, which lives until Read
    // returns.
    auto readWith = [](std::vector<std::uint8_t> bytes, ResourceList& list) {
        mzr::TArchiveMemory ar(bytes.data(), std::uint32_t(bytes.size()));
        list.Read(ar);
    };
    std::vector<std::uint8_t> newerList = good;
    // Byte 1 is the low byte of the list's version. The entry's version comes after two bytes of
    // version, four of count and four of identifier, so at 10 and 11.
    newerList[1] = 2;
    std::vector<std::uint8_t> newerEntry = good;
    newerEntry[11] = 2; // the entry's version after "A"
    // Three bytes less leave the last entry incomplete, while both versions are still valid.
    std::vector<std::uint8_t> shortBody(good.begin(), good.end() - 3);

    struct Case
    {
        const char* what;
        std::function<void()> run;
        const char* error;
    };
    // One set of stored bytes serves all three list classes, but each has to report the error
    // under its own module name.
    const Case cases[] = {
        {"remove unknown background", [&] { backgrounds.Remove("B"); },
         "E_INVALIDARG Backgrounds(104)"},
        {"remove unknown mask", [&] { masks.Remove("B"); }, "E_INVALIDARG Masks(104)"},
        {"remove unknown graphic", [&] { graphics.Remove("B"); }, "E_INVALIDARG Graphics(179)"},
        {"get unknown graphic", [&] { graphics.Get("B"); }, "E_INVALIDARG Graphics(171)"},
        {"newer list", [&] { readWith(newerList, masks); }, "BadSchema Masks(161)"},
        {"newer graphics list", [&] { readWith(newerList, graphics); }, "BadSchema Graphics(236)"},
        {"newer entry", [&] { readWith(newerEntry, backgrounds); }, "BadSchema Backgrounds(133)"},
        {"newer graphic entry", [&] { readWith(newerEntry, graphics); }, "BadSchema Graphics(208)"},
        {"short entry", [&] { readWith(shortBody, masks); }, "EndOfFile"},
    };
    for (const Case& c : cases) {
        const std::string text = ErrorText(c.run);
        const std::string kind = text.substr(0, text.find(' '));
        EXPECT_EQ(kind, std::string(c.error).substr(0, std::string(c.error).find(' '))) << c.what;
        // "BadSchema Masks(161)" splits into "BadSchema" and " Masks(161)"; the leading space is
        // dropped for the search. "EndOfFile" has no second part, so only its kind is compared.
        const std::string site = std::string(c.error).substr(kind.size());
        if (!site.empty()) {
            EXPECT_NE(text.find(site.substr(1)), std::string::npos) << c.what << ": " << text;
        }
    }
    EXPECT_FALSE(backgrounds.Contains("B"));
}

TEST(ResourceLibrary, ContentIdentifierFollowsThePixels)
{
    QImage red(8, 6, QImage::Format_RGB888);
    red.fill(QColor(200, 10, 10));
    QImage other = red;
    other.setPixelColor(3, 3, QColor(0, 0, 0));
    const std::string a = MakeBitmapContentId(testsupport::BitmapOf(red).get());
    EXPECT_EQ(a.size(), 25u);
    // A second bitmap made from the same image gives the same identifier, so it depends on the
    // content and not on the object. One changed pixel is enough to give another.
    EXPECT_EQ(MakeBitmapContentId(testsupport::BitmapOf(red).get()), a);
    EXPECT_NE(MakeBitmapContentId(testsupport::BitmapOf(other).get()), a);
    // No bitmap gives an empty identifier, not an error.
    EXPECT_EQ(MakeBitmapContentId(nullptr), "");
}

TEST(LibrarySettings, SectionsDefaultsAndBooleansAsZeroOrOne)
{
    // A null key removes the whole section, so the loads below see no stored values and fall back
    // to the defaults.
    for (const char* section : {"Backgrounds", "Masks", "Graphics"})
        WriteProfileString(section, nullptr, nullptr);
    LoadBackgroundsSettings();
    LoadGraphicsSettings();
    EXPECT_TRUE(GetBackgroundsSettings().reference);
    EXPECT_TRUE(GetGraphicsSettings().keepPath);
    EXPECT_EQ(GetGraphicsSettings().path, "");

    // Any value other than 0 counts as true: the 7 loads as true and is written back as 1.
    WriteProfileInt("Masks", "Reference", 7);
    WriteProfileInt("Masks", "KeepPath", 0);
    WriteProfileString("Masks", "FromField", "Crest");
    LoadMasksSettings();
    EXPECT_TRUE(GetMasksSettings().reference);
    EXPECT_FALSE(GetMasksSettings().keepPath);
    EXPECT_EQ(GetMasksSettings().fromField, "Crest");
    // The folder keeps its trailing slash, and that is how the path is stored.
    GetMasksSettings().path = FolderOfChosenFile("/art/masks/oval.png");
    SaveMasksSettings();
    // The default of -1 makes sure that a missing value cannot pass for the stored 1.
    EXPECT_EQ(GetProfileInt("Masks", "Reference", -1), 1u);
    EXPECT_EQ(GetProfileString("Masks", "Path"), "/art/masks/");

    // The graphics settings have the field but do not store it, so reading it back gives the
    // default "none".
    GetGraphicsSettings().fromField = "ignored";
    SaveGraphicsSettings();
    EXPECT_EQ(GetProfileString("Graphics", "FromField", "none"), "none");
    for (const char* section : {"Backgrounds", "Masks", "Graphics"})
        WriteProfileString(section, nullptr, nullptr);
}
