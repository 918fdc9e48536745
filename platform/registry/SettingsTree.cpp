// The tree of keys and values the store holds in memory, the changes applied
// to it, and the merge of a list saved as a merge.
#include "platform/registry/SettingsStoreParts.h"

#include "platform/registry/ProfileList.h"

#include <algorithm>
#include <string>

namespace registry {

using namespace settings_text;

// Scans the children linearly, ignoring case through SameName. The pointer it returns belongs to
// this node and stays valid until that child is erased; adding siblings does not move it, since
// the children are held by unique_ptr. Null means no such child.
SettingsStore::Node* SettingsStore::Node::Child(std::string_view childName) const
{
    for (const auto& child : children)
        if (SameName(child->name, childName))
            return child.get();
    return nullptr;
}

// Does not check for an existing child of the same name, so callers try Child first. Otherwise the
// tree would hold two keys that differ only in case.
SettingsStore::Node* SettingsStore::Node::AddChild(std::string childName)
{
    auto node = std::make_unique<Node>();
    node->name = std::move(childName);
    // Taken from the node because childName has already been moved from.
    const std::string key = FoldName(node->name);
    // Keeps the children sorted by folded name, which is also the order Write puts them out in.
    // "Print" goes before "Window State" because "print" sorts first.
    auto at = std::find_if(children.begin(), children.end(),
                           [&](const auto& c) { return FoldName(c->name) > key; });
    return children.insert(at, std::move(node))->get();
}

// The pointer leads into the values vector, so adding or erasing a value of this node can
// invalidate it. Values stay in the order they were added, unlike child keys.
std::pair<std::string, Value>* SettingsStore::Node::FindValue(std::string_view valueName)
{
    for (auto& v : values)
        if (SameName(v.first, valueName))
            return &v;
    return nullptr;
}

// Both "/" and "\" separate names here. An empty path has no names and gives this node itself.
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

// Once one name is missing, all names after it are created too, since a new node has no children.
// created may be null; otherwise it is always written, and is true when at least one key was made.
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

// Applies one change and reports a Win32 error code. changed must not be null, and is separate
// from the result: ERROR_SUCCESS with changed false means the tree already had that state. Each
// error return happens before the tree is touched.
LONG SettingsStore::Node::Apply(const Change& change, bool* changed)
{
    *changed = false;
    using Kind = Change::Kind;
    switch (change.kind) {
    case Kind::CreateKey:
        FindOrCreate(change.path, changed);
        return ERROR_SUCCESS;
    case Kind::SetValue: {
        // Without createKey a missing key is an error. With it, changed is already true when a key
        // had to be made, even if the value itself adds nothing new.
        Node* node = change.createKey ? FindOrCreate(change.path, changed) : Find(change.path);
        if (!node)
            return ERROR_FILE_NOT_FOUND;
        // An existing value keeps its position and the spelling of its name; only its type and
        // data are replaced, and only when they differ.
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
        // A record of a side file merged before is there already.
        const AddedFrom from{change.sideFile, change.intent};
        // The pair of side file and number identifies the record. Write saves these pairs and Read
        // restores them, so applying the same record again after a reload still adds nothing. A
        // change without a side file has no such identity and is added every time.
        if (!change.sideFile.empty() && std::ranges::find(addedFrom, from) != addedFrom.end())
            return ERROR_SUCCESS;
        if (!change.sideFile.empty())
            addedFrom.push_back(from);
        Node* node = FindOrCreate(change.path, changed);
        // Starts past the number of values and steps over names in use. With "1" and "3" present
        // it starts at 3, finds that taken and uses 4; the gap at 2 is not filled.
        std::size_t number = node->values.size() + 1;
        while (node->FindValue(std::to_string(number)))
            ++number;
        node->values.emplace_back(std::to_string(number), change.value);
        *changed = true;
        return ERROR_SUCCESS;
    }
    case Kind::PutOnTop: {
        Node* node = FindOrCreate(change.path, changed);
        // Positions are numbered from 1: index 0 with the name "File" gives "File1".
        const auto entryName = [&](std::size_t i) { return change.name + std::to_string(i + 1); };
        // Collected as copies before anything is written, since the loop further down overwrites
        // the same values. Missing, empty and non-string entries are left out, which closes gaps.
        std::vector<std::string> entries;
        for (std::size_t i = 0; i < change.count; ++i)
            if (const auto* entry = node->FindValue(entryName(i));
                entry && entry->second.IsString() && !entry->second.data.empty())
                entries.push_back(entry->second.data);
        // Entries are compared byte for byte, case included, unlike value names. Removing the old
        // occurrence first keeps the new top entry from appearing twice.
        std::erase_if(entries, [&](const std::string& entry) {
            return entry == change.value.data ||
                   std::ranges::find(change.aliases, entry) != change.aliases.end();
        });
        // With a count of 4, putting B on top of A, B, C gives B, A, C. Putting E on top of A, B,
        // C, D makes five entries, and D is dropped because only count positions are written.
        entries.insert(entries.begin(), change.value.data);
        for (std::size_t i = 0; i < change.count; ++i) {
            const std::string name = entryName(i);
            if (i < entries.size()) {
                Value entry = Value::String(entries[i]);
                // The comparison must come before the move, which empties entry. An unchanged list
                // therefore leaves changed false.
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
        // Deleting a value that is not there is reported as an error, not as a success without
        // change.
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
        // Searches for the iterator instead of calling Child, because erase needs it.
        auto at = std::find_if(parent->children.begin(), parent->children.end(),
                               [&](const auto& c) { return SameName(c->name, last); });
        if (at == parent->children.end())
            return ERROR_FILE_NOT_FOUND;
        // DeleteKey refuses a key that has subkeys, but values alone do not stop it. DeleteTree
        // takes the key with everything below it.
        if (change.kind == Kind::DeleteKey && !(*at)->children.empty())
            return ERROR_ACCESS_DENIED;
        // Destroys the whole subtree, so node and value pointers into it are dangling from here
        // on.
        parent->children.erase(at);
        *changed = true;
        return ERROR_SUCCESS;
    }
    }
    return ERROR_INVALID_PARAMETER;
}

// Merges three states of a numbered list: list.stored, list.mine and what the section holds now.
// The current entries are first copied out, MergeListChanges then picks entries by identity from
// mine or from the copy, and finally the positions are rewritten from 1 with "Count" and the
// leftovers removed.
void SettingsStore::Node::MergeList(const ListSave& list)
{
    using Entry = ListSave::Entry;
    if (list.identityPart >= list.parts.size() || (list.entriesAreKeys && list.parts.size() != 1))
        return; // not a list (a side file read in part is never applied)
    Node* section = FindOrCreate(list.section, nullptr);
    // A part is a prefix and a suffix around the position: the pair "Job" and "Name" gives
    // "Job2Name" for position 2.
    const auto partName = [&](std::size_t part, std::int32_t n) {
        return list.parts[part].first + std::to_string(n) + list.parts[part].second;
    };
    const auto keyName = [&](std::int32_t n) { return partName(0, n); };
    // "Count" as the list's reading takes it: a number, never more than the
    // names the section holds.
    const auto* countValue = section->FindValue("Count");
    const std::size_t names =
        list.entriesAreKeys ? section->children.size() : section->values.size();
    // A negative or oversized number cannot drive the loops below: 0xFFFFFFFF reads as -1 and
    // becomes 0, and 5000 in a section with 7 values becomes 7. A missing "Count" or one of
    // another type means an empty list.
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
            // A part that is absent is kept as an item without a value, so that rewriting the
            // entry at another position leaves it absent there too.
            for (std::size_t part = 0; part < list.parts.size(); ++part) {
                const auto* found = section->FindValue(partName(part, n));
                entry.items.push_back(
                    {part, {}, found ? std::optional<Value>(found->second) : std::nullopt});
            }
        }
        now.push_back(std::move(entry));
    }
    // The identity is the string value of the identifying item, folded when the list asks for it.
    // An entry without a readable one gets the empty string.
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
    // Points into list.mine and now, so neither may change until the positions are written. Both
    // are copies apart from the section, which is why clearing its values below cannot destroy an
    // entry still to be written.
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
            // Should an entry carry the same name twice, the later item replaces the earlier one.
            std::erase_if(key->values, [&](const auto& v) { return SameName(v.first, name); });
            if (item.value)
                key->values.emplace_back(name, *item.value);
        }
    }
    // Looked up afresh, because the rewriting above may have moved the values and left countValue
    // dangling.
    if (auto* existing = section->FindValue("Count"))
        existing->second = Value::Dword(DWORD(written));
    else
        section->values.emplace_back("Count", Value::Dword(DWORD(written)));
    // Clears up to the larger of the two old lengths: with 3 entries written, a count of 5 and a
    // knownCount of 4, positions 4 and 5 go.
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

