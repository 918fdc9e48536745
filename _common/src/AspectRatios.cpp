/*
 * Keeps a list of aspect ratios with trim and guide settings, stores them as one versioned binary
 * record in the profile, and picks a ratio for a picture. Loading and saving hand the archive to
 * ReadAspectRatios and WriteAspectRatios, which must agree field by field on order and width. The
 * writer leaves out trailing sections that still hold their defaults, and the reader gets those
 * defaults back from Reset.
 */
#include "AspectRatios.h"

#include "Archive.h"
#include "ArchiveValues.h"
#include "platform/registry/Profile.h"

namespace {

constexpr std::array<float, 3> kGuideReals = {0.5f, 0.08f, 0.82f};
constexpr std::array<std::int32_t, 2> kGuideInts = {2, 3};

// Stored jobs name these readers "AspectRatios" with these lines in their error text.
[[noreturn]] void ThrowBadSchema(int line)
{
    ThrowBadSchemaAt("AspectRatios", line);
}

} // namespace

void AspectRatios::InitGuideDefaults()
{
    m_GuideFlag = false;
    m_GuideReals = kGuideReals;
    m_GuideInts = kGuideInts;
}

// Exact float comparison works here because untouched values are plain copies of the same
// constants. WriteAspectRatios relies on this to decide whether the guide section is stored.
bool AspectRatios::HasDefaultGuides() const
{
    return !m_GuideFlag && m_GuideReals == kGuideReals && m_GuideInts == kGuideInts;
}

// Leaves the list empty; the built-in ratios come only from LoadFromProfile.
void AspectRatios::Reset()
{
    m_Entries = AspectRatioList();
    m_Trim = AspectTrim();
    InitGuideDefaults();
}

std::vector<AspectRatioEntry> AspectRatios::DefaultEntries()
{
    // Colours are COLORREF values with red in the low byte, so 0x0000FF is red and 0x00FFFF
    // yellow.
    return {{"4:5", 4, 5, 0x0000FF}, {"5:7", 5, 7, 0x00FFFF}, {"2:3", 2, 3, 0x40FF00}};
}

bool AspectRatios::LoadFromProfile()
{
    std::vector<BYTE> bytes;
    // A missing value is no failure: the built-in ratios are used and the load counts as
    // successful.
    if (!GetProfileBinary("General", "AspectRatios", bytes)) {
        auto& entries = m_Entries.MakeUnique();
        for (auto& entry : DefaultEntries())
            entries.push_back(std::move(entry));
        return true;
    }
    return mzr::ReadArchiveRecord(bytes, [this](mzr::Archive& ar) { ReadAspectRatios(ar, *this); });
}

bool AspectRatios::SaveToProfile() const
{
    const auto bytes =
        mzr::WriteArchiveRecord([this](mzr::Archive& ar) { WriteAspectRatios(ar, *this); });
    // The profile is left untouched when the record could not be built.
    return bytes &&
           WriteProfileBinary("General", "AspectRatios", bytes->data(), UINT(bytes->size()));
}

Size AspectRatios::ChooseRatio(std::int32_t width, std::int32_t height, bool onlyShown) const
{
    const bool landscape = height < width;
    // Landscape starts with 1:1 as kept, so only entries longer than square replace it. Otherwise,
    // squares included, the first usable entry is taken whatever its ratio, and the given size
    // comes back if there is none.
    bool kept = landscape;
    Size result = landscape ? Size{1, 1} : Size{width, height};
    double keptRatio = 1.0;
    for (const auto& entry : *m_Entries) {
        if (onlyShown && !entry.m_On)
            continue;
        const std::int32_t longSide = std::max(entry.m_Width, entry.m_Height);
        const std::int32_t shortSide = std::min(entry.m_Width, entry.m_Height);
        if (shortSide <= 0)
            continue; // no ratio to speak of
        const double ratio = double(longSide) / double(shortSide);
        if (kept && ratio <= keptRatio)
            continue;
        kept = true;
        keptRatio = ratio;
        result = landscape ? Size{longSide, shortSide} : Size{shortSide, longSide};
    }
    return result;
}

