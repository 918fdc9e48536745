#pragma once
// Events that threads signal and wait for, and one wait over several events and
// file descriptors. An event is an eventfd: it is readable while set, so it can
// also sit in any poll loop beside sockets, pipes and inotify descriptors.
#include "platform/types.h"

#include <poll.h>

#include <initializer_list>
#include <span>

// Wait results and the unlimited time-out, with the values the system uses.
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

namespace threading {

struct WaitItem;

// A signal between threads. A manual-reset event stays set until Reset and
// releases every waiter; an auto-reset event releases exactly one waiter and
// is clear again once that waiter returns.
class Event
{
public:
    // Throws std::system_error when the system has no descriptor left.
    explicit Event(bool manualReset = false, bool initiallySet = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // True when the event was (or became) set within timeoutMs; an auto-reset
    // event is consumed by the waiter it releases.
    bool Wait(DWORD timeoutMs = INFINITE);

    bool IsManualReset() const { return m_Manual; }
    // Readable while the event is set. Only for poll loops: reading it
    // directly would consume the event behind the waiters' backs.
    int Descriptor() const { return m_Fd; }

private:
    friend DWORD WaitForAny(std::span<const WaitItem> items, DWORD timeoutMs);
    // Takes the signal of a ready event: consumes an auto-reset event (false
    // when another waiter was faster); a manual-reset event just answers true.
    bool Claim();

    int m_Fd = -1;
    bool m_Manual = false;
};

// One thing to wait for: an event, or a file descriptor with the poll events
// that count as signalled (an error or hang-up on the descriptor counts too,
// so that a waiter never sleeps on a dead pipe).
struct WaitItem
{
    Event* event = nullptr;
    int fd = -1;
    short events = POLLIN;

    WaitItem(Event& e) : event(&e) {}
    static WaitItem Readable(int fd) { return WaitItem(fd, POLLIN); }
    static WaitItem Writable(int fd) { return WaitItem(fd, POLLOUT); }

private:
    WaitItem(int f, short ev) : fd(f), events(ev) {}
};

// Waits until one of the items is signalled or timeoutMs has passed. Returns
// WAIT_OBJECT_0 + the index of the first signalled item (in list order when
// several are), WAIT_TIMEOUT, or WAIT_FAILED with errno set (EBADF for a closed
// descriptor). Only the auto-reset event that is reported is consumed.
DWORD WaitForAny(std::span<const WaitItem> items, DWORD timeoutMs);
inline DWORD WaitForAny(std::initializer_list<WaitItem> items, DWORD timeoutMs)
{
    return WaitForAny(std::span<const WaitItem>(items.begin(), items.size()), timeoutMs);
}

} // namespace threading
