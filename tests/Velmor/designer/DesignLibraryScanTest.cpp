/*
 * Scans template folders into the program's design library and checks the outcome from outside. A
 * test writes template files into a temporary folder, names the sources through SetDesignsFolder,
 * SetDesignsSources or a job, and then compares the catalogue, the rescan counter and the number
 * of DesignsChange events. The library, search paths and options are shared by the whole process,
 * so the fixture sets them up before a test and puts them back afterwards. A scan needs the folder
 * watch to be running, and the files must be on disk before the call that triggers it.
 */
#include "Velmor/designer/DesignLibraryScan.h"

#include "EventDispatch.h"
#include "JobOptionsScope.h"
#include "PathFunctions.h"
#include "TestSupport.h"
#include "Velmor/designer/DesignFile.h"
#include "Velmor/designer/DesignLibrary.h"
#include "Velmor/designer/DesignSizes.h"
#include "Velmor/designer/DesignTemplate.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/shell/AppEvents.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/SearchPaths.h"
#include "Velmor/shell/UiServices.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {

struct DesignDeleter
{
    void operator()(CDesignTemplate* d) const { delete d; }
};
using DesignPtr = std::unique_ptr<CDesignTemplate, DesignDeleter>;

// Counts the DesignsChange events fired on the application's events.
class ChangeCounter : public IUiServices
{
public:
    void FireApplicationEvent(const Event& event) override
    {
        Dispatch<DesignsChange>(event, [this](const DesignsChange&) { ++m_Changes; });
    }
    // Runs on from the fixture's construction; a test that wants the events of a single step sets
    // it to 0 just before that step.
    int m_Changes = 0;
};

// Hands each notice to the handler, as the main frame does.
class NoticeReceiver : public QObject
{
protected:
    // Qt calls this while posted events are being sent, so the rescan runs inside sendPostedEvents
    // and not at the moment of the post.
    void customEvent(QEvent* event) override
    {
        if (event->type() == DesignsFolderChangedEvent)
            OnDesignsFolderChanged();
    }
};

// A template of the kind at path, with the description; its last-write time
// moves on by a second from any earlier file at the path, whatever the file
// system's clock granularity.
void WriteTemplate(const std::string& path, DesignKind kind, const std::string& description)
{
    std::error_code error;
    const auto before = fs::last_write_time(path, error);
    // The targets lie in nested folders such as templates/sub/deep, which a case has just removed
    // or never had; folders that exist already are no error here.
    fs::create_directories(fs::path(path).parent_path());
    fs::remove(path, error);
    DesignPtr d(CreateNewDesign(kind));
    // A failed ASSERT leaves this helper and not the calling test, which goes on and then also
    // fails on its catalogue.
    ASSERT_TRUE(d);
    d->m_Description = description;
    d->m_Key = "key " + description;
    ASSERT_TRUE(d->SaveAsPath(path));
    if (!error)
        fs::last_write_time(path, before + std::chrono::seconds(1));
}

// The library as "name:description:folder", sorted: the list follows the
// order in which the file system gives the files.
std::vector<std::string> Catalogue()
{
    std::vector<std::string> rows;
    // The folder is relative to the source folder, so a file directly in it gives a row that ends
    // in a colon, as "a:Alpha:", while templates/sub/b.hgt gives "b:Beta:sub".
    for (const DesignLibraryEntry& e : GetDesignLibrary().GetEntries())
        rows.push_back(e.m_Name + ":" + e.m_Description + ":" + e.m_Folder);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Gives a test an empty source list, a running watch and a counter in place of the application's
// event receiver.
class DesignLibraryScanTest : public ::testing::Test
{
public:
    // Public because the change functions of IncrementalRescans reach it through a
    // DesignLibraryScanTest reference; the derived test class could not use a protected member
    // that way.
    std::string Path(const std::string& name) const { return m_Dir.file(name); }

protected:
    void SetUp() override
    {
        ClearDesignSizes();
        LoadDesignSizes();
        // The tests compare rescan counts exactly, so no rescan may come from anything but their
        // own calls. Set before the watch starts.
        CAppOptions::Instance().m_MonitorTemplatePaths = false;
        GetSearchPaths().designs.m_Folders = SharedStringVector();
        StartDesignsFolderWatch();
    }
    void TearDown() override
    {
        // Stopping the watch also empties the library, so the next test does not meet this one's
        // entries.
        StopDesignsFolderWatch();
        GetSearchPaths().designs.m_Folders = SharedStringVector();
        CAppOptions::Instance().m_MonitorTemplatePaths = true;
    }

    testsupport::TempDir m_Dir;
    ChangeCounter m_Events;
    // Declared after m_Events and therefore destroyed before it, so the scope never refers to a
    // counter that is gone.
    UiServicesScope m_Services{m_Events};
};

} // namespace