mzr::Archive& WriteAspectRatios(mzr::Archive& ar, const AspectRatios& ratios)
{
    const bool guides = !ratios.HasDefaultGuides();
    // Sections are read in sequence, so storing guides forces the trim section in before them,
    // even at its defaults.
    const bool trim = guides || ratios.m_Trim != AspectTrim();
    // The lowest version that holds the data is written: 1 for entries alone, 2 with trim, 3 with
    // guides as well.
    WriteArchiveWord(ar, guides ? 0x0300 : trim ? 0x0200 : 0x0100);
    const auto& entries = *ratios.m_Entries;
    ar.WriteValue(std::uint32_t(entries.size()));
    for (const auto& entry : entries) {
        WriteArchiveWord(ar, 0x0100);
        WriteObjectID(ar, entry.m_ID);
        WriteArchiveString(ar, entry.m_Description);
        ar.WriteValue(std::int32_t(entry.m_Width));
        ar.WriteValue(std::int32_t(entry.m_Height));
        ar.WriteValue(std::int32_t(entry.m_Color));
        ar.WriteValue(std::uint8_t(entry.m_On ? 1 : 0));
    }
    if (trim) {
        WriteArchiveWord(ar, 0x0100);
        ar.WriteValue(std::uint8_t(ratios.m_Trim.m_On ? 1 : 0));
        ar.WriteValue(std::int32_t(ratios.m_Trim.m_Width));
        ar.WriteValue(std::int32_t(ratios.m_Trim.m_Height));
    }
    if (guides) {
        WriteArchiveWord(ar, 0x0100);
        ar.WriteValue(std::uint8_t(ratios.m_GuideFlag ? 1 : 0));
        for (const float value : ratios.m_GuideReals)
            ar.WriteValue(value);
        for (const std::int32_t value : ratios.m_GuideInts)
            ar.WriteValue(value);
    }
    return ar;
}

mzr::Archive& ReadAspectRatios(mzr::Archive& ar, AspectRatios& ratios)
{
    const std::uint8_t major = MajorVersion(ar.ReadArchiveWord());
    if (major < 1 || major > 3)
        ThrowBadSchema(196);
    // Reset comes after the version check, so an unknown version throws with ratios unchanged,
    // while a later throw leaves them partly filled. It also supplies the trim and guides that
    // versions 1 and 2 lack.
    ratios.Reset();

    const std::uint32_t count = ar.ReadValue<std::uint32_t>();
    auto& entries = ratios.m_Entries.MakeUnique();
    // Each entry is read before it is kept, so a damaged count costs no memory.
    for (std::uint32_t i = 0; i < count; ++i) {
        AspectRatioEntry entry;
        if (MajorVersion(ar.ReadArchiveWord()) != 1)
            ThrowBadSchema(55);
        entry.m_ID = ReadObjectID(ar);
        entry.m_Description = ReadArchiveString(ar);
        entry.m_Width = ar.ReadInt32();
        entry.m_Height = ar.ReadInt32();
        entry.m_Color = COLORREF(ar.ReadInt32());
        entry.m_On = ar.ReadByte() != 0;
        entries.push_back(std::move(entry));
    }
    if (major >= 2) {
        if (MajorVersion(ar.ReadArchiveWord()) != 1)
            ThrowBadSchema(179);
        ratios.m_Trim.m_On = ar.ReadByte() != 0;
        ratios.m_Trim.m_Width = ar.ReadInt32();
        ratios.m_Trim.m_Height = ar.ReadInt32();
    }
    if (major >= 3) {
        if (MajorVersion(ar.ReadArchiveWord()) != 1)
            ThrowBadSchema(196);
        ratios.m_GuideFlag = ar.ReadByte() != 0;
        for (float& value : ratios.m_GuideReals)
            value = ar.ReadValue<float>();
        for (std::int32_t& value : ratios.m_GuideInts)
            value = ar.ReadInt32();
    }
    return ar;
}
