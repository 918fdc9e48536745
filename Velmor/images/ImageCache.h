#pragma once
// The job's in-memory picture caches: pictures read from the job file or from
// disk and the processed pictures made from them, kept least recently used
// first out. The image cache also keeps an account of its pictures' bytes and
// holds it under a limit. No locks: the user-interface thread reaches them.
//
// Stamps come from a monotonic 64-bit millisecond clock, which tests replace.
#include "General.h"
#include "Velmor/images/ImageRecord.h"
#include "engine/Bitmap.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

// The clock of the caches' stamps.
using CacheClock = std::function<std::uint64_t()>;
// Milliseconds of the system's monotonic clock.
std::uint64_t MonotonicMilliseconds();

// The bytes a picture takes: 3 per pixel, plus up to 512 KiB when it carries
// auxiliary data, plus a third more with a mask; 0 for none or a picture whose
// size the engine cannot report.
std::uint32_t EstimateBitmapBytes(mzrImage::IBitmap* bitmap);

struct ImageCacheEntry
{
    ComPtr<mzrImage::IBitmap> source;
    ComPtr<mzrImage::IBitmap> processedWithoutKey; // present: the entry is made
    ComPtr<mzrImage::IBitmap> processedWithKey;    // none without an active key
    ColorCorrectionValues corrections;
    ChromaKey chromaKey;
    std::int32_t rotation = 0; // tenths of a degree
    std::uint64_t stamp = 0;
    std::uint32_t sourceBytes = 0;
    std::uint32_t processedBytes = 0; // both processed pictures together
};

class ImageCache
{
public:
    static constexpr std::uint32_t kByteLimit = 33554432;

    explicit ImageCache(std::int32_t countLimit, CacheClock clock = MonotonicMilliseconds);
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // Inserts (evicting the oldest entry when full) or refreshes the entry of
    // key; its processed pictures are made again when next asked for.
    void Put(const std::string& key, mzrImage::IBitmap* source,
             const ColorCorrectionValues& corrections, const ChromaKey& chromaKey,
             std::int32_t rotation);
    // Replace one setting of a cached entry; an absent key is left alone.
    void SetColorCorrection(const std::string& key, const ColorCorrectionValues& corrections);
    void SetChromaKey(const std::string& key, const ChromaKey& chromaKey);
    void SetRotation(const std::string& key, std::int32_t rotation);

    ComPtr<mzrImage::IBitmap> GetSource(const std::string& key);
    // The processed picture without the chroma key when withoutKey is set,
    // else the keyed one (the unkeyed one when the entry has no key); none
    // for an absent key or when the picture could not be made.
    ComPtr<mzrImage::IBitmap> GetImage(const std::string& key, bool withoutKey);
    // Makes the entry's processed pictures when they are missing. Null for an
    // absent key or an engine step that failed (the entry stays unmade and
    // the next call tries again); a failed object creation and a refused
    // correction throw ComError.
    const ImageCacheEntry* GetProcessed(const std::string& key);

    void Remove(const std::string& key);
    void Clear();
    bool Contains(const std::string& key) const { return m_Entries.contains(key); }

    std::uint64_t GetByteTotal() const { return m_ByteTotal; }
    std::int32_t GetCount() const { return std::int32_t(m_Entries.size()); }
    std::int32_t GetCountLimit() const { return m_CountLimit; }

private:
    // Releases the processed pictures of a cached key before change alters
    // its settings, and stamps it; an absent key is left alone.
    template <class Change>
    void ChangeSetting(const std::string& key, Change&& change);
    void SetSourceImage(ImageCacheEntry& entry, std::uint32_t bytes, mzrImage::IBitmap* source);
    void SetProcessedImages(ImageCacheEntry& entry, std::uint32_t bytes,
                            ComPtr<mzrImage::IBitmap> withoutKey,
                            ComPtr<mzrImage::IBitmap> withKey);
    void ReleaseEntryImages(ImageCacheEntry& entry, bool includeSource);
    void TrimToByteLimit();
    void EvictOldest();
    // Steps 5 to 9 of making the processed pictures; false when a step failed.
    bool MakeProcessed(const ImageCacheEntry& entry, ComPtr<mzrImage::IBitmap>& withoutKey,
                       ComPtr<mzrImage::IBitmap>& withKey, std::uint32_t& bytes);

    std::uint32_t m_ByteLimit = kByteLimit;
    std::uint64_t m_ByteTotal = 0;
    std::int32_t m_CountLimit;
    std::map<std::string, ImageCacheEntry> m_Entries;
    CacheClock m_Clock;
};

// A least-recently-used map of at most `capacity` entries. At capacity, a new
// key evicts the entry with the oldest stamp (the first in key order among
// equals) first.
template <class Key, class Value>
class LruMap
{
public:
    LruMap(std::int32_t capacity, CacheClock clock)
        : m_Capacity(capacity < 1 ? 1 : capacity), m_Clock(std::move(clock))
    {
    }

