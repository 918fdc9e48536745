#pragma once
// The registry functions the program calls, over the settings store. Only the
// application's own key, HKEY_CURRENT_USER\Software\Harrowick\Clasmont, holds
// anything: its parents can be opened and enumerated (each names the next one),
// every other key is missing and cannot be created (ERROR_ACCESS_DENIED).
// Strings are UTF-8; sizes are in bytes, name lengths in characters including
// the terminating zero, as the registry counts them. Results are the registry's
// error numbers (platform/types.h); a failed write of the settings file gives
// its errno value.
#include "platform/registry/SettingsStore.h"

#include <cstdint>

struct HKEY__;
using HKEY = HKEY__*;
using REGSAM = DWORD;
using LSTATUS = LONG;

inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t(0x80000000));
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t(0x80000001));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t(0x80000002));
inline const HKEY HKEY_USERS = reinterpret_cast<HKEY>(std::uintptr_t(0x80000003));

// Access rights: a handle may only do what it was opened for.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key (subKey null or empty: the key itself, again).
LSTATUS RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result);
// Opens the key, creating it and its missing parents first; *disposition (may
// be null) tells which. The class, options and security arguments are ignored.
LSTATUS RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options,
                       REGSAM access, const void* security, HKEY* result, DWORD* disposition);
LSTATUS RegCloseKey(HKEY key);

// name null or empty: the key's default value. With data null only *type and
// *size are given; a buffer smaller than the value gives ERROR_MORE_DATA and the
// size needed. Strings come with their terminating zero (counted in the size).
LSTATUS RegQueryValueEx(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data,
                        DWORD* size);
// A REG_DWORD takes exactly 4 bytes; for strings one terminating zero at the
// end of the data is dropped (and given back by RegQueryValueEx).
LSTATUS RegSetValueEx(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data,
                      DWORD size);
LSTATUS RegDeleteValue(HKEY key, const char* name);

// Deletes a subkey that has no subkeys of its own.
LSTATUS RegDeleteKey(HKEY key, const char* subKey);
// Deletes a subkey with everything below it; with subKey null, everything
// below the key (the key itself stays).
LSTATUS RegDeleteTree(HKEY key, const char* subKey);

// The index-th subkey's name (in order of names, without case). *nameLength
// holds the buffer's length and receives the name's length without the zero.
// ERROR_NO_MORE_ITEMS after the last one. The class and time are not kept:
// the class comes back empty and the time as 0.
LSTATUS RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved,
                     char* keyClass, DWORD* classLength, std::uint64_t* lastWriteTime);
// The index-th value (in order of creation): name as RegEnumKeyEx, type and data
// as RegQueryValueEx.
LSTATUS RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved,
                     DWORD* type, BYTE* data, DWORD* size);
// Counts and longest lengths (names without the zero, data in bytes); any
// pointer may be null.
LSTATUS RegQueryInfoKey(HKEY key, char* keyClass, DWORD* classLength, DWORD* reserved,
                        DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* maxClassLength,
                        DWORD* values, DWORD* maxValueNameLength, DWORD* maxValueLength,
                        DWORD* securityDescriptorSize, std::uint64_t* lastWriteTime);
// Writes pending changes of the settings store now.
LSTATUS RegFlushKey(HKEY key);
