/*
 * Keeps an owner and a depth under a guard mutex that is held only briefly: the lock is held while
 * m_Count is above 0, and other threads sleep on m_Free until it drops to 0.
 */
#include "platform/sync/ReentrantMutex.h"

namespace threading {

bool ReentrantMutex::Lock(DWORD timeoutMs)
{
    const auto self = std::this_thread::get_id();
    std::unique_lock guard(m_Guard);
    // Must come before the wait: the owner would otherwise wait for a count that only it can
    // lower.
    if (m_Count > 0 && m_Owner == self) {
        ++m_Count;
        return true;
    }
    auto isFree = [this] { return m_Count == 0; };
    if (timeoutMs == INFINITE)
        m_Free.wait(guard, isFree);
    else if (!m_Free.wait_for(guard, std::chrono::milliseconds(timeoutMs), isFree))
        return false;
    m_Owner = self;
    m_Count = 1;
    return true;
}

bool ReentrantMutex::Unlock()
{
    std::unique_lock guard(m_Guard);
    if (m_Count == 0 || m_Owner != std::this_thread::get_id())
        return false;
    if (--m_Count == 0) {
        m_Owner = {};
        // Released first, so that the woken thread need not block on the guard.
        guard.unlock();
        m_Free.notify_one();
    }
    return true;
}

std::thread::id ReentrantMutex::Owner() const
{
    std::lock_guard guard(m_Guard);
    return m_Owner;
}

std::int32_t ReentrantMutex::RecursionCount() const
{
    std::lock_guard guard(m_Guard);
    return m_Count;
}

bool ReentrantMutex::IsHeldByCurrentThread() const
{
    std::lock_guard guard(m_Guard);
    return m_Count > 0 && m_Owner == std::this_thread::get_id();
}

} // namespace threading
