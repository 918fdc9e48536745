#pragma once
// The lock of the job's images list, which the user-interface thread and the
// import workers use at once: one thread may enter it any number of times
// (nested list operations), other threads wait, with a time-out.
#include "platform/sync/ReentrantMutex.h"

#include <utility>

class ReentrantLockGuard;

class CReentrantLock
{
public:
    CReentrantLock() = default;
    CReentrantLock(const CReentrantLock&) = delete;
    CReentrantLock& operator=(const CReentrantLock&) = delete;

    // Enters the lock, waiting at most timeout milliseconds (INFINITE: as
    // long as it takes) while another thread owns it; false on time-out.
    bool Acquire(DWORD timeout);
    // Leaves the lock once; the last leave of the owner frees it and lets one
    // waiting thread in. A thread that does not own the lock changes nothing.
    void Unlock();

    // Acquire through a guard that leaves the lock when released or destroyed.
    ReentrantLockGuard Lock(DWORD timeout);
    ReentrantLockGuard LockInfinite();

private:
    threading::ReentrantMutex m_Mutex;
};

// The result of CReentrantLock::Lock: when not acquired, the guarded
// operation must not run.
class ReentrantLockGuard
{
public:
    ReentrantLockGuard(CReentrantLock& lock, bool acquired) : m_Lock(&lock), m_Acquired(acquired) {}
    ReentrantLockGuard(ReentrantLockGuard&& other) noexcept
        : m_Lock(other.m_Lock), m_Acquired(std::exchange(other.m_Acquired, false))
    {
    }
    ReentrantLockGuard(const ReentrantLockGuard&) = delete;
    ReentrantLockGuard& operator=(const ReentrantLockGuard&) = delete;
    ReentrantLockGuard& operator=(ReentrantLockGuard&&) = delete;
    ~ReentrantLockGuard() { Release(); }

    bool IsAcquired() const { return m_Acquired; }
    explicit operator bool() const { return m_Acquired; }
    // Leaves the lock when this guard entered it; a second call does nothing.
    void Release();

private:
    CReentrantLock* m_Lock;
    bool m_Acquired;
};
