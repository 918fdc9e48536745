/*
 * Checks the basic COM value types: a GUID's text and byte forms, HRESULT constants with the names
 * looked up for them, and the rectangle and colour helpers. The tests share no state and compare
 * against literal values, so a changed constant, byte order or edge rule shows up here.
 */
#include "platform/types.h"
#include "platform/com/Unknown.h"

#include <gtest/gtest.h>

TEST(Guid, TextRoundTrip)
{
    constexpr GUID g = Guid("{12B65E10-171C-11D3-BD0F-0080C8E4AFC3}");
    EXPECT_EQ(g.ToString(), "{12B65E10-171C-11D3-BD0F-0080C8E4AFC3}");
    EXPECT_EQ(GUID::FromString("12b65e10-171c-11d3-bd0f-0080c8e4afc3"), g);
    // The last group is one hex digit short, so the parse gives an empty optional and no partial
    // GUID.
    EXPECT_FALSE(GUID::FromString("{12B65E10-171C-11D3-BD0F-0080C8E4AFC}").has_value());
    // The first field is stored low byte first: 12B65E10 puts 10 at index 0 and 12 at index 3. The
    // second field, 171C, then starts at index 4 with 1C.
    auto bytes = g.ToBytes();
    EXPECT_EQ(bytes[0], 0x10);
    EXPECT_EQ(bytes[3], 0x12);
    EXPECT_EQ(bytes[4], 0x1C);
    EXPECT_EQ(GUID::FromBytes(bytes.data()), g);
    EXPECT_NE(GUID::Create(), GUID::Create());
}

TEST(HResult, ValuesAndNames)
{
    struct Case
    {
        HRESULT hr;
        std::uint32_t value;
        const char* name;
    } cases[] = {
        {E_INVALIDARG, 0x80070057, "E_INVALIDARG"},
        {E_FAIL, 0x80004005, "E_FAIL"},
        {E_NOINTERFACE, 0x80004002, "E_NOINTERFACE"},
        {E_UNEXPECTED, 0x8000FFFF, "E_UNEXPECTED"},
        {E_OUTOFMEMORY, 0x8007000E, "E_OUTOFMEMORY"},
        {E_POINTER, 0x80004003, "E_POINTER"},
        {E_HANDLE, 0x80070006, "E_HANDLE"},
        {STG_E_FILENOTFOUND, 0x80030002, "STG_E_FILENOTFOUND"},
        {STG_E_LOCKVIOLATION, 0x80030021, "STG_E_LOCKVIOLATION"},
        {STG_E_DOCFILECORRUPT, 0x80030109, "STG_E_DOCFILECORRUPT"},
        {DISP_E_OVERFLOW, 0x8002000A, "DISP_E_OVERFLOW"},
        {DISP_E_TYPEMISMATCH, 0x80020005, "DISP_E_TYPEMISMATCH"},
        {E_CANNOT_CREATE_FILE, 0x80080200, "E_CANNOT_CREATE_FILE"},
        {E_CANNOT_OPEN_FILE, 0x80080201, "E_CANNOT_OPEN_FILE"},
        {E_FILE_INVALID, 0x80080203, "E_FILE_INVALID"},
        {E_CANNOT_CREATE_BITMAP, 0x80080205, "E_CANNOT_CREATE_BITMAP"},
        {E_CANNOT_FIND_IMAGE_FILE, 0x80080210, "E_CANNOT_FIND_IMAGE_FILE"},
        {E_CANNOT_OPEN_IMAGE_FILE, 0x80080211, "E_CANNOT_OPEN_IMAGE_FILE"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::uint32_t(c.hr), c.value) << c.name;
        EXPECT_STREQ(HResultName(c.hr), c.name);
    }
    // This code lies between the named 0x80080201 and 0x80080203 but has no name, which is
    // reported as null.
    EXPECT_EQ(HResultName(MakeHResult(0x80080202)), nullptr);
}

TEST(RectTest, ExcludesRightAndBottom)
{
    Rect r{10, 20, 30, 60};
    EXPECT_EQ(r.Width(), 20);
    EXPECT_EQ(r.Height(), 40);
    EXPECT_TRUE(r.PtInRect({10, 20}));
    EXPECT_FALSE(r.PtInRect({30, 20}));
    EXPECT_FALSE(r.PtInRect({10, 60}));
    Rect i;
    // The two rectangles meet only at x = 30, which r excludes, so the intersection is empty and
    // the target ends up null.
    EXPECT_FALSE(i.IntersectRect(r, Rect{30, 20, 40, 60}));
    EXPECT_TRUE(i.IsRectNull());
    EXPECT_EQ(RGB(1, 2, 3), 0x00030201u);
}
