/*
 * Keeps picture entries under string identifiers and moves whole lists to and from an archive in
 * one record layout. The free functions for backgrounds, masks and graphics pass straight on to
 * ResourceList, whose constructor argument supplies the module name and line numbers that errors
 * report. MakeBitmapContentId turns a bitmap's saved bytes into an identifier string.
 */
#include "Velmor/images/ResourceLibrary.h"

#include "ArchiveValues.h"
#include "ByteVectorStream.h"
#include "Velmor/subjects/NewObjectId.h"
#include "Velmor/subjects/SubjectsErrors.h"

namespace {

constexpr std::uint16_t kVersion = 0x0100;

// Errors name these modules and lines: users quote them to support.
constexpr char kBackgrounds[] = "Backgrounds";
constexpr char kMasks[] = "Masks";
constexpr char kGraphics[] = "Graphics";
constexpr int kGraphicsGetLine = 171;

void WriteResourceEntry(mzr::Archive& ar, const ResourceEntry& entry)
{
    WriteArchiveWord(ar, kVersion);
    WriteArchiveString(ar, entry.name);
    WriteArchiveString(ar, entry.text);
    ar.WriteValue(entry.value);
    // Reserved word. Read consumes these four bytes too; without them the next entry's identifier
    // would be read from the wrong place.
    ar.WriteValue(std::uint32_t(0));
}

} // namespace

void ResourceList::Remove(const std::string& id)
{
    // erase returns how many entries went, so removing the same identifier a second time throws.
    if (m_Entries.erase(id) == 0)
        THROW_MY_EXCEPTION_AT(E_INVALIDARG, m_Sites.module, m_Sites.removeLine);
}

void ResourceList::Write(mzr::Archive& ar) const
{
    WriteArchiveWord(ar, kVersion);
    ar.WriteValue(std::uint32_t(m_Entries.size()));
    for (const auto& [id, entry] : m_Entries) {
        WriteObjectID(ar, id);
        WriteResourceEntry(ar, entry);
    }
}

void ResourceList::Read(mzr::Archive& ar)
{
    ReadVersionWord(ar, m_Sites.module, m_Sites.listLine);
    // The version check comes first, so a rejected version leaves the old entries in place.
    m_Entries.clear();
    const std::uint32_t count = ar.ReadValue<std::uint32_t>();
    // Each entry takes bytes of the record, so a damaged count ends in
    // EndOfFile before it can take memory the data does not hold.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string id = ReadObjectID(ar);
        ReadVersionWord(ar, m_Sites.module, m_Sites.entryLine);
        ResourceEntry entry;
        ReadArchiveString(ar, entry.name);
        ReadArchiveString(ar, entry.text);
        entry.value = ar.ReadValue<std::int32_t>();
        ar.ReadValue<std::uint32_t>(); // reserved
        // If the record holds an identifier twice, the later entry wins and the list ends up
        // shorter than count.
        Set(id, entry);
    }
}

// The numbers follow the order of Sites: list version, entry version, Remove.
CBackgrounds::CBackgrounds() : ResourceList({kBackgrounds, 161, 133, 104}) {}

CMasks::CMasks() : ResourceList({kMasks, 161, 133, 104}) {}

CGraphics::CGraphics() : ResourceList({kGraphics, 236, 208, 179}) {}

const ResourceEntry& CGraphics::Get(const std::string& id) const
{
    const auto it = m_Entries.find(id);
    if (it == m_Entries.end())
        THROW_MY_EXCEPTION_AT(E_INVALIDARG, kGraphics, kGraphicsGetLine);
    // The reference points into the map: it ends with the entry's removal, Clear or Read.
    return it->second;
}

void WriteBackgroundsList(mzr::Archive& ar, const CBackgrounds& list)
{
    list.Write(ar);
}

void WriteMasksList(mzr::Archive& ar, const CMasks& list)
{
    list.Write(ar);
}

void WriteGraphicsList(mzr::Archive& ar, const CGraphics& list)
{
    list.Write(ar);
}

void ReadBackgroundsList(mzr::Archive& ar, CBackgrounds& list)
{
    list.Read(ar);
}

void ReadMasksList(mzr::Archive& ar, CMasks& list)
{
    list.Read(ar);
}

void ReadGraphicsList(mzr::Archive& ar, CGraphics& list)
{
    list.Read(ar);
}

std::string MakeBitmapContentId(mzrImage::IBitmap* bitmap)
{
    if (!bitmap)
        return {};
    ComPtr<CByteVectorStream> stream = MakeCom<CByteVectorStream>();
    bitmap->SaveToStream(stream.get(), 0);
    const MD5Digest digest = stream->GetMD5Digest();
    GUID guid;
    // Low byte first: digest bytes 01 02 03 04 give Data1 0x04030201 whatever the machine's byte
    // order.
    guid.Data1 = std::uint32_t(digest[0]) | std::uint32_t(digest[1]) << 8 |
                 std::uint32_t(digest[2]) << 16 | std::uint32_t(digest[3]) << 24;
    guid.Data2 = std::uint16_t(digest[4] | digest[5] << 8);
    guid.Data3 = std::uint16_t(digest[6] | digest[7] << 8);
    std::copy(digest.begin() + 8, digest.end(), guid.Data4.begin());
    return GuidToObjectIdString(guid);
}
