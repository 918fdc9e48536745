/*
 * Keeps colour profiles in memory so that the display, sRGB, printers and documents do not read or
 * build them again for each use. A Holder per user points to an Entry, which carries a description
 * or profile bytes and one built space per intent. Entries count the holders that refer to them,
 * and each space counts the holders that asked for it. Most results are plain pointers into the
 * cache, so work with them belongs between BeginUse and EndUse: releases are only noted while a
 * use is open, and Flush carries them out afterwards. Flush and the private helpers expect the
 * lock to be held already.
 */
#include "Velmor/render/IcmCache.h"
#include "Velmor/shell/ColorManagementSettings.h"

#include <algorithm>

using icm::ColorProfile;

namespace {

bool BadIntent(int intent)
{
    // The cast turns a negative intent into a large number, so one comparison covers both ends: -1
    // becomes 4294967295 and is refused, 0 to 3 pass. The intent indexes arrays of four.
    return unsigned(intent) > 3;
}

// Collects a source's profile bytes, up to the largest profile read.
class MemoryWriter : public ProfileWriter
{
public:
    explicit MemoryWriter(std::vector<std::uint8_t>& bytes) : m_Bytes(bytes) {}
    HRESULT Write(const void* data, std::uint32_t size) override
    {
        // The size is tested before anything is copied, so the buffer never grows past the limit.
        // The error is also kept in m_Error, because the source may return a different code from
        // WriteProfile.
        if (m_Bytes.size() + size > kMaxProfileBytes)
            return m_Error = HRESULT_FROM_WIN32(ERROR_INVALID_PROFILE);
        const auto* p = static_cast<const std::uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), p, p + size);
        return S_OK;
    }
    HRESULT m_Error = S_OK;

private:
    std::vector<std::uint8_t>& m_Bytes;
};

} // namespace

IcmCache& IcmCache::Instance()
{
    static IcmCache cache;
    return cache;
}

IcmCache::~IcmCache()
{
    ReleaseAll();
}

HRESULT IcmCache::GetDisplayProfile(std::shared_ptr<ColorProfile>& profile)
{
    std::lock_guard lock(m_Lock);
    // An empty answer means sRGB is used instead. Bytes that make no profile leave m_Display null,
    // so the next call tries again. The caller shares ownership, so its profile outlives
    // ForgetDisplayProfile.
    if (!m_Display) {
        const std::vector<std::uint8_t> bytes = GetDisplayProfileBytes();
        if (bytes.empty())
            m_Display = ColorProfile::Srgb();
        else if (!(m_Display = ColorProfile::FromBytes(bytes)))
            return HRESULT_FROM_WIN32(ERROR_PROFILE_NOT_FOUND);
    }
    profile = m_Display;
    return S_OK;
}

// The code must be a known named space, because the result of FindNamedSpace is dereferenced
// unchecked. The reference count is not raised here; the caller does that when it stores the entry
// in a holder.
IcmCache::Entry* IcmCache::NamedEntry(std::int32_t code)
{
    if (auto found = m_Codes.find(code); found != m_Codes.end())
        return found->second;
    const icm::SpaceDescription description =
        icm::NamedSpaceDescription(*icm::FindNamedSpace(code));
    Entry* entry = nullptr;
    if (auto found = m_Descriptions.find(description); found != m_Descriptions.end()) {
        entry = found->second;
    } else {
        // Entries live in a list, so their addresses stay valid as others are added or removed.
        // Holders and both maps depend on that.
        entry = &m_Entries.emplace_back();
        // The kind bits tell what an entry carries: 0x01 a code, 0x02 a description, 0x04 profile
        // bytes. MakeSpace chooses by the last two how to build the space.
        entry->kind = 0x02;
        entry->description = description;
        // Without this, a failed insertion would leave an entry in the list that nothing refers
        // to.
        try {
            m_Descriptions.emplace(description, entry);
        } catch (...) {
            m_Entries.pop_back();
            throw;
        }
    }
    m_Codes.emplace(code, entry);
    entry->kind |= 0x01;
    entry->code = code;
    return entry;
}

// Makes a new entry on each call, without looking for equal bytes. Nothing is added when reading
// fails, and the writer's own error wins over the code the source returned.
HRESULT IcmCache::FileEntry(AProfile& source, Entry*& entry)
{
    std::vector<std::uint8_t> bytes;
    MemoryWriter writer(bytes);
    const HRESULT hr = source.WriteProfile(writer);
    if (FAILED(hr))
        return FAILED(writer.m_Error) ? writer.m_Error : hr;
    entry = &m_Entries.emplace_back();
    entry->kind = 0x04;
    entry->bytes = std::move(bytes);
    return S_OK;
}

