/*
 * Builds events on eventfd counters: a counter above zero is a set event, and reading it back to
 * zero clears it. WaitForAny polls events and plain descriptors together, then uses Claim to
 * settle which waiter gets an auto-reset signal. Event::Wait is the same wait over a single item.
 */
#include "platform/sync/Event.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <system_error>
#include <vector>

namespace threading {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline as poll wants them (-1: no limit).
int RemainingMs(DWORD timeoutMs, Clock::time_point deadline)
{
    if (timeoutMs == INFINITE)
        return -1;
    // Rounded up, so that 0.4 ms left polls for 1 ms; rounding down would give 0 and end the wait
    // early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
        return 0;
    return left > INT_MAX ? INT_MAX : int(left);
}

} // namespace

Event::Event(bool manualReset, bool initiallySet) : m_Manual(manualReset)
{
    // Nonblocking, so that Reset on a clear event, or a Claim that lost the race, returns at once
    // instead of sleeping in read.
    m_Fd = eventfd(initiallySet ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_Fd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

Event::~Event()
{
    if (m_Fd >= 0)
        close(m_Fd);
}

void Event::Set()
{
    const std::uint64_t one = 1;
    // EAGAIN means the counter is full, that is: the event is set already.
    while (write(m_Fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void Event::Reset()
{
    std::uint64_t count;
    while (read(m_Fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

bool Event::Claim()
{
    if (m_Manual)
        return true;
    std::uint64_t count;
    for (;;) {
        // One read takes the whole counter, so several Set calls before it release one waiter, not
        // several.
        if (read(m_Fd, &count, sizeof count) == sizeof count)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool Event::Wait(DWORD timeoutMs)
{
    return WaitForAny({*this}, timeoutMs) == WAIT_OBJECT_0;
}

DWORD WaitForAny(std::span<const WaitItem> items, DWORD timeoutMs)
{
    std::vector<pollfd> fds(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const WaitItem& item = items[i];
        fds[i].fd = item.event ? item.event->Descriptor() : item.fd;
        fds[i].events = item.event ? short(POLLIN) : item.events;
    }

    // Fixed once, so that interrupted polls and lost claims don't start the time-out afresh.
    const auto deadline = timeoutMs == INFINITE
                              ? Clock::time_point::max()
                              : Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int wait = RemainingMs(timeoutMs, deadline);
        const int ready = poll(fds.data(), fds.size(), wait);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return WAIT_FAILED;
        }
        for (std::size_t i = 0; i < fds.size() && ready > 0; ++i) {
            const short got = fds[i].revents;
            if (got & POLLNVAL) {
                errno = EBADF;
                return WAIT_FAILED;
            }
            // poll reports errors and hang-ups even when they were not asked for.
            if (!(got & (fds[i].events | POLLERR | POLLHUP)))
                continue;
            // Another waiter may have consumed an auto-reset event since poll
            // saw it set; then it does not count and the wait goes on.
            if (items[i].event && !items[i].event->Claim())
                continue;
            return WAIT_OBJECT_0 + DWORD(i);
        }
        // Tests the wait given to poll, so a time-out of 0 still polls once, and a wait cut to
        // INT_MAX goes round again.
        if (wait == 0)
            return WAIT_TIMEOUT;
    }
}

} // namespace threading
