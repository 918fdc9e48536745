#pragma once
// A disk in memory that fills, and a run of random changes to a compound file
// on it checked against a model of its streams. Shared by the storage tests
// and a fuzz target, hence free of the test framework.
#include "platform/storage/MemoryFileIo.h"
#include "platform/storage/Storage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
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
    long reopened = 0;   // room given back, committed, closed and opened again
    long closedFull = 0; // closed on the full disk, then opened
    long operations = 0; // writes, changes of size and commits
    long failed = 0;     // of them, those that failed
    long checks = 0;     // streams read and compared with the model
    long mismatches = 0;
    std::string first; // what the first mismatch was
};

namespace filling {

constexpr int kStreams = 4;
constexpr DWORD kCreate = STGM_TRANSACTED | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kChild = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
using Bytes = std::vector<std::uint8_t>;
using Model = std::vector<Bytes>; // the streams' bytes, by number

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

inline std::string Name(int k)
{
    return "S" + std::to_string(k);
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
        for (int op = 0; op < m_Operations && !m_Choose.Exhausted(); ++op) {
            if (op == fillAt) {
                m_Disk->full = true;
                m_Disk->room = roomPages * FailingDisk::kPage;
                m_Disk->syncFails = [this] { return m_Choose.Below(100) < 15; };
                Log("the disk fills, " + std::to_string(roomPages) + " pages of room");
            }
            Operation();
            for (int k = 0; k < kStreams; ++k)
                Check(m_Streams[k].get(), m_Model[k], k);
        }
        End();
    }

private:
    bool Start()
    {
        if (StgCreateDocfileOnFileIo(m_Disk, kCreate, m_Root.put()) != S_OK)
            return Fault("the file could not be made");
        m_Model.resize(kStreams);
        m_Streams.resize(kStreams);
        for (int k = 0; k < kStreams; ++k) {
            if (m_Root->CreateStream(Name(k), kChild, 0, 0, m_Streams[k].put()) != S_OK)
                return Fault("a stream could not be made");
            m_Model[k] = Fill(m_Choose.Below(20000), m_Seed++);
            ULONG put = 0;
            if (!m_Model[k].empty() &&
                m_Streams[k]->Write(m_Model[k].data(), ULONG(m_Model[k].size()), &put) != S_OK)
                return Fault("a stream could not be written");
        }
        if (m_Root->Commit(STGC_DEFAULT) != S_OK)
            return Fault("the first commit failed");
        m_Committed = m_Model;
        return true;
    }

