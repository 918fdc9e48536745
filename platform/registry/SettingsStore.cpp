// The settings file
// =================
//
// A UTF-8 text file, one item per line:
//
//   # Clasmont settings (HKEY_CURRENT_USER\Software\Harrowick\Clasmont)
//   [Settings]
//   "UseMetricUnits" = dword:1
//   "LastFolder" = string:"/home/studio/Jobs \"2024\""
//   [Print/BmpDump]
//   [Window State]
//   "Placement" = binary:2c0000000000000001000000
//
// - Lines starting with "#" or ";" are comments; blank lines are ignored.
// - "[path]" starts a key: the key names below the application key, joined by
//   "/". Every key is written, also those without values, so that empty keys
//   survive; "[]" holds the values of the application key itself.
// - A value line is the quoted value name (the empty name is the key's default
//   value), "=", and the value as kind:data:
//     dword:<decimal 0..4294967295>
//     string:"<text>"            REG_SZ
//     expand-string:"<text>"     REG_EXPAND_SZ
//     binary:<hex bytes>         REG_BINARY (may be empty)
//     type-<N>:<hex bytes>       any other registry type N
// - In quoted text and key names, \\ \" \n \r \t stand for themselves, \xHH for
//   any byte; the writer escapes every control byte and every byte that is not
//   part of valid UTF-8, and "/" and "]" in key names, so each value round-trips
//   byte for byte.
//
// Reading keeps every line it understands. A line it does not understand (and
// the values under a key line it does not understand) is skipped and reported;
// the file is then copied to "<file>.damaged-<date>-<time>" before anything is
// written over it, so nothing the user had is thrown away.
//
// Writing goes to a temporary file beside the target, which is synced and
// renamed over the target; the folder is synced after the rename. Programs
// that share the file take turns through an exclusive lock (flock) on
// "<file>.lock" beside it, which is replaced only when it is not the user's
// (one left by a run under another user): the settings file is replaced at
// every write, so a lock on it would hold the file just replaced. Where the
// file system refuses flock, a program holds the lock by making
// "<file>.locked" (only when it is missing) with its process id, host and the
// process's start, and removes it after its write while it is still the one
// it made; a lock file whose process is gone from this host is taken over, and
// so is any that is older than a minute (a holder keeps it for one write), as
// whether a process of another host lives cannot be told. Holding the lock, a
// write reads the file again, applies the side files beside it (below) and
// then the changes its program made since its last write, in the order they
// were made, and writes the result; just before its rename it checks that
// the lock is still its own and that no side file came meanwhile.
//
// A write that cannot have the lock (another program holds it past the wait,
// or took it over) writes its changes into a side file
// "<file>.side-<ns since 1970, 20 digits>-<host>-<pid>-<process start>-<n>",
// made as "<that>.tmp" and renamed, so that the names sort in the order the
// files were made. After the line "# Clasmont settings changes" it holds one
// change a line, as "<kind> "<key path>" "<value name>" = <value>" (kind:data
// as above; a dummy value where the kind has none):
//   set, delete-value, create-key, delete-key, delete-tree
//   add-numbered      the value under the first free number "1", "2", ...
//   on-top <count>    the string on top of <name>1..<name><count>, followed by
//                     "alias "" "" = string:"<other name of it>"" lines
//   merge-list        a list saved as a merge, followed by the lines of its
//                     layout and entries (see WriteListSave)
// Every read applies the side files after the file; the write that merges
// them removes them once the file is replaced. One that cannot be read is
// left alone and said on stderr.
#include "platform/registry/SettingsStore.h"

#include "platform/registry/ProfileList.h"
#include "platform/storage/FileLock.h"
#include "platform/storage/SafeSave.h"

#include <QString>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

