#pragma once
// The parts of the settings store that its files share: a change as it is
// kept, the tree of keys, the lock, and the hooks and helpers of the files
// (SettingsText, SettingsTree, SettingsSideFiles, SettingsLock and the store).
#include "platform/registry/SettingsStore.h"
#include "platform/registry/SettingsText.h"
#include "platform/storage/FileLock.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
    // An AddNumbered read from a side file: the side file's name and the
    // intent's number in it, which the record carries so that the side file
    // merged again adds nothing (empty for one of this store's memory).
    std::string sideFile = {};
    std::uint32_t intent = 0;
};

// A record added by number from a side file, by the side file's name and the
// intent's number in it.
using AddedFrom = std::pair<std::string, std::uint32_t>;

struct SettingsStore::Node
{
    std::string name;
    std::vector<std::pair<std::string, Value>> values;
    std::vector<std::unique_ptr<Node>> children;
    // At the root: the records added by number from side files, kept until
    // the side file is gone (SettingsSideFiles.cpp).
    std::vector<AddedFrom> addedFrom;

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

// The lock that writes of the same file take turns by (see
// SettingsLock.cpp). It waits a while for another program's write, unless a wait ran out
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

namespace settings_parts {

// How long a write waits for another program's lock.
std::chrono::milliseconds LockWait();
// The hooks tests set (SetBeforeReplaceHookForTests, SetBeforeRenameHookForTests).
void CallBeforeReplaceHook();
void CallBeforeRenameHook();
void CallAfterRenameHook();
// The first line of a side file.
constexpr std::string_view kSideFileHead = "# Clasmont settings changes\n";
// Creates the folder and its parents (private to the user when new).
int MakeFolders(const std::string& folder);
// Writes bytes to a new file (never over an existing one) and syncs it.
int WriteNewFile(const std::string& path, std::string_view bytes);

} // namespace settings_parts

} // namespace registry