    Value& Put(const Key& key, Value value)
    {
        const std::uint64_t now = m_Clock();
        auto it = m_Entries.find(key);
        if (it == m_Entries.end()) {
            if (std::int32_t(m_Entries.size()) >= m_Capacity)
                EvictOldest();
            it = m_Entries.emplace(key, Slot{std::move(value), now}).first;
        } else {
            it->second = Slot{std::move(value), now};
        }
        return it->second.value;
    }
    // The entry's value with its stamp refreshed; null for an absent key.
    Value* Get(const Key& key)
    {
        const auto it = m_Entries.find(key);
        if (it == m_Entries.end())
            return nullptr;
        it->second.stamp = m_Clock();
        return &it->second.value;
    }
    // Without refreshing the stamp.
    const Value* Peek(const Key& key) const
    {
        const auto it = m_Entries.find(key);
        return it == m_Entries.end() ? nullptr : &it->second.value;
    }
    template <class Pred>
    void RemoveIf(Pred pred)
    {
        std::erase_if(m_Entries, [&](const auto& kv) { return pred(kv.first); });
    }
    void Remove(const Key& key) { m_Entries.erase(key); }
    void Clear() { m_Entries.clear(); }
    bool Contains(const Key& key) const { return m_Entries.contains(key); }
    std::int32_t GetCount() const { return std::int32_t(m_Entries.size()); }
    std::int32_t GetCapacity() const { return m_Capacity; }

private:
    struct Slot
    {
        Value value;
        std::uint64_t stamp;
    };
    void EvictOldest()
    {
        auto oldest = m_Entries.end();
        for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
            if (oldest == m_Entries.end() || it->second.stamp < oldest->second.stamp)
                oldest = it;
        }
        if (oldest != m_Entries.end())
            m_Entries.erase(oldest);
    }

    std::int32_t m_Capacity;
    CacheClock m_Clock;
    std::map<Key, Slot> m_Entries;
};

// Graphics by name, each with the time stamp of the file it came from (zero
// when none was given). Value is the shared graphic value.
template <class Value>
class GraphicCache
{
public:
    explicit GraphicCache(std::int32_t capacity, CacheClock clock = MonotonicMilliseconds)
        : m_Map(capacity, std::move(clock))
    {
    }

    void Put(const std::string& name, const Value& value, std::uint64_t fileTime = 0)
    {
        m_Map.Put(name, Item{value, fileTime});
    }
    // The cached value (an empty one for an absent name); refreshes the stamp.
    const Value& Get(const std::string& name)
    {
        static const Value empty{};
        const Item* item = m_Map.Get(name);
        return item ? item->value : empty;
    }
    // Zero for an absent name.
    std::uint64_t GetFileTime(const std::string& name) const
    {
        const Item* item = m_Map.Peek(name);
        return item ? item->fileTime : 0;
    }
    void Remove(const std::string& name) { m_Map.Remove(name); }
    void Clear() { m_Map.Clear(); }
    bool Contains(const std::string& name) const { return m_Map.Contains(name); }
    std::int32_t GetCount() const { return m_Map.GetCount(); }

private:
    struct Item
    {
        Value value;
        std::uint64_t fileTime;
    };
    LruMap<std::string, Item> m_Map;
};

// Pictures by name and scale code (0: full size), ordered by name first.
class ScaledImageCache
{
public:
    explicit ScaledImageCache(std::int32_t capacity, CacheClock clock = MonotonicMilliseconds)
        : m_Map(capacity, std::move(clock))
    {
    }

    // The bitmap may be none.
    void Put(const std::string& name, std::int32_t scale, mzrImage::IBitmap* bitmap)
    {
        m_Map.Put({name, scale}, ComPtr<mzrImage::IBitmap>(bitmap));
    }
    // None for an absent entry; refreshes the stamp.
    ComPtr<mzrImage::IBitmap> Get(const std::string& name, std::int32_t scale)
    {
        const auto* bitmap = m_Map.Get({name, scale});
        return bitmap ? *bitmap : nullptr;
    }
    // The entries of every scale code of the name.
    void RemoveName(const std::string& name)
    {
        m_Map.RemoveIf([&](const Key& key) { return key.first == name; });
    }
    void Clear() { m_Map.Clear(); }
    bool Contains(const std::string& name, std::int32_t scale) const
    {
        return m_Map.Contains({name, scale});
    }
    std::int32_t GetCount() const { return m_Map.GetCount(); }

private:
    using Key = std::pair<std::string, std::int32_t>;
    LruMap<Key, ComPtr<mzrImage::IBitmap>> m_Map;
};
