#pragma once
// A lock that programs sharing files take turns by, for as long as one step
// of theirs lasts (a read, change and write of a settings file, a list of
// records): an flock on a lock file; where the file system refuses flock, a
// file made only when missing that holds its holder's process, host and
// process start, taken over once its holder is gone (or it is older than any
// step holds it).
//
// It waits a bounded time for another program's lock, polling: a holder that
// was stopped (a debugger, Ctrl+Z, a hung network home) or one that never
// ends its step keeps no one waiting for ever. Whether a caller goes on
// without the lock or skips its step when it is not had is the caller's
// choice, by what its step could drop of another program's work.
#include <chrono>
#include <string>

#include <sys/types.h>

namespace storage {

class FileLock
{
public:
    enum class State
    {
        Held,
        Busy,    // another program holds it and the wait ran out
        Refused, // neither way of locking works here (the folder, the file system)
    };
    // Takes the flock on flockPath, else (where flock is refused) the lock
    // file at lockFilePath; waits at most wait for another holder (no wait:
    // one try).
    FileLock(const std::string& flockPath, const std::string& lockFilePath,
             std::chrono::milliseconds wait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    State GetState() const { return m_State; }
    bool Held() const { return m_State == State::Held; }
    // Why it is not held.
    const std::string& Why() const { return m_Why; }
    // Held, and still this holder's: the flock is on the file the path names,
    // or the lock file the path names is the one made here (not one another
    // program made after taking it over from a holder stopped too long).
    bool StillOwn() const;

    // Makes flock fail with this errno value, as a file system without such
    // locks does (0: flock as the system has it); for tests.
    static void SetFlockErrorForTests(int error);

private:
    State TakeFlock(const std::string& path, std::chrono::steady_clock::time_point until);
    State TakeLockFile(const std::string& path, std::chrono::steady_clock::time_point until);

    State m_State = State::Refused;
    std::string m_FlockPath;
    std::string m_Why;
    int m_Fd = -1;
    // The lock file made where flock is refused; removed at the end while the
    // path still names it (another program may have taken it over meanwhile).
    // It is told by its inode and its text together, as a file made after it
    // was removed may get its inode again.
    std::string m_MadePath;
    std::string m_MadeText;
    dev_t m_MadeDev = 0;
    ino_t m_MadeIno = 0;
};

// This host's name ("?" when it cannot be told), and when a process started
// (clock ticks after boot; 0 when it is not known): what tells a program from
// others that share a file.
std::string HostName();
unsigned long long ProcessStart(pid_t pid);

} // namespace storage
