/*
 * Checks when two tag sets count as equal and how a set is stored. Sets are written to bytes and
 * read back, and damaged bytes must fail with a message that names the place of the failure.
 */
#include "Velmor/subjects/DetailsTags.h"

#include "SubjectsTestSupport.h"

#include <gtest/gtest.h>

using namespace subjectstest;

TEST(DetailsTagsTest, TextsCountOnlyWhereTheFlagIsClear)
{
    DetailTagSet a, b;
    a.tags[2] = {1, "one"};
    b.tags[2] = {1, "other"};
    EXPECT_TRUE(a.IsEqual(b));
    // With both flags at 1 the differing texts were ignored; from here on both are 0 and the texts
    // decide.
    a.tags[2].useDefault = 0;
    b.tags[2].useDefault = 0;
    EXPECT_FALSE(a.IsEqual(b));
    b.tags[2].text = "one";
    EXPECT_TRUE(a.IsEqual(b));
    b.tags[3].useDefault = 1;
    EXPECT_FALSE(a.IsEqual(b));
}

TEST(DetailsTagsTest, StoredForm)
{
    const Bytes empty = Written([](mzr::Archive& ar) { WriteDetailTagSet(ar, DetailTagSet()); });
    // Two version bytes for the set, then for each of four tags two version bytes, the flag and
    // the text's length: 2 + 4 * 4 = 18 bytes.
    EXPECT_EQ(empty, (Bytes{0x00, 0x01, 0x00, 0x01, 0, 0, 0x00, 0x01, 0, 0, 0x00, 0x01, 0, 0, 0x00,
                            0x01, 0, 0}));

    DetailTagSet set;
    set.tags[1] = {0, "@<Lastname>, @<Firstname>"};
    set.tags[3] = {2, "x"};
    DetailTagSet back;
    const Bytes stored = Written([&](mzr::Archive& ar) { WriteDetailTagSet(ar, set); });
    EXPECT_EQ(ReadBack(stored, [&](mzr::Archive& ar) { ReadDetailTagSet(ar, back); }), 0u);
    EXPECT_EQ(back.tags[1].text, set.tags[1].text);
    EXPECT_EQ(back.tags[3].useDefault, 2);

    auto read = [&](const Bytes& b) {
        return Failure([&] { ReadBack(b, [&](mzr::Archive& ar) { ReadDetailTagSet(ar, back); }); });
    };
    EXPECT_EQ(read({0x00, 0x02}), "archive 7 DetailsTags(60)");
    EXPECT_EQ(read({0x00, 0x01, 0x00, 0x01, 0, 1, 'a', 0x00, 0x03}), "archive 7 DetailsTags(43)");
    EXPECT_EQ(back.tags[0].text, "a"); // kept from before the failure
    EXPECT_EQ(read({0x00, 0x01, 0x00, 0x01}), "archive 3");
}