// Every case starts from the same four files, makes one change, rescans incrementally and then in
// full. The two rescans must agree except where the case gives a separate list for the full one.
TEST_F(DesignLibraryScanTest, IncrementalRescans)
{
    // Three rows for four files: designs/layout.hgt is a DesignPackLayout, and the catalogue lists
    // group templates.
    const std::vector<std::string> start = {"a:Alpha:", "b:Beta:sub", "c:Gamma:sub/deep"};
    const struct
    {
        const char* name;
        std::function<void(DesignLibraryScanTest&)> change;
        // The expected result of RescanDesignLibrary(false). It can be true with unchanged rows:
        // designs/B.hgt is a new file that gets read, but its name equals the listed b without
        // regard to case.
        bool changed;
        std::vector<std::string> rows;
        // Empty stands for "the same as rows", so this table cannot express a full rescan that
        // should leave nothing while rows has entries.
        std::vector<std::string> full; // after a full rescan, when not rows
    } cases[] = {
        {"nothing changed", [](auto&) {}, false, start},
        {"a rewritten file takes its new description",
         [](auto& t) { WriteTemplate(t.Path("templates/a.hgt"), DesignGroup, "Alpha 2"); },
         true,
         {"a:Alpha 2:", "b:Beta:sub", "c:Gamma:sub/deep"}},
        {"a file with an unchanged time is not read again",
         [](auto& t) {
             // The content and its length change but the time is put back, and the incremental
             // rescan still reports b as before: the time decides whether a file is read. The full
             // rescan reads it, finds no template and drops b.
             const std::string path = t.Path("templates/sub/b.hgt");
             const auto time = fs::last_write_time(path);
             testsupport::WriteFileBytes(path, "no longer a template");
             fs::last_write_time(path, time);
         },
         false,
         start,
         {"a:Alpha:", "c:Gamma:sub/deep"}},
        {"a removed file leaves",
         [](auto& t) { fs::remove(t.Path("templates/sub/b.hgt")); },
         true,
         {"a:Alpha:", "c:Gamma:sub/deep"}},
        {"a removed folder takes its files",
         [](auto& t) { fs::remove_all(t.Path("templates/sub")); },
         true,
         {"a:Alpha:"}},
        {"a new file without a description is listed under its name",
         [](auto& t) { WriteTemplate(t.Path("templates/sub/new.hgt"), DesignGroup, ""); },
         true,
         {"a:Alpha:", "b:Beta:sub", "c:Gamma:sub/deep", "new:new:sub"}},
        {"a second file of a name is read but not listed",
         [](auto& t) { WriteTemplate(t.Path("designs/B.hgt"), DesignGroup, "Other B"); }, true,
         start},
        {"files that are no templates or are damaged are skipped",
         [](auto& t) {
             // Four ways to be left out: another extension, no bytes at all, the first half of a
             // good template, and a good template with a foreign head. None of them counts as a
             // change, so the rescan returns false.
             testsupport::WriteFileBytes(t.Path("templates/notes.txt"), "text");
             testsupport::WriteFileBytes(t.Path("templates/empty.hgt"), "");
             const std::string good = testsupport::ReadFileBytes(t.Path("templates/a.hgt"));
             testsupport::WriteFileBytes(t.Path("templates/cut.hgt"),
                                         good.substr(0, good.size() / 2));
             std::string bad = good;
             // The literal is eight bytes long: P, K, two escaped bytes and "junk". The j is no
             // hex digit, so it ends the escape before it. Eight bytes replace eight, and the rest
             // of the template keeps its place.
             bad.replace(0, 8, "PK\x03\x04junk");
             testsupport::WriteFileBytes(t.Path("templates/zip.hgt"), bad);
         },
         false, start},
        {"a layout of another kind that becomes a group comes in",
         [](auto& t) { WriteTemplate(t.Path("designs/layout.hgt"), DesignGroup, "Now group"); },
         true,
         {"a:Alpha:", "b:Beta:sub", "c:Gamma:sub/deep", "layout:Now group:"}},
        {"a group that becomes another kind goes",
         [](auto& t) { WriteTemplate(t.Path("templates/a.hgt"), DesignPackLayout, "Alpha"); },
         true,
         {"b:Beta:sub", "c:Gamma:sub/deep"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, including files it added such as templates/zip.hgt
        // or designs/B.hgt.
        fs::remove_all(Path("templates"));
        fs::remove_all(Path("designs"));
        WriteTemplate(Path("templates/a.hgt"), DesignGroup, "Alpha");
        WriteTemplate(Path("templates/sub/b.hgt"), DesignGroup, "Beta");
        WriteTemplate(Path("templates/sub/deep/c.hgt"), DesignGroup, "Gamma");
        WriteTemplate(Path("designs/layout.hgt"), DesignPackLayout, "Layout");
        // The list's folder relative to the parent of the program's folder.
        GetSearchPaths().designs.m_Folders = SharedStringVector(
            {fs::relative(Path("designs"), GetFolderPart(GetProgramFolder())).string()});
        // Scans within the call, so the files and the folder list have to be in place by now.
        SetDesignsFolder(Path("templates"));
        // An ASSERT, because a wrong starting point would make the results of the change
        // meaningless.
        ASSERT_EQ(Catalogue(), start);

        c.change(*this);
        EXPECT_EQ(RescanDesignLibrary(false), c.changed);
        EXPECT_EQ(Catalogue(), c.rows);
        // A full rescan rebuilds the same from nothing.
        EXPECT_TRUE(RescanDesignLibrary(true));
        EXPECT_EQ(Catalogue(), c.full.empty() ? c.rows : c.full);
        // Without this the next case would set the folder that is already set, which starts no
        // scan, and its check of the start would see the former case's library.
        SetDesignsFolder({});
    }
}

TEST_F(DesignLibraryScanTest, SourcesRescanOnlyWhenTheyChange)
{
    WriteTemplate(Path("t/one.hgt"), DesignGroup, "One");
    // The counter is not reset between tests, so expectations are differences from a value read
    // first.
    const std::int64_t before = GetDesignsRescanCount();
    SetDesignsFolder(Path("t"));
    // The second call names the same folder and adds neither a rescan nor an event.
    SetDesignsFolder(Path("t"));
    EXPECT_EQ(GetDesignsRescanCount(), before + 1);
    EXPECT_EQ(m_Events.m_Changes, 1);
    // A folder that differs in case only is another folder.
    SetDesignsFolder(Path("T"));
    // The scan of the other spelling counts although no folder T was created; it finds nothing and
    // the library ends empty.
    EXPECT_EQ(GetDesignsRescanCount(), before + 2);
    EXPECT_TRUE(GetDesignLibrary().IsEmpty());

    // A workspace's list: A, then "B<TAB>C" in quotes, then " D " trimmed.
    WriteTemplate(Path("A/a.hgt"), DesignGroup, "in A");
    WriteTemplate(Path("B\tC/bc.hgt"), DesignGroup, "in B TAB C");
    WriteTemplate(Path("D/d.hgt"), DesignGroup, "in D");
    // Tabs separate the folders, which is why the one with a tab in its name needs quotes. The
    // list gives four folders; the missing one adds no row and raises no error.
    const std::string list =
        Path("A") + "\t\"" + Path("B\tC") + "\"\t " + Path("D") + " \t" + Path("missing");
    // The third argument is a templates folder scanned along with the list: it contributes
    // "one:One:" to the four rows.
    SetDesignsSources("Work", list, Path("t"));
    EXPECT_EQ(Catalogue(),
              (std::vector<std::string>{"a:in A:", "bc:in B TAB C:", "d:in D:", "one:One:"}));
    const std::int64_t scanned = GetDesignsRescanCount();
    std::string upper = list;
    // std::toupper is defined for values of unsigned char and EOF; a negative char passed without
    // the cast would be undefined behaviour.
    for (char& ch : upper)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    // The name and the list compare without case, so this is the same source and nothing is
    // scanned. The templates folder compares with case, as the next call shows.
    SetDesignsSources("WORK", upper, Path("t"));
    EXPECT_EQ(GetDesignsRescanCount(), scanned);
    SetDesignsSources("Work", list, Path("T"));
    EXPECT_EQ(GetDesignsRescanCount(), scanned + 1);

    // A refresh acts in the folder mode only.
    RefreshDesignLibrary();
    EXPECT_EQ(GetDesignsRescanCount(), scanned + 1);
    SetDesignsFolder(Path("t"));
    RefreshDesignLibrary();
    // One rescan for the switch back to the folder mode and one for the refresh: scanned + 1
    // becomes scanned + 3.
    EXPECT_EQ(GetDesignsRescanCount(), scanned + 3);
}

// The event fires when the library holds group templates before or after a scan. The steps depend
// on their order, as each begins with the library the one before it left: counts run 0, 1, 1, 0, 0
// and events 0, 1, 1, 1, 0.
TEST_F(DesignLibraryScanTest, DesignsChangeFollowsTheGroupTemplates)
{
    WriteTemplate(Path("layouts/l.hgt"), DesignPackLayout, "Layout");
    WriteTemplate(Path("groups/g.hgt"), DesignGroup, "Group");
    const struct
    {
        const char* name;
        std::string folder;
        int events;
        std::size_t count;
    } steps[] = {
        {"no group templates in an empty library", Path("layouts"), 0, 0},
        {"a group template", Path("groups"), 1, 1},
        {"the same again from a full rescan", Path("groups") + "/", 1, 1},
        // The library empties: listeners must not keep the designs that went.
        {"sources without group templates", Path("layouts"), 1, 0},
        {"a folder that does not exist", Path("none"), 0, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        m_Events.m_Changes = 0;
        SetDesignsFolder(s.folder);
        EXPECT_EQ(m_Events.m_Changes, s.events);
        EXPECT_EQ(GetDesignLibrary().GetCount(), s.count);
    }
}

TEST_F(DesignLibraryScanTest, NothingIsScannedOutsideTheWatchsLife)
{
    WriteTemplate(Path("t/one.hgt"), DesignGroup, "One");
    StopDesignsFolderWatch();
    const std::int64_t before = GetDesignsRescanCount();
    SetDesignsFolder(Path("t"));
    // Even a full rescan is refused while the watch is stopped: it returns false and leaves the
    // counter alone.
    EXPECT_FALSE(RescanDesignLibrary(true));
    EXPECT_EQ(GetDesignsRescanCount(), before);
    EXPECT_TRUE(GetDesignLibrary().IsEmpty());

    // The stored sources are scanned by the next rescan after the start.
    StartDesignsFolderWatch();
    // An incremental rescan is enough, since SetDesignsFolder stored the folder while the watch
    // was stopped and the library has not taken it in yet.
    EXPECT_TRUE(RescanDesignLibrary(false));
    EXPECT_EQ(Catalogue(), (std::vector<std::string>{"one:One:"}));
    StopDesignsFolderWatch();
    EXPECT_TRUE(GetDesignLibrary().IsEmpty());
}

TEST_F(DesignLibraryScanTest, QueuedNoticesEndInOneRescan)
{
    WriteTemplate(Path("t/one.hgt"), DesignGroup, "One");
    SetDesignsFolder(Path("t"));
    // Written after the scan, so two.hgt can enter the catalogue only through the notices posted
    // below.
    WriteTemplate(Path("t/two.hgt"), DesignGroup, "Two");
    NoticeReceiver receiver;
    SetDesignsFolderNoticeReceiver(&receiver);
    const std::int64_t before = GetDesignsRescanCount();
    m_Events.m_Changes = 0;
    for (int i = 0; i < 3; ++i)
        PostDesignsFolderChanged();
    // Sends the waiting notices of this type to this receiver at once, without an event loop.
    // Three posts give one rescan and one event.
    QCoreApplication::sendPostedEvents(&receiver, DesignsFolderChangedEvent);
    EXPECT_EQ(GetDesignsRescanCount(), before + 1);
    EXPECT_EQ(m_Events.m_Changes, 1);
    EXPECT_EQ(Catalogue(), (std::vector<std::string>{"one:One:", "two:Two:"}));

    // Without a receiver nothing is posted; a new receiver drops what the
    // former one still had waiting.
    PostDesignsFolderChanged();
    NoticeReceiver other;
    SetDesignsFolderNoticeReceiver(&other);
    // The notice posted for the former receiver is gone, so the counter stays at before + 1.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(GetDesignsRescanCount(), before + 1);
    ForgetDesignsFolderNoticeReceiver(&receiver); // not the current one
    PostDesignsFolderChanged();
    QCoreApplication::sendPostedEvents();
    // The post reached other, which shows that forgetting a receiver that is not current leaves
    // the current one in place.
    EXPECT_EQ(GetDesignsRescanCount(), before + 2);
    // Has to happen before other goes out of scope, or later notices would be posted to a
    // destroyed object. The post that follows adds no rescan.
    ForgetDesignsFolderNoticeReceiver(&other);
    PostDesignsFolderChanged();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(GetDesignsRescanCount(), before + 2);
}

TEST_F(DesignLibraryScanTest, AJobBringsItsOwnTemplatesFolder)
{
    testsupport::JobOptionsScope options(m_Dir.path());
    WriteTemplate(Path("shared/common.hgt"), DesignGroup, "Common");
    // The folder stands beside job.hvj and is named after it: "job" without the extension, then
    // "#templates".
    WriteTemplate(Path("job#templates/own.hgt"), DesignGroup, "Own");
    GetSearchPaths().designs.m_Folders = SharedStringVector({Path("shared")});
    CTheDocument doc;
    ASSERT_TRUE(doc.NewJob());
    // The new job has no file yet and so no folder of its own; the search path's templates are all
    // there is.
    EXPECT_EQ(Catalogue(), (std::vector<std::string>{"common:Common:"}));
    {
        // Answers the file dialog of SaveJobAs with a path, so that no window waits for a user.
        // The block ends the hook before the job is closed and reopened.
        ui::ModalHook hook([&](const ui::ModalQuestion&) {
            return ui::ModalAnswer{1, {Path("job.hvj")}};
        });
        ASSERT_TRUE(doc.SaveJobAs());
    }
    ASSERT_TRUE(doc.CloseJob());
    ASSERT_TRUE(doc.OpenJob(Path("job.hvj"), false));
    EXPECT_EQ(Catalogue(), (std::vector<std::string>{"common:Common:", "own:Own:"}));
    ASSERT_TRUE(doc.CloseJob());
}

TEST_F(DesignLibraryScanTest, UnreadableTemplatesAreKeptForTheWindowsToName)
{
    WriteTemplate(Path("templates/good.hgt"), DesignGroup, "Good");
    fs::create_directories(Path("templates/sub"));
    // The extension counts in any case: Broken.HGT is taken for a template and reported as
    // unreadable, while notes.txt is passed over in silence.
    testsupport::WriteFileBytes(Path("templates/sub/Broken.HGT"), "damaged");
    testsupport::WriteFileBytes(Path("templates/notes.txt"), "not meant as a template");
    SetDesignsFolder(Path("templates"));
    EXPECT_EQ(Catalogue(), std::vector<std::string>{"good:Good:"});
    EXPECT_EQ(GetUnreadableDesignFiles(),
              std::vector<std::string>{AppendBackslash(Path("templates/sub")) + "Broken.HGT"});
    // Mended, it is read by the next rescan and no longer named.
    fs::remove(Path("templates/sub/Broken.HGT"));
    WriteTemplate(Path("templates/sub/Broken.hgt"), DesignGroup, "Mended");
    RescanDesignLibrary(false);
    EXPECT_TRUE(GetUnreadableDesignFiles().empty());
    SetDesignsFolder({});
}

TEST_F(DesignLibraryScanTest, TheTemplateFileDialogStartsInTheFirstDesignsFolder)
{
    fs::create_directories(Path("designs"));
    // The first entry does not exist and must be skipped, not returned.
    GetSearchPaths().designs.m_Folders = SharedStringVector({Path("missing"), Path("designs")});
    // No templates folder: the first of the list that exists.
    SetDesignsFolder({});
    EXPECT_EQ(GetFirstDesignsFolder(), Path("designs"));
    // Drops the folder kept from earlier template dialogs, so the start folder comes from the
    // sources set here.
    ForgetTemplateFileFolder();
    DesignPtr design(CreateNewDesign(DesignGroup));
    ASSERT_TRUE(design);
    // Cancels the dialog, so SaveAs returns false and writes nothing; the hook still records the
    // dialog and its start folder.
    ui::ModalHook hook([](const ui::ModalQuestion&) { return ui::ModalAnswer{IDCANCEL, {}}; });
    EXPECT_FALSE(design->SaveAs());
    // An ASSERT, because the next line reads element 0.
    ASSERT_EQ(hook.FileDialogs().size(), 1u);
    EXPECT_EQ(hook.FileDialogs()[0].initialFolder, Path("designs"));
    // The templates folder comes first.
    fs::create_directories(Path("templates"));
    SetDesignsFolder(Path("templates"));
    EXPECT_EQ(GetFirstDesignsFolder(), Path("templates"));
    SetDesignsFolder({});
}
