// The document keeps no way to link two groups to one folder; the tests
// reach its collections as the document's own tests do.
#include "../../document/DocumentTestSupport.h"
#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/groups/GroupNamesExportSettings.h"
#include "Velmor/groups/ui/ExportGroupNamesDlg.h"
#include "Velmor/groups/ui/GroupNamesCommands.h"
#include "Velmor/shell/AppOptions.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"
#include "Velmor/render/TextMerge.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

// The file is opened without text mode, so each \r\n the export writes is compared byte for byte.
// A file that cannot be opened gives "<missing>", which a test can tell apart from an empty file.
std::string ReadAll(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().toStdString();
}

class GroupNamesExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Doc.NewJob());
        // The settings are shared by the whole process, so an extra list or a path kept by an
        // earlier test would otherwise show up in this one's output.
        GetGroupNamesExportSettings() = {};
    }
    void TearDown() override { m_Doc.CloseJob(); }

    // Adds a top-level folder and returns its id, which counts up within a test: "{F1}", "{F2}"
    // and so on.
    std::string Folder(const std::string& name)
    {
        FolderRecord record;
        record.id = "{F" + std::to_string(++m_Folders) + "}";
        record.name = name;
        m_Doc.Subjects().AddFolder(record, "");
        return record.id;
    }
    // Stores the group first and then links it to the folder. Calling it twice with one folder and
    // two ids gives a folder with two groups.
    void AddGroup(const std::string& folder, const std::string& id, const GroupNames& names)
    {
        Group group;
        group.names = names;
        CTheDocumentTestAccess job(m_Doc);
        job.Groups().SetGroup(id, group);
        job.FolderGroupLinks().Link(id, folder);
    }
    // The row is appended before its entries because they are added to row index 0. A default
    // GroupNameEntry among them stands for an empty position.
    static GroupNames OneRow(const std::string& caption, std::vector<GroupNameEntry> entries)
    {
        GroupNames names;
        names.AppendRow(GroupNameRow{caption, 0, {}});
        for (const auto& e : entries)
            names.AppendEntry(0, e);
        return names;
    }

    // The options scope is built from the path of m_Dir, so m_Dir has to stay declared before it.
    testsupport::TempDir m_Dir;
    testsupport::JobOptionsScope m_Options{m_Dir.path()};
    CTheDocument m_Doc;
    int m_Folders = 0;
};

// Ticks "All" in the export dialog when it opens and ends it with OK.
void ExportEveryFolderWhenAsked()
{
    // The timer fires only once an event loop runs, which is the dialog's own. So this is called
    // before the command that opens the dialog, and again for each further dialog.
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<CExportGroupNamesDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->ItemOfFolder("")->setCheckState(0, Qt::Checked);
        dialog->accept();
    });
}

GroupNameEntry Text(const std::string& text)
{
    GroupNameEntry e;
    e.kind = GroupNameEntry::Text;
    e.text = text;
    return e;
}

// Checks the whole text of an export: which folders get a section, the order of the sections, and
// how empty positions, empty rows and extra items are written.
TEST_F(GroupNamesExport, SectionsInNameOrderWithRowsAndExtraItems)
{
    const std::string b = Folder("b");
    const std::string upper = Folder("A");
    const std::string lower = Folder("a");
    const std::string two = Folder("Two groups");
    const std::string none = Folder("No group");
    AddGroup(b, "{g1}", OneRow("Front", {Text("Ann"), GroupNameEntry{}, Text("Bob")}));
    GroupNames rows = OneRow("Back", {Text("Zoë")});
    rows.AppendRow(GroupNameRow{"Empty", 0, {}});
    AddGroup(upper, "{g2}", rows);
    // A group without any rows still gets its section, holding just the extra items.
    AddGroup(lower, "{g3}", GroupNames{});
    AddGroup(two, "{g4}", GroupNames{});
    AddGroup(two, "{g5}", GroupNames{});
    // A subject that no longer exists gives an empty text.
    GroupNameEntry gone;
    gone.kind = GroupNameEntry::Subject;
    gone.subject = CObjectID("{none}");
    EXPECT_EQ(GetGroupNameEntryText(m_Doc, gone), "");

    // The items are separated by tabs. The empty one between the two tabs writes no line, and
    // "@Unknown" comes out as "Unknown" with no value after it.
    GetGroupNamesExportSettings().extra = "@Unknown\t\tPlain";
    const std::string path = m_Dir.file("names.txt");
    ui::ModalHook hook{};
    // The folders are passed out of name order and come out as a, A, b. The folder with no group
    // and the one with two are left out without a message.
    ASSERT_TRUE(ExportGroupNames(m_Doc, {b, lower, none, two, upper}, path));
    EXPECT_TRUE(hook.Questions().empty());
    const std::string extra = "Unknown\t\r\nPlain\t\r\n";
    // A section is its heading, a blank line, the rows, the extra items and two blank lines. The
    // empty position between Ann and Bob keeps its place as ", ,".
    EXPECT_EQ(ReadAll(path), "[Group a]\r\n\r\n" + extra + "\r\n\r\n" +
                                 "[Group A]\r\n\r\nBack\tZo\xC3\xAB\r\nEmpty\t\r\n" + extra +
                                 "\r\n\r\n" + "[Group b]\r\n\r\nFront\tAnn, , Bob\r\n" + extra +
                                 "\r\n\r\n");
}

