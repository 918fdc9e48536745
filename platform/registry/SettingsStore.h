#pragma once
// The settings store that stands in for the registry below
// HKEY_CURRENT_USER\Software\Harrowick\Clasmont: a tree of keys with typed
// values, kept in one text file per user (the format is described at the top of
// SettingsText.cpp). Every change is written to disk at once, atomically,
// unless a Batch defers it; a failed write is returned and logged, and the
// change stays in memory for the next write. A damaged file is read as far as it
// can be and kept aside before it is ever replaced.
//
// Several programs may share the file. A write reads the file again and applies
// to it only the changes this store made since its last write (a deletion as a
// deletion), under a lock that every store over the same file takes; what was
// read becomes the store's memory. A call that sets or deletes a value is a
// change only when the value differs from what this store last read or wrote
// of it (or, for a value it never read nor wrote, from the memory): a program
// that writes back what it read keeps what another program set or deleted
// since. So no program drops what another wrote, unless it changed that value
// itself, and an Exclusive reads, changes and writes as one step. Between
// writes the calls see the memory: what another program wrote since is seen
// after the next write, or in an Exclusive.
//
// The lock is an flock on "<file>.lock"; where the file system refuses flock it
// is a file "<file>.locked" made only when missing, holding its holder's
// process and host. A write waits a while for another program's lock; after
// one wait ran out the store's later writes do not wait until it has a lock
// again. No write goes into the file while another program holds the lock:
// a write that cannot have it puts its changes into a side file of its own
// beside the file ("<file>.side-<time>-<host>-<process>-<start>-<n>", made
// whole by a rename), which every write that has the lock merges into the file
// (in the order they were made) and removes once the file is replaced, and
// which every read of the file reads too. A record a side file adds by number
// is noted in the file by the side file's name and its number there, so a
// side file merged again (its merger ended before it removed it) adds it no
// second time. A write is done once its file is renamed in, also when the
// folder cannot be synced after. A holder checks just before it
// replaces the file that the lock is still its own (a lock file is taken over
// from a holder stopped too long) and that no side file came meanwhile. Only
// a store that cannot lock at all (no flock and no lock file can be made)
// writes without the lock, and says so once.
#include "platform/types.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Registry value types, with their Windows numbers.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_LINK = 6;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

namespace registry {

// The maker's key and the application's key below HKEY_CURRENT_USER\Software.
constexpr const char* kMakerKey = "Harrowick";
constexpr const char* kApplicationKey = "Clasmont";

// A value: its type and its bytes. Strings (REG_SZ, REG_EXPAND_SZ) hold their
// text without a terminating zero; REG_DWORD holds four little-endian bytes;
// every other type holds its bytes as they were given.
struct Value
{
    DWORD type = REG_NONE;
    std::string data;

    static Value Dword(DWORD v);
    static Value String(std::string text, DWORD type = REG_SZ);
    static Value Binary(const void* bytes, std::size_t size);
    DWORD AsDword() const; // REG_DWORD only
    bool IsString() const { return type == REG_SZ || type == REG_EXPAND_SZ; }
    friend bool operator==(const Value&, const Value&) = default;
};

// Key paths name keys below the application key, separated by "/" or "\";
// empty parts are ignored, so "" (or "\") is the application key itself. Names
// of keys and values compare without regard to case, as in the registry, and
// keep the case they were created with.
class SettingsStore
{
public:
    // A store over one file; reads it now. A missing file is an empty store.
    explicit SettingsStore(std::string filePath);
    // Writes what a batch still holds.
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The program's store, over DefaultPath(), read on first use.
    static SettingsStore& Instance();
    // $VELMOR_SETTINGS when set, else $XDG_CONFIG_HOME/Harrowick/Clasmont.conf
    // (~/.config when XDG_CONFIG_HOME is unset or not absolute).
    static std::string DefaultPath();

    const std::string& FilePath() const { return m_Path; }

