/*
 * Keeps source bitmaps with their settings and makes the adjusted pictures only when they are
 * asked for. Put and the setters store values and drop what was made from the old ones; GetImage
 * goes through GetProcessed, which calls MakeProcessed when the unkeyed picture is missing. Every
 * change of an entry's pictures also moves m_ByteTotal, so the total stays the sum of the entries'
 * byte counts. Put and GetImage then evict by oldest stamp until that total fits the limit or one
 * entry is left.
 */
#include "Velmor/images/ImageCache.h"

#include "Velmor/images/ImageAdjustments.h"

#include <algorithm>
#include <limits>

using mzrImage::IBitmap;

std::uint64_t MonotonicMilliseconds()
{
    return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

std::uint32_t EstimateBitmapBytes(IBitmap* bitmap)
{
    // Checked before the queries, since MakeProcessed passes null for the keyed picture when no
    // key applies.
    if (!bitmap)
        return 0;
    // A flag or a size the engine fails to report counts as not set.
    const auto ask = [](auto&& query) {
        try {
            return query();
        } catch (const ComError&) {
            // The empty value of the query's own type: 0 for a size, false for a flag.
            return decltype(query())();
        }
    };
    const std::int64_t width = ask([&] { return bitmap->GetWidth(); });
    const std::int64_t height = ask([&] { return bitmap->GetHeight(); });
    if (width <= 0 || height <= 0)
        return 0;
    // 1000 x 800 gives 2,400,000; auxiliary data adds its cap of 524,288, and a mask then adds a
    // third of that sum, 974,762, for 3,899,050 in all. The product is made in 64 bits and capped
    // only on return.
    std::uint64_t bytes = std::uint64_t(width) * std::uint64_t(height) * 3;
    if (ask([&] { return bitmap->HasAuxiliaryData(); }))
        bytes += std::min<std::uint64_t>(bytes, 524288);
    if (ask([&] { return bitmap->HasMask(); }))
        bytes += bytes / 3;
    return std::uint32_t(std::min<std::uint64_t>(bytes, std::numeric_limits<std::uint32_t>::max()));
}

ImageCache::ImageCache(std::int32_t countLimit, CacheClock clock)
    : m_CountLimit(countLimit < 1 ? 1 : countLimit), m_Clock(std::move(clock))
{
}

ImageCache::~ImageCache()
{
    Clear();
}

void ImageCache::Put(const std::string& key, IBitmap* source,
                     const ColorCorrectionValues& corrections, const ChromaKey& chromaKey,
                     std::int32_t rotation)
{
    auto it = m_Entries.find(key);
    if (it == m_Entries.end()) {
        // Room is made before the insert: a new entry starts with stamp 0 and would itself be
        // picked as the oldest.
        if (std::int32_t(m_Entries.size()) >= m_CountLimit)
            EvictOldest();
        it = m_Entries.emplace(key, ImageCacheEntry{}).first;
    } else {
        ReleaseEntryImages(it->second, false);
    }
    ImageCacheEntry& entry = it->second;
    entry.corrections = corrections;
    entry.chromaKey = chromaKey;
    entry.rotation = rotation;
    // Stamped before the trim below for the same reason.
    entry.stamp = m_Clock();
    SetSourceImage(entry, EstimateBitmapBytes(source), source);
    TrimToByteLimit();
}

template <class Change>
void ImageCache::ChangeSetting(const std::string& key, Change&& change)
{
    const auto it = m_Entries.find(key);
    if (it == m_Entries.end())
        return;
    // An empty processedWithoutKey is what makes GetProcessed build again, so several settings
    // changed in a row cost one build at the next request.
    ReleaseEntryImages(it->second, false);
    change(it->second);
    it->second.stamp = m_Clock();
}

void ImageCache::SetColorCorrection(const std::string& key,
                                    const ColorCorrectionValues& corrections)
{
    ChangeSetting(key, [&](ImageCacheEntry& entry) { entry.corrections = corrections; });
}

void ImageCache::SetChromaKey(const std::string& key, const ChromaKey& chromaKey)
{
    ChangeSetting(key, [&](ImageCacheEntry& entry) { entry.chromaKey = chromaKey; });
}

void ImageCache::SetRotation(const std::string& key, std::int32_t rotation)
{
    ChangeSetting(key, [&](ImageCacheEntry& entry) { entry.rotation = rotation; });
}

ComPtr<IBitmap> ImageCache::GetSource(const std::string& key)
{
    const auto it = m_Entries.find(key);
    // Reading the source leaves the stamp as it was, so it does not protect the entry from
    // eviction.
    return it == m_Entries.end() ? nullptr : it->second.source;
}

ComPtr<IBitmap> ImageCache::GetImage(const std::string& key, bool withoutKey)
{
    const ImageCacheEntry* entry = GetProcessed(key);
    if (!entry)
        return nullptr;
    // The picture is held in a pointer of its own before the trim, because entry points into the
    // map and must not be read after an eviction that may have erased it.
    ComPtr<IBitmap> image = withoutKey || !entry->processedWithKey ? entry->processedWithoutKey
                                                                   : entry->processedWithKey;
    TrimToByteLimit();
    return image;
}

// The pointer returned leads into the map and holds only until the entry is removed or evicted.
// Nothing is trimmed here, so after a direct call the total may stay above the limit until the
// next Put or GetImage.
const ImageCacheEntry* ImageCache::GetProcessed(const std::string& key)
{
    const auto it = m_Entries.find(key);
    if (it == m_Entries.end())
        return nullptr;
    ImageCacheEntry& entry = it->second;
    if (entry.processedWithoutKey) {
        entry.stamp = m_Clock();
        return &entry;
    }
    ReleaseEntryImages(entry, false);
    const bool neutral =
        entry.corrections.IsZero() && entry.chromaKey.active == 0 && entry.rotation == 0;
    if (neutral) {
        // With nothing to adjust, both pictures share the source bitmap and count 0 bytes, as the
        // source is already in the total.
        SetProcessedImages(entry, 0, entry.source, entry.source);
    } else {
        ComPtr<IBitmap> withoutKey;
        ComPtr<IBitmap> withKey;
        std::uint32_t bytes = 0;
        // The pictures are built in locals, so a failed step leaves the entry without half-made
        // ones and its stamp unchanged.
        if (!MakeProcessed(entry, withoutKey, withKey, bytes))
            return nullptr;
        SetProcessedImages(entry, bytes, std::move(withoutKey), std::move(withKey));
    }
    entry.stamp = m_Clock();
    return &entry;
}

namespace {

// A new engine bitmap copied from source: none when the engine does not
// offer bitmaps or the copy failed; any other failure to make one throws.
ComPtr<IBitmap> CopyOf(IBitmap* source)
{
    ComPtr<IBitmap> copy = mzrImage::TryCreateObject<IBitmap>(mzrImage::CLSID_Bitmap);
    if (!copy)
        return nullptr;
    try {
        copy->Copy(source);
    } catch (const ComError&) {
        return nullptr;
    }
    return copy;
}

} // namespace

bool ImageCache::MakeProcessed(const ImageCacheEntry& entry, ComPtr<IBitmap>& withoutKey,
                               ComPtr<IBitmap>& withKey, std::uint32_t& bytes)
{
    if (!entry.source)
        return false;
    // The adjustments work in place; the copy keeps the source as it was for the next change of
    // settings.
    withoutKey = CopyOf(entry.source.get());
    if (!withoutKey)
        return false;
    if (!ApplyFineRotation(withoutKey.get(), entry.rotation))
        return false;
    const ChromaKey& key = entry.chromaKey;
    if (ChromaKeyApplies(key)) {
        // Copied after the turn, so the keyed picture has it already and the rotation runs once.
        withKey = CopyOf(withoutKey.get());
        if (!withKey || !ApplyChromaKey(withKey.get(), key, entry.rotation))
            return false;
    }
    // Correction comes after keying, so the key is matched against the uncorrected colours. Each
    // picture needs its own call, as the two are separate bitmaps by now.
    ApplyColorCorrection(withoutKey.get(), entry.corrections);
    if (withKey)
        ApplyColorCorrection(withKey.get(), entry.corrections);
    const std::uint64_t sum =
        std::uint64_t(EstimateBitmapBytes(withoutKey.get())) + EstimateBitmapBytes(withKey.get());
    bytes = std::uint32_t(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
    return true;
}

void ImageCache::Remove(const std::string& key)
{
    const auto it = m_Entries.find(key);
    if (it == m_Entries.end())
        return;
    // Erasing alone would leave the entry's bytes in m_ByteTotal for good.
    ReleaseEntryImages(it->second, true);
    m_Entries.erase(it);
}

void ImageCache::Clear()
{
    for (auto& [key, entry] : m_Entries)
        ReleaseEntryImages(entry, true);
    m_Entries.clear();
}

void ImageCache::SetSourceImage(ImageCacheEntry& entry, std::uint32_t bytes, IBitmap* source)
{
    // The processed pictures were made from the old source and must go with it.
    ReleaseEntryImages(entry, false);
    m_ByteTotal -= entry.sourceBytes;
    entry.sourceBytes = source ? bytes : 0;
    m_ByteTotal += entry.sourceBytes;
    entry.source = ComPtr<IBitmap>(source);
}

void ImageCache::SetProcessedImages(ImageCacheEntry& entry, std::uint32_t bytes,
                                    ComPtr<IBitmap> withoutKey, ComPtr<IBitmap> withKey)
{
    // The old count leaves the total before it is overwritten; afterwards it would be lost.
    m_ByteTotal -= entry.processedBytes;
    entry.processedBytes = bytes;
    m_ByteTotal += bytes;
    entry.processedWithoutKey = std::move(withoutKey);
    entry.processedWithKey = std::move(withKey);
}

void ImageCache::ReleaseEntryImages(ImageCacheEntry& entry, bool includeSource)
{
    m_ByteTotal -= entry.processedBytes;
    entry.processedBytes = 0;
    entry.processedWithoutKey.reset();
    entry.processedWithKey.reset();
    if (includeSource) {
        m_ByteTotal -= entry.sourceBytes;
        entry.sourceBytes = 0;
        entry.source.reset();
    }
}

void ImageCache::TrimToByteLimit()
{
    // The last entry stays even when it is too large alone: a 4000 x 3000 picture takes 36,000,000
    // bytes against a limit of 33,554,432 and is still kept.
    while (m_ByteTotal > m_ByteLimit && m_Entries.size() > 1)
        EvictOldest();
}

void ImageCache::EvictOldest()
{
    auto oldest = m_Entries.end();
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
        // The strict comparison keeps the first in key order among equal stamps: with stamps 5, 3,
        // 3 the second entry goes.
        if (oldest == m_Entries.end() || it->second.stamp < oldest->second.stamp)
            oldest = it;
    }
    if (oldest == m_Entries.end())
        return;
    ReleaseEntryImages(oldest->second, true);
    m_Entries.erase(oldest);
}
