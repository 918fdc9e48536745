// The side files of the settings file.
//
// A write that cannot have the lock (another program holds it past the wait,
// or took it over) writes its changes into a side file
// "<file>.side-<ns since 1970, 20 digits>-<host>-<pid>-<process start>-<n>",
// made as "<that>.tmp" and renamed, so that the names sort in the order the
// files were made. After the line "# Clasmont settings changes" it holds one
// change a line, as "<kind> "<key path>" "<value name>" = <value>" (kind:data
// as in the settings file, SettingsText.cpp; a dummy value where the kind has none):
//   set, delete-value, create-key, delete-key, delete-tree
//   add-numbered      the value under the first free number "1", "2", ...
//   on-top <count>    the string on top of <name>1..<name><count>, followed by
//                     "alias "" "" = string:"<other name of it>"" lines
//   merge-list        a list saved as a merge, followed by the lines of its
//                     layout and entries (see WriteListSave)
// Every read applies the side files after the file; the write that merges
// them removes them once the file is replaced. One that cannot be read is
// left alone and said on stderr.
//
// A merge that renamed its file in is done, but its program may end before
// it removes the side files it merged, which the next write then merges
// again. Setting values, deleting and the lists come out the same; a record
// added by number would be added twice. So each such record is noted in the
// file by the side file's name and the number of the intent in it (its
// change's place in the file, from 1), and a side file merged again adds no
// record whose note is there. A note is kept for as long as its side file
// is there: every write that has the lock forgets the notes of side files
// that are gone, which no one can merge again (their names are never made
// again).
#include "platform/registry/SettingsStoreParts.h"

#include "platform/storage/SafeSave.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sstream>

namespace registry {

using namespace settings_text;
using namespace settings_parts;

namespace {

// The beginning of the names of the side files of the settings file at path.
std::string SideFilePrefix(const std::string& path)
{
    const std::string folder = storage::FolderOfPath(path);
    return path.substr(folder.size() + (path.size() > folder.size() ? 1 : 0)) + ".side-";
}

// A part of a file name made of the text's letters, digits, '.' and '-'.
std::string NamePart(std::string_view text)
{
    std::string out;
    for (const char c : text)
        out += std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ? c : '_';
    return out.empty() ? "_" : out;
}

// A line of a side file: <kind> "path" "name" = kind:data.
std::string SideLine(std::string_view kind, std::string_view path, std::string_view name,
                     const Value& value)
{
    return std::string(kind) + " \"" + Escape(path) + "\" \"" + Escape(name) +
           "\" = " + FormatValue(value) + "\n";
}

} // namespace

// A list save in a side file: its head, then its parts, and each entry
// ("stored", "mine" or "mine-changed") followed by its values ("item", or
// "no-item" for one it does not have):
//   merge-list "<section>" "<values|keys> <folded 0|1> <identity part> <known count>" =
//       string:"<identity name>"
//   part "<stem>" "<tail>" = dword:0
//   entry "" "<stored|mine|mine-changed>" = dword:0
//   item "<part>" "<name>" = <value>
std::string SettingsStore::WriteListSave(const ListSave& list)
{
    std::string out =
        SideLine("merge-list", list.section,
                 std::string(list.entriesAreKeys ? "keys " : "values ") +
                     (list.identityFolded ? "1 " : "0 ") + std::to_string(list.identityPart) + " " +
                     std::to_string(list.knownCount),
                 Value::String(list.identityName));
    for (const auto& [stem, tail] : list.parts)
        out += SideLine("part", stem, tail, Value::Dword(0));
    const auto entries = [&](const std::vector<ListSave::Entry>& entries, bool mine) {
        for (const ListSave::Entry& entry : entries) {
            out += SideLine("entry", {},
                            !mine           ? "stored"
                            : entry.changed ? "mine-changed"
                                            : "mine",
                            Value::Dword(0));
            for (const ListSave::Item& item : entry.items)
                out += SideLine(item.value ? "item" : "no-item", std::to_string(item.part),
                                item.name, item.value ? *item.value : Value::Dword(0));
        }
    };
    entries(list.stored, false);
    entries(list.mine, true);
    return out;
}

// Takes a line of a list save in a side file into list (the head made it);
// false when it does not fit.
bool SettingsStore::ReadListSave(ListSave& list, std::string_view word, const std::string& path,
                                 const std::string& name, const Value& value)
{
    if (word == "merge-list") {
        std::istringstream in(name);
        std::string form;
        int folded = 0;
        list.section = path;
        list.identityName = value.data;
        if (!(in >> form >> folded >> list.identityPart >> list.knownCount) ||
            (form != "keys" && form != "values") || !value.IsString())
            return false;
        list.entriesAreKeys = form == "keys";
        list.identityFolded = folded != 0;
        return true;
    }
    if (word == "part") {
        list.parts.emplace_back(path, name);
        return true;
    }
    if (word == "entry") {
        auto& entries = name == "stored" ? list.stored : list.mine;
        entries.emplace_back().changed = name == "mine-changed";
        return name == "stored" || name == "mine" || name == "mine-changed";
    }
    // item, no-item
    auto& entries = list.mine.empty() ? list.stored : list.mine;
    std::size_t part = 0;
    const auto [end, ec] = std::from_chars(path.data(), path.data() + path.size(), part);
    if (entries.empty() || ec != std::errc() || end != path.data() + path.size() ||
        part >= list.parts.size())
        return false;
    entries.back().items.push_back(
        {part, name, word == "item" ? std::optional<Value>(value) : std::nullopt});
    return true;
}

std::vector<std::string> SettingsStore::SideFiles() const
{
    const std::string folder = storage::FolderOfPath(m_Path);
    const std::string prefix = SideFilePrefix(m_Path);
    std::vector<std::string> found;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name.starts_with(prefix) && !name.ends_with(".tmp"))
                found.push_back(folder + "/" + std::string(name));
        }
        closedir(dir);
    }
    // The names begin with the time they were made at, in fixed width.
    std::sort(found.begin(), found.end());
    return found;
}

