#pragma once
// Small helpers shared by the tests.
#include <QThreadPool>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

// A temporary folder that lives as long as the object.
class TempDir
{
public:
    TempDir() : m_Dir() {}
    std::string path() const { return m_Dir.path().toStdString(); }
    std::string file(const std::string& name) const { return path() + "/" + name; }

private:
    QTemporaryDir m_Dir;
};

// A whole file's bytes ("" when it cannot be read), and a file made of bytes.
inline std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The threads of the process that are Qt's pool threads, or threads on their
// way out (whose name can no longer be read).
inline int PoolThreadsLeft()
{
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr)
        return 0;
    int left = 0;
    while (const dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
        std::string name;
        if (!std::getline(comm, name) || name == "Thread (pooled)")
            ++left;
    }
    ::closedir(tasks);
    return left;
}

// fork() for a test. The allocator of a sanitized build takes no lock around
// a fork, so a thread that frees while the child is made leaves the child
// stuck at its first allocation. Qt's global pool (pictures are converted and
// drawn on it) is emptied first, and its threads, which waitForDone() only
// tells to end, are waited for until they are gone.
inline pid_t Fork()
{
    QThreadPool::globalInstance()->waitForDone();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (PoolThreadsLeft() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    return ::fork();
}

// Runs check as an ordinary user (the superuser may write any file) and gives
// its result: 0 when every check passed, else the failed check's number.
// Gives kNoOrdinaryUser when no ordinary user can be become here; a caller
// that is no superuser runs check itself.
constexpr int kNoOrdinaryUser = 100;
inline int RunAsOrdinaryUser(const std::function<int()>& check)
{
    if (::geteuid() != 0)
        return check();
    const pid_t child = Fork();
    if (child < 0)
        return kNoOrdinaryUser;
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(kNoOrdinaryUser);
        ::_exit(check());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs check in a child process whose files cannot grow past `bytes`, as on a
// full disk: a write beyond it fails with EFBIG. Gives check's result, -1 when
// the child did not end by itself.
inline int RunWithFileSizeLimit(rlim_t bytes, const std::function<int()>& check)
{
    const pid_t child = Fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit
        {
        };
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = bytes;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(-1);
        ::_exit(check());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs check in a child process that has a file system of about `bytes`
// mounted at folder, an existing folder (a tmpfs in a mount namespace of the
// child's own, gone with the child): once it is full a write there fails with
// ENOSPC, as on a full disk. Gives check's result, kNoSmallFileSystem when no
// file system can be mounted here (neither as the superuser nor in a user
// namespace), -1 when the child did not end by itself.
constexpr int kNoSmallFileSystem = 101;
// With a file system of its own of each size at each folder.
inline int RunOnSmallFileSystems(const std::vector<std::pair<std::string, std::size_t>>& disks,
                                 const std::function<int()>& check)
{
    const pid_t child = Fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        bool own = ::unshare(CLONE_NEWNS) == 0;
        if (!own && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
            // The child is itself in the namespace, with the right to mount.
            const auto write = [](const char* file, const std::string& text) {
                std::ofstream out(file);
                out << text;
                out.close();
                return !out.fail();
            };
            own =
                write("/proc/self/setgroups", "deny") &&
                write("/proc/self/uid_map",
                      std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
                write("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
        }
        if (!own || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(kNoSmallFileSystem);
        for (const auto& [folder, bytes] : disks) {
            const std::string size = "size=" + std::to_string(bytes);
            if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) != 0)
                ::_exit(kNoSmallFileSystem);
        }
        ::_exit(check());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
inline int RunOnSmallFileSystem(const std::string& folder, std::size_t bytes,
                                const std::function<int()>& check)
{
    return RunOnSmallFileSystems({{folder, bytes}}, check);
}

// Fills the file system of folder with a file there, up to its last byte.
inline void FillFileSystem(const std::string& folder)
{
    const int fd = ::open((folder + "/fill").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    const std::string block(65536, 'f');
    for (std::size_t size = block.size(); size > 0; size /= 2)
        while (::write(fd, block.data(), size) > 0) {
        }
    ::close(fd);
}

// Sets the process's umask for as long as the object lives.
class UmaskScope
{
public:
    explicit UmaskScope(mode_t mask) : m_Old(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_Old); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t m_Old;
};

// Sets an environment variable for as long as the object lives, then puts
// back its former value (or its absence).
class EnvScope
{
public:
    EnvScope(const char* name, const std::string& value) : m_Name(name)
    {
        const char* old = std::getenv(name);
        m_HadOld = old != nullptr;
        m_Old = old ? old : "";
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvScope()
    {
        if (m_HadOld)
            ::setenv(m_Name.c_str(), m_Old.c_str(), 1);
        else
            ::unsetenv(m_Name.c_str());
    }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

private:
    std::string m_Name;
    std::string m_Old;
    bool m_HadOld = false;
};

// Runs work in a child process and kills the child delayUs after work called
// its "saving" function (right before it saves).
inline void KillDuringSave(int delayUs,
                           const std::function<void(const std::function<void()>&)>& work)
{
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const pid_t child = Fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(started[0]);
        work([&] { (void)!::write(started[1], "s", 1); });
        ::_exit(0);
    }
    // A child that ends before saving closes the pipe: the read gives 0.
    ::close(started[1]);
    char x;
    const ssize_t got = ::read(started[0], &x, 1);
    if (got == 1)
        ::usleep(static_cast<useconds_t>(delayUs));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(started[0]);
    ASSERT_EQ(got, 1) << "the child did not reach its save";
}

} // namespace testsupport
