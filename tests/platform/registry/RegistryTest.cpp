/*
 * Tests two sets of Windows-style calls, the Reg functions on key handles and the Profile
 * functions on sections, which keep their data in a settings store backed by a text file. One test
 * fills the store directly and reads it back through key handles, another sets values through
 * handles and looks for the key in the file. SettingsStore::Instance() is shared by the tests of
 * the process, so what one leaves behind is there for the next; each therefore uses key names of
 * its own.
 */
#include "platform/registry/Profile.h"
#include "platform/registry/Registry.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

using registry::SettingsStore;

namespace {

const char* const kPluginKey =
    "Software\\Harrowick\\Clasmont\\Print\\BmpDump\\{12B65E10-171C-11D3-BD0F-0080C8E4AFC3}";

// Closes a key when the test leaves.
struct Key
{
    // Pass &h to one successful open only: a second one would overwrite the handle, and the first
    // would never be closed.
    HKEY h = nullptr;
    ~Key()
    {
        if (h)
            RegCloseKey(h);
    }
};

// Reads from disk on each call, so a check on it proves that a change was written and not just
// held in memory.
std::string FileText()
{
    return testsupport::ReadFileBytes(SettingsStore::Instance().FilePath());
}

} // namespace

TEST(Registry, CreateSetQueryAsTheProgramDoes)
{
    Key save;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kPluginKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_SET_VALUE, nullptr, &save.h, &disposition),
              ERROR_SUCCESS);
    // Holds only while the store does not have this key yet.
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    // 100 characters and the terminating zero make 101 bytes, too many for the 64-byte buffer
    // below.
    const std::string longText(100, 'x');
    // Above 2147483647, the largest signed 32-bit value, so a slip into signed arithmetic would
    // show.
    const DWORD number = 4000000000u;
    ASSERT_EQ(RegSetValueEx(save.h, "Long", 0, REG_SZ, (const BYTE*)longText.c_str(),
                            DWORD(longText.size() + 1)),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(save.h, "Number", 0, REG_DWORD, (const BYTE*)&number, 4),
              ERROR_SUCCESS);
    // A REG_DWORD must be exactly 4 bytes long; 2 are refused.
    EXPECT_EQ(RegSetValueEx(save.h, "Short", 0, REG_DWORD, (const BYTE*)&number, 2),
              ERROR_INVALID_PARAMETER);
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueEx(save.h, "Long", nullptr, &type, nullptr, &size), ERROR_ACCESS_DENIED)
        << "opened for setting only";

    Key load;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kPluginKey, 0, KEY_QUERY_VALUE, &load.h),
              ERROR_SUCCESS);
    BYTE small[64];
    size = sizeof small;
    EXPECT_EQ(RegQueryValueEx(load.h, "Long", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 101u) << "the size needed, with the terminating zero";
    // The failed call left the needed 101 in size, which now serves as both the buffer's length
    // and the capacity passed in.
    std::vector<BYTE> big(size);
    ASSERT_EQ(RegQueryValueEx(load.h, "Long", nullptr, &type, big.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(std::string((const char*)big.data()), longText);

    DWORD read = 0;
    // size still holds 101 from the string and must be set back to the 4 bytes of read.
    size = sizeof read;
    // Stored as "Number": value names are found whatever their case.
    ASSERT_EQ(RegQueryValueEx(load.h, "number", nullptr, &type, (BYTE*)&read, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(read, number);
    EXPECT_EQ(RegQueryValueEx(load.h, "Missing", nullptr, &type, (BYTE*)&read, &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegSetValueEx(load.h, "X", 0, REG_DWORD, (const BYTE*)&number, 4),
              ERROR_ACCESS_DENIED);

    // The section name is the path below Software\Harrowick\Clasmont, with "/" for each backslash.
    // Both handles are still open here, so the write does not wait for a close.
    EXPECT_NE(FileText().find("[Print/BmpDump/{12B65E10-171C-11D3-BD0F-0080C8E4AFC3}]"),
              std::string::npos);
}

TEST(Registry, OnlyTheApplicationKeyHoldsAnything)
{
    Key desktop;
    EXPECT_EQ(
        RegOpenKeyEx(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_QUERY_VALUE, &desktop.h),
        ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &desktop.h),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Elsewhere", 0, nullptr, 0, KEY_WRITE,
                             nullptr, &desktop.h, nullptr),
              ERROR_ACCESS_DENIED);

    // The way down to the application key can be walked.
    Key software;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software", 0, KEY_READ, &software.h), ERROR_SUCCESS);
    char name[261];
    DWORD length = sizeof name;
    ASSERT_EQ(RegEnumKeyEx(software.h, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, "Harrowick");
    EXPECT_EQ(length, 9u);
    // The call replaced the buffer size with the name's length, 9 without the zero, so it is set
    // again before the next call.
    length = sizeof name;
    EXPECT_EQ(RegEnumKeyEx(software.h, 1, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    const DWORD one = 1;
    EXPECT_EQ(RegSetValueEx(software.h, "X", 0, REG_DWORD, (const BYTE*)&one, 4),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(software.h), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(software.h), ERROR_INVALID_HANDLE);
    // Already closed above; without this the destructor would close the handle again.
    software.h = nullptr;
}

TEST(Registry, EnumerateAndDeleteTrees)
{
    SettingsStore& store = SettingsStore::Instance();
    store.SetDword("Enum\\B", "one", 1);
    store.SetString("Enum\\B", "two", "2");
    // Creates "a" and "a\deep" on the way, which makes "a" a key with subkeys for the deletions
    // below.
    store.CreateKey("Enum\\a\\deep\\deeper");
    store.CreateKey("Enum\\C");

    Key key;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Harrowick\\Clasmont\\Enum", 0,
                           KEY_ALL_ACCESS, &key.h),
              ERROR_SUCCESS);
    std::vector<std::string> keys;
    char name[261];
    for (DWORD i = 0;; ++i) {
        DWORD length = sizeof name;
        const LSTATUS rc =
            RegEnumKeyEx(key.h, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        keys.push_back(name);
    }
    // Sorted without regard to case; plain byte order would give B, C, a.
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "B", "C"}));
    // "a" needs two characters with its zero, one more than offered.
    DWORD length = 1;
    EXPECT_EQ(RegEnumKeyEx(key.h, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA)
        << "no room for the terminating zero";

    Key b;
    ASSERT_EQ(RegOpenKeyEx(key.h, "B", 0, KEY_READ, &b.h), ERROR_SUCCESS);
    // subKeys starts at 9 so that the 0 expected below can only come from the call.
    DWORD type = 0, size = 0, subKeys = 9, values = 0, longestName = 0, longestData = 0;
    length = sizeof name;
    // With no data buffer the call reports just the type and size: "2" and its zero make 2 bytes.
    ASSERT_EQ(RegEnumValue(b.h, 1, name, &length, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_STREQ(name, "two");
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(size, 2u);
    length = sizeof name;
    EXPECT_EQ(RegEnumValue(b.h, 2, name, &length, nullptr, &type, nullptr, &size),
              ERROR_NO_MORE_ITEMS);
    ASSERT_EQ(RegQueryInfoKey(b.h, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                              &longestName, &longestData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 2u);
    // Name lengths leave out the zero, so "one" and "two" count 3. The longest data is the 4-byte
    // number, against 2 bytes for the string.
    EXPECT_EQ(longestName, 3u);
    EXPECT_EQ(longestData, 4u);

    // "a" still has "deep" below it, so only RegDeleteTree removes it; "C" is empty and goes at
    // once.
    EXPECT_EQ(RegDeleteKey(key.h, "a"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(key.h, "C"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTree(key.h, "a"), ERROR_SUCCESS);
    EXPECT_FALSE(store.KeyExists("Enum/a"));
    EXPECT_EQ(RegDeleteTree(key.h, nullptr), ERROR_SUCCESS) << "everything below the key";
    EXPECT_TRUE(store.KeyExists("Enum"));
    EXPECT_FALSE(store.KeyExists("Enum/B"));
    // b was opened before its key was deleted: the handle stays known but reports the deletion,
    // not a missing value.
    EXPECT_EQ(RegQueryValueEx(b.h, "one", nullptr, &type, nullptr, &size), ERROR_KEY_DELETED);
}

TEST(Profile, ValuesInSections)
{
    // The number is read back unsigned, -5 as 4294967291, hence the cast to INT.
    EXPECT_TRUE(WriteProfileInt("Settings", "Negative", -5));
    EXPECT_EQ(INT(GetProfileInt("Settings", "Negative", 0)), -5);
    EXPECT_EQ(GetProfileInt("Settings", "Missing", 12), 12u);
    EXPECT_TRUE(WriteProfileString("Index Line", "Text", "@f @D @T @n @q @p"));
    EXPECT_EQ(GetProfileString("index line", "text"), "@f @D @T @n @q @p");
    EXPECT_EQ(GetProfileString("Index Line", "Missing", "dflt"), "dflt");
    EXPECT_EQ(GetProfileString("Index Line", "Missing"), "");

    // Another type reads as missing.
    EXPECT_EQ(GetProfileInt("Index Line", "Text", 3), 3u);
    EXPECT_EQ(GetProfileString("Settings", "Negative", "d"), "d");

    // The zero bytes would cut the data short if it were handled as a C string.
    const BYTE blob[] = {0x2C, 0, 0, 0, 0xFF};
    EXPECT_TRUE(WriteProfileBinary("Print\\Cutter\\X", "Devmode", blob, sizeof blob));
    // Filled beforehand to show that a read replaces the old contents; a failed read below empties
    // the vector.
    std::vector<BYTE> bytes{1, 2, 3};
    ASSERT_TRUE(GetProfileBinary("Print/Cutter/X", "Devmode", bytes));
    EXPECT_EQ(bytes, std::vector<BYTE>(blob, blob + sizeof blob));
    EXPECT_FALSE(GetProfileBinary("Print\\Cutter\\X", "Missing", bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(GetProfileBinary("Index Line", "Text", bytes));

    // A null text deletes the value, so the next read gives its default.
    EXPECT_TRUE(WriteProfileString("Index Line", "Text", nullptr));
    EXPECT_EQ(GetProfileString("Index Line", "Text", "gone"), "gone");
    // A null name deletes the section with everything below it, here Print\Cutter\X as well.
    EXPECT_TRUE(WriteProfileString("Print", nullptr, nullptr));
    EXPECT_FALSE(GetProfileBinary("Print\\Cutter\\X", "Devmode", bytes));
    EXPECT_FALSE(WriteProfileString("", nullptr, nullptr)) << "never the whole application key";
    EXPECT_EQ(INT(GetProfileInt("Settings", "Negative", 0)), -5);
}
