#include "Velmor/shell/KeptJobsRecord.h"

#include "PathFunctions.h"
#include "Velmor/shell/FailureWords.h"
#include "platform/registry/SettingsStore.h"
#include "platform/storage/FileLock.h"
#include "platform/storage/SafeSave.h"
#include "platform/storage/Storage.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <regex>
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
constexpr const char* kLockHeldFile = ".locked";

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
// Where flock is refused it is a file ".locked" that holds its holder.
class FolderLock
{
public:
    FolderLock(const std::string& folder, std::chrono::milliseconds wait)
        : m_Lock(JoinPaths(folder, kLockFile), JoinPaths(folder, kLockHeldFile), wait)
    {
        // Said once until it is had again: a start tries again and again.
        static std::atomic<bool> said{false};
        if (m_Lock.Held())
            said = false;
        else if (!said.exchange(true))
            std::fprintf(stderr, "velmor: %s\n", m_Lock.Why().c_str());
    }

    bool Held() const { return m_Lock.Held(); }
    // Another program holds it and the wait ran out: a later try may have it.
    bool Busy() const { return m_Lock.GetState() == storage::FileLock::State::Busy; }

private:
    storage::FileLock m_Lock;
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

// Appends a record to the folder's records, whole or not at all.
bool AppendRecord(const std::string& folder, const std::string& record)
{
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
    if (!written && sized && ::ftruncate(fd, before.st_size) != 0) {
        // The line stays cut short; the caller hears of the failure all the same.
    }
    return ::close(fd) == 0 && written;
}

} // namespace

std::string MakeRecord(const std::string& path, bool whole)
{
    return whole ? path : std::string(kPartlyKeptMark) + path;
}

std::string RecordPath(std::string_view record)
{
    for (const std::string_view mark : {kPartlyKeptMark, kNotKeptMark})
        if (record.starts_with(mark))
            record.remove_prefix(mark.size());
    return std::string(record);
}

Kept KeptAs(std::string_view record)
{
    if (record.starts_with(kPartlyKeptMark))
        return Kept::Partly;
    return record.starts_with(kNotKeptMark) ? Kept::NotKept : Kept::Whole;
}

namespace {

constexpr std::string_view kMarkSettings = "settings=";
constexpr std::string_view kMarkTime = "time=";
constexpr std::string_view kMarkKept = "kept=";
// The file a pointer is in: "Clasmont kept job <host> <pid> <ms> <n>.pointer".
constexpr const char* kPointerPrefix = "Clasmont kept job ";
constexpr const char* kPointerSuffix = ".pointer";

} // namespace

std::string OwnSettings()
{
    return QFileInfo(QString::fromStdString(registry::SettingsStore::Instance().FilePath()))
        .absoluteFilePath()
        .toStdString();
}

Mark MarkNow(bool whole)
{
    return {OwnSettings(), QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString(),
            whole};
}

HRESULT WriteMark(IStorage* root, const Mark& mark)
{
    const std::string text = std::string(kMarkSettings) + Escape(mark.settings) + "\n" +
                             std::string(kMarkTime) + Escape(mark.time) + "\n" +
                             std::string(kMarkKept) + (mark.whole ? "whole" : "partly") + "\n";
    ComPtr<IStream> stream;
    HRESULT hr = root->CreateStream(
        kMarkStream, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, stream.put());
    ULONG written = 0;
    if (SUCCEEDED(hr))
        hr = stream->Write(text.data(), ULONG(text.size()), &written);
    if (SUCCEEDED(hr) && written != text.size())
        hr = STG_E_MEDIUMFULL;
    return hr;
}

HRESULT DropMark(IStorage* root)
{
    const HRESULT hr = root->DestroyElement(kMarkStream);
    return hr == STG_E_FILENOTFOUND ? S_OK : hr;
}

