// The settings store: the memory, its changes and their writes.
//
// The text form of the file is described in SettingsText.cpp, the lock in
// SettingsLock.cpp, the side files in SettingsSideFiles.cpp.
//
// Writing goes to a temporary file beside the target, which is synced and
// renamed over the target; the folder is synced after the rename.
#include "platform/registry/SettingsStoreParts.h"

#include "platform/storage/SafeSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <thread>
#include <utility>

namespace registry {

using namespace settings_text;
using namespace settings_parts;

namespace settings_parts {

// Creates the folder and its parents (private to the user when new).
int MakeFolders(const std::string& folder)
{
    struct stat st;
    if (stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    const std::string parent = storage::FolderOfPath(folder);
    if (parent != folder)
        if (const int err = MakeFolders(parent))
            return err;
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

// Writes bytes to a new file (never over an existing one) and syncs it.
int WriteNewFile(const std::string& path, std::string_view bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    int err = storage::WriteAll(fd, bytes.data(), bytes.size());
    if (!err && fsync(fd) != 0)
        err = errno;
    if (close(fd) != 0 && !err)
        err = errno;
    if (err)
        unlink(path.c_str());
    return err;
}

} // namespace settings_parts

// --- construction and loading -----------------------------------------------

SettingsStore::SettingsStore(std::string filePath)
    : m_Path(std::move(filePath)), m_Root(std::make_unique<Node>())
{
    Load();
}

SettingsStore::~SettingsStore()
{
    std::lock_guard lock(m_Mutex);
    if (!m_Changes.empty())
        WriteLocked();
}

SettingsStore& SettingsStore::Instance()
{
    static SettingsStore store(DefaultPath());
    return store;
}

std::string SettingsStore::DefaultPath()
{
    if (const char* path = std::getenv("VELMOR_SETTINGS"); path && *path)
        return path;
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        config = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        config = std::string(home) + "/.config";
    else
        config = ".config";
    return config + "/" + kMakerKey + "/" + kApplicationKey + ".conf";
}

namespace {

void ReportDamage(const std::string& path, const std::vector<std::string>& problems)
{
    std::fprintf(stderr, "settings: %s is damaged; the readable values are used:\n", path.c_str());
    for (const auto& p : problems)
        std::fprintf(stderr, "  %s\n", p.c_str());
}

} // namespace

void SettingsStore::Load()
{
    auto bytes = storage::ReadWholeFile(m_Path);
    if (!bytes) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) {
            // No file yet; what programs that could not have the lock kept
            // aside is read all the same.
            ApplySideFiles(*m_Root, nullptr);
            return;
        }
        // There is a file but it cannot be read: start empty. A write reads
        // the file first and is refused while it cannot.
        m_LoadProblems.push_back(storage::ErrnoText("cannot read", m_Path, err));
    } else {
        m_Root->Read(*bytes, m_LoadProblems);
    }
    ApplySideFiles(*m_Root, nullptr);
    if (m_LoadProblems.empty())
        return;
    ReportDamage(m_Path, m_LoadProblems);
    if (!bytes)
        return;
    std::string error;
    if (KeepDamagedCopy(*bytes, error))
        std::fprintf(stderr, "settings: the damaged file was kept as %s\n",
                     m_DamagedCopyPath.c_str());
    else
        std::fprintf(stderr, "settings: %s\n", error.c_str());
}

bool SettingsStore::KeepDamagedCopy(const std::string& bytes, std::string& error)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = m_Path + ".damaged-" + stamp;
    int err = 0;
    for (int n = 1; n < 100; ++n) {
        const std::string candidate = n == 1 ? base : base + "-" + std::to_string(n);
        err = WriteNewFile(candidate, bytes);
        if (err == 0) {
            storage::SyncFolder(storage::FolderOfPath(m_Path));
            m_DamagedCopyPath = candidate;
            m_KeptDamagedBytes = bytes;
            return true;
        }
        if (err != EEXIST)
            break;
    }
    error = storage::ErrnoText("cannot keep a copy of the damaged settings file", base, err);
    return false;
}

// --- writing ----------------------------------------------------------------

SettingsStore::SeenKey SettingsStore::MakeSeenKey(std::string_view path, std::string_view name)
{
    std::string keys;
    for (const auto& key : SplitKeyPath(path))
        keys += (keys.empty() ? "" : "/") + FoldName(key);
    return {std::move(keys), FoldName(name)};
}

