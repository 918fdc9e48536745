#pragma once
// Driving the shell's dialogs in tests: the settings file read by a store of
// its own, as a new process would read it.
#include "DialogDriving.h"
#include "platform/registry/SettingsStore.h"

#include <cstdlib>
#include <memory>
#include <string>

// A store over the program's settings file, read now.
inline std::unique_ptr<registry::SettingsStore> FreshSettings()
{
    return std::make_unique<registry::SettingsStore>(registry::SettingsStore::DefaultPath());
}

inline std::string StoredString(const char* section, const char* name)
{
    std::string text;
    FreshSettings()->GetString(section, name, text);
    return text;
}

inline DWORD StoredDword(const char* section, const char* name, DWORD missing = 0xFFFFFFFF)
{
    DWORD value = missing;
    FreshSettings()->GetDword(section, name, value);
    return value;
}
