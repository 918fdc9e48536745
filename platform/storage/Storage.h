#pragma once
// Structured storage: compound files holding a tree of storages and streams,
// with the platform's interface, mode flags and result codes. Names are UTF-8
// here; the file keeps them as UTF-16.
#include "platform/com/Stream.h"

#include <memory>
#include <string>
#include <vector>

// --- mode flags -------------------------------------------------------------

constexpr DWORD STGM_READ = 0x00000000;
constexpr DWORD STGM_WRITE = 0x00000001;
constexpr DWORD STGM_READWRITE = 0x00000002;
constexpr DWORD STGM_SHARE_DENY_NONE = 0x00000040;
constexpr DWORD STGM_SHARE_DENY_READ = 0x00000030;
constexpr DWORD STGM_SHARE_DENY_WRITE = 0x00000020;
constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x00000010;
constexpr DWORD STGM_PRIORITY = 0x00040000;
constexpr DWORD STGM_CREATE = 0x00001000;
constexpr DWORD STGM_CONVERT = 0x00020000;
constexpr DWORD STGM_FAILIFTHERE = 0x00000000;
constexpr DWORD STGM_DIRECT = 0x00000000;
constexpr DWORD STGM_TRANSACTED = 0x00010000;
constexpr DWORD STGM_NOSCRATCH = 0x00100000;
constexpr DWORD STGM_NOSNAPSHOT = 0x00200000;
constexpr DWORD STGM_SIMPLE = 0x08000000;
constexpr DWORD STGM_DIRECT_SWMR = 0x00400000;
constexpr DWORD STGM_DELETEONRELEASE = 0x04000000;

constexpr DWORD STGM_ACCESS_MASK = 0x00000003;
constexpr DWORD STGM_SHARE_MASK = 0x00000070;

// MoveElementTo
constexpr DWORD STGMOVE_MOVE = 0;
constexpr DWORD STGMOVE_COPY = 1;

// Names left out of CopyTo and of opening; nullptr for none.
using SNB = const std::vector<std::string>*;

struct IEnumSTATSTG : IUnknown
{
    static constexpr IID iid = Guid("0000000d-0000-0000-C000-000000000046");

    // Gives up to celt entries; S_FALSE when fewer than celt were left.
    virtual HRESULT Next(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumSTATSTG** ppenum) = 0;
};

struct IStorage : IUnknown
{
    static constexpr IID iid = Guid("0000000b-0000-0000-C000-000000000046");

    virtual HRESULT CreateStream(const std::string& name, DWORD grfMode, DWORD reserved1,
                                 DWORD reserved2, IStream** ppstm) = 0;
    virtual HRESULT OpenStream(const std::string& name, void* reserved1, DWORD grfMode,
                               DWORD reserved2, IStream** ppstm) = 0;
    virtual HRESULT CreateStorage(const std::string& name, DWORD grfMode, DWORD reserved1,
                                  DWORD reserved2, IStorage** ppstg) = 0;
    virtual HRESULT OpenStorage(const std::string& name, IStorage* pstgPriority, DWORD grfMode,
                                SNB snbExclude, DWORD reserved, IStorage** ppstg) = 0;
    // Copies every element (with the class and state bits) into pstgDest,
    // merging with storages of the same name and replacing streams.
    virtual HRESULT CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude,
                           IStorage* pstgDest) = 0;
    virtual HRESULT MoveElementTo(const std::string& name, IStorage* pstgDest,
                                  const std::string& newName, DWORD grfFlags) = 0;
    virtual HRESULT Commit(DWORD grfCommitFlags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                                 IEnumSTATSTG** ppenum) = 0;
    virtual HRESULT DestroyElement(const std::string& name) = 0;
    virtual HRESULT RenameElement(const std::string& oldName, const std::string& newName) = 0;
    // An empty name sets the times of this storage itself; null pointers leave a time.
    virtual HRESULT SetElementTimes(const std::string& name, const FILETIME* pctime,
                                    const FILETIME* patime, const FILETIME* pmtime) = 0;
    virtual HRESULT SetClass(const CLSID& clsid) = 0;
    virtual HRESULT SetStateBits(DWORD grfStateBits, DWORD grfMask) = 0;
    virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
};

// Creates a compound file. Without STGM_CREATE an existing file gives
// STG_E_FILEALREADYEXISTS; with it, the file is replaced: one with content
// stays as it was, held with the share locks asked for, until the new file's
// first commit (a direct one commits at the latest when released) puts the new
// file, written beside it, in its place in one step. A storage released before
// that leaves the old file. An empty or missing file becomes the new one at once
// (a direct one stays empty until its first commit). A file written beside
// another or in direct mode is written whole by its first commit: it holds no
// free sector but what its tables round up to.
HRESULT StgCreateDocfile(const std::string& path, DWORD grfMode, DWORD reserved,
                         IStorage** ppstgOpen);