Marked ReadMark(const std::string& path, Mark* mark)
{
    if (StgIsOpenAsStorage(path))
        return Marked::Unreadable;
    ComPtr<IStorage> root;
    HRESULT hr =
        StgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, root.put());
    if (hr == STG_E_LOCKVIOLATION || hr == STG_E_SHAREVIOLATION)
        return Marked::Unreadable;
    ComPtr<IStream> stream;
    if (FAILED(hr) || FAILED(root->OpenStream(kMarkStream, nullptr,
                                              STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.put())))
        return Marked::None;
    // A mark is a few lines: more is no mark of this program's.
    std::string text(4096, '\0');
    ULONG got = 0;
    if (FAILED(stream->Read(text.data(), ULONG(text.size()), &got)) || got == text.size())
        return Marked::None;
    text.resize(got);
    Mark read;
    bool kept = false;
    for (const std::string& line : Lines(text)) {
        if (line.starts_with(kMarkSettings)) {
            read.settings = line.substr(kMarkSettings.size());
        } else if (line.starts_with(kMarkTime)) {
            read.time = line.substr(kMarkTime.size());
        } else if (line.starts_with(kMarkKept)) {
            read.whole = line.substr(kMarkKept.size()) == "whole";
            kept = true;
        }
    }
    if (!kept || read.settings.empty())
        return Marked::None;
    const bool ours = read.settings == OwnSettings();
    if (mark)
        *mark = std::move(read);
    return ours ? Marked::Ours : Marked::Others;
}

namespace {

// A name no other program's file of the kind takes:
// "<prefix><host> <pid> <ms> <n><suffix>".
std::string UniqueName(const char* prefix, const char* suffix)
{
    static std::atomic<int> sequence{0};
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        host[0] = '\0';
    return prefix + std::string(host) + " " + std::to_string(::getpid()) + " " +
           std::to_string(QDateTime::currentMSecsSinceEpoch()) + " " + std::to_string(++sequence) +
           suffix;
}

// The user's files of a kind in a place (the temporary folder) that this
// program's settings left, each with its lines after the settings' line.
std::vector<std::pair<std::string, std::vector<std::string>>>
OwnFilesIn(const std::string& place, const char* prefix, const char* suffix)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> found;
    if (place.empty())
        return found;
    const QStringList files =
        QDir(QString::fromStdString(place))
            .entryList({QString::fromLatin1(prefix) + '*' + suffix}, QDir::Files, QDir::Name);
    const std::string own = OwnSettings();
    for (const QString& file : files) {
        const std::string path = JoinPaths(place, file.toStdString());
        struct stat st
        {
        };
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        std::vector<std::string> lines = ReadLines(path);
        if (!lines.empty() && lines[0] == own) {
            lines.erase(lines.begin());
            found.emplace_back(path, std::move(lines));
        }
    }
    return found;
}

// The files named that the folder could not take (a full disk), kept where
// the pointers are: "Clasmont named kept jobs <host> <pid> <ms> <n>.named",
// the settings, the folder, then one path a line.
constexpr const char* kNamedElsewherePrefix = "Clasmont named kept jobs ";
constexpr const char* kNamedElsewhereSuffix = ".named";

// This program's files of the named files elsewhere for the folder, each with
// its paths.
std::vector<std::pair<std::string, std::vector<std::string>>>
NamedElsewhere(const std::string& place, const std::string& folder)
{
    auto found = OwnFilesIn(place, kNamedElsewherePrefix, kNamedElsewhereSuffix);
    std::erase_if(found, [&](const auto& file) {
        return file.second.empty() || file.second.front() != folder;
    });
    for (auto& file : found)
        file.second.erase(file.second.begin());
    return found;
}

} // namespace

bool LeavePointer(const std::string& place, const std::string& record)
{
    if (place.empty())
        return false;
    return WriteLines(JoinPaths(place, UniqueName(kPointerPrefix, kPointerSuffix)),
                      {OwnSettings(), record});
}

bool IsKeptName(std::string_view name)
{
    // "<title> kept yyyy-MM-dd HH-mm-ss", then " (n)" for a second file of
    // the same second, then ".hvj".
    static const std::regex kept(R"(.* kept \d{4}-\d{2}-\d{2} \d{2}-\d{2}-\d{2}( \(\d+\))?\.hvj)");
    return std::regex_match(name.begin(), name.end(), kept);
}

