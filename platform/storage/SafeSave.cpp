#include "platform/storage/SafeSave.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace storage {

namespace {

// How long a new temporary waits for a sweep that holds it.
constexpr std::chrono::milliseconds kTemporaryLockWait{1000};

std::function<void(const std::string&)> g_TemporaryMadeForTests;
std::function<int(const std::string&)> g_BeforeExchangeForTests;
std::function<int(const std::string&)> g_FolderSyncForTests;

// The files renamed into place whose folder could not be synced, not yet
// taken by the program to tell the user.
std::mutex g_NotSyncedMutex;
std::vector<FolderNotSynced> g_NotSynced;
std::atomic<bool> g_AnyNotSynced{false};

// A file renamed into place is written: its folder's sync only makes the new
// name outlast a power cut. A sync that fails is noted, not given as the
// write's failure.
void SyncFolderOfWritten(const std::string& file)
{
    if (const int err = SyncFolder(FolderOfPath(file)))
        NoteFolderNotSynced(file, err);
}

// Whether a rename flag is refused by the file system rather than the call.
bool FlagRefused(int err)
{
    return err == EINVAL || err == ENOSYS || err == ENOTSUP;
}

// Exchanges the names of a and b, both of which must exist.
int ExchangeNames(const std::string& a, const std::string& b)
{
    return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

mode_t CurrentUmask()
{
    // umask can only be read by setting it; set it straight back.
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

// The permissions and group a file written for target takes: the target's
// own when it exists; otherwise newFileMode less the umask, and the group a
// file made in target's folder gets (the folder's when it hands its group on).
struct Attributes
{
    mode_t mode;
    gid_t group;
};

int AttributesFor(const std::string& target, unsigned newFileMode, Attributes& out)
{
    struct stat st
    {
    };
    if (stat(target.c_str(), &st) == 0) {
        out = {mode_t(st.st_mode & 07777), st.st_gid};
        return 0;
    }
    if (errno != ENOENT)
        return errno;
    out = {mode_t(newFileMode & 07777) & ~CurrentUmask(), getegid()};
    if (stat(FolderOfPath(target).c_str(), &st) == 0 && (st.st_mode & S_ISGID))
        out.group = st.st_gid;
    return 0;
}

// Gives fd the attributes. The group first, as changing it clears the set-id
// bits; a group the user does not belong to cannot be given, and the file
// then keeps the user's, with the permissions still applied.
int ApplyAttributes(int fd, const Attributes& attributes)
{
    struct stat st
    {
    };
    if (fstat(fd, &st) == 0 && st.st_gid != attributes.group &&
        fchown(fd, uid_t(-1), attributes.group) != 0) {
        // Not a group of the user's: the file keeps the user's group.
    }
    return fchmod(fd, attributes.mode) == 0 ? 0 : errno;
}

// Whether path still names the file open as fd.
bool StillNamed(int fd, const std::string& path)
{
    struct stat open
    {
    }, named{};
    return fstat(fd, &open) == 0 && lstat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Gives the file at from the name to instead, never replacing a file there
// (EEXIST): a rename that refuses to replace, or, on a file system without
// one, a second name and the removal of the first.
int RenameToNewName(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (!FlagRefused(errno))
        return errno;
    if (link(from.c_str(), to.c_str()) != 0)
        return errno;
    unlink(from.c_str());
    return 0;
}

std::string NameOfPath(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr char kSaveTemporarySuffix[] = ".tmp-";
constexpr std::size_t kUniqueLength = 6; // the "XXXXXX" mkostemp fills

thread_local SweepRun* t_SweepRun = nullptr;

// The names in folder that begin with prefix; read tells whether the folder
// could be read.
std::vector<std::string> NamesInFolder(const std::string& folder, std::string_view prefix,
                                       bool* read = nullptr)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (read)
        *read = dir != nullptr;
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir)) {
        if (std::string_view(entry->d_name).starts_with(prefix))
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    return names;
}

// Gives from the permissions and group of to, or those of a new file there:
// a temporary file is made private, the file it becomes need not be.
int TakeAttributesOfTarget(const std::string& from, const std::string& to)
{
    Attributes attributes{};
    if (const int err = AttributesFor(to, 0666, attributes))
        return err;
    const int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno;
    const int err = ApplyAttributes(fd, attributes);
    close(fd);
    return err;
}

} // namespace

int CreateHeldTemporary(std::string& path, unsigned mode, int& fd)
{
    fd = -1;
    const bool unique = path.size() >= kUniqueLength &&
                        path.compare(path.size() - kUniqueLength, kUniqueLength, "XXXXXX") == 0;
    // A sweep may take a new file between its making and its lock and remove
    // it: then another is made.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = path;
        const int made = unique ? mkostemp(name.data(), O_CLOEXEC)
                                : open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                                       mode_t(mode & 07777));
        if (made < 0)
            return errno;
        if (g_TemporaryMadeForTests)
            g_TemporaryMadeForTests(name);
        // Only a sweep takes the lock of a new file, for as long as its
        // removal lasts: a wait that runs out (the sweeping program stopped)
        // leaves the file to that sweep, and another is made. Where the file
        // system refuses flock the file is used unlocked.
        const auto until = std::chrono::steady_clock::now() + kTemporaryLockWait;
        int err = 0;
        for (;;) {
            err = flock(made, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
            if (err == EINTR)
                continue;
            if (err != EWOULDBLOCK || std::chrono::steady_clock::now() >= until)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if ((err != 0 && err != EWOULDBLOCK) || (err == 0 && StillNamed(made, name))) {
            path = std::move(name);
            fd = made;
            return 0;
        }
        close(made);
    }
    return EAGAIN;
}

void SetTemporaryMadeHookForTests(std::function<void(const std::string& path)> hook)
{
    g_TemporaryMadeForTests = std::move(hook);
}

void RemoveAbandonedTemporaries(const std::string& folder, std::string_view prefix,
                                const std::function<bool(std::string_view name)>& isTemporary)
{
    SweepRun* run = SweepRun::Current();
    const std::vector<std::string> names =
        run ? run->NamesIn(folder, prefix) : NamesInFolder(folder, prefix);
    for (const std::string& name : names) {
        if (!isTemporary(name))
            continue;
        const std::string path = folder + "/" + name;
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st
        {
        };
        // Its writer holds the lock until the file is renamed or removed; the
        // name is checked once the lock is taken, so that a file that took
        // the name meanwhile stays.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            StillNamed(fd, path))
            unlink(path.c_str());
        close(fd);
    }
}

void RemoveAbandonedSaveTemporaries(const std::string& target)
{
    const std::string prefix = NameOfPath(target) + kSaveTemporarySuffix;
    RemoveAbandonedTemporaries(FolderOfPath(target), prefix, [&prefix](std::string_view name) {
        return name.size() == prefix.size() + kUniqueLength;
    });
}

SweepRun::Scope::Scope(SweepRun& run) : m_Former(std::exchange(t_SweepRun, &run)) {}

SweepRun::Scope::~Scope()
{
    t_SweepRun = m_Former;
}

SweepRun* SweepRun::Current()
{
    return t_SweepRun;
}

std::vector<std::string> SweepRun::NamesIn(const std::string& folder, std::string_view prefix)
{
    std::lock_guard lock(m_Mutex);
    auto listing = m_Listings.find(folder);
    if (listing == m_Listings.end()) {
        bool read = false;
        std::vector<std::string> names = NamesInFolder(folder, {}, &read);
        if (!read)
            return {};
        std::sort(names.begin(), names.end());
        listing = m_Listings.emplace(folder, std::move(names)).first;
    }
    const std::vector<std::string>& names = listing->second;
    std::vector<std::string> found;
    for (auto it = std::lower_bound(names.begin(), names.end(), prefix);
         it != names.end() && std::string_view(*it).starts_with(prefix); ++it)
        found.push_back(*it);
    return found;
}

std::optional<std::string> ReadWholeFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            close(fd);
            errno = err;
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(buf, std::size_t(n));
    }
    close(fd);
    return bytes;
}

