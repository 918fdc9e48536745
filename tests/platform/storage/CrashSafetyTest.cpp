// A commit leaves the file as it was before or as it is after, whatever stops
// it: a killed process, or a power cut that loses every write not yet synced.
// And a commit costs what changed, not the file's size.
#include "platform/LittleEndian.h"
#include "platform/storage/Storage.h"

#include "FillingDisk.h"
#include "StorageTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <fcntl.h>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace stgtest;

namespace {

constexpr DWORD kCreate = STGM_TRANSACTED | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kWrite = STGM_TRANSACTED | STGM_SHARE_DENY_WRITE | STGM_READWRITE;

// A job-like tree that changes with every state number: streams grow and
// shrink across the mini-stream cutoff, elements come and go.
Tree StateFor(std::uint32_t i)
{
    Tree t;
    t["@Counter"] = {std::uint8_t(i), std::uint8_t(i >> 8), std::uint8_t(i >> 16),
                     std::uint8_t(i >> 24)};
    t["@Header"] = Pattern(40 + i % 50, i);
    for (std::uint32_t k = 0; k < 5 + i % 7; ++k)
        t["@Images-Group/Img" + std::to_string(k) + "/pic"] =
            Pattern((k * 7919 + i * 131) % 9000, i * 100 + k);
    t["Big"] = Pattern(30000 + (i % 5) * 9000, i);
    t["Only" + std::to_string(i % 3)] = Pattern(i % 600, i + 7);
    return t;
}

// Turns the tree under `root` into `state`.
void WriteState(IStorage* root, const Tree& state)
{
    std::set<std::string> keep;
    for (const auto& [path, data] : state)
        keep.insert(path.substr(0, path.find('/')));
    std::vector<std::string> present;
    ComPtr<IEnumSTATSTG> e;
    ASSERT_EQ(root->EnumElements(0, nullptr, 0, e.put()), S_OK);
    STATSTG st;
    while (e->Next(1, &st, nullptr) == S_OK)
        present.push_back(st.name);
    for (const auto& name : present) {
        if (!keep.count(name)) {
            ASSERT_EQ(root->DestroyElement(name), S_OK);
        }
    }
    ComPtr<IStorage> images;
    if (root->OpenStorage("@Images-Group", nullptr, kChildMode, nullptr, 0, images.put()) == S_OK) {
        // Fewer images in the new state: drop the rest.
        for (int k = 0; k < 12; ++k)
            if (!state.count("@Images-Group/Img" + std::to_string(k) + "/pic"))
                images->DestroyElement("Img" + std::to_string(k));
        images = nullptr;
    }
    WriteTree(root, state);
}

std::uint32_t CounterOf(const Tree& t)
{
    auto it = t.find("@Counter");
    if (it == t.end() || it->second.size() != 4)
        return ~0u;
    const auto& c = it->second;
    return storage::Get32(c.data());
}

// A disk that keeps in `durable` only what a sync made durable. At the cut,
// every later call fails, and each 512-byte piece of every unsynced write
// survives or not at random, in any order, as after a power cut.
class SimulatedDisk final : public FileIo
{
public:
    std::vector<std::uint8_t> durable;
    long opsLeft = -1;
    long ops = 0;

    explicit SimulatedDisk(std::vector<std::uint8_t> image = {})
        : durable(std::move(image)), m_Current(durable)
    {
    }

    HRESULT ReadAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t* got) override
    {
        *got = 0;
        if (offset < m_Current.size()) {
            *got = std::min<std::size_t>(n, m_Current.size() - offset);
            std::memcpy(buffer, m_Current.data() + offset, *got);
        }
        return S_OK;
    }
    HRESULT WriteAt(std::uint64_t offset, const void* buffer, std::size_t n) override
    {
        if (Cut())
            return STG_E_WRITEFAULT;
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        for (std::size_t at = 0; at < n; at += 512) {
            Op op{false, offset + at, std::vector<std::uint8_t>(p + at, p + std::min(n, at + 512))};
            Apply(m_Current, op);
            m_Pending.push_back(std::move(op));
        }
        return S_OK;
    }
    HRESULT Sync() override
    {
        if (Cut())
            return STG_E_WRITEFAULT;
        durable = m_Current;
        m_Pending.clear();
        return S_OK;
    }
    HRESULT Truncate(std::uint64_t size) override
    {
        if (Cut())
            return STG_E_WRITEFAULT;
        Op op{true, size, {}};
        Apply(m_Current, op);
        m_Pending.push_back(std::move(op));
        return S_OK;
    }
    HRESULT Size(std::uint64_t* size) override
    {
        *size = m_Current.size();
        return S_OK;
    }

