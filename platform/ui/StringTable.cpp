#include "platform/ui/StringTable.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace {

struct Table
{
    std::mutex mutex;
    std::map<UINT, std::string> texts;
};

// Built on first use, so that registrations from any file's start-up find it.
Table& TheTable()
{
    static Table table;
    return table;
}

} // namespace

bool RegisterStrings(std::span<const StringTableEntry> entries)
{
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    bool ok = true;
    for (const auto& [id, text] : entries) {
        const auto [it, added] = table.texts.emplace(id, text);
        if (!added && it->second != text) {
            std::fprintf(stderr, "string table: id %u is \"%s\"; \"%s\" is not taken\n", id,
                         it->second.c_str(), text);
            ok = false;
        }
    }
    return ok;
}

std::string LoadString(UINT id)
{
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    const auto it = table.texts.find(id);
    return it == table.texts.end() ? std::string() : it->second;
}