const Value* SettingsStore::Stored(std::string_view path, std::string_view name) const
{
    Node* node = Find(path);
    const auto* found = node ? node->FindValue(name) : nullptr;
    return found ? &found->second : nullptr;
}

const Value* SettingsStore::Known(std::string_view path, std::string_view name) const
{
    if (const auto seen = m_Seen.find(MakeSeenKey(path, name)); seen != m_Seen.end())
        return seen->second ? &*seen->second : nullptr;
    return Stored(path, name);
}

void SettingsStore::NoteSeen(std::string_view path, std::string_view name, const Value* value) const
{
    m_Seen[MakeSeenKey(path, name)] = value ? std::optional<Value>(*value) : std::nullopt;
}

LONG SettingsStore::Make(const Change& change, bool* changed)
{
    using Kind = Change::Kind;
    if (changed)
        *changed = false;
    const bool ofValue = change.kind == Kind::SetValue || change.kind == Kind::DeleteValue;
    const Value* value = change.kind == Kind::SetValue ? &change.value : nullptr;
    for (Capture* capture = m_Capture; capture; capture = capture->m_Outer) {
        if (capture->m_Thread != std::this_thread::get_id())
            continue;
        if (ofValue || change.kind == Kind::DeleteTree || change.kind == Kind::DeleteKey)
            capture->m_Writes.push_back({change.path, change.name,
                                         value ? std::optional<Value>(*value) : std::nullopt,
                                         !ofValue});
        return ERROR_SUCCESS;
    }
    if (m_BaselineDepth > 0 && std::this_thread::get_id() == m_BaselineThread) {
        if (ofValue)
            NoteSeen(change.path, change.name, value);
        return ERROR_SUCCESS;
    }
    if (ofValue && (change.createKey || Find(change.path))) {
        // A value is this program's change only when it differs from what
        // this program last read or wrote of it: one another program set or
        // deleted since stays so.
        const Value* known = Known(change.path, change.name);
        if (value ? known && *known == *value : !known)
            return value ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    }
    bool made = false;
    LONG rc = m_Root->Apply(change, &made);
    const bool intent = change.kind == Kind::AddNumbered || change.kind == Kind::PutOnTop ||
                        change.kind == Kind::MergeList;
    if (intent) {
        // Done again at the write: what the memory shows of its key (and of
        // the keys of a list's entries) is what this store knows of it.
        made = true;
        const std::string keys = MakeSeenKey(change.path, {}).first;
        std::erase_if(m_Seen, [&](const auto& seen) {
            return seen.first.first == keys ||
                   (change.kind == Kind::MergeList && seen.first.first.starts_with(keys + "/"));
        });
    } else if (ofValue) {
        if (value && rc != ERROR_SUCCESS)
            return rc;
        NoteSeen(change.path, change.name, value);
        // A value deleted that another program deleted too is gone as asked.
        rc = ERROR_SUCCESS;
    } else if (made && change.kind != Kind::CreateKey && !intent) {
        // Every value below a deleted key is deleted by this program.
        const std::string keys = MakeSeenKey(change.path, {}).first;
        for (auto& [key, seen] : m_Seen)
            if (keys.empty() || key.first == keys || key.first.starts_with(keys + "/"))
                seen.reset();
    }
    if (changed)
        *changed = made;
    if (!made)
        return rc;
    if (change.kind == Kind::SetValue) {
        // The value's earlier changes are of no account at the write.
        const auto keys = SplitKeyPath(change.path);
        std::erase_if(m_Changes, [&](const Change& earlier) {
            if ((earlier.kind != Kind::SetValue && earlier.kind != Kind::DeleteValue) ||
                !SameName(earlier.name, change.name))
                return false;
            const auto earlierKeys = SplitKeyPath(earlier.path);
            return std::equal(keys.begin(), keys.end(), earlierKeys.begin(), earlierKeys.end(),
                              [](const auto& a, const auto& b) { return SameName(a, b); });
        });
    }
    m_Changes.push_back(change);
    // The key was there when the value was set: at the write it is made again
    // when another program has deleted it.
    m_Changes.back().createKey = true;
    if (m_BatchDepth > 0)
        return ERROR_SUCCESS;
    return WriteLocked();
}

