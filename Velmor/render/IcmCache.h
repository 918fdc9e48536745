#pragma once
// The one store of what colour transforms borrow: profile entries shared by
// their holders (sRGB, each job document space, each print target), one
// colour space per entry and rendering intent with a use count, the display
// profile. Releases are requested with flags and keys and run at once when no
// transform is alive, else when the last one ends.
#include "platform/icm/ColorServices.h"
#include "platform/icm/ColorTransform.h"
#include "platform/icm/NamedSpaces.h"

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// A colour space at one intent; owned by the cache.
using IcmColorSpace = const icm::ColorProfile*;

class IcmCache
{
public:
    class AProfile
    {
    public:
        virtual ~AProfile() = default;
        virtual HRESULT WriteProfile(ProfileWriter& writer) = 0;
        virtual std::int32_t GetKey() = 0;
    };
    class ADocumentSpace : public AProfile
    {
    public:
        virtual std::int32_t GetSelector() = 0;
        // kColorSpaceNone, kColorSpaceProfile (the job's embedded profile), 1..9 a named space.
        virtual std::int32_t GetColorSpaceCode() = 0;
    };
    class APrinterProfile : public AProfile
    {
    };

    // Pending-work flags.
    static constexpr std::uint8_t kPending = 0x01;
    static constexpr std::uint8_t kReleaseAll = 0x02;
    static constexpr std::uint8_t kForgetDisplay = 0x04;
    static constexpr std::uint8_t kDropSpaces = 0x20;
    static constexpr std::uint8_t kReleaseEverything = 0x40;

    static IcmCache& Instance();
    IcmCache() = default;
    IcmCache(const IcmCache&) = delete;
    IcmCache& operator=(const IcmCache&) = delete;
    ~IcmCache();

    // The display's profile (sRGB when the display announces none);
    // HRESULT_FROM_WIN32(ERROR_PROFILE_NOT_FOUND) when the one announced is
    // not usable (asked again next time).
    HRESULT GetDisplayProfile(std::shared_ptr<icm::ColorProfile>& profile);
    HRESULT GetSrgbSpace(int intent, IcmColorSpace& space);
    HRESULT GetPrinterProfile(APrinterProfile& source, std::shared_ptr<icm::ColorProfile>& profile);
    HRESULT GetPrinterSpace(APrinterProfile& source, int intent, IcmColorSpace& space);
    // S_FALSE with a null space when the job has none (-1);
    // HRESULT_FROM_WIN32(ERROR_INVALID_COLORSPACE) for another unknown code.
    HRESULT GetDocumentSpace(ADocumentSpace& source, int intent, IcmColorSpace& space);

    // A live transform holds flushes back.
    void BeginUse();
    void EndUse();

    // Each answers true when the flush ran, false when it waits for the
    // last transform.
    bool DropColorSpaces();
    bool ReleaseAll();
    bool ForgetDisplayProfile();
    bool ReleasePrinterProfile(std::int32_t key);
    bool ReleaseDocumentSpaces(std::int32_t key);

    // For tests: entries alive, the uses of a space, the pending flags.
    std::size_t EntryCount() const;
    int SpaceUses(IcmColorSpace space) const;
    std::uint8_t PendingFlags() const;

private:
    struct Entry
    {
        std::uint8_t kind = 0; // 0x01 named, 0x02 colourimetric, 0x04 file
        std::int32_t code = 0;
        icm::SpaceDescription description{};
        std::vector<std::uint8_t> bytes; // file entries: the profile's bytes
        std::array<std::shared_ptr<icm::ColorProfile>, 4> spaces;
        std::array<int, 4> uses{};
        int references = 0;
    };
    struct Holder
    {
        Entry* entry = nullptr;
        std::array<bool, 4> made{};
        bool noSpace = false;
    };
    struct DocumentKey
    {
        std::uint32_t key;
        std::int32_t selector;
        bool operator<(const DocumentKey& o) const
        {
            return key != o.key ? key < o.key : selector < o.selector;
        }
    };

    Entry* NamedEntry(std::int32_t code);
    HRESULT FileEntry(AProfile& source, Entry*& entry);
    HRESULT MakeSpace(Entry& entry, int intent);
    HRESULT SpaceOf(Holder& holder, int intent, IcmColorSpace& space);
    void ReleaseEntry(Entry* entry);
    void ReleaseSpaces(Holder& holder);
    bool Flush();

    mutable std::recursive_mutex m_Lock;
    std::list<Entry> m_Entries;
    std::map<std::int32_t, Entry*> m_Codes;
    std::map<icm::SpaceDescription, Entry*> m_Descriptions;
    std::map<DocumentKey, Holder> m_Documents;
    std::map<std::int32_t, Holder> m_Printers;
    Holder m_Srgb;
    std::shared_ptr<icm::ColorProfile> m_Display;
    std::uint8_t m_Flags = 0;
    std::vector<std::int32_t> m_PendingPrinters, m_PendingDocuments;
    int m_Busy = 0;
};

// Holds a transform's place in the cache's busy count.
class IcmCacheUse
{
public:
    explicit IcmCacheUse(IcmCache& cache) : m_Cache(cache) { cache.BeginUse(); }
    ~IcmCacheUse() { m_Cache.EndUse(); }
    IcmCacheUse(const IcmCacheUse&) = delete;
    IcmCacheUse& operator=(const IcmCacheUse&) = delete;

private:
    IcmCache& m_Cache;
};
