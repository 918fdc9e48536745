#pragma once
// Watches a list of folders, with everything below them, for files and
// folders that are created, deleted, renamed or rewritten, and calls its
// owner back on every change. The template library uses it to notice new and
// changed design files.
//
// The callback runs on the watcher's own thread: it must only do thread-safe
// things (post a message, set an event). Several changes close together may
// give one callback or several. The folder list is read when the watch
// starts: changing it takes effect with the next Start.
#include "Thread.h"
#include "platform/sync/Event.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CFileChangeNotificationTask
{
public:
    using Callback = void (*)(std::uint32_t userData);

    // callback may be null.
    CFileChangeNotificationTask(Callback callback, std::uint32_t userData);
    ~CFileChangeNotificationTask();
    CFileChangeNotificationTask(const CFileChangeNotificationTask&) = delete;
    CFileChangeNotificationTask& operator=(const CFileChangeNotificationTask&) = delete;

    void AddFolder(const char* path);
    void RemoveAllFolders();

    // Starts watching the folders of the list; an empty list starts nothing.
    // Call only while stopped (Stop, change the folders, Start).
    void Start();
    // Ends the watch and returns once the watching thread has ended.
    void Stop();
    // True while a watching thread runs. The thread ends by itself only when
    // the system stops delivering change notices; then this turns false.
    bool IsWatching();

private:
    class CMyThread : public mzr::thread
    {
    public:
        explicit CMyThread(CFileChangeNotificationTask& owner) : m_Owner(owner) {}

    protected:
        int DoWork() override { return m_Owner.Watch(); }

    private:
        CFileChangeNotificationTask& m_Owner;
    };

    // The worker's body: waits for changes until stopped. 0 when stopped, -1
    // when the system's change notices failed.
    int Watch();

    Callback m_Callback;
    std::uint32_t m_UserData;
    std::mutex m_Lock; // guards m_Folders
    std::vector<std::string> m_Folders;
    std::unique_ptr<CMyThread> m_Worker;
    threading::Event m_StopEvent{true, false};
};
