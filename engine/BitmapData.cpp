#include "engine/BitmapData.h"
#include "engine/PixelBuffers.h"
#include "engine/UnclearedBytes.h"

#include "engine/EngineObject.h"
#include "platform/sync/Cores.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <sys/mman.h>

namespace mzrImage {

std::size_t MemoryAvailable()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::size_t kb = 0;
    while (meminfo >> key >> kb)
        if (key == "MemAvailable:")
            return kb * 1024;
        else
            meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    return std::size_t(1) << 30;
}

void CheckBitmapSize(std::int64_t width, std::int64_t height)
{
    if (width < 1 || height < 1)
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "A picture needs at least one pixel");
    if (width > MaxBitmapSide || height > MaxBitmapSide || width * height > MaxBitmapPixels)
        ThrowEngineError(E_OUTOFMEMORY, GUID_NULL,
                         "A picture of " + std::to_string(width) + " x " + std::to_string(height) +
                             " pixels is too large");
}

namespace {

// Large pixel buffers kept for the next picture. A fresh buffer of a camera
// picture's size costs a page fault and the kernel's zeroing for every page,
// several times the decode that fills it; a buffer used before has its pages.
// An image made here gives its buffer back when its last copy goes. Idle
// buffers are bounded by a share of the memory the machine has free, and
// the smallest go first when they are over it.
//
// Idle memory is kept as address ranges: a picture smaller than the idle
// range it takes leaves the rest idle as a range of its own (with its pages),
// ranges given back join their idle neighbours, and a picture larger than
// every idle range grows the largest one, whose pages it keeps. Pictures of
// changing sizes (a folder of camera files of several sizes) then reuse the
// same pages instead of having the kernel clear fresh ones for each.
class PixelBuffers
{
public:
    // Buffers below this come from the allocator, which keeps them itself;
    // from here on a fresh one costs more in faults than the pool does.
    static constexpr std::size_t kLeast = std::size_t(1) << 20;
    // A range is split in whole large pages.
    static constexpr std::size_t kPage = std::size_t(2) << 20;

    static PixelBuffers& Instance()
    {
        // Never destroyed: images may give buffers back while statics go.
        static PixelBuffers* const pool = new PixelBuffers;
        return *pool;
    }

    // A buffer of at least `bytes` (uninitialised), its size in *size; none
    // when there is no memory.
    void* Take(std::size_t bytes, std::size_t* size)
    {
        std::unique_lock guard(m_Lock);
        // The smallest idle range that holds the picture; what it has past
        // the picture stays idle.
        if (const auto fit = m_BySize.lower_bound(bytes); fit != m_BySize.end()) {
            char* const buffer = fit->second;
            std::size_t have = fit->first;
            Remove(fit);
            const std::size_t used = std::min(have, RoundUp(bytes));
            if (have - used >= kLeast) {
                Add(buffer + used, have - used);
                have = used;
            }
            *size = have;
            return buffer;
        }
        if (!m_BySize.empty()) {
            // None holds it: the largest grows into it (moved where the
            // system has room), keeping its pages; only the rest is made.
            const auto largest = std::prev(m_BySize.end());
            char* const buffer = largest->second;
            const std::size_t have = largest->first;
            Remove(largest);
            guard.unlock();
            if (void* const grown = GrowLargeBuffer(buffer, have, bytes)) {
                *size = bytes;
                return grown;
            }
            // Not one mapping (ranges of two that were joined): it stays
            // idle, and the picture takes fresh memory.
            guard.lock();
            Add(buffer, have);
        }
        guard.unlock();
        *size = bytes;
        return TakeLargeBuffer(bytes);
    }

