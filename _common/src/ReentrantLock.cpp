/*
 * Takes a mutex with a timeout and returns a guard that remembers whether it succeeded, so Release
 * unlocks at most once.
 */
#include "ReentrantLock.h"

bool CReentrantLock::Acquire(DWORD timeout)
{
    return m_Mutex.Lock(timeout);
}

void CReentrantLock::Unlock()
{
    m_Mutex.Unlock();
}

ReentrantLockGuard CReentrantLock::Lock(DWORD timeout)
{
    return ReentrantLockGuard(*this, Acquire(timeout));
}

ReentrantLockGuard CReentrantLock::LockInfinite()
{
    return Lock(INFINITE);
}

void ReentrantLockGuard::Release()
{
    if (std::exchange(m_Acquired, false))
        m_Lock->Unlock();
}
