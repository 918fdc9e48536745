#pragma once
// The whole state of a key: the background colour, the inner and outer shells
// around it, the spill removal, the algorithm and the spill replacement, and
// the operations applied so far. It travels between calls as a settings text
// of our own (FormatKeySettings), which the imaging engine keys pixels from.
//
// Lengths in colour space are in thousandths of the full scale of a channel
// (the colour cube's side is 1000), so that the text holds whole numbers and
// reads back exactly.
#include "platform/types.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace keyer {

// The shells' radii are kept per direction from the background colour: a grid
// of elevations (angle from the grey axis, lighter to darker) by azimuths
// (hue of the difference), read with bilinear interpolation.
constexpr int ShellElevations = 8;
constexpr int ShellAzimuths = 16;
constexpr int ShellBins = ShellElevations * ShellAzimuths;

// The spill replacement modes, as GetSpillReplaceMode answers them.
enum SpillReplace : std::int32_t
{
    SpillComplement = 0,
    SpillSolid = 1,
    SpillDefocus = 2,
};

// The algorithms: shells with the background taken out of edge colours,
// shells keeping the pixels' own colours, and a colour-difference key.
enum Algorithm : std::int32_t
{
    AlgorithmShells = 0,
    AlgorithmShellsFast = 1,
    AlgorithmDifference = 2,
};

constexpr std::int32_t SpillGainDefault = 200;
constexpr std::int32_t SpillGainMax = 300;
constexpr std::int32_t RadiusMax = 2000;
// How many of the latest operation codes the state remembers.
constexpr std::size_t RememberedOperations = 64;

struct KeySettings
{
    std::int32_t algorithm = AlgorithmShells;
    // A fresh state has no background colour and keys nothing.
    bool hasBackground = false;
    std::array<std::int32_t, 3> background{}; // red, green, blue, 0..1000
    std::array<std::int32_t, ShellBins> inner{};
    std::array<std::int32_t, ShellBins> outer{};
    // Per direction, how much of the spill is removed: 100 takes the key
    // channel down to the larger other channel, 200 down to their mean.
    std::array<std::int32_t, ShellBins> spill{};
    std::int32_t spillMode = SpillComplement;
    // The solid replacement colour (COLORREF), -1 for none.
    std::int32_t spillColor = -1;
    // Operations applied (the chroma-key tool's codes), counted, with the
    // latest RememberedOperations of them in order.
    std::int64_t operationCount = 0;
    std::vector<std::int32_t> operations;

    KeySettings();
    void Remember(std::int32_t operation);
    friend bool operator==(const KeySettings&, const KeySettings&) = default;
};

// The settings text: "keyer 1" and one line per part, numbers in decimal.
std::string FormatKeySettings(const KeySettings& settings);

// Reads a settings text; an empty text is the fresh state. Throws ComError
// KEYER_E_BADSETTINGS (source "Keyer", a description naming the line) for a
// text it cannot read, E_INVALIDARG when it is longer than MaxSettingsText.
KeySettings ParseKeySettings(std::string_view text);

constexpr std::size_t MaxSettingsText = 64 * 1024;
constexpr HRESULT KEYER_E_BADSETTINGS = MakeHResult(0x80040E21);
// The source keyer errors carry.
inline constexpr const char* KeyerErrorSource = "Keyer";

// Throws the keyer's failure of an operation.
[[noreturn]] void ThrowKeyerError(HRESULT hr, std::string description);

} // namespace keyer
