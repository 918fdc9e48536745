/*
 * Checks how the default detail fields and tags are loaded from the profile and saved back to it.
 * Load has to cope with entries that are absent, empty or damaged, and Save has to write exact
 * byte forms and report failure. The fixture's raw read and write helpers go around the setup
 * object, so a test can plant bytes or inspect what was stored. The tests share one profile
 * section, which is cleared before and after each of them.
 */
#include "Velmor/subjects/DefaultDetailSetup.h"

#include "SubjectsTestSupport.h"
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace subjectstest;

namespace {

class DefaultDetailSetupTest : public ::testing::Test
{
protected:
    // Passing null for the entry name removes the whole section, so Load finds nothing stored
    // unless the test puts it there.
    void SetUp() override { WriteProfileString(kDefaultDetailsSection, nullptr, nullptr); }
    void TearDown() override { WriteProfileString(kDefaultDetailsSection, nullptr, nullptr); }

    // The result of the read is not looked at. Callers compare the bytes with an expected form, so
    // an entry that was not written shows up as a mismatch.
    static Bytes Stored(const char* entry)
    {
        Bytes bytes;
        GetProfileBinary(kDefaultDetailsSection, entry, bytes);
        return bytes;
    }
    // Writes the bytes as given, which allows cut-off forms that a normal save would not produce.
    static void Store(const char* entry, const Bytes& bytes)
    {
        WriteProfileBinary(kDefaultDetailsSection, entry, bytes.data(), UINT(bytes.size()));
    }
};

// Gives each field as name:type:special plus a space, such as "Lastname:0:3 ". Ids are left out,
// so tests have to check them separately.
std::string Describe(const DetailFieldTable& t)
{
    std::string all;
    for (std::size_t i = 0; i < t.GetCount(); ++i) {
        const DetailField& f = t.GetAt(i);
        all += f.name + ":" + std::to_string(f.type) + ":" + std::to_string(f.special) + " ";
    }
    return all;
}

} // namespace

TEST_F(DefaultDetailSetupTest, FirstRunGetsReadyMadeSubjectFieldsThatASaveKeeps)
{
    DefaultDetailSetup setup;
    setup.Load();
    EXPECT_EQ(Describe(setup.subjectFields), "Lastname:0:3 Firstname:0:2 ID:0:6 Birthdate:3:5 ");
    // A set drops repeats, so a size of 4 proves that the four ids differ.
    std::set<std::string> ids;
    for (std::size_t i = 0; i < 4; ++i)
        ids.insert(setup.subjectFields.GetAt(i).id);
    EXPECT_EQ(ids.size(), 4u);
    // Counts cannot be negative, so a sum of 0 means that each of the three tables is empty.
    EXPECT_EQ(setup.fileFields.GetCount() + setup.folderFields.GetCount() +
                  setup.imageFields.GetCount(),
              0u);
    EXPECT_TRUE(setup.subjectTags.IsEqual(DetailTagSet()));

    // Moves the tags away from their defaults; otherwise the reload below would also pass if the
    // tags had not been stored.
    setup.subjectTags.tags[1].text = "@<Lastname>, @<Firstname>";
    setup.Save();
    // The profile holds exactly the stored forms.
    EXPECT_EQ(Stored("Items"),
              Written([&](mzr::Archive& ar) { WriteDetailFieldTable(ar, setup.subjectFields); }));
    EXPECT_EQ(Stored("ItemTags"),
              Written([&](mzr::Archive& ar) { WriteDetailTagSet(ar, setup.subjectTags); }));
    // An empty table is written as six bytes instead of being left out, which lets a later Load
    // tell it from a missing entry.
    EXPECT_EQ(Stored("File"), (Bytes{0x00, 0x01, 0, 0, 0, 0}));

    DefaultDetailSetup later;
    later.Load();
    EXPECT_TRUE(later.subjectFields.IsEqual(setup.subjectFields));
    EXPECT_TRUE(later.subjectTags.IsEqual(setup.subjectTags));
}