std::string ErrnoText(const std::string& what, const std::string& path, int err)
{
    return what + " " + path + ": " + std::strerror(err);
}

int WriteAll(int fd, const void* bytes, std::size_t n)
{
    const char* data = static_cast<const char*>(bytes);
    while (n > 0) {
        const ssize_t put = write(fd, data, n);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return put < 0 ? errno : EIO;
        data += put;
        n -= std::size_t(put);
    }
    return 0;
}

int CheckReplaceable(const std::string& target)
{
    struct stat st
    {
    };
    if (stat(target.c_str(), &st) != 0)
        return errno == ENOENT ? 0 : errno;
    if (S_ISREG(st.st_mode))
        return 0;
    return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
}

std::string FolderOfPath(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int SyncFolder(const std::string& folder)
{
    if (g_FolderSyncForTests)
        if (const int err = g_FolderSyncForTests(folder))
            return err;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int err = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return err;
}

int CopyReplacing(const std::string& source, const std::string& target)
{
    SafeSave save(target);
    const int err = CopyIntoSafeSave(source, save);
    return err ? err : save.Commit();
}

int CopyIntoSafeSave(const std::string& source, SafeSave& save)
{
    // Not blocking: a pipe given as the source is refused, not waited for.
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return errno;
    struct stat st
    {
    };
    int err = fstat(in, &st) != 0 ? errno : 0;
    if (!err && !S_ISREG(st.st_mode))
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (!err)
        err = save.Open();
    std::vector<char> buffer(err ? 0 : 1 << 20);
    while (!err) {
        const ssize_t got = read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            err = got < 0 ? errno : 0;
            break;
        }
        err = WriteAll(save.Fd(), buffer.data(), std::size_t(got));
    }
    close(in);
    return err;
}

