/*
 * Saves and loads the import settings through the profile and checks what loading makes of
 * missing, damaged or concurrently changed values. Tests write keys directly or through a second
 * SettingsStore on the same file, then load a fresh DetailsImportSettings and compare. The field
 * map is stored as a count with numbered Key and Field entries, so a removal has to renumber the
 * rest. The fixture clears the sections around each test, since stored settings would carry over
 * to the next.
 */
#include "Velmor/subjects/DetailsImportSettings.h"

#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kSection = "Details Import";
constexpr const char* kNames = "Details Import\\FieldMapItem\\Names";

// Each test starts from an empty section.
class DetailsImportSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear()
    {
        // A null key removes the whole section. The nested sections have names of their own and
        // are cleared one by one.
        WriteProfileString(kNames, nullptr, nullptr);
        WriteProfileString("Details Import\\FieldMapItem\\IDs", nullptr, nullptr);
        WriteProfileString(kSection, nullptr, nullptr);
    }
};

} // namespace

TEST_F(DetailsImportSettingsTest, EverySettingComesBackAsSaved)
{
    DetailsImportSettings saved;
    saved.path = "/studio/lists";
    // 0 differs from the default 1, as the semicolon differs from the comma and different 0 from
    // 2, so a setting that was not stored would show.
    saved.fileType = 0;
    saved.fieldDelimitedTab = true;
    saved.fieldDelimiter = ';';
    saved.skipFirstLine = true;
    // The parts of a ColumnRef are a first position, a last position and a column number, with 0
    // for unset: {1, 4, 0} is positions 1 to 4, {0, 0, 7} is column 7.
    saved.fieldImage = {1, 4, 0};
    saved.fieldMapItem.Set("first name", {5, 9, 2});
    saved.fieldMapItem.byId["{0A}"] = {0, 0, 3};
    saved.matchBy = 1;
    saved.matchImage = 3;
    saved.different = 0;
    saved.fieldItem = {0, 0, 1};
    saved.fieldFolder = {0, 0, 4};
    saved.fieldLabel = {10, 12, 0};
    saved.importPose = true;
    saved.fieldPose = {0, 0, 7};
    saved.importRetouch = true;
    saved.fieldRetouch = {0, 0, 8};
    saved.itemMatchImage = true;
    saved.itemUniqueField = "Student ID";
    saved.formGroup = 2;
    saved.fieldGroupRow = {0, 0, 5};
    saved.fieldGroupRowPosition = {0, 0, 6};
    saved.Save();

    DetailsImportSettings loaded;
    loaded.Load();
    EXPECT_EQ(loaded.path, saved.path);
    EXPECT_EQ(loaded.fileType, 0);
    EXPECT_TRUE(loaded.fieldDelimitedTab);
    EXPECT_EQ(loaded.fieldDelimiter, ';');
    EXPECT_TRUE(loaded.skipFirstLine);
    EXPECT_EQ(loaded.fieldImage, saved.fieldImage);
    // Saved as first name and found as First Name: the search ignores case.
    EXPECT_EQ(loaded.fieldMapItem.FindByName("First Name"), (ColumnRef{5, 9, 2}));
    EXPECT_EQ(loaded.fieldMapItem.byId, saved.fieldMapItem.byId);
    EXPECT_EQ(loaded.matchBy, 1);
    EXPECT_EQ(loaded.matchImage, 3);
    EXPECT_EQ(loaded.different, 0);
    EXPECT_EQ(loaded.fieldFolder, saved.fieldFolder);
    EXPECT_EQ(loaded.fieldLabel, saved.fieldLabel);
    EXPECT_TRUE(loaded.importPose);
    EXPECT_EQ(loaded.fieldPose, saved.fieldPose);
    // Left unset above, to show that it does not pick up the value of the switches stored beside
    // it.
    EXPECT_FALSE(loaded.importMask);
    EXPECT_TRUE(loaded.importRetouch);
    EXPECT_EQ(loaded.fieldRetouch, saved.fieldRetouch);
    EXPECT_TRUE(loaded.itemMatchImage);
    EXPECT_EQ(loaded.itemUniqueField, "Student ID");
    EXPECT_EQ(loaded.formGroup, 2);
    EXPECT_EQ(loaded.fieldGroupRow, saved.fieldGroupRow);
    EXPECT_EQ(loaded.fieldGroupRowPosition, saved.fieldGroupRowPosition);
    // Unset column parts are not stored at all.
    EXPECT_EQ(GetProfileInt(kSection, "FieldItem_From", 99), 99u);
}

