// The lock that writes of the same settings file take turns by.
//
// Programs that share the file take turns through an exclusive lock (flock)
// on "<file>.lock" beside it, which is replaced only when it is not the
// user's (one left by a run under another user): the settings file is
// replaced at every write, so a lock on it would hold the file just replaced. Where the
// file system refuses flock, a program holds the lock by making
// "<file>.locked" (only when it is missing) with its process id, host and the
// process's start, and removes it after its write while it is still the one
// it made; a lock file whose process is gone from this host is taken over, and
// so is any that is older than a minute (a holder keeps it for one write), as
// whether a process of another host lives cannot be told. Holding the lock, a
// write reads the file again, applies the side files beside it (SettingsSideFiles.cpp) and
// then the changes its program made since its last write, in the order they
// were made, and writes the result; just before its rename it checks that
// the lock is still its own and that no side file came meanwhile.
#include "platform/registry/SettingsStoreParts.h"
#include "platform/storage/SafeSave.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>

namespace registry {

using namespace settings_parts;

namespace {

std::atomic<long long> g_LockWaitMs{10000};

std::mutex g_HookMutex;
std::function<void()> g_BeforeReplaceHook;
std::function<void()> g_BeforeRenameHook;
std::function<void()> g_AfterRenameHook;

void CallHook(const std::function<void()>& which)
{
    std::function<void()> hook;
    {
        std::lock_guard lock(g_HookMutex);
        hook = which;
    }
    if (hook)
        hook();
}

} // namespace

namespace settings_parts {

std::chrono::milliseconds LockWait()
{
    return std::chrono::milliseconds(g_LockWaitMs);
}

void CallBeforeReplaceHook()
{
    CallHook(g_BeforeReplaceHook);
}

void CallBeforeRenameHook()
{
    CallHook(g_BeforeRenameHook);
}

void CallAfterRenameHook()
{
    CallHook(g_AfterRenameHook);
}

} // namespace settings_parts

void SettingsStore::SetBeforeReplaceHookForTests(std::function<void()> hook)
{
    std::lock_guard lock(g_HookMutex);
    g_BeforeReplaceHook = std::move(hook);
}

void SettingsStore::SetBeforeRenameHookForTests(std::function<void()> hook)
{
    std::lock_guard lock(g_HookMutex);
    g_BeforeRenameHook = std::move(hook);
}

void SettingsStore::SetAfterRenameHookForTests(std::function<void()> hook)
{
    std::lock_guard lock(g_HookMutex);
    g_AfterRenameHook = std::move(hook);
}

void SettingsStore::SetLockWaitForTests(std::chrono::milliseconds wait)
{
    g_LockWaitMs = wait.count();
}

void SettingsStore::SetFlockErrorForTests(int error)
{
    storage::FileLock::SetFlockErrorForTests(error);
}

SettingsStore::FileLock::FileLock(SettingsStore& store,
                                  std::optional<std::chrono::milliseconds> wait)
{
    using namespace std::chrono_literals;
    const std::string& settingsPath = store.m_Path;
    MakeFolders(storage::FolderOfPath(settingsPath));
    m_Bounded = wait.has_value();
    std::chrono::milliseconds storeWait =
        store.m_LockWaitRanOut ? 0ms : std::chrono::milliseconds(g_LockWaitMs);
    m_Lock.emplace(settingsPath + ".lock", settingsPath + ".locked",
                   wait ? std::min(*wait, storeWait) : storeWait);
    if (m_Lock->Held()) {
        store.m_LockWaitRanOut = false;
        store.m_SaidUnlocked = false;
        store.m_SaidAside = false;
        return;
    }
    if (m_Lock->GetState() == storage::FileLock::State::Busy) {
        // A bounded try tells nothing of how long writes should wait. The
        // write that finds it busy puts its changes aside and says so.
        if (!wait)
            store.m_LockWaitRanOut = true;
        return;
    }
    if (!store.m_SaidUnlocked)
        std::fprintf(stderr,
                     "settings: %s; the settings are written without the lock, and other "
                     "programs with the same settings may lose changes\n",
                     m_Lock->Why().c_str());
    store.m_SaidUnlocked = true;
}

} // namespace registry
