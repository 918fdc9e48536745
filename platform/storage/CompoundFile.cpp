#include "platform/storage/CompoundFile.h"

#include "platform/storage/CompoundFileLayout.h"
#include "platform/LittleEndian.h"

#include <QChar>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <sys/random.h>
#include <unistd.h>
#include <utility>

namespace cfb {

namespace {

using storage::Get16;
using storage::Get32;
using storage::Get64;
using storage::Put16;
using storage::Put32;
using storage::Put64;

char16_t Upper(char16_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? char16_t(c - 32) : c;
    if (QChar::isSurrogate(c))
        return c;
    return QChar(c).toUpper().unicode();
}

std::uint64_t DivUp(std::uint64_t a, std::uint64_t b)
{
    return (a + b - 1) / b;
}

// The time storage::UseFixedClock set; 0 while the clock is the system's.
std::atomic<FILETIME> g_FixedClock{0};

// The root entry's modified time a commit writes: the time of the commit to
// the second, with a random count of 100 ns units below it, and never the
// time the commit before wrote. Two programs that start from one file and
// commit the same changes still write directory sectors of their own, which
// the file's guard tells apart; other readers see a date of the commit.
//
// Under a fixed clock (storage::UseFixedClock) the mark is that time and a
// count of the process's commits instead, the same in each run that makes
// the same commits.
FILETIME CommitMark(FILETIME before)
{
    // 100 ns units between 1601 and 1970, and in a second.
    constexpr std::uint64_t kEpochDelta = 116444736000000000ull;
    constexpr std::uint64_t kSecond = 10000000ull;
    if (const FILETIME fixed = FixedClock(); fixed != 0) {
        static std::atomic<std::uint64_t> commits{0};
        for (;;) {
            const FILETIME mark = fixed + ++commits % kSecond;
            if (mark != before)
                return mark;
        }
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    const std::uint64_t whole = kEpochDelta + std::uint64_t(seconds.count()) * kSecond;
    // Drawn anew for each commit, never waiting: a generator seeded once
    // would give programs forked from one the same marks. Without the
    // system's source, the clock's nanoseconds, the process and a count.
    static std::atomic<std::uint64_t> count{0};
    for (;;) {
        std::uint64_t draw = 0;
        if (::getrandom(&draw, sizeof draw, GRND_NONBLOCK) != ssize_t(sizeof draw))
            draw = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                   (std::uint64_t(::getpid()) << 40) ^ (++count * 0x9E3779B97F4A7C15ull);
        const FILETIME mark = whole + draw % kSecond;
        if (mark != before)
            return mark;
    }
}

// Walks a chain through `table`, marking each sector in `owned`; a sector out
// of range, one seen before (a loop or two chains sharing it) or a chain that
// does not end properly makes the file corrupt.
HRESULT WalkChain(const std::vector<std::uint32_t>& table, std::uint32_t start, std::uint64_t limit,
                  std::vector<std::uint8_t>& owned, std::vector<std::uint32_t>& out)
{
    out.clear();
    std::uint32_t s = start;
    while (s != ENDOFCHAIN) {
        if (s >= limit || s >= table.size() || owned[s])
            return STG_E_DOCFILECORRUPT;
        owned[s] = 1;
        out.push_back(s);
        s = table[s];
    }
    return S_OK;
}

// The file under a compound file, with a read block and a write run in
// memory: the archives read and write streams a few bytes at a time, and
// those become one call of the file each time they fall together. A write
// that falls in the run or at its end joins it, up to kRunLimit bytes; any
// other write sends the run to the file first, and one of kBlock bytes or
// more goes to the file itself. Pending writes go out before a truncation, a
// sync or a read of their bytes, and when a write does not join them; those
// of a transaction that is dropped never need to. Other reads and the size
// see them where they lie without sending them, and so do all while they
// cannot go out (the disk full), so that what was written can still be read,
// to be copied elsewhere.
class CachedFile final : public FileIo
{
public:
    static constexpr std::size_t kRunLimit = std::size_t(1) << 20;

    explicit CachedFile(std::shared_ptr<FileIo> io) : m_Io(std::move(io)) {}

    HRESULT ReadAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t* got) override
    {
        // What was written is read back from the file once it can go out.
        if (!m_Write.empty() && offset < m_WriteAt + m_Write.size() && m_WriteAt < offset + n)
            if (FAILED(Flush()))
                return ReadThroughPending(offset, buffer, n, got);
        std::size_t have = 0;
        if (n > kSmallRead) {
            if (HRESULT hr = m_Io->ReadAt(offset, buffer, n, &have); FAILED(hr))
                return hr;
        } else {
            if (offset < m_ReadAt || offset + n > m_ReadAt + m_Read.size()) {
                m_Read.resize(kBlock);
                std::size_t block = 0;
                HRESULT hr = m_Io->ReadAt(offset, m_Read.data(), kBlock, &block);
                m_Read.resize(SUCCEEDED(hr) ? block : 0);
                m_ReadAt = offset;
                if (FAILED(hr))
                    return hr;
            }
            const std::uint64_t from = offset - m_ReadAt;
            have = std::size_t(std::min<std::uint64_t>(n, m_Read.size() - from));
            std::memcpy(buffer, m_Read.data() + from, have);
        }
        *got = OverPending(offset, static_cast<std::uint8_t*>(buffer), n, have);
        return S_OK;
    }

    HRESULT WriteAt(std::uint64_t offset, const void* buffer, std::size_t n) override
    {
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        if (Joins(offset, n)) {
            const std::size_t at = std::size_t(offset - m_WriteAt);
            if (at + n > m_Write.size())
                m_Write.resize(at + n);
            std::memcpy(m_Write.data() + at, p, n);
            return S_OK;
        }
        if (HRESULT hr = Flush(); FAILED(hr))
            return hr;
        if (n >= kBlock) {
            m_Read.clear();
            return m_Io->WriteAt(offset, buffer, n);
        }
        m_Write.assign(p, p + n);
        m_WriteAt = offset;
        ++m_Run;
        return S_OK;
    }

    // Whether writes of these ranges, in this order, all join the pending
    // run (or start it): none of them then reaches the file, nor can fail.
    struct Range
    {
        std::uint64_t offset;
        std::size_t n;
    };
    bool JoinsAll(std::span<const Range> ranges) const
    {
        bool empty = m_Write.empty();
        std::uint64_t start = m_WriteAt, end = m_WriteAt + m_Write.size();
        for (const Range& r : ranges) {
            if (empty) {
                if (r.n >= kBlock)
                    return false;
                start = r.offset;
                end = r.offset + r.n;
                empty = false;
            } else if (r.offset < start || r.offset > end || r.offset + r.n - start > kRunLimit) {
                return false;
            } else {
                end = std::max<std::uint64_t>(end, r.offset + r.n);
            }
        }
        return true;
    }

    // The pending run as it stands; a run begun anew is another.
    struct RunMark
    {
        std::uint64_t run, from, to;
    };
    RunMark Mark() const { return {m_Run, m_WriteAt, m_WriteAt + m_Write.size()}; }
    // Whether the run marked holds these bytes and is still pending: a write
    // of them changes nothing on the disk.
    bool HeldSince(const RunMark& mark, std::uint64_t offset, std::size_t n) const
    {
        return !m_Write.empty() && m_Run == mark.run && offset >= mark.from &&
               offset + n <= mark.to;
    }

    HRESULT Sync() override
    {
        if (HRESULT hr = Flush(); FAILED(hr))
            return hr;
        return m_Io->Sync();
    }

    HRESULT Truncate(std::uint64_t size) override
    {
        if (HRESULT hr = Flush(); FAILED(hr))
            return hr;
        m_Read.clear();
        return m_Io->Truncate(size);
    }

    HRESULT Size(std::uint64_t* size) override
    {
        HRESULT hr = m_Io->Size(size);
        if (SUCCEEDED(hr) && !m_Write.empty())
            *size = std::max<std::uint64_t>(*size, m_WriteAt + m_Write.size());
        return hr;
    }

    // Drops the pending writes.
    void Discard() { m_Write.clear(); }

    // Sends the pending writes to the file.
    HRESULT Flush()
    {
        if (m_Write.empty())
            return S_OK;
        // The file changes under the read block, even by a write that fails.
        m_Read.clear();
        // A run that cannot go out stays for the next try: the writes in it
        // were reported done, and a later commit must still carry them.
        HRESULT hr = m_Io->WriteAt(m_WriteAt, m_Write.data(), m_Write.size());
        if (SUCCEEDED(hr))
            m_Write.clear();
        return hr;
    }

private:
    static constexpr std::size_t kSmallRead = 4096;
    static constexpr std::size_t kBlock = 1u << 16;

    bool Joins(std::uint64_t offset, std::size_t n) const
    {
        return !m_Write.empty() && offset >= m_WriteAt && offset <= m_WriteAt + m_Write.size() &&
               offset + n - m_WriteAt <= kRunLimit;
    }

    HRESULT ReadThroughPending(std::uint64_t offset, void* buffer, std::size_t n, std::size_t* got)
    {
        std::size_t have = 0;
        if (HRESULT hr = m_Io->ReadAt(offset, buffer, n, &have); FAILED(hr))
            return hr;
        *got = OverPending(offset, static_cast<std::uint8_t*>(buffer), n, have);
        return S_OK;
    }

    // bytes, of which the file gave have, with the pending run laid over
    // them: a gap between the file's end and the run reads as zeros, as the
    // file will hold there. Gives how many bytes are there now.
    std::size_t OverPending(std::uint64_t offset, std::uint8_t* bytes, std::size_t n,
                            std::size_t have) const
    {
        if (m_Write.empty())
            return have;
        const std::uint64_t gapEnd = std::min<std::uint64_t>(offset + n, m_WriteAt);
        if (offset + have < gapEnd) {
            std::memset(bytes + have, 0, std::size_t(gapEnd - offset - have));
            have = std::size_t(gapEnd - offset);
        }
        const std::uint64_t from = std::max(offset, m_WriteAt);
        const std::uint64_t to = std::min<std::uint64_t>(offset + n, m_WriteAt + m_Write.size());
        if (from < to) {
            std::memcpy(bytes + (from - offset), m_Write.data() + (from - m_WriteAt),
                        std::size_t(to - from));
            have = std::max<std::size_t>(have, std::size_t(to - offset));
        }
        return have;
    }

    std::shared_ptr<FileIo> m_Io;
    std::vector<std::uint8_t> m_Read;
    std::uint64_t m_ReadAt = 0;
    std::vector<std::uint8_t> m_Write;
    std::uint64_t m_WriteAt = 0;
    std::uint64_t m_Run = 0; // counts the runs begun
};

} // namespace

// --- names ---------------------------------------------------------------------

int CompareNames(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char16_t ua = Upper(a[i]), ub = Upper(b[i]);
        if (ua != ub)
            return ua < ub ? -1 : 1;
    }
    return 0;
}

