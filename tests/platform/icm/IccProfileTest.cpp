/*
 * Tests the ICC reader on profiles built byte by byte, so that single fields can be damaged on
 * purpose. MakeProfile lays out header, tag table and tag data, while DescTag and TextTag produce
 * the text tags that go in. Describe runs the reader with a visitor that collects four texts and
 * returns them with the result code. In these tests 0 means the profile was read to its end and 1
 * that the visitor stopped early; other codes are errors. The last test reads a profile written by
 * Little CMS from disk.
 */
#include "platform/icm/IccProfile.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

using namespace icm;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes v with the high byte first, as ICC files need, so 0x01020304 becomes 01 02 03 04. The
// buffer grows if required, which lets callers append by passing b.size().
void Put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    if (b.size() < at + 4)
        b.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        b[at + i] = std::uint8_t(v >> (24 - 8 * i));
}

struct Tag
{
    std::uint32_t signature;
    Bytes data;
};

// A profile of the given class with the tags laid out after the table, each
// on a four-byte boundary.
Bytes MakeProfile(const std::vector<Tag>& tags, std::uint32_t deviceClass = IccSig("mntr"))
{
    // 128 bytes of header, 4 for the tag count and 12 for each table entry. With one tag the data
    // starts at 144.
    Bytes b(132 + 12 * tags.size(), 0);
    Put32(b, 12, deviceClass);
    Put32(b, 16, IccSig("RGB "));
    Put32(b, 36, IccSig("acsp"));
    Put32(b, 128, std::uint32_t(tags.size()));
    for (std::size_t i = 0; i < tags.size(); ++i) {
        // Rounds up to a multiple of four: 145 becomes 148, 144 stays.
        b.resize((b.size() + 3) & ~std::size_t(3));
        Put32(b, 132 + 12 * i, tags[i].signature);
        Put32(b, 136 + 12 * i, std::uint32_t(b.size()));
        Put32(b, 140 + 12 * i, std::uint32_t(tags[i].data.size()));
        b.insert(b.end(), tags[i].data.begin(), tags[i].data.end());
    }
    // The total size is known only after the last tag has been added.
    Put32(b, 0, std::uint32_t(b.size()));
    return b;
}

// A textDescriptionType with an ASCII part and a big-endian Unicode part.
Bytes DescTag(const std::string& ascii, const std::u16string& unicode = {})
{
    Bytes b(8, 0);
    Put32(b, 0, IccSig("desc"));
    // The count includes the closing NUL, so "a" counts 2. An empty text has count 0 and no NUL.
    const std::uint32_t n = ascii.empty() ? 0 : std::uint32_t(ascii.size() + 1);
    Put32(b, 8, n);
    b.insert(b.end(), ascii.begin(), ascii.end());
    if (n)
        b.push_back(0);
    Put32(b, b.size(), 0); // language
    const std::uint32_t u = unicode.empty() ? 0 : std::uint32_t(unicode.size() + 1);
    Put32(b, b.size(), u);
    for (char16_t c : unicode) {
        b.push_back(std::uint8_t(c >> 8));
        b.push_back(std::uint8_t(c));
    }
    if (u) {
        b.push_back(0);
        b.push_back(0);
    }
    // Without these 70 bytes the tag would end before its last part and count as damaged.
    b.insert(b.end(), 3 + 67, 0); // ScriptCode code, count and its 67 bytes
    return b;
}

Bytes TextTag(const std::string& text)
{
    Bytes b(8, 0);
    Put32(b, 0, IccSig("text"));
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    return b;
}

struct Result
{
    int rc;
    std::string description, manufacturer, model, copyright;
};

// Runs the reader over bytes in memory. With the default empty class list the 'mntr' profiles
// built here are accepted.
Result Describe(const Bytes& bytes, std::vector<std::uint32_t> classes = {})
{
    IccMemoryReader source(bytes.data(), bytes.size());
    IccDescriptionReader reader(std::move(classes));
    const int rc = ReadIccProfile(source, reader);
    return {rc, reader.GetText(IccDescriptionReader::Description),
            reader.GetText(IccDescriptionReader::Manufacturer),
            reader.GetText(IccDescriptionReader::Model),
            reader.GetText(IccDescriptionReader::Copyright)};
}

