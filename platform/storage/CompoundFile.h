#pragma once
// The compound-file format under the storage objects: sector tables, the
// element tree, stream data, and the shadow-writing commit that keeps the last
// committed state intact until one final header write makes the new one live.
#include "platform/storage/Storage.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace cfb {

// The time storage::UseFixedClock set, in 100 ns units since 1601; 0 while
// the clock is the system's.
FILETIME FixedClock();

constexpr std::uint32_t FREESECT = 0xFFFFFFFF;
constexpr std::uint32_t ENDOFCHAIN = 0xFFFFFFFE;
constexpr std::uint32_t FATSECT = 0xFFFFFFFD;
constexpr std::uint32_t DIFSECT = 0xFFFFFFFC;
constexpr std::uint32_t MAXREGSECT = 0xFFFFFFFA;
constexpr std::uint32_t NOSTREAM = 0xFFFFFFFF;
constexpr std::uint32_t kMiniCutoff = 4096;
constexpr std::uint32_t kMiniSize = 64;
constexpr std::size_t kMaxNameUnits = 31;

constexpr std::uint8_t kTypeStorage = 1;
constexpr std::uint8_t kTypeStream = 2;
constexpr std::uint8_t kTypeRoot = 5;

// One element. Streams below the cutoff keep their data in mini sectors;
// `chain` lists the sectors (mini or regular) that hold it, in order.
struct Node
{
    std::u16string name;
    std::uint8_t type = kTypeStream;
    CLSID clsid{};
    std::uint32_t stateBits = 0;
    FILETIME ctime = 0;
    FILETIME mtime = 0;
    std::uint64_t size = 0;
    bool inMini = false;
    std::vector<std::uint32_t> chain;
    Node* parent = nullptr;
    std::vector<std::shared_ptr<Node>> children; // in the format's name order
    bool alive = true;
    int openCount = 0;
};

// The format's order of names: shorter first, then by upper-cased code units.
int CompareNames(const std::u16string& a, const std::u16string& b);
// UTF-8 to UTF-16; false for text that is no valid UTF-8.
bool Utf8ToUtf16(const std::string& in, std::u16string& out);
std::string Utf16ToUtf8(const std::u16string& in);
// An element name as the API gives it, checked: STG_E_INVALIDNAME when empty,
// longer than 31 units or holding a character the format forbids.
HRESULT ToElementName(const std::string& name, std::u16string& out);

// The former values of what one change altered in the sector tables and the
// chains, in the order it altered them, so that a change that fails can be
// taken back whole.
struct Journal
{
    struct Entry
    {
        std::vector<std::uint32_t>* values;
        std::size_t index; // the former length, for a change of length
        std::uint32_t old;
        bool length;
    };
    std::vector<Entry> entries;

    void Value(std::vector<std::uint32_t>& v, std::size_t i)
    {
        entries.push_back({&v, i, v[i], false});
    }
    void Length(std::vector<std::uint32_t>& v) { entries.push_back({&v, v.size(), 0, true}); }
    // v is cut to count entries.
    void Cut(std::vector<std::uint32_t>& v, std::size_t count)
    {
        for (std::size_t i = count; i < v.size(); ++i)
            Value(v, i);
        Length(v);
    }
    void Undo()
    {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->length)
                it->values->resize(it->index);
            else
                (*it->values)[it->index] = it->old;
        }
        entries.clear();
    }
};

// A chain table (the FAT or the mini FAT) with the sectors the last committed
// state uses, which must not be written before the next commit.
struct SectorTable
{
    std::vector<std::uint32_t> next;
    std::vector<std::uint8_t> committedUse;
    std::vector<std::uint8_t> dirtyPages;
    std::uint32_t perPage = 128;
    std::uint32_t hint = 0;
    Journal* journal = nullptr; // while a change that may be taken back runs
    // Sectors a chain holds without their ever having been written: they read
    // as zeros, and writing them may take room on the disk (a hole in the
    // file, or past its end).
    std::vector<std::uint8_t> unwritten;
    // Sectors the running change freed: taking the change back points its
    // chains at them again, so they are not given out before it ends.
    std::vector<std::uint8_t> freedInChange;
    std::vector<std::uint32_t> freedList;