// As StgCreateDocfile with STGM_CREATE, over a file that is there: the new
// file is written beside it, whatever it holds (also nothing), and takes its
// place at the first commit. The file is only opened, never made: a path that
// names none (any more) gives STG_E_FILENOTFOUND or STG_E_PATHNOTFOUND, and
// nothing is made there.
HRESULT StgCreateDocfileReplacing(const std::string& path, DWORD grfMode, IStorage** ppstgOpen);
// As StgCreateDocfile, for a file of this program's own that no one opens
// before the storage's first commit (a temporary file it made for the job):
// the file stays empty until that commit, which writes it whole.
HRESULT StgCreateDocfileWhole(const std::string& path, DWORD grfMode, IStorage** ppstgOpen);
// As StgCreateDocfile, with the sector size of the new file: 512 (the usual
// version 3 file) or 4096 (version 4).
HRESULT StgCreateDocfileWithSectorSize(const std::string& path, DWORD grfMode, ULONG sectorSize,
                                       IStorage** ppstgOpen);
// Opens a compound file. A second open that the share modes forbid gives
// STG_E_LOCKVIOLATION; a file the user may not open as asked gives
// STG_E_ACCESSDENIED; a file that is no compound file STG_E_FILEALREADYEXISTS.
HRESULT StgOpenStorage(const std::string& path, IStorage* pstgPriority, DWORD grfMode,
                       SNB snbExclude, DWORD reserved, IStorage** ppstgOpen);
// Whether the file under a root storage opened or created for writing by
// path is still the one it opened or last committed: S_OK, or
// STG_E_NOTCURRENT when another program has put another file in its place
// (also by writing over it in place). Such a storage writes and cuts back
// nothing of its file any more: each fails with STG_E_NOTCURRENT. S_OK for
// other storages.
HRESULT StgCheckOwnFile(IStorage* root);
namespace storage {
struct OwnFileMark;
}
// What the file under such a root holds as this program's now: the header
// and first directory sector of its last commit (or of its open). Kept past
// the root's release; none for other storages.
std::shared_ptr<const storage::OwnFileMark> StgOwnFileMark(IStorage* root);
// Holds a root just opened by path to what an earlier root of the same file
// held as this program's (mark), in place of what it found at its open: the
// file opened again is this program's only while it holds what this program
// left there. Gives StgCheckOwnFile's answer; S_OK without a mark.
HRESULT StgHoldToOwnFileMark(IStorage* root,
                             const std::shared_ptr<const storage::OwnFileMark>& mark);
// The device and inode of the file a root storage opened or created by path
// has open (a created one: the file its first commit puts at the path),
// whatever the path names now; false for other storages.
bool StgFileIdentity(IStorage* root, std::uint64_t* dev, std::uint64_t* ino);
// Whether the next commit of a root storage writes its file whole, with no
// free sector but its tables' rounding: no commit has written the file yet
// (a file made to be written whole, one written beside the file it
// replaces). False for other storages and for a file committed before.
bool StgWritesWhole(IStorage* root);
// Whether path names the very file such a root has open (its device and
// inode) and that file still holds what the root holds as its own
// (StgCheckOwnFile): S_OK, or STG_E_NOTCURRENT for another file, one moved
// there or one written over it in place; the error of a failed read.
HRESULT StgCheckOwnFileAt(IStorage* root, const std::string& path);
// Whether a program (this one or another) has the file open as a storage now:
// its share locks stand on it. False when it cannot be read.
bool StgIsOpenAsStorage(const std::string& path);
// S_OK for a compound file, S_FALSE for another file, an error when it cannot be read.
HRESULT StgIsStorageFile(const std::string& path);

namespace storage {
// For build tools that write files of their own (the program never sets it):
// from here on, the times compound files record are unixSeconds (seconds
// since 1970, UTC; below 0 is 1970) in place of the clock's, and a commit's
// mark is that time plus a count of the process's commits (still never the
// mark the commit before wrote), so that the same writes give the same bytes
// from run to run. Without it, times are the clock's and marks are drawn at
// random, and differ between programs.
void UseFixedClock(std::int64_t unixSeconds);
} // namespace storage

// --- the file layer under a compound file -------------------------------------

// What a compound file reads and writes through. The normal one is a POSIX file;
// tests put their own underneath (counting bytes, losing unsynced writes).
class FileIo
{
public:
    virtual ~FileIo() = default;
    // Reads up to n bytes; *got is short only at the end of the file.
    virtual HRESULT ReadAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t* got) = 0;
    virtual HRESULT WriteAt(std::uint64_t offset, const void* buffer, std::size_t n) = 0;
    virtual HRESULT Sync() = 0;
    virtual HRESULT Truncate(std::uint64_t size) = 0;
    virtual HRESULT Size(std::uint64_t* size) = 0;
};

// A compound file over a file layer, without share locks. grfMode as for
// StgOpenStorage / StgCreateDocfile (the share bits are not looked at).
HRESULT StgCreateDocfileOnFileIo(std::shared_ptr<FileIo> file, DWORD grfMode, IStorage** ppstgOpen);
HRESULT StgOpenStorageOnFileIo(std::shared_ptr<FileIo> file, DWORD grfMode, IStorage** ppstgOpen);
