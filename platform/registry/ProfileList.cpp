/*
 * Merges a list edited in this program with the same list as the settings hold it now, and
 * translates captured profile writes into a position-independent list save. MergeListChanges works
 * purely on identity strings and returns picks that refer to entries of the two lists by index.
 * MakeListSave works on writes recorded at one marker position: it finds the marker in the
 * removal's names to learn the layout, then checks each entry's writes against that layout.
 * Neither function touches the stored settings itself.
 */
#include "platform/registry/ProfileList.h"

#include <algorithm>
#include <map>

namespace registry {

namespace {

// The identities made unique: an identity that stands more than once is told
// by its order among the equal ones.
std::vector<std::string> Numbered(const std::vector<std::string>& ids)
{
    // The suffix counts earlier equal identities, so A, A, B become A/0, A/1, B/0 with the 0x1F
    // character as the separator. Equal entries are thus paired across lists by their order of
    // appearance.
    std::map<std::string, std::size_t> seen;
    std::vector<std::string> out;
    out.reserve(ids.size());
    for (const std::string& id : ids)
        out.push_back(id + '\x1f' + std::to_string(seen[id]++));
    return out;
}

// Index by identity; it expects numbered identities, because emplace would keep only the first of
// equal ones.
std::map<std::string, std::size_t> Positions(const std::vector<std::string>& ids)
{
    std::map<std::string, std::size_t> positions;
    for (std::size_t i = 0; i < ids.size(); ++i)
        positions.emplace(ids[i], i);
    return positions;
}

} // namespace

// Example: stored is A B C, mine is A X C and now is A B D C. The kept entries A and C are still
// in order, so the settings' order leads: A stays, B was removed here and goes, D came from
// elsewhere and stays, C stays. X then goes in behind A, giving A X D C.
std::vector<ListPick> MergeListChanges(const std::vector<std::string>& storedIds,
                                       const std::vector<std::string>& mineIds,
                                       const std::vector<std::string>& nowIds,
                                       const std::vector<bool>& changed)
{
    const std::vector<std::string> stored = Numbered(storedIds);
    const std::vector<std::string> mine = Numbered(mineIds);
    const std::vector<std::string> now = Numbered(nowIds);
    const auto inStored = Positions(stored);
    const auto inMine = Positions(mine);
    const auto inNow = Positions(now);
    const auto isIn = [](const auto& positions, const std::string& id) {
        return positions.find(id) != positions.end();
    };
    // Mine's own: added here, or changed here.
    const auto own = [&](std::size_t i) {
        // A flag missing from a short changed vector counts as unchanged.
        return !isIn(inStored, mine[i]) || (i < changed.size() && changed[i]);
    };

    // Whether this program reordered the entries it kept.
    bool reordered = false;
    // Walks mine in order and compares the stored positions of the kept entries. One step
    // backwards means a reorder; entries added here have no stored position and are passed over.
    std::size_t last = 0;
    bool any = false;
    for (const std::string& id : mine) {
        const auto found = inStored.find(id);
        if (found == inStored.end())
            continue;
        if (any && found->second < last)
            reordered = true;
        last = found->second;
        any = true;
    }

    std::vector<ListPick> picks;
    // Runs parallel to picks, so that an entry's current place in the result can be found by
    // identity. Both must be changed together, which is why insertions go through pick.
    std::vector<std::string> pickIds;
    const auto pick = [&](bool fromMine, std::size_t index, std::size_t at) {
        picks.insert(picks.begin() + std::ptrdiff_t(at), ListPick{fromMine, index});
        pickIds.insert(pickIds.begin() + std::ptrdiff_t(at), fromMine ? mine[index] : now[index]);
    };
    if (reordered) {
        // This program's order, then what the others added since.
        for (std::size_t i = 0; i < mine.size(); ++i) {
            // With stored A B, mine B A and now A B C, this loop yields B A and the next one
            // appends C.
            if (own(i))
                pick(true, i, picks.size());
            else if (const auto found = inNow.find(mine[i]); found != inNow.end())
                pick(false, found->second, picks.size());
            // else another program removed an entry left alone here
        }
        // An entry in stored but not in mine was removed here, and one in mine has been dealt with
        // above, so only entries unknown to both are appended.
        for (std::size_t j = 0; j < now.size(); ++j)
            if (!isIn(inStored, now[j]) && !isIn(inMine, now[j]))
                pick(false, j, picks.size());
        return picks;
    }
    // The settings' order, without the entries removed here and with those
    // changed here in this program's form.
    std::vector<bool> placed(mine.size(), false);
    for (std::size_t j = 0; j < now.size(); ++j) {
        const auto found = inMine.find(now[j]);
        if (found == inMine.end()) {
            if (!isIn(inStored, now[j]))
                pick(false, j, picks.size()); // another program's
            continue;                         // else removed here
        }
        placed[found->second] = true;
        // An own entry is taken from mine by its index there; an untouched one is taken from now,
        // which keeps another program's change to it.
        pick(own(found->second), own(found->second) ? found->second : j, picks.size());
    }
    // What was added here (or changed here and removed meanwhile by another
    // program) follows the entry it follows here.
    for (std::size_t i = 0; i < mine.size(); ++i) {
        // An entry that is neither placed nor own was left alone here and removed elsewhere, so it
        // stays out.
        if (placed[i] || !own(i))
            continue;
        std::size_t at = 0;
        // Searches backwards for the nearest predecessor that is in the result and inserts right
        // behind it. Without one, at stays 0 and the entry comes first. Since i ascends and
        // inserted entries can be found too, X and Y added after A come out as A X Y.
        for (std::size_t k = i; k-- > 0;) {
            const auto before = std::find(pickIds.begin(), pickIds.end(), mine[k]);
            if (before != pickIds.end()) {
                at = std::size_t(before - pickIds.begin()) + 1;
                break;
            }
        }
        pick(true, i, at);
        placed[i] = true;
    }
    return picks;
}

namespace detail {

// Fills why only when it returns nothing. The checks are strict because a save is replayed at
// other positions: a name that does not carry the marker, or lies outside the section, could not
// be renumbered.
std::optional<SettingsStore::ListSave>
MakeListSave(const std::string& section, const std::string& identityValue, bool identityFolded,
             const std::vector<SettingsStore::Capture::Write>& removed,
             const std::vector<std::vector<SettingsStore::Capture::Write>>& stored,
             const std::vector<std::vector<SettingsStore::Capture::Write>>& mine,
             const std::vector<bool>& changed, std::int32_t knownCount, std::string& why)
{
    using Write = SettingsStore::Capture::Write;
    // The marker as text. Whatever surrounds it in a captured name is the fixed part, so
    // Path2147480123 splits into \"Path\" and an empty suffix.
    const std::string at = std::to_string(kCapturePosition);
    const auto samePath = [](std::string_view a, std::string_view b) {
        const auto x = SplitKeyPath(a), y = SplitKeyPath(b);
        return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                          [](const auto& m, const auto& n) { return SameName(m, n); });
    };
    SettingsStore::ListSave list;
    list.section = section;
    list.knownCount = knownCount;
    list.identityFolded = identityFolded;
    // The layout, from what a removal deletes: the values of a position, or
    // its key.
    for (const Write& write : removed) {
        if (write.tree) {
            const auto keys = SplitKeyPath(write.path);
            const std::size_t cut = keys.empty() ? std::string::npos : keys.back().find(at);
            // A list of keys must be removed by exactly one tree deletion, of a key directly below
            // the section whose name ends in the marker. The suffix of its single part is
            // therefore empty.
            if (removed.size() != 1 || cut == std::string::npos ||
                cut + at.size() != keys.back().size() ||
                !samePath(write.path.substr(0, write.path.size() - keys.back().size()), section)) {
                why = "an entry's removal deletes more than its key";
                return std::nullopt;
            }
            list.entriesAreKeys = true;
            list.parts.emplace_back(keys.back().substr(0, cut), std::string());
            continue;
        }
        const std::size_t cut = write.name.find(at);
        if (cut == std::string::npos || !samePath(write.path, section)) {
            why = "an entry's removal deletes " + write.name + ", which is not of its position";
            return std::nullopt;
        }
        list.parts.emplace_back(write.name.substr(0, cut), write.name.substr(cut + at.size()));
    }
    if (list.parts.empty()) {
        why = "an entry's removal deletes nothing";
        return std::nullopt;
    }
    if (list.entriesAreKeys) {
        list.identityName = identityValue;
    } else {
        // A part is compared in the form's notation, with \"#\" for the position: the part
        // (\"Path\", \"\") matches the identity value \"Path#\".
        const auto named = std::ranges::find_if(list.parts, [&](const auto& part) {
            return part.first + "#" + part.second == identityValue;
        });
        if (named == list.parts.end()) {
            why = "its identity " + identityValue + " is not one of an entry's values";
            return std::nullopt;
        }
        list.identityPart = std::size_t(named - list.parts.begin());
    }
    // Each entry: the values its write sets and deletes.
    const std::string key = list.entriesAreKeys ? list.parts[0].first + at : std::string();
    // Turns one entry's captured writes into items. It refuses tree deletions and anything outside
    // the learned layout, since a later removal would leave such values behind.
    const auto entryOf = [&](const std::vector<Write>& writes,
                             SettingsStore::ListSave::Entry& entry) {
        for (const Write& write : writes) {
            if (write.tree)
                return false;
            if (list.entriesAreKeys) {
                if (!samePath(write.path, section + "\\" + key))
                    return false;
                // In a list of keys the value name is the same at every position, so it is kept
                // and the part index is 0.
                entry.items.push_back({0, write.name, write.value});
                continue;
            }
            const auto part = std::ranges::find_if(list.parts, [&](const auto& p) {
                return samePath(write.path, section) &&
                       SameName(write.name, p.first + at + p.second);
            });
            if (part == list.parts.end())
                return false;
            // In a list of values the name follows from the part and the position, so only the
            // part's index is kept and the name stays empty.
            entry.items.push_back({std::size_t(part - list.parts.begin()), {}, write.value});
        }
        return true;
    };
    // The new entry is appended before it is checked; on a failure the half-filled list is dropped
    // with the return.
    for (const auto& writes : stored)
        if (!entryOf(writes, list.stored.emplace_back())) {
            why = "an entry's write sets values its removal does not delete";
            return std::nullopt;
        }
    for (std::size_t i = 0; i < mine.size(); ++i) {
        // The flag is set before the writes are read, and as in the merge a missing one means
        // unchanged.
        list.mine.emplace_back().changed = i < changed.size() && changed[i];
        if (!entryOf(mine[i], list.mine.back())) {
            why = "an entry's write sets values its removal does not delete";
            return std::nullopt;
        }
    }
    return list;
}

} // namespace detail

} // namespace registry
