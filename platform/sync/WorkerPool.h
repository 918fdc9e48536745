#pragma once
// The process's worker threads: started when first needed, and shared by
// everything that splits work over the cores.
#include <atomic>
#include <functional>

namespace threading {

class WorkerPool
{
public:
    // The one pool of the process; its threads start on the first Run.
    static WorkerPool& Instance();

    // Worker threads the pool has started: as many as the splits have asked
    // for, at most one fewer than the cores a calling thread could use (at
    // least one), so that with the calling thread there is one thread per
    // core.
    int Size() const;

    // Runs body(i) for every i in [0, count) on the calling thread and up to
    // `helpers` of the pool's threads, each taking the next index when it is
    // done with one; returns when all are done. The calling thread takes
    // indices until none is left and then waits only for those already
    // running, so a body may call Run again (from a worker too) without
    // waiting for threads that are busy. body must not throw. In a child
    // made by fork(), which has none of the pool's threads, the calling
    // thread does all of it.
    void Run(int count, const std::function<void(int)>& body, int helpers);

    // Threads the pools of this process have started, for checking that work
    // reuses them.
    static int ThreadsStarted();

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

private:
    WorkerPool();
    struct State;
    State* m_State;
    std::atomic<int> m_Size{0};
};

} // namespace threading
