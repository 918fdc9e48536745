/*
 * Checks the block that carries a source identifier and a list of item identifiers. It holds two
 * version bytes, the source, a four-byte count, and for each item two version bytes and its text.
 * Blocks are compared byte by byte and read back, and damaged ones must raise the right error
 * after the good identifiers have been handed over.
 */
#include "Velmor/subjects/ItemIdTransfer.h"

#include "Archive.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
using mzr::TArchiveException;

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes Text(std::size_t length, char c)
{
    return Bytes(length, std::uint8_t(c));
}

} // namespace

// The whole block byte by byte, with each length prefix at its boundary.
TEST(ItemIdTransferTest, WritesTheExactBlock)
{
    struct Case
    {
        const char* name;
        std::string source;
        std::vector<std::string> ids;
        Bytes expected;
    };
    const Case cases[] = {
        {"empty source, no items", "", {}, {0x00, 0x01, 0x00, 0, 0, 0, 0}},
        {"folder and two subjects", "F1", {"S1", "S22"}, {0x00, 0x01, 0x02, 'F',  '1',  2,   0,
                                                          0,    0,    0x00, 0x01, 0x02, 'S', '1',
                                                          0x00, 0x01, 0x03, 'S',  '2',  '2'}},
        {"254 characters take one byte",
         "",
         {std::string(254, 'a')},
         Concat({{0x00, 0x01, 0x00, 1, 0, 0, 0, 0x00, 0x01, 0xFE}, Text(254, 'a')})},
        {"255 characters take 0xFF and a word",
         "",
         {std::string(255, 'b')},
         Concat({{0x00, 0x01, 0x00, 1, 0, 0, 0, 0x00, 0x01, 0xFF, 0xFF, 0x00}, Text(255, 'b')})},
        {"0xFFFE characters take 0xFF, 0xFFFF and a double word",
         std::string(0xFFFE, 'c'),
         {},
         Concat({{0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00},
                 Text(0xFFFE, 'c'),
                 {0, 0, 0, 0}})},
    };
    // The length prefix grows with the text: one byte up to 254, then 0xFF and a word, then 0xFF,
    // 0xFFFF and a double word. The last form starts at 0xFFFE already, because 0xFF followed by
    // that word marks a wide text.
    for (const Case& c : cases) {
        const Bytes block = WriteItemIdTransfer(c.source, c.ids);
        EXPECT_EQ(block, c.expected) << c.name;
        const ItemIdTransfer back = ReadItemIdTransfer(block.data(), block.size());
        EXPECT_EQ(back.source, c.source) << c.name;
        EXPECT_EQ(back.ids, c.ids) << c.name;
    }
}

// Damaged blocks raise the archive's errors; the identifiers before the
// fault have been handed on, nothing after it.
TEST(ItemIdTransferTest, DamagedBlocksThrowAfterTheGoodIdentifiers)
{
    // The layout is 00 01, 01 'F', the count in bytes 4 to 7, 00 01 01 'A' in bytes 8 to 11 and 00
    // 01 01 'B' in bytes 12 to 15. Index 13 below is thus in the second item.
    const Bytes good = WriteItemIdTransfer("F", {"A", "B"});
    struct Case
    {
        const char* name;
        Bytes block;
        std::int32_t kind;
        std::vector<std::string> before;
    };
    Bytes badVersion = good;
    badVersion[13] = 0x02; // the second identifier's major version
    Bytes hugeCount = WriteItemIdTransfer("", {"A"});
    // Bytes 3 to 6 are the count, after two version bytes and the empty source's length. It now
    // reads 0xFFFFFFFF with one item present, so "A" is delivered before the data runs out.
    hugeCount[3] = hugeCount[4] = hugeCount[5] = hugeCount[6] = 0xFF;
    const Case cases[] = {
        {"empty", {}, TArchiveException::EndOfFile, {}},
        {"source version 2", {0x00, 0x02, 0x00, 0, 0, 0, 0}, TArchiveException::BadSchema, {}},
        {"cut in the second identifier",
         Bytes(good.begin(), good.end() - 1),
         TArchiveException::EndOfFile,
         {"A"}},
        {"second identifier version 2", badVersion, TArchiveException::BadSchema, {"A"}},
        {"count beyond the block", hugeCount, TArchiveException::EndOfFile, {"A"}},
        {"text longer than the block",
         {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'x'},
         TArchiveException::EndOfFile,
         {}},
    };
    for (const Case& c : cases) {
        // Declared outside the try block so that the identifiers received before the exception can
        // still be checked after it.
        std::vector<std::string> seen;
        try {
            // The first callback gets the source and answers true to go on; the second gets each
            // identifier as soon as it is read.
            ReadItemIdTransfer(
                c.block.data(), c.block.size(), [](const std::string&) { return true; },
                [&](const std::string& id) { seen.push_back(id); });
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const TArchiveException& e) {
            EXPECT_EQ(e.GetKind(), c.kind) << c.name << ": " << e.what();
        }
        EXPECT_EQ(seen, c.before) << c.name;
    }
}

TEST(ItemIdTransferTest, SourceAnswerCanStopBeforeTheIdentifiers)
{
    const Bytes block = WriteItemIdTransfer("F", {"A"});
    int ids = 0;
    // The answer is false for "F", so the reader must return without an error and without handing
    // over "A".
    ReadItemIdTransfer(
        block.data(), block.size(), [](const std::string& source) { return source != "F"; },
        [&](const std::string&) { ++ids; });
    EXPECT_EQ(ids, 0);
}

// The archive's wide-text form of a string is read as well.
TEST(ItemIdTransferTest, ReadsWideTextIdentifiers)
{
    // After the version, FF FE FF marks a wide text, 02 is its length in units rather than bytes,
    // and "F1" follows with two bytes a unit. The item "S" uses the narrow form, so one block may
    // mix both.
    const Bytes block = {0x00, 0x01, 0xFF, 0xFE, 0xFF, 0x02, 'F',  0,    '1',
                         0,    1,    0,    0,    0,    0x00, 0x01, 0x01, 'S'};
    const ItemIdTransfer back = ReadItemIdTransfer(block.data(), block.size());
    EXPECT_EQ(back.source, "F1");
    EXPECT_EQ(back.ids, std::vector<std::string>{"S"});
}