    std::vector<std::uint8_t> AfterPowerCut(std::mt19937& rng) const
    {
        std::vector<std::uint8_t> image = durable;
        std::vector<Op> survivors;
        for (const Op& op : m_Pending)
            if (rng() % 2)
                survivors.push_back(op);
        std::shuffle(survivors.begin(), survivors.end(), rng);
        for (const Op& op : survivors)
            Apply(image, op);
        return image;
    }

private:
    struct Op
    {
        bool truncate;
        std::uint64_t offset;
        std::vector<std::uint8_t> data;
    };
    static void Apply(std::vector<std::uint8_t>& image, const Op& op)
    {
        if (op.truncate) {
            image.resize(op.offset);
            return;
        }
        if (image.size() < op.offset + op.data.size())
            image.resize(op.offset + op.data.size());
        std::memcpy(image.data() + op.offset, op.data.data(), op.data.size());
    }
    bool Cut()
    {
        ++ops;
        if (opsLeft == 0)
            return true;
        if (opsLeft > 0)
            --opsLeft;
        return false;
    }

    std::vector<std::uint8_t> m_Current;
    std::vector<Op> m_Pending;
};

Tree ReadImage(const std::vector<std::uint8_t>& image, HRESULT* hr)
{
    ComPtr<IStorage> root;
    *hr = StgOpenStorageOnFileIo(std::make_shared<SimulatedDisk>(image),
                                 STGM_READ | STGM_SHARE_EXCLUSIVE, root.put());
    return root ? ReadTree(root.get()) : Tree{};
}

// A file of our own that counts the bytes written through it.
class CountingFile final : public FileIo
{
public:
    explicit CountingFile(const std::string& path)
        : m_Fd(::open(path.c_str(), O_RDWR | O_CREAT, 0644))
    {
    }
    ~CountingFile() override { ::close(m_Fd); }
    std::uint64_t written = 0;

    HRESULT ReadAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t* got) override
    {
        const ssize_t r = ::pread(m_Fd, buffer, n, off_t(offset));
        *got = r > 0 ? std::size_t(r) : 0;
        return r < 0 ? STG_E_READFAULT : S_OK;
    }
    HRESULT WriteAt(std::uint64_t offset, const void* buffer, std::size_t n) override
    {
        written += n;
        return ::pwrite(m_Fd, buffer, n, off_t(offset)) == ssize_t(n) ? S_OK : STG_E_WRITEFAULT;
    }
    HRESULT Sync() override { return ::fdatasync(m_Fd) == 0 ? S_OK : STG_E_WRITEFAULT; }
    HRESULT Truncate(std::uint64_t size) override
    {
        return ::ftruncate(m_Fd, off_t(size)) == 0 ? S_OK : STG_E_WRITEFAULT;
    }
    HRESULT Size(std::uint64_t* size) override
    {
        struct stat st;
        ::fstat(m_Fd, &st);
        *size = std::uint64_t(st.st_size);
        return S_OK;
    }

private:
    int m_Fd;
};

// Kills a writer of state after state at random moments, `runs` times, and
// checks after each kill that the file holds one whole state, no older than
// the last one seen. `writeFrom(first, tick)` runs in the child: it writes the
// states from `first` on for ever, putting a byte into `tick` before each; the
// kill falls after a random number of them, at a random moment of the next,
// however fast the machine is. Gives the number of runs that got further.
void KillWriterRuns(const std::string& path, int runs, std::uint32_t seed, useconds_t maxDelay,
                    const std::function<void(std::uint32_t, int)>& writeFrom,
                    const std::function<void()>& afterRun, int& advanced)
{
    std::mt19937 rng(seed);
    std::uint32_t last = 0;
    advanced = 0;
    for (int run = 0; run < runs; ++run) {
        int pipefd[2];
        ASSERT_EQ(::pipe(pipefd), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipefd[0]);
            ::fcntl(pipefd[1], F_SETFL, O_NONBLOCK);
            writeFrom(last + 1, pipefd[1]);
            ::_exit(4);
        }
        ::close(pipefd[1]);
        const unsigned ticks = rng() % 2;
        char c;
        for (unsigned k = 0; k <= ticks; ++k)
            ASSERT_EQ(::read(pipefd[0], &c, 1), 1);
        ::usleep(useconds_t(rng() % maxDelay));
        ::kill(child, SIGKILL);
        ::close(pipefd[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << WEXITSTATUS(status);

        auto root = Open(path, STGM_READ | STGM_SHARE_DENY_WRITE);
        ASSERT_TRUE(root) << "run " << run;
        const Tree tree = ReadTree(root.get());
        const std::uint32_t counter = CounterOf(tree);
        ASSERT_GE(counter, last) << "run " << run;
        ASSERT_EQ(tree, StateFor(counter)) << "run " << run << ": not one whole state";
        advanced += counter > last;
        last = counter;
        if (afterRun)
            afterRun();
    }
}

ComPtr<IStream> OpenChild(IStorage* root, const std::string& name)
{
    ComPtr<IStream> s;
    EXPECT_EQ(root->OpenStream(name, nullptr, kChildMode, 0, s.put()), S_OK) << name;
    return s;
}

std::uint64_t SizeOf(IStream* s)
{
    STATSTG st;
    EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    return st.cbSize;
}

void CreateFirstState(const std::string& path)
{
    auto root = Create(path, kCreate);
    WriteState(root.get(), StateFor(0));
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
}

} // namespace

