/*
 * Checks how the main placement and the last mode pass between memory and the "Window State"
 * profile section. Most tests write raw values to the section, call LoadWindowState, look at the
 * getters, then call SaveWindowState and read the section back. Both halves of the state outlive a
 * single test, so the fixture clears the profile and the memory together.
 */
#include "Velmor/shell/WindowState.h"

#include "platform/registry/Profile.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each test starts from an empty "Window State" section and a fresh run.
class WindowState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteProfileString(kWindowStateSection, nullptr, nullptr);
        // Clearing the profile is not enough: a load with nothing stored keeps the mode in memory,
        // so one test's mode would leak into the next.
        ResetWindowState();
    }
    void TearDown() override { SetUp(); }
};

WindowPlacement SamplePlacement()
{
    WindowPlacement p;
    p.length = WindowPlacement::kSize;
    p.flags = 2;
    p.showCmd = WindowPlacement::kShowMaximized;
    p.ptMinPosition = {-1, -1};
    p.ptMaxPosition = {-8, -30};
    p.rcNormalPosition = {100, 50, 1124, 818};
    return p;
}

std::vector<BYTE> StoredPlacement()
{
    std::vector<BYTE> bytes;
    GetProfileBinary(kWindowStateSection, "MainPlacement", bytes);
    return bytes;
}

// The odd default stands for "absent": it comes back only if nothing is stored, as no test here
// stores 12345.
bool HasLastMode()
{
    return GetProfileInt(kWindowStateSection, "LastMode", 12345) != 12345u;
}

} // namespace

TEST_F(WindowState, RecordLayoutIsLittleEndianInFieldOrder)
{
    const auto bytes = SamplePlacement().ToBytes();
    // Eleven fields of four bytes, low byte first, make the 44. So 1124, which is 0x464, is stored
    // as 0x64, 4, 0, 0, and -8 as 0xF8, 0xFF, 0xFF, 0xFF.
    const std::vector<BYTE> expected{
        44,   0,    0,    0,    2,    0,    0,    0,    3,    0,    0,    0,    0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF8, 0xFF, 0xFF, 0xFF, 0xE2, 0xFF, 0xFF, 0xFF, 100,  0,
        0,    0,    50,   0,    0,    0,    0x64, 4,    0,    0,    0x32, 3,    0,    0};
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.end()), expected);
    EXPECT_EQ(WindowPlacement::FromBytes(bytes), SamplePlacement());
}

TEST_F(WindowState, FreshProfileHasNoPlacementAndNoMode)
{
    LoadWindowState();
    EXPECT_FALSE(GetMainPlacement().IsSet());
    EXPECT_EQ(GetMainPlacement(), WindowPlacement());
    EXPECT_EQ(GetLastMode(), kNoLastMode);
}

TEST_F(WindowState, StoredValuesComeBackAndAreWrittenBackUnchanged)
{
    const auto bytes = SamplePlacement().ToBytes();
    WriteProfileBinary(kWindowStateSection, "MainPlacement", bytes.data(), UINT(bytes.size()));
    WriteProfileInt(kWindowStateSection, "LastMode", 4);

    LoadWindowState();
    EXPECT_EQ(GetMainPlacement(), SamplePlacement());
    EXPECT_EQ(GetLastMode(), 4);

    // With the section erased, what is read below can only come from the save.
    WriteProfileString(kWindowStateSection, nullptr, nullptr);
    SaveWindowState();
    EXPECT_EQ(StoredPlacement(), std::vector<BYTE>(bytes.begin(), bytes.end()));
    EXPECT_EQ(GetProfileInt(kWindowStateSection, "LastMode", 0), 4u);
}

TEST_F(WindowState, PlacementOfAnotherLengthIsNoneAndIsRewrittenWith44Bytes)
{
    SetMainPlacement(SamplePlacement()); // a placement in memory is dropped too
    for (std::size_t size : {std::size_t(0), std::size_t(40), std::size_t(45)}) {
        SCOPED_TRACE(size);
        const std::vector<BYTE> stored(size, 0x5A);
        WriteProfileBinary(kWindowStateSection, "MainPlacement", stored.data(), UINT(size));
        LoadWindowState();
        EXPECT_FALSE(GetMainPlacement().IsSet());
        EXPECT_EQ(GetMainPlacement(), WindowPlacement());
        SaveWindowState();
        // An unset placement is saved as 44 zero bytes, its length field included, so nothing of
        // the 0x5A filler survives.
        EXPECT_EQ(StoredPlacement(), std::vector<BYTE>(WindowPlacement::kSize, 0));
    }
}

TEST_F(WindowState, AbsentLastModeStaysAbsent)
{
    // With no mode known, the save must skip the value rather than store kNoLastMode.
    LoadWindowState();
    SaveWindowState();
    EXPECT_FALSE(HasLastMode());
    EXPECT_EQ(StoredPlacement().size(), WindowPlacement::kSize);
}

TEST_F(WindowState, LastModeIsReadWithTheValueInMemoryAsDefaultAndNotRangeChecked)
{
    SetLastMode(3);
    LoadWindowState(); // nothing stored: the mode in memory stays
    EXPECT_EQ(GetLastMode(), 3);

    WriteProfileInt(kWindowStateSection, "LastMode", 9);
    LoadWindowState();
    EXPECT_EQ(GetLastMode(), 9);

    // A stored -1 reads as kNoLastMode, so the save skips it and the old value stays.
    WriteProfileInt(kWindowStateSection, "LastMode", -1);
    LoadWindowState();
    EXPECT_EQ(GetLastMode(), kNoLastMode);
    SaveWindowState();
    EXPECT_EQ(GetProfileInt(kWindowStateSection, "LastMode", 7), UINT(-1)); // left as stored
}