bool Utf8ToUtf16(const std::string& in, std::u16string& out)
{
    out.clear();
    std::size_t i = 0;
    while (i < in.size()) {
        const auto c = std::uint8_t(in[i]);
        std::uint32_t cp;
        int extra;
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            return false;
        }
        if (i + extra >= in.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto cc = std::uint8_t(in[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr std::uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += std::size_t(extra) + 1;
    }
    return true;
}

std::string Utf16ToUtf8(const std::u16string& in)
{
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        std::uint32_t cp = in[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
            in[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

HRESULT ToElementName(const std::string& name, std::u16string& out)
{
    if (name.empty() || !Utf8ToUtf16(name, out) || out.size() > kMaxNameUnits)
        return STG_E_INVALIDNAME;
    for (char16_t c : out)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!' || c == 0)
            return STG_E_INVALIDNAME;
    return S_OK;
}

// --- sector tables ----------------------------------------------------------------

void SectorTable::Set(std::uint32_t s, std::uint32_t value)
{
    if (s >= next.size()) {
        if (journal)
            journal->Length(next);
        next.resize(std::size_t(s) + 1, FREESECT);
    }
    if (journal)
        journal->Value(next, s);
    next[s] = value;
    const std::size_t page = s / perPage;
    if (page >= dirtyPages.size())
        dirtyPages.resize(page + 1, 0);
    dirtyPages[page] = 1;
}

void SectorTable::MarkUnwritten(std::uint32_t s)
{
    if (s >= unwritten.size())
        unwritten.resize(std::size_t(s) + 1, 0);
    unwritten[s] = 1;
}

HRESULT SectorTable::Alloc(std::uint32_t preferred, std::uint32_t* out)
{
    auto usable = [&](std::uint32_t s) {
        return s < next.size() && next[s] == FREESECT && !Protected(s) &&
               !(s < freedInChange.size() && freedInChange[s]);
    };
    auto give = [&](std::uint32_t s) {
        if (s < unwritten.size())
            unwritten[s] = 0;
        *out = s;
        return S_OK;
    };
    if (usable(preferred))
        return give(preferred);
    for (std::uint32_t s = hint; s < next.size(); ++s) {
        if (usable(s)) {
            hint = s + 1;
            return give(s);
        }
    }
    hint = std::uint32_t(next.size());
    if (next.size() >= MAXREGSECT)
        return STG_E_MEDIUMFULL;
    if (journal)
        journal->Length(next);
    next.push_back(FREESECT);
    return give(std::uint32_t(next.size() - 1));
}

void SectorTable::Free(std::uint32_t s)
{
    Set(s, FREESECT);
    if (journal) {
        if (s >= freedInChange.size())
            freedInChange.resize(std::size_t(s) + 1, 0);
        freedInChange[s] = 1;
        freedList.push_back(s);
    } else if (!Protected(s)) {
        hint = std::min(hint, s);
    }
}

void SectorTable::EndChange()
{
    for (std::uint32_t s : freedList) {
        freedInChange[s] = 0;
        if (!Protected(s))
            hint = std::min(hint, s);
    }
    freedList.clear();
}

HRESULT SectorTable::Grow(std::vector<std::uint32_t>& chain, std::size_t count)
{
    chain.reserve(count);
    while (chain.size() < count) {
        std::uint32_t q;
        const std::uint32_t preferred = chain.empty() ? FREESECT : chain.back() + 1;
        if (HRESULT hr = Alloc(preferred, &q); FAILED(hr))
            return hr;
        Set(q, ENDOFCHAIN);
        if (!chain.empty())
            Set(chain.back(), q);
        if (journal)
            journal->Length(chain);
        chain.push_back(q);
    }
    return S_OK;
}

void SectorTable::Shrink(std::vector<std::uint32_t>& chain, std::size_t count)
{
    if (count >= chain.size())
        return;
    for (std::size_t j = count; j < chain.size(); ++j)
        Free(chain[j]);
    if (count > 0)
        Set(chain[count - 1], ENDOFCHAIN);
    if (journal)
        journal->Cut(chain, count);
    chain.resize(count);
}

void SectorTable::Replace(std::vector<std::uint32_t>& chain, std::size_t index, std::uint32_t with)
{
    Set(with, index + 1 < chain.size() ? chain[index + 1] : ENDOFCHAIN);
    if (index > 0)
        Set(chain[index - 1], with);
    Free(chain[index]);
    if (journal)
        journal->Value(chain, index);
    chain[index] = with;
}

// --- opening --------------------------------------------------------------------------

HRESULT CompoundFile::Create(std::shared_ptr<FileIo> io, std::shared_ptr<CompoundFile>& out,
                             std::uint32_t sectorShift, bool writeEmpty)
{
    if (sectorShift != 9 && sectorShift != 12)
        return STG_E_INVALIDPARAMETER;
    std::shared_ptr<CompoundFile> cf(new CompoundFile);
    cf->m_Io = std::make_shared<CachedFile>(std::move(io));
    cf->m_Writable = true;
    if (HRESULT hr = cf->m_Io->Truncate(0); FAILED(hr))
        return hr;
    cf->InitEmpty(sectorShift);
    if (writeEmpty)
        if (HRESULT hr = cf->Commit(); FAILED(hr))
            return hr;
    out = std::move(cf);
    return S_OK;
}

HRESULT CompoundFile::Open(std::shared_ptr<FileIo> io, bool writable,
                           std::shared_ptr<CompoundFile>& out)
{
    std::shared_ptr<CompoundFile> cf(new CompoundFile);
    cf->m_Io = std::make_shared<CachedFile>(std::move(io));
    cf->m_Writable = writable;
    if (HRESULT hr = cf->Load(); FAILED(hr))
        return hr;
    out = std::move(cf);
    return S_OK;
}

void CompoundFile::InitEmpty(std::uint32_t sectorShift)
{
    m_Major = sectorShift == 9 ? 3 : 4;
    m_Shift = sectorShift;
    m_SectorSize = 1u << sectorShift;
    m_Fat = SectorTable{};
    m_Fat.perPage = m_SectorSize / 4;
    m_MiniFat = SectorTable{};
    m_MiniFat.perPage = m_SectorSize / 4;
    m_FatLoc.clear();
    m_DifatLoc.clear();
    m_Root = std::make_shared<Node>();
    m_Root->name = u"Root Entry";
    m_Root->type = kTypeRoot;
    m_DirHolder = Node{};
    m_MiniFatHolder = Node{};
    m_DirBytes.clear();
    m_Fresh = true;
    m_ZeroFrom = 0;
    m_CommittedLength = 0;
    m_Modified = true;
}

// What the phases of Load share: the file's header and length, and the sectors
// the chains found so far own (a sector owned twice makes the file corrupt).
struct CompoundFile::LoadState
{
    std::uint64_t length = 0;
    std::uint8_t header[kHeaderSize];
    std::uint64_t sectorCount = 0;
    std::vector<std::uint8_t> owned;

    std::uint32_t Field32(std::size_t at) const { return Get32(header + at); }
};

namespace {

// An element as its directory entry describes it; its chain holds only the
// start sector until the data is walked.
HRESULT MakeNode(const std::uint8_t* e, std::uint16_t major, std::shared_ptr<Node>& out)
{
    auto node = std::make_shared<Node>();
    node->type = e[ent::kType];
    const std::uint16_t nameBytes = Get16(e + ent::kNameBytes);
    if (nameBytes > 2 * (kMaxNameUnits + 1) || (nameBytes & 1))
        return STG_E_DOCFILECORRUPT;
    for (std::size_t k = 0; k + 1 < nameBytes / 2u; ++k) {
        const char16_t c = char16_t(Get16(e + ent::kName + 2 * k));
        if (c == 0)
            break;
        node->name.push_back(c);
    }
    node->clsid = GUID::FromBytes(e + ent::kClsid);
    node->stateBits = Get32(e + ent::kStateBits);
    node->ctime = Get64(e + ent::kCreated);
    node->mtime = Get64(e + ent::kModified);
    node->size = major == 3 ? Get32(e + ent::kSize) : Get64(e + ent::kSize);
    node->chain = {Get32(e + ent::kStartSector)};
    out = std::move(node);
    return S_OK;
}

// Converts a table read from the file (little-endian) to host values.
void TableToHost(std::vector<std::uint32_t>& table)
{
    for (auto& v : table)
        v = Get32(reinterpret_cast<const std::uint8_t*>(&v));
}

} // namespace

HRESULT CompoundFile::Load()
{
    LoadState st;
    HRESULT hr = LoadHeader(st);
    if (SUCCEEDED(hr))
        hr = LoadDifat(st);
    if (SUCCEEDED(hr))
        hr = LoadFat(st);
    if (SUCCEEDED(hr))
        hr = LoadDirectory(st);
    if (SUCCEEDED(hr))
        hr = LoadMiniFat(st);
    if (SUCCEEDED(hr))
        hr = LoadTree(st);
    if (FAILED(hr))
        return hr;
    MarkInUse(st);
    return S_OK;
}

HRESULT CompoundFile::LoadHeader(LoadState& st)
{
    if (HRESULT hr = m_Io->Size(&st.length); FAILED(hr))
        return hr;
    if (st.length < kHeaderSize)
        return STG_E_FILEALREADYEXISTS;
    if (HRESULT hr = ReadRaw(0, st.header, kHeaderSize); FAILED(hr))
        return hr;
    if (std::memcmp(st.header + hdr::kSignature, kSignature, sizeof kSignature) != 0)
        return STG_E_FILEALREADYEXISTS;

    m_Major = Get16(st.header + hdr::kMajorVersion);
    m_Shift = Get16(st.header + hdr::kSectorShift);
    if (Get16(st.header + hdr::kByteOrder) != kByteOrderMark ||
        Get16(st.header + hdr::kMiniSectorShift) != kMiniSectorShift ||
        st.Field32(hdr::kMiniCutoff) != kMiniCutoff ||
        !((m_Major == 3 && m_Shift == 9) || (m_Major == 4 && m_Shift == 12)))
        return STG_E_INVALIDHEADER;
    m_SectorSize = 1u << m_Shift;
    if (st.length < 2ull * m_SectorSize && m_Major == 4)
        return STG_E_INVALIDHEADER;
    st.sectorCount =
        DivUp(st.length - std::min<std::uint64_t>(st.length, m_SectorSize), m_SectorSize);
    if (st.Field32(hdr::kFatSectors) > st.sectorCount ||
        st.Field32(hdr::kDifatSectors) > st.sectorCount)
        return STG_E_DOCFILECORRUPT;
    st.owned.assign(st.sectorCount, 0);
    return S_OK;
}

// The FAT's own sectors: the header's share of the DIFAT, then the DIFAT chain.
HRESULT CompoundFile::LoadDifat(LoadState& st)
{
    const std::uint32_t numFat = st.Field32(hdr::kFatSectors);
    const std::uint32_t numDifat = st.Field32(hdr::kDifatSectors);
    const std::uint32_t epp = m_SectorSize / 4;
    m_FatLoc.clear();
    m_DifatLoc.clear();
    auto takeFatLoc = [&](std::uint32_t s) -> HRESULT {
        if (m_FatLoc.size() >= numFat)
            return S_OK;
        if (s >= st.sectorCount || st.owned[s])
            return STG_E_DOCFILECORRUPT;
        st.owned[s] = 1;
        m_FatLoc.push_back(s);
        return S_OK;
    };
    for (std::size_t i = 0; i < kHeaderDifat; ++i)
        if (HRESULT hr = takeFatLoc(st.Field32(hdr::kDifat + 4 * i)); FAILED(hr))
            return hr;
    std::vector<std::uint8_t> sector(m_SectorSize);
    std::uint32_t d = st.Field32(hdr::kFirstDifat);
    for (std::uint32_t k = 0; k < numDifat && m_FatLoc.size() < numFat; ++k) {
        if (d >= st.sectorCount || st.owned[d])
            return STG_E_DOCFILECORRUPT;
        st.owned[d] = 1;
        m_DifatLoc.push_back(d);
        if (HRESULT hr = ReadRaw(SectorOffset(d), sector.data(), m_SectorSize); FAILED(hr))
            return hr;
        for (std::uint32_t i = 0; i + 1 < epp; ++i)
            if (HRESULT hr = takeFatLoc(Get32(&sector[4 * i])); FAILED(hr))
                return hr;
        d = Get32(&sector[4 * (epp - 1)]);
    }
    return m_FatLoc.size() < numFat ? STG_E_DOCFILECORRUPT : S_OK;
}

HRESULT CompoundFile::LoadFat(LoadState& st)
{
    const std::uint32_t epp = m_SectorSize / 4;
    const std::size_t numFat = m_FatLoc.size();
    m_Fat = SectorTable{};
    m_Fat.perPage = epp;
    m_Fat.next.assign(numFat * epp, FREESECT);
    for (std::size_t j = 0; j < numFat; ++j)
        if (HRESULT hr = ReadRaw(SectorOffset(m_FatLoc[j]), &m_Fat.next[j * epp], m_SectorSize);
            FAILED(hr))
            return hr;
    TableToHost(m_Fat.next);
    if (m_Fat.next.size() < st.sectorCount)
        m_Fat.next.resize(st.sectorCount, FREESECT);
    for (std::size_t s = st.sectorCount; s < m_Fat.next.size(); ++s)
        m_Fat.next[s] = FREESECT;
    m_Fat.dirtyPages.assign(DivUp(m_Fat.next.size(), epp), 0);
    return S_OK;
}

HRESULT CompoundFile::LoadDirectory(LoadState& st)
{
    m_DirHolder = Node{};
    if (HRESULT hr = WalkChain(m_Fat.next, st.Field32(hdr::kFirstDirSector), st.sectorCount,
                               st.owned, m_DirHolder.chain);
        FAILED(hr))
        return hr;
    if (m_DirHolder.chain.empty())
        return STG_E_DOCFILECORRUPT;
    m_DirHolder.size = std::uint64_t(m_DirHolder.chain.size()) * m_SectorSize;
    m_DirBytes.assign(m_DirHolder.size, 0);
    return ReadBig(m_DirHolder, 0, m_DirBytes.data(), m_DirBytes.size());
}

HRESULT CompoundFile::LoadMiniFat(LoadState& st)
{
    m_MiniFatHolder = Node{};
    if (HRESULT hr = WalkChain(m_Fat.next, st.Field32(hdr::kFirstMiniFat), st.sectorCount, st.owned,
                               m_MiniFatHolder.chain);
        FAILED(hr))
        return hr;
    m_MiniFatHolder.size = std::uint64_t(m_MiniFatHolder.chain.size()) * m_SectorSize;
    m_MiniFat = SectorTable{};
    m_MiniFat.perPage = m_SectorSize / 4;
    m_MiniFat.next.assign(m_MiniFatHolder.size / 4, FREESECT);
    if (HRESULT hr =
            ReadBig(m_MiniFatHolder, 0, reinterpret_cast<std::uint8_t*>(m_MiniFat.next.data()),
                    m_MiniFatHolder.size);
        FAILED(hr))
        return hr;
    TableToHost(m_MiniFat.next);
    m_MiniFat.dirtyPages.assign(DivUp(m_MiniFat.next.size(), m_MiniFat.perPage), 0);
    return S_OK;
}

// Walks a stream's data from its start sector: mini sectors below the cutoff,
// regular ones above.
HRESULT CompoundFile::LoadStreamChain(Node& node, LoadState& st,
                                      std::vector<std::uint8_t>& miniOwned)
{
    const std::uint32_t start = node.chain[0];
    node.ctime = node.mtime = 0;
    if (node.size >= kMiniCutoff) {
        if (HRESULT hr = WalkChain(m_Fat.next, start, st.sectorCount, st.owned, node.chain);
            FAILED(hr))
            return hr;
        if (node.chain.size() < DivUp(node.size, m_SectorSize))
            return STG_E_DOCFILECORRUPT;
        node.chain.resize(DivUp(node.size, m_SectorSize));
        return S_OK;
    }
    node.inMini = true;
    const std::uint64_t need = DivUp(node.size, kMiniSize);
    node.chain.clear();
    std::uint32_t s = start;
    while (node.chain.size() < need) {
        if (s >= miniOwned.size() || miniOwned[s])
            return STG_E_DOCFILECORRUPT;
        miniOwned[s] = 1;
        node.chain.push_back(s);
        s = m_MiniFat.next[s];
    }
    // The chain ends where the size says, whatever the table holds after it:
    // a last sector marked free would be handed out again.
    if (!node.chain.empty() && m_MiniFat.next[node.chain.back()] != ENDOFCHAIN)
        m_MiniFat.Set(node.chain.back(), ENDOFCHAIN);
    return S_OK;
}

HRESULT CompoundFile::LoadTree(LoadState& st)
{
    const std::size_t entryCount = m_DirBytes.size() / kEntrySize;
    auto entry = [&](std::size_t i) { return &m_DirBytes[i * kEntrySize]; };
    if (entryCount == 0 || entry(0)[ent::kType] != kTypeRoot)
        return STG_E_DOCFILECORRUPT;
    if (HRESULT hr = MakeNode(entry(0), m_Major, m_Root); FAILED(hr))
        return hr;

    // The mini stream lives in the root's chain.
    if (HRESULT hr =
            WalkChain(m_Fat.next, m_Root->chain[0], st.sectorCount, st.owned, m_Root->chain);
        FAILED(hr))
        return hr;
    if (m_Root->size > std::uint64_t(m_Root->chain.size()) * m_SectorSize)
        return STG_E_DOCFILECORRUPT;
    const std::uint64_t miniCount = m_Root->size / kMiniSize;
    std::vector<std::uint8_t> miniOwned(std::min<std::uint64_t>(miniCount, m_MiniFat.next.size()),
                                        0);

    // Every element below the root, without recursion: a stack of storages,
    // each of whose sibling trees is walked with a stack of entries.
    std::vector<std::uint8_t> seen(entryCount, 0);
    seen[0] = 1;
    std::vector<std::pair<Node*, std::uint32_t>> storages{
        {m_Root.get(), Get32(entry(0) + ent::kChild)}};
    std::vector<std::uint32_t> pending;
    while (!storages.empty()) {
        auto [parent, top] = storages.back();
        storages.pop_back();
        pending.assign(1, top);
        while (!pending.empty()) {
            const std::uint32_t i = pending.back();
            pending.pop_back();
            if (i == NOSTREAM)
                continue;
            if (i >= entryCount || seen[i])
                return STG_E_DOCFILECORRUPT;
            seen[i] = 1;
            const std::uint8_t* e = entry(i);
            if (e[ent::kType] != kTypeStorage && e[ent::kType] != kTypeStream)
                return STG_E_DOCFILECORRUPT;
            std::shared_ptr<Node> node;
            if (HRESULT hr = MakeNode(e, m_Major, node); FAILED(hr))
                return hr;
            if (node->name.empty())
                return STG_E_DOCFILECORRUPT;
            node->parent = parent;
            pending.push_back(Get32(e + ent::kLeft));
            pending.push_back(Get32(e + ent::kRight));
            if (node->type == kTypeStorage) {
                node->size = 0;
                node->chain.clear();
                storages.push_back({node.get(), Get32(e + ent::kChild)});
            } else if (HRESULT hr = LoadStreamChain(*node, st, miniOwned); FAILED(hr)) {
                return hr;
            }
            parent->children.push_back(std::move(node));
        }
        auto& kids = parent->children;
        std::sort(kids.begin(), kids.end(),
                  [](const auto& a, const auto& b) { return CompareNames(a->name, b->name) < 0; });
        for (std::size_t k = 1; k < kids.size(); ++k)
            if (CompareNames(kids[k - 1]->name, kids[k]->name) == 0)
                return STG_E_DOCFILECORRUPT;
    }
    return S_OK;
}

// What the committed state uses may not be written before the next commit.
void CompoundFile::MarkInUse(const LoadState& st)
{
    m_Fat.committedUse.assign(m_Fat.next.size(), 0);
    for (std::size_t s = 0; s < m_Fat.next.size(); ++s)
        m_Fat.committedUse[s] = (s < st.owned.size() && st.owned[s]) || m_Fat.next[s] != FREESECT;
    for (std::uint32_t s : m_FatLoc)
        if (m_Fat.next[s] != FATSECT)
            m_Fat.Set(s, FATSECT);
    for (std::uint32_t s : m_DifatLoc)
        if (m_Fat.next[s] != DIFSECT)
            m_Fat.Set(s, DIFSECT);
    m_Fat.hint = 0;
    m_MiniFat.hint = 0;
    m_TransactionSignature = st.Field32(hdr::kTransaction);
    m_ZeroFrom = st.sectorCount;
    m_CommittedLength = st.length;
    m_Modified = false;
}

// --- raw access ------------------------------------------------------------------------

HRESULT CompoundFile::ReadRaw(std::uint64_t offset, void* buffer, std::size_t n)
{
    std::size_t got = 0;
    if (HRESULT hr = m_Io->ReadAt(offset, buffer, n, &got); FAILED(hr))
        return hr;
    if (got < n) {
        // Past the end only sectors that were never written may be read: they are zeros.
        const std::uint64_t missingFrom = offset + got;
        if (missingFrom < m_SectorSize || (missingFrom >> m_Shift) - 1 < m_ZeroFrom)
            return STG_E_DOCFILECORRUPT;
        std::memset(static_cast<std::uint8_t*>(buffer) + got, 0, n - got);
    }
    return S_OK;
}

HRESULT CompoundFile::WriteRaw(std::uint64_t offset, const void* buffer, std::size_t n)
{
    const HRESULT hr = m_Io->WriteAt(offset, buffer, n);
    std::uint64_t reached = offset + n;
    // A write that fails may have written part of it all the same: a disk
    // that fills writes what fits, as far as the file's end is now.
    if (std::uint64_t length = 0; FAILED(hr) && SUCCEEDED(m_Io->Size(&length)))
        reached = std::min(reached, length);
    if (reached > offset && offset >= m_SectorSize)
        m_ZeroFrom = std::max(m_ZeroFrom, ((reached - 1) >> m_Shift));
    return hr;
}

HRESULT CompoundFile::ReadBig(Node& node, std::uint64_t offset, std::uint8_t* dst, std::size_t n)
{
    const std::uint32_t S = m_SectorSize;
    std::uint64_t runStart = 0;
    std::size_t runLen = 0;
    std::uint8_t* runDst = dst;
    while (n) {
        const std::uint64_t i = offset >> m_Shift;
        const std::uint32_t in = std::uint32_t(offset & (S - 1));
        const std::size_t take = std::min<std::size_t>(n, S - in);
        if (i >= node.chain.size())
            return STG_E_DOCFILECORRUPT;
        const std::uint64_t fo = SectorOffset(node.chain[i]) + in;
        if (runLen && runStart + runLen == fo) {
            runLen += take;
        } else {
            if (runLen)
                if (HRESULT hr = ReadRaw(runStart, runDst, runLen); FAILED(hr))
                    return hr;
            runStart = fo;
            runDst = dst;
            runLen = take;
        }
        dst += take;
        offset += take;
        n -= take;
    }
    return runLen ? ReadRaw(runStart, runDst, runLen) : S_OK;
}

HRESULT CompoundFile::WriteBig(Node& node, std::uint64_t offset, const std::uint8_t* src,
                               std::size_t n)
{
    if (HRESULT hr = m_Fat.Grow(node.chain, DivUp(offset + n, m_SectorSize)); FAILED(hr))
        return hr;
    Piece piece{offset, src, n, {}};
    return WritePieces(node, {&piece, 1});
}

// Sectors the last commit keeps are not written over: their new bytes go to
// new sectors. Those are written first, and out to the disk when they take
// room there (past the written part of the file), before the other sectors
// are written over in place; unless those writes only change bytes that
// were pending in the write run before this write, as a record written a few
// bytes at a time changes the sector the write before it moved. The in-place
// writes come when nothing left can fail: every one of them joins the
// pending run in memory, or the run goes out to the disk before the first of
// them. A write that fails thus leaves the node's bytes as they were, the
// chain being taken back by the caller.
HRESULT CompoundFile::WritePieces(Node& node, std::span<Piece> pieces)
{
    auto& file = static_cast<CachedFile&>(*m_Io);
    const CachedFile::RunMark pending = file.Mark();
    bool tookRoom = false;
    for (Piece& piece : pieces) {
        if (HRESULT hr = MoveKeptSectors(node, piece); FAILED(hr))
            return hr;
        tookRoom = tookRoom || piece.tookRoom;
    }
    std::vector<InPlaceRun> runs;
    for (const Piece& piece : pieces)
        InPlaceRuns(node, piece, runs);
    if (runs.empty())
        return S_OK;
    std::vector<CachedFile::Range> ranges;
    ranges.reserve(runs.size());
    for (const InPlaceRun& run : runs)
        ranges.push_back({run.at, run.n});
    // Bytes that were pending before this write are written over in the run.
    const bool overEarlier = !std::all_of(ranges.begin(), ranges.end(), [&](const auto& r) {
        return file.HeldSince(pending, r.offset, r.n);
    });
    if ((tookRoom && overEarlier) || !file.JoinsAll(ranges))
        if (HRESULT hr = file.Flush(); FAILED(hr))
            return hr;
    for (const InPlaceRun& run : runs)
        if (HRESULT hr = WriteRaw(run.at, run.src, run.n); FAILED(hr))
            return hr;
    return S_OK;
}

HRESULT CompoundFile::MoveKeptSectors(Node& node, Piece& piece)
{
    const std::uint32_t S = m_SectorSize;
    std::uint64_t offset = piece.offset;
    const std::uint8_t* src = piece.src;
    std::size_t n = piece.n;
    std::vector<std::uint8_t> merged;
    while (n) {
        const std::uint64_t i = offset >> m_Shift;
        const std::uint32_t in = std::uint32_t(offset & (S - 1));
        const std::size_t take = std::min<std::size_t>(n, S - in);
        const std::uint32_t p = node.chain[i];
        // A sector never written is moved too: writing it may take room on
        // the disk, and a write that stops there must not have written over
        // the sectors before it.
        if (m_Fat.Protected(p) || m_Fat.Unwritten(p)) {
            std::uint32_t q;
            const std::uint32_t preferred = i > 0 ? node.chain[i - 1] + 1 : FREESECT;
            if (HRESULT hr = m_Fat.Alloc(preferred, &q); FAILED(hr))
                return hr;
            const std::uint64_t sectorStart = i << m_Shift;
            const bool keepsOld =
                in > 0 || offset + take < std::min<std::uint64_t>(sectorStart + S, node.size);
            const std::uint8_t* bytes = src;
            std::size_t count = take;
            if (keepsOld) {
                merged.resize(S);
                std::size_t got = 0;
                if (HRESULT hr = m_Io->ReadAt(SectorOffset(p), merged.data(), S, &got); FAILED(hr))
                    return hr;
                std::memset(merged.data() + got, 0, S - got);
                std::memcpy(merged.data() + in, src, take);
                bytes = merged.data();
                count = S;
            }
            piece.tookRoom = piece.tookRoom || q >= m_ZeroFrom || m_Fat.Unwritten(q);
            if (HRESULT hr = WriteRaw(SectorOffset(q), bytes, count); FAILED(hr))
                return hr;
            m_Fat.Replace(node.chain, i, q);
            piece.moved.push_back(i);
        }
        src += take;
        offset += take;
        n -= take;
    }
    return S_OK;
}

void CompoundFile::InPlaceRuns(Node& node, const Piece& piece, std::vector<InPlaceRun>& out) const
{
    const std::uint32_t S = m_SectorSize;
    std::uint64_t offset = piece.offset;
    const std::uint8_t* src = piece.src;
    std::size_t n = piece.n;
    auto nextMoved = piece.moved.begin();
    bool joinable = false; // the last run may grow
    while (n) {
        const std::uint64_t i = offset >> m_Shift;
        const std::uint32_t in = std::uint32_t(offset & (S - 1));
        const std::size_t take = std::min<std::size_t>(n, S - in);
        const std::uint64_t fo = SectorOffset(node.chain[i]) + in;
        if (nextMoved != piece.moved.end() && *nextMoved == i) {
            // Holds its new bytes already.
            ++nextMoved;
            joinable = false;
        } else if (joinable && out.back().at + out.back().n == fo) {
            out.back().n += take;
        } else {
            out.push_back({fo, src, take});
            joinable = true;
        }
        src += take;
        offset += take;
        n -= take;
    }
}

HRESULT CompoundFile::ReadMini(Node& node, std::uint64_t offset, std::uint8_t* dst, std::size_t n)
{
    while (n) {
        const std::uint64_t i = offset / kMiniSize;
        const std::uint32_t in = std::uint32_t(offset % kMiniSize);
        std::size_t take = std::min<std::size_t>(n, kMiniSize - in);
        if (i >= node.chain.size())
            return STG_E_DOCFILECORRUPT;
        const std::uint32_t first = node.chain[i];
        // Adjacent mini sectors are one read of the mini stream.
        std::uint64_t j = i + 1;
        while (take < n && j < node.chain.size() && node.chain[j] == first + (j - i)) {
            take = std::min<std::size_t>(n, take + kMiniSize);
            ++j;
        }
        const std::uint64_t at = std::uint64_t(first) * kMiniSize + in;
        if (at + take > m_Root->size)
            return STG_E_DOCFILECORRUPT;
        if (HRESULT hr = ReadBig(*m_Root, at, dst, take); FAILED(hr))
            return hr;
        dst += take;
        offset += take;
        n -= take;
    }
    return S_OK;
}

HRESULT CompoundFile::GrowMiniChain(Node& node, std::size_t count)
{
    if (HRESULT hr = m_MiniFat.Grow(node.chain, count); FAILED(hr))
        return hr;
    if (!node.chain.empty()) {
        const std::uint64_t need =
            (std::uint64_t(*std::max_element(node.chain.begin(), node.chain.end())) + 1) *
            kMiniSize;
        if (need > m_Root->size) {
            if (HRESULT hr = m_Fat.Grow(m_Root->chain, DivUp(need, m_SectorSize)); FAILED(hr))
                return hr;
            m_Root->size = need;
        }
    }
    return S_OK;
}

HRESULT CompoundFile::WriteMini(Node& node, std::uint64_t offset, const std::uint8_t* src,
                                std::size_t n)
{
    if (HRESULT hr = GrowMiniChain(node, DivUp(offset + n, kMiniSize)); FAILED(hr))
        return hr;
    // Each run of adjacent mini sectors is one write of the mini stream; they
    // go out together, so that none is written over in place before all have
    // moved what the last commit keeps.
    std::vector<Piece> pieces;
    while (n) {
        const std::uint64_t i = offset / kMiniSize;
        const std::uint32_t in = std::uint32_t(offset % kMiniSize);
        std::size_t take = std::min<std::size_t>(n, kMiniSize - in);
        const std::uint32_t first = node.chain[i];
        std::uint64_t j = i + 1;
        while (take < n && j < node.chain.size() && node.chain[j] == first + (j - i)) {
            take = std::min<std::size_t>(n, take + kMiniSize);
            ++j;
        }
        pieces.push_back({std::uint64_t(first) * kMiniSize + in, src, take, {}});
        src += take;
        offset += take;
        n -= take;
    }
    return WritePieces(*m_Root, pieces);
}

std::uint64_t CompoundFile::MaxStreamSize() const
{
    return m_Major == 3 ? 0xFFFFFFFFull : (std::uint64_t(MAXREGSECT) << m_Shift);
}

HRESULT CompoundFile::ReadStream(Node& node, std::uint64_t offset, void* buffer, std::size_t n,
                                 std::size_t* got)
{
    *got = 0;
    if (offset >= node.size)
        return S_OK;
    n = std::size_t(std::min<std::uint64_t>(n, node.size - offset));
    auto* dst = static_cast<std::uint8_t*>(buffer);
    HRESULT hr = node.inMini ? ReadMini(node, offset, dst, n) : ReadBig(node, offset, dst, n);
    if (SUCCEEDED(hr))
        *got = n;
    return hr;
}

// A change of one stream that is taken back when it fails (a full disk): the
// stream's size and sectors, the mini stream's and the sector tables are put
// back as they were. The sectors it wrote are free again; what they hold is
// never read.
class CompoundFile::StreamChange
{
public:
    StreamChange(CompoundFile& file, Node& node)
        : m_File(file), m_Node(node), m_Size(node.size), m_InMini(node.inMini),
          m_MiniStreamSize(file.m_Root->size), m_FatHint(file.m_Fat.hint),
          m_MiniFatHint(file.m_MiniFat.hint)
    {
        m_Journal.entries.clear();
        m_File.m_Fat.journal = m_File.m_MiniFat.journal = &m_Journal;
    }
    ~StreamChange()
    {
        m_Journal.entries.clear();
        m_File.m_Fat.journal = m_File.m_MiniFat.journal = nullptr;
        m_File.m_Fat.EndChange();
        m_File.m_MiniFat.EndChange();
    }
    StreamChange(const StreamChange&) = delete;
    StreamChange& operator=(const StreamChange&) = delete;

    HRESULT Finish(HRESULT hr)
    {
        if (FAILED(hr)) {
            m_Journal.Undo();
            m_Node.size = m_Size;
            m_Node.inMini = m_InMini;
            m_File.m_Root->size = m_MiniStreamSize;
            m_File.m_Fat.hint = m_FatHint;
            m_File.m_MiniFat.hint = m_MiniFatHint;
        }
        return hr;
    }

private:
    CompoundFile& m_File;
    Node& m_Node;
    Journal& m_Journal = m_File.m_ChangeJournal;
    std::uint64_t m_Size;
    bool m_InMini;
    std::uint64_t m_MiniStreamSize;
    std::uint32_t m_FatHint, m_MiniFatHint;
};

HRESULT CompoundFile::WriteStream(Node& node, std::uint64_t offset, const void* buffer,
                                  std::size_t n)
{
    if (n == 0)
        return S_OK;
    if (offset + n > MaxStreamSize())
        return STG_E_MEDIUMFULL;
    m_Modified = true;
    StreamChange change(*this, node);
    const auto* src = static_cast<const std::uint8_t*>(buffer);
    const auto write = [&](std::uint64_t at, std::uint64_t to) {
        const std::uint8_t* from = src + (at - offset);
        const std::size_t count = std::size_t(to - at);
        return node.inMini ? WriteMini(node, at, from, count) : WriteBig(node, at, from, count);
    };
    const std::uint64_t end = offset + n;
    const std::uint64_t old = node.size;
    HRESULT hr = S_OK;
    if (offset > node.size)
        hr = ResizeStream(node, offset);
    if (SUCCEEDED(hr) && end > node.size)
        hr = ResizeStream(node, end, false);
    // The part past the old end first: it is what takes room on the disk, and
    // while it fails the stream's own bytes are not touched. Then the stream's
    // own bytes, which WritePieces writes over only when nothing after can
    // fail.
    const std::uint64_t past = std::clamp(old, offset, end);
    if (SUCCEEDED(hr) && past < end)
        hr = write(past, end);
    if (SUCCEEDED(hr) && offset < past)
        hr = write(offset, past);
    return change.Finish(hr);
}

HRESULT CompoundFile::ZeroRange(Node& node, std::uint64_t from, std::uint64_t to)
{
    static const std::vector<std::uint8_t> zeros(1u << 16, 0);
    const std::uint32_t unit = node.inMini ? kMiniSize : m_SectorSize;
    while (from < to) {
        // Whole regular sectors that were never written hold zeros already.
        if (!node.inMini && from % unit == 0 && to - from >= unit &&
            node.chain[from / unit] >= m_ZeroFrom && !m_Fat.Protected(node.chain[from / unit])) {
            m_Fat.MarkUnwritten(node.chain[from / unit]);
            from += unit;
            continue;
        }
        std::uint64_t end = std::min<std::uint64_t>(to, from + zeros.size());
        if (!node.inMini) {
            // Stop before the next sector that needs no writing.
            std::uint64_t k = from / unit + 1;
            while (k * unit < end) {
                const std::uint32_t p = node.chain[k];
                if (p >= m_ZeroFrom && !m_Fat.Protected(p) && (k + 1) * unit <= to) {
                    end = k * unit;
                    break;
                }
                ++k;
            }
        }
        const std::size_t len = std::size_t(end - from);
        HRESULT hr = node.inMini ? WriteMini(node, from, zeros.data(), len)
                                 : WriteBig(node, from, zeros.data(), len);
        if (FAILED(hr))
            return hr;
        from = end;
    }
    return S_OK;
}

void CompoundFile::FreeData(Node& node)
{
    if (node.inMini)
        m_MiniFat.Shrink(node.chain, 0);
    else
        m_Fat.Shrink(node.chain, 0);
}

HRESULT CompoundFile::SetStreamSize(Node& node, std::uint64_t size)
{
    StreamChange change(*this, node);
    return change.Finish(ResizeStream(node, size));
}

HRESULT CompoundFile::ResizeStream(Node& node, std::uint64_t size, bool zeroFill)
{
    if (size == node.size)
        return S_OK;
    if (size > MaxStreamSize())
        return STG_E_MEDIUMFULL;
    m_Modified = true;
    const bool toMini = size < kMiniCutoff;
    if (toMini != node.inMini) {
        // Move the part that stays into the other kind of sector.
        std::vector<std::uint8_t> keep(std::size_t(std::min(size, node.size)));
        std::size_t got = 0;
        if (HRESULT hr = ReadStream(node, 0, keep.data(), keep.size(), &got); FAILED(hr))
            return hr;
        FreeData(node);
        node.inMini = toMini;
        node.size = 0;
        const std::size_t unit = toMini ? kMiniSize : m_SectorSize;
        HRESULT hr = toMini ? GrowMiniChain(node, DivUp(size, unit))
                            : m_Fat.Grow(node.chain, DivUp(size, unit));
        if (FAILED(hr))
            return hr;
        node.size = size;
        if (!keep.empty()) {
            hr = toMini ? WriteMini(node, 0, keep.data(), keep.size())
                        : WriteBig(node, 0, keep.data(), keep.size());
            if (FAILED(hr))
                return hr;
        }
        return zeroFill ? ZeroRange(node, keep.size(), size) : S_OK;
    }
    const std::uint32_t unit = node.inMini ? kMiniSize : m_SectorSize;
    if (size < node.size) {
        if (node.inMini)
            m_MiniFat.Shrink(node.chain, DivUp(size, unit));
        else
            m_Fat.Shrink(node.chain, DivUp(size, unit));
        node.size = size;
        return S_OK;
    }
    const std::uint64_t old = node.size;
    HRESULT hr = node.inMini ? GrowMiniChain(node, DivUp(size, unit))
                             : m_Fat.Grow(node.chain, DivUp(size, unit));
    if (FAILED(hr))
        return hr;
    node.size = size;
    return zeroFill ? ZeroRange(node, old, size) : S_OK;
}

// --- elements ------------------------------------------------------------------

namespace {

std::vector<std::shared_ptr<Node>>::const_iterator
ChildPosition(const std::vector<std::shared_ptr<Node>>& children, const std::u16string& name)
{
    return std::lower_bound(children.begin(), children.end(), name,
                            [](const std::shared_ptr<Node>& n, const std::u16string& k) {
                                return CompareNames(n->name, k) < 0;
                            });
}

} // namespace

std::shared_ptr<Node> CompoundFile::Find(const Node& parent, const std::u16string& name) const
{
    auto it = ChildPosition(parent.children, name);
    if (it != parent.children.end() && CompareNames((*it)->name, name) == 0)
        return *it;
    return nullptr;
}

HRESULT CompoundFile::AddChild(Node& parent, const std::u16string& name, std::uint8_t type,
                               std::shared_ptr<Node>* out)
{
    auto node = std::make_shared<Node>();
    node->name = name;
    node->type = type;
    node->parent = &parent;
    node->inMini = type == kTypeStream;
    if (type == kTypeStorage) {
        node->ctime = node->mtime = 0;
    }
    auto it = ChildPosition(parent.children, name);
    parent.children.insert(it, node);
    m_Modified = true;
    *out = std::move(node);
    return S_OK;
}

void CompoundFile::Kill(Node& node)
{
    node.alive = false;
    for (auto& child : node.children)
        Kill(*child);
}

HRESULT CompoundFile::Remove(Node& parent, const std::u16string& name)
{
    auto it = std::find_if(parent.children.begin(), parent.children.end(),
                           [&](const auto& n) { return CompareNames(n->name, name) == 0; });
    if (it == parent.children.end())
        return STG_E_FILENOTFOUND;
    std::shared_ptr<Node> node = *it;
    parent.children.erase(it);
    std::vector<Node*> stack{node.get()};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        FreeData(*n);
        n->alive = false;
        for (auto& c : n->children)
            stack.push_back(c.get());
    }
    m_Modified = true;
    return S_OK;
}

HRESULT CompoundFile::Rename(Node& parent, const std::u16string& oldName,
                             const std::u16string& newName)
{
    auto node = Find(parent, oldName);
    if (!node)
        return STG_E_FILENOTFOUND;
    auto other = Find(parent, newName);
    if (other && other != node)
        return STG_E_ACCESSDENIED;
    auto& kids = parent.children;
    kids.erase(std::find(kids.begin(), kids.end(), node));
    node->name = newName;
    auto it = ChildPosition(kids, newName);
    kids.insert(it, node);
    m_Modified = true;
    return S_OK;
}

// --- commit ----------------------------------------------------------------------------

template <class Visit>
void CompoundFile::ForEachStream(Visit&& visit)
{
    std::vector<Node*> stack{m_Root.get()};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        for (const auto& c : n->children) {
            if (c->type == kTypeStream)
                visit(*c);
            else
                stack.push_back(c.get());
        }
    }
}

namespace {

// Where sectors in use past `count` (the sectors in use) go: each into a free
// one below count, the lowest mover into the lowest free, so that a chain's
// order stays. Gives the movers and their places, ascending; the free sectors
// are those for which used says false.
template <class Used>
void PlanMoves(std::uint64_t extent, std::uint64_t count, Used&& used,
               std::vector<std::uint32_t>& from, std::vector<std::uint32_t>& to)
{
    from.clear();
    to.clear();
    for (std::uint64_t s = 0; s < count; ++s)
        if (!used(s))
            to.push_back(std::uint32_t(s));
    for (std::uint64_t s = count; s < extent && from.size() < to.size(); ++s)
        if (used(s))
            from.push_back(std::uint32_t(s));
}

// The runs of a plan in which both the movers and their places follow each
// other, at most `limit` long: calls copy(first mover, first place, length).
template <class Copy>
HRESULT ForEachRun(const std::vector<std::uint32_t>& from, const std::vector<std::uint32_t>& to,
                   std::size_t limit, Copy&& copy)
{
    for (std::size_t i = 0; i < from.size();) {
        std::size_t n = 1;
        while (i + n < from.size() && n < limit && from[i + n] == from[i] + n &&
               to[i + n] == to[i] + n)
            ++n;
        if (HRESULT hr = copy(from[i], to[i], n); FAILED(hr))
            return hr;
        i += n;
    }
    return S_OK;
}

// Each chain entry that names a mover names its place instead; gives the
// chains changed.
template <class Chains>
std::vector<std::vector<std::uint32_t>*> Repoint(Chains&& chains,
                                                 const std::vector<std::uint32_t>& from,
                                                 const std::vector<std::uint32_t>& to)
{
    std::vector<std::vector<std::uint32_t>*> changed;
    if (from.empty())
        return changed;
    const std::uint32_t lowest = from.front();
    for (std::vector<std::uint32_t>* chain : chains) {
        bool any = false;
        for (std::uint32_t& s : *chain) {
            if (s < lowest)
                continue;
            const auto it = std::lower_bound(from.begin(), from.end(), s);
            if (it != from.end() && *it == s) {
                s = to[std::size_t(it - from.begin())];
                any = true;
            }
        }
        if (any)
            changed.push_back(chain);
    }
    return changed;
}

} // namespace

HRESULT CompoundFile::CloseHoles()
{
    // Only the streams' data can lie anywhere yet: the tables of a file not
    // written before are placed by this commit, after them.
    if (!m_FatLoc.empty() || !m_DifatLoc.empty() || !m_DirHolder.chain.empty() ||
        !m_MiniFatHolder.chain.empty())
        return S_OK;
    // The sectors in use read whole: the last bytes of a stream's last sector
    // (or mini sector) need not have been written, at the file's end too.
    const std::uint64_t reach = SectorOffset(std::uint32_t(m_Fat.next.size()));
    std::uint64_t length = 0;
    if (HRESULT hr = m_Io->Size(&length); FAILED(hr))
        return hr;
    if (length < reach)
        if (HRESULT hr = m_Io->Truncate(reach); FAILED(hr))
            return hr;
    if (HRESULT hr = CloseMiniHoles(); FAILED(hr))
        return hr;
    return CloseSectorHoles();
}

HRESULT CompoundFile::CloseMiniHoles()
{
    const std::uint64_t extent = m_Root->size / kMiniSize;
    std::vector<std::uint8_t> used(extent, 0);
    std::vector<std::vector<std::uint32_t>*> chains;
    std::uint64_t count = 0;
    bool sound = true;
    ForEachStream([&](Node& n) {
        if (!n.inMini)
            return;
        chains.push_back(&n.chain);
        for (std::uint32_t s : n.chain) {
            sound = sound && s < extent && !used[s];
            if (sound) {
                used[s] = 1;
                ++count;
            }
        }
    });
    std::vector<std::uint32_t> from, to;
    if (!sound)
        return S_OK; // a chain past the mini stream or two that share a sector: left as they are
    PlanMoves(
        extent, count, [&](std::uint64_t s) { return used[s] != 0; }, from, to);
    if (from.size() != to.size())
        return S_OK;
    std::vector<std::uint8_t> bytes;
    HRESULT hr =
        ForEachRun(from, to, 1u << 14, [&](std::uint32_t src, std::uint32_t dst, std::size_t n) {
            bytes.resize(n * kMiniSize);
            if (HRESULT r =
                    ReadBig(*m_Root, std::uint64_t(src) * kMiniSize, bytes.data(), bytes.size());
                FAILED(r))
                return r;
            return WriteBig(*m_Root, std::uint64_t(dst) * kMiniSize, bytes.data(), bytes.size());
        });
    if (FAILED(hr))
        return hr;
    Repoint(chains, from, to);
    // The mini FAT anew, as long as the sectors in use.
    m_MiniFat.next.assign(count, FREESECT);
    for (const std::vector<std::uint32_t>* chain : chains)
        for (std::size_t k = 0; k < chain->size(); ++k)
            m_MiniFat.next[(*chain)[k]] = k + 1 < chain->size() ? (*chain)[k + 1] : ENDOFCHAIN;
    m_MiniFat.dirtyPages.assign(DivUp(count, m_MiniFat.perPage), 1);
    m_MiniFat.hint = 0;
    m_Root->size = count * kMiniSize;
    m_Fat.Shrink(m_Root->chain, DivUp(m_Root->size, m_SectorSize));
    return S_OK;
}

HRESULT CompoundFile::CloseSectorHoles()
{
    const std::uint64_t extent = m_Fat.next.size();
    std::uint64_t count = 0;
    for (std::uint32_t v : m_Fat.next)
        count += v != FREESECT;
    const auto used = [&](std::uint64_t s) { return m_Fat.next[s] != FREESECT; };
    std::vector<std::uint32_t> from, to;
    PlanMoves(extent, count, used, from, to);
    if (from.size() != to.size())
        return S_OK;
    std::vector<std::vector<std::uint32_t>*> chains{&m_Root->chain};
    ForEachStream([&](Node& n) {
        if (!n.inMini)
            chains.push_back(&n.chain);
    });
    std::vector<std::uint8_t> bytes;
    HRESULT hr = ForEachRun(
        from, to, (std::size_t(1) << 20) >> m_Shift,
        [&](std::uint32_t src, std::uint32_t dst, std::size_t n) {
            bytes.resize(n << m_Shift);
            if (HRESULT r = ReadRaw(SectorOffset(src), bytes.data(), bytes.size()); FAILED(r))
                return r;
            return WriteRaw(SectorOffset(dst), bytes.data(), bytes.size());
        });
    if (FAILED(hr))
        return hr;
    const auto changed = Repoint(chains, from, to);
    for (std::size_t i = 0; i < from.size(); ++i) {
        m_Fat.Set(from[i], FREESECT);
        if (to[i] < m_Fat.unwritten.size())
            m_Fat.unwritten[to[i]] = 0;
        if (from[i] < m_Fat.unwritten.size())
            m_Fat.unwritten[from[i]] = 0;
    }
    for (const std::vector<std::uint32_t>* chain : changed)
        for (std::size_t k = 0; k < chain->size(); ++k)
            m_Fat.Set((*chain)[k], k + 1 < chain->size() ? (*chain)[k + 1] : ENDOFCHAIN);
    m_Fat.next.resize(count);
    m_Fat.hint = 0;
    return S_OK;
}

std::vector<std::uint8_t> CompoundFile::SerializeDirectory() const
{
    // Entry numbers: the root first, then every storage's children in order.
    std::vector<const Node*> order{m_Root.get()};
    for (std::size_t k = 0; k < order.size(); ++k)
        for (const auto& c : order[k]->children)
            order.push_back(c.get());
    const std::size_t perSector = m_SectorSize / kEntrySize;
    const std::size_t count = DivUp(order.size(), perSector) * perSector;
    std::vector<std::uint8_t> dir(count * kEntrySize, 0);
    for (std::size_t k = 0; k < count; ++k) {
        std::uint8_t* e = &dir[k * kEntrySize];
        Put32(e + ent::kLeft, NOSTREAM);
        Put32(e + ent::kRight, NOSTREAM);
        Put32(e + ent::kChild, NOSTREAM);
        e[ent::kColor] = 1; // black unless its parent's sibling tree makes it red
    }

    std::size_t firstIndex = 1;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const Node& n = *order[k];
        std::uint8_t* e = &dir[k * kEntrySize];
        for (std::size_t u = 0; u < n.name.size(); ++u)
            Put16(e + ent::kName + 2 * u, std::uint16_t(n.name[u]));
        Put16(e + ent::kNameBytes, std::uint16_t((n.name.size() + 1) * 2));
        e[ent::kType] = n.type;
        const auto clsid = n.clsid.ToBytes();
        std::memcpy(e + ent::kClsid, clsid.data(), 16);
        Put32(e + ent::kStateBits, n.stateBits);
        Put64(e + ent::kCreated, n.ctime);
        Put64(e + ent::kModified, n.mtime);
        if (n.type == kTypeStorage) {
            Put32(e + ent::kStartSector, 0);
        } else {
            Put32(e + ent::kStartSector, n.chain.empty() ? ENDOFCHAIN : n.chain[0]);
            Put64(e + ent::kSize, n.size);
        }

        // The children as a balanced tree, the deepest level red.
        const std::size_t m = n.children.size();
        if (m) {
            std::vector<std::uint8_t> depth(m, 0);
            std::uint8_t maxDepth = 0;
            struct Span
            {
                std::size_t lo, hi;
                std::uint8_t depth;
                std::size_t parentSlot; // byte offset of the link to fill, or SIZE_MAX
            };
            std::vector<Span> spans{{0, m, 0, k * kEntrySize + ent::kChild}};
            while (!spans.empty()) {
                Span s = spans.back();
                spans.pop_back();
                if (s.lo >= s.hi)
                    continue;
                const std::size_t mid = s.lo + (s.hi - s.lo) / 2;
                const std::size_t index = firstIndex + mid;
                Put32(&dir[s.parentSlot], std::uint32_t(index));
                depth[mid] = s.depth;
                maxDepth = std::max(maxDepth, s.depth);
                spans.push_back(
                    {s.lo, mid, std::uint8_t(s.depth + 1), index * kEntrySize + ent::kLeft});
                spans.push_back(
                    {mid + 1, s.hi, std::uint8_t(s.depth + 1), index * kEntrySize + ent::kRight});
            }
            for (std::size_t c = 0; c < m; ++c)
                dir[(firstIndex + c) * kEntrySize + ent::kColor] =
                    (maxDepth > 0 && depth[c] == maxDepth) ? 0 : 1;
            firstIndex += m;
        }
    }
    // The root entry holds the mini stream.
    Put32(&dir[ent::kStartSector], m_Root->chain.empty() ? ENDOFCHAIN : m_Root->chain[0]);
    Put64(&dir[ent::kSize], m_Root->size);
    return dir;
}

HRESULT CompoundFile::WriteTable(Node& holder, SectorTable& table)
{
    const std::uint32_t S = m_SectorSize;
    const std::size_t pages = DivUp(table.next.size(), table.perPage);
    const std::size_t oldPages = holder.chain.size();
    if (pages < oldPages)
        m_Fat.Shrink(holder.chain, pages);
    holder.size = std::uint64_t(pages) * S;
    std::vector<std::uint8_t> page(S);
    for (std::size_t j = 0; j < pages; ++j) {
        if (j < oldPages && j < table.dirtyPages.size() && !table.dirtyPages[j])
            continue;
        for (std::uint32_t i = 0; i < table.perPage; ++i) {
            const std::size_t s = j * table.perPage + i;
            Put32(&page[4 * i], s < table.next.size() ? table.next[s] : FREESECT);
        }
        if (HRESULT hr = WriteBig(holder, std::uint64_t(j) * S, page.data(), S); FAILED(hr))
            return hr;
    }
    std::fill(table.dirtyPages.begin(), table.dirtyPages.end(), 0);
    return S_OK;
}

HRESULT CompoundFile::PlaceFat()
{
    const std::uint32_t epp = m_Fat.perPage;
    m_FatPlaced.assign(m_FatLoc.size(), 0);
    bool difatFresh = false;
    bool difatChanged = false;
    for (;;) {
        bool changed = false;
        const std::size_t pages = DivUp(m_Fat.next.size(), epp);
        while (m_FatLoc.size() < pages) {
            std::uint32_t q;
            if (HRESULT hr = m_Fat.Alloc(FREESECT, &q); FAILED(hr))
                return hr;
            m_FatLoc.push_back(q);
            m_FatPlaced.push_back(1);
            m_Fat.Set(q, FATSECT);
            difatChanged = true;
            changed = true;
        }
        m_Fat.dirtyPages.resize(std::max(m_Fat.dirtyPages.size(), m_FatLoc.size()), 0);
        for (std::size_t j = 0; j < m_FatLoc.size(); ++j) {
            if (!m_Fat.dirtyPages[j] || m_FatPlaced[j])
                continue;
            std::uint32_t q;
            if (HRESULT hr = m_Fat.Alloc(FREESECT, &q); FAILED(hr))
                return hr;
            m_Fat.Set(q, FATSECT);
            m_Fat.Free(m_FatLoc[j]);
            m_FatLoc[j] = q;
            m_FatPlaced[j] = 1;
            if (j >= kHeaderDifat)
                difatChanged = true;
            changed = true;
        }
        const std::size_t beyond =
            m_FatLoc.size() > kHeaderDifat ? m_FatLoc.size() - kHeaderDifat : 0;
        const std::size_t difatNeeded = DivUp(beyond, epp - 1);
        if (difatNeeded != m_DifatLoc.size())
            difatChanged = true;
        if (difatChanged && !difatFresh) {
            for (std::uint32_t s : m_DifatLoc)
                m_Fat.Free(s);
            m_DifatLoc.clear();
            difatFresh = true;
            changed = true;
        }
        if (difatFresh) {
            while (m_DifatLoc.size() > difatNeeded) {
                m_Fat.Free(m_DifatLoc.back());
                m_DifatLoc.pop_back();
                changed = true;
            }
            while (m_DifatLoc.size() < difatNeeded) {
                std::uint32_t q;
                if (HRESULT hr = m_Fat.Alloc(FREESECT, &q); FAILED(hr))
                    return hr;
                m_Fat.Set(q, DIFSECT);
                m_DifatLoc.push_back(q);
                changed = true;
            }
        }
        if (!changed)
            break;
    }

    // Write the FAT pages that changed, then the DIFAT when it did.
    const std::uint32_t S = m_SectorSize;
    std::vector<std::uint8_t> page(S);
    for (std::size_t j = 0; j < m_FatLoc.size(); ++j) {
        if (!m_Fat.dirtyPages[j])
            continue;
        for (std::uint32_t i = 0; i < epp; ++i) {
            const std::size_t s = j * epp + i;
            Put32(&page[4 * i], s < m_Fat.next.size() ? m_Fat.next[s] : FREESECT);
        }
        if (HRESULT hr = WriteRaw(SectorOffset(m_FatLoc[j]), page.data(), S); FAILED(hr))
            return hr;
    }
    if (difatFresh) {
        std::size_t next = kHeaderDifat;
        for (std::size_t k = 0; k < m_DifatLoc.size(); ++k) {
            for (std::uint32_t i = 0; i + 1 < epp; ++i, ++next)
                Put32(&page[4 * i], next < m_FatLoc.size() ? m_FatLoc[next] : FREESECT);
            Put32(&page[4 * (epp - 1)], k + 1 < m_DifatLoc.size() ? m_DifatLoc[k + 1] : ENDOFCHAIN);
            if (HRESULT hr = WriteRaw(SectorOffset(m_DifatLoc[k]), page.data(), S); FAILED(hr))
                return hr;
        }
    }
    std::fill(m_Fat.dirtyPages.begin(), m_Fat.dirtyPages.end(), 0);
    return S_OK;
}

HRESULT CompoundFile::WriteHeader()
{
    std::vector<std::uint8_t> h(m_SectorSize, 0);
    std::memcpy(&h[hdr::kSignature], kSignature, sizeof kSignature);
    Put16(&h[hdr::kMinorVersion], kMinorVersion);
    Put16(&h[hdr::kMajorVersion], m_Major);
    Put16(&h[hdr::kByteOrder], kByteOrderMark);
    Put16(&h[hdr::kSectorShift], std::uint16_t(m_Shift));
    Put16(&h[hdr::kMiniSectorShift], kMiniSectorShift);
    Put32(&h[hdr::kDirSectors], m_Major == 3 ? 0 : std::uint32_t(m_DirHolder.chain.size()));
    Put32(&h[hdr::kFatSectors], std::uint32_t(m_FatLoc.size()));
    Put32(&h[hdr::kFirstDirSector], m_DirHolder.chain[0]);
    Put32(&h[hdr::kTransaction], m_TransactionSignature);
    Put32(&h[hdr::kMiniCutoff], kMiniCutoff);
    Put32(&h[hdr::kFirstMiniFat],
          m_MiniFatHolder.chain.empty() ? ENDOFCHAIN : m_MiniFatHolder.chain[0]);
    Put32(&h[hdr::kMiniFatSectors], std::uint32_t(m_MiniFatHolder.chain.size()));
    Put32(&h[hdr::kFirstDifat], m_DifatLoc.empty() ? ENDOFCHAIN : m_DifatLoc[0]);
    Put32(&h[hdr::kDifatSectors], std::uint32_t(m_DifatLoc.size()));
    for (std::size_t i = 0; i < kHeaderDifat; ++i)
        Put32(&h[hdr::kDifat + 4 * i], i < m_FatLoc.size() ? m_FatLoc[i] : FREESECT);
    return m_Io->WriteAt(0, h.data(), h.size());
}

HRESULT CompoundFile::Commit()
{
    if (m_Closed)
        return STG_E_REVERTED;
    if (!m_Writable || !m_Modified)
        return S_OK;

    // The file stays one that no commit wrote until this commit's header is
    // out: a commit that fails before leaves a revert going back to empty.
    if (m_Fresh)
        if (HRESULT hr = CloseHoles(); FAILED(hr))
            return hr;
    // The mini FAT and the directory, each into sectors the committed state does not use.
    if (HRESULT hr = WriteTable(m_MiniFatHolder, m_MiniFat); FAILED(hr))
        return hr;
    m_Root->mtime = CommitMark(m_Root->mtime);
    std::vector<std::uint8_t> dir = SerializeDirectory();
    const std::uint32_t S = m_SectorSize;
    const std::size_t dirSectors = dir.size() / S;
    if (dirSectors < m_DirHolder.chain.size())
        m_Fat.Shrink(m_DirHolder.chain, dirSectors);
    m_DirHolder.size = dir.size();
    for (std::size_t k = 0; k < dirSectors; ++k) {
        const std::size_t at = k * S;
        if (at + S <= m_DirBytes.size() && k < m_DirHolder.chain.size() &&
            std::memcmp(&dir[at], &m_DirBytes[at], S) == 0)
            continue;
        // What the directory's sectors hold, also after a commit that fails
        // later: a sector that failed holds what it may.
        if (HRESULT hr = WriteBig(m_DirHolder, at, &dir[at], S); FAILED(hr)) {
            m_DirBytes.resize(std::min(m_DirBytes.size(), at));
            return hr;
        }
        if (at + S <= m_DirBytes.size())
            std::memcpy(&m_DirBytes[at], &dir[at], S);
    }
    if (HRESULT hr = PlaceFat(); FAILED(hr))
        return hr;

    // Every sector the new state uses must lie in the file.
    std::uint64_t used = 0;
    for (std::size_t s = m_Fat.next.size(); s-- > 0;)
        if (m_Fat.next[s] != FREESECT) {
            used = s + 1;
            break;
        }
    const std::uint64_t needed = (used + 1) * S;
    std::uint64_t length = 0;
    if (HRESULT hr = m_Io->Size(&length); FAILED(hr))
        return hr;
    if (length < needed)
        if (HRESULT hr = m_Io->Truncate(needed); FAILED(hr))
            return hr;

    ++m_TransactionSignature;
    if (HRESULT hr = m_Io->Sync(); FAILED(hr))
        return hr;
    HRESULT hr = WriteHeader();
    if (SUCCEEDED(hr))
        hr = m_Io->Sync();
    if (FAILED(hr)) {
        // The header on the disk may be the new one or the old one now: until
        // a commit gets through, a close or revert keeps every sector either
        // one points to, and the next commit writes around both. A new file
        // may hold this header: a revert reads what the file holds.
        m_Fresh = false;
        m_CommittedLength = std::max(m_CommittedLength, needed);
        m_Fat.committedUse.resize(m_Fat.next.size(), 0);
        for (std::size_t s = 0; s < m_Fat.next.size(); ++s)
            if (m_Fat.next[s] != FREESECT)
                m_Fat.committedUse[s] = 1;
        return hr;
    }

    // The new state is live: what the old one used is free from now on.
    m_Fresh = false;
    if (length > needed && SUCCEEDED(m_Io->Truncate(needed)))
        length = needed;
    m_Fat.committedUse.assign(m_Fat.next.size(), 0);
    for (std::size_t s = 0; s < m_Fat.next.size(); ++s)
        m_Fat.committedUse[s] = m_Fat.next[s] != FREESECT;
    m_Fat.hint = 0;
    m_DirBytes = std::move(dir);
    m_CommittedLength = std::max(length, needed);
    m_Modified = false;
    return S_OK;
}

bool CompoundFile::WrittenSinceCommit(const Node& node) const
{
    if (node.type != kTypeStream)
        return std::any_of(node.children.begin(), node.children.end(),
                           [this](const auto& child) { return WrittenSinceCommit(*child); });
    if (!node.inMini)
        return std::any_of(node.chain.begin(), node.chain.end(),
                           [this](std::uint32_t s) { return !m_Fat.Protected(s); });
    // A mini sector lies in a sector of the mini stream, which a write into it
    // moves when the last commit keeps it.
    const std::vector<std::uint32_t>& mini = m_Root->chain;
    const std::uint32_t perSector = m_SectorSize / kMiniSize;
    return std::any_of(node.chain.begin(), node.chain.end(), [&](std::uint32_t m) {
        const std::size_t at = m / perSector;
        return at >= mini.size() || !m_Fat.Protected(mini[at]);
    });
}

HRESULT CompoundFile::Revert()
{
    if (m_Closed)
        return STG_E_REVERTED;
    Kill(*m_Root);
    // A file that no commit wrote yet goes back to empty.
    if (m_Fresh) {
        static_cast<CachedFile&>(*m_Io).Discard();
        m_Io->Truncate(0);
        InitEmpty(m_Shift);
        return S_OK;
    }
    if (m_Writable) {
        static_cast<CachedFile&>(*m_Io).Discard();
        m_Io->Truncate(m_CommittedLength);
    }
    HRESULT hr = Load();
    if (FAILED(hr))
        Close();
    return hr;
}

void CompoundFile::Close()
{
    if (m_Closed)
        return;
    if (m_Root)
        Kill(*m_Root);
    if (m_Writable && m_Modified) {
        static_cast<CachedFile&>(*m_Io).Discard();
        m_Io->Truncate(m_CommittedLength);
    }
    m_Closed = true;
    m_Io.reset();
}

FILETIME FixedClock()
{
    return g_FixedClock.load(std::memory_order_relaxed);
}

} // namespace cfb

namespace storage {

void UseFixedClock(std::int64_t unixSeconds)
{
    // 100 ns units between 1601 and 1970, and in a second; the latest time
    // leaves a second of marks above it.
    constexpr std::uint64_t kEpochDelta = 116444736000000000ull;
    constexpr std::uint64_t kSecond = 10000000ull;
    constexpr std::int64_t kLatest = std::int64_t((~std::uint64_t(0) - kEpochDelta) / kSecond) - 1;
    const std::int64_t seconds = std::clamp<std::int64_t>(unixSeconds, 0, kLatest);
    cfb::g_FixedClock.store(kEpochDelta + std::uint64_t(seconds) * kSecond,
                            std::memory_order_relaxed);
}

} // namespace storage