    void Trim(std::size_t keep, std::size_t next)
    {
        std::vector<std::pair<void*, std::size_t>> dropped;
        {
            const std::lock_guard guard(m_Lock);
            // The part of the range Take would hand a picture of `next`
            // bytes stays; the rest of that range may go.
            char* kept = nullptr;
            std::size_t keptSize = 0;
            if (const auto fit = next > 0 ? m_BySize.lower_bound(next) : m_BySize.end();
                fit != m_BySize.end()) {
                kept = fit->second;
                keptSize = std::min(fit->first, RoundUp(next));
                if (fit->first - keptSize >= kLeast) {
                    const std::size_t rest = fit->first - keptSize;
                    Remove(fit);
                    Add(kept, keptSize);
                    Add(kept + keptSize, rest);
                }
            }
            for (auto it = m_BySize.begin();
                 it != m_BySize.end() && m_IdleBytes - keptSize > keep;) {
                if (it->second == kept) {
                    ++it;
                    continue;
                }
                dropped.emplace_back(it->second, it->first);
                it = Remove(it);
            }
        }
        for (const auto& [d, size] : dropped)
            FreeLargeBuffer(d, size);
    }

    std::size_t IdleBytes()
    {
        const std::lock_guard guard(m_Lock);
        return m_IdleBytes;
    }

    void Give(void* buffer, std::size_t size)
    {
        std::vector<std::pair<void*, std::size_t>> dropped;
        {
            const std::lock_guard guard(m_Lock);
            auto* at = static_cast<char*>(buffer);
            // Joined with the idle ranges on either side.
            if (const auto after = m_ByAddress.find(at + size); after != m_ByAddress.end()) {
                size += after->second;
                Remove(Sized(after));
            }
            if (auto before = m_ByAddress.lower_bound(at); before != m_ByAddress.begin()) {
                --before;
                if (before->first + before->second == at) {
                    at = before->first;
                    size += before->second;
                    Remove(Sized(before));
                }
            }
            Add(at, size);
            while (m_IdleBytes > m_Cap) {
                const auto smallest = m_BySize.begin();
                dropped.emplace_back(smallest->second, smallest->first);
                Remove(smallest);
            }
        }
        for (const auto& [d, size] : dropped)
            FreeLargeBuffer(d, size);
    }

private:
    using BySize = std::multimap<std::size_t, char*>;

    PixelBuffers() : m_Cap(Cap()) {}

    static std::size_t RoundUp(std::size_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }

    void Add(char* at, std::size_t size)
    {
        m_BySize.emplace(size, at);
        m_ByAddress.emplace(at, size);
        m_IdleBytes += size;
    }

    BySize::iterator Remove(BySize::iterator it)
    {
        m_IdleBytes -= it->first;
        m_ByAddress.erase(it->second);
        return m_BySize.erase(it);
    }

    BySize::iterator Sized(std::map<char*, std::size_t>::iterator it)
    {
        auto [first, last] = m_BySize.equal_range(it->second);
        while (first->second != it->first)
            ++first;
        return first;
    }

    // An eighth of the memory free when the pool is made, and at most a
    // 24-megapixel picture (72 MB) and a little for each core the process
    // may use: with less, the largest camera pictures of a folder are never
    // kept and each one faults its pages in afresh.
    static std::size_t Cap()
    {
        const std::size_t perCore = std::size_t(80) << 20;
        return std::min(MemoryAvailable() / 8, perCore * std::size_t(threading::UsableCores()));
    }

    std::mutex m_Lock;
    BySize m_BySize;                          // idle ranges by size
    std::map<char*, std::size_t> m_ByAddress; // the same by address
    std::size_t m_IdleBytes = 0;
    const std::size_t m_Cap;
};

void GiveBack(void* info)
{
    auto* buffer = static_cast<std::pair<void*, std::size_t>*>(info);
    PixelBuffers::Instance().Give(buffer->first, buffer->second);
    delete buffer;
}

// Rows as QImage lays them out itself: 4-byte aligned.
qsizetype Pitch(std::int32_t width, int depth)
{
    return ((qsizetype(width) * depth + 31) / 32) * 4;
}

QImage NewImage(std::int32_t width, std::int32_t height, QImage::Format format)
{
    CheckBitmapSize(width, height);
    const qsizetype pitch = Pitch(width, QImage::toPixelFormat(format).bitsPerPixel());
    const std::size_t bytes = std::size_t(pitch) * std::size_t(height);
    QImage image;
    if (bytes >= PixelBuffers::kLeast) {
        std::size_t size = 0;
        if (void* buffer = PixelBuffers::Instance().Take(bytes, &size)) {
            auto* info = new std::pair<void*, std::size_t>(buffer, size);
            image =
                QImage(static_cast<uchar*>(buffer), width, height, pitch, format, GiveBack, info);
            if (image.isNull())
                GiveBack(info);
        }
    } else {
        image = QImage(width, height, format);
    }
    if (image.isNull())
        ThrowEngineError(E_OUTOFMEMORY, GUID_NULL, "Not enough memory for the picture");
    return image;
}

} // namespace

