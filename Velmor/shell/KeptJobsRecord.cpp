#include "Velmor/shell/KeptJobsRecord.h"

#include "PathFunctions.h"
#include "platform/storage/SafeSave.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace keptjobs {

namespace {

constexpr const char* kRecordsFile = ".unrecorded";
constexpr const char* kNamedFile = ".named";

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

bool WriteAll(int fd, const std::string& text)
{
    return storage::WriteAll(fd, text.data(), text.size()) == 0;
}

// The lines of a file of the folder; none when it is missing.
std::vector<std::string> ReadLines(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    ::flock(fd, LOCK_SH);
    std::string text = ReadAll(fd);
    ::close(fd);
    return Lines(text);
}

// The folder's records without those of the given paths; the other programs'
// appends wait meanwhile, and what they add stays.
void ForgetRecords(const std::string& folder, const std::set<std::string>& paths)
{
    const std::string file = JoinPaths(folder, kRecordsFile);
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    ::flock(fd, LOCK_EX);
    std::string rest;
    bool dropped = false;
    for (const std::string& record : Lines(ReadAll(fd))) {
        if (paths.contains(RecordPath(record)))
            dropped = true;
        else
            rest += Escape(record) + "\n";
    }
    if (dropped && ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, rest))
        ::fsync(fd);
    ::close(fd);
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
    const std::string file = JoinPaths(folder, kRecordsFile);
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::flock(fd, LOCK_EX);
    const bool written = WriteAll(fd, Escape(record) + "\n") && ::fsync(fd) == 0;
    return ::close(fd) == 0 && written;
}

std::vector<std::string> RecordsToName(const std::string& folder,
                                       const std::vector<std::string>& settingsRecords)
{
    std::set<std::string> seen;
    std::vector<std::string> records;
    if (!folder.empty())
        for (std::string& path : ReadLines(JoinPaths(folder, kNamedFile)))
            seen.insert(std::move(path));
    const auto add = [&](const std::string& record) {
        if (seen.insert(RecordPath(record)).second)
            records.push_back(record);
    };
    for (const std::string& record : settingsRecords)
        add(record);
    if (folder.empty())
        return records;
    for (const std::string& record : ReadLines(JoinPaths(folder, kRecordsFile)))
        add(record);
    const QStringList files = QDir(QString::fromStdString(folder))
                                  .entryList({QStringLiteral("*.hvj")}, QDir::Files, QDir::Name);
    for (const QString& name : files)
        add(std::string(kUnrecordedMark) + JoinPaths(folder, name.toStdString()));
    return records;
}

void MarkNamed(const std::string& folder, const std::vector<std::string>& named)
{
    if (folder.empty() || named.empty())
        return;
    std::set<std::string> paths;
    for (const std::string& record : named)
        paths.insert(RecordPath(record));
    ForgetRecords(folder, paths);
    // The files named before and now, while they exist: a file gone can take
    // a later job's name.
    for (std::string& path : ReadLines(JoinPaths(folder, kNamedFile)))
        paths.insert(std::move(path));
    std::string text;
    for (const std::string& path : paths)
        if (QFileInfo::exists(QString::fromStdString(path)))
            text += Escape(path) + "\n";
    if (!CreateFolderTree(folder))
        return;
    storage::SafeSave save(JoinPaths(folder, kNamedFile), 0600);
    if (save.Open() != 0)
        return;
    save.Write(text.data(), text.size());
    save.Commit();
}

} // namespace keptjobs