TEST_F(DetailsImportSettingsTest, MissingKeysKeepDefaultsAndChoicesOutOfRangeBecomeZero)
{
    DetailsImportSettings fresh;
    fresh.Load();
    EXPECT_EQ(fresh.fileType, 1);
    EXPECT_EQ(fresh.fieldDelimiter, ',');
    EXPECT_EQ(fresh.different, 2);
    EXPECT_EQ(fresh.formGroup, 0);

    struct Case
    {
        const char* key;
        int value;
        std::int32_t DetailsImportSettings::*field;
    };
    // MatchImage 4 and FormGroup 3 are one above the 3 and 2 that the round trip keeps. The result
    // is 0 and not the default, which is 1 for FileType and 2 for Different.
    const Case cases[] = {
        {"FileType", 2, &DetailsImportSettings::fileType},
        {"MatchBy", -1, &DetailsImportSettings::matchBy},
        {"MatchImage", 4, &DetailsImportSettings::matchImage},
        {"Different", 4, &DetailsImportSettings::different},
        {"FormGroup", 3, &DetailsImportSettings::formGroup},
    };
    for (const Case& c : cases)
        WriteProfileInt(kSection, c.key, c.value);
    DetailsImportSettings loaded;
    loaded.Load();
    for (const Case& c : cases)
        EXPECT_EQ(loaded.*c.field, 0) << c.key;
}

TEST_F(DetailsImportSettingsTest, LineSequenceIsOnlyReadAndAShorterFieldMapLeavesNoStaleEntries)
{
    // The text is a backslash and an r, two characters, and loading does not turn them into a line
    // end.
    WriteProfileString(kSection, "NewLineSequence", "\\r");
    DetailsImportSettings settings;
    settings.Load();
    EXPECT_EQ(settings.newLineSequence, "\\r");
    settings.newLineSequence = "other";
    settings.fieldMapItem.Set("A", {0, 0, 1});
    settings.fieldMapItem.Set("B", {0, 0, 2});
    settings.fieldMapItem.Set("C", {0, 0, 3});
    settings.Save();
    EXPECT_EQ(GetProfileString(kSection, "NewLineSequence", ""), "\\r");
    EXPECT_EQ(GetProfileInt(kNames, "Count", 0), 3u);

    // Setting an empty ColumnRef removes the entry. B moves from position 2 to 1, and the keys of
    // the freed positions must go; the default "gone" comes back because Key2 no longer exists.
    settings.fieldMapItem.Set("A", {});
    settings.fieldMapItem.Set("C", {});
    settings.Save();
    EXPECT_EQ(GetProfileInt(kNames, "Count", 0), 1u);
    EXPECT_EQ(GetProfileString(kNames, "Key1", ""), "B");
    EXPECT_EQ(GetProfileString(kNames, "Key2", "gone"), "gone");
    EXPECT_EQ(GetProfileInt(kNames, "Field3_No", 0), 0u);
    DetailsImportSettings loaded;
    loaded.Load();
    EXPECT_EQ(loaded.fieldMapItem.byName.size(), 1u);
}

