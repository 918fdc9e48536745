#include "Velmor/designer/DesignLibraryScan.h"
#include "Velmor/shell/FailureWords.h"

#include "ErrorReporters.h"
#include "FileChangeNotificationTask.h"
#include "PathFunctions.h"
#include "TextFunctions.h"
#include "Velmor/designer/DesignFile.h"
#include "Velmor/designer/DesignLibrary.h"
#include "Velmor/shell/AppEvents.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/SearchPaths.h"
#include "Velmor/shell/UiServices.h"
#include "TextNoCase.h"

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A file's last-write time as the file system gives it.
struct FileTime
{
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    friend bool operator==(const FileTime&, const FileTime&) = default;
};

// A template file whose header was read.
struct FileRow
{
    FileTime time;
    DesignKind kind = 0;
    bool seen = false; // met by the rescan that runs
};

struct ScanState
{
    std::int32_t mode = 0; // 0 none yet, 1 folder and "Designs", 2 a workspace's list
    std::string workspaceName;
    std::string workspaceList;
    std::string templatesFolder;
    // By the path as the folder walk makes it: paths are compared as the
    // file system compares them.
    std::map<std::string, FileRow> files;
    // Files that are no template, with the time they were reported at, so
    // that a file is reported once and not at every rescan.
    std::map<std::string, FileTime> reported;
    // The template files (".hgt") that the last rescan could not read, for
    // the windows that list the library to name them.
    std::set<std::string> unreadable;
    std::unique_ptr<CFileChangeNotificationTask> watch;
    std::int64_t rescans = 0;
};

// Where the watcher's notices go, and how many of them are on their way.
struct NoticeQueue
{
    std::mutex lock;
    std::condition_variable arrived;
    QObject* receiver = nullptr;
    std::int32_t pending = 0;
};

NoticeQueue& Notices()
{
    static NoticeQueue queue;
    return queue;
}

ScanState& State()
{
    // The queue outlives the watch, whose thread may post until it ends.
    Notices();
    static ScanState state;
    return state;
}

constexpr auto kBurstWait = std::chrono::milliseconds(50);

bool MonitorTemplatePaths()
{
    return CAppOptions::Instance().m_MonitorTemplatePaths;
}

void FireDesignsChange()
{
    UiServices().FireApplicationEvent(DesignsChange());
}

// A folder text of the lists as a full path: relative texts are taken from
// the parent of the program's folder. Empty when it cannot be made.
std::string FullFolderPath(const std::string& folder)
{
    if (folder.empty())
        return {};
    std::string path = fs::path(folder).is_relative()
                           ? JoinPaths(GetFolderPart(GetProgramFolder()), folder)
                           : folder;
    if (!MakeFullPath(path))
        return {};
    return path;
}

bool ScanDesignFile(ScanState& state, const std::string& path, const std::string& relative,
                    FileTime time)
{
    try {
        const auto row = state.files.find(path);
        if (row != state.files.end()) {
            row->second.seen = true;
            if (row->second.time == time)
                return false;
        }
        const std::string name = GetFileTitlePart(path);
        if (name.empty())
            return false;
        DesignHeader header;
        try {
            header = ReadTemplateHeader(path);
        } catch (const std::exception&) {
            // Tried again at every rescan; reported once per version of the file.
            if (EqualNoCase(GetFileExtension(path), "hgt"))
                state.unreadable.insert(path);
            const auto reported = state.reported.find(path);
            if (reported == state.reported.end() || reported->second != time) {
                std::fprintf(stderr, "designs: %s is skipped: %s\n", path.c_str(),
                             FailureText(std::current_exception(), path, FileUse::Read).c_str());
                state.reported[path] = time;
            }
            return false;
        }
        state.reported.erase(path);
        if (header.flags & DesignFlagDoNotOpen)
            return false;
        state.files[path] = FileRow{time, header.kind, true};
        if (header.kind != DesignGroup)
            return false;
        GetDesignLibrary().AddOrUpdate(name, path, relative,
                                       header.description.empty() ? name : header.description,
                                       header.key, header.priceCode, header.sizeCode);
        return true;
    } catch (...) {
        // One file's failure leaves the scan of the others going; it is told
        // as an unreadable file is.
        std::fprintf(stderr, "designs: %s is skipped: %s\n", path.c_str(),
                     FailureText(std::current_exception(), path, FileUse::Read).c_str());
        return false;
    }
}