    // --- keys
    bool KeyExists(std::string_view path) const;
    // Creates the key and its missing parents; *created tells whether it is new.
    LONG CreateKey(std::string_view path, bool* created = nullptr);
    // Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise).
    LONG DeleteKey(std::string_view path);
    // Deletes the key with everything below it. For the application key itself
    // everything in it is deleted and the key stays.
    LONG DeleteTree(std::string_view path);
    // Names of the subkeys (in order of their names, without case) and of the
    // values (in order of creation); ERROR_FILE_NOT_FOUND for a missing key.
    LONG EnumSubKeys(std::string_view path, std::vector<std::string>& names) const;
    LONG EnumValues(std::string_view path, std::vector<std::string>& names) const;
    // The index-th value of the key with its name; ERROR_NO_MORE_ITEMS past the
    // last one.
    LONG ValueAt(std::string_view path, std::size_t index, std::string& name, Value& value) const;

    // --- values; the empty name is the key's default value
    // Sets a value, creating the key when createKey is true (else a missing key
    // gives ERROR_FILE_NOT_FOUND). A REG_DWORD must have four bytes.
    LONG SetValue(std::string_view path, std::string_view name, const Value& value,
                  bool createKey = true);
    LONG SetDword(std::string_view path, std::string_view name, DWORD value);
    LONG SetString(std::string_view path, std::string_view name, std::string_view text);
    LONG SetBinary(std::string_view path, std::string_view name, const void* bytes,
                   std::size_t size);
    // Any value as it is stored; ERROR_FILE_NOT_FOUND for a missing key or value.
    LONG QueryValue(std::string_view path, std::string_view name, Value& value) const;
    // Typed reads. A value of another type is not converted: the read fails
    // with ERROR_UNSUPPORTED_TYPE and *storedType tells the stored type (the
    // string read accepts REG_SZ and REG_EXPAND_SZ, unexpanded).
    LONG GetDword(std::string_view path, std::string_view name, DWORD& value,
                  DWORD* storedType = nullptr) const;
    LONG GetString(std::string_view path, std::string_view name, std::string& text,
                   DWORD* storedType = nullptr) const;
    LONG GetBinary(std::string_view path, std::string_view name, std::vector<BYTE>& bytes,
                   DWORD* storedType = nullptr) const;
    LONG DeleteValue(std::string_view path, std::string_view name);
    // Steps that read, change and write, kept as what they mean so that a
    // write without the lock (into a side file) or one made later does them
    // again on the file as it is then:
    // puts value under the first free number ("1", "2", ...) of the key;
    LONG AddNumbered(std::string_view path, const Value& value);
    // puts text on top of the list of strings held as <prefix>1..<prefix><size>
    // under the key (the text and its aliases, other names of it, taken out
    // of it first; the list cut to size).
    LONG PutOnTop(std::string_view path, std::string_view prefix, std::size_t size,
                  std::string_view text, const std::vector<std::string>& aliases = {});
    // A list of numbered entries saved as a merge (ProfileList.h), kept as
    // what it means, each entry by the values it is stored as: the write that
    // has the lock (this store's, or, through a side file, any program's)
    // makes the merge on the file as it reads it then, without the list's own
    // reading of its entries, and writes every value of every position.
    struct ListSave
    {
        // A value of an entry: of parts[part] in a list of values, or the
        // value name in the entry's key in a list of keys; nothing for one
        // the entry does not have (deleted where the entry is written).
        struct Item
        {
            std::size_t part = 0;
            std::string name;
            std::optional<Value> value;
        };
        struct Entry
        {
            std::vector<Item> items;
            bool changed = false; // by this program (an entry of mine also stored)
        };
        // The section that holds "Count". The entry at position n is the
        // values "<stem><n><tail>" of the section, one a part, or, when
        // entriesAreKeys, every value of its key "<stem><n>" below it (one
        // part).
        std::string section;
        bool entriesAreKeys = false;
        std::vector<std::pair<std::string, std::string>> parts;
        // The text of an entry's identity: the value of parts[identityPart]
        // in a list of values, the value identityName in a list of keys;
        // with case folded when identityFolded.
        std::size_t identityPart = 0;
        std::string identityName;
        bool identityFolded = false;
        // The list as this program read it and as it changed it.
        std::vector<Entry> stored, mine;
        // The count this program last read or wrote (positions up to it are
        // removed past the merged list).
        std::int32_t knownCount = 0;
    };
    LONG SaveList(ListSave list);
    // The value as this store last read or wrote it (as the memory holds it
    // when it did neither); this read does not count as reading the value. For
    // a saver that removes what it wrote before.
    LONG QueryKnownValue(std::string_view path, std::string_view name, Value& value) const;

