#include "platform/storage/Storage.h"

#include "platform/storage/CompoundFile.h"
#include "platform/storage/CompoundFileLayout.h"
#include "platform/storage/OwnFileGuard.h"
#include "platform/storage/SafeSave.h"
#include "platform/storage/StorageErrors.h"
#include "platform/storage/WrittenSinceCommit.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using cfb::CompoundFile;
using cfb::Node;

HRESULT ErrnoToStg(int err, HRESULT otherwise)
{
    switch (err) {
    case ENOENT:
        return STG_E_FILENOTFOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
        return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return STG_E_ACCESSDENIED;
    case EEXIST:
        return STG_E_FILEALREADYEXISTS;
    case EMFILE:
    case ENFILE:
        return STG_E_TOOMANYOPENFILES;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return STG_E_MEDIUMFULL;
    case ENOMEM:
        return STG_E_INSUFFICIENTMEMORY;
    default:
        return otherwise;
    }
}

HRESULT PathErrnoToStg(int err, const std::string& path, HRESULT otherwise)
{
    if (err == ENOENT) {
        std::string folder(path);
        folder.resize(folder.rfind('/') + 1); // "" for a name without a folder
        struct stat st;
        if (!folder.empty() && (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
            return STG_E_PATHNOTFOUND;
    }
    return ErrnoToStg(err, otherwise);
}

namespace {

// A file descriptor; closing it drops the share locks taken on it.
class PosixFileIo final : public FileIo
{
public:
    explicit PosixFileIo(int fd) : m_Fd(fd) {}
    ~PosixFileIo() override { ::close(m_Fd); }
    PosixFileIo(const PosixFileIo&) = delete;
    PosixFileIo& operator=(const PosixFileIo&) = delete;

    HRESULT ReadAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t* got) override
    {
        std::size_t done = 0;
        while (done < n) {
            const ssize_t r =
                ::pread(m_Fd, static_cast<char*>(buffer) + done, n - done, off_t(offset + done));
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                return ErrnoToStg(errno, STG_E_READFAULT);
            if (r == 0)
                break;
            done += std::size_t(r);
        }
        *got = done;
        return S_OK;
    }

    HRESULT WriteAt(std::uint64_t offset, const void* buffer, std::size_t n) override
    {
        NoteWrite(offset, n);
        std::size_t done = 0;
        while (done < n) {
            const ssize_t r = ::pwrite(m_Fd, static_cast<const char*>(buffer) + done, n - done,
                                       off_t(offset + done));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return r < 0 ? ErrnoToStg(errno, STG_E_WRITEFAULT) : STG_E_WRITEFAULT;
            done += std::size_t(r);
        }
        return S_OK;
    }

    HRESULT Sync() override
    {
        while (::fdatasync(m_Fd) != 0) {
            if (errno != EINTR)
                return ErrnoToStg(errno, STG_E_WRITEFAULT);
        }
        // Bytes of the file as it stood before are changed and now on disk:
        // what the file holds from here on is the state a later cut-back
        // compares with.
        if (m_Before && !m_Before->intact)
            m_Before.reset();
        return S_OK;
    }

    HRESULT Truncate(std::uint64_t size) override
    {
        struct stat st;
        if (::fstat(m_Fd, &st) != 0)
            return ErrnoToStg(errno, STG_E_WRITEFAULT);
        // A cut to the length the file has changes nothing but its time.
        if (std::uint64_t(st.st_size) != size && ::ftruncate(m_Fd, off_t(size)) != 0)
            return ErrnoToStg(errno, STG_E_WRITEFAULT);
        if (!m_Before)
            return S_OK;
        if (m_Before->intact && size == m_Before->size) {
            // The cut took away every write beyond the length the file had;
            // the bytes of before that writes went over (free sectors of the
            // last commit) go back. The file then holds its bytes of before
            // and takes back their time: a revert leaves the job's file as it
            // was saved, to the user and to backups that go by the time. A
            // kill on the way leaves free sectors written, never the saved
            // state touched.
            bool same = true;
            for (const auto& [at, bytes] : m_Before->kept)
                same = same && PutBack(at, bytes);
            if (same) {
                const struct timespec times[2] = {{0, UTIME_OMIT}, m_Before->modified};
                (void)::futimens(m_Fd, times);
            }
            m_Before.reset();
        } else if (size < m_Before->size) {
            // The cut took bytes of before away.
            m_Before.reset();
        }
        return S_OK;
    }

    HRESULT Size(std::uint64_t* size) override
    {
        struct stat st;
        if (::fstat(m_Fd, &st) != 0)
            return ErrnoToStg(errno, STG_E_READFAULT);
        *size = std::uint64_t(st.st_size);
        return S_OK;
    }

    int Fd() const { return m_Fd; }

private:
    // The file as it stood before the first write since it was last as this
    // program found or left it: its length and time, and whether a cut back
    // to that length gives its bytes of before again: every write since went
    // beyond it, or over bytes kept here (within kKeepLimit) that the cut puts
    // back. The header sector changes only in a commit: a write into it is
    // not given back.
    struct Before
    {
        std::uint64_t size = 0;
        struct timespec modified = {};
        bool intact = true;
        std::map<std::uint64_t, std::vector<std::uint8_t>> kept; // by offset
        std::size_t keptBytes = 0;
    };
    static constexpr std::uint64_t kHeaderSector = 512;
    static constexpr std::size_t kKeepLimit = std::size_t(32) << 20;

    void NoteWrite(std::uint64_t offset, std::size_t n)
    {
        if (!m_Before) {
            struct stat st;
            if (::fstat(m_Fd, &st) != 0)
                return;
            m_Before = Before{std::uint64_t(st.st_size), st.st_mtim};
        }
        Before& before = *m_Before;
        if (!before.intact || offset >= before.size)
            return;
        const std::uint64_t end = std::min<std::uint64_t>(offset + n, before.size);
        if (offset < kHeaderSector || before.keptBytes + (end - offset) > kKeepLimit) {
            before.intact = false;
            before.kept.clear();
            return;
        }
        // The parts of [offset, end) not kept yet: a part kept holds the bytes
        // of before, not those of a later write.
        std::uint64_t at = offset;
        if (auto it = before.kept.upper_bound(at); it != before.kept.begin())
            at = std::max(at, std::prev(it)->first + std::prev(it)->second.size());
        while (at < end) {
            const auto next = before.kept.lower_bound(at);
            const std::uint64_t gap = next == before.kept.end() ? end : std::min(end, next->first);
            if (gap > at) {
                std::vector<std::uint8_t> bytes(std::size_t(gap - at));
                std::size_t got = 0;
                if (FAILED(ReadAt(at, bytes.data(), bytes.size(), &got)) || got != bytes.size()) {
                    before.intact = false;
                    before.kept.clear();
                    return;
                }
                before.keptBytes += bytes.size();
                before.kept.emplace(at, std::move(bytes));
            }
            if (next == before.kept.end() || next->first >= end)
                break;
            at = next->first + next->second.size();
        }
    }

    bool PutBack(std::uint64_t offset, const std::vector<std::uint8_t>& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t r =
                ::pwrite(m_Fd, bytes.data() + done, bytes.size() - done, off_t(offset + done));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return false;
            done += std::size_t(r);
        }
        return true;
    }

    int m_Fd;
    std::optional<Before> m_Before;
};

// Share modes as open-file-description locks on four bytes far beyond any
// data: one byte each for "reads", "writes", "denies reading", "denies
// writing". Every open holds shared locks on what it does and denies, then
// looks for another open's lock on the opposite byte. Two racing opens may both
// refuse, never both succeed. Locks of one description never conflict with
// themselves, and closing one descriptor leaves other opens' locks alone.
constexpr off_t kLockBase = off_t(0x7FFFFFFFFFFFFF00);
enum LockByte
{
    AccessRead = 0,
    AccessWrite = 1,
    DenyRead = 2,
    DenyWrite = 3
};

HRESULT TakeShareLocks(int fd, DWORD mode)
{
    const DWORD access = mode & STGM_ACCESS_MASK;
    const bool reads = access != STGM_WRITE;
    const bool writes = access != STGM_READ;
    const DWORD share = mode & STGM_SHARE_MASK;
    const bool denyRead =
        share == STGM_SHARE_EXCLUSIVE || share == STGM_SHARE_DENY_READ || share == 0;
    const bool denyWrite =
        share == STGM_SHARE_EXCLUSIVE || share == STGM_SHARE_DENY_WRITE || share == 0;

    auto hold = [&](LockByte b) {
        struct flock fl
        {
        };
        fl.l_type = F_RDLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = kLockBase + b;
        fl.l_len = 1;
        return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
    };
    auto heldElsewhere = [&](LockByte b) {
        struct flock fl
        {
        };
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = kLockBase + b;
        fl.l_len = 1;
        if (::fcntl(fd, F_OFD_GETLK, &fl) != 0)
            return true;
        return fl.l_type != F_UNLCK;
    };
    if ((reads && !hold(AccessRead)) || (writes && !hold(AccessWrite)) ||
        (denyRead && !hold(DenyRead)) || (denyWrite && !hold(DenyWrite)))
        return STG_E_LOCKVIOLATION;
    if ((reads && heldElsewhere(DenyRead)) || (writes && heldElsewhere(DenyWrite)) ||
        (denyRead && heldElsewhere(AccessRead)) || (denyWrite && heldElsewhere(AccessWrite)))
        return STG_E_LOCKVIOLATION;
    return S_OK;
}

// Why a file could not be opened; a missing folder is told from a missing file.
HRESULT OpenFailure(const std::string& path)
{
    return PathErrnoToStg(errno, path, STG_E_ACCESSDENIED);
}

// A file with content that a create replaces: the new compound file is written
// beside it and takes its name at its first commit, in one step. Until then the
// old file stays as it was, held open here with the share locks that keep
// others out of it.
struct Replacement
{
    Replacement(std::shared_ptr<PosixFileIo> old, const std::string& target)
        : oldFile(std::move(old)), save(target)
    {
    }

    std::shared_ptr<PosixFileIo> oldFile;
    storage::SafeSave save;
    struct stat written
    {
    }; // the new file, to tell whether a failed commit renamed it
};

// The file a path names, a symbolic link followed: the link stays, the file
// it points to is replaced.
std::string FileOfPath(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string resolved(real);
    std::free(real);
    return resolved;
}

// The clock's time, or the one storage::UseFixedClock set.
FILETIME Now()
{
    if (const FILETIME fixed = cfb::FixedClock(); fixed != 0)
        return fixed;
    // 100 ns units between 1601 and 1970.
    constexpr std::uint64_t kEpochDelta = 116444736000000000ull;
    const auto since1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return kEpochDelta + std::uint64_t(since1970.count() / 100);
}

HRESULT CheckMode(DWORD mode)
{
    if ((mode & STGM_ACCESS_MASK) == 3)
        return STG_E_INVALIDFLAG;
    const DWORD share = mode & STGM_SHARE_MASK;
    if (share != 0 && share != STGM_SHARE_EXCLUSIVE && share != STGM_SHARE_DENY_WRITE &&
        share != STGM_SHARE_DENY_READ && share != STGM_SHARE_DENY_NONE)
        return STG_E_INVALIDFLAG;
    return S_OK;
}

bool ModeWrites(DWORD mode)
{
    return (mode & STGM_ACCESS_MASK) != STGM_READ;
}

STATSTG StatOf(const Node& n, DWORD flag)
{
    STATSTG st;
    if (flag != STATFLAG_NONAME)
        st.name = cfb::Utf16ToUtf8(n.name);
    st.type = n.type == cfb::kTypeStream ? STGTY_STREAM : STGTY_STORAGE;
    st.cbSize = n.type == cfb::kTypeStream ? n.size : 0;
    st.ctime = n.ctime;
    st.mtime = n.mtime;
    st.clsid = n.clsid;
    st.grfStateBits = n.stateBits;
    return st;
}

// --- streams -------------------------------------------------------------------

class StreamObject final : public ComObject<IStream>
{
public:
    StreamObject(std::shared_ptr<CompoundFile> file, std::shared_ptr<Node> node, DWORD mode,
                 bool counted)
        : m_File(std::move(file)), m_Node(std::move(node)), m_Mode(mode), m_Counted(counted)
    {
        if (m_Counted)
            ++m_Node->openCount;
    }

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        std::lock_guard lock(m_File->Mutex());
        if (pcbRead)
            *pcbRead = 0;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        if (HRESULT hr = Check(); FAILED(hr))
            return hr;
        if ((m_Mode & STGM_ACCESS_MASK) == STGM_WRITE)
            return STG_E_ACCESSDENIED;
        std::size_t got = 0;
        HRESULT hr = m_File->ReadStream(*m_Node, m_Pos, pv, cb, &got);
        if (FAILED(hr))
            return hr;
        m_Pos += got;
        if (pcbRead)
            *pcbRead = ULONG(got);
        return S_OK;
    }

    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        std::lock_guard lock(m_File->Mutex());
        if (pcbWritten)
            *pcbWritten = 0;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        if (HRESULT hr = CheckWrite(); FAILED(hr))
            return hr;
        HRESULT hr = m_File->WriteStream(*m_Node, m_Pos, pv, cb);
        if (FAILED(hr))
            return hr;
        m_Pos += cb;
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }

    HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* newPosition) override
    {
        std::lock_guard lock(m_File->Mutex());
        if (HRESULT hr = Check(); FAILED(hr))
            return hr;
        std::int64_t base;
        switch (origin) {
        case STREAM_SEEK_SET:
            base = 0;
            break;
        case STREAM_SEEK_CUR:
            base = std::int64_t(m_Pos);
            break;
        case STREAM_SEEK_END:
            base = std::int64_t(m_Node->size);
            break;
        default:
            return STG_E_INVALIDFUNCTION;
        }
        if ((move < 0 && base + move < 0) ||
            (move > 0 && base > std::numeric_limits<std::int64_t>::max() - move))
            return STG_E_INVALIDFUNCTION;
        m_Pos = std::uint64_t(base + move);
        if (newPosition)
            *newPosition = m_Pos;
        return S_OK;
    }

    HRESULT SetSize(std::uint64_t newSize) override
    {
        std::lock_guard lock(m_File->Mutex());
        if (HRESULT hr = CheckWrite(); FAILED(hr))
            return hr;
        return m_File->SetStreamSize(*m_Node, newSize);
    }

    HRESULT CopyTo(IStream* pstm, std::uint64_t cb, std::uint64_t* pcbRead,
                   std::uint64_t* pcbWritten) override
    {
        return CopyStreamData(this, pstm, cb, pcbRead, pcbWritten);
    }

    // The data belongs to the root's transaction: the root commits and reverts it.
    HRESULT Commit(DWORD) override
    {
        std::lock_guard lock(m_File->Mutex());
        return Check();
    }
    HRESULT Revert() override
    {
        std::lock_guard lock(m_File->Mutex());
        return Check();
    }

    HRESULT Stat(STATSTG* st, DWORD flag) override
    {
        std::lock_guard lock(m_File->Mutex());
        if (!st)
            return STG_E_INVALIDPOINTER;
        if (HRESULT hr = Check(); FAILED(hr))
            return hr;
        *st = StatOf(*m_Node, flag);
        st->grfMode = m_Mode;
        return S_OK;
    }

    HRESULT Clone(IStream** ppstm) override
    {
        std::lock_guard lock(m_File->Mutex());
        if (!ppstm)
            return STG_E_INVALIDPOINTER;
        *ppstm = nullptr;
        if (HRESULT hr = Check(); FAILED(hr))
            return hr;
        auto clone = MakeCom<StreamObject>(m_File, m_Node, m_Mode, false);
        clone->m_Pos = m_Pos;
        *ppstm = clone.Detach();
        return S_OK;
    }

