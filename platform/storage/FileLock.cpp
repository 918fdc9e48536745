#include "platform/storage/FileLock.h"

#include "platform/storage/SafeSave.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <optional>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace storage {

namespace {

std::atomic<int> g_FlockError{0};

int TakeFlockOnce(int fd)
{
    if (const int err = g_FlockError.load()) {
        errno = err;
        return -1;
    }
    return flock(fd, LOCK_EX | LOCK_NB);
}

bool SameInode(int fd, const std::string& path)
{
    struct stat a, b;
    return fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// Opens the lock file, made private to the user when new. One that is not the
// user's (left by a run under another user, which the user may not open) is
// replaced: the folder is the user's.
int OpenOwnLockFile(const std::string& path, std::string& why)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
            return fd;
        const int err = fd >= 0 ? EPERM : errno;
        if (fd >= 0)
            close(fd);
        if (err != EACCES && err != EPERM && err != ELOOP) {
            why = ErrnoText("cannot open", path, err);
            return -1;
        }
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            why = ErrnoText("cannot replace the lock file that is not the user's", path, errno);
            return -1;
        }
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST) { // else another program made it first: open that one
            why = ErrnoText("cannot make", path, errno);
            return -1;
        }
    }
    why = "cannot make " + path + " the user's";
    return -1;
}

std::string LockFileText()
{
    const pid_t pid = getpid();
    return std::to_string(pid) + " " + HostName() + " " + std::to_string(ProcessStart(pid)) + "\n";
}

// Reads the lock file at path (nothing of one that is not a regular file)
// and its stat from the same opened file; 0, or errno.
int ReadLockFile(const std::string& path, struct stat& st, std::string& text)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int err = 0;
    if (fstat(fd, &st) != 0) {
        err = errno;
    } else if (S_ISREG(st.st_mode)) {
        char buf[512];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) < 0 && errno == EINTR) {
        }
        if (n < 0)
            err = errno;
        else
            text.assign(buf, std::size_t(n));
    }
    close(fd);
    return err;
}

// True when path names the lock file of that inode, with that text.
bool IsLockFile(const std::string& path, dev_t dev, ino_t ino, const std::string& text)
{
    struct stat st;
    std::string now;
    return ReadLockFile(path, st, now) == 0 && st.st_dev == dev && st.st_ino == ino && now == text;
}

// A holder keeps the lock file for one write: one older than this was left
// by a holder that ended without removing it, whichever host it names.
constexpr std::time_t kLockFileAbandonedAfterSeconds = 60;

// True when the lock file (its text and its stat) was left by a holder that
// ended without removing it: it is older than any write holds it, or names a
// process of this host that is gone (or another process under its id), or
// says nothing and is a little old.
bool HolderIsGone(const std::string& text, const struct stat& st)
{
    const std::time_t age = std::time(nullptr) - st.st_mtime;
    if (age > kLockFileAbandonedAfterSeconds)
        return true;
    std::istringstream in(text);
    long long pid = 0;
    std::string host;
    unsigned long long start = 0;
    if (!(in >> pid >> host >> start) || pid <= 0)
        return age > 10;
    if (host != HostName())
        return false; // whether it lives cannot be told from here before it is old
    if (kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return true;
    const unsigned long long now = ProcessStart(pid_t(pid));
    return start != 0 && now != 0 && now != start;
}

// Removes the lock file whose holder is gone (its stat and text as read),
// unless another program has taken it over and made a new one meanwhile: only
// that very file is moved aside and removed. A file moved aside that proves
// to be a newer one is put back, never over one made since.
void TakeOverLockFile(const std::string& path, const struct stat& stale,
                      const std::string& staleText)
{
    if (!IsLockFile(path, stale.st_dev, stale.st_ino, staleText))
        return;
    const std::string aside = path + ".gone-" + std::to_string(getpid());
    if (rename(path.c_str(), aside.c_str()) != 0)
        return;
    if (!IsLockFile(aside, stale.st_dev, stale.st_ino, staleText) &&
        link(aside.c_str(), path.c_str()) != 0)
        std::fprintf(stderr, "lock: the lock %s was moved aside as %s\n", path.c_str(),
                     aside.c_str());
    else
        unlink(aside.c_str());
}

} // namespace

std::string HostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return "?";
    return name;
}

