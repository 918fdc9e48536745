/*
 * Checks how a GUID becomes a 25-character identifier of digits and capital letters, first with
 * fixed vectors and then with a thousand newly made identifiers.
 */
#include "Velmor/subjects/NewObjectId.h"

#include <gtest/gtest.h>

#include <set>

TEST(NewObjectIdTest, ConversionVectors)
{
    // The text is in base 36 with the lowest digit first: a first Data4 byte of 1 gives "1000...",
    // and 0x24, which is 36, carries into the second character as "0100...".
    struct Case
    {
        const char* guid;
        const char* text;
    } cases[] = {
        {"00000000-0000-0000-0000-000000000000", "0000000000000000000000000"},
        {"00000000-0000-0000-0100-000000000000", "1000000000000000000000000"},
        {"00000000-0000-0000-2400-000000000000", "0100000000000000000000000"},
        {"12345678-9ABC-DEF0-1122-334455667788", "960SKCDRHLINIKRKPRX2IDQ21"},
        {"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", "FW80ICYFWB0KSZKY3616DEO4F"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GuidToObjectIdString(MakeGuid(c.guid)), c.text) << c.guid;
}

TEST(NewObjectIdTest, WordsAreDigitsOfBase65520SoSomeValuesCollide)
{
    // Word 1 counts for 65520 rather than 65536, so 1 * 65520 + 0 equals the single low word
    // 0xFFF0 of b.
    GUID a; // W1 = 1, W0 = 0
    a.Data4[2] = 1;
    GUID b; // W0 = 65520
    b.Data4[0] = 0xF0;
    b.Data4[1] = 0xFF;
    EXPECT_EQ(GuidToObjectIdString(a), GuidToObjectIdString(b));
}

TEST(NewObjectIdTest, NewIdentifiersAre25DigitsAndLettersAndDistinct)
{
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string id = NewObjectIdString();
        ASSERT_EQ(id.size(), 25u);
        for (char c : id)
            ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000u);
}