TEST_F(GroupNamesExport, CommandAsksForTheFileAndReportsOneItCannotCreate)
{
    const std::string folder = Folder("Class 1");
    AddGroup(folder, "{g1}", OneRow("Row 1", {Text("Ann")}));
    struct PrePrint : EventSink
    {
        int count = 0;
        std::int32_t OnEvent(EventSource*, const Event& e) override
        {
            // Adds 1 for a PrePrintEvent and 0 for other events. The count of 2 below shows that
            // the event is fired in the failed run as well as in the good one.
            count += dynamic_cast<const PrePrintEvent*>(&e) != nullptr;
            return 0;
        }
    } sink;
    m_Doc.Advise(&sink);
    // The first path lies in a folder that does not exist, so the file cannot be created; the
    // second can be written.
    std::vector<std::string> answers{m_Dir.file("none/x.txt"), m_Dir.file("out.txt")};
    std::size_t next = 0;
    ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
        if (std::holds_alternative<ui::FileDialogQuestion>(q))
            return ui::ModalAnswer{IDOK, {answers.at(next++)}};
        return ui::ModalAnswer{IDOK, {}};
    });
    ExportEveryFolderWhenAsked();
    OnExportGroupNames(m_Doc);
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    // rfind from position 0 tests only the beginning, as the text after it depends on the system's
    // error.
    EXPECT_EQ(hook.MessageBoxes()[0].text.rfind("Cannot create file. Error: ", 0), 0u);
    ExportEveryFolderWhenAsked();
    OnExportGroupNames(m_Doc);
    EXPECT_EQ(sink.count, 2);
    EXPECT_EQ(ReadAll(m_Dir.file("out.txt")), "[Group Class 1]\r\n\r\nRow 1\tAnn\r\n\r\n\r\n");
    ASSERT_EQ(hook.FileDialogs().size(), 2u);
    EXPECT_EQ(hook.FileDialogs()[1].title, "Text file to export details");
    EXPECT_EQ(hook.FileDialogs()[1].filter, "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||");
    // The second file dialog starts in the folder chosen the first time, although that export
    // failed.
    EXPECT_EQ(hook.FileDialogs()[1].initialFolder, m_Dir.path() + "/none/");
    EXPECT_EQ(GetGroupNamesExportSettings().path, m_Dir.path() + "/");
    // The sink is local to this test, while m_Doc lives on and closes its job in TearDown.
    m_Doc.Unadvise(&sink);
}