    bool Protected(std::uint32_t s) const { return s < committedUse.size() && committedUse[s]; }
    bool Unwritten(std::uint32_t s) const { return s < unwritten.size() && unwritten[s]; }
    void MarkUnwritten(std::uint32_t s);
    void Set(std::uint32_t s, std::uint32_t value);
    // A free sector that the committed state does not use and the running
    // change did not free; `preferred` first.
    HRESULT Alloc(std::uint32_t preferred, std::uint32_t* out);
    void Free(std::uint32_t s);
    // The running change is over, taken back or not: what it freed can be given out.
    void EndChange();
    HRESULT Grow(std::vector<std::uint32_t>& chain, std::size_t count);
    void Shrink(std::vector<std::uint32_t>& chain, std::size_t count);
    void Replace(std::vector<std::uint32_t>& chain, std::size_t index, std::uint32_t with);
};

class CompoundFile
{
public:
    // A new, empty compound file written over whatever `io` holds; sectors of
    // 512 bytes (shift 9, version 3) or 4096 (shift 12, version 4). Unless
    // writeEmpty, the empty file is not written: `io` stays empty until the
    // first commit, which writes the file whole (see CloseHoles).
    static HRESULT Create(std::shared_ptr<FileIo> io, std::shared_ptr<CompoundFile>& out,
                          std::uint32_t sectorShift = 9, bool writeEmpty = true);
    static HRESULT Open(std::shared_ptr<FileIo> io, bool writable,
                        std::shared_ptr<CompoundFile>& out);

    std::recursive_mutex& Mutex() { return m_Mutex; }
    const std::shared_ptr<Node>& Root() const { return m_Root; }
    bool Writable() const { return m_Writable && !m_Closed; }
    bool Closed() const { return m_Closed; }
    // No commit has written the file yet: its first one writes it whole.
    bool Fresh() const { return m_Fresh && !m_Closed; }

    // Elements.
    std::shared_ptr<Node> Find(const Node& parent, const std::u16string& name) const;
    HRESULT AddChild(Node& parent, const std::u16string& name, std::uint8_t type,
                     std::shared_ptr<Node>* out);
    HRESULT Remove(Node& parent, const std::u16string& name);
    HRESULT Rename(Node& parent, const std::u16string& oldName, const std::u16string& newName);

    // Stream data.
    HRESULT ReadStream(Node& node, std::uint64_t offset, void* buffer, std::size_t n,
                       std::size_t* got);
    HRESULT WriteStream(Node& node, std::uint64_t offset, const void* buffer, std::size_t n);
    // A write or a change of size that fails leaves the stream as it was:
    // its size, its sectors and its bytes. Growing fills with zeros.
    HRESULT SetStreamSize(Node& node, std::uint64_t size);
    std::uint64_t MaxStreamSize() const;

    // Whether the element holds bytes written since the last commit: a stream
    // with a sector that commit does not use (for a stream in mini sectors, a
    // sector of the mini stream, which another mini stream written beside it
    // may have moved too), or a storage holding such a stream. Everything of a
    // file that no commit wrote yet is.
    bool WrittenSinceCommit(const Node& node) const;

    // Makes the working state the file's state.
    HRESULT Commit();
    // Drops the working state and every element object built on it.
    HRESULT Revert();
    // Drops the working state and the file.
    void Close();
    void MarkModified() { m_Modified = true; }

private:
    CompoundFile() = default;
    // Reading an existing file, one phase after the other; each refuses a
    // damaged file with the format's code.
    struct LoadState;
    HRESULT Load();
    HRESULT LoadHeader(LoadState& st);
    HRESULT LoadDifat(LoadState& st);
    HRESULT LoadFat(LoadState& st);
    HRESULT LoadDirectory(LoadState& st);
    HRESULT LoadMiniFat(LoadState& st);
    HRESULT LoadTree(LoadState& st);
    HRESULT LoadStreamChain(Node& node, LoadState& st, std::vector<std::uint8_t>& miniOwned);
    void MarkInUse(const LoadState& st);
    void InitEmpty(std::uint32_t sectorShift);