protected:
    ~StreamObject() override
    {
        if (m_Counted) {
            std::lock_guard lock(m_File->Mutex());
            --m_Node->openCount;
        }
    }
    void* QueryInterfaceMore(const IID& riid) override
    {
        return riid == ISequentialStream::iid ? static_cast<ISequentialStream*>(this) : nullptr;
    }

private:
    HRESULT Check() const { return (m_File->Closed() || !m_Node->alive) ? STG_E_REVERTED : S_OK; }
    HRESULT CheckWrite() const
    {
        if (HRESULT hr = Check(); FAILED(hr))
            return hr;
        return ModeWrites(m_Mode) && m_File->Writable() ? S_OK : STG_E_ACCESSDENIED;
    }

    std::shared_ptr<CompoundFile> m_File;
    std::shared_ptr<Node> m_Node;
    DWORD m_Mode;
    bool m_Counted;
    std::uint64_t m_Pos = 0;
};

// --- enumerator -----------------------------------------------------------------

class EnumObject final : public ComObject<IEnumSTATSTG>
{
public:
    explicit EnumObject(std::shared_ptr<const std::vector<STATSTG>> items, std::size_t pos = 0)
        : m_Items(std::move(items)), m_Pos(pos)
    {
    }

    HRESULT Next(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) override
    {
        if (!rgelt && celt)
            return STG_E_INVALIDPOINTER;
        ULONG n = 0;
        while (n < celt && m_Pos < m_Items->size())
            rgelt[n++] = (*m_Items)[m_Pos++];
        if (pceltFetched)
            *pceltFetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) override
    {
        const std::size_t left = m_Items->size() - m_Pos;
        m_Pos += std::min<std::size_t>(celt, left);
        return celt <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        m_Pos = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumSTATSTG** ppenum) override
    {
        if (!ppenum)
            return STG_E_INVALIDPOINTER;
        *ppenum = MakeCom<EnumObject>(m_Items, m_Pos).Detach();
        return S_OK;
    }

private:
    std::shared_ptr<const std::vector<STATSTG>> m_Items;
    std::size_t m_Pos;
};

