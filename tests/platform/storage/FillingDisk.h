#pragma once
// A disk in memory that fills, and a run of random changes to a compound file
// on it checked against a model of its streams. Shared by the storage tests
// and a fuzz target, hence free of the test framework.
#include "platform/storage/MemoryFileIo.h"
#include "platform/storage/Storage.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace stgtest {

// A file in memory on a disk that fills while `full`, with `room` bytes left
// for the file to take. Either a write or growth that needs more than the
// room is refused whole (`shortWrites` false), or, as tmpfs and ext4 do, the
// disk holds whole pages of the file: a write takes the pages it reaches that
// the file does not hold yet, writes as far as the whole pages that fit and
// then fails; growth by truncation takes nothing (the pages stay holes until
// written), and a cut gives back the pages past the new end. A sync may fail:
// the one after `syncsBeforeFailure` more succeed, and each one `syncFails`
// answers true for.
class FailingDisk final : public FileIo
{
public:
    static constexpr std::uint64_t kPage = 4096;

    MemoryFileIo file;
    bool shortWrites = false;
    bool full = false;
    std::uint64_t room = 0;
    int syncsBeforeFailure = -1;
    std::function<bool()> syncFails;

    explicit FailingDisk(bool shortWrites = false) : shortWrites(shortWrites) {}

    HRESULT ReadAt(std::uint64_t o, void* b, std::size_t n, std::size_t* got) override
    {
        return file.ReadAt(o, b, n, got);
    }

    HRESULT WriteAt(std::uint64_t o, const void* b, std::size_t n) override
    {
        if (!shortWrites) {
            if (HRESULT hr = Take(o + n); FAILED(hr))
                return hr;
            return file.WriteAt(o, b, n);
        }
        const auto* bytes = static_cast<const std::uint8_t*>(b);
        std::size_t done = 0;
        while (done < n) {
            const std::uint64_t at = o + done;
            const std::uint64_t page = at / kPage;
            const std::size_t take =
                std::size_t(std::min<std::uint64_t>(n - done, (page + 1) * kPage - at));
            if (!HoldPage(page))
                return STG_E_MEDIUMFULL;
            if (HRESULT hr = file.WriteAt(at, bytes + done, take); FAILED(hr))
                return hr;
            done += take;
        }
        return S_OK;
    }

    HRESULT Sync() override
    {
        if (syncsBeforeFailure >= 0 && syncsBeforeFailure-- == 0)
            return STG_E_WRITEFAULT;
        if (syncFails && syncFails())
            return STG_E_WRITEFAULT;
        return S_OK;
    }

    HRESULT Truncate(std::uint64_t size) override
    {
        const std::uint64_t old = file.bytes.size();
        if (size > old) {
            if (!shortWrites)
                if (HRESULT hr = Take(size); FAILED(hr))
                    return hr;
            return file.Truncate(size);
        }
        if (!shortWrites) {
            if (full)
                room += old - size;
        } else {
            const std::uint64_t keep = (size + kPage - 1) / kPage;
            for (std::uint64_t p = keep; p < m_Held.size(); ++p)
                if (m_Held[p] && full)
                    room += kPage;
            if (keep < m_Held.size())
                m_Held.resize(keep);
        }
        return file.Truncate(size);
    }

    HRESULT Size(std::uint64_t* size) override { return file.Size(size); }

private:
    // The room for the file to reach `end`, refused whole.
    HRESULT Take(std::uint64_t end)
    {
        const std::uint64_t size = file.bytes.size();
        if (!full || end <= size)
            return S_OK;
        if (end - size > room)
            return STG_E_MEDIUMFULL;
        room -= end - size;
        return S_OK;
    }

    bool HoldPage(std::uint64_t page)
    {
        if (page < m_Held.size() && m_Held[page])
            return true;
        if (full) {
            if (room < kPage)
                return false;
            room -= kPage;
        }
        if (page >= m_Held.size())
            m_Held.resize(page + 1, 0);
        m_Held[page] = 1;
        return true;
    }

    std::vector<std::uint8_t> m_Held;
};

// Where a case's choices come from: a seeded generator or a fuzzer's input.
class Choices
{
public:
    virtual ~Choices() = default;
    // A number in [0, n); n > 0.
    virtual std::uint32_t Below(std::uint32_t n) = 0;
    // No more choices to draw: the case ends.
    virtual bool Exhausted() const { return false; }
};

