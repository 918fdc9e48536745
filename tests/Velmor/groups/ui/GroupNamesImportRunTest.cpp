// Importing rows and positions of names into the class of 30 pupils: the
// same file in each text form places the same pupils, lines that fail their
// checks are skipped, rows are counted from the last one, a class without a
// group gets one, a file that cannot be read is reported, and so is an import
// without a field to match on, which the set-up dialog shows at its size.
#include "Velmor/groups/ui/GroupNamesCommands.h"

#include "GroupPageFixture.h"
#include "SeparatedFiles.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/controls/MenuListCtrl.h"
#include "Velmor/groups/GroupNamesImport.h"
#include "Velmor/groups/ui/GroupNamesImportSetupDlg.h"
#include "Velmor/subjects/DetailsImport.h"
#include "platform/ui/ModalQuestion.h"
#include "Velmor/document/JobSubjects.h"

#include <QLineEdit>
#include <QStringEncoder>
#include <QTest>

#include <QApplication>
#include <QClipboard>
#include <gtest/gtest.h>

#include <fstream>

using namespace grouppagetest;

namespace {

class GroupNamesImportRun : public GroupPageJob
{
protected:
    void SetUp() override
    {
        GroupPageJob::SetUp();
        DetailValues values;
        values.SetValue("N", Variant("Zoë"));
        values.SetValue("L", Variant("Ñúñez"));
        m_Accented = m_Doc.Subjects().NewSubject(m_Class, "Zoë Ñúñez", values);
        m_Class4 = m_Doc.Subjects().NewFolder(m_School, "Class 4A", {});
        values.SetValue("N", Variant("Ola"));
        values.SetValue("L", Variant("Ortmann"));
        m_Other = m_Doc.Subjects().NewSubject(m_Class4, "Ola Ortmann", values);

        m_Saved = GetGroupNamesImportSettings();
        GroupNamesImportSettings& s = GetGroupNamesImportSettings();
        s = GroupNamesImportSettings();
        s.fileType = 1;
        s.delimiter = ',';
        s.skipFirstLine = true;
        s.formGroup = 2;
        s.item.number = 1;
        s.row.number = 2;
        s.position.number = 3;
        s.uniqueField = "LASTNAME"; // the field's name without regard to case
        m_Doc.Advise(&m_Events);
    }
    void TearDown() override
    {
        m_Doc.Unadvise(&m_Events);
        GetGroupNamesImportSettings() = m_Saved;
        GroupPageJob::TearDown();
    }

    std::string Entry(const GroupNameEntry& e) const
    {
        if (e.kind != GroupNameEntry::Subject)
            return "-";
        if (e.subject.Text() == m_Accented)
            return "Z";
        if (e.subject.Text() == m_Other)
            return "O";
        for (std::size_t i = 0; i < m_Pupils.size(); ++i)
            if (m_Pupils[i] == e.subject.Text())
                return std::to_string(i);
        return "?";
    }
    std::vector<std::string> Rows(const std::string& group) const
    {
        const GroupNames names = m_Doc.GetGroup(group).names;
        std::vector<std::string> rows;
        for (std::int32_t r = 0; r < names.GetRowCount(); ++r) {
            std::string text = names.GetRowCaption(r);
            for (std::int32_t p = 0; p < names.GetEntryCount(r); ++p)
                text += " " + Entry(names.GetEntry(r, p));
            rows.push_back(text);
        }
        return rows;
    }

