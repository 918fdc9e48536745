/*
 * Holds the main window's placement and last mode in two globals and moves them to and from the
 * profile. Loading and saving are separate from the getters and setters, so a changed value
 * reaches the profile only at the next SaveWindowState. The placement passes through a fixed byte
 * record, whose writer and reader must keep the same field order.
 */
#include "Velmor/shell/WindowState.h"

#include "platform/registry/Profile.h"

#include <QtEndian>

#include <algorithm>
#include <vector>

namespace {

WindowPlacement g_MainPlacement;
std::int32_t g_LastMode = kNoLastMode;

// The record's fields are 32-bit little-endian numbers, one after another.
void PutU32(BYTE*& out, std::uint32_t value)
{
    // Advancing the caller's pointer by 4 lets successive calls lay the fields end to end.
    qToLittleEndian(value, out);
    out += 4;
}

std::uint32_t GetU32(const BYTE*& in)
{
    const std::uint32_t value = qFromLittleEndian<std::uint32_t>(in);
    in += 4;
    return value;
}

std::int32_t GetI32(const BYTE*& in)
{
    // Negative coordinates survive the unsigned trip: -8 is stored as F8 FF FF FF and reads back
    // as -8.
    return std::int32_t(GetU32(in));
}

} // namespace

std::array<BYTE, WindowPlacement::kSize> WindowPlacement::ToBytes() const
{
    // Three unsigned fields and eight coordinates of 4 bytes each fill the 44 bytes exactly;
    // another field would need a larger kSize.
    std::array<BYTE, kSize> bytes{};
    BYTE* out = bytes.data();
    PutU32(out, length);
    PutU32(out, flags);
    PutU32(out, showCmd);
    for (std::int32_t v :
         {ptMinPosition.x, ptMinPosition.y, ptMaxPosition.x, ptMaxPosition.y, rcNormalPosition.left,
          rcNormalPosition.top, rcNormalPosition.right, rcNormalPosition.bottom})
        PutU32(out, std::uint32_t(v));
    return bytes;
}

WindowPlacement WindowPlacement::FromBytes(const std::array<BYTE, kSize>& bytes)
{
    const BYTE* in = bytes.data();
    WindowPlacement p;
    p.length = GetU32(in);
    p.flags = GetU32(in);
    p.showCmd = GetU32(in);
    p.ptMinPosition.x = GetI32(in);
    p.ptMinPosition.y = GetI32(in);
    p.ptMaxPosition.x = GetI32(in);
    p.ptMaxPosition.y = GetI32(in);
    p.rcNormalPosition.left = GetI32(in);
    p.rcNormalPosition.top = GetI32(in);
    p.rcNormalPosition.right = GetI32(in);
    p.rcNormalPosition.bottom = GetI32(in);
    return p;
}

void LoadWindowState()
{
    std::vector<BYTE> bytes;
    // The size is checked before the copy, since a longer value would overrun the fixed array.
    if (GetProfileBinary(kWindowStateSection, "MainPlacement", bytes) &&
        bytes.size() == WindowPlacement::kSize) {
        std::array<BYTE, WindowPlacement::kSize> record{};
        std::copy(bytes.begin(), bytes.end(), record.begin());
        g_MainPlacement = WindowPlacement::FromBytes(record);
    } else {
        g_MainPlacement = WindowPlacement();
    }
    g_LastMode = std::int32_t(GetProfileInt(kWindowStateSection, "LastMode", g_LastMode));
}

void SaveWindowState()
{
    const auto bytes = g_MainPlacement.ToBytes();
    WriteProfileBinary(kWindowStateSection, "MainPlacement", bytes.data(), UINT(bytes.size()));
    // With no mode set, nothing is written, so a stored mode is not replaced by -1.
    if (g_LastMode != kNoLastMode)
        WriteProfileInt(kWindowStateSection, "LastMode", g_LastMode);
}

const WindowPlacement& GetMainPlacement()
{
    return g_MainPlacement;
}

void SetMainPlacement(const WindowPlacement& placement)
{
    g_MainPlacement = placement;
}

std::int32_t GetLastMode()
{
    return g_LastMode;
}

void SetLastMode(std::int32_t mode)
{
    g_LastMode = mode;
}

void ResetWindowState()
{
    g_MainPlacement = WindowPlacement();
    g_LastMode = kNoLastMode;
}