// visited holds the folders met in this rescan, by their canonical paths, so
// that a folder listed twice, lying below another or reached again through a
// link is scanned once.
bool ScanDesignsFolder(ScanState& state, const std::string& folder, const std::string& relative,
                       std::set<std::string>& visited)
{
    std::error_code error;
    const fs::path canonical = fs::canonical(folder, error);
    if (error || !visited.insert(canonical.string()).second)
        return false;
    const std::string base = AppendBackslash(folder);
    bool changed = false;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::string path = base + name;
        // One stat a name (links followed): the kind and the time together.
        struct stat info;
        if (::stat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            const std::string sub = relative.empty() ? name : relative + "/" + name;
            changed = ScanDesignsFolder(state, path, sub, visited) || changed;
        } else if (S_ISREG(info.st_mode)) {
            // Only regular files: a pipe or a device would block the read.
            const FileTime time{info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
            changed = ScanDesignFile(state, path, relative, time) || changed;
        }
    }
    return changed;
}

// Drops the rows of files that the rescan did not meet, then the entries
// without a row of a group template: files that went, and files rewritten
// as another kind.
bool SweepDesignLibrary(ScanState& state)
{
    std::erase_if(state.files, [](const auto& row) { return !row.second.seen; });
    DesignLibrary& library = GetDesignLibrary();
    std::vector<const DesignLibraryEntry*> gone;
    for (const DesignLibraryEntry& entry : library.GetEntries()) {
        const auto row = state.files.find(entry.m_Path);
        if (row == state.files.end() || row->second.kind != DesignGroup)
            gone.push_back(&entry);
    }
    for (const DesignLibraryEntry* entry : gone)
        library.Remove(*entry);
    return !gone.empty();
}

// Starts the watch when the rescan ends, also when it ends by an exception.
class WatchRestart
{
public:
    explicit WatchRestart(CFileChangeNotificationTask& watch) : m_Watch(watch) {}
    ~WatchRestart()
    {
        if (!MonitorTemplatePaths())
            return;
        try {
            m_Watch.Start();
        } catch (const std::exception& e) {
            // The library is still right; it only stops following the folders.
            std::fprintf(stderr, "designs: the folder watch cannot start: %s\n", e.what());
        }
    }
    WatchRestart(const WatchRestart&) = delete;
    WatchRestart& operator=(const WatchRestart&) = delete;

private:
    CFileChangeNotificationTask& m_Watch;
};

} // namespace

bool RescanDesignLibrary(bool full)
{
    ScanState& state = State();
    if (!state.watch)
        return false;
    ++state.rescans;
    DesignLibrary& library = GetDesignLibrary();
    bool changed = false;
    if (full) {
        // Emptying counts only when there was something: listeners must not
        // keep designs whose sources are gone.
        changed = !library.IsEmpty();
        library.Clear();
        state.files.clear();
        state.reported.clear();
    }
    // A full rescan may have new sources: the watch takes their folders. An
    // incremental one has the same folders and keeps a running watch, so that
    // a change made while it scans is not missed.
    const bool rewatch = full || (MonitorTemplatePaths() && !state.watch->IsWatching());
    std::optional<WatchRestart> restart;
    if (rewatch) {
        state.watch->Stop();
        state.watch->RemoveAllFolders();
        restart.emplace(*state.watch);
    }
    for (auto& row : state.files)
        row.second.seen = false;
    // Files that cannot be read are read again by every rescan.
    state.unreadable.clear();

    std::set<std::string> visited;
    auto scanRoot = [&](const std::string& text) {
        const std::string folder = FullFolderPath(text);
        if (folder.empty())
            return;
        if (rewatch)
            state.watch->AddFolder(folder.c_str());
        changed = ScanDesignsFolder(state, folder, {}, visited) || changed;
    };
    scanRoot(state.templatesFolder);
    if (state.mode == 2) {
        std::string list = state.workspaceList;
        while (!list.empty())
            scanRoot(TrimBlanks(SplitField(list, '\t')));
    } else if (state.mode == 1) {
        const SearchPathList& designs = GetSearchPaths().designs;
        for (const std::string& folder : designs.m_Folders.GetBody())
            scanRoot(folder);
    }
    return SweepDesignLibrary(state) || changed;
}