std::unique_ptr<SettingsStore::Node> SettingsStore::ReadMerged(bool keepDamaged, std::string& error,
                                                               std::vector<std::string>* sides)
{
    auto root = std::make_unique<Node>();
    if (auto bytes = storage::ReadWholeFile(m_Path)) {
        std::vector<std::string> problems;
        root->Read(*bytes, problems);
        // A damaged file is kept aside before it is replaced, once.
        if (keepDamaged && !problems.empty() && *bytes != m_KeptDamagedBytes) {
            ReportDamage(m_Path, problems);
            if (!KeepDamagedCopy(*bytes, error))
                return nullptr;
            std::fprintf(stderr, "settings: the damaged file was kept as %s\n",
                         m_DamagedCopyPath.c_str());
        }
    } else if (const int err = errno; err != ENOENT && err != ENOTDIR) {
        error = storage::ErrnoText("cannot read", m_Path, err);
        return nullptr;
    }
    ApplySideFiles(*root, sides);
    for (const Change& change : m_Changes) {
        bool changed = false;
        root->Apply(change, &changed);
    }
    return root;
}

LONG SettingsStore::WriteLocked()
{
    // Set once this write's changes are in the file: a later round, which
    // only merges side files that came meanwhile, leaves them for the next
    // write when it fails before its rename, and the write has not failed.
    bool written = false;
    auto fail = [this, &written](const std::string& text, int err) -> LONG {
        if (written) {
            std::fprintf(stderr,
                         "settings: the side files made meanwhile are not merged and wait for the "
                         "next write: %s\n",
                         text.c_str());
            return ERROR_SUCCESS;
        }
        m_LastWriteError = text;
        std::fprintf(stderr, "settings: %s\n", text.c_str());
        return err ? err : ERROR_CANTWRITE;
    };

    const std::string folder = storage::FolderOfPath(m_Path);
    if (const int err = MakeFolders(folder))
        return fail(storage::ErrnoText("cannot create the folder", folder, err), err);
    std::optional<FileLock> ownLock;
    if (!m_FileLock)
        ownLock.emplace(*this);
    const FileLock& lock = m_FileLock ? *m_FileLock : *ownLock;
    // Another program holds the lock: nothing goes into the file without it.
    if (lock.Busy())
        return SetAside(m_Path + " stays locked by another program");
    for (int round = 0;; ++round) {
        std::string error;
        std::vector<std::string> sides;
        const std::vector<std::string> listed = SideFiles();
        auto merged = ReadMerged(true, error, &sides);
        if (!merged)
            return fail(error + "; the settings are not saved", EIO);
        m_Root = std::move(merged);
        PruneAddedFrom(*m_Root);
        const std::string out = m_Root->Write();
        CallBeforeReplaceHook();

        // The settings stay private to the user: a new file is made readable by
        // the user only.
        storage::SafeSave save(m_Path, 0600);
        if (const int err = save.Open())
            return fail(storage::ErrnoText("cannot write", m_Path, err), err);
        save.Write(out.data(), out.size());
        // Just before the file is replaced: a lock taken over meanwhile (from
        // a holder stopped too long) is another program's now, and side files
        // made meanwhile go in too.
        if (lock.Held() && !lock.StillOwn()) {
            save.Discard();
            if (written)
                return ERROR_SUCCESS;
            return SetAside("the lock of " + m_Path + " was taken over by another program");
        }
        if (SideFiles() != listed && round < 10) {
            save.Discard();
            continue;
        }
        CallBeforeRenameHook();
        // Renamed in, the write is done: what it merged and wrote is in the
        // file, also when the folder cannot be synced after (said by the
        // commit: the rename may then not outlast a power cut).
        if (const int committed = save.Commit())
            return fail(storage::ErrnoText("cannot write", m_Path, committed), committed);
        CallAfterRenameHook();
        // Only what went into the file goes, and the temporary side files
        // that were never renamed in.
        for (const std::string& side : sides)
            unlink(side.c_str());
        if (lock.Held())
            RemoveLeftSideFiles();
        if (!sides.empty())
            storage::SyncFolder(folder);
        m_Changes.clear();
        m_LastWriteError.clear();
        written = true;
        // A side file made between the last look and the rename (a program
        // that ended while this one was stopped there) is merged now, while
        // the lock is still this program's, not left for a later write.
        if (lock.Held() && lock.StillOwn() && round < 10) {
            const std::vector<std::string> now = SideFiles();
            if (std::ranges::any_of(now, [&](const std::string& side) {
                    return std::ranges::find(listed, side) == listed.end();
                }))
                continue;
        }
        return ERROR_SUCCESS;
    }
}