    // --- writing
    // Defers the writes of every change made while it lives (on any thread) to
    // one write when the outermost batch ends: for saving many values at once.
    class Batch
    {
    public:
        explicit Batch(SettingsStore& store = Instance());
        // Ends the batch; a failed write is logged (call Finish to see it).
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Ends the batch now; the result of the write when it was the outermost.
        LONG Finish();

    private:
        SettingsStore* m_Store;
    };
    // Holds the file for this store while it lives: the file is read again when
    // it starts (the changes not yet written are kept), no other store writes
    // it meanwhile, and the changes made in it are written when it ends, also
    // inside a batch. For a change that depends on what other programs wrote,
    // such as a new entry of a list. It waits for another program's write;
    // only one thread at a time holds it.
    class Exclusive
    {
    public:
        explicit Exclusive(SettingsStore& store = Instance());
        // Waits at most wait for another program's lock (no wait: one try);
        // without it the file is read all the same, and a wait that ran out
        // here does not shorten the waits of later writes.
        Exclusive(SettingsStore& store, std::chrono::milliseconds wait);
        // Ends it; a failed write is logged (call Finish to see it).
        ~Exclusive();
        Exclusive(const Exclusive&) = delete;
        Exclusive& operator=(const Exclusive&) = delete;
        // Ends it now; the result of the write when it was the outermost.
        LONG Finish();
        // Another program holds the file's lock and the wait ran out: a step
        // that could drop what that program writes meanwhile skips. (Where
        // the file cannot be locked at all the store writes without a lock.)
        bool Busy() const;

    private:
        SettingsStore* m_Store;
        bool m_Busy = false;
    };
    // While it lives, the calls of its thread that set or delete values change
    // nothing: each tells what this program holds of the value, as a read of
    // it would. Run the savers in one at start, and what they write at the end
    // unchanged is no change of this program.
    class Baseline
    {
    public:
        explicit Baseline(SettingsStore& store = Instance());
        ~Baseline();
        Baseline(const Baseline&) = delete;
        Baseline& operator=(const Baseline&) = delete;

    private:
        SettingsStore* m_Store;
    };
    // While it lives, the calls of its thread that change the settings change
    // nothing and are kept here instead: for a saver that needs the values an
    // entry is stored as, without storing it.
    class Capture
    {
    public:
        // A value set (or deleted: nothing), or a key deleted with all below
        // it (tree).
        struct Write
        {
            std::string path, name;
            std::optional<Value> value;
            bool tree = false;
        };
        explicit Capture(SettingsStore& store = Instance());
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;
        // What was kept since it began or was last taken.
        std::vector<Write> Take();

    private:
        friend class SettingsStore;
        SettingsStore* m_Store;
        Capture* m_Outer;
        std::thread::id m_Thread;
        std::vector<Write> m_Writes;
    };
    // Writes pending changes now; ERROR_SUCCESS when nothing is pending.
    LONG Flush();
    // Writes the file whole now, as the memory holds it merged with the file:
    // a damaged file whose copy was kept becomes the values that could be
    // read. It waits for another program's lock as long as any write does,
    // but without holding the memory: the other threads' calls go on
    // meanwhile.
    LONG Rewrite();
    // The text of the last failed write ("" after a successful one).
    std::string LastWriteError() const;

    // --- what reading found
    // Lines of the file that could not be read ("line 12: ..."), empty for a
    // sound file.
    std::vector<std::string> LoadProblems() const;
    // Where the damaged file was kept ("" when it was sound or the copy failed).
    std::string DamagedCopyPath() const;

    // How long a write waits for another program's lock (10 s); for tests.
    static void SetLockWaitForTests(std::chrono::milliseconds wait);
    // Makes flock fail with this errno value, as a file system without such
    // locks does (0: flock as the system has it); for tests.
    static void SetFlockErrorForTests(int error);
    // Called by every write that holds the lock after it read the file and
    // before it replaces it (nothing: no call); for tests that stop a
    // program there, as a debugger or Ctrl+Z may.
    static void SetBeforeReplaceHookForTests(std::function<void()> hook);
    // Called by such a write once it has looked for side files for the last
    // time, right before the rename; for tests.
    static void SetBeforeRenameHookForTests(std::function<void()> hook);
    // Called by such a write right after its rename, before it removes the
    // side files it merged; for tests that end a program there.
    static void SetAfterRenameHookForTests(std::function<void()> hook);
    // The side files beside the settings file, in the order they were made.
    std::vector<std::string> SideFiles() const;

private:
    struct Node;
    struct Change;
    class FileLock;

