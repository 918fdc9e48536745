#include "FileChangeNotificationTask.h"

#include <cerrno>
#include <filesystem>
#include <unordered_map>

#include <sys/inotify.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Names created, deleted or moved, contents written; never reads, opens or
// attribute changes. The watched folder itself going away counts too.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_MODIFY | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// The inotify watches of one watch session: a watch per folder of each
// watched tree, new subfolders included as they appear.
class FolderWatches
{
public:
    FolderWatches() : m_Fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~FolderWatches()
    {
        if (m_Fd >= 0)
            ::close(m_Fd);
    }
    FolderWatches(const FolderWatches&) = delete;
    FolderWatches& operator=(const FolderWatches&) = delete;

    int Descriptor() const { return m_Fd; }

    // Watches folder and every folder below it (symbolic links below it are
    // not followed); folders that cannot be watched are skipped.
    void AddTree(const std::string& folder)
    {
        if (!AddFolder(folder))
            return;
        std::error_code error;
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                            error);
        for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_directory(error) && !it->is_symlink(error))
                AddFolder(it->path().string());
        }
    }

    // Reads the notices waiting; true when any of them is a change. False in
    // *failed when the descriptor cannot be read any more.
    bool ReadNotices(bool* failed)
    {
        *failed = false;
        bool changed = false;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(m_Fd, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                *failed = errno != EAGAIN;
                return changed;
            }
            if (n == 0) {
                *failed = true;
                return changed;
            }
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                changed = Note(*event) || changed;
            }
        }
    }

private:
    bool AddFolder(const std::string& folder)
    {
        const int wd = ::inotify_add_watch(m_Fd, folder.c_str(), kWatchMask);
        if (wd < 0)
            return false;
        m_Folders[wd] = folder;
        return true;
    }

    // Keeps the watches up to date with one notice; true when it is a change.
    bool Note(const inotify_event& event)
    {
        if (event.mask & IN_Q_OVERFLOW)
            return true; // notices were lost: something changed
        if (event.mask & IN_IGNORED) {
            m_Folders.erase(event.wd);
            return false;
        }
        const auto folder = m_Folders.find(event.wd);
        if ((event.mask & IN_ISDIR) && (event.mask & (IN_CREATE | IN_MOVED_TO)) &&
            folder != m_Folders.end() && event.len > 0)
            AddTree(folder->second + "/" + event.name);
        return true;
    }

    int m_Fd;
    std::unordered_map<int, std::string> m_Folders;
};

} // namespace

CFileChangeNotificationTask::CFileChangeNotificationTask(Callback callback, std::uint32_t userData)
    : m_Callback(callback), m_UserData(userData)
{
}

CFileChangeNotificationTask::~CFileChangeNotificationTask()
{
    Stop();
}

void CFileChangeNotificationTask::AddFolder(const char* path)
{
    std::lock_guard lock(m_Lock);
    m_Folders.emplace_back(path ? path : "");
}

void CFileChangeNotificationTask::RemoveAllFolders()
{
    std::lock_guard lock(m_Lock);
    m_Folders.clear();
}

void CFileChangeNotificationTask::Start()
{
    {
        std::lock_guard lock(m_Lock);
        if (m_Folders.empty())
            return;
    }
    m_Worker = std::make_unique<CMyThread>(*this);
    m_Worker->Start(INFINITE);
}

void CFileChangeNotificationTask::Stop()
{
    if (!m_Worker)
        return;
    m_StopEvent.Set();
    m_Worker->Wait();
    m_StopEvent.Reset();
    m_Worker.reset();
}

bool CFileChangeNotificationTask::IsWatching()
{
    return m_Worker && !m_Worker->GetDoneEvent().Wait(0);
}

int CFileChangeNotificationTask::Watch()
{
    std::vector<std::string> folders;
    {
        std::lock_guard lock(m_Lock);
        folders = m_Folders;
    }
    FolderWatches watches;
    if (watches.Descriptor() < 0)
        return -1;
    for (const auto& folder : folders)
        watches.AddTree(folder);

    for (;;) {
        const DWORD result = threading::WaitForAny(
            {threading::WaitItem(m_StopEvent), threading::WaitItem::Readable(watches.Descriptor())},
            INFINITE);
        if (result == WAIT_OBJECT_0)
            return 0;
        if (result != WAIT_OBJECT_0 + 1)
            return -1; // the wait itself failed: end rather than spin
        bool failed = false;
        const bool changed = watches.ReadNotices(&failed);
        if (changed && m_Callback)
            m_Callback(m_UserData);
        if (failed)
            return -1;
    }
}
