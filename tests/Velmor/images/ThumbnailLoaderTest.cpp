/*
 * Drives ThumbnailLoader with reader functions the tests control, so that the overlap and the
 * order of loads do not hang on timing. A reader stops at a Gate, the test waits until the
 * expected number of readers stand there, makes its further requests or cancels, and then the gate
 * is opened. After WaitIdle the finished pictures are fetched with TakeReady, and a second fetch
 * finds nothing. Readers and wake callbacks run beside the test, so what they change while loads
 * are running is atomic or guarded by a mutex.
 */
#include "Velmor/images/ThumbnailLoader.h"

#include "EngineBitmaps.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

using mzrImage::IBitmap;

namespace {

ComPtr<IBitmap> Picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(200, 100, 50));
    return testsupport::BitmapOf(image);
}

ThumbnailRequest Request(const std::string& id, int maxWidth = 0, int maxHeight = 0)
{
    ThumbnailRequest request;
    request.id = id;
    request.maxWidth = maxWidth;
    request.maxHeight = maxHeight;
    return request;
}

// A gate the reader waits at until the test opens it.
struct Gate
{
    void Wait()
    {
        std::unique_lock lock(mutex);
        // The count is not lowered when a reader leaves, so WaitForWaiters(n) asks for n arrivals
        // since the gate was made.
        ++waiting;
        // Readers and the test wait on the same condition variable for different things, so all
        // are woken; a single notification could go to the wrong one.
        changed.notify_all();
        // The gate stays open once opened: a reader that comes later passes without blocking.
        changed.wait(lock, [this] { return open; });
    }
    void WaitForWaiters(int n)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return waiting >= n; });
    }
    void Open()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    int waiting = 0;
    bool open = false;
};

TEST(ThumbnailLoader, LoadsEveryRequestOnSeveralThreadsReducedToTheSizeAsked)
{
    // Two loads wait for each other: they run at the same time or never end.
    Gate gate;
    // Opens the gate once two readers stand at it. It needs its own thread because this one goes
    // on to WaitIdle; a loader that ran one load at a time would never bring the second reader.
    std::thread opener([&] {
        gate.WaitForWaiters(2);
        gate.Open();
    });
    std::atomic<int> wakes = 0;
    ThumbnailLoader loader(
        [&](const std::string& id) -> ComPtr<IBitmap> {
            if (id == "image0" || id == "image1")
                gate.Wait();
            if (id == "broken")
                throw std::runtime_error("unreadable");
            if (id == "none")
                return nullptr;
            return Picture(400, 200);
        },
        [&] { ++wakes; }, 4);
    for (int i = 0; i < 40; ++i)
        loader.Request(Request("image" + std::to_string(i), 100, 100));
    loader.Request(Request("broken"));
    loader.Request(Request("none"));
    loader.Request(Request("large", 1000, 1000));
    loader.WaitIdle();
    opener.join();
    // Only a lower bound: the test does not ask for one wake per result.
    EXPECT_GE(wakes.load(), 1);

    const std::vector<ThumbnailResult> results = loader.TakeReady();
    // 40 numbered images and the three named ones; the two failures give results as well.
    ASSERT_EQ(results.size(), 43u);
    std::set<std::string> ids;
    for (const ThumbnailResult& r : results) {
        ids.insert(r.id);
        if (r.id == "broken" || r.id == "none") {
            EXPECT_TRUE(r.failed) << r.id;
            continue;
        }
        ASSERT_FALSE(r.failed) << r.id;
        // 400 x 200 fitted into 100 x 100 is scaled by 100 / 400, which makes the height 50. The
        // limit of 1000 does not enlarge a picture.
        const int width = r.id == "large" ? 400 : 100, height = r.id == "large" ? 200 : 50;
        EXPECT_EQ(r.keyed->GetWidth(), width) << r.id;
        EXPECT_EQ(r.keyed->GetHeight(), height) << r.id;
        // Without a key both pictures are one.
        EXPECT_EQ(r.keyed.get(), r.unkeyed.get()) << r.id;
    }
    EXPECT_EQ(ids.size(), 43u);
    EXPECT_TRUE(loader.TakeReady().empty());
}