LONG SettingsStore::Flush()
{
    std::lock_guard lock(m_Mutex);
    return m_Changes.empty() ? ERROR_SUCCESS : WriteLocked();
}

LONG SettingsStore::Rewrite()
{
    using namespace std::chrono_literals;
    // The lock is waited for without the memory's mutex, so that the calls of
    // the other threads (the window's) go on meanwhile; the write is made
    // with it.
    const auto until = std::chrono::steady_clock::now() + LockWait();
    for (;;) {
        {
            std::lock_guard guard(m_Mutex);
            // An Exclusive of this store holds the lock. One that tried for it
            // briefly and did not get it ends soon: its end is waited for.
            if (m_FileLock) {
                if (m_FileLock->Held() || std::chrono::steady_clock::now() >= until)
                    return WriteLocked();
            } else {
                auto held = std::make_unique<FileLock>(*this, 0ms);
                const bool busy = held->Busy();
                if (!busy || std::chrono::steady_clock::now() >= until) {
                    // Not had: the write goes on as any write whose wait ran out,
                    // or where no lock can be had, does.
                    if (held->Held())
                        m_FileLock = std::move(held);
                    else if (busy)
                        m_LockWaitRanOut = true;
                    held.reset();
                    const LONG rc = WriteLocked();
                    m_FileLock.reset();
                    return rc;
                }
            }
        }
        std::this_thread::sleep_for(20ms);
    }
}

std::string SettingsStore::LastWriteError() const
{
    std::lock_guard lock(m_Mutex);
    return m_LastWriteError;
}

std::vector<std::string> SettingsStore::LoadProblems() const
{
    std::lock_guard lock(m_Mutex);
    return m_LoadProblems;
}

std::string SettingsStore::DamagedCopyPath() const
{
    std::lock_guard lock(m_Mutex);
    return m_DamagedCopyPath;
}

SettingsStore::Batch::Batch(SettingsStore& store) : m_Store(&store)
{
    std::lock_guard lock(store.m_Mutex);
    ++store.m_BatchDepth;
}

SettingsStore::Batch::~Batch()
{
    Finish();
}

LONG SettingsStore::Batch::Finish()
{
    if (!m_Store)
        return ERROR_SUCCESS;
    SettingsStore& store = *std::exchange(m_Store, nullptr);
    std::lock_guard lock(store.m_Mutex);
    if (--store.m_BatchDepth > 0 || store.m_Changes.empty())
        return ERROR_SUCCESS;
    return store.WriteLocked();
}

SettingsStore::Exclusive::Exclusive(SettingsStore& store)
    : Exclusive(store, std::chrono::milliseconds(-1))
{
}

SettingsStore::Exclusive::Exclusive(SettingsStore& store, std::chrono::milliseconds wait)
    : m_Store(&store)
{
    store.m_ExclusiveMutex.lock();
    std::lock_guard lock(store.m_Mutex);
    ++store.m_BatchDepth;
    if (store.m_ExclusiveDepth++ > 0) {
        m_Busy = store.m_FileLock && store.m_FileLock->Busy();
        return;
    }
    store.m_FileLock = std::make_unique<FileLock>(
        store, wait.count() < 0 ? std::nullopt : std::optional<std::chrono::milliseconds>(wait));
    m_Busy = store.m_FileLock->Busy();
    // A file that cannot be read leaves the memory as it is; the write at the
    // end says why it fails.
    std::string error;
    if (auto merged = store.ReadMerged(false, error))
        store.m_Root = std::move(merged);
}

SettingsStore::Exclusive::~Exclusive()
{
    Finish();
}

bool SettingsStore::Exclusive::Busy() const
{
    return m_Busy;
}

