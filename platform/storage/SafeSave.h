#pragma once
// Replacing a file safely: the new content is written to a temporary file in
// the target's folder and renamed over the target only once it is complete
// and synced, so a kill, a full disk or a failing write at any moment leaves
// the old file as it was and never a half file under the final name.
//
//     storage::SafeSave save(target);
//     if (int err = save.Open()) ...;          // refuses a target that is no regular file
//     save.Write(data, n);                     // or write(save.Fd(), ...), or reopen
//     if (int err = save.Commit()) ...;        // sync, rename, sync the folder
//
// Write remembers its first failure and Commit reports it, so that a writer
// of many pieces checks once, at the end. A SafeSave that is destroyed
// without a successful Commit removes its temporary file. Errors are errno
// values.
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

// 0 when `target` is missing or a regular file (a symbolic link counts as what
// it points to); EISDIR for a folder, EINVAL for a device, pipe or socket.
int CheckReplaceable(const std::string& target);

// Writes the whole of n bytes to fd; an errno value on failure.
int WriteAll(int fd, const void* data, std::size_t n);

// Reads a whole file; nothing, with errno set, when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// "<what> <path>: <the system's text of err>".
std::string ErrnoText(const std::string& what, const std::string& path, int err);

// Syncs a folder, so that a rename inside it survives a power cut.
int SyncFolder(const std::string& folder);

// A file renamed into place (a SafeSave's commit, a move) is written, and the
// write done, also when its folder cannot be synced after: the new name may
// then not outlast a power cut. Such a file is said on stderr at once and
// noted, for the program to tell the user where a window is open.
struct FolderNotSynced
{
    std::string file;
    int error = 0;
    // "<file> is written, but its folder cannot be synced (<error>): a power
    // cut may still undo this write"
    std::string Text() const;
};
void NoteFolderNotSynced(const std::string& file, int err);
// The files noted since the last call, from any thread, oldest first.
std::vector<FolderNotSynced> TakeFoldersNotSynced();
// Whether a file is noted that no one has taken yet.
bool AnyFolderNotSynced();
// Asked with the folder before each folder sync (none: nothing); an error it
// gives is the sync's. For tests: a file system whose folders cannot be synced.
void SetFolderSyncHookForTests(std::function<int(const std::string& folder)> hook);

// The folder part of a path ("." for a bare name).
std::string FolderOfPath(const std::string& path);

// Replaces target with a whole copy of source through a SafeSave: on any
// failure target stays as it was. Source must be a regular file (EISDIR,
// EINVAL otherwise); source and target may be the same file.
int CopyReplacing(const std::string& source, const std::string& target);

// Temporary files beside a target are held under an exclusive advisory lock
// (flock) for as long as their writer has them open, so that a temporary left
// by a writer that was killed is told from one still being written: its lock
// can be taken.
//
// Creates a temporary file at path, locked, and gives its descriptor in fd:
// exactly that name (EEXIST when it is taken), or a unique one when path ends
// in "XXXXXX" (path is then the name made). A new name gets mode less the
// umask; a unique one is private. Where the file system has no such locks the
// file is made all the same, unlocked, and no sweep removes it.
// A file whose lock another holds for longer than a sweep's removal lasts
// (the sweeping program stopped) is left to it, and another is made.
int CreateHeldTemporary(std::string& path, unsigned mode, int& fd);
// Called with each file CreateHeldTemporary has made, before it takes its
// lock (none: nothing); for tests.
void SetTemporaryMadeHookForTests(std::function<void(const std::string& path)> hook);

// Removes the files of folder whose names begin with prefix, that isTemporary
// accepts and whose lock can be taken: temporaries that no writer holds any
// more. Files the user may not open or remove stay, as do folders and links.
// The folder is listed for it, or, inside a SweepRun, once for the run.
void RemoveAbandonedTemporaries(const std::string& folder, std::string_view prefix,
                                const std::function<bool(std::string_view name)>& isTemporary);

// The temporaries a SafeSave makes for target ("<target>.tmp-XXXXXX") that no
// writer holds any more are removed; every SafeSave does this when it opens.
void RemoveAbandonedSaveTemporaries(const std::string& target);

// A run of many files written into one folder (an export, a print run) lists
// that folder once for its sweeps of abandoned temporaries, not once a file:
// while a Scope of the run is alive on a thread, the sweeps made on that
// thread (RemoveAbandonedTemporaries, and so every SafeSave's Open) take the
// folder's names from the listing the run made at its first sweep there.
// What a sweep removes stays as it was, the temporaries of its own names that
// no writer holds; one left behind after the run listed its folder stays
// until a sweep outside the run. A run may be shared by several threads.
class SweepRun
{
public:
    SweepRun() = default;
    SweepRun(const SweepRun&) = delete;
    SweepRun& operator=(const SweepRun&) = delete;