TEST(CrashSafety, KilledDuringCommitsOpensAsOneCommittedState)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("kill.hvj");
    CreateFirstState(path);
    int advanced = 0;
    KillWriterRuns(
        path, 120, 20261214, 15000,
        [&](std::uint32_t first, int tick) {
            ComPtr<IStorage> root;
            if (StgOpenStorage(path, nullptr, kWrite, nullptr, 0, root.put()) != S_OK)
                ::_exit(2);
            for (std::uint32_t i = first;; ++i) {
                (void)!::write(tick, "c", 1);
                WriteState(root.get(), StateFor(i));
                if (root->Commit(STGC_DEFAULT) != S_OK)
                    ::_exit(3);
            }
        },
        {}, advanced);
    EXPECT_GT(advanced, 40) << "too few runs got as far as a commit";
}

// Changes written and dropped again, over and over (pictures into the file's
// free sectors and beyond its end, then a revert that puts the free sectors'
// bytes back and cuts the file), killed at any moment: the file opens as the
// state it was saved in.
TEST(CrashSafety, KilledWhileDroppingChangesOpensAsTheSavedState)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("kill.hvj");
    CreateFirstState(path);
    int advanced = 0;
    KillWriterRuns(
        path, 60, 20261218, 15000,
        [&](std::uint32_t, int tick) {
            ComPtr<IStorage> root;
            if (StgOpenStorage(path, nullptr, kWrite, nullptr, 0, root.put()) != S_OK)
                ::_exit(2);
            for (std::uint32_t i = 1;; ++i) {
                (void)!::write(tick, "c", 1);
                WriteState(root.get(), StateFor(i));
                if (root->Revert() != S_OK)
                    ::_exit(3);
            }
        },
        {}, advanced);
    EXPECT_EQ(advanced, 0);
}

// Creating over a file (Save as onto an existing job) killed at any moment:
// the file is the old one or the new one, never a half or an empty one.
TEST(CrashSafety, KilledWhileReplacingAFileLeavesTheOldOrTheNew)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("target.hvj");
    CreateFirstState(path);
    int advanced = 0;
    KillWriterRuns(
        path, 60, 20261215, 10000,
        [&](std::uint32_t first, int tick) {
            for (std::uint32_t i = first;; ++i) {
                (void)!::write(tick, "c", 1);
                ComPtr<IStorage> root;
                if (StgCreateDocfile(path, kCreate, 0, root.put()) != S_OK)
                    ::_exit(2);
                WriteState(root.get(), StateFor(i));
                if (root->Commit(STGC_DEFAULT) != S_OK)
                    ::_exit(3);
            }
        },
        [&] {
            // A killed writer cannot take away the file it was writing beside the target.
            for (const auto& name : FileNames(dir.path()))
                if (name != "target.hvj")
                    ::unlink(dir.file(name).c_str());
        },
        advanced);
    EXPECT_GT(advanced, 15) << "too few runs got as far as a commit";
}

// The disk fills while a file is being replaced: the commit fails, the old
// file stays as it was and nothing is left beside it.
TEST(CrashSafety, FullDiskWhileReplacingAFileKeepsTheOld)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("target.hvj");
    const Tree before = StateFor(3);
    {
        auto root = Create(path, kCreate);
        WriteTree(root.get(), before);
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    const auto bytes = FileBytes(path);
    const int failed = testsupport::RunWithFileSizeLimit(bytes.size() + 4096, [&]() -> int {
        ComPtr<IStorage> root;
        if (StgCreateDocfile(path, kCreate, 0, root.put()) != S_OK)
            return 1;
        ComPtr<IStream> big;
        if (root->CreateStream("Big", kChildMode, 0, 0, big.put()) != S_OK)
            return 2;
        // In pieces: each write takes no room yet, the commit does.
        const auto data = Pattern(bytes.size() * 2, 5);
        HRESULT written = S_OK;
        for (std::size_t at = 0; at < data.size() && SUCCEEDED(written); at += 4096)
            written = big->Write(data.data() + at,
                                 ULONG(std::min<std::size_t>(4096, data.size() - at)), nullptr);
        big = nullptr;
        const HRESULT committed = root->Commit(STGC_DEFAULT);
        return written == STG_E_MEDIUMFULL || committed == STG_E_MEDIUMFULL ? 0 : 3;
    });
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(FileBytes(path) == bytes);
    EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"target.hvj"});
}