QImage NewRgbImage(std::int32_t width, std::int32_t height)
{
    return NewImage(width, height, QImage::Format_RGB888);
}

QImage NewGreyImage(std::int32_t width, std::int32_t height)
{
    return NewImage(width, height, QImage::Format_Grayscale8);
}

QImage NewImageOf(std::int32_t width, std::int32_t height, QImage::Format format)
{
    if (QImage::toPixelFormat(format).bitsPerPixel() == 0)
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "A picture needs a pixel format");
    return NewImage(width, height, format);
}

std::size_t RgbImageBytes(std::int32_t width, std::int32_t height)
{
    return std::size_t(Pitch(std::max(width, 0), 24)) * std::size_t(std::max(height, 0));
}

void TrimPixelBuffers(std::size_t keep, std::size_t next)
{
    PixelBuffers::Instance().Trim(keep, next);
}

std::size_t KeptPixelBufferBytes()
{
    return PixelBuffers::Instance().IdleBytes();
}

QImage ComposeImage(const BitmapData& data)
{
    if (data.IsEmpty() || (data.alpha.isNull() && !data.HasTransparentColor()))
        return data.rgb;
    QImage out(data.rgb.size(), QImage::Format_ARGB32);
    if (out.isNull())
        ThrowEngineError(E_OUTOFMEMORY, GUID_NULL, "Not enough memory for the picture");
    const std::uint8_t kr = GetRValue(data.transparent), kg = GetGValue(data.transparent),
                       kb = GetBValue(data.transparent);
    for (int y = 0; y < out.height(); ++y) {
        const std::uint8_t* s = data.rgb.constScanLine(y);
        const std::uint8_t* a = data.alpha.isNull() ? nullptr : data.alpha.constScanLine(y);
        auto* d = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x, s += 3) {
            int alpha = a ? a[x] : 255;
            if (data.HasTransparentColor() && s[0] == kr && s[1] == kg && s[2] == kb)
                alpha = 0;
            d[x] = qRgba(s[0], s[1], s[2], alpha);
        }
    }
    return out;
}

QImage AlphaOf(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QImage alpha = NewGreyImage(argb.width(), argb.height());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        std::uint8_t* a = alpha.scanLine(y);
        for (int x = 0; x < argb.width(); ++x)
            a[x] = std::uint8_t(qAlpha(s[x]));
    }
    return alpha;
}

QImage EffectiveAlpha(const BitmapData& data)
{
    if (data.IsEmpty() || (data.alpha.isNull() && !data.HasTransparentColor()))
        return {};
    return AlphaOf(ComposeImage(data));
}

BitmapData BitmapDataFromImage(QImage image)
{
    CheckBitmapSize(image.width(), image.height());
    BitmapData data;
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        data.dpiX = image.dotsPerMeterX() * 0.0254;
        data.dpiY = image.dotsPerMeterY() * 0.0254;
    }
    if (image.hasAlphaChannel())
        data.alpha = AlphaOf(image);
    data.rgb = image.format() == QImage::Format_RGB888
                   ? std::move(image)
                   : image.convertToFormat(QImage::Format_RGB888);
    if (data.rgb.isNull())
        ThrowEngineError(E_OUTOFMEMORY, GUID_NULL, "Not enough memory for the picture");
    return data;
}

} // namespace mzrImage
