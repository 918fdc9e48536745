/*
 * Checks SafeArray, an array with a count and a lower bound for each dimension: index arithmetic
 * and storage order, object elements and copies, locking, and refusal of bad types and sizes.
 * Member calls report failure as an HRESULT, while the constructor throws ComError. Locks are
 * counted, and Redim and Destroy succeed only once the count is back at zero.
 */
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"

#include <gtest/gtest.h>

TEST(SafeArray, BoundsAndFirstDimensionFastest)
{
    // Two by three, dimension 1 from -1, dimension 2 from 5.
    SafeArray a(VT_I4, {{2, -1}, {3, 5}});
    EXPECT_EQ(a.GetDim(), 2u);
    EXPECT_EQ(a.GetElemsize(), 4u);
    EXPECT_EQ(a.ElementCount(), 6u);
    LONG lo = 0, hi = 0;
    ASSERT_EQ(a.GetLBound(1, &lo), S_OK);
    ASSERT_EQ(a.GetUBound(1, &hi), S_OK);
    // The upper bound is the lower bound plus the count minus one: -1 + 2 - 1 = 0 here, and 5 + 3
    // - 1 = 7 for dimension 2.
    EXPECT_EQ(std::pair(lo, hi), std::pair(-1, 0));
    ASSERT_EQ(a.GetLBound(2, &lo), S_OK);
    ASSERT_EQ(a.GetUBound(2, &hi), S_OK);
    EXPECT_EQ(std::pair(lo, hi), std::pair(5, 7));
    // Dimensions are numbered from 1, so 0 and 3 both fall outside a two-dimensional array.
    EXPECT_EQ(a.GetLBound(0, &lo), DISP_E_BADINDEX);
    EXPECT_EQ(a.GetUBound(3, &hi), DISP_E_BADINDEX);

    for (LONG j = 5; j <= 7; ++j)
        for (LONG i = -1; i <= 0; ++i) {
            // The value encodes its own place, so swapped indices would show: (0, 7) gets 10 * 2 +
            // 1 = 21.
            const std::int32_t value = 10 * (j - 5) + (i + 1);
            ASSERT_EQ(a.PutElement({i, j}, &value), S_OK);
        }
    // Storage order: (−1,5) (0,5) (−1,6) (0,6) (−1,7) (0,7), little-endian.
    const std::uint8_t expected[] = {0,  0, 0, 0, 1,  0, 0, 0, 10, 0, 0, 0,
                                     11, 0, 0, 0, 20, 0, 0, 0, 21, 0, 0, 0};
    ASSERT_EQ(a.Data().size(), sizeof expected);
    EXPECT_TRUE(std::equal(a.Data().begin(), a.Data().end(), expected));
    std::size_t pos = 0;
    // Offset 1 in the first dimension plus offset 1 in the second times the first one's count of 2
    // gives 3.
    ASSERT_EQ(a.PositionOf({0, 6}, &pos), S_OK);
    EXPECT_EQ(pos, 3u);

    std::int32_t out = 0;
    ASSERT_EQ(a.GetElement({0, 7}, &out), S_OK);
    EXPECT_EQ(out, 21);
    // Above and below each dimension's bounds, then one index too few and one too many.
    const std::vector<LONG> badIndices[] = {{1, 5}, {-2, 5}, {0, 8}, {0, 4}, {0}, {0, 5, 1}};
    for (const auto& bad : badIndices) {
        EXPECT_EQ(a.GetElement(bad, &out), DISP_E_BADINDEX);
        EXPECT_EQ(a.PutElement(bad, &out), DISP_E_BADINDEX);
    }
}

