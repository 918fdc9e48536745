/*
 * Answers registry calls from a table of numbered handles and the settings store. A call looks its
 * handle up, which gives a copy of the root, key names and rights, and Locate turns root and names
 * into a place: in the store, on the way to it, or outside. Calls on values and enumerations go
 * through Resolve, which also checks rights and existence; opening, creating and deleting look up
 * and locate for themselves. A handle holds names and not a reference into the store, so its key
 * can vanish while it is open. The handle table's mutex is released before the store is called.
 */
#include "platform/registry/Registry.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

using registry::SameName;
using registry::SettingsStore;
using registry::Value;

namespace {

// An open key: the predefined root it hangs from, the key names below that
// root and the rights it was opened with.
struct OpenKey
{
    HKEY root = nullptr;
    std::vector<std::string> names;
    REGSAM access = 0;
};

struct HandleTable
{
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, OpenKey> keys;
    // Starts at 1 so that no handle is null, and only counts up, so a closed handle's number is
    // not given to a later key.
    std::uintptr_t next = 1;
};

HandleTable& Handles()
{
    static HandleTable table;
    return table;
}

bool IsPredefined(HKEY key)
{
    const auto v = reinterpret_cast<std::uintptr_t>(key);
    // The header makes its root constants without sign extension, so plain numeric bounds match
    // them. They have no entry in the table.
    return v >= 0x80000000 && v <= 0x80000006;
}

// Returns a copy, so the caller can go on using it after the lock is released, even if another
// thread closes the handle meanwhile. A null handle is not in the table and gives nullopt.
std::optional<OpenKey> Lookup(HKEY key)
{
    if (IsPredefined(key))
        return OpenKey{key, {}, KEY_ALL_ACCESS};
    HandleTable& table = Handles();
    std::lock_guard lock(table.mutex);
    auto it = table.keys.find(reinterpret_cast<std::uintptr_t>(key));
    if (it == table.keys.end())
        return std::nullopt;
    return it->second;
}

// Each call makes a new entry, even for a key that is already open; it stays until RegCloseKey
// erases it.
HKEY AddHandle(OpenKey key)
{
    HandleTable& table = Handles();
    std::lock_guard lock(table.mutex);
    const std::uintptr_t id = table.next++;
    table.keys.emplace(id, std::move(key));
    return reinterpret_cast<HKEY>(id);
}

// Where a key lies: in the store (with its path there), on the way to the
// application key, or anywhere else.
struct Place
{
    enum Kind
    {
        Store,
        Parent,
        Outside
    } kind = Outside;
    std::string path;       // Store: below the application key
    std::string nextParent; // Parent: the name of the key below it on the way
};

// Compares names with the three-level prefix. "Software" alone is a Parent whose nextParent is
// kMakerKey; the full prefix is Store with an empty path; the prefix followed by "A" and "B" is
// Store with path "A/B". One differing name, or another root, leaves the place Outside.
Place Locate(HKEY root, const std::vector<std::string>& names)
{
    const std::string prefix[] = {"Software", registry::kMakerKey, registry::kApplicationKey};
    Place place;
    if (root != HKEY_CURRENT_USER)
        return place;
    // Only the levels both have are compared, so a path shorter than the prefix can still match as
    // its beginning.
    const std::size_t common = std::min(names.size(), std::size(prefix));
    for (std::size_t i = 0; i < common; ++i)
        if (!SameName(names[i], prefix[i]))
            return place;
    if (names.size() < std::size(prefix)) {
        place.kind = Place::Parent;
        // The number of names given is also the index of the first prefix level not yet named: 0
        // names, the root itself, lead to "Software".
        place.nextParent = prefix[names.size()];
        return place;
    }
    place.kind = Place::Store;
    for (std::size_t i = std::size(prefix); i < names.size(); ++i)
        place.path += (place.path.empty() ? "" : "/") + names[i];
    return place;
}

// With subKey null the result is the handle's own path, so the call then means the key itself.
std::vector<std::string> Below(const OpenKey& key, const char* subKey)
{
    std::vector<std::string> names = key.names;
    if (subKey)
        for (auto& name : registry::SplitKeyPath(subKey))
            names.push_back(std::move(name));
    return names;
}

// Every bit asked for must be there: KEY_READ (0x20019) covers KEY_ENUMERATE_SUB_KEYS (0x0008),
// while KEY_WRITE (0x20006) lacks KEY_QUERY_VALUE (0x0001).
LSTATUS Need(const OpenKey& key, REGSAM rights)
{
    return (key.access & rights) == rights ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// Resolves a handle for an operation that needs the given rights. Fails with
// ERROR_INVALID_HANDLE, ERROR_ACCESS_DENIED, or ERROR_KEY_DELETED for a handle
// whose key no longer exists.
LSTATUS Resolve(HKEY key, REGSAM rights, Place& place)
{
    const auto open = Lookup(key);
    if (!open)
        return ERROR_INVALID_HANDLE;
    if (const LSTATUS rc = Need(*open, rights))
        return rc;
    place = Locate(open->root, open->names);
    // Only a Store key is checked for existence. Parent and Outside places succeed here, so
    // callers must test place.kind before using place.path. Outside comes only from predefined
    // keys, as opening and creating refuse such places.
    if (place.kind == Place::Store && !SettingsStore::Instance().KeyExists(place.path))
        return ERROR_KEY_DELETED;
    return ERROR_SUCCESS;
}

// Strings are kept without their final zero, which is added here: "ab" becomes 3 bytes and an
// empty string 1. Sizes reported to callers must be taken from this result, not from v.data.
std::string ValueBytes(const Value& v)
{
    return v.IsString() ? v.data + '\0' : v.data;
}

// Gives data to a caller's buffer the registry's way.
LSTATUS CopyData(const std::string& bytes, BYTE* data, DWORD* size)
{
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    if (!size)
        return ERROR_SUCCESS;
    const DWORD needed = DWORD(bytes.size());
    // A short buffer is left untouched. For the string "abc" and a 3-byte buffer, *size becomes 4
    // and the caller can try again with that.
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data && needed)
        std::memcpy(data, bytes.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

// Unlike CopyData, a short buffer leaves *length as it was, so the caller does not learn the size
// needed. On success "Font" needs room for 5 and sets *length to 4; a caller that loops must
// therefore reset it before each call.
LSTATUS CopyName(const std::string& text, char* name, DWORD* length)
{
    if (!name || !length)
        return ERROR_INVALID_PARAMETER;
    if (*length < text.size() + 1)
        return ERROR_MORE_DATA;
    std::memcpy(name, text.c_str(), text.size() + 1);
    *length = DWORD(text.size());
    return ERROR_SUCCESS;
}

// The common start of opening and creating: the handle's key and the key to open.
LSTATUS Target(HKEY key, const char* subKey, REGSAM access, HKEY* result,
               std::optional<OpenKey>& open, OpenKey& target)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    open = Lookup(key);
    if (!open)
        return ERROR_INVALID_HANDLE;
    // The new handle gets the rights asked for, whatever the parent handle has. The parent is
    // handed back in open so that RegCreateKeyEx can check its right to create.
    target = OpenKey{open->root, Below(*open, subKey), access};
    return ERROR_SUCCESS;
}

} // namespace

LSTATUS RegOpenKeyEx(HKEY key, const char* subKey, DWORD, REGSAM access, HKEY* result)
{
    std::optional<OpenKey> open;
    OpenKey opened;
    if (const LSTATUS rc = Target(key, subKey, access, result, open, opened))
        return rc;
    const Place place = Locate(opened.root, opened.names);
    // A Parent opens without asking the store, since it exists only as a step towards the
    // application key.
    if (place.kind == Place::Outside ||
        (place.kind == Place::Store && !SettingsStore::Instance().KeyExists(place.path)))
        return ERROR_FILE_NOT_FOUND;
    *result = AddHandle(std::move(opened));
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyEx(HKEY key, const char* subKey, DWORD, char*, DWORD, REGSAM access,
                       const void*, HKEY* result, DWORD* disposition)
{
    std::optional<OpenKey> open;
    OpenKey opened;
    if (const LSTATUS rc = Target(key, subKey, access, result, open, opened))
        return rc;
    const Place place = Locate(opened.root, opened.names);
    bool created = false;
    if (place.kind == Place::Outside)
        return ERROR_ACCESS_DENIED;
    if (place.kind == Place::Store) {
        SettingsStore& store = SettingsStore::Instance();
        if (!store.KeyExists(place.path)) {
            // The right is needed on the handle passed in, and only when the key is missing; an
            // existing key opens without it.
            if (const LSTATUS rc = Need(*open, KEY_CREATE_SUB_KEY))
                return rc;
            if (const LSTATUS rc = store.CreateKey(place.path, &created))
                return rc;
        }
    }
    // created is what CreateKey reported, not a conclusion from the earlier KeyExists, and stays
    // false for a Parent or an existing key.
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = AddHandle(std::move(opened));
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key)
{
    if (IsPredefined(key))
        return ERROR_SUCCESS;
    HandleTable& table = Handles();
    std::lock_guard lock(table.mutex);
    // erase returns the number of entries removed, so closing a handle twice gives
    // ERROR_INVALID_HANDLE the second time.
    return table.keys.erase(reinterpret_cast<std::uintptr_t>(key)) ? ERROR_SUCCESS
                                                                   : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueEx(HKEY key, const char* name, DWORD*, DWORD* type, BYTE* data, DWORD* size)
{
    Place place;
    if (const LSTATUS rc = Resolve(key, KEY_QUERY_VALUE, place))
        return rc;
    if (place.kind != Place::Store)
        return ERROR_FILE_NOT_FOUND;
    Value value;
    if (const LSTATUS rc =
            SettingsStore::Instance().QueryValue(place.path, name ? name : "", value))
        return rc;
    // Set before the data is copied, so the caller learns the type even when CopyData returns
    // ERROR_MORE_DATA.
    if (type)
        *type = value.type;
    return CopyData(ValueBytes(value), data, size);
}

LSTATUS RegSetValueEx(HKEY key, const char* name, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    Place place;
    if (const LSTATUS rc = Resolve(key, KEY_SET_VALUE, place))
        return rc;
    if (place.kind != Place::Store)
        return ERROR_ACCESS_DENIED;
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    // Binary serves only to carry the raw bytes. The real type must be set before IsString is
    // asked, or the final zero of a string would be kept.
    Value value = Value::Binary(data, size);
    value.type = type;
    // Just one zero goes: "ab" with two zeros keeps one of them. ValueBytes adds one back, also
    // for a string that was set without any.
    if (value.IsString() && !value.data.empty() && value.data.back() == '\0')
        value.data.pop_back();
    const LSTATUS rc =
        SettingsStore::Instance().SetValue(place.path, name ? name : "", value, false);
    // Resolve found the key a moment ago, so a missing key here was deleted in between and is
    // reported as Resolve would report it.
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DELETED : rc;
}

LSTATUS RegDeleteValue(HKEY key, const char* name)
{
    Place place;
    if (const LSTATUS rc = Resolve(key, KEY_SET_VALUE, place))
        return rc;
    if (place.kind != Place::Store)
        return ERROR_FILE_NOT_FOUND;
    return SettingsStore::Instance().DeleteValue(place.path, name ? name : "");
}

LSTATUS RegDeleteKey(HKEY key, const char* subKey)
{
    const auto open = Lookup(key);
    if (!open)
        return ERROR_INVALID_HANDLE;
    // Without a subkey name the path would be that of the handle's own key, which this call does
    // not delete.
    if (!subKey || registry::SplitKeyPath(subKey).empty())
        return ERROR_INVALID_PARAMETER;
    const Place place = Locate(open->root, Below(*open, subKey));
    if (place.kind == Place::Outside)
        return ERROR_FILE_NOT_FOUND;
    // An empty path is the application key itself, refused like its parents even when it is
    // reached by name from a higher key.
    if (place.kind == Place::Parent || place.path.empty())
        return ERROR_ACCESS_DENIED;
    return SettingsStore::Instance().DeleteKey(place.path);
}

LSTATUS RegDeleteTree(HKEY key, const char* subKey)
{
    const auto open = Lookup(key);
    if (!open)
        return ERROR_INVALID_HANDLE;
    const Place place = Locate(open->root, Below(*open, subKey));
    if (place.kind == Place::Outside)
        return ERROR_FILE_NOT_FOUND;
    if (place.kind == Place::Parent)
        return ERROR_ACCESS_DENIED;
    SettingsStore& store = SettingsStore::Instance();
    if (subKey && !registry::SplitKeyPath(subKey).empty())
        return store.DeleteTree(place.path);

    // Everything below the key, which itself stays.
    SettingsStore::Batch batch(store);
    std::vector<std::string> names;
    if (const LSTATUS rc = store.EnumSubKeys(place.path, names))
        return rc == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DELETED : rc;
    // The names were collected beforehand, so deleting does not disturb the list being walked.
    for (const auto& name : names)
        store.DeleteTree(place.path + "/" + name);
    store.EnumValues(place.path, names);
    for (const auto& name : names)
        store.DeleteValue(place.path, name);
    return batch.Finish();
}

LSTATUS RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD*, char* keyClass,
                     DWORD* classLength, std::uint64_t* lastWriteTime)
{
    Place place;
    if (const LSTATUS rc = Resolve(key, KEY_ENUMERATE_SUB_KEYS, place))
        return rc;
    // The list is read afresh at each call, so index refers to the keys there now: after deleting
    // the key at index 0, the next one is at 0 again. An Outside place leaves the list empty and
    // ends at index 0.
    std::vector<std::string> names;
    if (place.kind == Place::Parent)
        names.push_back(place.nextParent);
    else if (place.kind == Place::Store)
        SettingsStore::Instance().EnumSubKeys(place.path, names);
    if (index >= names.size())
        return ERROR_NO_MORE_ITEMS;
    if (const LSTATUS rc = CopyName(names[index], name, nameLength))
        return rc;
    // Must come before *classLength is set to 0, as the old length tells whether there is room for
    // the zero.
    if (keyClass && classLength && *classLength > 0)
        keyClass[0] = '\0';
    if (classLength)
        *classLength = 0;
    if (lastWriteTime)
        *lastWriteTime = 0;
    return ERROR_SUCCESS;
}

LSTATUS RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD*, DWORD* type,
                     BYTE* data, DWORD* size)
{
    Place place;
    if (const LSTATUS rc = Resolve(key, KEY_QUERY_VALUE, place))
        return rc;
    if (place.kind != Place::Store)
        return ERROR_NO_MORE_ITEMS;
    std::string valueName;
    Value value;
    if (const LSTATUS rc = SettingsStore::Instance().ValueAt(place.path, index, valueName, value))
        return rc == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DELETED : rc;
    // The name goes first: when its buffer is too short, type, data and size stay untouched. When
    // only the data buffer is too short, name and type are already filled in.
    if (const LSTATUS rc = CopyName(valueName, name, nameLength))
        return rc;
    if (type)
        *type = value.type;
    return CopyData(ValueBytes(value), data, size);
}

LSTATUS RegQueryInfoKey(HKEY key, char* keyClass, DWORD* classLength, DWORD*, DWORD* subKeys,
                        DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                        DWORD* maxValueNameLength, DWORD* maxValueLength,
                        DWORD* securityDescriptorSize, std::uint64_t* lastWriteTime)
{
    Place place;
    if (const LSTATUS rc = Resolve(key, KEY_QUERY_VALUE, place))
        return rc;
    std::vector<std::string> keys;
    DWORD valueCount = 0, longestValueName = 0, longestValue = 0;
    if (place.kind == Place::Parent) {
        keys.push_back(place.nextParent);
    } else if (place.kind == Place::Store) {
        SettingsStore& store = SettingsStore::Instance();
        store.EnumSubKeys(place.path, keys);
        std::string valueName;
        Value value;
        // valueCount is both the index of the next value and the count so far; the first result
        // other than success ends the loop.
        while (store.ValueAt(place.path, valueCount, valueName, value) == ERROR_SUCCESS) {
            ++valueCount;
            longestValueName = std::max(longestValueName, DWORD(valueName.size()));
            // Measured through ValueBytes so that a buffer of this size is enough for
            // RegEnumValue: the string "abc" counts as 4. Name buffers need one more than the
            // length reported.
            longestValue = std::max(longestValue, DWORD(ValueBytes(value).size()));
        }
    }
    DWORD longestKey = 0;
    for (const auto& k : keys)
        longestKey = std::max(longestKey, DWORD(k.size()));
    if (keyClass && classLength && *classLength > 0)
        keyClass[0] = '\0';
    for (DWORD* zero : {classLength, maxClassLength, securityDescriptorSize})
        if (zero)
            *zero = 0;
    if (subKeys)
        *subKeys = DWORD(keys.size());
    if (maxSubKeyLength)
        *maxSubKeyLength = longestKey;
    if (values)
        *values = valueCount;
    if (maxValueNameLength)
        *maxValueNameLength = longestValueName;
    if (maxValueLength)
        *maxValueLength = longestValue;
    if (lastWriteTime)
        *lastWriteTime = 0;
    return ERROR_SUCCESS;
}

LSTATUS RegFlushKey(HKEY key)
{
    // The handle only has to be valid: no right is checked, and the whole store is flushed
    // whichever key it names.
    if (!Lookup(key))
        return ERROR_INVALID_HANDLE;
    return SettingsStore::Instance().Flush();
}