// --- storages -------------------------------------------------------------------

// What a copy between storages made, so that one that fails is taken back
// whole: the elements it made, the elements it wrote beside others of the
// same name (they take those names only once the whole copy is there), and
// the class, state bits and times of the storages it copied into.
class CopyLog
{
public:
    void Made(IStorage* in, const std::string& name)
    {
        m_Made.push_back({ComPtr<IStorage>(in), name});
    }

    // A new element of dest under a name no other has, beside name.
    HRESULT MakeBeside(IStorage* in, const std::string& name, bool storage, std::string& beside)
    {
        constexpr DWORD kNew = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
        for (int k = 0; k < 1000; ++k) {
            beside = "~copy " + std::to_string(k);
            HRESULT hr;
            if (storage) {
                ComPtr<IStorage> made;
                hr = in->CreateStorage(beside, kNew, 0, 0, made.put());
            } else {
                ComPtr<IStream> made;
                hr = in->CreateStream(beside, kNew, 0, 0, made.put());
            }
            if (hr == STG_E_FILEALREADYEXISTS)
                continue;
            if (SUCCEEDED(hr))
                m_Beside.push_back({ComPtr<IStorage>(in), beside, name});
            return hr;
        }
        return STG_E_FILEALREADYEXISTS;
    }

    HRESULT Merged(IStorage* storage)
    {
        STATSTG st;
        if (HRESULT hr = storage->Stat(&st, STATFLAG_NONAME); FAILED(hr))
            return hr;
        m_Merged.push_back(
            {ComPtr<IStorage>(storage), st.clsid, st.grfStateBits, st.ctime, st.mtime});
        return S_OK;
    }