TEST(SafeArray, ObjectElementsAndDeepCopies)
{
    SafeArray v(VT_VARIANT, {{2, 0}});
    const Variant text = Variant::FromString("ab");
    ASSERT_EQ(v.PutElement({1}, &text), S_OK);
    Variant out;
    ASSERT_EQ(v.GetElement({1}, &out), S_OK);
    EXPECT_EQ(out.bstrVal().Text(), u"ab");
    EXPECT_TRUE(v.VariantAt(0).IsEmpty());
    // Variants are held as objects and not in the raw bytes, so Data() is empty even after a
    // store.
    EXPECT_TRUE(v.Data().empty());

    SafeArray s = SafeArray::Vector(VT_BSTR, 0, 2);
    EXPECT_TRUE(s.BstrAt(0).IsNull()); // created as null strings
    const Bstr b(u"x");
    ASSERT_EQ(s.PutElement({0}, &b), S_OK);
    SafeArray copy = s;
    // Copying the array copies its strings, so a change in the copy must not reach s.
    copy.BstrAt(0) = Bstr(u"y");
    EXPECT_EQ(s.BstrAt(0).Text(), u"x");
}

TEST(SafeArray, LockBlocksDestroyAndRedim)
{
    SafeArray a(VT_I2, {{2, 0}, {2, 0}});
    const std::int16_t seven = 7;
    ASSERT_EQ(a.PutElement({1, 1}, &seven), S_OK);
    void* data = nullptr;
    ASSERT_EQ(a.AccessData(&data), S_OK);
    EXPECT_EQ(static_cast<std::int16_t*>(data)[3], 7); // (1, 1) is the fourth
    ASSERT_EQ(a.Lock(), S_OK);
    // AccessData takes a lock as Lock does. After one Unlock the other is still held, so Redim
    // stays refused until UnaccessData.
    EXPECT_EQ(a.LockCount(), 2u);
    EXPECT_EQ(a.Destroy(), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(a.Redim({3, 0}), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(a.Unlock(), S_OK);
    EXPECT_EQ(a.Redim({3, 0}), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(a.UnaccessData(), S_OK);
    EXPECT_EQ(a.Unlock(), E_UNEXPECTED);

    // Redim changes the last dimension and keeps the elements in place.
    ASSERT_EQ(a.Redim({3, 0}), S_OK);
    EXPECT_EQ(a.ElementCount(), 6u);
    std::int16_t out = 0;
    ASSERT_EQ(a.GetElement({1, 1}, &out), S_OK);
    EXPECT_EQ(out, 7);
    // (1, 2) belongs to the added column, whose elements start as zero.
    ASSERT_EQ(a.GetElement({1, 2}, &out), S_OK);
    EXPECT_EQ(out, 0);

    ASSERT_EQ(a.Destroy(), S_OK);
    EXPECT_EQ(a.GetDim(), 0u);
    EXPECT_EQ(a.ElementCount(), 0u);
}

TEST(SafeArray, RefusesBadTypesAndSizes)
{
    // The two size failures both need 2^32 bytes, one more than 32 bits can count: 0x40000000
    // elements of 4 bytes, and 65536 times 65536 single bytes.
    struct Case
    {
        VARTYPE vt;
        std::vector<SAFEARRAYBOUND> bounds;
        HRESULT hr;
    } cases[] = {
        {VT_EMPTY, {{1, 0}}, DISP_E_BADVARTYPE},
        {VT_NULL, {{1, 0}}, DISP_E_BADVARTYPE},
        {VT_LPSTR, {{1, 0}}, DISP_E_BADVARTYPE},
        {VT_I4, {}, E_INVALIDARG},
        {VT_I4, {{0x40000000, 0}}, E_OUTOFMEMORY},
        {VT_UI1, {{0x10000, 0}, {0x10000, 0}}, E_OUTOFMEMORY},
    };
    for (const auto& c : cases) {
        try {
            SafeArray a(c.vt, c.bounds);
            ADD_FAILURE() << "created vt " << c.vt;
        } catch (const ComError& e) {
            EXPECT_EQ(e.Error(), c.hr) << "vt " << c.vt;
        }
    }
    // A zero count makes the whole product zero, so the huge second dimension causes no overflow.
    EXPECT_EQ(SafeArray(VT_UI1, {{0, 0}, {0xFFFFFFFF, 0}}).ElementCount(), 0u);
}
