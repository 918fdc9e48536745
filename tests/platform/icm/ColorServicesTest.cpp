/*
 * Tests the colour services from the user's side: browsing for a profile, shortening its path,
 * finding and listing installed profiles, and sending one to a printer. Dialogs are answered by a
 * hook, so no window appears. Tests that need files use a fixture which points XDG_DATA_HOME at a
 * temporary folder, and a recording writer stands in for the printer. The expected results cover
 * failures too, where paths must stay unchanged and nothing may be written.
 */
#include "platform/icm/ColorServices.h"

#include "platform/icm/ColorProfilePaths.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(ColorServices, BrowsingStartsAtTheCurrentProfileAndKeepsItOnCancel)
{
    const std::string dir = GetColorDirectory();
    const struct
    {
        std::string path;
        // The dialog opens at the resolved path, so a bare "Press.icc" is looked up in the colour
        // folder and an empty name opens that folder.
        std::string start;
    } cases[] = {
        {"/tmp/Press.icc", "/tmp/Press.icc"},
        {"Press.icc", dir + "/Press.icc"},
        {"", dir + "/"},
    };
    for (const auto& c : cases) {
        for (const bool ok : {true, false}) {
            // A new hook for every round, so the count of recorded dialogs below starts from zero.
            ui::ModalHook hook([&](const ui::ModalQuestion&) -> std::optional<ui::ModalAnswer> {
                if (ok)
                    return ui::ModalAnswer{IDOK, {"/home/u/Chosen.icm"}};
                return ui::ModalAnswer{IDCANCEL, {}};
            });
            std::string path = c.path;
            EXPECT_EQ(BrowseForColorProfile(path), ok) << c.path;
            // On cancel the name stays as it was given; the resolved path used to open the dialog
            // must not leak into it.
            EXPECT_EQ(path, ok ? "/home/u/Chosen.icm" : c.path);
            const auto dialogs = hook.FileDialogs();
            ASSERT_EQ(dialogs.size(), 1u);
            EXPECT_EQ(dialogs[0].title, "Browse for Color Profile");
            EXPECT_EQ(dialogs[0].filter, "Color Profiles (*.icm;*.icc)|*.icm;*.icc||");
            EXPECT_EQ(dialogs[0].initialFolder, c.start) << c.path;
            EXPECT_FALSE(dialogs[0].save);
            EXPECT_TRUE(dialogs[0].flags & ui::OFN_FILEMUSTEXIST);
        }
    }
}

TEST(ColorServices, PathsRelativeToTheColourFolder)
{
    const std::string dir = GetColorDirectory();
    // The folder is matched without regard to case, and only up to a separator: dir +
    // "x/Press.icc" shares the leading text but lies in another folder, so it is kept whole. Paths
    // outside the folder and names already relative succeed unchanged, while a lone leading
    // backslash fails.
    const struct
    {
        std::string path;
        bool ok;
        std::string after;
    } cases[] = {
        {dir + "/Press.icc", true, "Press.icc"},
        {"/USR/share/Color/ICC/sub//Press.icc", true, "sub/Press.icc"},
        {dir + "x/Press.icc", true, dir + "x/Press.icc"},
        {"/tmp/Press.icc", true, "/tmp/Press.icc"},
        {"Press.icc", true, "Press.icc"},
        {"\\Press.icc", false, "\\Press.icc"},
    };
    for (const auto& c : cases) {
        std::string path = c.path;
        EXPECT_EQ(MakeColorProfilePathRelative(path), c.ok) << c.path;
        EXPECT_EQ(path, c.after) << c.path;
    }
    EXPECT_TRUE(IsIcmSupported());
}

// Gives each test an empty user profile folder by redirecting XDG_DATA_HOME, and restores the
// environment afterwards so that later tests in the process see the original value.
class PrinterProfiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Dir = fs::temp_directory_path() /
                ("velmor-icc-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        fs::create_directories(m_Dir / "icc");
        const char* old = std::getenv("XDG_DATA_HOME");
        // Copied at once, because the pointer from getenv may become invalid when setenv changes
        // the variable.
        m_Old = old ? old : "";
        // Tells a variable that was unset from one that was set to an empty text; TearDown must
        // unset the first and restore the second.
        m_HadOld = old != nullptr;
        ::setenv("XDG_DATA_HOME", m_Dir.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_HadOld)
            ::setenv("XDG_DATA_HOME", m_Old.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        fs::remove_all(m_Dir);
    }
    // Writes size bytes of filler under the icc folder. The content is no real profile; the tests
    // that use it depend on the name and size alone. A subfolder in the name must already exist.
    void Make(const std::string& name, std::size_t size)
    {
        std::ofstream(m_Dir / "icc" / name, std::ios::binary) << std::string(size, 'p');
    }
    fs::path m_Dir;
    std::string m_Old;
    bool m_HadOld = false;
};