    // The elements written beside others take their names.
    HRESULT Finish()
    {
        for (const Beside& b : m_Beside) {
            HRESULT hr = b.in->DestroyElement(b.name);
            if (SUCCEEDED(hr) || hr == STG_E_FILENOTFOUND)
                hr = b.in->RenameElement(b.beside, b.name);
            if (FAILED(hr))
                return hr;
        }
        m_Beside.clear();
        return S_OK;
    }

    void TakeBack()
    {
        for (auto b = m_Beside.rbegin(); b != m_Beside.rend(); ++b)
            (void)b->in->DestroyElement(b->beside);
        for (auto m = m_Made.rbegin(); m != m_Made.rend(); ++m)
            (void)m->in->DestroyElement(m->name);
        for (auto m = m_Merged.rbegin(); m != m_Merged.rend(); ++m) {
            (void)m->storage->SetClass(m->clsid);
            (void)m->storage->SetStateBits(m->stateBits, 0xFFFFFFFF);
            (void)m->storage->SetElementTimes({}, &m->ctime, nullptr, &m->mtime);
        }
    }

private:
    struct MadeElement
    {
        ComPtr<IStorage> in;
        std::string name;
    };
    struct Beside
    {
        ComPtr<IStorage> in;
        std::string beside, name;
    };
    struct Merge
    {
        ComPtr<IStorage> storage;
        CLSID clsid;
        DWORD stateBits;
        FILETIME ctime, mtime;
    };
    std::vector<MadeElement> m_Made;
    std::vector<Beside> m_Beside;
    std::vector<Merge> m_Merged;
};

class StorageObject final : public ComObject<IStorage>
{
public:
    // A root (node null) or a child storage.
    StorageObject(std::shared_ptr<CompoundFile> file, std::shared_ptr<Node> node, DWORD mode,
                  bool counted, std::string path = {})
        : m_File(std::move(file)), m_Node(std::move(node)), m_Mode(mode), m_Counted(counted),
          m_Path(std::move(path))
    {
        if (m_Counted)
            ++m_Node->openCount;
    }

    HRESULT CreateStream(const std::string& name, DWORD grfMode, DWORD, DWORD,
                         IStream** ppstm) override
    {
        std::lock_guard lock(m_File->Mutex());
        if (!ppstm)
            return STG_E_INVALIDPOINTER;
        *ppstm = nullptr;
        std::shared_ptr<Node> node;
        if (HRESULT hr = CreateElement(name, grfMode, cfb::kTypeStream, &node); FAILED(hr))
            return hr;
        *ppstm = MakeCom<StreamObject>(m_File, node, grfMode, true).Detach();
        return S_OK;
    }

    HRESULT OpenStream(const std::string& name, void*, DWORD grfMode, DWORD,
                       IStream** ppstm) override
    {
        std::lock_guard lock(m_File->Mutex());
        if (!ppstm)
            return STG_E_INVALIDPOINTER;
        *ppstm = nullptr;
        std::shared_ptr<Node> node;
        if (HRESULT hr = OpenElement(name, grfMode, cfb::kTypeStream, &node); FAILED(hr))
            return hr;
        *ppstm = MakeCom<StreamObject>(m_File, node, grfMode, true).Detach();
        return S_OK;
    }

    HRESULT CreateStorage(const std::string& name, DWORD grfMode, DWORD, DWORD,
                          IStorage** ppstg) override
    {
        std::lock_guard lock(m_File->Mutex());
        if (!ppstg)
            return STG_E_INVALIDPOINTER;
        *ppstg = nullptr;
        std::shared_ptr<Node> node;
        if (HRESULT hr = CreateElement(name, grfMode, cfb::kTypeStorage, &node); FAILED(hr))
            return hr;
        node->ctime = node->mtime = Now();
        *ppstg = MakeCom<StorageObject>(m_File, node, grfMode, true).Detach();
        return S_OK;
    }

    HRESULT OpenStorage(const std::string& name, IStorage*, DWORD grfMode, SNB, DWORD,
                        IStorage** ppstg) override
    {
        std::lock_guard lock(m_File->Mutex());
        if (!ppstg)
            return STG_E_INVALIDPOINTER;
        *ppstg = nullptr;
        std::shared_ptr<Node> node;
        if (HRESULT hr = OpenElement(name, grfMode, cfb::kTypeStorage, &node); FAILED(hr))
            return hr;
        *ppstg = MakeCom<StorageObject>(m_File, node, grfMode, true).Detach();
        return S_OK;
    }