namespace registry {

// A change as the store keeps it until it is written: applied to the memory
// when it is made, and to the file as read again at the write.
struct SettingsStore::Change
{
    enum class Kind
    {
        CreateKey,
        DeleteKey,
        DeleteTree,
        SetValue,
        DeleteValue,
        // What a step that reads, changes and writes meant, done again on the
        // file as it is read under the lock: a value put under the first free
        // number ("1", "2", ...), and a text put on top of the list held as
        // name1..name<count> (the text and its aliases taken out of it).
        AddNumbered,
        PutOnTop,
        // A list saved as a merge (SaveList).
        MergeList
    };
    Kind kind;
    std::string path;
    std::string name;
    Value value;
    bool createKey = true;
    std::uint32_t count = 0;
    std::vector<std::string> aliases = {};
    std::shared_ptr<ListSave> list = {};
};

struct SettingsStore::Node
{
    std::string name;
    std::vector<std::pair<std::string, Value>> values;
    std::vector<std::unique_ptr<Node>> children;

    Node* Child(std::string_view childName) const;
    Node* AddChild(std::string childName);
    std::pair<std::string, Value>* FindValue(std::string_view valueName);
    // The key at path below this one (this one for an empty path).
    Node* Find(std::string_view path);
    // Creates the key and its missing parents; *created tells whether it is new.
    Node* FindOrCreate(std::string_view path, bool* created);
    // Applies a change below this key; *changed tells whether anything changed.
    // The result is the one the store's call gives for it.
    LONG Apply(const Change& change, bool* changed);
    // Makes the merge of a list save on the list this key holds (the key is
    // the root).
    void MergeList(const ListSave& list);
    // Reads the text of a settings file into this (empty) key; the lines it
    // cannot read go to problems.
    void Read(std::string_view text, std::vector<std::string>& problems);
    // The text of a settings file that holds this key.
    std::string Write() const;
};

// The lock that writes of the same file take turns by (see the top of the
// file). It waits a while for another program's write, unless a wait ran out
// before and no lock was had since; when another program holds it the write
// goes into a side file, and only where no lock can be had at all the store
// goes on without it, as it would alone.
class SettingsStore::FileLock
{
public:
    // The store's wait, or at most wait when one is given.
    explicit FileLock(SettingsStore& store,
                      std::optional<std::chrono::milliseconds> wait = std::nullopt);
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Busy() const { return m_Lock && m_Lock->GetState() == storage::FileLock::State::Busy; }
    bool Held() const { return m_Lock && m_Lock->Held(); }
    bool StillOwn() const { return m_Lock && m_Lock->StillOwn(); }
    // Taken with a wait of its caller's (a bounded try), not the store's.
    bool Bounded() const { return m_Bounded; }

private:
    std::optional<storage::FileLock> m_Lock;
    bool m_Bounded = false;
};

namespace {

// --- names ------------------------------------------------------------------

bool IsAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return (unsigned char)c < 0x80; });
}

// The form in which names are compared and ordered: full case folding.
std::string FoldName(std::string_view s)
{
    if (IsAscii(s)) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return out;
    }
    return QString::fromUtf8(s.data(), qsizetype(s.size())).toCaseFolded().toStdString();
}

// --- escaping ---------------------------------------------------------------

// Length of the valid UTF-8 sequence at s[i] (0 when the byte starts none).
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return (unsigned char)s[k]; };
    const unsigned char b = byte(i);
    std::size_t len;
    std::uint32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return 0;
    return len;
}

// Escapes text for a quoted string or a key name; extra lists further ASCII
// characters to write as \xHH.
std::string Escape(std::string_view s, std::string_view extra = {})
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size() + 2);
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = (unsigned char)s[i];
        if (c >= 0x80) {
            if (const std::size_t len = Utf8SequenceLength(s, i)) {
                out.append(s.substr(i, len));
                i += len;
                continue;
            }
        }
        ++i;
        switch (c) {
        case '\\':
            out += "\\\\";
            continue;
        case '"':
            out += "\\\"";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '\t':
            out += "\\t";
            continue;
        default:
            break;
        }
        if (c < 0x20 || c >= 0x7F || extra.find(char(c)) != std::string_view::npos) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string ToHex(std::string_view bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

std::optional<std::string> FromHex(std::string_view text)
{
    if (text.size() % 2)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += char(hi * 16 + lo);
    }
    return out;
}

