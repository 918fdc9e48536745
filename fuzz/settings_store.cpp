// Reads arbitrary bytes as the settings file, walks every key and value, then
// changes one value so that the store writes its file, and reads that file
// again: whatever was read must come back whole, and the rewritten file must
// read without a problem.
#include "platform/registry/SettingsStore.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every key (by path) with its values, in the store's order.
void Dump(const registry::SettingsStore& store, const std::string& path, int depth,
          std::vector<std::string>& out)
{
    out.push_back("[" + path + "]");
    for (std::size_t i = 0;; ++i) {
        std::string name;
        registry::Value value;
        if (store.ValueAt(path, i, name, value) != ERROR_SUCCESS)
            break;
        out.push_back(name + "=" + std::to_string(value.type) + ":" + value.data);
    }
    std::vector<std::string> keys;
    if (depth > 64 || store.EnumSubKeys(path, keys) != ERROR_SUCCESS)
        return;
    for (const std::string& key : keys) {
        // The key the check writes to is left out: the input may hold it too.
        // So are keys whose names hold a separator: paths cannot name them.
        if ((path.empty() && registry::SameName(key, "Fuzz")) ||
            key.find_first_of("/\\") != std::string::npos)
            continue;
        Dump(store, path.empty() ? key : path + "/" + key, depth + 1, out);
    }
}

const fs::path& Folder()
{
    // In memory where it can be: every change is written and synced.
    static const fs::path folder = [] {
        char memory[] = "/dev/shm/velmor-fuzz-settings-XXXXXX";
        char temp[] = "/tmp/velmor-fuzz-settings-XXXXXX";
        const char* made = ::mkdtemp(memory);
        return fs::path(made ? made : ::mkdtemp(temp));
    }();
    static const bool removedAtExit = [] {
        return std::atexit([] {
                   std::error_code ignored;
                   fs::remove_all(folder, ignored);
               }) == 0;
    }();
    (void)removedAtExit;
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fs::path file = Folder() / "settings.conf";
    for (const auto& entry : fs::directory_iterator(Folder()))
        fs::remove(entry.path());
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        std::abort();
    }
    std::vector<std::string> first;
    {
        registry::SettingsStore store(file);
        Dump(store, "", 0, first);
        if (store.SetDword("Fuzz", "Written", 7) != ERROR_SUCCESS)
            std::abort();
    }
    registry::SettingsStore again(file);
    if (!again.LoadProblems().empty())
        std::abort();
    DWORD written = 0;
    if (again.GetDword("Fuzz", "Written", written) != ERROR_SUCCESS || written != 7)
        std::abort();
    std::vector<std::string> second;
    Dump(again, "", 0, second);
    if (second != first)
        std::abort();
    return 0;
}