    HRESULT CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude,
                   IStorage* pstgDest) override
    {
        std::lock_guard lock(m_File->Mutex());
        if (!pstgDest || (ciidExclude && !rgiidExclude))
            return STG_E_INVALIDPOINTER;
        if (HRESULT hr = Check(); FAILED(hr))
            return hr;
        Exclusions leftOut;
        leftOut.names = snbExclude;
        for (DWORD i = 0; i < ciidExclude; ++i) {
            leftOut.streams |= rgiidExclude[i] == IStream::iid;
            leftOut.storages |= rgiidExclude[i] == IStorage::iid;
        }
        CopyLog log;
        HRESULT hr = CopyInto(m_Node ? m_Node : m_File->Root(), pstgDest, leftOut, log);
        if (SUCCEEDED(hr))
            hr = log.Finish();
        if (FAILED(hr))
            log.TakeBack();
        return hr;
    }

    // A move copies the element whole, then destroys it; a copy or move that
    // fails leaves both storages as they were.
    HRESULT MoveElementTo(const std::string& name, IStorage* pstgDest, const std::string& newName,
                          DWORD grfFlags) override
    {
        std::lock_guard lock(m_File->Mutex());
        if (!pstgDest)
            return STG_E_INVALIDPOINTER;
        if (grfFlags != STGMOVE_MOVE && grfFlags != STGMOVE_COPY)
            return STG_E_INVALIDFLAG;
        if (HRESULT hr = Check(); FAILED(hr))
            return hr;
        std::u16string uname, unew;
        if (HRESULT hr = cfb::ToElementName(name, uname); FAILED(hr))
            return hr;
        if (HRESULT hr = cfb::ToElementName(newName, unew); FAILED(hr))
            return hr;
        auto child = m_File->Find(Self(), uname);
        if (!child)
            return STG_E_FILENOTFOUND;
        if (grfFlags == STGMOVE_MOVE && !CanWrite())
            return STG_E_ACCESSDENIED;
        if (auto* dest = dynamic_cast<StorageObject*>(pstgDest); dest && dest->m_File == m_File) {
            // Onto itself there is nothing to do.
            if (&dest->Self() == &Self() && cfb::CompareNames(uname, unew) == 0)
                return S_OK;
            // Over a storage that holds it, the element would go with what it replaces.
            if (auto over = m_File->Find(dest->Self(), unew))
                for (const Node* n = &Self(); n; n = n->parent)
                    if (n == over.get())
                        return STG_E_ACCESSDENIED;
        }
        CopyLog log;
        HRESULT hr = CopyElement(child, pstgDest, newName, log);
        if (SUCCEEDED(hr))
            hr = log.Finish();
        if (FAILED(hr)) {
            log.TakeBack();
            return hr;
        }
        return grfFlags == STGMOVE_MOVE ? m_File->Remove(Self(), uname) : S_OK;
    }

    HRESULT Commit(DWORD) override
    {
        std::lock_guard lock(m_File->Mutex());
        if (HRESULT hr = Check(); FAILED(hr))
            return hr;
        return m_Node ? S_OK : CommitRoot();
    }

    HRESULT Revert() override
    {
        std::lock_guard lock(m_File->Mutex());
        if (HRESULT hr = Check(); FAILED(hr))
            return hr;
        if (m_Node || !(m_Mode & STGM_TRANSACTED))
            return S_OK;
        // A revert reads the committed state again from the file: not from
        // another file that has taken its place.
        if (m_Guard)
            if (HRESULT hr = m_Guard->Check(); FAILED(hr))
                return hr;
        return m_File->Revert();
    }

    HRESULT EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** ppenum) override
    {
        std::lock_guard lock(m_File->Mutex());
        if (!ppenum)
            return STG_E_INVALIDPOINTER;
        *ppenum = nullptr;
        if (HRESULT hr = Check(); FAILED(hr))
            return hr;
        auto items = std::make_shared<std::vector<STATSTG>>();
        for (const auto& child : Self().children)
            items->push_back(StatOf(*child, STATFLAG_DEFAULT));
        *ppenum = MakeCom<EnumObject>(std::move(items)).Detach();
        return S_OK;
    }

    HRESULT DestroyElement(const std::string& name) override
    {
        std::lock_guard lock(m_File->Mutex());
        std::u16string uname;
        if (HRESULT hr = CheckWriteAndName(name, uname); FAILED(hr))
            return hr;
        if (HRESULT hr = m_File->Remove(Self(), uname); FAILED(hr))
            return hr;
        Changed();
        return S_OK;
    }

    HRESULT RenameElement(const std::string& oldName, const std::string& newName) override
    {
        std::lock_guard lock(m_File->Mutex());
        std::u16string uold, unew;
        if (HRESULT hr = CheckWriteAndName(oldName, uold); FAILED(hr))
            return hr;
        if (HRESULT hr = cfb::ToElementName(newName, unew); FAILED(hr))
            return hr;
        if (HRESULT hr = m_File->Rename(Self(), uold, unew); FAILED(hr))
            return hr;
        Changed();
        return S_OK;
    }

    HRESULT SetElementTimes(const std::string& name, const FILETIME* pctime, const FILETIME*,
                            const FILETIME* pmtime) override
    {
        std::lock_guard lock(m_File->Mutex());
        std::shared_ptr<Node> target;
        if (name.empty()) {
            if (HRESULT hr = CheckWrite(); FAILED(hr))
                return hr;
        } else {
            std::u16string uname;
            if (HRESULT hr = CheckWriteAndName(name, uname); FAILED(hr))
                return hr;
            target = m_File->Find(Self(), uname);
            if (!target)
                return STG_E_FILENOTFOUND;
        }
        Node& n = target ? *target : Self();
        // The format keeps times for storages only.
        if (n.type == cfb::kTypeStream)
            return S_OK;
        if (pctime)
            n.ctime = *pctime;
        if (pmtime)
            n.mtime = *pmtime;
        m_File->MarkModified();
        return S_OK;
    }

    HRESULT SetClass(const CLSID& clsid) override
    {
        std::lock_guard lock(m_File->Mutex());
        if (HRESULT hr = CheckWrite(); FAILED(hr))
            return hr;
        Self().clsid = clsid;
        m_File->MarkModified();
        return S_OK;
    }

    HRESULT SetStateBits(DWORD grfStateBits, DWORD grfMask) override
    {
        std::lock_guard lock(m_File->Mutex());
        if (HRESULT hr = CheckWrite(); FAILED(hr))
            return hr;
        Node& n = Self();
        n.stateBits = (n.stateBits & ~grfMask) | (grfStateBits & grfMask);
        m_File->MarkModified();
        return S_OK;
    }

    HRESULT Stat(STATSTG* st, DWORD flag) override
    {
        std::lock_guard lock(m_File->Mutex());
        if (!st)
            return STG_E_INVALIDPOINTER;
        if (HRESULT hr = Check(); FAILED(hr))
            return hr;
        *st = StatOf(Self(), flag);
        if (!m_Node && flag != STATFLAG_NONAME)
            st->name = m_Path;
        st->type = STGTY_STORAGE;
        st->grfMode = m_Mode;
        return S_OK;
    }

    void DeleteOnRelease(std::string path) { m_DeletePath = std::move(path); }
    void ReplaceAtCommit(std::unique_ptr<Replacement> replacement)
    {
        m_Replacement = std::move(replacement);
    }
    void GuardWith(std::shared_ptr<storage::OwnFileGuard> guard) { m_Guard = std::move(guard); }
    void IdentifyFile(const struct stat& st) { m_FileId.emplace(st.st_dev, st.st_ino); }
    // The device and inode of the file a root opened or created by path has open.
    bool FileId(std::uint64_t* dev, std::uint64_t* ino) const
    {
        if (!m_FileId)
            return false;
        *dev = m_FileId->first;
        *ino = m_FileId->second;
        return true;
    }
    // Whether no commit has written the root's file yet.
    bool FileFresh()
    {
        std::lock_guard lock(m_File->Mutex());
        return !m_Node && m_File->Fresh();
    }
    // The root's check that its file is still this program's.
    HRESULT CheckOwnFile()
    {
        std::lock_guard lock(m_File->Mutex());
        return m_Guard && !m_File->Closed() ? m_Guard->Check() : S_OK;
    }
    std::shared_ptr<const storage::OwnFileMark> OwnFileMark()
    {
        std::lock_guard lock(m_File->Mutex());
        return m_Guard ? std::make_shared<const storage::OwnFileMark>(m_Guard->Mark()) : nullptr;
    }
    HRESULT WrittenSinceCommit(const std::string& name, bool* written)
    {
        std::lock_guard lock(m_File->Mutex());
        if (HRESULT hr = Check(); FAILED(hr))
            return hr;
        std::u16string uname;
        if (HRESULT hr = cfb::ToElementName(name, uname); FAILED(hr))
            return hr;
        const auto child = m_File->Find(Self(), uname);
        if (!child)
            return STG_E_FILENOTFOUND;
        *written = m_File->WrittenSinceCommit(*child);
        return S_OK;
    }
    HRESULT HoldToOwnFileMark(const storage::OwnFileMark& mark)
    {
        std::lock_guard lock(m_File->Mutex());
        return m_Guard && !m_File->Closed() ? m_Guard->HoldTo(mark) : S_OK;
    }