TEST(CrashSafety, PowerCutDuringCommitLosesOnlyTheNewState)
{
    std::mt19937 rng(7);
    int sawOld = 0, sawNew = 0;
    for (std::uint32_t trial = 0; trial < 150; ++trial) {
        const Tree before = StateFor(trial), after = StateFor(trial + 1 + trial % 4);
        auto base = std::make_shared<SimulatedDisk>();
        {
            ComPtr<IStorage> root;
            ASSERT_EQ(StgCreateDocfileOnFileIo(base, kCreate, root.put()), S_OK);
            WriteState(root.get(), before);
            ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        }
        auto run = [&](long cutAfter) {
            auto disk = std::make_shared<SimulatedDisk>(base->durable);
            {
                ComPtr<IStorage> root;
                EXPECT_EQ(StgOpenStorageOnFileIo(disk, kWrite, root.put()), S_OK);
                WriteState(root.get(), after);
                disk->ops = 0;
                disk->opsLeft = cutAfter;
                root->Commit(STGC_DEFAULT);
                disk->opsLeft = 0; // the power is gone: releasing writes nothing more
            }
            return disk;
        };
        // The cut falls anywhere in the commit, before its first call up to after its last.
        const long total = run(-1)->ops;
        auto disk = run(long(rng() % std::uint32_t(total + 1)));
        HRESULT hr;
        const Tree tree = ReadImage(disk->AfterPowerCut(rng), &hr);
        ASSERT_EQ(hr, S_OK) << "trial " << trial;
        if (tree == before)
            ++sawOld;
        else if (tree == after)
            ++sawNew;
        else
            FAIL() << "trial " << trial << ": neither the old nor the new state";
    }
    EXPECT_GT(sawOld, 5);
    EXPECT_GT(sawNew, 5);
}

// Rewriting one 2 MiB stream of a 200 MB file writes a few MB at commit.
TEST(CrashSafety, CommitCostFollowsTheChangeNotTheFileSize)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("big.hvj");
    constexpr std::uint64_t k2MiB = 2u << 20;
    const auto first = Pattern(k2MiB, 1), second = Pattern(k2MiB, 2);
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(
            StgCreateDocfileOnFileIo(std::make_shared<CountingFile>(path), kCreate, root.put()),
            S_OK);
        for (int k = 0; k < 99; ++k) {
            // Sparse: grown with SetSize, never written.
            ComPtr<IStream> s;
            ASSERT_EQ(root->CreateStream("Fill" + std::to_string(k), kChildMode, 0, 0, s.put()),
                      S_OK);
            ASSERT_EQ(s->SetSize(k2MiB), S_OK);
        }
        WriteTree(root.get(), {{"Images/Target", first}, {"@Header", Pattern(40, 3)}});
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 200'000'000);

    auto file = std::make_shared<CountingFile>(path);
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgOpenStorageOnFileIo(file, kWrite, root.put()), S_OK);
        WriteTree(root.get(), {{"Images/Target", second}});
        file->written = 0;
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        // The stream's data went out before the commit, only the tables with it.
        EXPECT_LT(file->written, 100'000u);
        file->written = 0;
    }
    auto root = Open(path, STGM_READ | STGM_SHARE_EXCLUSIVE);
    ComPtr<IStorage> images;
    ASSERT_EQ(root->OpenStorage("Images", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                images.put()),
              S_OK);
    ComPtr<IStream> s;
    ASSERT_EQ(images->OpenStream("Target", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.put()),
              S_OK);
    EXPECT_TRUE(ReadAll(s.get()) == second);
    ASSERT_EQ(root->OpenStream("Fill98", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.put()),
              S_OK);
    STATSTG sst;
    ASSERT_EQ(s->Stat(&sst, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(sst.cbSize, k2MiB);
}

// A commit that fails (a full disk) leaves the file as it was; once there is
// room again, the same storage commits the whole change.
TEST(CrashSafety, FailedCommitKeepsTheFileAndCanBeRepeated)
{
    auto disk = std::make_shared<FailingDisk>();
    const Tree before = StateFor(1), after = StateFor(2);
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfileOnFileIo(disk, kCreate, root.put()), S_OK);
    WriteState(root.get(), before);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    WriteState(root.get(), after);
    // The disk fills before the commit: what the transaction still holds in
    // memory cannot go out.
    ComPtr<IStream> big;
    ASSERT_EQ(root->CreateStream("Huge", kChildMode, 0, 0, big.put()), S_OK);
    disk->full = true;
    const auto huge = Pattern(300000, 9);
    EXPECT_EQ(WriteAll(big.get(), huge), STG_E_MEDIUMFULL);
    EXPECT_EQ(root->Commit(STGC_DEFAULT), STG_E_MEDIUMFULL);
    HRESULT hr;
    EXPECT_EQ(ReadImage(disk->file.bytes, &hr), before);
    EXPECT_EQ(hr, S_OK);
    // What the transaction holds can still be read while the disk is full:
    // copied elsewhere it is the new state.
    {
        ComPtr<IStorage> copy;
        ASSERT_EQ(StgCreateDocfileOnFileIo(std::make_shared<MemoryFileIo>(), kCreate, copy.put()),
                  S_OK);
        ASSERT_EQ(root->CopyTo(0, nullptr, nullptr, copy.get()), S_OK);
        Tree copied = ReadTree(copy.get());
        copied.erase("Huge");
        EXPECT_EQ(copied, after);
    }

    disk->full = false;
    ASSERT_EQ(big->SetSize(0), S_OK);
    ASSERT_EQ(WriteAll(big.get(), huge), S_OK);
    big = nullptr;
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    Tree expected = after;
    expected["Huge"] = huge;
    EXPECT_EQ(ReadImage(disk->file.bytes, &hr), expected);
}

