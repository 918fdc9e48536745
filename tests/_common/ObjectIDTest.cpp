/*
 * Checks the order of identifiers held as text: the signed number at the start decides first, and
 * the bytes of the whole text settle a tie. A text without leading digits counts as 0.
 */
#include "ObjectID.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

TEST(ObjectID, OrderByLeadingNumberThenBytes)
{
    struct Case
    {
        const char* a;
        const char* b;
    } before[] = {
        {"9", "10"}, {"2A", "10A"}, {"A", "B"},         {"", "A"},           {"", "0"},
        {"02", "2"}, {"-1X", ""},   {"-1X", "A"},       {"-2", "-1"},        {" 7", "8"},
        {"+3", "4"}, {"1", "1A"},   {"A\xC3", "A\xE9"}, {"4294967297", "2"}, // wraps to 1
    };
    for (const auto& c : before) {
        EXPECT_TRUE(CObjectID(c.a) < CObjectID(c.b)) << c.a << " < " << c.b;
        // Both directions are tried, so two identifiers that came out level would fail here.
        EXPECT_FALSE(CObjectID(c.b) < CObjectID(c.a)) << c.b << " < " << c.a;
    }
    for (const char* t : {"", "2", "02", "A", "-1X"})
        EXPECT_FALSE(CObjectID(t) < CObjectID(t)) << t;
}

TEST(ObjectID, LeadingNumberWrapsLikeThirtyTwoBits)
{
    EXPECT_EQ(CObjectID::LeadingNumber(""), 0);
    EXPECT_EQ(CObjectID::LeadingNumber("ABC12"), 0);
    EXPECT_EQ(CObjectID::LeadingNumber("\t -42Z"), -42);
    EXPECT_EQ(CObjectID::LeadingNumber("2147483647"), 2147483647);
    // 2^31 wraps to the lowest int, spelled as a subtraction because 2147483648 does not fit an
    // int literal.
    EXPECT_EQ(CObjectID::LeadingNumber("2147483648"), -2147483647 - 1);
    EXPECT_EQ(CObjectID::LeadingNumber("4294967296"), 0);
    // A 25-character identifier made of digits: the value modulo 2^32.
    EXPECT_EQ(CObjectID::LeadingNumber("1234567890123456789012345"), 1038278521);
}

TEST(ObjectID, SortsMixedIdentifiers)
{
    std::vector<std::string> ids = {"10", "B", "2", "02", "", "1A", "-1X", "9", "A"};
    std::sort(ids.begin(), ids.end(), ObjectIDLess());
    // The numbers run -1, 0, 0, 0, 1, 2, 2, 9, 10; "02" precedes "2" because '0' is the lower
    // byte.
    EXPECT_EQ(ids, (std::vector<std::string>{"-1X", "", "A", "B", "1A", "02", "2", "9", "10"}));
}