// --- reading one line --------------------------------------------------------

// A cursor over one line with the small steps the grammar needs.
class LineReader
{
public:
    explicit LineReader(std::string_view line) : m_Line(line) {}

    void SkipBlanks()
    {
        while (m_Pos < m_Line.size() && (m_Line[m_Pos] == ' ' || m_Line[m_Pos] == '\t'))
            ++m_Pos;
    }
    bool AtEnd()
    {
        SkipBlanks();
        return m_Pos == m_Line.size();
    }
    bool Take(char c)
    {
        if (m_Pos < m_Line.size() && m_Line[m_Pos] == c) {
            ++m_Pos;
            return true;
        }
        return false;
    }
    // Reads escaped text up to one of the stop characters (not consumed);
    // nothing on a bad escape or when no stop character follows.
    std::optional<std::string> Escaped(std::string_view stops)
    {
        std::string out;
        while (m_Pos < m_Line.size()) {
            const char c = m_Line[m_Pos];
            if (stops.find(c) != std::string_view::npos)
                return out;
            ++m_Pos;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_Pos >= m_Line.size())
                return std::nullopt;
            const char e = m_Line[m_Pos++];
            switch (e) {
            case '\\':
            case '"':
            case '/':
            case ']':
                out += e;
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'x': {
                if (m_Pos + 2 > m_Line.size())
                    return std::nullopt;
                const int hi = HexDigit(m_Line[m_Pos]), lo = HexDigit(m_Line[m_Pos + 1]);
                if (hi < 0 || lo < 0)
                    return std::nullopt;
                out += char(hi * 16 + lo);
                m_Pos += 2;
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }
    std::optional<std::string> Quoted()
    {
        if (!Take('"'))
            return std::nullopt;
        auto text = Escaped("\"");
        if (!text || !Take('"'))
            return std::nullopt;
        return text;
    }
    // Characters up to the next blank or the end.
    std::string_view Word()
    {
        const std::size_t start = m_Pos;
        while (m_Pos < m_Line.size() && m_Line[m_Pos] != ' ' && m_Line[m_Pos] != '\t')
            ++m_Pos;
        return m_Line.substr(start, m_Pos - start);
    }
    std::string_view UpTo(char c)
    {
        const std::size_t start = m_Pos;
        while (m_Pos < m_Line.size() && m_Line[m_Pos] != c)
            ++m_Pos;
        return m_Line.substr(start, m_Pos - start);
    }

private:
    std::string_view m_Line;
    std::size_t m_Pos = 0;
};

// "[a/b/c]" as its key names; nothing when the line is not a sound key line.
std::optional<std::vector<std::string>> ParseKeyLine(std::string_view line)
{
    LineReader r(line);
    if (!r.Take('['))
        return std::nullopt;
    std::vector<std::string> names;
    for (;;) {
        auto name = r.Escaped("/]");
        if (!name)
            return std::nullopt;
        if (!name->empty())
            names.push_back(std::move(*name));
        if (r.Take(']'))
            break;
        r.Take('/');
    }
    if (!r.AtEnd())
        return std::nullopt;
    return names;
}

// Parses the data of a value after "kind:".
std::optional<Value> ParseValueData(std::string_view kind, LineReader& r)
{
    Value v;
    if (kind == "dword") {
        const std::string_view digits = r.Word();
        std::uint32_t n = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
            return std::nullopt;
        v = Value::Dword(n);
    } else if (kind == "string" || kind == "expand-string") {
        auto text = r.Quoted();
        if (!text)
            return std::nullopt;
        v = Value::String(std::move(*text), kind == "string" ? REG_SZ : REG_EXPAND_SZ);
    } else {
        DWORD type = REG_BINARY;
        if (kind != "binary") {
            if (!kind.starts_with("type-"))
                return std::nullopt;
            const std::string_view n = kind.substr(5);
            const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), type);
            if (n.empty() || ec != std::errc() || end != n.data() + n.size())
                return std::nullopt;
        }
        auto bytes = FromHex(r.Word());
        if (!bytes)
            return std::nullopt;
        v.type = type;
        v.data = std::move(*bytes);
        if (type == REG_DWORD && v.data.size() != 4)
            return std::nullopt;
    }
    if (!r.AtEnd())
        return std::nullopt;
    return v;
}

