#pragma once
// The application profile: values in sections below the application's key
// (HKEY_CURRENT_USER\Software\Harrowick\Clasmont\<section>), as the UI
// framework's application object reads and writes them. A section may name
// nested keys ("Print\BmpDump").
//
// A value of another type than the one asked for reads as missing: the default
// is returned (no conversion between numbers and texts).
#include "platform/types.h"

#include <string>
#include <vector>

// The stored REG_DWORD, or defaultValue when missing or of another type.
UINT GetProfileInt(const char* section, const char* entry, INT defaultValue);
// The stored REG_SZ, or defaultValue ("" for null) when missing or of another type.
std::string GetProfileString(const char* section, const char* entry,
                             const char* defaultValue = nullptr);
// The stored REG_BINARY; false with no bytes when missing or of another type.
bool GetProfileBinary(const char* section, const char* entry, std::vector<BYTE>& bytes);
// The stored REG_DWORD count of a list of numbered entries kept in the section
// beside it (0 when missing or negative). It is never more than the number of
// values the section holds: a larger count comes from a damaged file, and
// reading or clearing that many entries would take without end.
std::int32_t GetProfileListCount(const char* section, const char* entry);
// The same for a list of numbered keys below the section: never more than the
// number of keys it holds.
std::int32_t GetProfileKeyListCount(const char* section, const char* entry);
// The REG_DWORD as this program last read or wrote it (the stored one when it
// did neither), without counting as a read: what a saver wrote before, for
// removing what it no longer holds. Another program's value written since is
// not this program's to remove.
UINT GetProfileKnownInt(const char* section, const char* entry, INT defaultValue);
// GetProfileListCount and GetProfileKeyListCount of that count.
std::int32_t GetProfileKnownListCount(const char* section, const char* entry);
std::int32_t GetProfileKnownKeyListCount(const char* section, const char* entry);

// Each returns false when the settings file could not be written (the failure
// is logged; the value stays in memory and is written with the next change).
bool WriteProfileInt(const char* section, const char* entry, INT value);
// value null deletes the entry; entry null deletes the whole section with
// everything below it.
bool WriteProfileString(const char* section, const char* entry, const char* value);
bool WriteProfileBinary(const char* section, const char* entry, const BYTE* data, UINT size);