// Two programs with one settings file change the field map at once: the
// other removes A (leaving its position empty, as an older program did) and
// adds X; this one changes B and adds C. Its save puts its changes into the
// map as the file holds it then and writes it whole, without a hole.
TEST_F(DetailsImportSettingsTest, AFieldMapChangedByTwoProgramsKeepsBothChangesWithoutAHole)
{
    DetailsImportSettings first;
    first.Load();
    first.fieldMapItem.Set("A", {0, 0, 1});
    first.fieldMapItem.Set("B", {0, 0, 2});
    first.Save();
    // Must load before the other store writes, so that the later save can tell its own changes
    // from the other's.
    DetailsImportSettings mine;
    mine.Load();
    {
        // Leaves B at position 2 and X at 3 with a count of 3, so position 1 is a hole.
        registry::SettingsStore other(registry::SettingsStore::Instance().FilePath());
        other.DeleteValue(kNames, "Key1");
        other.DeleteValue(kNames, "Field1_No");
        other.SetString(kNames, "Key3", "X");
        other.SetDword(kNames, "Field3_No", 7);
        other.SetDword(kNames, "Count", 3);
    }
    mine.fieldMapItem.Set("B", {0, 0, 5});
    mine.fieldMapItem.Set("C", {0, 0, 3});
    mine.Save();
    // B has the 5 set in mine, C is new there and X comes from the file. A was loaded into mine
    // but not changed there, so its removal by the other program stands.
    const std::map<std::string, ColumnRef> both{
        {"B", {0, 0, 5}}, {"C", {0, 0, 3}}, {"X", {0, 0, 7}}};
    EXPECT_EQ(mine.fieldMapItem.byName, both);
    // A store opened afresh shows what the file holds. Key1 to Key3 must all exist, which proves
    // the hole closed.
    registry::SettingsStore file(registry::SettingsStore::Instance().FilePath());
    DWORD count = 0;
    EXPECT_EQ(file.GetDword(kNames, "Count", count), ERROR_SUCCESS);
    EXPECT_EQ(count, 3u);
    for (int i = 1; i <= 3; ++i) {
        std::string key;
        EXPECT_EQ(file.GetString(kNames, "Key" + std::to_string(i), key), ERROR_SUCCESS) << i;
    }
    DetailsImportSettings loaded;
    loaded.Load();
    EXPECT_EQ(loaded.fieldMapItem.byName, both);
}

// A hand-damaged count of the largest integer: only the entries there are
// read, and the next save of a changed map leaves a count its values can
// hold.
TEST_F(DetailsImportSettingsTest, AHugeStoredCountReadsOnlyTheEntriesThere)
{
    // One entry stands behind a count of 2147483647. Stepping an int counter past that number
    // would overflow, and trying each position would take very long.
    WriteProfileInt(kNames, "Count", 0x7FFFFFFF);
    WriteProfileString(kNames, "Key1", "LASTNAME");
    WriteProfileInt(kNames, "Field1_No", 3);
    DetailsImportSettings settings;
    settings.Load();
    EXPECT_EQ(settings.fieldMapItem.FindByName("Lastname"), (ColumnRef{0, 0, 3}));
    // A save of a changed map writes it whole with its count.
    settings.fieldMapItem.Set("Firstname", {0, 0, 4});
    settings.Save();
    // One entry read and one added make 2, which replaces the damaged count.
    EXPECT_EQ(GetProfileInt(kNames, "Count", 0), 2u);
    DetailsImportSettings loaded;
    loaded.Load();
    EXPECT_EQ(loaded.fieldMapItem.FindByName("LASTNAME"), (ColumnRef{0, 0, 3}));
    EXPECT_EQ(loaded.fieldMapItem.FindByName("FIRSTNAME"), (ColumnRef{0, 0, 4}));
}

TEST_F(DetailsImportSettingsTest, DelimiterIsTheCharacterItsStoredCodeStandsFor)
{
    // 167 and -89 are the same byte, as 167 - 256 = -89. 128 is the euro sign in Windows-1252 but
    // not in Latin-1, so the code cannot be taken as a Unicode value.
    struct Case
    {
        int stored;
        const char* delimiter;
    };
    // Codes are Windows-1252, stored unsigned or, as a signed byte, negative.
    for (const Case& c :
         {Case{59, ";"}, Case{167, "\u00A7"}, Case{-89, "\u00A7"}, Case{128, "\u20AC"}}) {
        WriteProfileInt(kSection, "FieldDelimiter", c.stored);
        DetailsImportSettings settings;
        settings.Load();
        EXPECT_EQ(settings.Delimiter(), c.delimiter) << c.stored;
        // The tab switch overrides the stored character.
        settings.fieldDelimitedTab = true;
        EXPECT_EQ(settings.Delimiter(), "\t");
    }
}