// A write or growth of a stream that the full disk refuses leaves the stream
// as it was: its size and bytes, and sectors that can be read. The file
// shrank at the last commit, so the sectors a failed growth takes lie past
// its end, among sectors written before; read there they are no zeros.
TEST(CrashSafety, AFailedWriteLeavesTheStreamAsItWas)
{
    auto disk = std::make_shared<FailingDisk>();
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfileOnFileIo(disk, kCreate, root.put()), S_OK);
    const Tree before{{"Kept", Pattern(18 * 512, 1)}, {"Small", Pattern(3000, 2)}};
    WriteTree(root.get(), {{"Kept", before.at("Kept")}});
    WriteTree(root.get(), {{"Gone", Pattern(40000, 3)}});
    WriteTree(root.get(), {{"Small", before.at("Small")}});
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    const std::size_t longest = disk->file.bytes.size();
    ASSERT_EQ(root->DestroyElement("Gone"), S_OK);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    // The tables move down into the freed sectors over the next commits.
    for (int k = 0; k < 4 && disk->file.bytes.size() >= longest / 2; ++k) {
        WriteTree(root.get(), {{"Small", before.at("Small")}});
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    ASSERT_LT(disk->file.bytes.size(), longest / 2);

    struct Case
    {
        const char* name;
        const char* stream;
        std::function<HRESULT(IStream*, std::uint64_t)> change; // given the stream's size
    };
    const auto huge = Pattern(300000, 9);
    const auto writeAt = [&](IStream* s, std::uint64_t at, const std::vector<std::uint8_t>& data) {
        EXPECT_EQ(s->Seek(std::int64_t(at), STREAM_SEEK_SET, nullptr), S_OK);
        return WriteAll(s, data);
    };
    // While the disk has room, the `rewritten` ranges are written again with
    // what they hold: their sectors are no longer the committed ones and are
    // written over in place. Then `overwritten` crosses them and the sectors
    // between, which the commit keeps and which must move.
    using Range = std::pair<std::size_t, std::size_t>;
    const auto overwriteAcross = [&](const char* stream, std::vector<Range> rewritten,
                                     Range overwritten,
                                     std::function<void(IStream*)> first = nullptr) {
        return [&, stream, rewritten, overwritten, first](IStream* s, std::uint64_t) {
            const auto& bytes = before.at(stream);
            disk->full = false;
            if (first)
                first(s);
            for (auto [from, to] : rewritten)
                EXPECT_EQ(writeAt(s, from, {bytes.begin() + from, bytes.begin() + to}), S_OK);
            ReadAll(s); // the rewrites go out to the disk
            // A stream that takes the free sectors in the file, so that what
            // moves lies past its end; it is gone again after the write.
            WriteTree(root.get(), {{"Filler", Pattern(disk->file.bytes.size(), 7)}});
            ReadAll(s);
            disk->full = true;
            const auto [from, to] = overwritten;
            const HRESULT hr = writeAt(s, from, Pattern(to - from, 8));
            EXPECT_EQ(root->DestroyElement("Filler"), S_OK);
            return hr;
        };
    };
    const Case cases[] = {
        {"AppendToAStream", "Kept",
         [&](IStream* s, std::uint64_t size) { return writeAt(s, size, huge); }},
        {"WritePastTheEnd", "Kept",
         [&](IStream* s, std::uint64_t size) { return writeAt(s, size + 70000, huge); }},
        {"OverwriteAndGrow", "Kept",
         [&](IStream* s, std::uint64_t size) { return writeAt(s, size / 2, huge); }},
        {"GrowOutOfTheMiniStream", "Small",
         [&](IStream* s, std::uint64_t size) { return writeAt(s, size, huge); }},
        {"OverwriteRewrittenAndCommittedSectors", "Kept",
         overwriteAcross("Kept", {{2 * 512, 5 * 512}, {8 * 512, 10 * 512}},
                         {2 * 512 + 7, 13 * 512})},
        {"OverwriteRewrittenAndCommittedMiniSectors", "Small",
         overwriteAcross("Small", {{0, 512}, {1536, 2048}}, {100, 2500})},
        // The stream's mini sectors are two runs, each one write of the mini
        // stream: the first is written over in place, the second moves.
        {"OverwriteTwoRunsOfMiniSectors", "Small",
         overwriteAcross("Small", {{0, 1536}, {2560, 3000}}, {100, 3000},
                         [&](IStream* s) {
                             const auto& bytes = before.at("Small");
                             ASSERT_EQ(s->SetSize(1536), S_OK);
                             WriteTree(root.get(), {{"Between", Pattern(64, 6)}});
                             EXPECT_EQ(writeAt(s, 1536, {bytes.begin() + 1536, bytes.end()}), S_OK);
                             EXPECT_EQ(root->DestroyElement("Between"), S_OK);
                             EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
                         })},
    };
    disk->full = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IStream> s = OpenChild(root.get(), c.stream);
        const auto& bytes = before.at(c.stream);
        EXPECT_EQ(c.change(s.get(), bytes.size()), STG_E_MEDIUMFULL);
        EXPECT_EQ(SizeOf(s.get()), bytes.size());
        EXPECT_TRUE(ReadAll(s.get()) == bytes);
        s = nullptr;
        ComPtr<IStorage> copy;
        ASSERT_EQ(StgCreateDocfileOnFileIo(std::make_shared<MemoryFileIo>(), kCreate, copy.put()),
                  S_OK);
        EXPECT_EQ(root->CopyTo(0, nullptr, nullptr, copy.get()), S_OK);
        EXPECT_EQ(ReadTree(copy.get()), before);
    }
    disk->full = false;
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    HRESULT hr;
    EXPECT_EQ(ReadImage(disk->file.bytes, &hr), before);
    EXPECT_EQ(hr, S_OK);
}