// "name" = kind:data
std::optional<std::pair<std::string, Value>> ParseValueLine(std::string_view line)
{
    LineReader r(line);
    auto name = r.Quoted();
    if (!name)
        return std::nullopt;
    r.SkipBlanks();
    if (!r.Take('='))
        return std::nullopt;
    r.SkipBlanks();
    const std::string_view kind = r.UpTo(':');
    if (!r.Take(':'))
        return std::nullopt;
    auto value = ParseValueData(kind, r);
    if (!value)
        return std::nullopt;
    return std::make_pair(std::move(*name), std::move(*value));
}

std::string FormatValue(const Value& v)
{
    switch (v.type) {
    case REG_DWORD:
        return "dword:" + std::to_string(v.AsDword());
    case REG_SZ:
        return "string:\"" + Escape(v.data) + "\"";
    case REG_EXPAND_SZ:
        return "expand-string:\"" + Escape(v.data) + "\"";
    case REG_BINARY:
        return "binary:" + ToHex(v.data);
    default:
        return "type-" + std::to_string(v.type) + ":" + ToHex(v.data);
    }
}

// --- files ------------------------------------------------------------------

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

} // namespace

// --- Value ------------------------------------------------------------------

Value Value::Dword(DWORD v)
{
    Value out;
    out.type = REG_DWORD;
    for (int i = 0; i < 4; ++i)
        out.data += char((v >> (8 * i)) & 0xFF);
    return out;
}

Value Value::String(std::string text, DWORD type)
{
    Value out;
    out.type = type;
    out.data = std::move(text);
    return out;
}

Value Value::Binary(const void* bytes, std::size_t size)
{
    Value out;
    out.type = REG_BINARY;
    if (size)
        out.data.assign(static_cast<const char*>(bytes), size);
    return out;
}

DWORD Value::AsDword() const
{
    DWORD v = 0;
    for (std::size_t i = 0; i < 4 && i < data.size(); ++i)
        v |= DWORD((unsigned char)data[i]) << (8 * i);
    return v;
}

// --- names and paths --------------------------------------------------------

std::vector<std::string> SplitKeyPath(std::string_view path)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            if (i > start)
                names.emplace_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return names;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() == b.size() && IsAscii(a) && IsAscii(b)) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            char x = a[i], y = b[i];
            if (x >= 'A' && x <= 'Z')
                x = char(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z')
                y = char(y - 'A' + 'a');
            if (x != y)
                return false;
        }
        return true;
    }
    return FoldName(a) == FoldName(b);
}

// --- the tree ---------------------------------------------------------------

SettingsStore::Node* SettingsStore::Node::Child(std::string_view childName) const
{
    for (const auto& child : children)
        if (SameName(child->name, childName))
            return child.get();
    return nullptr;
}

SettingsStore::Node* SettingsStore::Node::AddChild(std::string childName)
{
    auto node = std::make_unique<Node>();
    node->name = std::move(childName);
    const std::string key = FoldName(node->name);
    auto at = std::find_if(children.begin(), children.end(),
                           [&](const auto& c) { return FoldName(c->name) > key; });
    return children.insert(at, std::move(node))->get();
}

std::pair<std::string, Value>* SettingsStore::Node::FindValue(std::string_view valueName)
{
    for (auto& v : values)
        if (SameName(v.first, valueName))
            return &v;
    return nullptr;
}

SettingsStore::Node* SettingsStore::Node::Find(std::string_view path)
{
    Node* node = this;
    for (const auto& name : SplitKeyPath(path)) {
        node = node->Child(name);
        if (!node)
            return nullptr;
    }
    return node;
}