TEST(IccProfile, HeaderAndTagTableChecks)
{
    const Bytes good = MakeProfile({{IccSig("desc"), DescTag("Printer A")}});
    Bytes noSignature = good;
    noSignature[36] = 'x';
    Bytes tooManyTags = MakeProfile({});
    Put32(tooManyTags, 128, 5001);
    // The table is really enlarged and the size field corrected, so that only the number of tags
    // can cause the refusal.
    tooManyTags.resize(132 + 12 * 5001);
    Put32(tooManyTags, 0, std::uint32_t(tooManyTags.size()));
    Bytes misaligned = good;
    // 136 is the offset field of the first table entry and 140 its size field. 130 is not a
    // multiple of four.
    Put32(misaligned, 136, 130);
    Bytes pastProfile = good;
    Put32(pastProfile, 140, 1 << 20);
    Bytes tiny = good;
    // A tag starts with 8 bytes of type signature and reserved space, so 7 cannot be valid.
    Put32(tiny, 140, 7);
    // The header claims more bytes than there are: the tags are checked
    // against what is really there.
    Bytes claimsMore = good;
    Put32(claimsMore, 0, 1 << 20);
    // 65536 lies inside the claimed size of 1 MiB but beyond the bytes actually there.
    Put32(claimsMore, 136, 1 << 16);
    Bytes shortTable = MakeProfile({});
    // Three entries would need 168 bytes; the profile ends at 132.
    Put32(shortTable, 128, 3);

    const struct
    {
        const char* what;
        Bytes bytes;
        int rc;
    } cases[] = {
        {"127 bytes", Bytes(good.begin(), good.begin() + 127), kIccNotAProfile},
        {"no acsp", noSignature, kIccNotAProfile},
        {"5001 tags", tooManyTags, kIccDamaged},
        {"no tags", MakeProfile({}), 0},
        {"offset 130", misaligned, kIccDamaged},
        {"size past the end", pastProfile, kIccDamaged},
        {"tag under 8 bytes", tiny, kIccDamaged},
        {"offset past the bytes there", claimsMore, kIccDamaged},
        {"table past the bytes there", shortTable, kIccDamaged},
        {"one good tag", good, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(c.bytes).rc, c.rc) << c.what;
}

TEST(IccProfile, WantedTagsOverTheLimitAreDamagedSkippedOnesAreNot)
{
    Bytes big = MakeProfile({{IccSig("desc"), DescTag("x")}, {IccSig("rXYZ"), Bytes(0x80000)}});
    Put32(big, 140 + 12, 0x80000);
    EXPECT_EQ(Describe(big).rc, 0); // the description reader skips 'rXYZ'

    // Takes every tag, unlike the description reader. Returning 0 lets the reading go on, so the
    // error must come from the reader's own size limit and not from the visitor.
    struct WantAll : IccVisitor
    {
        int OnHeader(const IccHeader&) override { return 0; }
        int OnTag(std::uint32_t, const void*, unsigned) override { return 0; }
    } all;
    IccMemoryReader source(big.data(), big.size());
    EXPECT_EQ(ReadIccProfile(source, all), kIccDamaged);
}

TEST(IccProfile, DescriptionTexts)
{
    // The first tag has no ASCII part, so its text must come from the Unicode part and be
    // converted to UTF-8. The 'desc' and 'text' types are mixed because both have to be
    // understood.
    const Result r = Describe(MakeProfile({
        {IccSig("desc"), DescTag("", u"Caf\u00e9 RGB")},
        {IccSig("dmnd"), TextTag("Maker")},
        {IccSig("dmdd"), DescTag("Model 7")},
        {IccSig("cprt"), TextTag("No copyright")},
    }));
    EXPECT_EQ(r.rc, 1); // all four were seen
    EXPECT_EQ(r.description, "Caf\xc3\xa9 RGB");
    EXPECT_EQ(r.manufacturer, "Maker");
    EXPECT_EQ(r.model, "Model 7");
    EXPECT_EQ(r.copyright, "No copyright");

    // The first tag after all four were seen ends the reading.
    EXPECT_EQ(Describe(MakeProfile({{IccSig("desc"), DescTag("a")},
                                    {IccSig("dmnd"), DescTag("b")},
                                    {IccSig("dmdd"), DescTag("c")},
                                    {IccSig("cprt"), DescTag("d")},
                                    {IccSig("wtpt"), Bytes(20)}}))
                  .rc,
              1);

    // A damaged or unsupported text leaves its text empty; reading goes on.
    Bytes pastEnd = DescTag("Printer");
    // The ASCII count claims 200 bytes, but the whole tag has only 98.
    Put32(pastEnd, 8, 200);
    Bytes mluc(16, 0);
    Put32(mluc, 0, IccSig("mluc"));
    const Result damaged = Describe(MakeProfile(
        {{IccSig("desc"), pastEnd}, {IccSig("cprt"), mluc}, {IccSig("dmnd"), TextTag("M")}}));
    // Only three of the four tags are present, so the reader reaches the end with 0 instead of
    // stopping with 1.
    EXPECT_EQ(damaged.rc, 0);
    EXPECT_EQ(damaged.description, "");
    EXPECT_EQ(damaged.copyright, "");
    EXPECT_EQ(damaged.manufacturer, "M");
}

TEST(IccProfile, DescTagBounds)
{
    std::string text;
    const Bytes a = DescTag("a");
    Bytes hugeAscii = DescTag("x");
    // Adding the 12 bytes before the text and the 4 after it would wrap a 32-bit sum to 0, and a
    // careless bounds check would then pass.
    Put32(hugeAscii, 8, 0xFFFFFFF0u);
    Bytes noNul = DescTag("abc");
    // The text starts at byte 12, so the NUL of "abc" is at 15.
    noNul[11 + 4] = 'z';
    Bytes hugeUnicode = DescTag("", u"ab");
    // With an empty ASCII part the Unicode count is at 16. Doubling 2^31 for two-byte units wraps
    // to 0 in 32 bits.
    Put32(hugeUnicode, 16, 0x80000000u);
    Bytes wrapUnicode = DescTag("", u"ab");
    // Doubled, this gives 0xFFFFFFFE; adding the 20 bytes before the text would wrap to 18.
    Put32(wrapUnicode, 16, 0x7FFFFFFFu);
    // Without the 67 ScriptCode bytes: the shortest tag, count 0.
    Bytes minimal = DescTag("abc");
    minimal.resize(minimal.size() - 67);
    Bytes withScript = minimal;
    withScript[withScript.size() - 1] = 5; // count 5, no bytes for it

    // The 8-byte case ends before the ASCII count, and the 22-byte case just before the ScriptCode
    // part.
    const struct
    {
        const char* what;
        Bytes bytes;
        int rc;
    } cases[] = {
        {"8 bytes", Bytes(a.begin(), a.begin() + 8), kIccDamaged},
        {"22 bytes", Bytes(a.begin(), a.begin() + 22), kIccDamaged},
        {"ASCII count above the limit", hugeAscii, kIccDamaged},
        {"ASCII without NUL", noNul, kIccDamaged},
        {"Unicode count 2^31", hugeUnicode, kIccDamaged},
        {"Unicode count past the end", wrapUnicode, kIccDamaged},
        {"ScriptCode count past the end", withScript, kIccDamaged},
        {"minimal ScriptCode", minimal, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeIccText(c.bytes.data(), unsigned(c.bytes.size()), text), c.rc) << c.what;
}

TEST(IccProfile, ClassFilterAndProfilesMadeByLittleCms)
{
    const std::vector<std::uint32_t> printing = {IccSig("prtr"), IccSig("spac"), IccSig("mntr")};
    const Result scanner =
        Describe(MakeProfile({{IccSig("desc"), DescTag("S")}}, IccSig("scnr")), printing);
    // The class filter stops the reading with 1, the same code as when all texts were seen, so the
    // empty description is what tells the two apart.
    EXPECT_EQ(scanner.rc, 1);
    EXPECT_EQ(scanner.description, "");

    // A version 2 profile written by Little CMS, read from a file.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // Version 2 stores the description as a 'desc' text. Version 4 would use 'mluc', which this
    // reader leaves empty.
    cmsSetProfileVersion(srgb, 2.1);
    cmsUInt32Number size = 0;
    // The first call, without a buffer, only reports the size needed.
    ASSERT_TRUE(cmsSaveProfileToMem(srgb, nullptr, &size));
    Bytes bytes(size);
    ASSERT_TRUE(cmsSaveProfileToMem(srgb, bytes.data(), &size));
    cmsCloseProfile(srgb);
    const auto path = std::filesystem::temp_directory_path() / "velmor-icc-test-srgb.icc";
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), size);
    EXPECT_EQ(ReadProfileDescription(path.string(), printing), "sRGB built-in");
    // The sRGB profile has class 'mntr', so a filter for printers alone yields an empty text.
    EXPECT_EQ(ReadProfileDescription(path.string(), {IccSig("prtr")}), "");
    EXPECT_EQ(ReadProfileDescription((path.parent_path() / "velmor-no-such.icc").string()), "");

    IccFileReader file;
    ASSERT_TRUE(file.Open(path.string()));
    EXPECT_EQ(file.Size(), size);
    std::filesystem::remove(path);
    // The reader still has the file open from before; opening the removed path again must fail and
    // report the new error.
    EXPECT_FALSE(file.Open(path.string()));
    EXPECT_EQ(file.LastError(), ENOENT);
}

} // namespace