bool RecordInFolder(const std::string& folder, const std::string& record,
                    std::chrono::milliseconds wait)
{
    if (folder.empty() || !CreateFolderTree(folder))
        return false;
    // Without the lock the record is written all the same: a start that
    // cannot take it does not replace the file.
    const FolderLock lock(folder, wait);
    return AppendRecord(folder, record);
}

namespace {

// The user's files under a kept job's name in a place outside the folder.
std::vector<std::string> KeptFilesIn(const std::string& place)
{
    std::vector<std::string> paths;
    if (place.empty())
        return paths;
    const QStringList files = QDir(QString::fromStdString(place))
                                  .entryList({QStringLiteral("*.hvj")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        const std::string name = file.toStdString();
        const std::string path = JoinPaths(place, name);
        struct stat st
        {
        };
        if (IsKeptName(name) && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
            paths.push_back(path);
    }
    return paths;
}

// The user's pointers in a place that this program's settings left: each
// pointer's file and the record it holds.
std::vector<std::pair<std::string, std::string>> PointersIn(const std::string& place)
{
    std::vector<std::pair<std::string, std::string>> pointers;
    for (auto& [path, lines] : OwnFilesIn(place, kPointerPrefix, kPointerSuffix))
        if (lines.size() == 1)
            pointers.emplace_back(path, std::move(lines[0]));
    return pointers;
}

// Moves a kept file into the folder under its own name (" (n)" before the
// extension when that is taken); the new path, else empty.
std::string MoveIntoFolder(const std::string& path, const std::string& folder)
{
    const std::string name = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    const std::string stem = name.substr(0, name.size() - std::strlen(".hvj"));
    for (int n = 1; n <= 100; ++n) {
        const std::string to =
            JoinPaths(folder, n == 1 ? name : stem + " (" + std::to_string(n) + ").hvj");
        const int err = storage::MoveToNewName(path, to);
        if (err == 0)
            return to;
        if (err != EEXIST) {
            // The move writes the file beside its new name when it crosses
            // file systems, then renames it.
            std::fprintf(stderr, "velmor: the kept job %s stays where it is: %s\n", path.c_str(),
                         FailureCause(err, to, false, FileUse::Replace).c_str());
            return {};
        }
    }
    return {};
}

bool SameFolder(const std::string& a, const std::string& b)
{
    return QFileInfo(QString::fromStdString(a)) == QFileInfo(QString::fromStdString(b));
}

} // namespace

std::vector<std::string> RecordsToName(const std::string& folder,
                                       const std::vector<std::string>& settingsRecords,
                                       const std::vector<std::string>& elsewhere,
                                       std::chrono::milliseconds wait,
                                       std::vector<std::pair<std::string, std::string>>* moved)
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
    std::set<std::string> named;
    std::vector<std::string> folderRecords;
    if (haveFolder) {
        // Without the lock the files are read all the same: each is
        // replaced whole, and an append is one write.
        lock.emplace(folder, wait);
        seeded = QFileInfo::exists(QString::fromStdString(namedFile));
        for (std::string& path : ReadLines(namedFile))
            named.insert(std::move(path));
        folderRecords = ReadLines(JoinPaths(folder, kRecordsFile));
    }
    // What the folder could not take as named stands elsewhere.
    for (const std::string& place : elsewhere)
        for (auto& file : NamedElsewhere(place, folder))
            named.insert(file.second.begin(), file.second.end());
    // Only the holder of the lock moves files, so that two starts never take
    // one file. While another program holds it this program's kept files
    // elsewhere wait for a later start; where no lock can be had at all (nor
    // a folder), they are named where they are.
    const bool held = lock && lock->Held();
    const bool busy = lock && lock->Busy();
    // The records of the pointers elsewhere; a pointer goes, under the lock,
    // once the folder names its file or its file is named or gone.
    std::vector<std::string> pointerRecords;
    std::vector<std::pair<std::string, std::string>> pointers;
    for (const std::string& place : elsewhere)
        for (auto& pointer : PointersIn(place)) {
            const std::string path = RecordPath(pointer.second);
            const bool gone =
                named.contains(path) || !QFileInfo::exists(QString::fromStdString(path));
            const bool inFolder = haveFolder && SameFolder(storage::FolderOfPath(path), folder);
            // A file another program may be moving now is named later.
            if (!gone && (inFolder || !busy))
                pointerRecords.push_back(pointer.second);
            if ((gone || inFolder) && held)
                QFile::remove(QString::fromStdString(pointer.first));
            else
                pointers.push_back(std::move(pointer));
        }
    std::map<std::string, std::string> recorded;
    for (const std::vector<std::string>* list :
         std::initializer_list<const std::vector<std::string>*>{&settingsRecords, &folderRecords,
                                                                &pointerRecords})
        for (const std::string& record : *list)
            recorded.emplace(RecordPath(record), record);
    // The files under a kept job's name elsewhere, and those the pointers
    // name, that no start has named.
    std::vector<std::string> candidates;
    for (const std::string& place : elsewhere) {
        if (place.empty() || (haveFolder && SameFolder(place, folder)))
            continue;
        for (std::string& path : KeptFilesIn(place))
            candidates.push_back(std::move(path));
    }
    for (const auto& [pointer, record] : pointers)
        candidates.push_back(RecordPath(record));
    std::map<std::string, std::string> movedTo;
    std::vector<std::string> kept, notKept;
    std::set<std::string> looked;
    for (const std::string& path : candidates) {
        if (named.contains(path) || !looked.insert(path).second ||
            (haveFolder && SameFolder(storage::FolderOfPath(path), folder)) ||
            !QFileInfo::exists(QString::fromStdString(path)))
            continue;
        Mark mark;
        const Marked marked = ReadMark(path, &mark);
        const auto record = recorded.find(path);
        // A file a program has open (the user opened a kept job from the
        // recent files and works in it) stays for a later start; another
        // settings' kept job is that program's.
        if (marked == Marked::Unreadable || marked == Marked::Others)
            continue;
        if (marked == Marked::None && record == recorded.end()) {
            notKept.push_back(path);
            continue;
        }
        if (busy)
            continue;
        std::string to = held ? MoveIntoFolder(path, folder) : std::string();
        if (!to.empty())
            movedTo[path] = to;
        if (record == recorded.end())
            kept.push_back(MakeRecord(to.empty() ? path : to, mark.whole));
    }
    if (moved)
        moved->assign(movedTo.begin(), movedTo.end());
    if (!movedTo.empty()) {
        // The pointers of the files moved: the folder's records name them now.
        for (const auto& [pointer, record] : pointers) {
            const auto moved = movedTo.find(RecordPath(record));
            if (moved != movedTo.end() &&
                AppendRecord(folder, MakeRecord(moved->second, KeptAs(record) != Kept::Partly)))
                QFile::remove(QString::fromStdString(pointer));
        }
    }
    seen = named;
    // A record of a file moved names it where it is now; it is kept in the
    // folder too, so that a start that ends before it named it names it next
    // time.
    const auto where = [&](const std::string& record, bool keep) {
        const auto moved = movedTo.find(RecordPath(record));
        if (moved == movedTo.end())
            return record;
        const std::string now = MakeRecord(moved->second, KeptAs(record) != Kept::Partly);
        if (keep)
            AppendRecord(folder, now);
        return now;
    };
    for (const std::string& record : settingsRecords)
        add(where(record, true));
    // The folder's records of files moved are replaced, under the lock that
    // the moves had: kept beside them, they would name the old paths again.
    if (std::ranges::any_of(folderRecords, [&](const std::string& record) {
            return movedTo.contains(RecordPath(record));
        })) {
        std::vector<std::string> now = ReadLines(JoinPaths(folder, kRecordsFile));
        for (std::string& record : now)
            record = where(record, false);
        WriteLines(JoinPaths(folder, kRecordsFile), now);
    }
    for (const std::string& record : folderRecords)
        add(where(record, false));
    for (const std::string& record : pointerRecords)
        add(where(record, false));
    // What no record names is named by its mark, also on a first start (it
    // was not in the folder when the settings' records named its files);
    // a file without a mark once, where it is.
    for (const std::string& record : kept)
        add(record);
    for (const std::string& path : notKept)
        add(std::string(kNotKeptMark) + path);
    if (!haveFolder)
        return records;
    const QStringList files = QDir(QString::fromStdString(folder))
                                  .entryList({QStringLiteral("*.hvj")}, QDir::Files, QDir::Name);
    std::vector<std::string> unrecorded;
    for (const QString& name : files)
        if (std::string path = JoinPaths(folder, name.toStdString()); !seen.contains(path))
            unrecorded.push_back(std::move(path));
    if (seeded) {
        for (const std::string& path : unrecorded) {
            Mark mark;
            switch (ReadMark(path, &mark)) {
            case Marked::Ours:
                add(MakeRecord(path, mark.whole));
                break;
            case Marked::None:
                add(std::string(kNotKeptMark) + path);
                break;
            case Marked::Others:
            case Marked::Unreadable:
                break;
            }
        }
    } else if (lock->Held()) {
        // A folder from before the named files were kept: the settings'
        // records named its files then. From now on a job file without a
        // record is one that no start has named. Without the lock this
        // waits for a later start: the file could drop what another program
        // marks named meanwhile.
        WriteLines(namedFile, unrecorded);
    }
    return records;
}

bool ForgetNamed(const std::string& folder, const std::string& path, std::chrono::milliseconds wait,
                 const std::string& fallback)
{
    const std::string namedFile = JoinPaths(folder, kNamedFile);
    if (folder.empty())
        return true;
    const auto names = [&](const std::vector<std::string>& paths) {
        return std::ranges::find(paths, path) != paths.end();
    };
    // Read first without the lock: a path not named needs nothing.
    auto elsewhere = NamedElsewhere(fallback, folder);
    if (!names(ReadLines(namedFile)) &&
        std::ranges::none_of(elsewhere, [&](const auto& file) { return names(file.second); }))
        return true;
    // Without the lock nothing changes: the holder's rewrite of the file
    // would put the path back, and this one could drop what it marks.
    const FolderLock lock(folder, wait);
    if (!lock.Held())
        return false;
    bool forgotten = true;
    std::vector<std::string> named = ReadLines(namedFile);
    if (std::erase(named, path) > 0)
        forgotten = WriteLines(namedFile, named);
    // The named files elsewhere are written under the folder's lock too.
    for (auto& [file, paths] : NamedElsewhere(fallback, folder))
        if (std::erase(paths, path) > 0) {
            paths.insert(paths.begin(), {OwnSettings(), folder});
            forgotten = WriteLines(file, paths) && forgotten;
        }
    return forgotten;
}

bool MarkNamed(const std::string& folder, const std::vector<std::string>& named,
               std::chrono::milliseconds wait, const std::string& fallback, bool* nowhere)
{
    if (nowhere)
        *nowhere = false;
    if (folder.empty() || named.empty() || !CreateFolderTree(folder))
        return true;
    // Without the lock another program's records or named files could be
    // lost: the files stay as they are, and the records are named again.
    const FolderLock lock(folder, wait);
    if (!lock.Held())
        return !lock.Busy();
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
    // a later job's name. Those named elsewhere come into the folder's list,
    // and their files go once it is written.
    const std::string namedFile = JoinPaths(folder, kNamedFile);
    for (std::string& path : ReadLines(namedFile))
        paths.insert(std::move(path));
    const auto elsewhere = NamedElsewhere(fallback, folder);
    for (const auto& file : elsewhere)
        paths.insert(file.second.begin(), file.second.end());
    std::vector<std::string> kept{OwnSettings(), folder};
    for (const std::string& path : paths)
        if (QFileInfo::exists(QString::fromStdString(path)))
            kept.push_back(path);
    if (WriteLines(namedFile, {kept.begin() + 2, kept.end()})) {
        for (const auto& file : elsewhere)
            QFile::remove(QString::fromStdString(file.first));
        return true;
    }
    // The folder cannot take it (a full disk): one file elsewhere takes the
    // whole list, in place of those it holds, so that a later start does not
    // name these jobs again.
    if (!fallback.empty() &&
        WriteLines(JoinPaths(fallback, UniqueName(kNamedElsewherePrefix, kNamedElsewhereSuffix)),
                   kept)) {
        for (const auto& file : elsewhere)
            QFile::remove(QString::fromStdString(file.first));
    } else if (nowhere) {
        *nowhere = true;
    }
    return true;
}

} // namespace keptjobs
