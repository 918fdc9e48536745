#pragma once
// The aspect ratios photographs are cropped to: a list of guides drawn over
// images, the trim-to-ratio setting and a set of guide values. Each job and
// each workspace has one; the program keeps a default one in the profile.
#include "ObjectID.h"
#include "SharedContainer.h"
#include "platform/types.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mzr {
class Archive;
}

// One guide.
struct AspectRatioEntry
{
    AspectRatioEntry() = default;
    AspectRatioEntry(std::string description, std::int32_t width, std::int32_t height,
                     COLORREF color)
        : m_Description(std::move(description)), m_Width(width), m_Height(height), m_Color(color)
    {
    }

    CObjectID m_ID; // empty for the entries the program makes
    std::string m_Description;
    std::int32_t m_Width = 1;
    std::int32_t m_Height = 1;
    COLORREF m_Color = 0;
    bool m_On = true;

    friend bool operator==(const AspectRatioEntry&, const AspectRatioEntry&) = default;
};

// Whether images are trimmed to width:height.
struct AspectTrim
{
    bool m_On = false;
    std::int32_t m_Width = 1;
    std::int32_t m_Height = 1;

    friend bool operator==(const AspectTrim&, const AspectTrim&) = default;
};

using AspectRatioList = SharedContainer<std::vector<AspectRatioEntry>>;

class AspectRatios
{
public:
    AspectRatios() { InitGuideDefaults(); }

    void InitGuideDefaults();
    // Empty list, trim off at 1:1, guide defaults.
    void Reset();

    // The program's defaults from the profile value "AspectRatios" of
    // "General"; without that value the three built-in guides are appended
    // and the result is true. False when the value cannot be read.
    bool LoadFromProfile();
    // Stores the record as that profile value; false (and the stored value
    // unchanged) when it could not be written.
    bool SaveToProfile() const;

    // The ratio for an image of the given size, turned to its orientation:
    // the entry with the largest long-to-short ratio (the first on ties),
    // only the shown ones when asked. A portrait image without any entry gets
    // its own size; a landscape one starts from 1:1, which an entry must beat.
    Size ChooseRatio(std::int32_t width, std::int32_t height, bool onlyShown) const;

    // The built-in guides: "4:5" red, "5:7" yellow, "2:3" green, all shown.
    static std::vector<AspectRatioEntry> DefaultEntries();

    AspectRatioList m_Entries;
    AspectTrim m_Trim;
    // Guide values: stored, copied and compared, not interpreted here.
    bool m_GuideFlag = false;
    std::array<float, 3> m_GuideReals{};
    std::array<std::int32_t, 2> m_GuideInts{};

    bool HasDefaultGuides() const;
};

// Display settings of the images view's marks kept beside the aspect ratios;
// they are never stored or changed.
inline constexpr std::int32_t OutlineStyle = 1;
inline constexpr COLORREF OutlineColor = 0xFFFFFF;
inline constexpr bool ToneEnabled = true;
inline constexpr std::int32_t TonePercent = 60;

// Stored form: version word (0x0100, or 0x0200 with the trim part, or 0x0300
// with the trim and guide parts; the writer takes the lowest that holds the
// values), uint32 count, the entries, then the parts. The reader resets the
// object first; it throws the archive exception kind 7 for unknown major
// versions and kind 3 for a short record, leaving what it read so far.
mzr::Archive& WriteAspectRatios(mzr::Archive& ar, const AspectRatios& ratios);
mzr::Archive& ReadAspectRatios(mzr::Archive& ar, AspectRatios& ratios);
