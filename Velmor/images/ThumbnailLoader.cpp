/*
 * Runs picture loads on worker threads and hands the results to whoever calls TakeReady. Request
 * and Prefetch put a numbered entry in m_Queue; Work takes it from the front, runs Load without
 * the lock, and then keeps the result only if its number is still the image's latest and no Cancel
 * came between. One mutex guards the queue, the numbers, the running list and the results.
 * m_WorkReady wakes workers, m_Idle wakes those who wait for running loads to end.
 */
#include "Velmor/images/ThumbnailLoader.h"

#include "Velmor/images/ImageCache.h"
#include "platform/sync/Cores.h"

#include <QImage>

#include <algorithm>

using mzrImage::IBitmap;

ThumbnailLoader::ThumbnailLoader(Reader read, std::function<void()> wake, int threads)
    : m_Read(std::move(read)), m_Wake(std::move(wake)),
      m_ThreadCount(threads > 0 ? threads : threading::UsableCores())
{
}

// Waiting loads are dropped, but a running one is finished before join returns. Workers of a
// suspended loader leave too, because Work's wait accepts m_Stopping by itself.
ThumbnailLoader::~ThumbnailLoader()
{
    {
        std::lock_guard lock(m_Mutex);
        m_Stopping = true;
        m_Queue.clear();
    }
    m_WorkReady.notify_all();
    for (std::thread& thread : m_Threads)
        thread.join();
}

void ThumbnailLoader::Request(ThumbnailRequest request)
{
    {
        std::lock_guard lock(m_Mutex);
        std::erase_if(m_Queue, [&](const auto& queued) { return queued.first.id == request.id; });
        // The number is taken before the move, which may empty request.id.
        const std::uint64_t number = Number(request);
        m_Queue.emplace_front(std::move(request), number);
        StartThreads();
    }
    m_WorkReady.notify_one();
}

void ThumbnailLoader::Prefetch(ThumbnailRequest request)
{
    {
        std::lock_guard lock(m_Mutex);
        // An image leaves m_Latest when its load finishes, so a finished picture, even one not yet
        // taken, can be prefetched again.
        if (m_Latest.contains(request.id))
            return;
        const std::uint64_t number = Number(request);
        m_Queue.emplace_back(std::move(request), number);
        StartThreads();
    }
    m_WorkReady.notify_one();
}

std::uint64_t ThumbnailLoader::Number(const ThumbnailRequest& request)
{
    // Numbers rise across all images and Cancel does not reset them, so an old load cannot match a
    // later request.
    return m_Latest[request.id] = ++m_LastNumber;
}

void ThumbnailLoader::StartThreads()
{
    // The workers start with the first request.
    if (m_Threads.empty())
        for (int i = 0; i < m_ThreadCount; ++i)
            m_Threads.emplace_back([this] { Work(); });
}

bool ThumbnailLoader::IsPending(const std::string& id) const
{
    std::lock_guard lock(m_Mutex);
    return m_Latest.contains(id);
}

void ThumbnailLoader::Cancel()
{
    std::unique_lock lock(m_Mutex);
    m_Queue.clear();
    // While this waits, m_Latest still holds the running loads' numbers; the new generation is
    // what makes them stale, so they neither store a result nor call wake.
    ++m_Generation;
    m_Idle.wait(lock, [this] { return m_Running.empty(); });
    m_Ready.clear();
    m_Latest.clear();
}

void ThumbnailLoader::Suspend()
{
    std::unique_lock lock(m_Mutex);
    m_Suspended = true;
    m_Idle.wait(lock, [this] { return m_Running.empty(); });
}

void ThumbnailLoader::Resume()
{
    {
        std::lock_guard lock(m_Mutex);
        if (!m_Suspended)
            return;
        m_Suspended = false;
    }
    m_WorkReady.notify_all();
}

std::vector<ThumbnailResult> ThumbnailLoader::TakeReady()
{
    std::lock_guard lock(m_Mutex);
    // This allows the next wake. Until TakeReady is called, further results gather silently.
    m_WakeSent = false;
    return std::exchange(m_Ready, {});
}

void ThumbnailLoader::WaitIdle()
{
    std::unique_lock lock(m_Mutex);
    m_Idle.wait(lock, [this] { return m_Running.empty() && (m_Queue.empty() || m_Suspended); });
}

