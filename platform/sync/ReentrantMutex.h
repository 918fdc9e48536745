#pragma once
// A mutex that its owning thread may lock again and again (each lock needs its
// unlock), with a time-out for the other threads. Meets the standard's
// TimedLockable requirements, so std::unique_lock and std::scoped_lock work.
#include "platform/sync/Event.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace threading {

class ReentrantMutex
{
public:
    ReentrantMutex() = default;
    ReentrantMutex(const ReentrantMutex&) = delete;
    ReentrantMutex& operator=(const ReentrantMutex&) = delete;

    // Waits at most timeoutMs (INFINITE: as long as it takes); false on time-out,
    // and nothing has changed then.
    bool Lock(DWORD timeoutMs = INFINITE);
    // One unlock for each successful lock of the calling thread; the last one
    // frees the mutex and lets one waiting thread in. An unlock by a thread that
    // does not own the mutex changes nothing and returns false.
    bool Unlock();

    void lock() { Lock(INFINITE); }
    bool try_lock() { return Lock(0); }
    template <class Rep, class Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& d)
    {
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
        return Lock(ms <= 0 ? 0 : ms >= INFINITE ? INFINITE - 1 : DWORD(ms));
    }
    void unlock() { Unlock(); }

    // The owning thread (a default id while free) and its lock depth.
    std::thread::id Owner() const;
    std::int32_t RecursionCount() const;
    bool IsHeldByCurrentThread() const;

private:
    mutable std::mutex m_Guard;
    std::condition_variable m_Free;
    std::thread::id m_Owner;
    std::int32_t m_Count = 0;
};

} // namespace threading
