#include "Velmor/shell/SettingsProblems.h"

#include "PathFunctions.h"
#include "Velmor/shell/ShellResources.h"
#include "platform/registry/SettingsStore.h"
#include "platform/storage/SafeSave.h"
#include "platform/ui/FormatMessage.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The lines the reading could not take, a few of them at most.
std::string ProblemLines(const std::vector<std::string>& problems)
{
    constexpr std::size_t kShown = 5;
    std::string lines;
    for (std::size_t i = 0; i < problems.size() && i < kShown; ++i)
        lines += (i ? "\n" : "") + problems[i];
    if (problems.size() > kShown)
        lines += "\n...";
    return lines;
}

} // namespace

std::string SettingsWriteProblem(const std::string& path)
{
    const std::string folder = storage::FolderOfPath(path);
    errno = 0;
    if (!CreateFolderTree(folder))
        return "cannot create the folder " + folder + ": " + std::strerror(errno ? errno : ENOENT);
    storage::SafeSave probe(path, 0600);
    if (const int err = probe.Open())
        return "cannot write " + path + ": " + std::strerror(err);
    // An empty file takes no room: a full disk shows at a write, on some file
    // systems only at the sync. The probe writes a block at least, and as
    // much as the file holds when that is more, syncs it, and goes.
    struct stat st
    {
    };
    std::size_t size = 4096;
    if (::fstat(probe.Fd(), &st) == 0 && st.st_blksize > 0)
        size = std::size_t(st.st_blksize);
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && std::size_t(st.st_size) > size)
        size = std::size_t(st.st_size);
    const std::string bytes(size, '\n');
    int err = storage::WriteAll(probe.Fd(), bytes.data(), bytes.size());
    if (err == 0 && ::fsync(probe.Fd()) != 0)
        err = errno;
    probe.Discard();
    if (err)
        return "cannot write " + path + ": " + std::strerror(err);
    return {};
}

std::string SettingsProblemsNotice(const registry::SettingsStore& store)
{
    const std::string& path = store.FilePath();
    const std::vector<std::string> problems = store.LoadProblems();
    const std::string copy = store.DamagedCopyPath();
    if (!problems.empty()) {
        // A file that cannot be read at all is not written over.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const int err = fd < 0 ? errno : 0;
        if (fd >= 0)
            ::close(fd);
        if (err != 0 && err != ENOENT)
            return FormatString(IDS_SETTINGS_NOT_READ, {path, std::strerror(err)});
        // Nor is a damaged one before a copy of it is kept.
        if (copy.empty())
            return FormatString(IDS_SETTINGS_DAMAGED_NOT_KEPT, {path, ProblemLines(problems)});
    }
    std::string text;
    if (!problems.empty())
        text = FormatString(IDS_SETTINGS_DAMAGED, {path, copy, ProblemLines(problems)});
    // Why a write would fail now, else why one failed since the start.
    std::string why = SettingsWriteProblem(path);
    if (why.empty())
        why = store.LastWriteError();
    if (!why.empty())
        text += (text.empty() ? "" : "\n\n") + FormatString(IDS_SETTINGS_NOT_WRITABLE, {why});
    return text;
}

std::future<LONG> WriteBackDamagedSettings(registry::SettingsStore& store)
{
    if (store.LoadProblems().empty() || store.DamagedCopyPath().empty()) {
        std::promise<LONG> nothing;
        nothing.set_value(ERROR_SUCCESS);
        return nothing.get_future();
    }
    return std::async(std::launch::async, [&store] { return store.Rewrite(); });
}