protected:
    ~StorageObject() override
    {
        std::lock_guard lock(m_File->Mutex());
        if (m_Counted)
            --m_Node->openCount;
        if (m_Node)
            return;
        // The root: a direct-mode file keeps what was written; a transacted one
        // drops what was not committed, and a file it was to replace stays.
        if (!(m_Mode & STGM_TRANSACTED) && !m_File->Closed())
            CommitRoot();
        m_File->Close();
        if (!m_DeletePath.empty() && !m_Replacement)
            ::unlink(m_DeletePath.c_str());
    }

private:
    Node& Self() { return m_Node ? *m_Node : *m_File->Root(); }

    // The root's commit; the first one of a file that replaces another puts it
    // in the other's place.
    HRESULT CommitRoot()
    {
        if (HRESULT hr = m_File->Commit(); FAILED(hr) || !m_Replacement)
            return hr;
        // Once renamed into place the new file is written and goes on (a
        // folder that cannot be synced after is noted, no failure). Otherwise
        // it is gone with its name.
        const int err = m_Replacement->save.Commit();
        m_Replacement.reset();
        if (!err)
            return S_OK;
        m_File->Close();
        return ErrnoToStg(err, STG_E_WRITEFAULT);
    }

    HRESULT Check() const
    {
        if (m_File->Closed() || (m_Node && !m_Node->alive))
            return STG_E_REVERTED;
        return S_OK;
    }
    bool CanWrite() const { return ModeWrites(m_Mode) && m_File->Writable(); }
    HRESULT CheckWrite() const
    {
        if (HRESULT hr = Check(); FAILED(hr))
            return hr;
        return CanWrite() ? S_OK : STG_E_ACCESSDENIED;
    }
    HRESULT CheckWriteAndName(const std::string& name, std::u16string& uname) const
    {
        if (HRESULT hr = Check(); FAILED(hr))
            return hr;
        if (HRESULT hr = cfb::ToElementName(name, uname); FAILED(hr))
            return hr;
        return CanWrite() ? S_OK : STG_E_ACCESSDENIED;
    }

    void Changed()
    {
        if (m_Node)
            m_Node->mtime = Now();
    }

    HRESULT CreateElement(const std::string& name, DWORD grfMode, std::uint8_t type,
                          std::shared_ptr<Node>* out)
    {
        std::u16string uname;
        if (HRESULT hr = CheckMode(grfMode); FAILED(hr))
            return hr;
        if (HRESULT hr = CheckWriteAndName(name, uname); FAILED(hr))
            return hr;
        if (!ModeWrites(grfMode))
            return STG_E_INVALIDFLAG;
        if (auto existing = m_File->Find(Self(), uname)) {
            if (!(grfMode & STGM_CREATE))
                return STG_E_FILEALREADYEXISTS;
            if (existing->openCount > 0)
                return STG_E_ACCESSDENIED;
            m_File->Remove(Self(), uname);
        }
        Changed();
        return m_File->AddChild(Self(), uname, type, out);
    }

    HRESULT OpenElement(const std::string& name, DWORD grfMode, std::uint8_t type,
                        std::shared_ptr<Node>* out)
    {
        std::u16string uname;
        if (HRESULT hr = CheckMode(grfMode); FAILED(hr))
            return hr;
        if (grfMode & STGM_CREATE)
            return STG_E_INVALIDFLAG;
        if (HRESULT hr = Check(); FAILED(hr))
            return hr;
        if (HRESULT hr = cfb::ToElementName(name, uname); FAILED(hr))
            return hr;
        auto node = m_File->Find(Self(), uname);
        if (!node || node->type != type)
            return STG_E_FILENOTFOUND;
        if (ModeWrites(grfMode) && !CanWrite())
            return STG_E_ACCESSDENIED;
        if (node->openCount > 0)
            return STG_E_ACCESSDENIED;
        *out = std::move(node);
        return S_OK;
    }

    // What CopyTo leaves out.
    struct Exclusions
    {
        SNB names = nullptr;
        bool streams = false;
        bool storages = false;
    };

    // Copies the elements of source (a storage of this file) into dest,
    // merging with dest's storages and writing beside its streams of the same
    // names.
    HRESULT CopyInto(const std::shared_ptr<Node>& source, IStorage* dest, const Exclusions& leftOut,
                     CopyLog& log)
    {
        if (auto* to = dynamic_cast<StorageObject*>(dest); to && to->m_File == m_File) {
            // Into itself or below itself the copy would never end.
            for (const Node* n = &to->Self(); n; n = n->parent)
                if (n == source.get())
                    return STG_E_ACCESSDENIED;
        }
        if (HRESULT hr = log.Merged(dest); FAILED(hr))
            return hr;
        if (HRESULT hr = dest->SetClass(source->clsid); FAILED(hr))
            return hr;
        if (HRESULT hr = dest->SetStateBits(source->stateBits, 0xFFFFFFFF); FAILED(hr))
            return hr;
        // A copy of the list: the destination may be this very file.
        const std::vector<std::shared_ptr<Node>> children = source->children;
        for (const auto& child : children) {
            const std::string name = cfb::Utf16ToUtf8(child->name);
            if (leftOut.names && std::find(leftOut.names->begin(), leftOut.names->end(), name) !=
                                     leftOut.names->end())
                continue;
            if (child->type == cfb::kTypeStream ? leftOut.streams : leftOut.storages)
                continue;
            if (HRESULT hr = CopyElement(child, dest, name, log); FAILED(hr))
                return hr;
        }
        return S_OK;
    }

    HRESULT CopyElement(const std::shared_ptr<Node>& child, IStorage* dest, const std::string& name,
                        CopyLog& log)
    {
        constexpr DWORD kNew = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
        if (child->type == cfb::kTypeStream) {
            ComPtr<IStream> out;
            HRESULT hr = dest->CreateStream(name, kNew, 0, 0, out.put());
            if (SUCCEEDED(hr)) {
                log.Made(dest, name);
            } else if (hr == STG_E_FILEALREADYEXISTS) {
                // The element of that name gives way only to a whole copy.
                if (HRESULT open = CheckNotOpen(dest, name); FAILED(open))
                    return open;
                std::string beside;
                hr = log.MakeBeside(dest, name, false, beside);
                if (SUCCEEDED(hr))
                    hr = dest->OpenStream(beside, nullptr, kNew, 0, out.put());
            }
            if (FAILED(hr))
                return hr;
            // Written as it comes, not sized first: sectors sized ahead are
            // written twice, their zeros and their bytes elsewhere.
            std::vector<std::uint8_t> buffer(
                std::size_t(std::min<std::uint64_t>(child->size, 1u << 20)));
            for (std::uint64_t at = 0; at < child->size;) {
                std::size_t got = 0;
                if (HRESULT h = m_File->ReadStream(*child, at, buffer.data(), buffer.size(), &got);
                    FAILED(h))
                    return h;
                if (got == 0)
                    return STG_E_DOCFILECORRUPT;
                ULONG put = 0;
                if (HRESULT h = out->Write(buffer.data(), ULONG(got), &put); FAILED(h))
                    return h;
                at += got;
            }
            return S_OK;
        }
        ComPtr<IStorage> sub;
        std::string at = name;
        HRESULT hr = dest->CreateStorage(name, kNew, 0, 0, sub.put());
        if (SUCCEEDED(hr)) {
            log.Made(dest, name);
        } else if (hr == STG_E_FILEALREADYEXISTS) {
            // A storage of that name takes the copy in; a stream gives way
            // only to a whole copy.
            hr = dest->OpenStorage(name, nullptr, kNew, nullptr, 0, sub.put());
            if (hr == STG_E_FILENOTFOUND) {
                if (HRESULT open = CheckNotOpen(dest, name); FAILED(open))
                    return open;
                hr = log.MakeBeside(dest, name, true, at);
                if (SUCCEEDED(hr))
                    hr = dest->OpenStorage(at, nullptr, kNew, nullptr, 0, sub.put());
            }
        }
        if (FAILED(hr))
            return hr;
        if (HRESULT h = CopyInto(child, sub.get(), {}, log); FAILED(h))
            return h;
        sub.reset();
        const FILETIME ctime = child->ctime, mtime = child->mtime;
        return dest->SetElementTimes(at, &ctime, nullptr, &mtime);
    }

    // A stream of dest that another holds open is not replaced.
    static HRESULT CheckNotOpen(IStorage* dest, const std::string& name)
    {
        ComPtr<IStream> held;
        const HRESULT hr =
            dest->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, held.put());
        return hr == STG_E_ACCESSDENIED ? hr : S_OK;
    }

    std::shared_ptr<CompoundFile> m_File;
    std::shared_ptr<Node> m_Node;
    DWORD m_Mode;
    bool m_Counted;
    std::string m_Path;
    std::string m_DeletePath;
    std::unique_ptr<Replacement> m_Replacement;
    std::shared_ptr<storage::OwnFileGuard> m_Guard;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> m_FileId;
};