TEST(ThumbnailLoader, NewestRequestsComeFirstAndCancelDropsTheRest)
{
    Gate gate;
    std::mutex mutex;
    std::vector<std::string> order;
    ThumbnailLoader loader(
        [&](const std::string& id) {
            if (id == "first")
                gate.Wait();
            std::lock_guard lock(mutex);
            order.push_back(id);
            return Picture(8, 8);
        },
        {}, 1);
    loader.Request(Request("first"));
    // With one worker held inside "first", the requests below all queue up before the next is
    // chosen.
    gate.WaitForWaiters(1);
    // Newest first, the queue grows from a to b a to c b a; the second b moves to the front and
    // leaves b c a.
    for (const char* id : {"a", "b", "c", "b"})
        loader.Request(Request(id));
    EXPECT_TRUE(loader.IsPending("a"));
    gate.Open();
    loader.WaitIdle();
    // b asked again goes before c; each image once.
    EXPECT_EQ(order, (std::vector<std::string>{"first", "b", "c", "a"}));
    EXPECT_EQ(loader.TakeReady().size(), 4u);

    // Suspended, nothing starts; cancelled, nothing waits or arrives.
    loader.Suspend();
    loader.Request(Request("d"));
    // Returns although d is still queued: a suspended request does not count as running work.
    loader.WaitIdle();
    EXPECT_TRUE(loader.IsPending("d"));
    loader.Cancel();
    loader.Resume();
    loader.WaitIdle();
    EXPECT_FALSE(loader.IsPending("d"));
    EXPECT_TRUE(loader.TakeReady().empty());
    EXPECT_EQ(order.size(), 4u);
}

TEST(ThumbnailLoader, ALoadOvertakenByANewerRequestOfItsImageIsDropped)
{
    Gate gate;
    std::atomic<int> reads = 0;
    std::mutex mutex;
    std::condition_variable woken;
    bool wake = false;
    ThumbnailLoader loader(
        [&](const std::string&) {
            // Only the first read is held, so the second load of the same image can overtake it.
            if (++reads == 1)
                gate.Wait();
            return Picture(8, 8);
        },
        [&] {
            std::lock_guard lock(mutex);
            wake = true;
            woken.notify_all();
        },
        2);
    loader.Request(Request("x", 100, 100));
    gate.WaitForWaiters(1);
    // The image changed: its new load runs beside the old one and ends first.
    loader.Request(Request("x", 200, 200));
    {
        std::unique_lock lock(mutex);
        // WaitIdle would not return here, as the old load still stands at the gate. The flag also
        // covers a wake that came before this wait.
        woken.wait(lock, [&] { return wake; });
    }
    const std::vector<ThumbnailResult> results = loader.TakeReady();
    ASSERT_EQ(results.size(), 1u);
    // The limit tells the two requests apart: 200 belongs to the newer one.
    EXPECT_EQ(results[0].maxWidth, 200);
    // The old load ends later and its out-of-date picture is not given.
    gate.Open();
    loader.WaitIdle();
    EXPECT_TRUE(loader.TakeReady().empty());
    EXPECT_FALSE(loader.IsPending("x"));
    EXPECT_EQ(reads.load(), 2);
}

TEST(ThumbnailLoader, AResultOfARunningLoadCancelledMeanwhileIsDropped)
{
    Gate gate;
    ThumbnailLoader loader(
        [&](const std::string&) {
            gate.Wait();
            return Picture(8, 8);
        },
        {}, 1);
    loader.Request(Request("x"));
    gate.WaitForWaiters(1);
    // Cancel waits for the running load, which finishes meanwhile or before.
    std::thread opener([&] { gate.Open(); });
    // Called in this thread before opening the gate, Cancel would block for good, hence the
    // opener.
    loader.Cancel();
    opener.join();
    EXPECT_TRUE(loader.TakeReady().empty());
}

} // namespace
