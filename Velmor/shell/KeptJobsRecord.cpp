#include "Velmor/shell/KeptJobsRecord.h"

#include "PathFunctions.h"
#include "platform/storage/SafeSave.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <optional>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keptjobs {

namespace {

constexpr const char* kRecordsFile = ".unrecorded";
constexpr const char* kNamedFile = ".named";
constexpr const char* kLockFile = ".lock";

// One line each: a backslash and a line break in a path are escaped.
std::string Escape(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string Unescape(std::string_view line)
{
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            ++i;
            out += line[i] == 'n' ? '\n' : line[i];
        } else {
            out += line[i];
        }
    }
    return out;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        if (end > at)
            lines.push_back(Unescape(std::string_view(text).substr(at, end - at)));
        at = end + 1;
    }
    return lines;
}

std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, std::size_t(n));
        else if (n == 0 || errno != EINTR)
            return text;
    }
}

// The folder's lock, held while its hidden files are read, appended to or
// replaced. A replaced file is a new one under the old name: a lock on the
// file itself would let an append wait on the old one and be lost with it.
class FolderLock
{
public:
    explicit FolderLock(const std::string& folder)
        : m_Fd(::open(JoinPaths(folder, kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        int locked = -1;
        while (m_Fd >= 0 && (locked = ::flock(m_Fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (m_Fd >= 0 && locked != 0) {
            ::close(m_Fd);
            m_Fd = -1;
        }
    }
    ~FolderLock()
    {
        if (m_Fd >= 0)
            ::close(m_Fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool Held() const { return m_Fd >= 0; }

private:
    int m_Fd;
};

// The lines of a file of the folder; none when it is missing.
std::vector<std::string> ReadLines(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string text = ReadAll(fd);
    ::close(fd);
    return Lines(text);
}

// Replaces a file of the folder with the given lines, whole or not at all: on
// any failure (a full disk) it stays as it was. Under the folder's lock.
bool WriteLines(const std::string& path, const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += Escape(line) + "\n";
    storage::SafeSave save(path, 0600);
    if (save.Open() != 0)
        return false;
    save.Write(text.data(), text.size());
    return save.Commit() == 0;
}

} // namespace

std::string MakeRecord(const std::string& path, bool whole)
{
    return whole ? path : std::string(kPartlyKeptMark) + path;
}

std::string RecordPath(std::string_view record)
{
    for (const std::string_view mark : {kPartlyKeptMark, kUnrecordedMark})
        if (record.starts_with(mark))
            record.remove_prefix(mark.size());
    return std::string(record);
}

Kept KeptAs(std::string_view record)
{
    if (record.starts_with(kPartlyKeptMark))
        return Kept::Partly;
    return record.starts_with(kUnrecordedMark) ? Kept::Unrecorded : Kept::Whole;
}

bool RecordInFolder(const std::string& folder, const std::string& record)
{
    if (folder.empty() || !CreateFolderTree(folder))
        return false;
    // Without the lock the record is written all the same: a start that
    // cannot take it does not replace the file.
    const FolderLock lock(folder);
    const std::string file = JoinPaths(folder, kRecordsFile);
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat before
    {
    };
    const bool sized = ::fstat(fd, &before) == 0;
    const std::string line = Escape(record) + "\n";
    bool written =
        sized && storage::WriteAll(fd, line.data(), line.size()) == 0 && ::fsync(fd) == 0;
    // A line cut short by a full disk would run into the next one.
    if (!written && sized)
        (void)::ftruncate(fd, before.st_size);
    return ::close(fd) == 0 && written;
}

std::vector<std::string> RecordsToName(const std::string& folder,
                                       const std::vector<std::string>& settingsRecords)
{
    std::set<std::string> seen;
    std::vector<std::string> records;
    const auto add = [&](const std::string& record) {
        if (seen.insert(RecordPath(record)).second)
            records.push_back(record);
    };
    const bool haveFolder = !folder.empty() && CreateFolderTree(folder);
    std::optional<FolderLock> lock;
    const std::string namedFile = JoinPaths(folder, kNamedFile);
    bool seeded = false;
    if (haveFolder) {
        lock.emplace(folder);
        seeded = QFileInfo::exists(QString::fromStdString(namedFile));
        for (std::string& path : ReadLines(namedFile))
            seen.insert(std::move(path));
    }
    for (const std::string& record : settingsRecords)
        add(record);
    if (!haveFolder)
        return records;
    for (const std::string& record : ReadLines(JoinPaths(folder, kRecordsFile)))
        add(record);
    const QStringList files = QDir(QString::fromStdString(folder))
                                  .entryList({QStringLiteral("*.hvj")}, QDir::Files, QDir::Name);
    std::vector<std::string> unrecorded;
    for (const QString& name : files)
        if (std::string path = JoinPaths(folder, name.toStdString()); !seen.contains(path))
            unrecorded.push_back(std::move(path));
    if (seeded) {
        for (const std::string& path : unrecorded)
            add(std::string(kUnrecordedMark) + path);
    } else if (lock->Held()) {
        // A folder from before the named files were kept: the settings'
        // records named its files then. From now on a job file without a
        // record is one that no start has named.
        WriteLines(namedFile, unrecorded);
    }
    return records;
}

void ForgetNamed(const std::string& folder, const std::string& path)
{
    const std::string namedFile = JoinPaths(folder, kNamedFile);
    if (folder.empty() || !QFileInfo::exists(QString::fromStdString(namedFile)))
        return;
    const FolderLock lock(folder);
    if (!lock.Held())
        return;
    std::vector<std::string> named = ReadLines(namedFile);
    if (std::erase(named, path) > 0)
        WriteLines(namedFile, named);
}

void MarkNamed(const std::string& folder, const std::vector<std::string>& named)
{
    if (folder.empty() || named.empty() || !CreateFolderTree(folder))
        return;
    // Without the lock another program's records or named files could be
    // lost: the files stay as they are, and the records are named again.
    const FolderLock lock(folder);
    if (!lock.Held())
        return;
    std::set<std::string> paths;
    for (const std::string& record : named)
        paths.insert(RecordPath(record));
    // The folder's records without those named; what other programs add
    // meanwhile waits for the lock.
    const std::string recordsFile = JoinPaths(folder, kRecordsFile);
    std::vector<std::string> records = ReadLines(recordsFile);
    if (std::erase_if(records, [&](const std::string& record) {
            return paths.contains(RecordPath(record));
        }) > 0)
        WriteLines(recordsFile, records);
    // The files named before and now, while they exist: a file gone can take
    // a later job's name.
    const std::string namedFile = JoinPaths(folder, kNamedFile);
    for (std::string& path : ReadLines(namedFile))
        paths.insert(std::move(path));
    std::vector<std::string> kept;
    for (const std::string& path : paths)
        if (QFileInfo::exists(QString::fromStdString(path)))
            kept.push_back(path);
    WriteLines(namedFile, kept);
}

} // namespace keptjobs