HRESULT MakeRoot(std::shared_ptr<CompoundFile> file, DWORD mode, std::string path, IStorage** pp,
                 std::unique_ptr<Replacement> replacement = nullptr,
                 std::shared_ptr<storage::OwnFileGuard> guard = nullptr,
                 const struct stat* fileId = nullptr)
{
    auto root = MakeCom<StorageObject>(std::move(file), nullptr, mode, false, path);
    if (fileId)
        root->IdentifyFile(*fileId);
    if (mode & STGM_DELETEONRELEASE)
        root->DeleteOnRelease(path);
    root->ReplaceAtCommit(std::move(replacement));
    root->GuardWith(std::move(guard));
    *pp = root.Detach();
    return S_OK;
}

} // namespace

HRESULT StgCreateDocfileOnFileIo(std::shared_ptr<FileIo> file, DWORD grfMode, IStorage** ppstgOpen)
{
    if (!ppstgOpen || !file)
        return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (HRESULT hr = CheckMode(grfMode); FAILED(hr))
        return hr;
    if (!ModeWrites(grfMode))
        return STG_E_INVALIDFLAG;
    std::shared_ptr<CompoundFile> cf;
    if (HRESULT hr = CompoundFile::Create(std::move(file), cf); FAILED(hr))
        return hr;
    return MakeRoot(std::move(cf), grfMode & ~STGM_DELETEONRELEASE, {}, ppstgOpen);
}

HRESULT StgOpenStorageOnFileIo(std::shared_ptr<FileIo> file, DWORD grfMode, IStorage** ppstgOpen)
{
    if (!ppstgOpen || !file)
        return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (HRESULT hr = CheckMode(grfMode); FAILED(hr))
        return hr;
    if (grfMode & STGM_CREATE)
        return STG_E_INVALIDFLAG;
    std::shared_ptr<CompoundFile> cf;
    if (HRESULT hr = CompoundFile::Open(std::move(file), ModeWrites(grfMode), cf); FAILED(hr))
        return hr;
    return MakeRoot(std::move(cf), grfMode & ~STGM_DELETEONRELEASE, {}, ppstgOpen);
}