    // Makes run the thread's run for the scope's life; the former one after.
    class Scope
    {
    public:
        explicit Scope(SweepRun& run);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        SweepRun* m_Former;
    };

    // The run of the calling thread's innermost Scope; null outside any.
    static SweepRun* Current();
    // The names in folder that begin with prefix, from the run's listing of
    // folder, which is made now when the run has none; none when the folder
    // cannot be read (it is listed again next time).
    std::vector<std::string> NamesIn(const std::string& folder, std::string_view prefix);

private:
    std::mutex m_Mutex;
    std::map<std::string, std::vector<std::string>, std::less<>> m_Listings; // sorted names
};

class SafeSave;
// Opens save and writes a whole copy of source into its temporary file, which
// replaces the target only when save is committed. Source as for CopyReplacing.
int CopyIntoSafeSave(const std::string& source, SafeSave& save);

// Moves a whole, synced file from onto to, replacing it in one step and
// keeping to's permissions and group (a new to gets those of a new file in
// its folder, 0666 less the umask); across file systems a CopyReplacing replaces it,
// then from is deleted. Until the step that replaces it, to stays as it was;
// any failing step is a failure, whatever error number it leaves.
int MoveReplacing(const std::string& from, const std::string& to);

// Moves a whole file from onto the new name to, never replacing a file there:
// EEXIST when to is taken. The file gets the permissions and group of a new
// file in to's folder. Across file systems a copy is written beside to and
// takes its name only once it is whole and synced, then from is deleted. On
// any failure to is not made and from stays as it was.
int MoveToNewName(const std::string& from, const std::string& to);

class SafeSave
{
public:
    // A target that does not exist yet is made with newFileMode less the umask.
    explicit SafeSave(std::string target, unsigned newFileMode = 0666);
    ~SafeSave();
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    // Checks the target and creates the temporary file beside it, open for
    // writing and held (CreateHeldTemporary) until it is committed or
    // discarded, with the target's permissions and group (a new file gets
    // newFileMode less the umask, and its folder's group where the folder
    // hands it on). Abandoned temporaries of the target go first.
    int Open();
    // Appends to the temporary file. After the first failure, later writes
    // do nothing and Commit reports that failure.
    void Write(const void* data, std::size_t n);
    int WriteError() const { return m_WriteError; }
    int Fd() const { return m_Fd; }
    const std::string& TempPath() const { return m_Temp; }
    const std::string& Target() const { return m_Target; }

    // Syncs and closes the temporary file, renames it over the target and
    // syncs the folder. On failure the temporary file is removed and the
    // target is untouched. Once renamed the target is written: a folder that
    // cannot be synced after is noted (NoteFolderNotSynced), not a failure.
    int Commit();
    // As Commit, but the target must not exist: EEXIST when it does, and
    // nothing is replaced, also when another file takes the name meanwhile.
    int CommitNew();
    // As Commit, for a target that must still be the file the caller means
    // to replace: the new file takes the target's name in one step that
    // keeps the file it displaces (renameat2 RENAME_EXCHANGE), and isOwn is
    // asked with the path that file has then (the temporary's name) whether
    // it was the one meant. When it was not, the two are exchanged back, the
    // new file is removed and ESTALE is given: the target holds what another
    // put there. Should that exchange back fail, its error is given and the
    // displaced file is kept at DisplacedPath() ("<target>.other-XXXXXX"). A target gone
    // meanwhile is not replaced: the new file takes the free name (ESTALE when
    // another file takes it first). Where the file system has no exchange
    // (EINVAL, ENOSYS, ENOTSUP) isOwn is asked with the target's path, and
    // the new file renamed over it as Commit does.
    int CommitExchanging(const std::function<bool(const std::string& path)>& isOwn);
    // Where a failed exchange back left the displaced file; empty otherwise.
    const std::string& DisplacedPath() const { return m_Displaced; }
    bool Replaced() const { return m_Replaced; }
    // Closes and removes the temporary file; the target is untouched.
    void Discard();

private:
    int Finish(bool replace);
    // Closes the temporary file after its sync; the first error.
    int CloseWritten();
    // The rename done: the temporary's lock goes, and the folder is synced.
    int Renamed();

    std::string m_Target;
    std::string m_Temp;
    unsigned m_NewFileMode;
    int m_Fd = -1;
    // A second descriptor of the temporary file that keeps its lock until the
    // rename is done (Commit closes m_Fd before it).
    int m_Held = -1;
    int m_WriteError = 0;
    bool m_Replaced = false;
    std::string m_Displaced;
};

// Called by CommitExchanging with its target just before the exchange (none:
// nothing). An error it gives is taken as the exchange's own failure. For
// tests: another program's move or copy onto the target at that moment, or a
// file system without the exchange.
void SetBeforeExchangeHookForTests(std::function<int(const std::string& target)> hook);

} // namespace storage