SettingsStore::Node* SettingsStore::Node::FindOrCreate(std::string_view path, bool* created)
{
    Node* node = this;
    bool made = false;
    for (auto& name : SplitKeyPath(path)) {
        Node* child = node->Child(name);
        if (!child) {
            child = node->AddChild(std::move(name));
            made = true;
        }
        node = child;
    }
    if (created)
        *created = made;
    return node;
}

LONG SettingsStore::Node::Apply(const Change& change, bool* changed)
{
    *changed = false;
    using Kind = Change::Kind;
    switch (change.kind) {
    case Kind::CreateKey:
        FindOrCreate(change.path, changed);
        return ERROR_SUCCESS;
    case Kind::SetValue: {
        Node* node = change.createKey ? FindOrCreate(change.path, changed) : Find(change.path);
        if (!node)
            return ERROR_FILE_NOT_FOUND;
        if (auto* existing = node->FindValue(change.name)) {
            if (existing->second != change.value) {
                existing->second = change.value;
                *changed = true;
            }
        } else {
            node->values.emplace_back(change.name, change.value);
            *changed = true;
        }
        return ERROR_SUCCESS;
    }
    case Kind::AddNumbered: {
        Node* node = FindOrCreate(change.path, changed);
        std::size_t number = node->values.size() + 1;
        while (node->FindValue(std::to_string(number)))
            ++number;
        node->values.emplace_back(std::to_string(number), change.value);
        *changed = true;
        return ERROR_SUCCESS;
    }
    case Kind::PutOnTop: {
        Node* node = FindOrCreate(change.path, changed);
        const auto entryName = [&](std::size_t i) { return change.name + std::to_string(i + 1); };
        std::vector<std::string> entries;
        for (std::size_t i = 0; i < change.count; ++i)
            if (const auto* entry = node->FindValue(entryName(i));
                entry && entry->second.IsString() && !entry->second.data.empty())
                entries.push_back(entry->second.data);
        std::erase_if(entries, [&](const std::string& entry) {
            return entry == change.value.data ||
                   std::ranges::find(change.aliases, entry) != change.aliases.end();
        });
        entries.insert(entries.begin(), change.value.data);
        for (std::size_t i = 0; i < change.count; ++i) {
            const std::string name = entryName(i);
            if (i < entries.size()) {
                Value entry = Value::String(entries[i]);
                if (auto* existing = node->FindValue(name)) {
                    *changed |= existing->second != entry;
                    existing->second = std::move(entry);
                } else {
                    node->values.emplace_back(name, std::move(entry));
                    *changed = true;
                }
            } else {
                *changed |= std::erase_if(node->values, [&](const auto& v) {
                                return SameName(v.first, name);
                            }) > 0;
            }
        }
        return ERROR_SUCCESS;
    }
    case Kind::MergeList:
        MergeList(*change.list);
        *changed = true;
        return ERROR_SUCCESS;
    case Kind::DeleteValue: {
        Node* node = Find(change.path);
        if (!node)
            return ERROR_FILE_NOT_FOUND;
        *changed = std::erase_if(node->values,
                                 [&](const auto& v) { return SameName(v.first, change.name); }) > 0;
        return *changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    }
    case Kind::DeleteKey:
    case Kind::DeleteTree: {
        auto names = SplitKeyPath(change.path);
        if (names.empty()) {
            // The application key itself stays; a tree deletion empties it.
            if (change.kind == Kind::DeleteKey)
                return ERROR_ACCESS_DENIED;
            values.clear();
            children.clear();
            *changed = true;
            return ERROR_SUCCESS;
        }
        const std::string last = std::move(names.back());
        names.pop_back();
        Node* parent = this;
        for (const auto& name : names)
            if (!(parent = parent->Child(name)))
                return ERROR_FILE_NOT_FOUND;
        auto at = std::find_if(parent->children.begin(), parent->children.end(),
                               [&](const auto& c) { return SameName(c->name, last); });
        if (at == parent->children.end())
            return ERROR_FILE_NOT_FOUND;
        if (change.kind == Kind::DeleteKey && !(*at)->children.empty())
            return ERROR_ACCESS_DENIED;
        parent->children.erase(at);
        *changed = true;
        return ERROR_SUCCESS;
    }
    }
    return ERROR_INVALID_PARAMETER;
}