// Adds one use to the intent's slot and builds the space on the first. The intent selects the slot
// only; it plays no part in building the profile. A failed build leaves the count at 0, so it can
// be tried again.
HRESULT IcmCache::MakeSpace(Entry& entry, int intent)
{
    if (entry.uses[intent] != 0) {
        ++entry.uses[intent];
        return S_FALSE;
    }
    std::shared_ptr<ColorProfile> space;
    if (entry.kind & 0x02) {
        const icm::NamedSpace* named = icm::FindNamedSpace(entry.code);
        space = ColorProfile::FromDescription(entry.description, named ? named->displayName : "");
    } else if (entry.kind & 0x04) {
        HRESULT hr = S_OK;
        space = ColorProfile::FromBytes(entry.bytes, &hr);
        if (!space)
            return hr;
    } else {
        return E_UNEXPECTED;
    }
    entry.spaces[intent] = std::move(space);
    entry.uses[intent] = 1;
    return S_OK;
}

HRESULT IcmCache::SpaceOf(Holder& holder, int intent, IcmColorSpace& space)
{
    // A holder counts once per intent, however often it asks. If sRGB and one document share an
    // entry and both ask for intent 0, uses[0] is 2; releasing the document makes it 1 and the
    // space stays.
    if (!holder.made[intent]) {
        const HRESULT hr = MakeSpace(*holder.entry, intent);
        if (FAILED(hr))
            return hr;
        holder.made[intent] = true;
    }
    space = holder.entry->spaces[intent].get();
    return S_OK;
}

HRESULT IcmCache::GetSrgbSpace(int intent, IcmColorSpace& space)
{
    space = nullptr;
    if (BadIntent(intent))
        return E_INVALIDARG;
    std::lock_guard lock(m_Lock);
    // This reference is given up only when everything is released, so dropping the spaces leaves
    // the sRGB entry in place.
    if (!m_Srgb.entry) {
        m_Srgb.entry = NamedEntry(1);
        ++m_Srgb.entry->references;
    }
    return SpaceOf(m_Srgb, intent, space);
}

HRESULT IcmCache::GetPrinterProfile(APrinterProfile& source, std::shared_ptr<ColorProfile>& profile)
{
    IcmColorSpace space = nullptr;
    std::lock_guard lock(m_Lock);
    // The profile of a print target is its colour space at any intent.
    const HRESULT hr = GetPrinterSpace(source, 0, space);
    if (FAILED(hr))
        return hr;
    profile = m_Printers[source.GetKey()].entry->spaces[0];
    return S_OK;
}

HRESULT IcmCache::GetPrinterSpace(APrinterProfile& source, int intent, IcmColorSpace& space)
{
    space = nullptr;
    if (BadIntent(intent))
        return E_INVALIDARG;
    std::lock_guard lock(m_Lock);
    // The holder is created even if reading the profile fails. It then has no entry, so the next
    // call reads again, and Flush has to test for a null entry.
    Holder& holder = m_Printers[source.GetKey()];
    if (!holder.entry) {
        Entry* entry = nullptr;
        const HRESULT hr = FileEntry(source, entry);
        if (FAILED(hr))
            return hr;
        holder.entry = entry;
        ++entry->references;
    }
    return SpaceOf(holder, intent, space);
}

HRESULT IcmCache::GetDocumentSpace(ADocumentSpace& source, int intent, IcmColorSpace& space)
{
    space = nullptr;
    if (BadIntent(intent))
        return E_INVALIDARG;
    std::lock_guard lock(m_Lock);
    Holder& holder =
        m_Documents[{std::uint32_t(source.GetKey()), std::int32_t(source.GetSelector())}];
    // A document without a colour space is remembered through noSpace and answers S_FALSE with a
    // null space, without asking the source again. Failures are not remembered.
    if (!holder.entry && !holder.noSpace) {
        const std::int32_t code = source.GetColorSpaceCode();
        Entry* entry = nullptr;
        if (icm::FindNamedSpace(code)) {
            entry = NamedEntry(code);
        } else if (code == kColorSpaceProfile) {
            const HRESULT hr = FileEntry(source, entry);
            if (FAILED(hr))
                return hr;
        } else if (code == kColorSpaceNone) {
            holder.noSpace = true;
        } else {
            return HRESULT_FROM_WIN32(ERROR_INVALID_COLORSPACE);
        }
        if (entry) {
            holder.entry = entry;
            ++entry->references;
        }
    }
    if (holder.noSpace)
        return S_FALSE;
    return SpaceOf(holder, intent, space);
}

void IcmCache::BeginUse()
{
    std::lock_guard lock(m_Lock);
    ++m_Busy;
}

void IcmCache::EndUse()
{
    std::lock_guard lock(m_Lock);
    // Uses nest, and only the last EndUse flushes. With two open uses DropColorSpaces returns
    // false, the first EndUse does nothing more, and the second carries it out. An EndUse without
    // a BeginUse is ignored.
    if (m_Busy > 0 && --m_Busy == 0)
        Flush();
}

bool IcmCache::DropColorSpaces()
{
    std::lock_guard lock(m_Lock);
    m_Flags |= kDropSpaces | kPending;
    return Flush();
}

bool IcmCache::ReleaseAll()
{
    std::lock_guard lock(m_Lock);
    m_Flags |= kReleaseAll | kPending;
    return Flush();
}