struct FillingDiskCounts
{
    long cases = 0;
    long reopened = 0;          // room given back, committed, closed and opened again
    long closedFull = 0;        // closed on the full disk, then opened
    long operations = 0;        // writes, changes of size, commits and changes of the tree
    long failed = 0;            // of them, those that failed
    long treeChanges = 0;       // streams and storages made, destroyed and renamed
    long moves = 0;             // moves and copies between storages
    long failedMoves = 0;       // of them, those that failed
    long reverts = 0;           // the root reverted
    long reopenedMidway = 0;    // closed and opened again read-write, the disk still full
    long afterFailedCommit = 0; // of the reverts and reopens, those after a failed commit
    long earlySyncFailures = 0; // cases whose syncs fail before the disk fills
    long checks = 0;            // streams read and compared with the model
    long mismatches = 0;
    std::string first; // what the first mismatch was
};

namespace filling {

constexpr DWORD kCreate = STGM_TRANSACTED | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kOpen = STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kChild = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
using Bytes = std::vector<std::uint8_t>;

// The file's elements by path ("D1/S2"): the streams' bytes and the storages.
struct Model
{
    std::map<std::string, Bytes> streams;
    std::set<std::string> storages;
    bool operator==(const Model&) const = default;
};

// At most this many of each, so that every check stays quick.
constexpr std::size_t kMostStreams = 8;
constexpr std::size_t kMostStorages = 4;

inline Bytes Fill(std::size_t size, std::uint32_t seed)
{
    Bytes v(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = std::uint8_t(x | 1); // never a zero, so that zeros where data is due show
    }
    return v;
}

inline std::string Parent(const std::string& path)
{
    const std::size_t cut = path.rfind('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

inline std::string Leaf(const std::string& path)
{
    const std::size_t cut = path.rfind('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

inline std::string Join(const std::string& dir, const std::string& name)
{
    return dir.empty() ? name : dir + "/" + name;
}

// path itself or an element below it.
inline bool Within(const std::string& path, const std::string& top)
{
    return path == top || (path.size() > top.size() && path.compare(0, top.size(), top) == 0 &&
                           path[top.size()] == '/');
}

inline bool Exists(const Model& m, const std::string& path)
{
    return m.streams.contains(path) || m.storages.contains(path);
}

inline void Remove(Model& m, const std::string& top)
{
    std::erase_if(m.streams, [&](const auto& e) { return Within(e.first, top); });
    std::erase_if(m.storages, [&](const std::string& p) { return Within(p, top); });
}

// The subtree at from, under the path to.
inline Model Subtree(const Model& m, const std::string& from, const std::string& to)
{
    Model out;
    const auto moved = [&](const std::string& p) { return to + p.substr(from.size()); };
    for (const auto& [p, bytes] : m.streams)
        if (Within(p, from))
            out.streams[moved(p)] = bytes;
    for (const std::string& p : m.storages)
        if (Within(p, from))
            out.storages.insert(moved(p));
    return out;
}

// The element at from copied to the path to, as the storage copies: into a
// storage of that name it merges, replacing streams; any other element of
// that name it replaces.
inline void CopyElement(Model& m, const Model& source, const std::string& from,
                        const std::string& to)
{
    if (source.streams.contains(from)) {
        Remove(m, to);
        m.streams[to] = source.streams.at(from);
        return;
    }
    if (!m.storages.contains(to)) {
        Remove(m, to);
        m.storages.insert(to);
    }
    for (const auto& [p, bytes] : source.streams)
        if (Parent(p) == from)
            CopyElement(m, source, p, Join(to, Leaf(p)));
    for (const std::string& p : source.storages)
        if (Parent(p) == from)
            CopyElement(m, source, p, Join(to, Leaf(p)));
}

inline std::string Difference(const Bytes& want, const Bytes& got)
{
    if (want.size() != got.size())
        return "size " + std::to_string(got.size()) + " where " + std::to_string(want.size()) +
               " is due";
    std::size_t first = want.size(), count = 0;
    for (std::size_t i = 0; i < want.size(); ++i)
        if (want[i] != got[i]) {
            first = std::min(first, i);
            ++count;
        }
    return std::to_string(count) + " bytes differ, the first at " + std::to_string(first);
}

// The first difference between two models, empty when there is none.
inline std::string Difference(const Model& want, const Model& got)
{
    for (const std::string& p : want.storages)
        if (!got.storages.contains(p))
            return "storage " + p + " is missing";
    for (const std::string& p : got.storages)
        if (!want.storages.contains(p))
            return "storage " + p + " is there";
    for (const auto& [p, bytes] : want.streams) {
        const auto it = got.streams.find(p);
        if (it == got.streams.end())
            return "stream " + p + " is missing";
        if (it->second != bytes)
            return "stream " + p + ": " + Difference(bytes, it->second);
    }
    for (const auto& [p, bytes] : got.streams)
        if (!want.streams.contains(p))
            return "stream " + p + " is there";
    return {};
}

// A stream's bytes, or why they could not be read.
inline bool ReadStream(IStream* s, Bytes& out, std::string& why)
{
    STATSTG st;
    if (HRESULT hr = s->Stat(&st, STATFLAG_NONAME); FAILED(hr)) {
        why = "Stat failed";
        return false;
    }
    out.assign(std::size_t(st.cbSize), 0);
    if (s->Seek(0, STREAM_SEEK_SET, nullptr) != S_OK) {
        why = "Seek failed";
        return false;
    }
    std::size_t at = 0;
    while (at < out.size()) {
        ULONG got = 0;
        const ULONG n = ULONG(std::min<std::size_t>(out.size() - at, 1u << 20));
        if (HRESULT hr = s->Read(out.data() + at, n, &got); FAILED(hr)) {
            why = "Read failed: " + std::to_string(std::uint32_t(hr));
            return false;
        }
        if (got == 0)
            break;
        at += got;
    }
    if (at != out.size()) {
        why = "Read short";
        return false;
    }
    return true;
}

// The elements below storage as a model; the bytes only of the streams that
// read answers true for, the others empty with their sizes in sizes.
inline bool ReadModel(IStorage* storage, const std::string& dir, Model& out, std::string& why,
                      const std::function<bool(const std::string&)>& read,
                      std::map<std::string, std::uint64_t>* sizes = nullptr)
{
    ComPtr<IEnumSTATSTG> items;
    if (FAILED(storage->EnumElements(0, nullptr, 0, items.put()))) {
        why = "EnumElements failed at '" + dir + "'";
        return false;
    }
    STATSTG st;
    while (items->Next(1, &st, nullptr) == S_OK) {
        const std::string path = Join(dir, st.name);
        if (st.type == STGTY_STREAM) {
            if (sizes && !read(path)) {
                out.streams[path];
                (*sizes)[path] = st.cbSize;
                continue;
            }
            ComPtr<IStream> s;
            if (storage->OpenStream(st.name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                    s.put()) != S_OK ||
                !ReadStream(s.get(), out.streams[path], why)) {
                why = path + ": " + (why.empty() ? "OpenStream failed" : why);
                return false;
            }
        } else {
            out.storages.insert(path);
            ComPtr<IStorage> sub;
            if (storage->OpenStorage(st.name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                     sub.put()) != S_OK) {
                why = path + ": OpenStorage failed";
                return false;
            }
            if (!ReadModel(sub.get(), path, out, why, read, sizes))
                return false;
        }
    }
    return true;
}

// The storages of one operation, opened from the root once each, so that an
// operation may hold a storage and one below it.
class Opened
{
public:
    explicit Opened(IStorage* root) { m_Open[""] = ComPtr<IStorage>(root); }
    IStorage* Storage(const std::string& path)
    {
        if (auto it = m_Open.find(path); it != m_Open.end())
            return it->second.get();
        IStorage* parent = Storage(Parent(path));
        ComPtr<IStorage> s;
        if (!parent ||
            parent->OpenStorage(Leaf(path), nullptr, kChild, nullptr, 0, s.put()) != S_OK)
            return nullptr;
        return (m_Open[path] = std::move(s)).get();
    }

private:
    std::map<std::string, ComPtr<IStorage>> m_Open;
};

class Case
{
public:
    Case(Choices& choose, bool shortWrites, int operations, FillingDiskCounts& counts,
         std::string label)
        : m_Choose(choose), m_Operations(operations), m_Counts(counts), m_Label(std::move(label)),
          m_Disk(std::make_shared<FailingDisk>(shortWrites))
    {
    }

    void Run()
    {
        ++m_Counts.cases;
        if (!Start())
            return;
        const int fillAt = int(m_Choose.Below(std::uint32_t(m_Operations)));
        const std::uint64_t roomPages = m_Choose.Below(6);
        // In one case of four the syncs fail now and then from the start.
        if (m_Choose.Below(4) == 0) {
            ++m_Counts.earlySyncFailures;
            m_Disk->syncFails = [this] { return m_Choose.Below(100) < 10; };
            Log("syncs fail now and then");
        }
        for (int op = 0; op < m_Operations && !m_Choose.Exhausted() && m_Root; ++op) {
            if (op == fillAt) {
                m_Disk->full = true;
                m_Disk->room = roomPages * FailingDisk::kPage;
                m_Disk->syncFails = [this] { return m_Choose.Below(100) < 15; };
                Log("the disk fills, " + std::to_string(roomPages) + " pages of room");
            }
            m_Touched.clear();
            m_Whole = false;
            Operation();
            if (m_Root)
                Check();
        }
        if (m_Root)
            End();
    }

private:
    bool Start()
    {
        if (StgCreateDocfileOnFileIo(m_Disk, kCreate, m_Root.put()) != S_OK)
            return Fault("the file could not be made");
        ComPtr<IStorage> sub;
        if (m_Root->CreateStorage("D0", kChild, 0, 0, sub.put()) != S_OK)
            return Fault("a storage could not be made");
        m_Model.storages.insert("D0");
        for (const std::string path : {"S0", "S1", "S2", "S3", "D0/S0"}) {
            IStorage* in = path == "D0/S0" ? sub.get() : m_Root.get();
            ComPtr<IStream> s;
            if (in->CreateStream(Leaf(path), kChild, 0, 0, s.put()) != S_OK)
                return Fault("a stream could not be made");
            Bytes& bytes = m_Model.streams[path] = Fill(m_Choose.Below(20000), m_Seed++);
            ULONG put = 0;
            if (!bytes.empty() && s->Write(bytes.data(), ULONG(bytes.size()), &put) != S_OK)
                return Fault("a stream could not be written");
        }
        sub = nullptr;
        if (m_Root->Commit(STGC_DEFAULT) != S_OK)
            return Fault("the first commit failed");
        m_Committed = m_Model;
        return true;
    }

    template <class Set>
    std::string Pick(const Set& set)
    {
        auto it = set.begin();
        std::advance(it, m_Choose.Below(std::uint32_t(set.size())));
        if constexpr (requires { it->first; })
            return it->first;
        else
            return *it;
    }
    // A storage's path, the root ("") among them.
    std::string PickStorage()
    {
        const std::uint32_t k = m_Choose.Below(std::uint32_t(m_Model.storages.size() + 1));
        return k == 0 ? std::string() : Pick(m_Model.storages);
    }
    std::string PickElement()
    {
        const std::size_t n = m_Model.streams.size() + m_Model.storages.size();
        const std::uint32_t k = m_Choose.Below(std::uint32_t(n));
        return k < m_Model.streams.size() ? Pick(m_Model.streams) : Pick(m_Model.storages);
    }
    // One of a few names, so that names meet.
    std::string PickName(int kind) // 0 a stream's, 1 a storage's, 2 either
    {
        const bool storage = kind == 2 ? m_Choose.Below(3) == 0 : kind == 1;
        return (storage ? "D" : "S") + std::to_string(m_Choose.Below(storage ? 4 : 6));
    }
    static int Depth(const std::string& path)
    {
        return path.empty() ? 0 : 1 + int(std::count(path.begin(), path.end(), '/'));
    }

    void Operation()
    {
        const std::uint32_t kind = m_Choose.Below(100);
        // After a failed commit the file is often closed or reverted next.
        m_AfterFailedCommit = std::exchange(m_LastCommitFailed, false);
        if (m_AfterFailedCommit && m_Choose.Below(2) == 0)
            return m_Choose.Below(2) ? Reopen() : Revert();
        if (kind < 44 || (kind < 68 && m_Model.streams.empty()))
            return m_Model.streams.empty() ? MakeElement(false) : Write();
        if (kind < 68)
            return Resize();
        if (kind < 80)
            return Commit();
        if (kind < 83)
            return MakeElement(false);
        if (kind < 85)
            return MakeElement(true);
        if (kind < 87)
            return Destroy();
        if (kind < 89)
            return Rename();
        if (kind < 94)
            return Move();
        if (kind < 96)
            return CopyStorage();
        if (kind < 98)
            return Revert();
        return Reopen();
    }

    IStream* OpenStream(Opened& opened, const std::string& path, ComPtr<IStream>& s)
    {
        IStorage* in = opened.Storage(Parent(path));
        if (!in || in->OpenStream(Leaf(path), nullptr, kChild, 0, s.put()) != S_OK) {
            Fault("stream " + path + " does not open");
            return nullptr;
        }
        return s.get();
    }

    void Write()
    {
        const std::string path = Pick(m_Model.streams);
        Bytes& bytes = m_Model.streams[path];
        const std::uint64_t offset = m_Choose.Below(std::uint32_t(bytes.size() + 9 * 1024 + 1));
        const std::uint32_t band = m_Choose.Below(3);
        const std::uint32_t length = 1 + m_Choose.Below(band == 0   ? 600
                                                        : band == 1 ? 8000
                                                                    : 90 * 1024);
        const Bytes data = Fill(length, m_Seed++);
        Opened opened(m_Root.get());
        ComPtr<IStream> s;
        if (!OpenStream(opened, path, s))
            return;
        ULONG put = 0;
        HRESULT hr = s->Seek(std::int64_t(offset), STREAM_SEEK_SET, nullptr);
        if (hr == S_OK)
            hr = s->Write(data.data(), length, &put);
        Count(hr);
        Log("write " + path + " at " + std::to_string(offset) + ", " + std::to_string(length) +
            " bytes: " + Done(hr));
        if (hr == S_OK) {
            if (bytes.size() < offset + length)
                bytes.resize(std::size_t(offset + length), 0);
            std::memcpy(bytes.data() + offset, data.data(), length);
        }
        m_Touched.insert(path);
    }

    void Resize()
    {
        const std::string path = Pick(m_Model.streams);
        Bytes& bytes = m_Model.streams[path];
        const std::uint64_t size = bytes.size();
        std::uint64_t to = 0;
        switch (m_Choose.Below(4)) {
        case 0: // shrinks
            to = m_Choose.Below(std::uint32_t(size + 1));
            break;
        case 1: // grows, to a whole sector's end or not
            to = size + 1 + m_Choose.Below(90 * 1024);
            if (m_Choose.Below(2))
                to = (to + 511) / 512 * 512;
            break;
        case 2: // crosses the mini-stream cutoff
            to = size >= 4096 ? m_Choose.Below(4096) : 4096 + m_Choose.Below(20000);
            break;
        default: // just below or above it
            to = 4096 - 70 + m_Choose.Below(140);
            break;
        }
        Opened opened(m_Root.get());
        ComPtr<IStream> s;
        if (!OpenStream(opened, path, s))
            return;
        const HRESULT hr = s->SetSize(to);
        Count(hr);
        Log("size " + path + " " + std::to_string(size) + " to " + std::to_string(to) + ": " +
            Done(hr));
        if (hr == S_OK)
            bytes.resize(std::size_t(to), 0);
        m_Touched.insert(path);
    }

    void Commit()
    {
        const HRESULT hr = m_Root->Commit(STGC_DEFAULT);
        Count(hr);
        Log(std::string("commit: ") + Done(hr));
        if (hr == S_OK) {
            m_Committed = m_Model;
            m_Tried.clear();
        } else {
            m_Tried.push_back(m_Model);
        }
        m_LastCommitFailed = hr != S_OK;
    }

    // A new stream or storage; one of a name that is taken is refused.
    void MakeElement(bool storage)
    {
        const std::string dir = PickStorage();
        const std::string path = Join(dir, PickName(storage ? 1 : 0));
        if ((storage ? m_Model.storages.size() >= kMostStorages || Depth(path) > 2
                     : m_Model.streams.size() >= kMostStreams))
            return Log("make " + path + ": left out, there are enough");
        Opened opened(m_Root.get());
        IStorage* in = opened.Storage(dir);
        if (!in)
            return (void)Fault("storage '" + dir + "' does not open");
        HRESULT hr;
        if (storage) {
            ComPtr<IStorage> made;
            hr = in->CreateStorage(Leaf(path), kChild, 0, 0, made.put());
        } else {
            ComPtr<IStream> made;
            hr = in->CreateStream(Leaf(path), kChild, 0, 0, made.put());
        }
        const bool taken = Exists(m_Model, path);
        Count(hr);
        ++m_Counts.treeChanges;
        Log("make " + std::string(storage ? "storage " : "stream ") + path + ": " + Done(hr));
        if (taken != (hr == STG_E_FILEALREADYEXISTS) || (!taken && hr != S_OK))
            return (void)Fault("making " + path + " answered " + Code(hr));
        if (!taken)
            (storage ? (void)m_Model.storages.insert(path) : (void)(m_Model.streams[path] = {}));
    }

    void Destroy()
    {
        if (m_Model.streams.empty() && m_Model.storages.empty())
            return;
        const std::string path = PickElement();
        Opened opened(m_Root.get());
        IStorage* in = opened.Storage(Parent(path));
        if (!in)
            return (void)Fault("storage '" + Parent(path) + "' does not open");
        const HRESULT hr = in->DestroyElement(Leaf(path));
        Count(hr);
        ++m_Counts.treeChanges;
        Log("destroy " + path + ": " + Done(hr));
        if (hr != S_OK)
            return (void)Fault("destroying " + path + " answered " + Code(hr));
        Remove(m_Model, path);
    }

    // A rename to a name another element of the storage has is refused.
    void Rename()
    {
        if (m_Model.streams.empty() && m_Model.storages.empty())
            return;
        const std::string path = PickElement();
        const bool storage = m_Model.storages.contains(path);
        const std::string to = Join(Parent(path), PickName(storage ? 1 : 0));
        Opened opened(m_Root.get());
        IStorage* in = opened.Storage(Parent(path));
        if (!in)
            return (void)Fault("storage '" + Parent(path) + "' does not open");
        const HRESULT hr = in->RenameElement(Leaf(path), Leaf(to));
        Count(hr);
        ++m_Counts.treeChanges;
        Log("rename " + path + " to " + Leaf(to) + ": " + Done(hr));
        const bool refused = to != path && Exists(m_Model, to);
        if (refused != (hr != S_OK))
            return (void)Fault("renaming " + path + " to " + to + " answered " + Code(hr));
        if (!refused && to != path) {
            const Model moved = Subtree(m_Model, path, to);
            Remove(m_Model, path);
            m_Model.streams.insert(moved.streams.begin(), moved.streams.end());
            m_Model.storages.insert(moved.storages.begin(), moved.storages.end());
            m_Touched.insert(to);
        }
    }

    // A model after a copy of from to the path to, false when there would be
    // too many elements.
    bool Copied(const std::string& from, const std::string& to, bool move, Model& after)
    {
        after = m_Model;
        CopyElement(after, m_Model, from, to);
        if (move)
            Remove(after, from);
        for (const std::string& p : after.storages)
            if (Depth(p) > 3)
                return false;
        return after.streams.size() <= kMostStreams && after.storages.size() <= kMostStorages + 2;
    }

    // An element moved or copied into a storage, under a name that may be
    // taken. A storage does not go below itself, nor over a storage that
    // holds it; an element onto itself stays.
    void Move()
    {
        if (m_Model.streams.empty() && m_Model.storages.empty())
            return;
        const std::string from = PickElement();
        const std::string dir = PickStorage();
        const std::string to = Join(dir, m_Choose.Below(3) == 0 ? Leaf(from) : PickName(2));
        const bool move = m_Choose.Below(2) == 0;
        const std::string what = std::string(move ? "move " : "copy ") + from + " to " + to;
        const bool below = Within(dir, from);
        const bool overHolder = to != from && Within(from, to);
        Model after;
        if (!below && !overHolder && to != from && !Copied(from, to, move, after))
            return Log(what + ": left out, there would be too many");
        Opened opened(m_Root.get());
        IStorage* source = opened.Storage(Parent(from));
        IStorage* dest = opened.Storage(dir);
        if (!source || !dest)
            return (void)Fault("the storages of " + what + " do not open");
        const HRESULT hr =
            source->MoveElementTo(Leaf(from), dest, Leaf(to), move ? STGMOVE_MOVE : STGMOVE_COPY);
        Count(hr);
        ++m_Counts.moves;
        m_Counts.failedMoves += hr != S_OK;
        Log(what + ": " + Done(hr));
        if (below || overHolder) {
            if (hr == S_OK)
                Fault(what + " went through");
            m_Whole = true;
            return;
        }
        if (to == from) {
            if (hr != S_OK)
                Fault(what + " answered " + Code(hr));
            return;
        }
        if (hr == S_OK) {
            m_Model = std::move(after);
            m_Touched.insert(to);
        } else {
            m_Whole = true;
        }
    }

    // The elements of one storage copied into another, merging.
    void CopyStorage()
    {
        const std::string from = PickStorage();
        const std::string to = PickStorage();
        const std::string what = "copy the elements of '" + from + "' into '" + to + "'";
        const bool below = Within(to, from) || from.empty();
        // Into a storage that holds it the copy would read what it writes.
        if (!below && Within(from, to))
            return Log(what + ": left out");
        Model after = m_Model;
        if (!below) {
            Model source = m_Model;
            for (const auto& [p, bytes] : source.streams)
                if (Parent(p) == from)
                    CopyElement(after, source, p, Join(to, Leaf(p)));
            for (const std::string& p : source.storages)
                if (Parent(p) == from)
                    CopyElement(after, source, p, Join(to, Leaf(p)));
            bool deep = false;
            for (const std::string& p : after.storages)
                deep |= Depth(p) > 3;
            if (deep || after.streams.size() > kMostStreams ||
                after.storages.size() > kMostStorages + 2)
                return Log(what + ": left out, there would be too many");
        }
        Opened opened(m_Root.get());
        IStorage* source = opened.Storage(from);
        IStorage* dest = opened.Storage(to);
        if (!source || !dest)
            return (void)Fault("the storages of " + what + " do not open");
        const HRESULT hr = source->CopyTo(0, nullptr, nullptr, dest);
        Count(hr);
        ++m_Counts.moves;
        m_Counts.failedMoves += hr != S_OK;
        Log(what + ": " + Done(hr));
        if (below && hr == S_OK)
            Fault(what + " went through");
        if (!below && hr == S_OK) {
            m_Model = std::move(after);
            m_Touched.insert(to);
        } else {
            m_Whole = true;
        }
    }

    // The file holds the last committed state, or one whose commit was tried:
    // the storage goes on from that.
    bool TakeStateOfFile(const std::string& when)
    {
        Model got;
        std::string why;
        m_Counts.checks += std::int64_t(m_Committed.streams.size());
        if (!ReadModel(m_Root.get(), "", got, why, [](const std::string&) { return true; }))
            return Fault(when + ": " + why);
        bool known = got == m_Committed;
        for (const Model& tried : m_Tried)
            known |= got == tried;
        if (!known)
            return Fault(when +
                         ": the file holds no state it was given: " + Difference(m_Committed, got));
        m_Model = m_Committed = got;
        m_Tried.clear();
        return true;
    }

    void Revert()
    {
        ++m_Counts.reverts;
        m_Counts.afterFailedCommit += m_AfterFailedCommit;
        const HRESULT hr = m_Root->Revert();
        Count(hr);
        Log(std::string("revert: ") + Done(hr));
        if (hr != S_OK) {
            m_Root = nullptr;
            return (void)Fault("the revert answered " + Code(hr));
        }
        TakeStateOfFile("after the revert");
    }

    // Closed, and opened again read-write on the same disk.
    void Reopen()
    {
        ++m_Counts.reopenedMidway;
        m_Counts.afterFailedCommit += m_AfterFailedCommit;
        m_Root = nullptr;
        const HRESULT hr = StgOpenStorageOnFileIo(m_Disk, kOpen, m_Root.put());
        Count(hr);
        Log(std::string("closed and opened again: ") + Done(hr));
        if (hr != S_OK) {
            m_Root = nullptr;
            return (void)Fault("the file does not open again: " + Code(hr));
        }
        TakeStateOfFile("after the reopen");
    }

    // Every element is there with its size; the streams an operation wrote
    // are read, and all of them after one that failed or changed the tree.
    void Check()
    {
        const bool whole = m_Whole || m_Choose.Below(8) == 0;
        Model got;
        std::string why;
        const auto read = [&](const std::string& path) {
            if (whole)
                return true;
            for (const std::string& top : m_Touched)
                if (Within(path, top))
                    return true;
            return false;
        };
        std::map<std::string, std::uint64_t> sizes;
        if (!ReadModel(m_Root.get(), "", got, why, read, &sizes))
            return (void)Fault("read: " + why);
        std::string d;
        if (got.storages != m_Model.storages || got.streams.size() != m_Model.streams.size())
            d = Difference(Model{{}, m_Model.storages}, Model{{}, got.storages});
        for (const auto& [path, bytes] : m_Model.streams) {
            if (!d.empty())
                break;
            const auto it = got.streams.find(path);
            if (it == got.streams.end())
                d = "stream " + path + " is missing";
            else if (!read(path) && sizes[path] != bytes.size())
                d = "stream " + path + ": size " + std::to_string(sizes[path]) + " where " +
                    std::to_string(bytes.size()) + " is due";
            else if (read(path) && (++m_Counts.checks, it->second != bytes))
                d = "stream " + path + ": " + Difference(bytes, it->second);
        }
        if (d.empty() && got.streams.size() != m_Model.streams.size())
            for (const auto& [path, bytes] : got.streams)
                if (!m_Model.streams.contains(path))
                    d = "stream " + path + " is there";
        if (!d.empty())
            Mismatch("read", d);
    }

    // Either the storage is closed on the full disk, and the file holds the
    // last committed state or one whose commit was tried; or room is given
    // back, and a commit, a close and an open give the model.
    void End()
    {
        const bool giveRoom = m_Choose.Below(2) == 0;
        if (giveRoom) {
            m_Disk->full = false;
            m_Disk->syncFails = nullptr;
            Log("room given back");
            if (m_Root->Commit(STGC_DEFAULT) != S_OK) {
                Fault("the commit with room failed");
                return;
            }
        }
        m_Root = nullptr;
        Log(giveRoom ? "closed" : "closed on the full disk");
        ++(giveRoom ? m_Counts.reopened : m_Counts.closedFull);
        ComPtr<IStorage> again;
        m_Counts.checks += std::int64_t(m_Model.streams.size());
        if (StgOpenStorageOnFileIo(std::make_shared<MemoryFileIo>(m_Disk->file.bytes),
                                   STGM_READ | STGM_SHARE_EXCLUSIVE, again.put()) != S_OK) {
            Fault("the file does not open");
            return;
        }
        Model got;
        std::string why;
        if (!ReadModel(again.get(), "", got, why, [](const std::string&) { return true; })) {
            Fault("after the reopen: " + why);
            return;
        }
        std::vector<const Model*> allowed{&m_Model};
        if (!giveRoom) {
            allowed = {&m_Committed};
            for (const Model& tried : m_Tried)
                allowed.push_back(&tried);
        }
        for (const Model* state : allowed)
            if (got == *state)
                return;
        Mismatch("after the reopen", Difference(*allowed.front(), got));
    }

    void Mismatch(const std::string& when, const std::string& what)
    {
        ++m_Counts.mismatches;
        if (m_Counts.first.empty())
            m_Counts.first = m_Label + ": " + when + ": " + what + "\n" + m_Log;
    }

    bool Fault(const std::string& what)
    {
        ++m_Counts.mismatches;
        if (m_Counts.first.empty())
            m_Counts.first = m_Label + ": " + what + "\n" + m_Log;
        return false;
    }

    static std::string Done(HRESULT hr) { return hr == S_OK ? "done" : "failed " + Code(hr); }
    static std::string Code(HRESULT hr)
    {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", unsigned(hr));
        return text;
    }
    void Log(const std::string& line) { m_Log += "  " + line + "\n"; }
    void Count(HRESULT hr)
    {
        ++m_Counts.operations;
        m_Counts.failed += hr != S_OK;
    }

    Choices& m_Choose;
    int m_Operations;
    FillingDiskCounts& m_Counts;
    std::string m_Label;
    std::shared_ptr<FailingDisk> m_Disk;
    ComPtr<IStorage> m_Root;
    Model m_Model, m_Committed;
    std::vector<Model> m_Tried;      // states whose commit failed since the last one that did not
    std::set<std::string> m_Touched; // what the operation wrote, to be read back
    bool m_Whole = false;            // every stream to be read back
    bool m_LastCommitFailed = false;
    bool m_AfterFailedCommit = false;
    std::uint32_t m_Seed = 1;
    std::string m_Log;
};

} // namespace filling

// One case: five streams of a new file, one of them in a storage, committed,
// then `operations` random writes (1 byte to 90 KB, at offsets up to 9 KB past
// the end), changes of size (shrinking, growing, across the mini-stream
// cutoff), commits, streams and storages made, destroyed and renamed, moves
// and copies of elements between storages and of a storage's elements into
// another, reverts of the root, and closes with an open read-write again (most
// often right after a failed commit). In one case of four 10 % of the syncs
// fail from the start. At a random operation the disk fills with 0 to 5 pages
// of room left, and from then on 15 % of the syncs fail. After each operation
// the elements and their sizes are compared with the model, with the bytes of
// the streams it wrote (of all of them after one that failed or changed the
// tree, and now and then); a change that fails leaves the file's elements as
// they were. A revert and an open again give the last committed state or one
// whose commit was tried. At the end the file is closed on the full disk, or
// room is given back and the file committed, closed and reopened.
inline void RunFillingDiskCase(Choices& choose, bool shortWrites, int operations,
                               FillingDiskCounts& counts, const std::string& label)
{
    filling::Case(choose, shortWrites, operations, counts, label).Run();
}

} // namespace stgtest