void SettingsStore::Node::MergeList(const ListSave& list)
{
    using Entry = ListSave::Entry;
    if (list.identityPart >= list.parts.size() || (list.entriesAreKeys && list.parts.size() != 1))
        return; // not a list (a side file read in part is never applied)
    Node* section = FindOrCreate(list.section, nullptr);
    const auto partName = [&](std::size_t part, std::int32_t n) {
        return list.parts[part].first + std::to_string(n) + list.parts[part].second;
    };
    const auto keyName = [&](std::int32_t n) { return partName(0, n); };
    // "Count" as the list's reading takes it: a number, never more than the
    // names the section holds.
    const auto* countValue = section->FindValue("Count");
    const std::size_t names =
        list.entriesAreKeys ? section->children.size() : section->values.size();
    std::int32_t count = 0;
    if (countValue && countValue->second.type == REG_DWORD)
        count = std::int32_t(std::min<std::size_t>(
            std::size_t(std::max(std::int32_t(countValue->second.AsDword()), 0)), names));
    // The list now: the entries whose identity can be read (a key that is
    // there, in a list of keys), the others left out.
    std::vector<Entry> now;
    for (std::int32_t n = 1; n <= count; ++n) {
        Entry entry;
        if (list.entriesAreKeys) {
            const Node* key = section->Child(keyName(n));
            if (!key)
                continue;
            for (const auto& [name, value] : key->values)
                entry.items.push_back({0, name, value});
        } else {
            const auto* id = section->FindValue(partName(list.identityPart, n));
            if (!id || !id->second.IsString())
                continue;
            for (std::size_t part = 0; part < list.parts.size(); ++part) {
                const auto* found = section->FindValue(partName(part, n));
                entry.items.push_back(
                    {part, {}, found ? std::optional<Value>(found->second) : std::nullopt});
            }
        }
        now.push_back(std::move(entry));
    }
    const auto identity = [&](const Entry& entry) {
        for (const ListSave::Item& item : entry.items)
            if (list.entriesAreKeys ? SameName(item.name, list.identityName)
                                    : item.part == list.identityPart)
                return item.value && item.value->IsString()
                           ? (list.identityFolded ? FoldName(item.value->data) : item.value->data)
                           : std::string();
        return std::string();
    };
    const auto identities = [&](const std::vector<Entry>& entries) {
        std::vector<std::string> ids;
        for (const Entry& entry : entries)
            ids.push_back(identity(entry));
        return ids;
    };
    std::vector<bool> changed;
    for (const Entry& entry : list.mine)
        changed.push_back(entry.changed);
    std::vector<const Entry*> merged;
    for (const ListPick& pick :
         MergeListChanges(identities(list.stored), identities(list.mine), identities(now), changed))
        merged.push_back(pick.mine ? &list.mine[pick.index] : &now[pick.index]);
    // Every value of every position as the merge has it, the positions past
    // it removed.
    const auto written = std::int32_t(merged.size());
    for (std::int32_t n = 1; n <= written; ++n) {
        Node* key = list.entriesAreKeys ? section->FindOrCreate(keyName(n), nullptr) : section;
        // The position takes the entry's values alone: none of the entry
        // that stood there before stays with it (an entry from the file
        // carries all of its values, one of this program those it knows).
        if (list.entriesAreKeys)
            key->values.clear();
        else
            for (std::size_t part = 0; part < list.parts.size(); ++part)
                std::erase_if(key->values,
                              [&](const auto& v) { return SameName(v.first, partName(part, n)); });
        for (const ListSave::Item& item : merged[std::size_t(n - 1)]->items) {
            const std::string name = list.entriesAreKeys ? item.name : partName(item.part, n);
            std::erase_if(key->values, [&](const auto& v) { return SameName(v.first, name); });
            if (item.value)
                key->values.emplace_back(name, *item.value);
        }
    }
    if (auto* existing = section->FindValue("Count"))
        existing->second = Value::Dword(DWORD(written));
    else
        section->values.emplace_back("Count", Value::Dword(DWORD(written)));
    for (std::int32_t n = written + 1; n <= std::max(count, list.knownCount); ++n) {
        if (list.entriesAreKeys)
            std::erase_if(section->children,
                          [&](const auto& c) { return SameName(c->name, keyName(n)); });
        else
            for (std::size_t part = 0; part < list.parts.size(); ++part)
                std::erase_if(section->values,
                              [&](const auto& v) { return SameName(v.first, partName(part, n)); });
    }
}

