// Share modes between opens of one file, in one process and across two, and
// the codes that tell "in use" from "not allowed".
#include "platform/storage/Storage.h"

#include "StorageTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace stgtest;

namespace {

// The probe modes differ in two things: whether the open writes, and what it denies to others.
// STGM_SHARE_DENY_WRITE lets other readers in; STGM_SHARE_EXCLUSIVE refuses them too, even where
// the open itself only reads, as in kCompactRead.
constexpr DWORD kWritable = STGM_TRANSACTED | STGM_SHARE_DENY_WRITE | STGM_READWRITE;
constexpr DWORD kReadFallback = STGM_TRANSACTED | STGM_SHARE_DENY_WRITE | STGM_READ;
constexpr DWORD kReadOnly = STGM_DIRECT | STGM_SHARE_DENY_WRITE | STGM_READ;
constexpr DWORD kCompactRead = STGM_DIRECT | STGM_SHARE_EXCLUSIVE | STGM_READ;
constexpr DWORD kExclusiveWrite = STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kDenyNoneRead = STGM_SHARE_DENY_NONE | STGM_READ;

// The first mode is held open while the second is tried; expected is the code of the second open
// alone.
struct ShareCase
{
    const char* name;
    DWORD first, second;
    HRESULT expected;
};

// A pair conflicts in either order when one side denies what the other does. Read-only then
// read-write fails because the first denies writing; read-write then read-only fails because the
// second would deny the writing already going on. Two read-only opens deny only writing, which
// neither does, so both succeed.
const ShareCase kCases[] = {
    {"read-write + read-write", kWritable, kWritable, STG_E_LOCKVIOLATION},
    {"read-write + read-only", kWritable, kReadOnly, STG_E_LOCKVIOLATION},
    {"read-write + read fallback", kWritable, kReadFallback, STG_E_LOCKVIOLATION},
    {"read-only + read-write", kReadOnly, kWritable, STG_E_LOCKVIOLATION},
    {"read-only + read-only", kReadOnly, kReadOnly, S_OK},
    {"read fallback + read-only", kReadFallback, kReadOnly, S_OK},
    {"read-only + deny-none read", kReadOnly, kDenyNoneRead, S_OK},
    {"compact read + read-only", kCompactRead, kReadOnly, STG_E_LOCKVIOLATION},
    {"exclusive read-write + deny-none read", kExclusiveWrite, kDenyNoneRead, STG_E_LOCKVIOLATION},
};

// The storage is released on return, so a successful try leaves no lock behind to disturb the next
// one.
HRESULT TryOpen(const std::string& path, DWORD mode)
{
    ComPtr<IStorage> s;
    return StgOpenStorage(path, nullptr, mode, nullptr, 0, s.put());
}

// The root goes out of scope on return, so callers start from a committed file that nobody holds.
std::string MakeJob(const testsupport::TempDir& dir)
{
    const std::string path = dir.file("job.hvj");
    auto root = Create(path);
    WriteTree(root.get(), {{"@Header", Pattern(40, 1)}});
    EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    return path;
}

} // namespace

TEST(ShareModes, WithinOneProcess)
{
    testsupport::TempDir dir;
    const std::string path = MakeJob(dir);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ComPtr<IStorage> first;
        ASSERT_EQ(StgOpenStorage(path, nullptr, c.first, nullptr, 0, first.put()), S_OK);
        EXPECT_EQ(TryOpen(path, c.second), c.expected);
        // The same mode must now succeed, which shows that the refusal came from the first open
        // and not from the mode itself.
        first = nullptr;
        EXPECT_EQ(TryOpen(path, c.second), S_OK) << "the lock goes with the storage";
    }
    // Closing one of two readers leaves the other's lock in place.
    ComPtr<IStorage> a = Open(path, kReadOnly), b = Open(path, kReadOnly);
    // Classic POSIX record locks would fail here: closing one descriptor of a file drops the locks
    // its process has on that file.
    a = nullptr;
    EXPECT_EQ(TryOpen(path, kWritable), STG_E_LOCKVIOLATION);
    // Creating over a file in use neither succeeds nor touches it.
    ComPtr<IStorage> created;
    EXPECT_EQ(StgCreateDocfile(path, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0,
                               created.put()),
              STG_E_LOCKVIOLATION);
    EXPECT_EQ(ReadTree(b.get()), (Tree{{"@Header", Pattern(40, 1)}}));
    b = nullptr;
    // The new file has not been committed, yet its name is already locked while fresh lives.
    auto fresh = Create(dir.file("new.hvj"));
    EXPECT_EQ(TryOpen(dir.file("new.hvj"), kReadOnly), STG_E_LOCKVIOLATION);
}

TEST(ShareModes, AcrossTwoProcesses)
{
    testsupport::TempDir dir;
    const std::string path = MakeJob(dir);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The child reports its open through ready and then waits on done, so the parent's try
        // falls while the lock is held.
        int ready[2], done[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(done), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ComPtr<IStorage> held;
            const char ok = StgOpenStorage(path, nullptr, c.first, nullptr, 0, held.put()) == S_OK;
            (void)!::write(ready[1], &ok, 1);
            // The child leaves through _exit, which runs no destructors, so the lock ends with the
            // process and not with a release of held.
            char x;
            (void)!::read(done[0], &x, 1);
            ::_exit(0);
        }
        char ok = 0;
        // This read blocks until the child has tried its open; without it the parent could get in
        // first.
        ASSERT_EQ(::read(ready[0], &ok, 1), 1);
        EXPECT_TRUE(ok);
        EXPECT_EQ(TryOpen(path, c.second), c.expected);
        (void)!::write(done[1], "x", 1);
        // The child must be gone before the last try, or its lock could still stand.
        int status;
        ::waitpid(child, &status, 0);
        for (int fd : {ready[0], ready[1], done[0], done[1]})
            ::close(fd);
        EXPECT_EQ(TryOpen(path, c.second), S_OK) << "the lock ends with the process";
    }
}

// A file the user may not write: access denied for writing (the caller's cue
// for the read-only fallback), and the fallback opens.
TEST(ShareModes, FileWithoutWritePermission)
{
    testsupport::TempDir dir;
    const std::string path = MakeJob(dir);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // Another user needs search permission on the folder to reach the file at all.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // The return value names the step that failed, 1 to 3, or is 0 when all hold.
    auto check = [&]() -> int {
        if (TryOpen(path, kWritable) != STG_E_ACCESSDENIED)
            return 1;
        if (TryOpen(path, kReadFallback) != S_OK)
            return 2;
        ComPtr<IStorage> s;
        if (StgCreateDocfile(path, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0,
                             s.put()) != STG_E_ACCESSDENIED)
            return 3;
        return 0;
    };
    // Root passes over permission bits, so the check has to run as an ordinary user.
    const int failed = testsupport::RunAsOrdinaryUser(check);
    if (failed == testsupport::kNoOrdinaryUser)
        GTEST_SKIP() << "cannot become an ordinary user here";
    EXPECT_EQ(failed, 0);
}