namespace {

// The create of StgCreateDocfileWithSectorSize; replacing: only over a file
// that is there, which the new file always replaces (StgCreateDocfileReplacing);
// whole: a file no one opens before its first commit (StgCreateDocfileWhole).
HRESULT CreateDocfile(const std::string& path, DWORD grfMode, ULONG sectorSize, bool replacing,
                      IStorage** ppstgOpen, bool whole = false)
{
    if (!ppstgOpen)
        return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (path.empty())
        return STG_E_INVALIDNAME;
    if (HRESULT hr = CheckMode(grfMode); FAILED(hr))
        return hr;
    if (!ModeWrites(grfMode))
        return STG_E_INVALIDFLAG;
    if (sectorSize != 512 && sectorSize != 4096)
        return STG_E_INVALIDPARAMETER;
    int flags = O_RDWR | O_CLOEXEC;
    if (!replacing)
        flags |= O_CREAT;
    if (!replacing && !(grfMode & STGM_CREATE))
        flags |= O_EXCL;
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0)
        return OpenFailure(path);
    auto io = std::make_shared<PosixFileIo>(fd);
    // The locks first: a file open elsewhere is not touched.
    if (HRESULT hr = TakeShareLocks(fd, grfMode); FAILED(hr))
        return hr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return STG_E_ACCESSDENIED;
    // A file with content is not overwritten: the new one is made beside it
    // and replaces it at its first commit. An empty or new file is used as it
    // is, but by a create that is to replace a file.
    std::unique_ptr<Replacement> replacement;
    if (st.st_size > 0 || replacing) {
        replacement = std::make_unique<Replacement>(std::move(io), FileOfPath(path));
        if (const int err = replacement->save.Open())
            return ErrnoToStg(err, STG_E_ACCESSDENIED);
        const int written = ::fcntl(replacement->save.Fd(), F_DUPFD_CLOEXEC, 0);
        if (written < 0)
            return ErrnoToStg(errno, STG_E_TOOMANYOPENFILES);
        io = std::make_shared<PosixFileIo>(written);
        if (::fstat(written, &replacement->written) != 0)
            return ErrnoToStg(errno, STG_E_ACCESSDENIED);
        if (HRESULT hr = TakeShareLocks(written, grfMode); FAILED(hr))
            return hr;
    }
    auto guard = std::make_shared<storage::OwnFileGuard>(io);
    // A file that no one opens before its first commit (one written beside
    // the file it replaces, one in direct mode, one made to be written whole)
    // is written whole by that commit, without an empty file before it whose
    // sectors it could not use.
    const bool writeEmpty = !replacement && !whole && (grfMode & STGM_TRANSACTED);
    std::shared_ptr<CompoundFile> cf;
    if (HRESULT hr = CompoundFile::Create(guard, cf, sectorSize == 512 ? 9 : 12, writeEmpty);
        FAILED(hr))
        return hr;
    const struct stat fileId = replacement ? replacement->written : st;
    return MakeRoot(std::move(cf), grfMode, path, ppstgOpen, std::move(replacement),
                    std::move(guard), &fileId);
}

} // namespace

HRESULT StgCreateDocfile(const std::string& path, DWORD grfMode, DWORD, IStorage** ppstgOpen)
{
    return StgCreateDocfileWithSectorSize(path, grfMode, 512, ppstgOpen);
}

HRESULT StgCreateDocfileWithSectorSize(const std::string& path, DWORD grfMode, ULONG sectorSize,
                                       IStorage** ppstgOpen)
{
    return CreateDocfile(path, grfMode, sectorSize, false, ppstgOpen);
}

HRESULT StgCreateDocfileReplacing(const std::string& path, DWORD grfMode, IStorage** ppstgOpen)
{
    return CreateDocfile(path, grfMode | STGM_CREATE, 512, true, ppstgOpen);
}

HRESULT StgCreateDocfileWhole(const std::string& path, DWORD grfMode, IStorage** ppstgOpen)
{
    return CreateDocfile(path, grfMode, 512, false, ppstgOpen, true);
}

HRESULT StgOpenStorage(const std::string& path, IStorage*, DWORD grfMode, SNB, DWORD,
                       IStorage** ppstgOpen)
{
    if (!ppstgOpen)
        return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (path.empty())
        return STG_E_INVALIDNAME;
    if (HRESULT hr = CheckMode(grfMode); FAILED(hr))
        return hr;
    if (grfMode & STGM_CREATE)
        return STG_E_INVALIDFLAG;
    const bool writes = ModeWrites(grfMode);
    const int fd = ::open(path.c_str(), (writes ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return OpenFailure(path);
    auto io = std::make_shared<PosixFileIo>(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return STG_E_ACCESSDENIED;
    if (HRESULT hr = TakeShareLocks(fd, grfMode); FAILED(hr))
        return hr;
    // A file is written only while it is this program's; one only read can
    // still tell whether another has been written over it.
    auto guard = std::make_shared<storage::OwnFileGuard>(io);
    std::shared_ptr<CompoundFile> cf;
    if (HRESULT hr = CompoundFile::Open(guard, writes, cf); FAILED(hr))
        return hr;
    return MakeRoot(std::move(cf), grfMode, path, ppstgOpen, nullptr, std::move(guard), &st);
}

HRESULT StgIsStorageFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return OpenFailure(path);
    PosixFileIo io(fd);
    std::uint8_t head[sizeof cfb::kSignature] = {};
    std::size_t got = 0;
    if (HRESULT hr = io.ReadAt(0, head, sizeof head, &got); FAILED(hr))
        return hr;
    return got == sizeof head && std::memcmp(head, cfb::kSignature, sizeof head) == 0 ? S_OK
                                                                                      : S_FALSE;
}

bool StgIsOpenAsStorage(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // Every open holds at least its access byte; this description holds none,
    // so any lock on the four bytes is another open's.
    struct flock fl
    {
    };
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kLockBase;
    fl.l_len = 4;
    const bool open = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return open;
}

HRESULT StgCheckOwnFile(IStorage* root)
{
    auto* object = dynamic_cast<StorageObject*>(root);
    return object ? object->CheckOwnFile() : S_OK;
}

std::shared_ptr<const storage::OwnFileMark> StgOwnFileMark(IStorage* root)
{
    auto* object = dynamic_cast<StorageObject*>(root);
    return object ? object->OwnFileMark() : nullptr;
}

HRESULT StgHoldToOwnFileMark(IStorage* root,
                             const std::shared_ptr<const storage::OwnFileMark>& mark)
{
    auto* object = dynamic_cast<StorageObject*>(root);
    return object && mark ? object->HoldToOwnFileMark(*mark) : S_OK;
}

HRESULT StgWrittenSinceCommit(IStorage* storage, const std::string& name, bool* written)
{
    auto* object = dynamic_cast<StorageObject*>(storage);
    if (!object || !written)
        return E_INVALIDARG;
    return object->WrittenSinceCommit(name, written);
}

bool StgFileIdentity(IStorage* root, std::uint64_t* dev, std::uint64_t* ino)
{
    auto* object = dynamic_cast<StorageObject*>(root);
    return object && dev && ino && object->FileId(dev, ino);
}

bool StgWritesWhole(IStorage* root)
{
    auto* object = dynamic_cast<StorageObject*>(root);
    return object && object->FileFresh();
}

HRESULT StgCheckOwnFileAt(IStorage* root, const std::string& path)
{
    std::uint64_t dev = 0, ino = 0;
    struct stat st;
    if (!StgFileIdentity(root, &dev, &ino) || ::lstat(path.c_str(), &st) != 0 ||
        std::uint64_t(st.st_dev) != dev || std::uint64_t(st.st_ino) != ino)
        return STG_E_NOTCURRENT;
    return StgCheckOwnFile(root);
}