// Notes the size of each chunk it receives and returns a chosen answer, so a test can check the
// chunking and also play a printer that refuses.
struct Recorder : ProfileWriter
{
    std::vector<std::uint32_t> sizes;
    HRESULT answer = S_OK;
    HRESULT Write(const void*, std::uint32_t size) override
    {
        sizes.push_back(size);
        return answer;
    }
};

TEST_F(PrinterProfiles, FoundByNameInTheUsersFolder)
{
    Make("Press.icc", 10);
    Make("Old.ICM", 10);
    // A name without an extension finds the .icc file; a complete path comes back as it is.
    EXPECT_EQ(FindColorProfile("Press"), (m_Dir / "icc" / "Press.icc").string());
    EXPECT_EQ(FindColorProfile("Press.icc"), (m_Dir / "icc" / "Press.icc").string());
    EXPECT_EQ(FindColorProfile("Old.ICM"), (m_Dir / "icc" / "Old.ICM").string());
    EXPECT_EQ(FindColorProfile("Missing"), "");
    EXPECT_EQ(FindColorProfile((m_Dir / "icc" / "Press.icc").string()),
              (m_Dir / "icc" / "Press.icc").string());
    EXPECT_EQ(FindColorProfile(""), "");
}

TEST_F(PrinterProfiles, EnumeratedFromTheFoldersAndTheirSubfolders)
{
    Make("b.icc", 10);
    Make("A.ICM", 10);
    Make("notes.txt", 10);
    fs::create_directories(m_Dir / "icc" / "vendor");
    Make("vendor/c.icc", 10);
    // The link leads to a profile that is listed already, and it must not appear as a second
    // entry.
    fs::create_symlink(m_Dir / "icc" / "b.icc", m_Dir / "icc" / "z-link.icc");
    std::vector<std::string> mine;
    // Profiles from system folders may be listed too, so only paths below the temporary folder are
    // kept. The 5 skips "/icc/".
    for (const std::string& path : EnumerateColorProfiles())
        if (path.rfind(m_Dir.string(), 0) == 0)
            mine.push_back(path.substr(m_Dir.string().size() + 5));
    EXPECT_EQ(mine, (std::vector<std::string>{"A.ICM", "b.icc", "vendor/c.icc"}));
}

TEST_F(PrinterProfiles, WrittenInChunksUpToTheLimit)
{
    // 0x20000 is exactly one chunk and 0x400000 is the largest size accepted, 32 such chunks. One
    // byte more is refused before anything is written.
    Make("chunk.icc", 0x20000);
    Make("max.icc", 0x400000);
    Make("over.icc", 0x400001);
    Make("small.icc", 300);
    const struct
    {
        const char* name;
        HRESULT hr;
        // A successful transfer ends with a write of size 0, even when the last data chunk was
        // full.
        std::vector<std::uint32_t> sizes;
    } cases[] = {
        {"chunk.icc", S_OK, {0x20000, 0}},
        {"small.icc", S_OK, {300, 0}},
        {"max.icc", S_OK, std::vector<std::uint32_t>(32, 0x20000)},
        {"over.icc", MakeHResult(0x800708FD), {}},
        {"", MakeHResult(0x800708FD), {}},
        // A profile that is not there is a failure, not an empty profile.
        {"missing.icc", HResultFromErrno(ENOENT), {}},
        {"\\bad", HResultFromErrno(EINVAL), {}},
    };
    for (const auto& c : cases) {
        Recorder writer;
        EXPECT_EQ(WritePrinterProfile(c.name, writer), c.hr) << c.name;
        std::vector<std::uint32_t> expected = c.sizes;
        // The table can only fill this row with 32 equal sizes, so the closing 0 is added here.
        if (std::string(c.name) == "max.icc")
            expected.push_back(0);
        EXPECT_EQ(writer.sizes, expected) << c.name;
    }
    Recorder refusing;
    refusing.answer = E_ABORT;
    EXPECT_EQ(WritePrinterProfile("chunk.icc", refusing), E_ABORT);
    // The first refusal ends the transfer: no further chunk and no closing write of size 0 follow.
    EXPECT_EQ(refusing.sizes.size(), 1u);
}

} // namespace
