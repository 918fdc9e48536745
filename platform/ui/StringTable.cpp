/*
 * Keeps one process-wide map from id to text, filled by registrations and read by lookups, each
 * under the table's mutex. The first text of an id stays; later entries are compared with it, and
 * a disagreement in text or owner becomes a line in the clash list.
 */
#include "platform/ui/StringTable.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Text
{
    std::string text;
    const void* owner; // the registration that defined it; null for none
};

struct Table
{
    std::mutex mutex;
    std::map<UINT, Text> texts;
    std::vector<std::string> clashes;
};

// Built on first use, so that registrations from any file's start-up find it.
Table& TheTable()
{
    static Table table;
    return table;
}

} // namespace

bool RegisterStrings(std::span<const StringTableEntry> entries, const void* owner)
{
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    bool ok = true;
    for (const auto& [id, text] : entries) {
        // An id already present is left untouched by emplace, and the iterator then points at the
        // kept entry.
        const auto [it, added] = table.texts.emplace(id, Text{text, owner});
        if (added)
            continue;
        Text& kept = it->second;
        std::string clash;
        if (kept.text != text) {
            clash = "string table: id " + std::to_string(id) + " is \"" + kept.text + "\"; \"" +
                    text + "\" is not taken";
            ok = false;
        } else if (owner && kept.owner && kept.owner != owner) {
            // The texts agree here, so the clash is recorded but the result stays true.
            clash = "string table: id " + std::to_string(id) + " (\"" + kept.text +
                    "\") is defined by two registrations";
        } else {
            // The same text with no owner on one side is no clash; the first owner given is
            // remembered, so a later, different one is noticed.
            if (!kept.owner)
                kept.owner = owner;
            continue;
        }
        std::fprintf(stderr, "%s\n", clash.c_str());
        table.clashes.push_back(std::move(clash));
    }
    return ok;
}

std::vector<std::string> StringTableClashes()
{
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    return table.clashes;
}

std::string LoadString(UINT id)
{
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    const auto it = table.texts.find(id);
    return it == table.texts.end() ? std::string() : it->second.text;
}
