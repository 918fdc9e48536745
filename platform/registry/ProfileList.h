#pragma once
// Lists kept in the profile as a count and numbered entries (a section's
// "Count" with "Path1".."PathN", or numbered keys below it). Several programs
// may share the settings, and a list is saved from memory at the end: written
// position by position over what another program wrote since, it would drop
// that program's entries or leave holes in the list. So a list is saved as a
// merge: the entries this program added, changed and removed since it loaded
// (or last saved) the list go into the list as the settings hold it now, and
// the list is written whole, at positions 1..n with its count, in one
// Exclusive.
//
// The merge: an entry is told from the others by its identity (an identity
// that stands twice in a list is told by its order among the equal ones). An
// entry removed here goes, one added or changed here is this program's; an
// entry this program did not touch stays as the settings hold it now, so
// another program's change or removal of it stays too. When this program kept
// the order of the entries it did not add, the list keeps the order the
// settings hold, and each entry added here follows the entry it follows here
// (or comes first); when it reordered them, its order holds, and the entries
// that other programs added since come after them.
//
// A save is kept as what it means (SettingsStore::ListSave): the list as this
// program read it and as it changed it, each entry by the values it is
// stored as (what the form's write sets and deletes), with the form's layout
// (what its remove deletes) and the value that holds an entry's identity.
// The write that has the lock makes the merge on the list as it reads the
// file then (again, when side files came in meanwhile) and writes every value
// of every position. When another program holds the settings past the wait,
// the save goes into a side file with the program's other changes, and
// whichever program next writes with the lock, this one or another, makes
// it: no program needs the list's own reading for it.
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace registry {

// Where an entry of a merged list comes from.
struct ListPick
{
    bool mine = false; // from this program's list, else from the settings' now
    std::size_t index = 0;
};

// The merge over the entries' identities: the stored list (as this program
// loaded or last saved it), this program's list now, and the settings' list
// now; changed[i] tells whether this program changed the i-th entry of mine
// (an entry that is also in stored). Identities need not be unique.
std::vector<ListPick> MergeListChanges(const std::vector<std::string>& stored,
                                       const std::vector<std::string>& mine,
                                       const std::vector<std::string>& now,
                                       const std::vector<bool>& changed);

// How a list of T is kept.
template <class T>
struct ProfileListForm
{
    // The section that holds "Count" (and the numbered values, or the
    // numbered keys below it).
    std::string section;
    bool entriesAreKeys = false;
    // The entry at a 1-based position; nothing for a missing or damaged one,
    // which the list leaves out.
    std::function<std::optional<T>(std::int32_t)> read;
    std::function<void(std::int32_t, const T&)> write;
    std::function<void(std::int32_t)> remove;
    // What tells an entry from the others, and whether two entries with the
    // same identity are alike.
    std::function<std::string(const T&)> identity;
    std::function<bool(const T&, const T&)> same;
    // The value whose text is the identity, for a save made by another
    // program (see above): its name with "#" for the position ("Path#") in a
    // list of values, the name of a value of the entry's key in a list of
    // keys; and whether the identity is that text with case folded.
    std::string identityValue;
    bool identityFolded = false;
};

namespace detail {

// A position no list reaches, at which a form's remove and write are
// captured to learn the names of an entry's values.
constexpr std::int32_t kCapturePosition = 2147480123;

// The list save from what the form's remove did (removed) and its write did
// for each entry of stored and of mine, all at kCapturePosition; nothing (and
// why) when they do not fit a list of values or of keys.
std::optional<SettingsStore::ListSave>
MakeListSave(const std::string& section, const std::string& identityValue, bool identityFolded,
             const std::vector<SettingsStore::Capture::Write>& removed,
             const std::vector<std::vector<SettingsStore::Capture::Write>>& stored,
             const std::vector<std::vector<SettingsStore::Capture::Write>>& mine,
             const std::vector<bool>& changed, std::int32_t knownCount, std::string& why);

} // namespace detail

// The list as the settings hold it: "Count" entries, the missing ones left out.
template <class T>
std::vector<T> LoadProfileList(const ProfileListForm<T>& form)
{
    const std::int32_t count = form.entriesAreKeys
                                   ? GetProfileKeyListCount(form.section.c_str(), "Count")
                                   : GetProfileListCount(form.section.c_str(), "Count");
    std::vector<T> list;
    for (std::int32_t i = 1; i <= count; ++i)
        if (std::optional<T> entry = form.read(i))
            list.push_back(std::move(*entry));
    return list;
}

// Saves the changes from stored to mine as the merge above; gives the list as
// written (as the memory holds it, when the save went into a side file: the
// merge made on what this program read). Nothing when mine is stored
// unchanged: the list is then written
// back by the value rule alone, outside an Exclusive, which changes nothing
// another program saved.
template <class T>
std::optional<std::vector<T>> SaveProfileList(const ProfileListForm<T>& form,
                                              const std::vector<T>& stored,
                                              const std::vector<T>& mine)
{
    const auto sameList = [&] {
        if (stored.size() != mine.size())
            return false;
        for (std::size_t i = 0; i < mine.size(); ++i)
            if (form.identity(stored[i]) != form.identity(mine[i]) ||
                !form.same(stored[i], mine[i]))
                return false;
        return true;
    };
    const auto count = std::int32_t(mine.size());
    if (sameList()) {
        // Written back as this program holds it, which changes nothing another
        // program saved since (a value is this program's change only when it
        // differs from what it last read or wrote): only what this program
        // itself removed comes back, and a list never stored is stored (an
        // emptied one keeps its count of 0).
        const std::int32_t knownCount =
            form.entriesAreKeys ? GetProfileKnownKeyListCount(form.section.c_str(), "Count")
                                : GetProfileKnownListCount(form.section.c_str(), "Count");
        for (std::int32_t i = 1; i <= count; ++i)
            form.write(i, mine[std::size_t(i - 1)]);
        WriteProfileInt(form.section.c_str(), "Count", count);
        for (std::int32_t i = count + 1; i <= knownCount; ++i)
            form.remove(i);
        return std::nullopt;
    }
    const auto identities = [&](const std::vector<T>& list) {
        std::vector<std::string> ids;
        for (const T& entry : list)
            ids.push_back(form.identity(entry));
        return ids;
    };
    const std::vector<std::string> storedIds = identities(stored);
    const std::vector<std::string> mineIds = identities(mine);
    // An entry of mine is changed when the stored list's entry of its
    // identity (the same one among equal ones) differs.
    std::vector<bool> changed(mine.size(), false);
    for (std::size_t i = 0; i < mine.size(); ++i) {
        std::size_t nth = 0;
        for (std::size_t k = 0; k < i; ++k)
            nth += mineIds[k] == mineIds[i] ? 1 : 0;
        for (std::size_t k = 0; k < stored.size(); ++k)
            if (storedIds[k] == mineIds[i] && nth-- == 0) {
                changed[i] = !form.same(stored[k], mine[i]);
                break;
            }
    }
    // Kept as what it means (see above), also with the lock: the write
    // makes the merge on the file as it reads it, and again when side files
    // come in meanwhile. With the lock that write is this Exclusive's; else
    // the save goes into a side file, and the memory shows it made on what
    // this program read.
    SettingsStore::Exclusive exclusive;
    const std::int32_t knownCount = form.entriesAreKeys
                                        ? GetProfileKnownKeyListCount(form.section.c_str(), "Count")
                                        : GetProfileKnownListCount(form.section.c_str(), "Count");
    using Writes = std::vector<SettingsStore::Capture::Write>;
    Writes removed;
    std::vector<Writes> storedWrites, mineWrites;
    {
        SettingsStore::Capture capture;
        form.remove(detail::kCapturePosition);
        removed = capture.Take();
        for (const T& entry : stored) {
            form.write(detail::kCapturePosition, entry);
            storedWrites.push_back(capture.Take());
        }
        for (const T& entry : mine) {
            form.write(detail::kCapturePosition, entry);
            mineWrites.push_back(capture.Take());
        }
    }
    std::string why;
    auto list = detail::MakeListSave(form.section, form.identityValue, form.identityFolded, removed,
                                     storedWrites, mineWrites, changed, knownCount, why);
    if (!list) {
        std::fprintf(stderr, "settings: the list %s is not saved: %s\n", form.section.c_str(),
                     why.c_str());
        return std::nullopt;
    }
    SettingsStore::Instance().SaveList(std::move(*list));
    exclusive.Finish();
    return LoadProfileList(form);
}

} // namespace registry
