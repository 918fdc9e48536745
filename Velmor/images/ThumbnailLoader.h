#pragma once
// Loads the display pictures of a view's images in the background, on every
// core, so that painting never waits for a picture to be read: the view asks
// for the images it has to show and takes the finished pictures on its own
// thread when it is woken. Each picture is made as the job's image cache
// makes it (the draft with the image's rotation, key and corrections) and
// then reduced to the size asked for.
#include "General.h"
#include "Velmor/images/ImageRecord.h"
#include "engine/Bitmap.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ThumbnailRequest
{
    std::string id;
    ColorCorrectionValues correction;
    ChromaKey chromaKey;
    std::int32_t rotation = 0;
    // The picture is reduced to fit within these (never enlarged); 0: as made.
    std::int32_t maxWidth = 0;
    std::int32_t maxHeight = 0;
};

struct ThumbnailResult
{
    std::string id;
    // Both pictures: with the image's key, and without it. None when the
    // picture could not be read or made.
    ComPtr<mzrImage::IBitmap> keyed;
    ComPtr<mzrImage::IBitmap> unkeyed;
    std::int32_t maxWidth = 0;
    std::int32_t maxHeight = 0;
    bool failed = false;
};

class ThumbnailLoader
{
public:
    // read gives an image's draft and may be called on any thread (it throws
    // or gives none when it cannot); wake is called on a worker thread when
    // results wait and the last ones were taken. threads 0: one per core.
    using Reader = std::function<ComPtr<mzrImage::IBitmap>(const std::string& id)>;
    ThumbnailLoader(Reader read, std::function<void()> wake, int threads = 0);
    ~ThumbnailLoader();
    ThumbnailLoader(const ThumbnailLoader&) = delete;
    ThumbnailLoader& operator=(const ThumbnailLoader&) = delete;

    // Queues a load, newest first; a request for an image already waiting
    // replaces it (and goes to the front), and one for an image whose load
    // runs makes that load's result be dropped.
    void Request(ThumbnailRequest request);
    // Queues a load behind every other (pictures likely to be wanted soon);
    // nothing when the image waits or runs already.
    void Prefetch(ThumbnailRequest request);
    // Whether a load of the image waits or runs.
    bool IsPending(const std::string& id) const;
    // Drops every waiting load and waits for the running ones, whose
    // results are dropped too.
    void Cancel();
    // While suspended no load starts (the running ones are waited for);
    // requests are kept.
    void Suspend();
    void Resume();
    // The finished loads, oldest first.
    std::vector<ThumbnailResult> TakeReady();
    // Blocks until nothing waits or runs (a suspended loader: nothing runs).
    void WaitIdle();

private:
    // With the mutex held.
    void StartThreads();
    // Gives the request its number, the latest of its image; with the mutex held.
    std::uint64_t Number(const ThumbnailRequest& request);
    void Work();
    ThumbnailResult Load(const ThumbnailRequest& request) const;

    Reader m_Read;
    std::function<void()> m_Wake;
    int m_ThreadCount;
    mutable std::mutex m_Mutex;
    std::condition_variable m_WorkReady;
    std::condition_variable m_Idle;
    // Each waiting request with its number.
    std::deque<std::pair<ThumbnailRequest, std::uint64_t>> m_Queue;
    // Per image, the number of its latest request; a result of an older one
    // is out of date.
    std::map<std::string, std::uint64_t> m_Latest;
    std::uint64_t m_LastNumber = 0;
    std::vector<std::string> m_Running;
    std::vector<ThumbnailResult> m_Ready;
    std::uint64_t m_Generation = 0;
    bool m_WakeSent = false;
    bool m_Suspended = false;
    bool m_Stopping = false;
    std::vector<std::thread> m_Threads;
};
