#pragma once
// The file layer under a writable compound file that keeps it from writing
// into a file another program has put in its place without a new name (a copy
// onto it keeps the name and the inode). Before every write and every
// cut-back it reads, from the file itself, the header sector and the first
// sector of the committed directory, and compares them with those of the
// state this program opened or last committed: neither changes between
// commits, since only a commit writes the header and a commit writes the
// directory into sectors the committed state does not use. Every commit
// writes a time with a random part into the root entry, which stands in that
// directory sector: another program that commits the same changes to a copy
// of the same file still leaves sectors of its own. After a commit
// that failed, the disk may hold its header or the one before: both count as
// this program's until a commit gets through.
#include "platform/storage/Storage.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace storage {

// A compound file's state as the guard compares it.
struct OwnFileState
{
    std::vector<std::uint8_t> header; // the whole header sector
    std::uint64_t dirAt = 0;          // where the first directory sector lies
    std::vector<std::uint8_t> dir;    // what it held
};

// What a guard holds as its file's own at one moment: the state of the last
// commit, or the states of the last two while a commit is not known to have
// gone through. Kept past the close of the storage, it tells whether a file
// opened again by the same path is still the one this program left.
struct OwnFileMark
{
    std::vector<OwnFileState> states;
    bool anothers = false; // the file had been found to be another's
};

class OwnFileGuard final : public FileIo
{
public:
    // Takes what io holds now as this program's: a compound file's header and
    // directory sector, or an empty file whose first header is still to come.
    explicit OwnFileGuard(std::shared_ptr<FileIo> io);

    HRESULT ReadAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t* got) override
    {
        return m_Io->ReadAt(offset, buffer, n, got);
    }
    // Both refuse with STG_E_NOTCURRENT, writing nothing, when another file
    // has taken the place of this program's.
    HRESULT WriteAt(std::uint64_t offset, const void* buffer, std::size_t n) override;
    HRESULT Truncate(std::uint64_t size) override;
    HRESULT Sync() override;
    HRESULT Size(std::uint64_t* size) override { return m_Io->Size(size); }

    // S_OK while the file holds this program's state, STG_E_NOTCURRENT once
    // another file has been found in its place (for good: a file that was
    // another's once is never written again), or the error of a failed read.
    HRESULT Check();

    // What this guard holds as its file's own now.
    OwnFileMark Mark() const;
    // Holds the file, right after its open, to what an earlier guard of it
    // held as its own (mark) in place of what this one found at the open: a
    // file opened again by its path is this program's only while it holds
    // what this program left there. Gives Check(). A mark without states (a
    // file never committed) changes nothing.
    HRESULT HoldTo(const OwnFileMark& mark);

private:
    using State = OwnFileState;
    // The header sector that header's first bytes begin, and the directory
    // sector it names, as the file holds it.
    HRESULT ReadState(std::vector<std::uint8_t> header, State& out);
    HRESULT ReadBytes(std::uint64_t offset, std::size_t n, std::vector<std::uint8_t>& out);

    std::shared_ptr<FileIo> m_Io;
    std::vector<State> m_Own;     // none: a new file, still without a header
    bool m_HeaderWritten = false; // a header went out since the last sync
    bool m_TakenOver = false;
};

} // namespace storage