    struct Events : EventSink
    {
        int begins = 0, ends = 0;
        std::int32_t OnEvent(EventSource*, const Event& e) override
        {
            begins += dynamic_cast<const GroupNameMultipleBeginEvent*>(&e) != nullptr;
            ends += dynamic_cast<const GroupNameMultipleEndEvent*>(&e) != nullptr;
            return 0;
        }
    } m_Events;
    GroupNamesImportSettings m_Saved;
    std::string m_Accented, m_Class4, m_Other;
};

// The heading, a pupil with accents, a row beyond the last, damaged lines,
// a key in the wrong case, a pupil of a class without a group.
const char16_t kFile[] = u"Lastname,Row,Position\r\n"
                         u"\u00d1\u00fa\u00f1ez,1,11\r\n"
                         u"Quill,4,1\n"
                         u"Ortiz,100,1\n"
                         u"Ortiz,1,0\n"
                         u"quill,1,1\n"
                         u"no fields at all\n"
                         u"\n"
                         u"Moss,2,5 \t \n"
                         u"Ortmann,2,3\n";

TEST_F(GroupNamesImportRun, EveryTextFormPlacesTheSamePupils)
{
    const QString text = QString::fromUtf16(kFile);
    const struct
    {
        const char* name;
        QByteArray bytes;
    } forms[] = {
        {"UTF-8", text.toUtf8()},
        {"UTF-16 with its mark",
         QByteArray("\xFF\xFE", 2) +
             QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)},
        {"Windows-1252", text.toLatin1()}, // the accents are the same bytes in both
    };
    const GroupNames start = m_Doc.GetGroup(m_Group).names;
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        m_Doc.SetGroupNames(m_Group, start);
        if (const std::string made = m_Doc.Subjects().GetFolderGroup(m_Class4); !made.empty())
            m_Doc.RemoveGroup(made);
        m_Events.begins = m_Events.ends = 0;
        const std::string path = m_Dir.file("names.txt");
        std::ofstream(path, std::ios::binary).write(form.bytes.constData(), form.bytes.size());
        ui::ModalHook hook{};
        ASSERT_TRUE(ImportGroupNamesFile(m_Doc, path));
        // The row beyond the last is named at the end of the run.
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_NE(hook.MessageBoxes()[0].text.find("1 line of " + path + " could not be read"),
                  std::string::npos)
            << hook.MessageBoxes()[0].text;
        EXPECT_NE(hook.MessageBoxes()[0].text.find("\nLine 4: Ortiz,100,1"), std::string::npos);
        EXPECT_EQ(Rows(m_Group), (std::vector<std::string>{
                                     "Row 4 0",
                                     "Back row: 0 1 2 3 4 5 6 7 8 9",
                                     "Middle row: 10 11 12 13 3 15 16 17 18 19",
                                     "Front row: 20 21 22 23 24 25 26 27 28 29 Z",
                                 }));
        // Quill now stands twice: the import places what the file says.
        // A class without a group gets one.
        const std::string group4 = m_Doc.Subjects().GetFolderGroup(m_Class4);
        ASSERT_FALSE(group4.empty());
        EXPECT_EQ(Rows(group4), (std::vector<std::string>{"Row 2 - - O", "Row 1"}));
        EXPECT_EQ(m_Events.begins, 1);
        EXPECT_EQ(m_Events.ends, 1);
    }
}

// A row or a position that does not read whole as a whole number in range
// places nothing, and the end of the run names every such line with its
// number and text in one message; the lines around them are placed.
TEST_F(GroupNamesImportRun, LinesWhoseRowOrPositionDoesNotReadAreNamedInOneMessage)
{
    const std::string path = m_Dir.file("names.txt");
    std::ofstream(path) << "Lastname,Row,Position\nQuill,12abc,1\nMoss,1-2,1\nOrtiz,2.5,1\n"
                           "Quill,1,11\nMoss,1,+12\n";
    ui::ModalHook hook{};
    ASSERT_TRUE(ImportGroupNamesFile(m_Doc, path));
    EXPECT_EQ(Rows(m_Group).back(), "Front row: 20 21 22 23 24 25 26 27 28 29 0");
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_EQ(hook.MessageBoxes()[0].text,
              "The row or position of 4 lines of " + path +
                  " could not be read (a row is a whole number from 1 to 99, a position one "
                  "from 1 to 9999): those lines have placed no name.\nLine 2: Quill,12abc,1\n"
                  "Line 3: Moss,1-2,1\nLine 4: Ortiz,2.5,1\nLine 6: Moss,1,+12");
}

// A file whose fields are parted by another common separator than the one
// set up places nothing and says which separator it seems to use; a file of
// one line is told as one.
TEST_F(GroupNamesImportRun, AFileOfAnotherSeparatorPlacesNothingAndSaysSo)
{
    const std::string path = m_Dir.file("names.txt");
    for (const auto& [text, lines] :
         {std::pair{"Lastname;Row;Position\nQuill;1;11\nMoss;1;12\n",
                    "most lines of the file are parted into the 3 fields the set-up reads by "
                    "a semicolon (;) rather than by it"},
          std::pair{"Lastname;Row;Position\nQuill;1;11\n",
                    "the line of the file is parted into the 3 fields the set-up reads by a "
                    "semicolon (;) rather than by it"}}) {
        SCOPED_TRACE(text);
        std::ofstream(path) << text;
        const auto before = Rows(m_Group);
        ui::ModalHook hook{};
        EXPECT_FALSE(ImportGroupNamesFile(m_Doc, path));
        EXPECT_EQ(Rows(m_Group), before);
        EXPECT_EQ(m_Events.begins, 0);
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text,
                  "No names were placed from " + path +
                      ": the import is set up for fields parted by a comma (,), but " + lines +
                      ". The file seems to be parted by a "
                      "semicolon (;): press Setup in the file dialog and choose it.");
    }
}

