/*
 * Checks that a frame passes through a Variant as its raw 48 bytes and comes back equal, and that
 * values of another shape are turned down without touching the output frame.
 */
#include "engine/FrameVariant.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace mzrImage;

TEST(FrameVariantTest, FrameTravelsAsAByteArrayOf48Elements)
{
    const TMzrFrame frame(UnitTwip, 1440, -720, 2880, 100.5, 0.75);
    const Variant v = FrameToVariant(frame);
    // 0x2010 is VT_ARRAY (0x2000) combined with VT_I1 (0x10), an array of signed bytes.
    EXPECT_EQ(v.vt(), 0x2010);
    const SafeArray* array = v.Array();
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->GetDim(), 1u);
    EXPECT_EQ(array->Bounds()[0], (SAFEARRAYBOUND{48, 0}));
    ASSERT_EQ(array->Data().size(), 48u);
    EXPECT_EQ(std::memcmp(array->Data().data(), &frame, 48), 0);

    TMzrFrame back;
    EXPECT_TRUE(FrameFromVariant(v, back));
    EXPECT_EQ(back, frame);

    Variant copy = v;
    TMzrFrame byRef;
    // A Variant that refers to the array by reference must be read just like one that holds it.
    EXPECT_TRUE(FrameFromVariant(Variant::ByRef(copy.parray()), byRef));
    EXPECT_EQ(byRef, frame);
}

TEST(FrameVariantTest, OtherValuesAreNoFrames)
{
    const TMzrFrame untouched(UnitInch, 1, 2, 3, 4, 0);
    // The arrays each miss on one point: 47 elements, unsigned bytes, or two dimensions of 24 x 2
    // that still hold 48 bytes.
    const Variant values[] = {
        Variant(),
        Variant(std::int32_t(48)),
        Variant::FromArray(SafeArray::Vector(VT_I1, 0, 47)),
        Variant::FromArray(SafeArray::Vector(VT_UI1, 0, 48)),
        Variant::FromArray(SafeArray(VT_I1, {SAFEARRAYBOUND{24, 0}, SAFEARRAYBOUND{2, 0}})),
    };
    for (const Variant& v : values) {
        TMzrFrame frame = untouched;
        EXPECT_FALSE(FrameFromVariant(v, frame)) << v.vt();
        EXPECT_EQ(frame, untouched);
    }
}