    void Operation()
    {
        const std::uint32_t kind = m_Choose.Below(20);
        const int k = int(m_Choose.Below(kStreams));
        Bytes& bytes = m_Model[k];
        IStream* s = m_Streams[k].get();
        if (kind < 11) {
            const std::uint64_t offset = m_Choose.Below(std::uint32_t(bytes.size() + 9 * 1024 + 1));
            const std::uint32_t band = m_Choose.Below(3);
            const std::uint32_t length = 1 + m_Choose.Below(band == 0   ? 600
                                                            : band == 1 ? 8000
                                                                        : 90 * 1024);
            const Bytes data = Fill(length, m_Seed++);
            ULONG put = 0;
            HRESULT hr = s->Seek(std::int64_t(offset), STREAM_SEEK_SET, nullptr);
            if (hr == S_OK)
                hr = s->Write(data.data(), length, &put);
            Count(hr);
            Log("write " + Name(k) + " at " + std::to_string(offset) + ", " +
                std::to_string(length) + " bytes: " + (hr == S_OK ? "done" : "failed"));
            if (hr == S_OK) {
                if (bytes.size() < offset + length)
                    bytes.resize(std::size_t(offset + length), 0);
                std::memcpy(bytes.data() + offset, data.data(), length);
            }
        } else if (kind < 17) {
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
            const HRESULT hr = s->SetSize(to);
            Count(hr);
            Log("size " + Name(k) + " " + std::to_string(size) + " to " + std::to_string(to) +
                ": " + (hr == S_OK ? "done" : "failed"));
            if (hr == S_OK)
                bytes.resize(std::size_t(to), 0);
        } else {
            const HRESULT hr = m_Root->Commit(STGC_DEFAULT);
            Count(hr);
            Log(std::string("commit: ") + (hr == S_OK ? "done" : "failed"));
            if (hr == S_OK) {
                m_Committed = m_Model;
                m_Tried.clear();
            } else {
                m_Tried.push_back(m_Model);
            }
        }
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
        m_Streams.clear();
        m_Root = nullptr;
        Log(giveRoom ? "closed" : "closed on the full disk");
        ++(giveRoom ? m_Counts.reopened : m_Counts.closedFull);
        ComPtr<IStorage> again;
        if (StgOpenStorageOnFileIo(std::make_shared<MemoryFileIo>(m_Disk->file.bytes),
                                   STGM_READ | STGM_SHARE_EXCLUSIVE, again.put()) != S_OK) {
            m_Counts.checks += kStreams;
            Fault("the file does not open");
            return;
        }
        Model got(kStreams);
        std::string why;
        for (int k = 0; k < kStreams; ++k) {
            ComPtr<IStream> s;
            if (again->OpenStream(Name(k), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.put()) !=
                    S_OK ||
                !ReadStream(s.get(), got[k], why))
                got[k] = {0xEE}; // matches no state: every stream is due
        }
        std::vector<const Model*> allowed{&m_Model};
        if (!giveRoom) {
            allowed = {&m_Committed};
            for (const Model& tried : m_Tried)
                allowed.push_back(&tried);
        }
        // Each stream is one check; a file that holds none of the states counts
        // the streams that differ from the nearest one.
        std::size_t best = kStreams + 1;
        const Model* nearest = allowed.front();
        for (const Model* state : allowed) {
            std::size_t differ = 0;
            for (int k = 0; k < kStreams; ++k)
                differ += got[k] != (*state)[k];
            if (differ < best) {
                best = differ;
                nearest = state;
            }
        }
        m_Counts.checks += kStreams;
        for (int k = 0; k < kStreams && best > 0; ++k)
            if (got[k] != (*nearest)[k])
                Mismatch(k, "after the reopen", Difference((*nearest)[k], got[k]));
    }

    void Check(IStream* s, const Bytes& want, int k)
    {
        ++m_Counts.checks;
        Bytes got;
        std::string why;
        if (!ReadStream(s, got, why))
            return Mismatch(k, "read", why);
        if (got != want)
            Mismatch(k, "read", Difference(want, got));
    }

    void Mismatch(int k, const std::string& when, const std::string& what)
    {
        ++m_Counts.mismatches;
        if (m_Counts.first.empty())
            m_Counts.first = m_Label + ": " + Name(k) + " " + when + ": " + what + "\n" + m_Log;
    }

    bool Fault(const std::string& what)
    {
        ++m_Counts.mismatches;
        if (m_Counts.first.empty())
            m_Counts.first = m_Label + ": " + what + "\n" + m_Log;
        return false;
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
    std::vector<ComPtr<IStream>> m_Streams;
    Model m_Model, m_Committed;
    std::vector<Model> m_Tried; // states whose commit failed since the last one that did not
    std::uint32_t m_Seed = 1;
    std::string m_Log;
};

} // namespace filling

// One case: four streams of a new file, committed, then `operations` random
// writes (1 byte to 90 KB, at offsets up to 9 KB past the end), changes of
// size (shrinking, growing, across the mini-stream cutoff) and commits. At a
// random operation the disk fills with 0 to 5 pages of room left, and from
// then on 15 % of the syncs fail. After each operation every stream is read
// and compared with the model; at the end the file is closed on the full
// disk, or room is given back and the file committed, closed and reopened.
inline void RunFillingDiskCase(Choices& choose, bool shortWrites, int operations,
                               FillingDiskCounts& counts, const std::string& label)
{
    filling::Case(choose, shortWrites, operations, counts, label).Run();
}

} // namespace stgtest