// A TAB file whose last field is empty is read as set up; a line that another
// separator parts, in a run that goes on, places nothing and is named at the
// end.
TEST_F(GroupNamesImportRun, LinesPartedByAnotherSeparatorAreSkippedAndNamed)
{
    GroupNamesImportSettings& s = GetGroupNamesImportSettings();
    s.delimitedTab = true;
    s.formGroup = 1;
    s.rowAndPosition.number = 2;
    const std::string tabs = m_Dir.file("tabs.txt");
    std::ofstream(tabs) << "Lastname\tPlace\nQuill, Q\t\nMoss, M\t\n";
    const auto before = Rows(m_Group);
    {
        ui::ModalHook hook{};
        EXPECT_TRUE(ImportGroupNamesFile(m_Doc, tabs));
        EXPECT_TRUE(hook.MessageBoxes().empty());
        EXPECT_EQ(Rows(m_Group), before);
    }

    s.delimitedTab = false;
    s.formGroup = 2;
    const std::string path = m_Dir.file("names.txt");
    std::ofstream(path) << "Lastname,Row,Position\nQuill,1,11\nMoss;1;12\nOrtiz,2,11\n";
    ui::ModalHook hook{};
    ASSERT_TRUE(ImportGroupNamesFile(m_Doc, path));
    EXPECT_EQ(Rows(m_Group).back(), "Front row: 20 21 22 23 24 25 26 27 28 29 0");
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_EQ(hook.MessageBoxes()[0].text,
              "1 line of " + path +
                  " is parted by another separator than a comma (,), which the import is set "
                  "up for, and was skipped:\nLine 3: Moss;1;12");
}

// Good and bad files through the import, as through the class list's: a good
// one is read whole, one that another separator parts is refused naming it,
// the few lines another one parts are skipped and named.
TEST_F(GroupNamesImportRun, EachLineIsPartedByTheSeparatorThatReadsIt)
{
    GroupNamesImportSettings& s = GetGroupNamesImportSettings();
    s.skipFirstLine = false;
    s.formGroup = 1;
    const std::string path = m_Dir.file("separated.txt");
    for (const testsupport::SeparatedFile& file : testsupport::SeparatedFiles()) {
        SCOPED_TRACE(file.name);
        s.delimitedTab = file.setUp == "\t";
        s.delimiter = s.delimitedTab ? ',' : file.setUp.front();
        s.rowAndPosition.number = file.columns;
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            for (const std::string& line : file.lines)
                out << line << "\n";
        }
        ui::ModalHook hook{};
        const std::string refusedFor = testsupport::SeparatorOfFile(file);
        EXPECT_EQ(ImportGroupNamesFile(m_Doc, path), refusedFor.empty());
        std::vector<NumberedLine> skipped;
        for (std::size_t i = 0; i < file.parting.size(); ++i)
            if (!file.parting[i].empty())
                skipped.push_back({std::int64_t(i + 1), file.lines[i]});
        if (!refusedFor.empty()) {
            ASSERT_EQ(hook.MessageBoxes().size(), 1u);
            EXPECT_NE(hook.MessageBoxes()[0].text.find("The file seems to be parted by " +
                                                       SeparatorName(refusedFor) + ":"),
                      std::string::npos)
                << hook.MessageBoxes()[0].text;
        } else if (skipped.empty()) {
            EXPECT_TRUE(hook.MessageBoxes().empty());
        } else {
            ASSERT_EQ(hook.MessageBoxes().size(), 1u);
            EXPECT_EQ(hook.MessageBoxes()[0].text,
                      OtherSeparatorLinesText(skipped, path, file.setUp));
        }
    }
}