LONG SettingsStore::Exclusive::Finish()
{
    if (!m_Store)
        return ERROR_SUCCESS;
    SettingsStore& store = *std::exchange(m_Store, nullptr);
    LONG rc = ERROR_SUCCESS;
    {
        std::lock_guard lock(store.m_Mutex);
        --store.m_BatchDepth;
        if (--store.m_ExclusiveDepth == 0) {
            // Changes under a brief try that found the lock held by another
            // program wait for the next write, which waits for the lock.
            const bool briefAndBusy =
                store.m_FileLock && store.m_FileLock->Bounded() && store.m_FileLock->Busy();
            if (!store.m_Changes.empty() && !briefAndBusy)
                rc = store.WriteLocked();
            store.m_FileLock.reset();
        }
    }
    store.m_ExclusiveMutex.unlock();
    return rc;
}

SettingsStore::Capture::Capture(SettingsStore& store)
    : m_Store(&store), m_Thread(std::this_thread::get_id())
{
    std::lock_guard lock(store.m_Mutex);
    m_Outer = std::exchange(store.m_Capture, this);
}

SettingsStore::Capture::~Capture()
{
    std::lock_guard lock(m_Store->m_Mutex);
    // Captures of other threads may have begun since: this one leaves the chain.
    for (Capture** at = &m_Store->m_Capture; *at; at = &(*at)->m_Outer)
        if (*at == this) {
            *at = m_Outer;
            break;
        }
}

std::vector<SettingsStore::Capture::Write> SettingsStore::Capture::Take()
{
    std::lock_guard lock(m_Store->m_Mutex);
    return std::exchange(m_Writes, {});
}

LONG SettingsStore::SaveList(ListSave list)
{
    std::lock_guard lock(m_Mutex);
    Change change{Change::Kind::MergeList, list.section, {}, {}};
    change.list = std::make_shared<ListSave>(std::move(list));
    return Make(change);
}

LONG SettingsStore::AddNumbered(std::string_view path, const Value& value)
{
    std::lock_guard lock(m_Mutex);
    return Make({Change::Kind::AddNumbered, std::string(path), {}, value});
}

LONG SettingsStore::PutOnTop(std::string_view path, std::string_view prefix, std::size_t size,
                             std::string_view text, const std::vector<std::string>& aliases)
{
    std::lock_guard lock(m_Mutex);
    Change change{Change::Kind::PutOnTop, std::string(path), std::string(prefix),
                  Value::String(std::string(text))};
    change.count = std::uint32_t(size);
    change.aliases = aliases;
    return Make(change);
}

SettingsStore::Baseline::Baseline(SettingsStore& store) : m_Store(&store)
{
    std::lock_guard lock(store.m_Mutex);
    if (store.m_BaselineDepth++ == 0)
        store.m_BaselineThread = std::this_thread::get_id();
}

SettingsStore::Baseline::~Baseline()
{
    std::lock_guard lock(m_Store->m_Mutex);
    if (--m_Store->m_BaselineDepth == 0)
        m_Store->m_BaselineThread = {};
}

// --- keys -------------------------------------------------------------------

bool SettingsStore::KeyExists(std::string_view path) const
{
    std::lock_guard lock(m_Mutex);
    return Find(path) != nullptr;
}

LONG SettingsStore::CreateKey(std::string_view path, bool* created)
{
    std::lock_guard lock(m_Mutex);
    return Make({Change::Kind::CreateKey, std::string(path), {}, {}}, created);
}

LONG SettingsStore::DeleteKey(std::string_view path)
{
    std::lock_guard lock(m_Mutex);
    return Make({Change::Kind::DeleteKey, std::string(path), {}, {}});
}

LONG SettingsStore::DeleteTree(std::string_view path)
{
    std::lock_guard lock(m_Mutex);
    return Make({Change::Kind::DeleteTree, std::string(path), {}, {}});
}

LONG SettingsStore::EnumSubKeys(std::string_view path, std::vector<std::string>& names) const
{
    return ListNames(path, names, [](const Node& node, std::vector<std::string>& out) {
        for (const auto& child : node.children)
            out.push_back(child->name);
    });
}

LONG SettingsStore::EnumValues(std::string_view path, std::vector<std::string>& names) const
{
    return ListNames(path, names, [](const Node& node, std::vector<std::string>& out) {
        for (const auto& value : node.values)
            out.push_back(value.first);
    });
}