bool IcmCache::ForgetDisplayProfile()
{
    std::lock_guard lock(m_Lock);
    m_Flags |= kForgetDisplay | kPending;
    return Flush();
}

bool IcmCache::ReleasePrinterProfile(std::int32_t key)
{
    std::lock_guard lock(m_Lock);
    m_PendingPrinters.push_back(key);
    m_Flags |= kPending;
    return Flush();
}

bool IcmCache::ReleaseDocumentSpaces(std::int32_t key)
{
    std::lock_guard lock(m_Lock);
    m_PendingDocuments.push_back(key);
    m_Flags |= kPending;
    return Flush();
}

// Called after ReleaseSpaces, when a holder gives up its entry. The maps are searched by the
// entry's own code and description, so the entry itself is removed last. The pointer comparison
// protects a map row that belongs to another entry.
void IcmCache::ReleaseEntry(Entry* entry)
{
    if (!entry || --entry->references > 0)
        return;
    if (auto found = m_Codes.find(entry->code); found != m_Codes.end() && found->second == entry)
        m_Codes.erase(found);
    if (auto found = m_Descriptions.find(entry->description);
        (entry->kind & 0x02) && found != m_Descriptions.end() && found->second == entry)
        m_Descriptions.erase(found);
    m_Entries.remove_if([entry](const Entry& e) { return &e == entry; });
}

// Gives back just the uses this holder took, and frees a space when its last user is gone. It
// needs holder.entry, so it has to run before ReleaseEntry.
void IcmCache::ReleaseSpaces(Holder& holder)
{
    for (int intent = 0; intent < 4; ++intent) {
        if (!holder.made[intent])
            continue;
        if (--holder.entry->uses[intent] == 0)
            holder.entry->spaces[intent].reset();
        holder.made[intent] = false;
    }
}

bool IcmCache::Flush()
{
    if (m_Busy != 0)
        return false;
    if (!(m_Flags & kPending))
        return true;
    // Releasing all is rewritten as forgetting the display profile plus clearing every table.
    if (m_Flags & kReleaseAll)
        m_Flags = std::uint8_t((m_Flags & ~kReleaseAll) | kForgetDisplay | kReleaseEverything);
    if (m_Flags & kForgetDisplay)
        m_Display.reset();
    if (m_Flags & kReleaseEverything) {
        // No counts are lowered here, since holders and entries go together. The queued keys and
        // the request to drop spaces are cleared too, as nothing is left for them to act on.
        m_Entries.clear();
        m_Codes.clear();
        m_Descriptions.clear();
        m_Documents.clear();
        m_Printers.clear();
        m_Srgb = {};
        m_Flags &= ~kDropSpaces;
        m_PendingPrinters.clear();
        m_PendingDocuments.clear();
    }
    if (m_Flags & kDropSpaces) {
        // Spaces, use counts and the holders' made marks are reset together. A mark left set would
        // make SpaceOf return a null space. Entries keep their bytes, so spaces are built again
        // without reading the source.
        for (Entry& e : m_Entries) {
            e.spaces = {};
            e.uses = {};
        }
        for (auto& [key, holder] : m_Documents)
            holder.made = {};
        for (auto& [key, holder] : m_Printers)
            holder.made = {};
        m_Srgb.made = {};
    }
    for (std::int32_t key : m_PendingPrinters) {
        if (auto found = m_Printers.find(key); found != m_Printers.end()) {
            if (found->second.entry) {
                ReleaseSpaces(found->second);
                ReleaseEntry(found->second.entry);
            }
            m_Printers.erase(found);
        }
    }
    m_PendingPrinters.clear();
    for (std::int32_t key : m_PendingDocuments) {
        // Starts at the lowest possible selector, so all spaces of one document are visited: for
        // key 7 with selectors 0 and 2, both go and key 8 stays. A key queued twice finds nothing
        // the second time.
        auto it = m_Documents.lower_bound({std::uint32_t(key), INT32_MIN});
        while (it != m_Documents.end() && it->first.key == std::uint32_t(key)) {
            if (it->second.entry) {
                ReleaseSpaces(it->second);
                ReleaseEntry(it->second.entry);
            }
            it = m_Documents.erase(it);
        }
    }
    m_PendingDocuments.clear();
    m_Flags = 0;
    return true;
}

std::size_t IcmCache::EntryCount() const
{
    std::lock_guard lock(m_Lock);
    return m_Entries.size();
}

int IcmCache::SpaceUses(IcmColorSpace space) const
{
    std::lock_guard lock(m_Lock);
    // A null space is never matched, because slots that have not been built hold null as well; the
    // answer is then 0.
    for (const Entry& e : m_Entries)
        for (int i = 0; i < 4; ++i)
            if (space && e.spaces[i].get() == space)
                return e.uses[i];
    return 0;
}

std::uint8_t IcmCache::PendingFlags() const
{
    std::lock_guard lock(m_Lock);
    return m_Flags;
}