TEST_F(GroupNamesImportRun, NothingPlacesWithoutAFormat)
{
    const std::string path = m_Dir.file("names.txt");
    std::ofstream(path) << "x\nQuill,1,1\n";
    const auto before = Rows(m_Group);
    GetGroupNamesImportSettings().formGroup = 0;
    ui::ModalHook hook{};
    ASSERT_TRUE(ImportGroupNamesFile(m_Doc, path));
    EXPECT_EQ(Rows(m_Group), before);
    EXPECT_TRUE(hook.MessageBoxes().empty());
    EXPECT_EQ(m_Events.begins, 1);
    EXPECT_EQ(m_Events.ends, 1);
}

// Without a subject field of the job to match on, no line could find its
// pupil: the import says so, as the subjects import does without columns,
// and does not start.
TEST_F(GroupNamesImportRun, WithoutAFieldToMatchOnTheImportSaysSo)
{
    const std::string path = m_Dir.file("names.txt");
    std::ofstream(path) << "x\nQuill,1,1\n";
    const auto before = Rows(m_Group);
    for (const char* field : {"", "No such field"}) {
        SCOPED_TRACE(field);
        GetGroupNamesImportSettings().uniqueField = field;
        ui::ModalHook hook{};
        EXPECT_FALSE(ImportGroupNamesFile(m_Doc, path));
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text,
                  "No names were placed: no subject field to match on is set up.\nPress Setup "
                  "in the file dialog and choose the subject field to match on.");
    }
    EXPECT_EQ(Rows(m_Group), before);
    EXPECT_EQ(m_Events.begins, 0);
}

// At the dialog's normal size the field to match on is as high as the
// number edits above it, and shows the remembered field.
TEST_F(GroupNamesImportRun, TheSetUpShowsTheFieldToMatchOn)
{
    CGroupNamesImportSetupDlg dialog(&m_Doc);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const CMenuListCtrl& unique = dialog.GetUniqueField();
    const QLineEdit& number = dialog.GetNumber(CGroupNamesImportSetupDlg::SubjectRow, 2);
    EXPECT_GE(unique.height(), number.height());
    EXPECT_GE(unique.width(), number.width());
    EXPECT_EQ(unique.GetItemText(unique.GetSelectedKey()), "Lastname");
}

// The positions and field numbers of the set-up take whole numbers only, as
// typed or pasted: "12abc" would otherwise be read as 12.
TEST_F(GroupNamesImportRun, TheSetUpNumbersTakeWholeNumbersOnly)
{
    CGroupNamesImportSetupDlg dialog(&m_Doc);
    QLineEdit& number = dialog.GetNumber(CGroupNamesImportSetupDlg::SubjectRow, 2);
    number.clear();
    for (const char* pasted : {"12abc", "1-2", "n/a"}) {
        SCOPED_TRACE(pasted);
        QApplication::clipboard()->setText(QString::fromLatin1(pasted));
        number.paste();
        EXPECT_EQ(number.text(), "");
    }
    QTest::keyClicks(&number, "3x");
    EXPECT_EQ(number.text(), "3");
}

TEST_F(GroupNamesImportRun, AFileThatCannotBeOpenedIsReported)
{
    ui::ModalHook hook{};
    EXPECT_FALSE(ImportGroupNamesFile(m_Doc, m_Dir.file("missing.txt")));
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_EQ(hook.MessageBoxes()[0].text.rfind("Cannot open file. Error: ", 0), 0u);
    // It names the file.
    EXPECT_NE(hook.MessageBoxes()[0].text.find("\nFile: " + m_Dir.file("missing.txt")),
              std::string::npos)
        << hook.MessageBoxes()[0].text;
    EXPECT_EQ(m_Events.begins, 0);
}

TEST_F(GroupNamesImportRun, ALongLineKeepsItsFirstPartOnly)
{
    // The key of a 5000-character line is read; what follows the first 4096
    // characters is not a line of its own.
    const std::string path = m_Dir.file("names.txt");
    std::ofstream(path) << "heading\n"
                        << "Quill,1,12," << std::string(4096 - 11, 'x') << "Moss,1,13\n"
                        << "Ortiz,1,14\n";
    ASSERT_TRUE(ImportGroupNamesFile(m_Doc, path));
    EXPECT_EQ(Rows(m_Group).back(), "Front row: 20 21 22 23 24 25 26 27 28 29 - 0 - 1");
}

} // namespace
