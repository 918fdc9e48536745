#include "Thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <system_error>

namespace mzr {

namespace {

// How much nicer than its starter a worker runs: enough for the user
// interface to win when both want the processor.
constexpr int kBelowNormal = 5;

void LowerPriorityOfThisThread()
{
    const pid_t tid = pid_t(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, id_t(tid));
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, id_t(tid), current + kBelowNormal);
}

} // namespace

thread::~thread()
{
    Wait();
}

threading::Event& thread::GetWakeEvent()
{
    if (!m_Wake)
        m_Wake = std::make_unique<threading::Event>(false, false);
    return *m_Wake;
}

threading::Event& thread::GetDoneEvent()
{
    if (!m_Done)
        m_Done = std::make_unique<threading::Event>(true, true);
    return *m_Done;
}

threading::Event& thread::GetStopEvent()
{
    return m_Stop;
}

bool thread::Start(DWORD period)
{
    SetPeriod(period);
    GetWakeEvent().Set();
    m_Stop.Reset();
    GetDoneEvent().Reset();
    try {
        m_Thread = std::thread(&thread::ThreadMain, this);
    } catch (const std::system_error&) {
        GetDoneEvent().Set();
        return false;
    }
    return true;
}

void thread::Wait()
{
    if (m_Thread.joinable())
        m_Thread.join();
}

void thread::ThreadMain()
{
    LowerPriorityOfThisThread();
    int result = -1;
    try {
        result = Run();
    } catch (...) {
        // A worker that fails ends like one that finished; its owner sees -1.
    }
    m_ExitCode = result;
    GetDoneEvent().Set();
}

int thread::Run()
{
    OnThreadBegin();
    int result = 0;
    threading::Event& wake = GetWakeEvent();
    do {
        wake.Wait(m_Period);
        if (!m_Stop.Wait(0))
            result = DoWork();
    } while (!m_Stop.Wait(0) && m_Period != INFINITE);
    OnThreadEnd();
    return result;
}

} // namespace mzr