template <class Collect>
LONG SettingsStore::ListNames(std::string_view path, std::vector<std::string>& names,
                              Collect collect) const
{
    std::lock_guard lock(m_Mutex);
    names.clear();
    const Node* node = Find(path);
    if (!node)
        return ERROR_FILE_NOT_FOUND;
    collect(*node, names);
    return ERROR_SUCCESS;
}

LONG SettingsStore::ValueAt(std::string_view path, std::size_t index, std::string& name,
                            Value& value) const
{
    std::lock_guard lock(m_Mutex);
    const Node* node = Find(path);
    if (!node)
        return ERROR_FILE_NOT_FOUND;
    if (index >= node->values.size())
        return ERROR_NO_MORE_ITEMS;
    name = node->values[index].first;
    value = node->values[index].second;
    NoteSeen(path, name, &value);
    return ERROR_SUCCESS;
}

// --- values -----------------------------------------------------------------

LONG SettingsStore::SetValue(std::string_view path, std::string_view name, const Value& value,
                             bool createKey)
{
    if (value.type == REG_DWORD && value.data.size() != 4)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(m_Mutex);
    return Make({Change::Kind::SetValue, std::string(path), std::string(name), value, createKey});
}

LONG SettingsStore::SetDword(std::string_view path, std::string_view name, DWORD value)
{
    return SetValue(path, name, Value::Dword(value));
}

LONG SettingsStore::SetString(std::string_view path, std::string_view name, std::string_view text)
{
    return SetValue(path, name, Value::String(std::string(text)));
}

LONG SettingsStore::SetBinary(std::string_view path, std::string_view name, const void* bytes,
                              std::size_t size)
{
    return SetValue(path, name, Value::Binary(bytes, size));
}

LONG SettingsStore::QueryValue(std::string_view path, std::string_view name, Value& value) const
{
    std::lock_guard lock(m_Mutex);
    const Value* found = Stored(path, name);
    NoteSeen(path, name, found);
    if (!found)
        return ERROR_FILE_NOT_FOUND;
    value = *found;
    return ERROR_SUCCESS;
}

LONG SettingsStore::QueryKnownValue(std::string_view path, std::string_view name,
                                    Value& value) const
{
    std::lock_guard lock(m_Mutex);
    const Value* known = Known(path, name);
    if (!known)
        return ERROR_FILE_NOT_FOUND;
    value = *known;
    return ERROR_SUCCESS;
}

namespace {

// The common part of the typed reads: the value, or the reason there is none.
template <class Accept>
LONG TypedRead(const SettingsStore& store, std::string_view path, std::string_view name,
               Value& value, DWORD* storedType, Accept accept)
{
    const LONG rc = store.QueryValue(path, name, value);
    if (storedType)
        *storedType = rc == ERROR_SUCCESS ? value.type : REG_NONE;
    if (rc != ERROR_SUCCESS)
        return rc;
    return accept(value) ? ERROR_SUCCESS : ERROR_UNSUPPORTED_TYPE;
}

} // namespace

LONG SettingsStore::GetDword(std::string_view path, std::string_view name, DWORD& out,
                             DWORD* storedType) const
{
    Value v;
    const LONG rc = TypedRead(*this, path, name, v, storedType,
                              [](const Value& x) { return x.type == REG_DWORD; });
    if (rc == ERROR_SUCCESS)
        out = v.AsDword();
    return rc;
}

LONG SettingsStore::GetString(std::string_view path, std::string_view name, std::string& out,
                              DWORD* storedType) const
{
    Value v;
    const LONG rc =
        TypedRead(*this, path, name, v, storedType, [](const Value& x) { return x.IsString(); });
    if (rc == ERROR_SUCCESS)
        out = std::move(v.data);
    return rc;
}

LONG SettingsStore::GetBinary(std::string_view path, std::string_view name, std::vector<BYTE>& out,
                              DWORD* storedType) const
{
    Value v;
    const LONG rc = TypedRead(*this, path, name, v, storedType,
                              [](const Value& x) { return x.type == REG_BINARY; });
    if (rc == ERROR_SUCCESS)
        out.assign(v.data.begin(), v.data.end());
    return rc;
}

LONG SettingsStore::DeleteValue(std::string_view path, std::string_view name)
{
    std::lock_guard lock(m_Mutex);
    return Make({Change::Kind::DeleteValue, std::string(path), std::string(name), {}});
}

} // namespace registry
