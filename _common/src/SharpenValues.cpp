/*
 * Keeps the sharpening settings in a profile section and in an archive. Archive fields carry no
 * names, so writer and reader must agree on their order and widths.
 */
#include "SharpenValues.h"

#include "Archive.h"
#include "ArchiveValues.h"
#include "platform/registry/Profile.h"

namespace {

constexpr std::uint8_t kMarker = 42;

} // namespace

void SharpenValues::Load(const char* section)
{
    m_On = GetProfileInt(section, "On", 0) != 0;
    const auto kernel = std::int32_t(GetProfileInt(section, "Kernel", 3));
    // Checked at full width before narrowing: 65541 would otherwise wrap to 5 and pass.
    m_Kernel = std::int16_t(kernel == 3 || kernel == 5 || kernel == 7 ? kernel : 3);
    m_Strength = std::int16_t(GetProfileInt(section, "Strength", 50));
}

bool SharpenValues::Save(const char* section) const
{
    bool ok = WriteProfileInt(section, "On", m_On ? 1 : 0);
    // The call stands before "&& ok" so that it runs even after an earlier write failed.
    ok = WriteProfileInt(section, "Kernel", m_Kernel) && ok;
    return WriteProfileInt(section, "Strength", m_Strength) && ok;
}

mzr::Archive& WriteSharpenValues(mzr::Archive& ar, const SharpenValues& values)
{
    ar.WriteValue(kMarker);
    WriteArchiveWord(ar, 0x0100);
    ar.WriteValue(std::uint8_t(values.m_On ? 1 : 0));
    ar.WriteValue(values.m_Kernel);
    ar.WriteValue(values.m_Strength);
    return ar;
}

mzr::Archive& ReadSharpenValues(mzr::Archive& ar, SharpenValues& values)
{
    // Stored jobs name this reader "SharpenValues", lines 56 and 59, in their error text.
    if (ar.ReadByte() != kMarker)
        ThrowBadSchemaAt("SharpenValues", 56);
    if (MajorVersion(ar.ReadArchiveWord()) != 1)
        ThrowBadSchemaAt("SharpenValues", 59);
    // Reading into a local object leaves the caller's values untouched if a read throws.
    SharpenValues read;
    read.m_On = ar.ReadByte() != 0;
    read.m_Kernel = ar.ReadValue<std::int16_t>();
    read.m_Strength = ar.ReadValue<std::int16_t>();
    values = read;
    return ar;
}