    std::uint64_t SectorOffset(std::uint32_t s) const { return (std::uint64_t(s) + 1) << m_Shift; }
    HRESULT ReadRaw(std::uint64_t offset, void* buffer, std::size_t n);
    HRESULT WriteRaw(std::uint64_t offset, const void* buffer, std::size_t n);

    HRESULT ReadBig(Node& node, std::uint64_t offset, std::uint8_t* dst, std::size_t n);
    HRESULT WriteBig(Node& node, std::uint64_t offset, const std::uint8_t* src, std::size_t n);
    // One write of a node's regular sectors, and those of its sectors that
    // the write moved because the last commit keeps them.
    struct Piece
    {
        std::uint64_t offset;
        const std::uint8_t* src;
        std::size_t n;
        std::vector<std::uint64_t> moved; // indices in the chain, ascending
        bool tookRoom = false;            // a sector moved past the written part of the file
    };
    HRESULT WritePieces(Node& node, std::span<Piece> pieces);
    HRESULT MoveKeptSectors(Node& node, Piece& piece);
    // The file ranges a piece writes over in place (its sectors not moved),
    // adjacent ones joined.
    struct InPlaceRun
    {
        std::uint64_t at;
        const std::uint8_t* src;
        std::size_t n;
    };
    void InPlaceRuns(Node& node, const Piece& piece, std::vector<InPlaceRun>& out) const;
    HRESULT ReadMini(Node& node, std::uint64_t offset, std::uint8_t* dst, std::size_t n);
    HRESULT WriteMini(Node& node, std::uint64_t offset, const std::uint8_t* src, std::size_t n);
    HRESULT GrowMiniChain(Node& node, std::size_t count);
    HRESULT ZeroRange(Node& node, std::uint64_t from, std::uint64_t to);
    // Growing fills with zeros unless the caller writes the new part at once.
    HRESULT ResizeStream(Node& node, std::uint64_t size, bool zeroFill = true);
    class StreamChange;
    void FreeData(Node& node);
    void Kill(Node& node);

    // A file with nothing committed yet is written whole by its first commit:
    // the sectors in use past the count of them move down into the free ones,
    // in order, and the mini stream's likewise, so that the file holds no free
    // sector but what its tables round up to.
    HRESULT CloseHoles();
    HRESULT CloseMiniHoles();
    HRESULT CloseSectorHoles();
    template <class Visit>
    void ForEachStream(Visit&& visit);

    std::vector<std::uint8_t> SerializeDirectory() const;
    HRESULT WriteTable(Node& holder, SectorTable& table);
    HRESULT PlaceFat();
    HRESULT WriteHeader();

    std::recursive_mutex m_Mutex;
    std::shared_ptr<FileIo> m_Io;
    bool m_Writable = false;
    bool m_Closed = false;
    bool m_Modified = false;
    std::uint16_t m_Major = 3;
    std::uint32_t m_Shift = 9;
    std::uint32_t m_SectorSize = 512;
    std::uint32_t m_TransactionSignature = 0;

    SectorTable m_Fat;
    SectorTable m_MiniFat;
    std::vector<std::uint32_t> m_FatLoc;   // where each FAT page lies
    std::vector<std::uint32_t> m_DifatLoc; // the DIFAT sectors, in chain order
    std::vector<std::uint8_t> m_FatPlaced; // pages moved during the running commit

    std::shared_ptr<Node> m_Root;         // its chain is the mini stream
    Node m_DirHolder;                     // the directory's sectors
    Node m_MiniFatHolder;                 // the mini FAT's sectors
    std::vector<std::uint8_t> m_DirBytes; // the committed directory
    // The journal of the running stream change, kept between changes so that
    // its room is made once: a stream written in blocks is many changes, and
    // each journals a few entries per sector it moves.
    Journal m_ChangeJournal;

    bool m_Fresh = false;         // no commit has written the file yet
    std::uint64_t m_ZeroFrom = 0; // sectors from here on were never written: they read as zeros
    std::uint64_t m_CommittedLength = 0;
};

} // namespace cfb