int MoveReplacing(const std::string& from, const std::string& to)
{
    if (const int err = CheckReplaceable(to))
        return err;
    if (const int err = TakeAttributesOfTarget(from, to))
        return err;
    if (std::rename(from.c_str(), to.c_str()) == 0) {
        SyncFolderOfWritten(to);
        return 0;
    }
    if (errno != EXDEV)
        return errno;
    if (const int err = CopyReplacing(from, to))
        return err;
    // On failure the job is still whole in from, and to holds a copy of it.
    return std::remove(from.c_str()) == 0 ? 0 : errno;
}

int MoveToNewName(const std::string& from, const std::string& to)
{
    struct stat st
    {
    };
    if (lstat(to.c_str(), &st) == 0)
        return EEXIST;
    if (const int err = TakeAttributesOfTarget(from, to))
        return err;
    const int renamed = RenameToNewName(from, to);
    if (renamed == 0) {
        SyncFolderOfWritten(to);
        return 0;
    }
    if (renamed != EXDEV)
        return renamed;
    SafeSave copy(to);
    if (const int copied = CopyIntoSafeSave(from, copy))
        return copied;
    if (const int committed = copy.CommitNew())
        return committed;
    return std::remove(from.c_str()) == 0 ? 0 : errno;
}

SafeSave::SafeSave(std::string target, unsigned newFileMode)
    : m_Target(std::move(target)), m_NewFileMode(newFileMode)
{
}

SafeSave::~SafeSave()
{
    Discard();
}

int SafeSave::Open()
{
    Discard();
    m_WriteError = 0;
    m_Replaced = false;
    if (const int err = CheckReplaceable(m_Target))
        return err;
    RemoveAbandonedSaveTemporaries(m_Target);
    std::string temp = m_Target + kSaveTemporarySuffix + "XXXXXX";
    int fd = -1;
    if (const int err = CreateHeldTemporary(temp, 0600, fd))
        return err;
    m_Fd = fd;
    m_Temp = std::move(temp);
    m_Held = fcntl(m_Fd, F_DUPFD_CLOEXEC, 0);
    if (m_Held < 0) {
        const int err = errno;
        Discard();
        return err;
    }
    Attributes attributes{};
    int err = AttributesFor(m_Target, m_NewFileMode, attributes);
    if (!err)
        err = ApplyAttributes(m_Fd, attributes);
    if (err)
        Discard();
    return err;
}

void SafeSave::Write(const void* data, std::size_t n)
{
    if (m_WriteError)
        return;
    m_WriteError = m_Fd < 0 ? EBADF : WriteAll(m_Fd, data, n);
}

int SafeSave::Commit()
{
    return Finish(true);
}

int SafeSave::CommitNew()
{
    return Finish(false);
}

int SafeSave::CloseWritten()
{
    if (m_Fd < 0)
        return m_WriteError ? m_WriteError : EBADF;
    int err = m_WriteError;
    if (!err && fsync(m_Fd) != 0)
        err = errno;
    if (close(m_Fd) != 0 && !err)
        err = errno;
    m_Fd = -1;
    return err;
}