// Adds to what the node already holds instead of clearing it first. Problems are collected with
// their line numbers and never stop the reading.
void SettingsStore::Node::Read(std::string_view text, std::vector<std::string>& problems)
{
    // Skips a UTF-8 byte order mark, which would otherwise become part of the first line.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    Node* key = this;
    std::size_t lineNo = 0;
    while (!text.empty()) {
        ++lineNo;
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Accepts CRLF line ends as well as plain LF.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        LineReader r(line);
        // Skips blank lines, which also guarantees that the search for the first non-blank
        // character below finds one.
        if (r.AtEnd())
            continue;
        auto problem = [&](const char* what) {
            problems.push_back("line " + std::to_string(lineNo) + ": " + what);
        };
        const auto first = line.find_first_not_of(" \t");
        const char lead = line[first];
        if (lead == '#' || lead == ';') {
            // A note that cannot be parsed counts as an ordinary comment and is not reported.
            // Repeated notes are kept once.
            if (auto added = ParseAddedFromLine(line.substr(first));
                added && std::ranges::find(addedFrom, *added) == addedFrom.end())
                addedFrom.push_back(std::move(*added));
            continue;
        }
        if (lead == '[') {
            if (auto names = ParseKeyLine(line.substr(first))) {
                // Each key line gives a full path from the top, so the walk restarts here; "[]"
                // has no names and stays at this node. A key that appears twice is continued, not
                // replaced.
                key = this;
                for (auto& name : *names) {
                    Node* child = key->Child(name);
                    key = child ? child : key->AddChild(std::move(name));
                }
            } else {
                // Null marks the values that follow as homeless until the next readable key line;
                // otherwise they would land in the previous key.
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
        // When a name occurs twice in a key, the last line wins but keeps the first one's place
        // and spelling.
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
    for (const auto& [side, intent] : addedFrom)
        out += FormatAddedFromLine(side, intent);
    auto writeValues = [&out](const Node& node) {
        for (const auto& [name, value] : node.values)
            out += "\"" + Escape(name) + "\" = " + FormatValue(value) + "\n";
    };
    // Values of the top node need the "[]" line only when there are some; the node exists on
    // reading in any case.
    if (!values.empty()) {
        out += "\n[]\n";
        writeValues(*this);
    }
    // The lambda receives itself as a parameter because it cannot name itself for the recursion. A
    // parent is written before its children.
    auto writeKeys = [&](auto& self, const Node& node, const std::string& prefix) -> void {
        for (const auto& child : node.children) {
            // Escapes separators inside a name, so that only real levels are divided by a plain
            // "/": a key "A/B" under "Print" becomes [Print/A\x2fB].
            const std::string path = prefix + Escape(child->name, "/]");
            out += "\n[" + path + "]\n";
            writeValues(*child);
            self(self, *child, path + "/");
        }
    };
    writeKeys(writeKeys, *this, "");
    return out;
}

// Hands out the live node, not a copy, and null when a key on the path is missing. Although the
// method is const, the caller can change the tree through the result.
SettingsStore::Node* SettingsStore::Find(std::string_view path) const
{
    return m_Root->Find(path);
}

} // namespace registry