// When the process started (clock ticks after boot; 0 when it is not known).
unsigned long long ProcessStart(pid_t pid)
{
    const auto text = storage::ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    if (!text)
        return 0;
    const auto close = text->rfind(')');
    if (close == std::string::npos)
        return 0;
    // The fields after the name start with the state, the third field; the
    // start is the 22nd.
    std::size_t at = close + 1;
    for (int field = 3; field <= 22; ++field) {
        while (at < text->size() && (*text)[at] == ' ')
            ++at;
        const std::size_t begin = at;
        while (at < text->size() && (*text)[at] != ' ')
            ++at;
        if (field == 22) {
            unsigned long long start = 0;
            std::from_chars(text->data() + begin, text->data() + at, start);
            return start;
        }
    }
    return 0;
}

void FileLock::SetFlockErrorForTests(int error)
{
    g_FlockError = error;
}

FileLock::FileLock(const std::string& flockPath, const std::string& lockFilePath,
                   std::chrono::milliseconds wait)
{
    const auto until = std::chrono::steady_clock::now() + wait;
    m_State = TakeFlock(flockPath, until);
    if (m_State == State::Refused)
        m_State = TakeLockFile(lockFilePath, until);
    if (m_State == State::Held)
        m_Why.clear();
}

FileLock::State FileLock::TakeFlock(const std::string& path,
                                    std::chrono::steady_clock::time_point until)
{
    using namespace std::chrono_literals;
    int fd = OpenOwnLockFile(path, m_Why);
    if (fd < 0)
        return State::Refused;
    for (;;) {
        if (TakeFlockOnce(fd) == 0) {
            // Another program may have replaced the file before this one had
            // the lock: the lock counts only on the file that is there.
            if (SameInode(fd, path)) {
                m_Fd = fd;
                m_FlockPath = path;
                return State::Held;
            }
            close(fd);
            if ((fd = OpenOwnLockFile(path, m_Why)) < 0)
                return State::Refused;
            continue;
        }
        const int err = errno;
        if (err == EINTR)
            continue;
        if (err != EWOULDBLOCK) { // a file system without such locks
            m_Why = ErrnoText("cannot lock", path, err);
            close(fd);
            return State::Refused;
        }
        if (std::chrono::steady_clock::now() >= until) {
            m_Why = path + " stays locked by another program";
            close(fd);
            return State::Busy;
        }
        std::this_thread::sleep_for(5ms);
    }
}

FileLock::State FileLock::TakeLockFile(const std::string& path,
                                       std::chrono::steady_clock::time_point until)
{
    using namespace std::chrono_literals;
    const std::string text = LockFileText();
    for (;;) {
        const int fd =
            open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const int err = storage::WriteAll(fd, text.data(), text.size());
            struct stat made;
            const bool stated = fstat(fd, &made) == 0;
            close(fd);
            if (err) {
                unlink(path.c_str());
                m_Why += "; " + ErrnoText("cannot write", path, err);
                return State::Refused;
            }
            if (stated) {
                m_MadeDev = made.st_dev;
                m_MadeIno = made.st_ino;
                m_MadePath = path;
                m_MadeText = text;
            }
            return State::Held;
        }
        if (errno != EEXIST) {
            m_Why += "; " + ErrnoText("cannot make", path, errno);
            return State::Refused;
        }
        struct stat st;
        std::string held;
        const int err = ReadLockFile(path, st, held);
        if (err == ENOENT)
            continue; // its holder has just removed it
        if (err == ELOOP || (err == 0 && !S_ISREG(st.st_mode))) {
            m_Why += "; " + path + " is not a lock file";
            return State::Refused;
        }
        if (err == 0 && HolderIsGone(held, st)) {
            TakeOverLockFile(path, st, held);
            continue;
        }
        if (std::chrono::steady_clock::now() >= until) {
            m_Why = path + " stays held by another program";
            return State::Busy;
        }
        std::this_thread::sleep_for(5ms);
    }
}

bool FileLock::StillOwn() const
{
    if (m_State != State::Held)
        return false;
    if (m_Fd >= 0)
        return SameInode(m_Fd, m_FlockPath);
    return !m_MadePath.empty() && IsLockFile(m_MadePath, m_MadeDev, m_MadeIno, m_MadeText);
}

FileLock::~FileLock()
{
    if (m_Fd >= 0)
        close(m_Fd);
    if (!m_MadePath.empty() && IsLockFile(m_MadePath, m_MadeDev, m_MadeIno, m_MadeText))
        unlink(m_MadePath.c_str());
}

} // namespace storage
