#include "Velmor/document/Workspaces.h"

#include "Archive.h"
#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/designer/DesignLibraryScan.h"
#include "Velmor/document/AppHooks.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"
#include "Velmor/shell/DefaultAspectRatios.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

std::vector<std::string> Names(const DetailFieldTable& table)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < table.GetCount(); ++i)
        names.push_back(table.GetAt(i).name);
    return names;
}

void AddField(DetailFieldTable& table, const std::string& name)
{
    DetailField field;
    field.id = name + "-id";
    field.name = name;
    table.Add(field);
}

Workspace MakeWorkspace(const std::string& code, std::uint32_t flags)
{
    Workspace workspace;
    workspace.code = code;
    workspace.description = code + " description";
    workspace.flags = flags;
    workspace.aspectRatios.m_Entries = AspectRatioList({{"1:1", 1, 1, 0xFF}});
    AddField(workspace.detailFields.subjectFields, code + "Field");
    workspace.templates = "/templates/" + code + "\t/shared";
    return workspace;
}

class Workspaces : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registry::SettingsStore::Instance().DeleteTree("");
        CWorkspaceList::Instance() = CWorkspaceList();
    }
    void TearDown() override
    {
        CWorkspaceList::Instance() = CWorkspaceList();
        registry::SettingsStore::Instance().DeleteTree("");
    }
};

// Codes are found without regard to case; a second record with a code
// already indexed takes the index over.
TEST_F(Workspaces, CodesAreIndexedWithoutCase)
{
    CWorkspaceList list;
    list.Add(MakeWorkspace("ABC", 7));
    EXPECT_TRUE(list.Contains("abc"));
    EXPECT_FALSE(list.Contains("ab"));
    Workspace newer = MakeWorkspace("abc", 3);
    list.Add(newer);
    EXPECT_EQ(list.Find("ABC").flags, 3u);
    EXPECT_THROW(list.Find("none"), std::out_of_range);
}