void SetDesignsFolder(const std::string& templatesFolder)
{
    ScanState& state = State();
    if (state.mode == 1 && state.templatesFolder == templatesFolder)
        return;
    state.mode = 1;
    state.workspaceName.clear();
    state.workspaceList.clear();
    state.templatesFolder = templatesFolder;
    if (RescanDesignLibrary(true))
        FireDesignsChange();
}

void SetDesignsSources(const std::string& workspaceName, const std::string& folderList,
                       const std::string& templatesFolder)
{
    ScanState& state = State();
    if (state.mode == 2 && EqualNoCase(state.workspaceName, workspaceName) &&
        EqualNoCase(state.workspaceList, folderList) && state.templatesFolder == templatesFolder)
        return;
    state.mode = 2;
    state.workspaceName = workspaceName;
    state.workspaceList = folderList;
    state.templatesFolder = templatesFolder;
    if (RescanDesignLibrary(true))
        FireDesignsChange();
}

std::vector<std::string> GetUnreadableDesignFiles()
{
    const std::set<std::string>& files = State().unreadable;
    return {files.begin(), files.end()};
}

std::string GetFirstDesignsFolder()
{
    const ScanState& state = State();
    std::vector<std::string> folders{state.templatesFolder};
    if (state.mode == 2) {
        std::string list = state.workspaceList;
        while (!list.empty())
            folders.push_back(TrimBlanks(SplitField(list, '\t')));
    } else {
        for (const std::string& folder : GetSearchPaths().designs.m_Folders.GetBody())
            folders.push_back(folder);
    }
    for (const std::string& folder : folders) {
        const std::string path = FullFolderPath(folder);
        std::error_code error;
        if (!path.empty() && fs::is_directory(path, error))
            return path;
    }
    return {};
}

DesignsSources GetDesignsSources()
{
    const ScanState& state = State();
    if (state.mode == 2)
        return {2, state.workspaceName, state.workspaceList, state.templatesFolder};
    return {state.mode, {}, {}, state.templatesFolder};
}

void RefreshDesignLibrary()
{
    if (State().mode == 1 && RescanDesignLibrary(true))
        FireDesignsChange();
}

void StartDesignsFolderWatch()
{
    ScanState& state = State();
    if (!state.watch)
        state.watch = std::make_unique<CFileChangeNotificationTask>(&PostDesignsFolderChanged, 0);
}

void StopDesignsFolderWatch()
{
    ScanState& state = State();
    state.watch.reset();
    // The sources, rows and entries go together: after a later start the
    // next sources are scanned afresh, even the same ones again.
    state.mode = 0;
    state.files.clear();
    state.reported.clear();
    GetDesignLibrary().Clear();
}

std::int64_t GetDesignsRescanCount()
{
    return State().rescans;
}

// --- the notices

void SetDesignsFolderNoticeReceiver(QObject* receiver)
{
    NoticeQueue& queue = Notices();
    std::lock_guard lock(queue.lock);
    if (queue.receiver && queue.receiver != receiver)
        QCoreApplication::removePostedEvents(queue.receiver, DesignsFolderChangedEvent);
    if (queue.receiver != receiver)
        queue.pending = 0;
    queue.receiver = receiver;
}

void ForgetDesignsFolderNoticeReceiver(QObject* receiver)
{
    {
        std::lock_guard lock(Notices().lock);
        if (Notices().receiver != receiver)
            return;
    }
    SetDesignsFolderNoticeReceiver(nullptr);
}

void PostDesignsFolderChanged(std::uint32_t)
{
    NoticeQueue& queue = Notices();
    std::lock_guard lock(queue.lock);
    // The receiver goes only through SetDesignsFolderNoticeReceiver, under
    // this lock, before its object is destroyed.
    if (!queue.receiver)
        return;
    ++queue.pending;
    QCoreApplication::postEvent(queue.receiver, new QEvent(DesignsFolderChangedEvent));
    queue.arrived.notify_all();
}

int OnDesignsFolderChanged()
{
    NoticeQueue& queue = Notices();
    {
        std::unique_lock lock(queue.lock);
        if (queue.pending > 0)
            --queue.pending;
        // A notice that follows within the wait does the work instead.
        if (queue.arrived.wait_for(lock, kBurstWait, [&] { return queue.pending > 0; }))
            return 0;
    }
    if (RescanDesignLibrary(false))
        FireDesignsChange();
    return 0;
}
