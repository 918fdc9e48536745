/*
 * Gives C-style, null-tolerant access to the settings held by the SettingsStore singleton. Reads
 * turn any store error into the caller's default, and writes reduce the store's result code to a
 * bool. The list counts pass through CappedCount, which limits a stored number by what the section
 * really contains. The \"Known\" variants differ only in where the number comes from,
 * QueryKnownValue instead of GetDword.
 */
#include "platform/registry/Profile.h"

#include "platform/registry/SettingsStore.h"

#include <algorithm>

using registry::SettingsStore;

namespace {

// A string_view must not be built from a null pointer, so null becomes an empty view here.
std::string_view Text(const char* s)
{
    return s ? std::string_view(s) : std::string_view();
}

} // namespace

// A negative default comes back as its unsigned bit pattern, so -1 reads as 4294967295 until the
// caller casts it to INT.
UINT GetProfileInt(const char* section, const char* entry, INT defaultValue)
{
    DWORD value = 0;
    if (SettingsStore::Instance().GetDword(Text(section), Text(entry), value) != ERROR_SUCCESS)
        return UINT(defaultValue);
    return value;
}

UINT GetProfileKnownInt(const char* section, const char* entry, INT defaultValue)
{
    registry::Value value;
    if (SettingsStore::Instance().QueryKnownValue(Text(section), Text(entry), value) !=
            ERROR_SUCCESS ||
        value.type != REG_DWORD)
        return UINT(defaultValue);
    return value.AsDword();
}

namespace {

// A stored count, never more than the number of names the section holds.
template <class List>
std::int32_t CappedCount(const char* section, UINT stored, List list)
{
    // A stored value of 0x80000000 or more turns negative here and counts as 0; 0xFFFFFFFF, for
    // example, becomes -1.
    const std::int32_t count = std::int32_t(stored);
    if (count <= 0)
        return 0;
    std::vector<std::string> names;
    (SettingsStore::Instance().*list)(Text(section), names);
    // With 500 stored and three names found the result is 3. The names may include the count's own
    // value, so this is an upper bound and not the exact number of entries.
    return std::int32_t(std::min<std::size_t>(std::size_t(count), names.size()));
}

} // namespace

std::int32_t GetProfileListCount(const char* section, const char* entry)
{
    return CappedCount(section, GetProfileInt(section, entry, 0), &SettingsStore::EnumValues);
}

// Only the count is the known one; the names that cap it are enumerated just as for
// GetProfileListCount.
std::int32_t GetProfileKnownListCount(const char* section, const char* entry)
{
    return CappedCount(section, GetProfileKnownInt(section, entry, 0), &SettingsStore::EnumValues);
}

std::int32_t GetProfileKeyListCount(const char* section, const char* entry)
{
    return CappedCount(section, GetProfileInt(section, entry, 0), &SettingsStore::EnumSubKeys);
}

std::int32_t GetProfileKnownKeyListCount(const char* section, const char* entry)
{
    return CappedCount(section, GetProfileKnownInt(section, entry, 0), &SettingsStore::EnumSubKeys);
}

std::string GetProfileString(const char* section, const char* entry, const char* defaultValue)
{
    std::string text;
    if (SettingsStore::Instance().GetString(Text(section), Text(entry), text) != ERROR_SUCCESS)
        return std::string(Text(defaultValue));
    return text;
}

bool GetProfileBinary(const char* section, const char* entry, std::vector<BYTE>& bytes)
{
    if (SettingsStore::Instance().GetBinary(Text(section), Text(entry), bytes) != ERROR_SUCCESS) {
        // The caller's vector may hold earlier contents, which must not pass for a stored value.
        bytes.clear();
        return false;
    }
    return true;
}

bool WriteProfileInt(const char* section, const char* entry, INT value)
{
    return SettingsStore::Instance().SetDword(Text(section), Text(entry), DWORD(value)) ==
           ERROR_SUCCESS;
}

// Null and empty differ for value: null deletes the entry, while \"\" is stored as an empty text.
bool WriteProfileString(const char* section, const char* entry, const char* value)
{
    SettingsStore& store = SettingsStore::Instance();
    LONG rc;
    if (!entry) {
        if (registry::SplitKeyPath(Text(section)).empty())
            return false; // never the whole application key
        rc = store.DeleteTree(Text(section));
    } else if (!value)
        rc = store.DeleteValue(Text(section), entry);
    else
        rc = store.SetString(Text(section), entry, value);
    // Deleting something that is already absent counts as success, since the wanted state is
    // reached.
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

bool WriteProfileBinary(const char* section, const char* entry, const BYTE* data, UINT size)
{
    return SettingsStore::Instance().SetBinary(Text(section), Text(entry), data, size) ==
           ERROR_SUCCESS;
}