void ThumbnailLoader::Work()
{
    std::unique_lock lock(m_Mutex);
    for (;;) {
        m_WorkReady.wait(lock, [this] { return m_Stopping || (!m_Suspended && !m_Queue.empty()); });
        if (m_Stopping)
            return;
        auto [request, number] = std::move(m_Queue.front());
        m_Queue.pop_front();
        const std::uint64_t generation = m_Generation;
        m_Running.push_back(request.id);
        lock.unlock();
        ThumbnailResult result = Load(request);
        lock.lock();
        // Removes one occurrence only: the same image can be running on two workers when it was
        // requested again during its load.
        m_Running.erase(std::ranges::find(m_Running, request.id));
        // A newer request for the same image, waiting or running, makes this
        // result stale.
        const auto latest = m_Latest.find(request.id);
        // Example: load 5 of an image runs when request 6 for it arrives. Load 5 ends stale and
        // leaves the entry 6 in m_Latest for the newer load to clear.
        const bool stale =
            generation != m_Generation || latest == m_Latest.end() || latest->second != number;
        bool wake = false;
        if (!stale) {
            m_Latest.erase(latest);
            m_Ready.push_back(std::move(result));
            wake = !std::exchange(m_WakeSent, true);
        }
        if (m_Running.empty())
            m_Idle.notify_all();
        if (wake && m_Wake) {
            // wake runs without the mutex, so it may call back into the loader. WaitIdle can
            // return before this call is made.
            lock.unlock();
            m_Wake();
            lock.lock();
        }
    }
}

namespace {

// The picture reduced to fit within width x height; the picture itself when
// it fits or no size is given.
ComPtr<IBitmap> Reduced(ComPtr<IBitmap> picture, std::int32_t width, std::int32_t height)
{
    if (!picture || width <= 0 || height <= 0)
        return picture;
    const std::int32_t w = picture->GetWidth();
    const std::int32_t h = picture->GetHeight();
    if (w <= width && h <= height)
        return picture;
    // The tighter side decides: 1200 x 800 into 300 x 300 gives min(0.25, 0.375), so 300 x 200.
    // For 5000 x 10 into 100 x 100 the height rounds to 0 and is raised to 1.
    const double scale = std::min(double(width) / w, double(height) / h);
    // Smoothly, keeping the mask as the picture's alpha.
    const QImage reduced = picture->ToImage().scaled(
        std::max(1, int(w * scale + 0.5)), std::max(1, int(h * scale + 0.5)), Qt::IgnoreAspectRatio,
        Qt::SmoothTransformation);
    ComPtr<IBitmap> copy = mzrImage::CreateObject<IBitmap>(mzrImage::CLSID_Bitmap);
    copy->AdoptImage(reduced);
    return copy;
}

} // namespace

ThumbnailResult ThumbnailLoader::Load(const ThumbnailRequest& request) const
{
    ThumbnailResult result;
    result.id = request.id;
    result.maxWidth = request.maxWidth;
    result.maxHeight = request.maxHeight;
    // An exception leaving a worker thread would end the program, so it becomes a failed result.
    try {
        ComPtr<IBitmap> draft = m_Read(request.id);
        if (!draft) {
            result.failed = true;
            return result;
        }
        // A cache of one entry of its own makes the pictures the way the
        // job's cache does.
        ImageCache cache(1);
        cache.Put(request.id, draft.get(), request.correction, request.chromaKey, request.rotation);
        result.unkeyed =
            Reduced(cache.GetImage(request.id, true), request.maxWidth, request.maxHeight);
        ComPtr<IBitmap> keyed = cache.GetImage(request.id, false);
        // When the cache gives the same object for both, the reduced picture is shared instead of
        // being made twice.
        result.keyed = keyed.get() == cache.GetImage(request.id, true).get()
                           ? result.unkeyed
                           : Reduced(keyed, request.maxWidth, request.maxHeight);
        result.failed = !result.keyed || !result.unkeyed;
    } catch (...) {
        result = ThumbnailResult{request.id,       nullptr,           nullptr,
                                 request.maxWidth, request.maxHeight, true};
    }
    return result;
}