// A commit whose last steps fail: the file still opens, as the state before
// or after, whatever the storage does next. When the last sync fails the
// header on the disk may be the new one: a close or a revert keeps what it
// points to, and the next commit goes around it. When an earlier sync fails,
// the directory the commit wrote is not taken for the committed one: a
// commit after the change was undone writes it again.
TEST(CrashSafety, ACommitWhoseSyncFailsLeavesAFileThatOpens)
{
    const Tree before = StateFor(1);
    Tree after = StateFor(2);
    after["Grown"] = Pattern(200000, 4); // the file grows at the commit
    struct Case
    {
        const char* name;
        int failingSync; // of the commit's two
        const char* then;
    };
    const Case cases[] = {
        {"LastSyncThenClose", 1, "close"},
        {"LastSyncThenRevert", 1, "revert"},
        {"LastSyncThenCommitAgain", 1, "commit"},
        {"FirstSyncThenUndoAndCommit", 0, "undo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string then = c.then;
        auto disk = std::make_shared<FailingDisk>();
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfileOnFileIo(disk, kCreate, root.put()), S_OK);
        WriteState(root.get(), before);
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        if (then == "undo") {
            ASSERT_EQ(root->RenameElement("Big", "Renamed"), S_OK);
        } else {
            WriteState(root.get(), after);
        }
        disk->syncsBeforeFailure = c.failingSync;
        EXPECT_EQ(root->Commit(STGC_DEFAULT), STG_E_WRITEFAULT);
        Tree expected = after;
        if (then == "revert") {
            EXPECT_EQ(root->Revert(), S_OK);
        } else if (then == "commit") {
            WriteTree(root.get(), {{"More", Pattern(5000, 6)}});
            expected["More"] = Pattern(5000, 6);
            EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        } else if (then == "undo") {
            ASSERT_EQ(root->RenameElement("Renamed", "Big"), S_OK);
            EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
            expected = before;
        }
        root = nullptr;
        HRESULT hr;
        const Tree tree = ReadImage(disk->file.bytes, &hr);
        EXPECT_EQ(hr, S_OK);
        if (then == "close" || then == "revert")
            EXPECT_TRUE(tree == before || tree == after);
        else
            EXPECT_EQ(tree, expected);
    }
}

