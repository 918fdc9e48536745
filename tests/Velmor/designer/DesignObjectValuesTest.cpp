// The fill dialog's angle and opacity conversions and the named attributes
// of design objects.
#include "Velmor/designer/DesignObjectValues.h"

#include "engine/EngineObject.h"

#include <gtest/gtest.h>

#include <limits>

using namespace mzrImage;

namespace {

TEST(DesignObjectValues, AngleAndOpacityConversions)
{
    const struct
    {
        float turns;
        std::int32_t degrees;
    } angles[] = {
        {0.0f, 0},    {0.5f, -180}, {0.75f, -90},   {0.125f, 45},   {-0.125f, -45},
        {0.49f, 176}, {1.25f, 90},  {-0.75f, -270}, {0.4999f, 179}, {0.875f, -45},
    };
    for (const auto& a : angles)
        EXPECT_EQ(AngleFromTurns(a.turns), a.degrees) << a.turns;
    EXPECT_EQ(TurnsFromAngle(-90), 0.75f);
    EXPECT_EQ(TurnsFromAngle(-180), 0.5f);
    EXPECT_EQ(TurnsFromAngle(0), 0.0f);
    EXPECT_EQ(TurnsFromAngle(-45), 315 * 0.0027777778f);
    // Every angle and per cent the dialog shows comes back as itself, so OK without a
    // change keeps it.
    for (std::int32_t d = -180; d <= 179; ++d)
        EXPECT_EQ(AngleFromTurns(TurnsFromAngle(d)), d) << d;

    EXPECT_EQ(OpacityPercent(0.333f), 33);
    EXPECT_EQ(OpacityFromPercent(33), 33 * 0.01f);
    EXPECT_EQ(OpacityPercent(1.0f), 100);
    // (5 x 0.01 is a hair below 0.05, and must not read as 4.)
    for (std::int32_t p = 0; p <= 100; ++p)
        EXPECT_EQ(OpacityPercent(OpacityFromPercent(p)), p) << p;
}

TEST(DesignObjectValues, DamagedAnglesAndOpacitiesReadAsNumbersInRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(AngleFromTurns(nan), 0);
    EXPECT_EQ(AngleFromTurns(inf), 0);
    EXPECT_EQ(AngleFromTurns(-inf), 0);
    // 1e7 turns: 3.6e9 degrees, ten full turns past the 32-bit range.
    EXPECT_EQ(AngleFromTurns(1.0e7f), 0);
    const std::int32_t far = AngleFromTurns(3.0e30f);
    EXPECT_TRUE(far >= -180 && far <= 179) << far;

    EXPECT_EQ(OpacityPercent(nan), 100);
    EXPECT_EQ(OpacityPercent(1.0e30f), 1000000000);
    EXPECT_EQ(OpacityPercent(-inf), -1000000000);
}

TEST(DesignObjectValues, AttributesAreSetReadAndRemovedAndFailuresNameIImage)
{
    const ComPtr<IImage> fill = CreateObject<IImage>(CLSID_Fill);
    EXPECT_TRUE(GetImageAttribute(fill.get(), kColor1FieldAttribute).IsEmpty());
    SetImageAttribute(fill.get(), kColor1FieldAttribute, Variant::FromString("Colour:2"));
    const Variant value = GetImageAttribute(fill.get(), kColor1FieldAttribute);
    ASSERT_EQ(value.vt(), VT_BSTR);
    EXPECT_EQ(value.bstrVal().ToUtf8(), "Colour:2");
    RemoveImageAttribute(fill.get(), kColor1FieldAttribute);
    EXPECT_TRUE(GetImageAttribute(fill.get(), kColor1FieldAttribute).IsEmpty());

    ForcedResult failing(IImage::iid, IImage::MethodGetAttribute, E_FAIL);
    try {
        GetImageAttribute(fill.get(), kColor2FieldAttribute);
        ADD_FAILURE() << "no error";
    } catch (const ComError& e) {
        EXPECT_EQ(e.Error(), E_FAIL);
        EXPECT_EQ(e.Interface(), IImage::iid);
    }
}

} // namespace