    void Load();
    // Keeps a copy of a damaged file's bytes beside it; false with the reason
    // on failure.
    bool KeepDamagedCopy(const std::string& bytes, std::string& error);
    // Applies a change to the memory; when it changed something it is kept for
    // the next write, which is made now or left to the running batch.
    // *changed tells whether it changed anything.
    LONG Make(const Change& change, bool* changed = nullptr);
    // Reads the file again and applies the changes not yet written to what it
    // holds: the new memory, or nothing with the reason (when the file cannot
    // be read, or, with keepDamaged, is damaged and no copy of it could be
    // kept).
    // The side files read are added to sides (when given).
    std::unique_ptr<Node> ReadMerged(bool keepDamaged, std::string& error,
                                     std::vector<std::string>* sides = nullptr);
    // Applies the side files beside the file to root, in order; adds those
    // read to sides.
    void ApplySideFiles(Node& root, std::vector<std::string>* sides) const;
    // Puts the changes not yet written into a side file of this program's
    // (why: why the file is not written).
    LONG SetAside(const std::string& why);
    // A list save as lines of a side file, and one line of it read back.
    static std::string WriteListSave(const ListSave& list);
    static bool ReadListSave(ListSave& list, std::string_view word, const std::string& path,
                             const std::string& name, const Value& value);
    LONG WriteLocked();
    // Removes the temporary side files whose makers are gone or that are old.
    void RemoveLeftSideFiles() const;
    // Forgets the records added from side files that are gone.
    void PruneAddedFrom(Node& root) const;
    Node* Find(std::string_view path) const;
    using SeenKey = std::pair<std::string, std::string>;
    static SeenKey MakeSeenKey(std::string_view path, std::string_view name);
    // The value in the memory; nothing when it is missing.
    const Value* Stored(std::string_view path, std::string_view name) const;
    // What this store last read or wrote of a value, else the memory's.
    const Value* Known(std::string_view path, std::string_view name) const;
    // Notes what this store read or wrote of a value (nothing: missing).
    void NoteSeen(std::string_view path, std::string_view name, const Value* value) const;
    template <class Collect>
    LONG ListNames(std::string_view path, std::vector<std::string>& names, Collect collect) const;

    std::string m_Path;
    mutable std::mutex m_Mutex;
    std::unique_ptr<Node> m_Root;
    // The changes made since the last write, in order.
    std::vector<Change> m_Changes;
    int m_BatchDepth = 0;
    std::string m_LastWriteError;
    std::vector<std::string> m_LoadProblems;
    // The bytes of the damaged file that were last kept aside, or that still
    // must be before the file is replaced (when keeping them failed).
    std::string m_KeptDamagedBytes;
    std::string m_DamagedCopyPath;
    // The lock an Exclusive holds; only one thread holds an Exclusive at once.
    std::recursive_mutex m_ExclusiveMutex;
    int m_ExclusiveDepth = 0;
    std::unique_ptr<FileLock> m_FileLock;
    // What this store last read or wrote of each value, by its folded key path
    // and name; nothing for a value read as missing or deleted.
    mutable std::map<SeenKey, std::optional<Value>> m_Seen;
    // The thread whose calls a Baseline holds, and how deep.
    std::thread::id m_BaselineThread;
    int m_BaselineDepth = 0;
    // The Capture that takes the calls of its thread, innermost first.
    Capture* m_Capture = nullptr;
    // A wait for the lock ran out and no lock was had since: writes do not wait.
    bool m_LockWaitRanOut = false;
    // The store said that it writes without a lock.
    bool m_SaidUnlocked = false;
    // It said that it puts its changes into side files, since it last had
    // the lock.
    bool m_SaidAside = false;
    // The side files this store made.
    unsigned m_SideFilesMade = 0;
};

// Splits a key path into its key names (see SettingsStore).
std::vector<std::string> SplitKeyPath(std::string_view path);
// True when two key or value names are the same name.
bool SameName(std::string_view a, std::string_view b);

} // namespace registry
