#pragma once
// Binds the calling thread (and the threads it starts meanwhile) to fewer
// CPUs, as taskset binds a process.
#include <sched.h>

namespace testsupport {

// The calling thread bound to its first `count` allowed CPUs while it lives.
class FewerCpus
{
public:
    explicit FewerCpus(int count)
    {
        sched_getaffinity(0, sizeof m_Before, &m_Before);
        cpu_set_t fewer;
        CPU_ZERO(&fewer);
        for (int c = 0; c < CPU_SETSIZE && CPU_COUNT(&fewer) < count; ++c)
            if (CPU_ISSET(c, &m_Before))
                CPU_SET(c, &fewer);
        sched_setaffinity(0, sizeof fewer, &fewer);
    }
    ~FewerCpus() { sched_setaffinity(0, sizeof m_Before, &m_Before); }
    FewerCpus(const FewerCpus&) = delete;
    FewerCpus& operator=(const FewerCpus&) = delete;

    // The CPUs the calling thread may run on now.
    static int Allowed()
    {
        cpu_set_t set;
        sched_getaffinity(0, sizeof set, &set);
        return CPU_COUNT(&set);
    }

private:
    cpu_set_t m_Before;
};

} // namespace testsupport