void SettingsStore::ApplySideFiles(Node& root, std::vector<std::string>* sides) const
{
    using Kind = Change::Kind;
    static const std::pair<std::string_view, Kind> kinds[] = {
        {"set", Kind::SetValue},           {"delete-value", Kind::DeleteValue},
        {"create-key", Kind::CreateKey},   {"delete-key", Kind::DeleteKey},
        {"delete-tree", Kind::DeleteTree}, {"add-numbered", Kind::AddNumbered},
        {"on-top", Kind::PutOnTop},        {"alias", Kind::PutOnTop},
        {"merge-list", Kind::MergeList},   {"part", Kind::MergeList},
        {"entry", Kind::MergeList},        {"item", Kind::MergeList},
        {"no-item", Kind::MergeList}};
    for (const std::string& side : SideFiles()) {
        const auto bytes = storage::ReadWholeFile(side);
        if (!bytes)
            continue; // merged and removed meanwhile
        std::vector<Change> changes;
        std::string_view text = *bytes;
        bool sound = text.starts_with(kSideFileHead);
        text.remove_prefix(sound ? kSideFileHead.size() : text.size());
        std::size_t lineNo = 1;
        while (sound && !text.empty()) {
            ++lineNo;
            const auto end = text.find('\n');
            const std::string_view line = text.substr(0, end);
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            // <kind> [count] "path" "name" = kind:data
            LineReader r(line);
            const std::string_view word = r.Word();
            const auto kind =
                std::ranges::find(kinds, word, &std::pair<std::string_view, Kind>::first);
            sound = kind != std::end(kinds);
            if (!sound)
                break;
            Change change{kind->second, {}, {}, {}};
            r.SkipBlanks();
            if (word == "on-top") {
                const std::string_view digits = r.Word();
                sound = std::from_chars(digits.data(), digits.data() + digits.size(), change.count)
                            .ec == std::errc();
                r.SkipBlanks();
            }
            auto path = r.Quoted();
            r.SkipBlanks();
            auto name = path ? r.Quoted() : std::nullopt;
            r.SkipBlanks();
            sound = sound && name && r.Take('=');
            r.SkipBlanks();
            const std::string_view valueKind = r.UpTo(':');
            auto value = sound && r.Take(':') ? ParseValueData(valueKind, r) : std::nullopt;
            sound = sound && value;
            if (!sound)
                break;
            if (word == "alias") {
                sound = !changes.empty() && changes.back().kind == Kind::PutOnTop;
                if (sound)
                    changes.back().aliases.push_back(value->data);
                continue;
            }
            if (kind->second == Kind::MergeList) {
                // The lines after "merge-list" belong to it.
                if (word == "merge-list") {
                    changes.push_back({Kind::MergeList, *path, {}, {}});
                    changes.back().list = std::make_shared<ListSave>();
                } else if (changes.empty() || changes.back().kind != Kind::MergeList) {
                    sound = false;
                    break;
                }
                sound = ReadListSave(*changes.back().list, word, *path, *name, *value);
                continue;
            }
            change.path = std::move(*path);
            change.name = std::move(*name);
            change.value = std::move(*value);
            if (change.kind == Kind::AddNumbered) {
                change.sideFile = side.substr(side.rfind('/') + 1);
                change.intent = std::uint32_t(changes.size() + 1);
            }
            changes.push_back(std::move(change));
        }
        for (const Change& change : changes)
            if (sound && change.kind == Kind::MergeList) {
                const ListSave& list = *change.list;
                sound = !list.parts.empty() && list.identityPart < list.parts.size() &&
                        (!list.entriesAreKeys || list.parts.size() == 1);
            }
        if (!sound) {
            // Left as it is, for whoever can read it.
            std::fprintf(stderr, "settings: %s: line %zu cannot be read; the file is not merged\n",
                         side.c_str(), lineNo);
            continue;
        }
        for (const Change& change : changes) {
            bool changed = false;
            root.Apply(change, &changed);
        }
        if (sides)
            sides->push_back(side);
    }
}

