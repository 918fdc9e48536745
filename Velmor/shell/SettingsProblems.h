#pragma once
// What a start tells the user about the settings file, which the store only
// logs: that it is damaged and where the copy of it was kept, that it cannot
// be read, and that it cannot be written (a read-only folder), with why.
#include "platform/types.h"

#include <future>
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

// Once the copy of a damaged settings file is kept, writes the values that
// could be read back as the file, so that the damage is said once and no
// later start keeps another copy. On a thread of its own: the write waits
// for another program's lock, and the caller (the window's thread) must not.
// The future gives the write's result (ERROR_SUCCESS when there was nothing
// to write).
std::future<LONG> WriteBackDamagedSettings(registry::SettingsStore& store);
