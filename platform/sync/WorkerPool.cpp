#include "platform/sync/WorkerPool.h"

#include "platform/sync/Cores.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

namespace threading {

namespace {

std::atomic<int> g_ThreadsStarted{0};

// One call of Run: the indices still to take and those not finished yet.
struct Job
{
    const std::function<void(int)>* body = nullptr;
    int count = 0;
    std::atomic<int> next{0};
    std::atomic<int> left{0};
    std::mutex lock;
    std::condition_variable finished;

    // Takes indices until none is left.
    void Work()
    {
        for (int i = next++; i < count; i = next++) {
            (*body)(i);
            if (--left == 0) {
                const std::lock_guard guard(lock);
                finished.notify_all();
            }
        }
    }
};

} // namespace

struct WorkerPool::State
{
    // The process whose threads these are: a child made by fork() has none
    // of them, and the lock and the condition below stand as the fork found
    // them, threads waiting on them included.
    const pid_t process = ::getpid();
    std::mutex lock;
    std::condition_variable wake;
    // One entry per helper asked for; a job may stand here several times.
    std::deque<std::shared_ptr<Job>> queue;
    std::vector<std::thread> threads;

    void Loop()
    {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock guard(lock);
                wake.wait(guard, [&] { return !queue.empty(); });
                job = std::move(queue.front());
                queue.pop_front();
            }
            job->Work();
        }
    }
};

WorkerPool& WorkerPool::Instance()
{
    // Never destroyed: work may still be handed out while statics are torn
    // down, and idle threads end with the process.
    static WorkerPool* const pool = new WorkerPool;
    return *pool;
}

WorkerPool::WorkerPool() : m_State(new State) {}

int WorkerPool::Size() const
{
    return m_Size.load();
}

int WorkerPool::ThreadsStarted()
{
    return g_ThreadsStarted.load();
}

void WorkerPool::Run(int count, const std::function<void(int)>& body, int helpers)
{
    if (count <= 0)
        return;
    // One thread per core the calling thread may use, with itself; the pool
    // starts the threads the first time a split needs them.
    helpers = std::clamp(helpers, 0, std::min(std::max(2, UsableCores()) - 1, count - 1));
    // A forked child does the work on its calling thread alone.
    if (helpers == 0 || ::getpid() != m_State->process) {
        for (int i = 0; i < count; ++i)
            body(i);
        return;
    }
    if (m_Size.load() < helpers) {
        const std::lock_guard guard(m_State->lock);
        while (int(m_State->threads.size()) < helpers) {
            m_State->threads.emplace_back([state = m_State] { state->Loop(); });
            ++g_ThreadsStarted;
            m_Size = int(m_State->threads.size());
        }
    }
    const auto job = std::make_shared<Job>();
    job->body = &body;
    job->count = count;
    job->left = count;
    {
        const std::lock_guard guard(m_State->lock);
        m_State->queue.insert(m_State->queue.end(), std::size_t(helpers), job);
    }
    if (helpers == 1)
        m_State->wake.notify_one();
    else
        m_State->wake.notify_all();
    job->Work();
    std::unique_lock guard(job->lock);
    job->finished.wait(guard, [&] { return job->left.load() == 0; });
}

} // namespace threading