// A stream grown by SetSize holds sectors that were never written: the disk
// gives them room only when they are written. An overwrite across the
// stream's written bytes and those sectors that the full disk stops part way
// leaves every byte as it was, on a disk that refuses a write whole and on
// one that writes what fits.
TEST(CrashSafety, AFailedOverwriteOfGrownSectorsLeavesThemAsTheyWere)
{
    for (const bool shortWrites : {false, true}) {
        SCOPED_TRACE(shortWrites ? "short writes" : "whole writes");
        auto disk = std::make_shared<FailingDisk>(shortWrites);
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfileOnFileIo(disk, kCreate, root.put()), S_OK);
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        // Written since the commit: written over in place. The other stream
        // comes between its written sectors and those it grows into.
        WriteTree(root.get(), {{"Grown", Pattern(20000, 1)}, {"Other", Pattern(5000, 2)}});
        ComPtr<IStream> s = OpenChild(root.get(), "Grown");
        ASSERT_EQ(s->SetSize(392 * 512), S_OK);
        auto expected = Pattern(20000, 1);
        expected.resize(392 * 512, 0);
        ASSERT_TRUE(ReadAll(s.get()) == expected); // what was written goes out to the disk

        disk->full = true;
        disk->room = 2 * FailingDisk::kPage;
        ASSERT_EQ(s->Seek(10000, STREAM_SEEK_SET, nullptr), S_OK);
        EXPECT_EQ(WriteAll(s.get(), Pattern(150000, 3)), STG_E_MEDIUMFULL);
        EXPECT_TRUE(ReadAll(s.get()) == expected);

        disk->full = false;
        s = nullptr;
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        root = nullptr;
        HRESULT hr;
        const Tree tree = ReadImage(disk->file.bytes, &hr);
        EXPECT_EQ(hr, S_OK);
        EXPECT_TRUE(tree.at("Grown") == expected);
    }
}

// A write that has not gone out yet (the storage gathers small writes) into
// a hole of the file that the full disk cannot fill, and right behind it in
// the file the sectors an overwrite of another stream writes over in place:
// the overwrite fails and leaves that stream as it was.
TEST(CrashSafety, AFailedOverwriteBehindAWriteNotOutYetLeavesTheStream)
{
    auto disk = std::make_shared<FailingDisk>(true);
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfileOnFileIo(disk, kCreate, root.put()), S_OK);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    // "Hole" takes sectors it never writes; "Kept" the ones after them, in
    // two runs with "Between" in the middle.
    ComPtr<IStream> hole, kept, between, late;
    ASSERT_EQ(root->CreateStream("Hole", kChildMode, 0, 0, hole.put()), S_OK);
    ASSERT_EQ(hole->SetSize(16 * 512), S_OK);
    ASSERT_EQ(root->CreateStream("Kept", kChildMode, 0, 0, kept.put()), S_OK);
    ASSERT_EQ(root->CreateStream("Between", kChildMode, 0, 0, between.put()), S_OK);
    const auto keptBytes = Pattern(16 * 512, 1);
    ASSERT_EQ(kept->Write(keptBytes.data(), 8 * 512, nullptr), S_OK);
    ASSERT_EQ(WriteAll(between.get(), Pattern(16 * 512, 2)), S_OK);
    ASSERT_EQ(kept->Write(keptBytes.data() + 8 * 512, 8 * 512, nullptr), S_OK);
    ASSERT_TRUE(ReadAll(kept.get()) == keptBytes); // all of it out on the disk
    ASSERT_EQ(hole->SetSize(0), S_OK);

    disk->full = true;
    ASSERT_EQ(root->CreateStream("Late", kChildMode, 0, 0, late.put()), S_OK);
    ASSERT_EQ(WriteAll(late.get(), Pattern(16 * 512, 3)), S_OK); // not out yet
    ASSERT_EQ(kept->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(WriteAll(kept.get(), Pattern(16 * 512, 4)), STG_E_MEDIUMFULL);
    EXPECT_TRUE(ReadAll(kept.get()) == keptBytes);
}

// A write that the full disk stops part way has written the pages that fit.
// Taken back, its sectors are free; another stream grown into them reads
// zeros, not that write's bytes, also after a commit and a reopen.
TEST(CrashSafety, AStreamGrownIntoTheSectorsOfAFailedWriteReadsZeros)
{
    auto disk = std::make_shared<FailingDisk>(true);
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfileOnFileIo(disk, kCreate, root.put()), S_OK);
    WriteTree(root.get(), {{"Kept", Pattern(10000, 1)}});
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);

    disk->full = true;
    disk->room = 3 * FailingDisk::kPage;
    ComPtr<IStream> failed, grown;
    ASSERT_EQ(root->CreateStream("Failed", kChildMode, 0, 0, failed.put()), S_OK);
    EXPECT_EQ(WriteAll(failed.get(), Pattern(100000, 2)), STG_E_MEDIUMFULL);
    EXPECT_EQ(SizeOf(failed.get()), 0u);
    ASSERT_EQ(root->CreateStream("Grown", kChildMode, 0, 0, grown.put()), S_OK);
    ASSERT_EQ(grown->SetSize(50000), S_OK);
    EXPECT_TRUE(ReadAll(grown.get()) == std::vector<std::uint8_t>(50000, 0));

    disk->full = false;
    failed = grown = nullptr;
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    root = nullptr;
    HRESULT hr;
    const Tree tree = ReadImage(disk->file.bytes, &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(tree.at("Grown") == std::vector<std::uint8_t>(50000, 0));
}