// An export over an old file replaces it only when whole: a disk that fills
// part way keeps the old file and the failure is reported in words with the
// file.
TEST_F(GroupNamesExport, AFailedExportKeepsTheOldFile)
{
    const std::string folder = Folder("Class 1");
    AddGroup(folder, "{g1}", OneRow("Row 1", {Text(std::string(3000, 'n'))}));
    const std::string path = m_Dir.file("names.txt");
    std::ofstream(path, std::ios::binary) << "old";
    ui::ModalHook hook{};
    // The name of 3000 letters cannot fit in 1000 bytes. The result is 1 for the expected message,
    // 2 for another text, and 0 if the export succeeded or did not show exactly one message.
    const int failed = testsupport::RunWithFileSizeLimit(1000, [&] {
        if (ExportGroupNames(m_Doc, {folder}, path) || hook.MessageBoxes().size() != 1)
            return 0;
        return hook.MessageBoxes()[0].text.ends_with(
                   ": There is no space left on the disk.\nFile: " + path)
                   ? 1
                   : 2;
    });
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(ReadAll(path), "old");
    ASSERT_TRUE(ExportGroupNames(m_Doc, {folder}, path));
    // 17 bytes of heading line, 2 of blank line, 6 for "Row 1" and its tab, 3000 letters, 2 for
    // the line end and 4 for the two blank lines make 3031.
    EXPECT_EQ(ReadAll(path).size(), 3031u);

    // A file the user may write in a folder the user may not (as an
    // ordinary user): the export, written beside it, is refused by the
    // folder.
    ::chmod(path.c_str(), 0666);
    ::chmod(m_Dir.path().c_str(), 0755);
    // Here 0 is the good result, unlike above. Messages are counted from the number already shown,
    // since the hook still holds earlier ones.
    const int refused = testsupport::RunAsOrdinaryUser([&] {
        const std::size_t before = hook.MessageBoxes().size();
        if (ExportGroupNames(m_Doc, {folder}, path) || hook.MessageBoxes().size() != before + 1)
            return 1;
        return hook.MessageBoxes().back().text.ends_with(
                   ": The folder of the file may not be written.\nFile: " + path)
                   ? 0
                   : 2;
    });
    // Where the helper has no ordinary user to run as, this part is not checked.
    if (refused != testsupport::kNoOrdinaryUser)
        EXPECT_EQ(refused, 0);
}

TEST_F(GroupNamesExport, TheDialogTicksFoldersAndKeepsTheExtraItems)
{
    const std::string school = Folder("School");
    FolderRecord record;
    // The id is set by hand because Folder() makes only top-level folders, and this one goes below
    // the school.
    record.id = "{F9}";
    record.name = "Class 1";
    m_Doc.Subjects().AddFolder(record, school);
    const std::string pupils = record.id;
    AddGroup(pupils, "{g1}", OneRow("Row 1", {Text("Ann")}));
    GetGroupNamesExportSettings().extra = "Teacher\tRoom\tYear";
    {
        CExportGroupNamesDlg dialog(&m_Doc);
        // The setting keeps the items separated by tabs, while the dialog shows one on each line.
        EXPECT_EQ(dialog.GetExtra().toPlainText(), "Teacher\nRoom\nYear");
        EXPECT_FALSE(dialog.GetOk().isEnabled());
        // "All" ticks every folder; clearing it again clears only itself.
        dialog.ItemOfFolder("")->setCheckState(0, Qt::Checked);
        EXPECT_EQ(dialog.GetCheckedGroups(), (std::vector<std::string>{school, pupils}));
        dialog.ItemOfFolder("")->setCheckState(0, Qt::Unchecked);
        EXPECT_EQ(dialog.GetCheckedGroups(), (std::vector<std::string>{school, pupils}));
        EXPECT_TRUE(dialog.GetOk().isEnabled());
        // Clearing a folder leaves the folders below it ticked.
        dialog.ItemOfFolder(school)->setCheckState(0, Qt::Unchecked);
        EXPECT_EQ(dialog.GetCheckedGroups(), std::vector<std::string>{pupils});
        dialog.ItemOfFolder(pupils)->setCheckState(0, Qt::Unchecked);
        EXPECT_FALSE(dialog.GetOk().isEnabled());
        dialog.GetExtra().setPlainText("A\nB\nC");
        // Cancelling drops the edited items, so the setting still holds the old list after the
        // block.
        dialog.reject();
    }
    EXPECT_EQ(GetGroupNamesExportSettings().extra, "Teacher\tRoom\tYear");
    CExportGroupNamesDlg dialog(&m_Doc);
    dialog.GetExtra().setPlainText("A\nB\nC");
    // Accepting writes the lines back joined by tabs, even with no folder ticked.
    dialog.accept();
    EXPECT_EQ(GetGroupNamesExportSettings().extra, "A\tB\tC");
}

} // namespace