LONG SettingsStore::SetAside(const std::string& why)
{
    using Kind = Change::Kind;
    if (m_Changes.empty())
        return ERROR_SUCCESS;
    std::string out(kSideFileHead);
    for (const Change& change : m_Changes) {
        static const char* const names[] = {"create-key", "delete-key",   "delete-tree",
                                            "set",        "delete-value", "add-numbered",
                                            "on-top",     "merge-list"};
        if (change.kind == Kind::MergeList) {
            out += WriteListSave(*change.list);
            continue;
        }
        out += names[int(change.kind)];
        if (change.kind == Kind::PutOnTop)
            out += " " + std::to_string(change.count);
        out += " \"" + Escape(change.path) + "\" \"" + Escape(change.name) + "\" = " +
               FormatValue(change.kind == Kind::SetValue || change.kind == Kind::AddNumbered ||
                                   change.kind == Kind::PutOnTop
                               ? change.value
                               : Value::Dword(0)) +
               "\n";
        for (const std::string& alias : change.aliases)
            out += "alias \"\" \"\" = " + FormatValue(Value::String(alias)) + "\n";
    }
    // Named by the time it is made (nanoseconds, in fixed width, so that the
    // names sort in that order), the host, the process, its start and a
    // number of this store's.
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%020lld", static_cast<long long>(now));
    const std::string side = m_Path + ".side-" + stamp + "-" + NamePart(storage::HostName()) + "-" +
                             std::to_string(getpid()) + "-" +
                             std::to_string(storage::ProcessStart(getpid())) + "-" +
                             std::to_string(++m_SideFilesMade);
    const std::string temporary = side + ".tmp";
    int err = WriteNewFile(temporary, out);
    if (!err && rename(temporary.c_str(), side.c_str()) != 0) {
        err = errno;
        unlink(temporary.c_str());
    }
    if (err) {
        m_LastWriteError = storage::ErrnoText("cannot write", side, err) + " (" + why + ")";
        std::fprintf(stderr, "settings: %s\n", m_LastWriteError.c_str());
        return err;
    }
    storage::SyncFolder(storage::FolderOfPath(m_Path));
    // The first side file is said with why, each later one by its name.
    if (!m_SaidAside)
        std::fprintf(stderr,
                     "settings: %s; the changes are kept in %s until a program that has the "
                     "lock writes them into the settings\n",
                     why.c_str(), side.c_str());
    else
        std::fprintf(stderr, "settings: more changes are kept in %s\n", side.c_str());
    m_SaidAside = true;
    m_Changes.clear();
    m_LastWriteError.clear();
    return ERROR_SUCCESS;
}

void SettingsStore::PruneAddedFrom(Node& root) const
{
    // A side file is made under a name never made again and is removed only
    // once a file that holds its records is in place: while it is there it
    // may be merged again, once it is gone no more.
    const std::string folder = storage::FolderOfPath(m_Path);
    std::erase_if(root.addedFrom, [&](const AddedFrom& added) {
        struct stat st;
        return lstat((folder + "/" + added.first).c_str(), &st) != 0 && errno == ENOENT;
    });
}

void SettingsStore::RemoveLeftSideFiles() const
{
    // "<prefix><time>-<host>-<pid>-<start>-<n>.tmp": its maker wrote it and
    // would have renamed it in a moment later. One whose maker is gone from
    // this host was left by a crash; one older than any write takes (an
    // hour), whichever host made it, by a maker that will not rename it. A
    // maker stopped past that finds its rename fail and keeps its changes.
    constexpr std::time_t kLeftAfterSeconds = 3600;
    const std::string folder = storage::FolderOfPath(m_Path);
    const std::string prefix = SideFilePrefix(m_Path);
    const std::string host = NamePart(storage::HostName());
    std::vector<std::string> left;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name.starts_with(prefix) && name.ends_with(".tmp"))
                left.emplace_back(name);
        }
        closedir(dir);
    }
    for (const std::string& name : left) {
        const std::string path = folder + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        bool gone = std::time(nullptr) - st.st_mtime > kLeftAfterSeconds;
        // The fields from the end: the number, the start, the process.
        std::string_view rest = std::string_view(name).substr(prefix.size());
        rest.remove_suffix(4);
        std::vector<std::string_view> fields;
        for (int i = 0; i < 3; ++i) {
            const auto dash = rest.rfind('-');
            if (dash == std::string_view::npos)
                break;
            fields.push_back(rest.substr(dash + 1));
            rest = rest.substr(0, dash);
        }
        long long pid = 0;
        unsigned long long start = 0;
        if (fields.size() == 3 && rest.size() > 21 && rest.substr(21) == host &&
            std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), pid).ec ==
                std::errc() &&
            std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), start).ec ==
                std::errc() &&
            pid > 0) {
            const bool lives = kill(pid_t(pid), 0) == 0 || errno != ESRCH;
            const unsigned long long now = lives ? storage::ProcessStart(pid_t(pid)) : 0;
            gone = gone || !lives || (start != 0 && now != 0 && now != start);
        }
        if (gone && unlink(path.c_str()) == 0)
            std::fprintf(stderr,
                         "settings: %s, left by a program that ended in its write, is removed\n",
                         path.c_str());
    }
}

} // namespace registry