int SafeSave::Renamed()
{
    m_Temp.clear();
    close(m_Held);
    m_Held = -1;
    m_Replaced = true;
    SyncFolderOfWritten(m_Target);
    return 0;
}

int SafeSave::Finish(bool replace)
{
    if (m_Fd < 0)
        return m_WriteError ? m_WriteError : EBADF;
    int err = CloseWritten();
    // The target may have become something else since Open.
    if (!err && replace) {
        err = CheckReplaceable(m_Target);
        if (!err && std::rename(m_Temp.c_str(), m_Target.c_str()) != 0)
            err = errno;
    } else if (!err)
        err = RenameToNewName(m_Temp, m_Target);
    if (err) {
        Discard();
        return err;
    }
    return Renamed();
}

int SafeSave::CommitExchanging(const std::function<bool(const std::string& path)>& isOwn)
{
    m_Displaced.clear();
    if (m_Fd < 0)
        return m_WriteError ? m_WriteError : EBADF;
    int err = CloseWritten();
    if (!err)
        err = CheckReplaceable(m_Target);
    if (!err && g_BeforeExchangeForTests)
        err = g_BeforeExchangeForTests(m_Target);
    if (!err)
        err = ExchangeNames(m_Temp, m_Target);
    if (err == ENOENT) {
        // The target is gone: the new file takes its name, replacing nothing.
        err = RenameToNewName(m_Temp, m_Target);
        if (err == EEXIST)
            err = ESTALE;
    } else if (FlagRefused(err)) {
        // No exchange here: the target is looked at once more, and replaced.
        err = isOwn(m_Target) ? 0 : ESTALE;
        if (!err && std::rename(m_Temp.c_str(), m_Target.c_str()) != 0)
            err = errno;
    } else if (!err && !isOwn(m_Temp)) {
        // The new file stands at the target, what it displaced at the
        // temporary's name: each goes back to its own.
        if (const int back = ExchangeNames(m_Temp, m_Target)) {
            // Out of the temporaries' names, which a later save's sweep removes.
            m_Displaced = m_Temp;
            std::string kept = m_Target + ".other-XXXXXX";
            if (const int fd = mkostemp(kept.data(), O_CLOEXEC); fd >= 0) {
                close(fd);
                if (std::rename(m_Temp.c_str(), kept.c_str()) == 0)
                    m_Displaced = kept;
                else
                    unlink(kept.c_str());
            }
            m_Temp.clear();
            Discard();
            return back;
        }
        err = ESTALE;
    } else if (!err) {
        // The displaced file is the one meant: it goes.
        unlink(m_Temp.c_str());
    }
    if (err) {
        Discard();
        return err;
    }
    return Renamed();
}

std::string FolderNotSynced::Text() const
{
    return file + " is written, but its folder cannot be synced (" + std::strerror(error) +
           "): a power cut may still undo this write";
}

void NoteFolderNotSynced(const std::string& file, int err)
{
    const FolderNotSynced note{file, err};
    std::fprintf(stderr, "velmor: %s\n", note.Text().c_str());
    const std::lock_guard lock(g_NotSyncedMutex);
    g_NotSynced.push_back(note);
    g_AnyNotSynced = true;
}

std::vector<FolderNotSynced> TakeFoldersNotSynced()
{
    const std::lock_guard lock(g_NotSyncedMutex);
    g_AnyNotSynced = false;
    return std::exchange(g_NotSynced, {});
}

bool AnyFolderNotSynced()
{
    return g_AnyNotSynced;
}

void SetFolderSyncHookForTests(std::function<int(const std::string& folder)> hook)
{
    g_FolderSyncForTests = std::move(hook);
}

void SetBeforeExchangeHookForTests(std::function<int(const std::string& target)> hook)
{
    g_BeforeExchangeForTests = std::move(hook);
}

void SafeSave::Discard()
{
    if (m_Fd >= 0) {
        close(m_Fd);
        m_Fd = -1;
    }
    if (!m_Temp.empty()) {
        unlink(m_Temp.c_str());
        m_Temp.clear();
    }
    // The lock goes only with the file's name.
    if (m_Held >= 0) {
        close(m_Held);
        m_Held = -1;
    }
}

} // namespace storage