// A readable table with no fields counts as a stored choice; the ready-made fields do not come
// back in its place.
TEST_F(DefaultDetailSetupTest, AnEmptyStoredTableStaysEmpty)
{
    Store("Items", {0x00, 0x01, 0, 0, 0, 0});
    DefaultDetailSetup setup;
    setup.Load();
    EXPECT_EQ(setup.subjectFields.GetCount(), 0u);
}

TEST_F(DefaultDetailSetupTest, ADamagedSubjectTableIsReplacedByTheReadyMadeFields)
{
    // One readable field "Lastname" of kind 3, then the data ends: adding the
    // ready-made fields to it would clash on every load.
    Store("Items", Cat({{0x00, 0x01},
                        U32(2),
                        {0x00, 0x01},
                        Id("K"),
                        Str("Lastname"),
                        U32(0),
                        Str(""),
                        Str(""),
                        U32(3)}));
    // This entry is cut short as well, but folders have no ready-made fields, so the table ends up
    // empty.
    Store("Folders", {0x00, 0x07});
    DefaultDetailSetup setup;
    EXPECT_NO_THROW(setup.Load());
    EXPECT_EQ(Describe(setup.subjectFields), "Lastname:0:3 Firstname:0:2 ID:0:6 Birthdate:3:5 ");
    // The damaged field would also be described as "Lastname:0:3", so the id is what proves that
    // it was replaced and not kept.
    EXPECT_NE(setup.subjectFields.GetAt(0).id, "K");
    EXPECT_EQ(setup.folderFields.GetCount(), 0u);
}

TEST_F(DefaultDetailSetupTest, ProfileHelpersAnswerFalseForAbsentOrUnreadableValues)
{
    DetailFieldTable table;
    DetailTagSet set;
    EXPECT_FALSE(LoadDetailFieldsFromProfile(kDefaultDetailsSection, "None", table));
    Store("Empty", {});
    EXPECT_FALSE(LoadDetailTagsFromProfile(kDefaultDetailsSection, "Empty", set));
    // The data ends after the first tag. The load answers false but has already put "a" into the
    // set, so a false result does not mean the set is untouched.
    Store("Tags", {0x00, 0x01, 0x00, 0x01, 0x01, 0x01, 'a'});
    EXPECT_FALSE(LoadDetailTagsFromProfile(kDefaultDetailsSection, "Tags", set));
    EXPECT_EQ(set.tags[0].text, "a");
    // Saving the partly filled set writes a complete form, which then loads.
    EXPECT_TRUE(SaveDetailTagsToProfile(kDefaultDetailsSection, "Tags", set));
    EXPECT_TRUE(LoadDetailTagsFromProfile(kDefaultDetailsSection, "Tags", set));
}

// A settings file that cannot be replaced makes the save answer false; once it
// can be written again, the next save stores the setup.
TEST_F(DefaultDetailSetupTest, AFailedSaveIsReported)
{
    DefaultDetailSetup setup;
    setup.Load();
    setup.subjectTags.tags[1].text = "@<Lastname>";
    // A folder in the settings file's place: the store cannot replace it.
    const std::filesystem::path path = registry::SettingsStore::Instance().FilePath();
    const std::filesystem::path aside = path.string() + ".aside";
    // With an error code the rename does not throw when there is no settings file yet; hadFile
    // remembers whether there is one to put back.
    std::error_code error;
    std::filesystem::rename(path, aside, error);
    const bool hadFile = !error;
    ASSERT_TRUE(std::filesystem::create_directories(path));
    const bool saved = setup.Save();
    // The folder has to go before the file can return to its path, and both steps must precede the
    // second save.
    std::filesystem::remove_all(path);
    if (hadFile)
        std::filesystem::rename(aside, path);
    EXPECT_FALSE(saved);

    // Uses the same object again: the failed save must not have cost it its fields or the changed
    // tag.
    EXPECT_TRUE(setup.Save());
    DefaultDetailSetup later;
    later.Load();
    EXPECT_TRUE(later.subjectFields.IsEqual(setup.subjectFields));
    EXPECT_TRUE(later.subjectTags.IsEqual(setup.subjectTags));
}