// A big stream cut below the mini-stream cutoff on a full disk: its sectors
// are freed and its bytes go into the mini stream, whose committed sectors
// move. The change fails once the sectors it freed are used up; taken back,
// the stream's sectors still hold its bytes: the moves did not take them.
TEST(CrashSafety, AFailedCutIntoTheMiniStreamLeavesTheStream)
{
    auto disk = std::make_shared<FailingDisk>();
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfileOnFileIo(disk, kCreate, root.put()), S_OK);
    // A committed mini stream with every other mini sector free: the cut
    // stream's mini sectors fall into twice as many regular sectors, each
    // of which moves.
    Tree small;
    for (int k = 0; k < 200; ++k)
        small["m" + std::to_string(k)] = Pattern(64, k);
    WriteTree(root.get(), small);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    for (int k = 0; k < 200; k += 2)
        ASSERT_EQ(root->DestroyElement("m" + std::to_string(k)), S_OK);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    // The file's free sectors taken, the stream comes last in the file.
    const auto bytes = Pattern(9 * 512, 7);
    WriteTree(root.get(), {{"Filler", Pattern(100 * 512, 8)}});
    WriteTree(root.get(), {{"Big", bytes}});
    ComPtr<IStream> big = OpenChild(root.get(), "Big");
    ASSERT_TRUE(ReadAll(big.get()) == bytes); // out on the disk

    disk->full = true;
    EXPECT_EQ(big->SetSize(4000), STG_E_MEDIUMFULL);
    EXPECT_EQ(SizeOf(big.get()), bytes.size());
    EXPECT_TRUE(ReadAll(big.get()) == bytes);

    disk->full = false;
    big = nullptr;
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    root = nullptr;
    HRESULT hr;
    const Tree tree = ReadImage(disk->file.bytes, &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(tree.at("Big") == bytes);
}

// A new file's first commit that the disk refuses writes no header: the file
// is still one no commit wrote, and a revert takes it back to empty (not to a
// committed state it never had), after which it takes a smaller job and
// commits it. So does a file written beside the one it is to replace, which
// stays as it was until then.
TEST(CrashSafety, AFirstCommitTheDiskRefusesLeavesAFileThatRevertsToEmpty)
{
    testsupport::TempDir dir;
    const std::string folder = dir.path();
    const std::string path = folder + "/new.hvj";
    const Tree small{{"s", Pattern(700, 3)}, {"Big/b", Pattern(9000, 4)}};
    struct Case
    {
        const char* name;
        bool replacing;
    };
    for (const Case c : {Case{"a file made to be written whole", false},
                         Case{"a file written beside the one it replaces", true}}) {
        SCOPED_TRACE(c.name);
        const int result = testsupport::RunOnSmallFileSystem(folder, 96 * 1024, [&]() -> int {
            std::vector<std::uint8_t> old;
            if (c.replacing) {
                WriteTree(Create(path).get(), {{"old", Pattern(5000, 9)}});
                old = FileBytes(path);
            }
            ComPtr<IStorage> root;
            const HRESULT made = c.replacing ? StgCreateDocfileReplacing(path, kCreate, root.put())
                                             : StgCreateDocfileWhole(path, kCreate, root.put());
            if (made != S_OK)
                return 1;
            // More than the disk takes: a write or the commit finds it full.
            ComPtr<IStream> big;
            if (root->CreateStream("Huge", kChildMode, 0, 0, big.put()) != S_OK)
                return 2;
            const auto data = Pattern(400 * 1024, 5);
            for (std::size_t at = 0; at < data.size(); at += 4096)
                if (FAILED(big->Write(data.data() + at, 4096, nullptr)))
                    break;
            big = nullptr;
            if (root->Commit(STGC_DEFAULT) != STG_E_MEDIUMFULL)
                return 3;
            if (c.replacing && FileBytes(path) != old)
                return 4;
            if (root->Revert() != S_OK)
                return 5;
            if (!ReadTree(root.get()).empty())
                return 6;
            WriteTree(root.get(), small);
            if (root->Commit(STGC_DEFAULT) != S_OK)
                return 7;
            root = nullptr;
            return ReadTree(Open(path, STGM_READ | STGM_SHARE_DENY_WRITE).get()) == small ? 0 : 8;
        });
        if (result == testsupport::kNoSmallFileSystem)
            GTEST_SKIP() << "no small file system can be mounted here";
        EXPECT_EQ(result, 0);
    }
}
