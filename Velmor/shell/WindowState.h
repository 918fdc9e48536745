#pragma once
// The main window's state that the shell keeps across runs in the profile
// section "Window State": where the window was when it was last destroyed
// ("MainPlacement", a 44-byte placement record) and the mode it showed
// ("LastMode"). The main frame fills both when its window is destroyed and
// reads them when it is created; LoadWindowState and SaveWindowState move
// them between memory and the profile.
#include "platform/types.h"

#include <array>
#include <cstddef>
#include <cstdint>

constexpr const char* kWindowStateSection = "Window State";

// The placement record, stored as 44 little-endian bytes in this field order:
// length, flags, show command, minimised position, maximised position and the
// normal rectangle, all in screen pixels. A record whose length is 0 means no
// placement.
struct WindowPlacement
{
    static constexpr std::size_t kSize = 44;
    // The show commands the record may hold (the values of SW_*).
    static constexpr std::uint32_t kShowNormal = 1;
    static constexpr std::uint32_t kShowMinimized = 2;
    static constexpr std::uint32_t kShowMaximized = 3;

    std::uint32_t length = 0;
    std::uint32_t flags = 0;
    std::uint32_t showCmd = 0;
    Point ptMinPosition;
    Point ptMaxPosition;
    Rect rcNormalPosition;

    bool IsSet() const { return length != 0; }
    std::array<BYTE, kSize> ToBytes() const;
    static WindowPlacement FromBytes(const std::array<BYTE, kSize>& bytes);

    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// The last mode before any was stored.
constexpr std::int32_t kNoLastMode = -1;

// Reads "MainPlacement" (a value of any length but 44 bytes gives no
// placement) and "LastMode" (with the value in memory as its default; the
// value is not range-checked here).
void LoadWindowState();
// Writes "MainPlacement" always, "LastMode" only when a mode was stored.
void SaveWindowState();

const WindowPlacement& GetMainPlacement();
void SetMainPlacement(const WindowPlacement& placement);
std::int32_t GetLastMode();
void SetLastMode(std::int32_t mode);

// Back to the values of a fresh run: no placement, no last mode.
void ResetWindowState();
