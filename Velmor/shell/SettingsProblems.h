#pragma once
// What a start tells the user about the settings file, which the store only
// logs: that it is damaged and where the copy of it was kept, that it cannot
// be read, and that it cannot be written (a read-only folder), with why.
#include <string>

namespace registry {
class SettingsStore;
}

// Why the settings file cannot be written now, as the store would say it; ""
// when it can. Its folder is made and a file is begun beside it, as each
// write of the store does, and discarded.
std::string SettingsWriteProblem(const std::string& path);

// The message of a start, over what the store found when it read the file and
// whether it can be written; "" when all is well.
std::string SettingsProblemsNotice(const registry::SettingsStore& store);
