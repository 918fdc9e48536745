#pragma once
// The base of the program's worker threads: a thread that performs a piece of
// work when woken, optionally repeats it at a fixed period, and signals when
// it has finished. The owner deletes the object after the thread has ended.
#include "platform/sync/Event.h"

#include <atomic>
#include <memory>
#include <thread>

namespace mzr {

class thread
{
public:
    thread() = default;
    // Waits for a thread that still runs (owners wait before deleting, so
    // that the derived part is still there while the work runs).
    virtual ~thread();
    thread(const thread&) = delete;
    thread& operator=(const thread&) = delete;

    // Auto-reset, initially clear; wakes the thread for the next round.
    threading::Event& GetWakeEvent();
    // Manual-reset, set while the thread does not run.
    threading::Event& GetDoneEvent();
    // Manual-reset, initially clear; ends the rounds.
    threading::Event& GetStopEvent();

    // The wait between rounds in milliseconds; INFINITE (the default) runs
    // the work once.
    void SetPeriod(DWORD period) { m_Period = period; }
    DWORD GetPeriod() const { return m_Period; }

    // Starts the thread as every owner does: period, wake set, stop and done
    // reset, thread created (done set again when that fails), run below
    // normal priority. False when the thread could not be created.
    bool Start(DWORD period = INFINITE);
    // Waits until the thread has ended; returns at once when none runs.
    void Wait();
    // The result of the last DoWork (-1 when the work threw).
    int GetExitCode() const { return m_ExitCode; }

protected:
    // Called once when the thread starts and once before it ends.
    virtual void OnThreadBegin() {}
    virtual void OnThreadEnd() {}
    // The work.
    virtual int DoWork() = 0;
    // The thread's body: rounds of waiting for the wake event (at most the
    // period) and working, until stopped or, with an INFINITE period, after
    // one round.
    virtual int Run();

private:
    void ThreadMain();

    std::unique_ptr<threading::Event> m_Wake;
    std::unique_ptr<threading::Event> m_Done;
    threading::Event m_Stop{true, false};
    DWORD m_Period = INFINITE;
    std::atomic<int> m_ExitCode{0};
    std::thread m_Thread;
};

} // namespace mzr