void SettingsStore::Node::Read(std::string_view text, std::vector<std::string>& problems)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    Node* key = this;
    std::size_t lineNo = 0;
    while (!text.empty()) {
        ++lineNo;
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        LineReader r(line);
        if (r.AtEnd())
            continue;
        auto problem = [&](const char* what) {
            problems.push_back("line " + std::to_string(lineNo) + ": " + what);
        };
        const auto first = line.find_first_not_of(" \t");
        const char lead = line[first];
        if (lead == '#' || lead == ';')
            continue;
        if (lead == '[') {
            if (auto names = ParseKeyLine(line.substr(first))) {
                key = this;
                for (auto& name : *names) {
                    Node* child = key->Child(name);
                    key = child ? child : key->AddChild(std::move(name));
                }
            } else {
                key = nullptr;
                problem("unreadable key; its values are skipped");
            }
            continue;
        }
        if (!key)
            continue; // under an unreadable key line
        auto value = ParseValueLine(line.substr(first));
        if (!value) {
            problem("unreadable value");
            continue;
        }
        if (auto* existing = key->FindValue(value->first))
            existing->second = std::move(value->second);
        else
            key->values.push_back(std::move(*value));
    }
}

std::string SettingsStore::Node::Write() const
{
    std::string out = "# Clasmont settings (HKEY_CURRENT_USER\\Software\\Harrowick\\Clasmont).\n"
                      "# Written by the program; edit only while it does not run.\n";
    auto writeValues = [&out](const Node& node) {
        for (const auto& [name, value] : node.values)
            out += "\"" + Escape(name) + "\" = " + FormatValue(value) + "\n";
    };
    if (!values.empty()) {
        out += "\n[]\n";
        writeValues(*this);
    }
    auto writeKeys = [&](auto& self, const Node& node, const std::string& prefix) -> void {
        for (const auto& child : node.children) {
            const std::string path = prefix + Escape(child->name, "/]");
            out += "\n[" + path + "]\n";
            writeValues(*child);
            self(self, *child, path + "/");
        }
    };
    writeKeys(writeKeys, *this, "");
    return out;
}

SettingsStore::Node* SettingsStore::Find(std::string_view path) const
{
    return m_Root->Find(path);
}

// --- the lock ---------------------------------------------------------------

namespace {

std::atomic<long long> g_LockWaitMs{10000};

std::mutex g_HookMutex;
std::function<void()> g_BeforeReplaceHook;
std::function<void()> g_BeforeRenameHook;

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

void CallBeforeReplaceHook()
{
    CallHook(g_BeforeReplaceHook);
}

// The first line of a side file.
constexpr std::string_view kSideFileHead = "# Clasmont settings changes\n";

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

LONG SettingsStore::WriteLocked()
{
    // Set once this write's changes are in the file: a later round, which
    // only merges side files that came meanwhile, leaves them for the next
    // write when it cannot, and the write has not failed.
    bool written = false;
    auto fail = [this, &written](const std::string& text, int err) -> LONG {
        if (written) {
            std::fprintf(stderr,
                         "settings: the side files made meanwhile wait for the next write: %s\n",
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
        CallHook(g_BeforeRenameHook);
        if (const int err = save.Commit()) {
            if (save.Replaced())
                return fail(storage::ErrnoText("cannot sync the folder", folder, err), err);
            return fail(storage::ErrnoText("cannot write", m_Path, err), err);
        }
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
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_LockWaitMs);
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