// Saving three and then two rewrites positions 1 and 2, sets "Count" and
// takes the key of position 3 away with its subkeys; a new process reads the
// two back whole.
TEST_F(Workspaces, SaveRewritesPositionsAndRemovesTheOnesPastTheCount)
{
    CWorkspaceList& list = CWorkspaceList::Instance();
    for (const char* code : {"A", "B", "C"})
        list.Add(MakeWorkspace(code, 0));
    list.SetEnabled(true);
    list.Save();
    WriteProfileInt("Workspaces\\Workspace3\\Extra", "x", 1);
    list.Clear();
    list.Add(MakeWorkspace("B", 5));
    list.Add(MakeWorkspace("A", 0));
    list.Save();

    registry::SettingsStore fresh(registry::SettingsStore::DefaultPath());
    DWORD count = 0;
    EXPECT_EQ(fresh.GetDword("Workspaces", "Count", count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_FALSE(fresh.KeyExists("Workspaces\\Workspace3"));
    std::string code;
    fresh.GetString("Workspaces\\Workspace1", "Code", code);
    EXPECT_EQ(code, "B");

    CWorkspaceList loaded;
    EXPECT_TRUE(loaded.Load().empty());
    EXPECT_TRUE(loaded.IsEnabled());
    ASSERT_EQ(loaded.GetWorkspaces().size(), 2u);
    const Workspace& b = loaded.GetWorkspaces()[0];
    EXPECT_EQ(b.code, "B");
    EXPECT_EQ(b.flags, 5u);
    EXPECT_EQ(b.templates, "/templates/B\t/shared");
    EXPECT_EQ(*b.aspectRatios.m_Entries, *MakeWorkspace("B", 0).aspectRatios.m_Entries);
    EXPECT_EQ(Names(b.detailFields.subjectFields), (std::vector<std::string>{"BField"}));
}

// Two programs with one settings file change the list at once: each writes
// back only the workspaces it added, changed or removed, so the list holds
// what both did, and a start after both refuses none.
TEST_F(Workspaces, TwoProgramsKeepEachOthersWorkspaces)
{
    CWorkspaceList& list = CWorkspaceList::Instance();
    for (const char* code : {"A", "B", "C"})
        list.Add(MakeWorkspace(code, 0));
    list.Save();
    list = CWorkspaceList();

    int loaded[2], go[2];
    ASSERT_EQ(pipe(loaded), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t other = testsupport::Fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // Removes B, changes C and adds E after the first program has saved.
        bool ok = list.Load().empty();
        char c = 0;
        ok &= write(loaded[1], "l", 1) == 1 && read(go[0], &c, 1) == 1;
        CWorkspaceList changed;
        for (Workspace workspace : list.GetWorkspaces()) {
            if (workspace.code == "B")
                continue;
            if (workspace.code == "C")
                workspace.description = "changed by the other";
            changed.Add(workspace);
        }
        changed.Add(MakeWorkspace("E", 1));
        // As the Workspaces dialog gives the list back.
        list.Clear();
        for (const Workspace& workspace : changed.GetWorkspaces())
            list.Add(workspace);
        list.Save();
        _exit(ok ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(read(loaded[0], &c, 1), 1);
    // This one changes A and adds D.
    ASSERT_TRUE(list.Load().empty());
    Workspace a = list.Find("A");
    a.templates = "/changed";
    CWorkspaceList changed;
    changed.Add(a);
    for (const char* code : {"B", "C"})
        changed.Add(list.Find(code));
    changed.Add(MakeWorkspace("D", 2));
    list.Clear();
    for (const Workspace& workspace : changed.GetWorkspaces())
        list.Add(workspace);
    list.Save();
    ASSERT_EQ(write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {loaded[0], loaded[1], go[0], go[1]})
        close(fd);

    registry::SettingsStore::Exclusive(registry::SettingsStore::Instance()).Finish();
    CWorkspaceList after;
    EXPECT_TRUE(after.Load().empty());
    std::vector<std::string> codes;
    for (const Workspace& workspace : after.GetWorkspaces())
        codes.push_back(workspace.code);
    EXPECT_EQ(codes, (std::vector<std::string>{"A", "C", "E", "D"}));
    EXPECT_EQ(after.Find("A").templates, "/changed");
    EXPECT_EQ(after.Find("C").description, "changed by the other");
    EXPECT_EQ(after.Find("D").flags, 2u);
}

// An untouched images tag set is left out (0x0100), a set one is kept
// (0x0200); both read back the same. An unknown version is refused.
TEST_F(Workspaces, DetailSetupRecordVersions)
{
    DefaultDetailSetup setup;
    AddField(setup.fileFields, "Job");
    setup.subjectTags.tags[1].text = "{Surname}";
    for (const bool imageTags : {false, true}) {
        DefaultDetailSetup written = setup;
        if (imageTags)
            written.imageTags.tags[0].text = "{Image}";
        const auto bytes =
            mzr::WriteArchiveRecord([&](mzr::Archive& ar) { WriteDetailSetup(ar, written); });
        ASSERT_TRUE(bytes);
        EXPECT_EQ((*bytes)[1], imageTags ? 0x02 : 0x01);
        DefaultDetailSetup read;
        read.imageTags.tags[0].text = "kept";
        ASSERT_TRUE(
            mzr::ReadArchiveRecord(*bytes, [&](mzr::Archive& ar) { ReadDetailSetup(ar, read); }));
        EXPECT_EQ(Names(read.fileFields), (std::vector<std::string>{"Job"}));
        EXPECT_TRUE(read.subjectTags.IsEqual(written.subjectTags));
        EXPECT_EQ(read.imageTags.tags[0].text, imageTags ? "{Image}" : "kept");
    }
    const std::vector<std::uint8_t> future{0x00, 0x03};
    EXPECT_FALSE(mzr::ReadArchiveRecord(future, [](mzr::Archive& ar) {
        DefaultDetailSetup read;
        ReadDetailSetup(ar, read);
    }));
}

// A workspace whose detail fields cannot be read whole is refused whole, with
// a message that names it; the others load.
TEST_F(Workspaces, ADamagedWorkspaceIsLeftOutWhole)
{
    CWorkspaceList& list = CWorkspaceList::Instance();
    list.Add(MakeWorkspace("GOOD", 0));
    list.Add(MakeWorkspace("BAD", 0));
    list.Save();
    const BYTE future[] = {0x00, 0x03, 0x01};
    WriteProfileBinary("Workspaces\\Workspace2", "DetailFields", future, sizeof future);

    ui::ModalHook hook;
    LoadWorkspaces();
    ASSERT_EQ(list.GetWorkspaces().size(), 1u);
    EXPECT_EQ(list.GetWorkspaces()[0].code, "GOOD");
    EXPECT_FALSE(list.Contains("BAD"));
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_NE(hook.MessageBoxes()[0].text.find("BAD"), std::string::npos);
}

class ChooseWorkspace : public IAppHooks
{
public:
    std::optional<std::string> SelectWorkspace() override
    {
        ++asked;
        return answer;
    }
    std::optional<std::string> answer;
    int asked = 0;
};

class WorkspaceJobs : public Workspaces
{
protected:
    testsupport::TempDir m_Dir;
    testsupport::JobOptionsScope m_Options{m_Dir.path()};
    ChooseWorkspace m_Hooks;
    AppHooksScope m_Scope{m_Hooks};
};

// With workspaces on, New asks first (a cancel cancels it); the job takes
// what the flags say from the workspace, keeps its code, and every open
// points the library at the workspace's folders.
TEST_F(WorkspaceJobs, NewTakesTheWorkspacesDefaultsAndOpenFollowsItsFolders)
{
    CWorkspaceList& list = CWorkspaceList::Instance();
    list.SetEnabled(true);
    list.Add(MakeWorkspace("FIVE", Workspace::kDefaultAspectRatios | Workspace::kDefaultTemplates));
    list.Add(MakeWorkspace("OWN", 0));

    CTheDocument doc;
    EXPECT_FALSE(doc.NewJob());
    EXPECT_EQ(m_Hooks.asked, 1);
    EXPECT_FALSE(doc.IsOpen());

    m_Hooks.answer = "five";
    ASSERT_TRUE(doc.NewJob());
    EXPECT_EQ(doc.GetWorkspaceCode(), "five");
    EXPECT_EQ(Names(doc.Subjects().GetDetailSetup().subjectFields),
              (std::vector<std::string>{"FIVEField"}));
    EXPECT_EQ(*doc.GetAspectRatios().m_Entries, *GetDefaultAspectRatios().m_Entries);
    EXPECT_EQ(GetDesignsSources().mode, 1);
    doc.CloseJob();

    m_Hooks.answer = "OWN";
    ASSERT_TRUE(doc.NewJob());
    EXPECT_EQ(*doc.GetAspectRatios().m_Entries, *MakeWorkspace("OWN", 0).aspectRatios.m_Entries);
    DesignsSources sources = GetDesignsSources();
    EXPECT_EQ(sources.mode, 2);
    EXPECT_EQ(sources.folderList, "/templates/OWN\t/shared");
    const std::string path = m_Dir.file("own.hvj");
    {
        ui::ModalHook answers(
            [&path](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
                if (std::holds_alternative<ui::FileDialogQuestion>(q))
                    return ui::ModalAnswer{IDOK, {path}};
                return std::nullopt;
            });
        ASSERT_TRUE(doc.SaveJobAs());
    }
    doc.CloseJob();
    SetDesignsFolder({});

    ASSERT_TRUE(doc.OpenJob(path, false));
    EXPECT_EQ(doc.GetWorkspaceCode(), "OWN");
    sources = GetDesignsSources();
    EXPECT_EQ(sources.mode, 2);
    EXPECT_EQ(sources.workspaceName, "OWN");
    doc.CloseJob();

    // Without its workspace the job opens with the plain folder and a
    // message, once per open, and keeps its code.
    list.Clear();
    for (int open = 0; open < 2; ++open) {
        ui::ModalHook hook;
        ASSERT_TRUE(doc.OpenJob(path, false));
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text,
                  "Job file uses a missing workspace with code OWN. Default workspace has been "
                  "set for now.");
        EXPECT_EQ(GetDesignsSources().mode, 1);
        EXPECT_EQ(doc.GetWorkspaceCode(), "OWN");
        doc.SetModifiedFlag();
        ASSERT_TRUE(doc.SaveJob());
        doc.CloseJob();
    }
}

} // namespace
