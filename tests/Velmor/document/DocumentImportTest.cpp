/*
 * Runs class list text files through the import into a fresh job and checks the subjects, folders,
 * groups, events and message boxes that come out. Each test writes its bytes to a temporary file,
 * adjusts the settings behind GetDetailsImportSettings, and calls either ImportTextFile with a
 * path or AskAndImportTextFile, which asks for the path and reports a summary. Those settings are
 * shared state outside the job, so they outlive CloseJob and NewJob and have to be put back
 * between cases. A ModalHook stands in for the user: it answers the questions and records them for
 * the checks. Most expected texts are written out in full, so a change of wording in the import
 * shows up here.
 */
#include "ClassListImport.h"
#include "SeparatedFiles.h"
#include "InLocale.h"
#include "LocaleFormat.h"
#include "DocumentEventLog.h"
#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/document/SubjectsTextImport.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/subjects/DetailsImport.h"
#include "Velmor/subjects/DetailsImportSettings.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"
#include "Velmor/render/TextMerge.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/stat.h>

namespace {

// Holds an open job and a temporary directory for each test. The helpers turn the job's contents
// into plain strings, so that a test can compare a whole import with one literal list.
class DocumentImport : public ::testing::Test
{
protected:
    // Also called by tests in the middle of a loop. It starts another job and puts the class list
    // settings back, in which columns 1 to 4 are last name, first name, ID and folder, parted by
    // commas. Anything a test adds to the job or changes in the settings therefore has to come
    // after this call.
    void SetUp() override
    {
        ASSERT_TRUE(m_Doc.NewJob());
        testsupport::UseClassListImportSettings();
    }
    // The settings do not belong to m_Doc, so closing the job leaves them changed. Without the
    // reset the next test to use them would start from this one's columns.
    void TearDown() override
    {
        m_Doc.CloseJob();
        GetDetailsImportSettings() = {};
    }

    // Stores the bytes unchanged under a new name at each call (in1.txt, in2.txt and so on). The
    // file is opened without QIODevice::Text, so line ends and Windows-1252 bytes reach the import
    // as the test spells them. The QFile closes on return, which flushes the data before the
    // import opens the path.
    std::string Write(const std::string& bytes)
    {
        const std::string path = m_Dir.file("in" + std::to_string(++m_Files) + ".txt");
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }
    // Gives "" for every value that is not a string, so an empty field, a date and a number look
    // alike here. Tests of date and whole-number fields read the Variant themselves for that
    // reason.
    std::string Field(const std::string& subject, const std::string& name)
    {
        const std::string& id = m_Doc.Subjects().GetSubjectFields().GetIdByName(name);
        const Variant& value = m_Doc.Subjects().GetSubjectValue(subject, id);
        return value.vt() == VT_BSTR ? value.bstrVal().ToUtf8() : "";
    }
    // Each subject as "last first id [label] @folder...", sorted.
    std::vector<std::string> Subjects()
    {
        std::vector<std::string> out;
        const SharedStringVector all = m_Doc.Subjects().GetAllSubjects();
        const SharedStringVector folders = m_Doc.Subjects().GetAllFolders();
        for (std::size_t i = 0; i < all.GetCount(); ++i) {
            const std::string s = all.GetAt(i);
            std::string text = Field(s, "Lastname") + " " + Field(s, "Firstname") + " " +
                               Field(s, "ID") + " [" + m_Doc.Subjects().GetSubjectLabel(s) + "]";
            // A "!" after the folder name marks a subject without a home folder. The question is
            // put to the subject and not to the folder, so either all of its folders carry the
            // mark or none does.
            for (std::size_t j = 0; j < folders.GetCount(); ++j)
                if (m_Doc.Subjects().IsSubjectInFolder(s, folders.GetAt(j)))
                    text += " @" + m_Doc.Subjects().GetFolderName(folders.GetAt(j)) +
                            (m_Doc.Subjects().HasHomeFolder(s) ? "" : "!");
            out.push_back(text);
        }
        // Expected lists have to be written in this sorted order and not in file order: Jones
        // stands before Smith although the file names Smith first.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Finds a subject by the text of its ID field, which is not the key the job uses for it. Gives
    // an empty string if no subject has that ID, and the first one if several do.
    std::string WithId(const std::string& id)
    {
        const SharedStringVector all = m_Doc.Subjects().GetAllSubjects();
        for (std::size_t i = 0; i < all.GetCount(); ++i)
            if (Field(all.GetAt(i), "ID") == id)
                return all.GetAt(i);
        return {};
    }
    // Keeps the job's own order, unlike Subjects(), so an expected list also states the order in
    // which the folders were made.
    std::vector<std::string> FolderNames()
    {
        std::vector<std::string> out;
        const SharedStringVector folders = m_Doc.Subjects().GetAllFolders();
        for (std::size_t i = 0; i < folders.GetCount(); ++i)
            out.push_back(m_Doc.Subjects().GetFolderName(folders.GetAt(i)));
        return out;
    }

    // Has to stay before m_Options, whose initializer reads m_Dir.path(): members are built in the
    // order they are declared. They are destroyed in reverse, so the job and the options go before
    // the directory does.
    testsupport::TempDir m_Dir;
    testsupport::JobOptionsScope m_Options{m_Dir.path()};
    CTheDocument m_Doc;
    int m_Files = 0;
};

// One file and what it should leave in the job. An empty setup keeps the class list settings as
// they are; subjects is in the sorted form of Subjects(), folders in the order of FolderNames().
struct FileCase
{
    const char* name;
    std::string bytes;
    std::function<void(DetailsImportSettings&)> setup;
    std::vector<std::string> subjects;
    std::vector<std::string> folders;
};

// Covers the reading of lines and columns, one small file per case. In the case of the special
// names, the last names Group and Slate make their folders G1 and G3 but no subject, while Blink
// and [Miscellaneous] make neither, so G2 and G4 are absent from the result.
TEST_F(DocumentImport, ReadsSubjectsAndFoldersFromSmallFiles)
{
    // The input is in Windows-1252 and the expected text in UTF-8. A hex escape in C++ takes every
    // hex digit that follows, which is why an "e" after \xE9 is written \x65 and why one literal
    // is broken off before a "1" that follows \xA7.
    const std::vector<FileCase> cases = {
        {"comma",
         "Smith,Ann,1,Class A\nJones,Bob,2,Class A\n",
         {},
         {"Jones Bob 2 [] @Class A", "Smith Ann 1 [] @Class A"},
         {"Class A"}},
        {"tab, trailing blanks and empty lines",
         "Smith\tAnn\t1\tK\t \r\n\r\n   \nLee\tCy\t3\n",
         [](auto& s) { s.fieldDelimitedTab = true; },
         {"Lee Cy 3 []", "Smith Ann 1 [] @K"},
         {"K"}},
        {"quotes with doubled quotes and a delimiter inside",
         "\"O\"\"Neil\",\"Ann, Jo\",7,\"Y\"\n",
         {},
         {"O\"Neil Ann, Jo 7 [] @Y"},
         {"Y"}},
        {"skipped first line, even an empty one",
         "\nSmith,Ann,1\n",
         [](auto& s) { s.skipFirstLine = true; },
         {"Smith Ann 1 []"},
         {}},
        {"header skipped",
         "Last,First,ID\nSmith,Ann,1\n",
         [](auto& s) { s.skipFirstLine = true; },
         {"Smith Ann 1 []"},
         {}},
        {"fixed width with a one-character field",
         "Smith     Ann  1X\nLee       Cy   2X\n",
         [](auto& s) {
             // File type 0 is fixed width. The first two numbers of a column are its first and
             // last character, counted from 1 with both ends included; the third is the column
             // number in a delimited file. In "Smith     Ann  1X" characters 1 to 10 hold Smith,
             // 11 to 15 Ann, 16 the ID and 17 the folder X, and the padding blanks are dropped.
             s.fileType = 0;
             s.fieldMapItem.Set("Lastname", {1, 10, 0});
             s.fieldMapItem.Set("Firstname", {11, 15, 0});
             s.fieldMapItem.Set("ID", {16, 16, 0});
             s.fieldItem = {16, 16, 0};
             s.fieldFolder = {17, 17, 0};
         },
         {"Lee Cy 2 [] @X", "Smith Ann 1 [] @X"},
         {"X"}},
        {"Windows-1252 names",
         "M\xFCller,Ren\xE9\x65,1,\xC9t\xE9\n",
         {},
         {"M\xC3\xBCller Ren\xC3\xA9\x65 1 [] @\xC3\x89t\xC3\xA9"},
         {"\xC3\x89t\xC3\xA9"}},
        {"fixed width counts characters, not bytes",
         "0001M\xFCllerfeldJ\xFCrgen    7A\n",
         [](auto& s) {
             // Characters 5 to 14 are the ten letters of the last name and 15 to 24 the first name
             // with four blanks. Counted in UTF-8 bytes the umlaut would take two places, so the
             // last name would lose its final "d" and each later column would shift.
             s.fileType = 0;
             s.fieldMapItem.Set("Lastname", {5, 14, 0});
             s.fieldMapItem.Set("Firstname", {15, 24, 0});
             s.fieldMapItem.Set("ID", {1, 4, 0});
             s.fieldItem = {1, 4, 0};
             s.fieldFolder = {25, 26, 0};
         },
         {"M\xC3\xBCllerfeld J\xC3\xBCrgen 0001 [] @7A"},
         {"7A"}},
        {"a delimiter beyond ASCII is the character its code stands for",
         "M\xFCller\xA7Ren\xE9\xA7"
         "1\xA7\xC9t\xE9\n",
         [](auto& s) { s.fieldDelimiter = '\xA7'; },
         {"M\xC3\xBCller Ren\xC3\xA9 1 [] @\xC3\x89t\xC3\xA9"},
         {"\xC3\x89t\xC3\xA9"}},
        {"special names make folders only",
         "Group,,,G1\nBlink,,,G2\nSlate,,,G3\n[Miscellaneous],,,G4\nA,B,1,G1\n",
         {},
         {"A B 1 [] @G1"},
         {"G1", "G3"}},
        {"the same key twice makes one subject",
         "Smith,,1,F\nSmith,Ann,1,F\n",
         {},
         {"Smith Ann 1 [] @F"},
         {"F"}},
        {"labels from their column",
         "Smith,Ann,1,,Lbl\n",
         [](auto& s) {
             // The label is read from the fifth column. The fourth, the folder, is empty in this
             // line, so the subject joins no folder and none is made.
             s.fieldLabel = {0, 0, 5};
         },
         {"Smith Ann 1 [Lbl]"},
         {}},
        {"a new line sequence",
         "Smith|x,Ann,1\n",
         [](auto& s) { s.newLineSequence = "|"; },
         {"Smith\rx Ann 1 []"},
         {}},
    };
    // SetUp puts the class list settings back before a case applies its own, so the TAB or the
    // fixed width of one case does not reach the next.
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_Doc.CloseJob();
        ASSERT_TRUE(m_Doc.NewJob());
        SetUp();
        if (c.setup)
            c.setup(GetDetailsImportSettings());
        ui::ModalHook hook{};
        EXPECT_TRUE(ImportTextFile(m_Doc, Write(c.bytes)));
        // An import that goes well through ImportTextFile asks and reports nothing. The summary at
        // the end belongs to AskAndImportTextFile.
        EXPECT_TRUE(hook.Questions().empty());
        EXPECT_EQ(Subjects(), c.subjects);
        EXPECT_EQ(FolderNames(), c.folders);
    }
}

// A date column reads the locale's short form and, in every locale, a
// four-digit year, month and day parted by hyphens.
TEST_F(DocumentImport, DatesReadInTheLocalesFormAndAsYearMonthDay)
{
    DefaultDetailSetup setup = m_Doc.Subjects().GetDetailSetup();
    // The class list settings do not cover this field, so the test adds it to the job and then
    // maps it to column 5 under its name. The ID is looked up only after ApplyDetailSetup, when
    // the field is there.
    setup.subjectFields.Add({"BORN", "Born", dftDate, "", "", dskNone});
    m_Doc.Subjects().ApplyDetailSetup(setup);
    GetDetailsImportSettings().fieldMapItem.Set("Born", {0, 0, 5});
    const std::string born = m_Doc.Subjects().GetSubjectFields().GetIdByName("Born");
    ASSERT_FALSE(born.empty());

    for (const char* locale : {"en_US", "de_DE"}) {
        SCOPED_TRACE(locale);
        // The locale holds for one round of the loop. It has to be set before the local date is
        // formatted and stay set through the import, since both go by it. Day 30 cannot pass for a
        // month, so a date read with the two swapped would not match.
        InLocale in(locale);
        const std::string local = FormatShortDate(COleDateTime(2012, 11, 30, 0, 0, 0));
        ASSERT_TRUE(ImportTextFile(m_Doc, Write("Smith,Ann,1,,2013-05-04\nLee,Cy,2,," + local +
                                                "\nOrr,Di,3,,2013-02-30\n")));
        const std::pair<const char*, COleDateTime> expected[] = {
            {"1", COleDateTime(2013, 5, 4, 0, 0, 0)},
            {"2", COleDateTime(2012, 11, 30, 0, 0, 0)},
        };
        for (const auto& [id, date] : expected) {
            const std::string subject = WithId(id);
            const Variant& value = m_Doc.Subjects().GetSubjectValue(subject, born);
            ASSERT_EQ(value.vt(), VT_DATE) << id;
            // Both sides are whole days made from the same year, month and day, so the doubles can
            // be compared exactly.
            EXPECT_EQ(value.date(), date.m_dt) << id;
        }
        const std::string orr = WithId("3");
        // The 30th of February does not exist. Such a date leaves the field empty and the run
        // still succeeds, unlike text in a whole-number field, which ends the run.
        EXPECT_EQ(m_Doc.Subjects().GetSubjectValue(orr, born).vt(), VT_EMPTY);
    }
}

TEST_F(DocumentImport, ExistingSubjectsMergeByTheRuleAndKeysMatchExactly)
{
    // What one merge rule should leave of a subject that is already in the job when the file names
    // its key again.
    struct Rule
    {
        ImportDifferent rule;
        std::string first; // the stored first name after the import
        std::string last;
        std::string label;
    };
    // The stored subject: last "Old", first empty, label "L"; the file gives
    // last "New", first "Ann", label "M".
    const std::vector<Rule> rules = {
        {ImportDifferent::LeaveExisting, "", "Old", "L"},
        {ImportDifferent::ReplaceAll, "Ann", "New", "M"},
        {ImportDifferent::FillBlanks, "Ann", "Old", "L"},
        {ImportDifferent::Update, "Ann", "New", "M"},
    };
    // FillBlanks shows the difference best: the first name was empty and becomes Ann, while Old
    // and L were there and stay. ReplaceAll and Update come to the same result here because the
    // file's line has a value for the last name, the first name and the label.
    for (const Rule& r : rules) {
        SCOPED_TRACE(static_cast<int>(r.rule));
        m_Doc.CloseJob();
        ASSERT_TRUE(m_Doc.NewJob());
        // Has to run before the stored subject is made, because it starts another job, and before
        // the rule is set, because it puts the settings back.
        SetUp();
        DetailsImportSettings& s = GetDetailsImportSettings();
        s.different = static_cast<std::int32_t>(r.rule);
        s.fieldLabel = {0, 0, 5};
        const DetailFieldTable fields = m_Doc.Subjects().GetSubjectFields();
        DetailValues values;
        // The first name is left out on purpose: it is the blank that FillBlanks has to fill and
        // LeaveExisting has to leave.
        values.SetValue(fields.GetIdByName("Lastname"), Variant("Old"));
        values.SetValue(fields.GetIdByName("ID"), Variant("ab12"));
        const std::string subject = m_Doc.Subjects().NewSubject("", "L", values);
        ASSERT_TRUE(ImportTextFile(m_Doc, Write("New,Ann,ab12,,M\nX,Y,AB12\n")));
        EXPECT_EQ(Field(subject, "Firstname"), r.first);
        EXPECT_EQ(Field(subject, "Lastname"), r.last);
        EXPECT_EQ(m_Doc.Subjects().GetSubjectLabel(subject), r.label);
        // AB12 is another key than ab12.
        EXPECT_EQ(m_Doc.Subjects().GetAllSubjects().GetCount(), 2u);
    }
}

// With two folders called Twin the name does not settle which one would be the home. The subject
// joins both and gets no home, which the "!" after each name shows.
TEST_F(DocumentImport, FolderNamedTwiceGetsTheSubjectWithoutHome)
{
    m_Doc.Subjects().NewFolder("", "Twin", DetailValues());
    m_Doc.Subjects().NewFolder("", "Twin", DetailValues());
    ASSERT_TRUE(ImportTextFile(m_Doc, Write("Smith,Ann,1,Twin\n")));
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"Smith Ann 1 [] @Twin! @Twin!"}));
}

// Pins the exact order of events for a new folder with two subjects, a subject without a folder
// and a subject whose folder name occurs twice. Listeners see 32 events in all: 4 to open, 7 each
// for Ann and Bob, 2 for Cy, 10 for Di and 2 to close.
TEST_F(DocumentImport, EachNewSubjectJoinsEveryFolderOfItsNameHomeIncluded)
{
    const std::string twin1 = m_Doc.Subjects().NewFolder("", "Twin", DetailValues());
    const std::string twin2 = m_Doc.Subjects().NewFolder("", "Twin", DetailValues());
    // Made after the two folders, so that their own events stay out of the log.
    EventLog log(&m_Doc);
    ASSERT_TRUE(
        ImportTextFile(m_Doc, Write("Smith,Ann,1,C\nJones,Bob,2,C\nLee,Cy,3\nKim,Di,4,Twin\n")));

    const SharedStringVector subjects = m_Doc.Subjects().GetAllSubjects();
    ASSERT_EQ(subjects.GetCount(), 4u);
    // Relies on the job listing subjects in the order of the file's lines.
    const std::string ann = subjects.GetAt(0), bob = subjects.GetAt(1), cy = subjects.GetAt(2),
                      di = subjects.GetAt(3);
    // Index 2, because the two Twin folders made before the import come first.
    const std::string c = m_Doc.Subjects().GetAllFolders().GetAt(2);
    ASSERT_EQ(m_Doc.Subjects().GetFolderName(c), "C");
    // Added to a folder: its four events, also when the subject was created
    // with that folder as home.
    const auto joins = [](const std::string& subject, const std::string& folder) {
        return std::vector<std::string>{"ItemAddFolderEvent " + subject + " " + folder,
                                        "ItemFolderEvent " + subject + " " + folder, "ItemEvent",
                                        "FolderEvent"};
    };
    // The brackets do not nest: the folder bracket opens first and also closes first.
    std::vector<std::string> expected{"FolderMultipleBeginEvent", "ItemMultipleBeginEvent",
                                      "AddFolderEvent " + c, "FolderEvent"};
    for (const std::string& subject : {ann, bob}) {
        // Ann and Bob are created with C as their home, so a FolderEvent follows at once, and the
        // join still fires its four events afterwards.
        expected.insert(expected.end(), {"AddItemEvent " + subject, "ItemEvent", "FolderEvent"});
        // The result needs a name: begin() and end() have to come from the same vector, and two
        // calls of joins would give two.
        const auto join = joins(subject, c);
        expected.insert(expected.end(), join.begin(), join.end());
    }
    expected.insert(expected.end(), {"AddItemEvent " + cy, "ItemEvent"});
    // Di is created without a home, since Twin is not unique, so no FolderEvent follows here. The
    // two joins come after it, in the order the folders were made.
    expected.insert(expected.end(), {"AddItemEvent " + di, "ItemEvent"});
    for (const std::string& twin : {twin1, twin2}) {
        const auto join = joins(di, twin);
        expected.insert(expected.end(), join.begin(), join.end());
    }
    expected.insert(expected.end(), {"FolderMultipleEndEvent", "ItemMultipleEndEvent"});
    EXPECT_EQ(log.events, expected);
}

// The row and the position come from one field, in several spellings: "R1P2" is row 1, position 2,
// and "3-1" is row 3, position 1. Groups are formed for folders the run makes (C, Empty and Zero)
// and not for Old, which was there before.
TEST_F(DocumentImport, FormsGroupsOfNewFoldersWithRowsFromTheBottom)
{
    DetailsImportSettings& s = GetDetailsImportSettings();
    s.formGroup = 1;
    s.fieldGroupRowAndPosition = {0, 0, 5};
    const std::string old = m_Doc.Subjects().NewFolder("", "Old", DetailValues());
    ASSERT_TRUE(ImportTextFile(m_Doc, Write("A,a,1,C,R1P2\nB,b,2,C,3-1\nZ,z,3,C,0\n"
                                            "D,d,4,Old,1 1\nGroup,,,Empty\nE,e,5,Zero,0\n")));
    std::map<std::string, GroupNames> byFolder;
    const SharedStringVector groups = m_Doc.GetGroups();
    for (std::size_t i = 0; i < groups.GetCount(); ++i)
        byFolder[m_Doc.Subjects().GetGroupFolderName(groups.GetAt(i))] =
            m_Doc.GetGroup(groups.GetAt(i)).names;
    // Count and size are checked before the map is read with [], because std::map adds an empty
    // entry for a name it does not hold, and a missing group would then look like one without
    // rows.
    EXPECT_EQ(byFolder.count("Old"), 0u);
    ASSERT_EQ(byFolder.size(), 3u);
    EXPECT_EQ(byFolder["Empty"].GetRowCount(), 0);
    // Nobody in Zero has a place, so its group has no rows at all. In C others do have one, and
    // there the subject with "0" goes to an extra row, "No Row".
    EXPECT_EQ(byFolder["Zero"].GetRowCount(), 0);
    const GroupNames& names = byFolder["C"];
    // Rows 3 to 1 and "No Row". Row 2 has nobody in it but is kept, so the rows stay in step with
    // their numbers. Index 0 is the highest row, the last index the one for subjects without a
    // place.
    ASSERT_EQ(names.GetRowCount(), 4);
    const auto name = [&](std::int32_t row, std::int32_t pos) {
        return GetGroupNameEntryText(m_Doc, names.GetEntry(row, pos));
    };
    EXPECT_EQ(names.GetRowCaption(0), "Row 3");
    EXPECT_EQ(names.GetRowCaption(1), "Row 2");
    EXPECT_EQ(names.GetRowCaption(2), "Row 1");
    EXPECT_EQ(names.GetRowCaption(3), "No Row");
    EXPECT_EQ(name(0, 0), "b B");
    EXPECT_EQ(names.GetEntryCount(1), 0);
    EXPECT_EQ(names.GetEntryCount(2), 2);
    // The file gives only position 2 of row 1, so an empty entry holds position 1 and "a A" stands
    // at index 1.
    EXPECT_EQ(names.GetEntry(2, 0).kind, GroupNameEntry::Empty);
    EXPECT_EQ(name(2, 1), "a A");
    EXPECT_EQ(name(3, 0), "z Z");
    (void)old;
}

// No control character of a class list reaches a value (a text field keeps
// its line breaks). A value its field cannot take ends the run at its line
// with a message naming the file, the line, the field and the text; what the
// lines before it did stays, their group included.
TEST_F(DocumentImport, ControlCharactersAreLeftOutAndAValueThatDoesNotConvertEndsTheRun)
{
    DefaultDetailSetup setup = m_Doc.Subjects().GetDetailSetup();
    setup.subjectFields.Add({"AGE", "Age", dftInteger, "", "", dskNone});
    m_Doc.Subjects().ApplyDetailSetup(setup);
    DetailsImportSettings& s = GetDetailsImportSettings();
    s.fieldMapItem.Set("Age", {0, 0, 5});
    // Maps "|" to a line break, to show that the break survives in a value while the escape
    // character before it is dropped: the label column becomes a, a line break and b.
    s.newLineSequence = "|";
    s.formGroup = 1;
    s.fieldGroupRowAndPosition = {0, 0, 6};
    s.fieldLabel = {0, 0, 7};
    const std::string path = Write("CC1\aX,Ann,1,C\x01,7,R1P1,a\x1B|b\n"
                                   "Lee,Cy\x7F,2,C,8,R1P2\n"
                                   "Kim,Di,3,D,1-2,R1P1\n"
                                   "Orr,Ed,4,D,9,R1P2\n");
    // Answers OK to every question, so the message about the stopped run is closed and recorded.
    ui::ModalHook hook([](const ui::ModalQuestion&) { return ui::ModalAnswer{IDOK, {}}; });
    EXPECT_FALSE(ImportTextFile(m_Doc, path));
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"CC1X Ann 1 [a\rb] @C", "Lee Cy 2 [] @C"}));
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"C"});
    const std::string age = m_Doc.Subjects().GetSubjectFields().GetIdByName("Age");
    const Variant& seven = m_Doc.Subjects().GetSubjectValue(WithId("1"), age);
    ASSERT_EQ(seven.vt(), VT_I4);
    EXPECT_EQ(seven.lVal(), 7);
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_EQ(hook.MessageBoxes()[0].text,
              "The import stopped at line 3 of " + path +
                  ": the field Age cannot hold \"1-2\".\n2 lines were imported before it; that "
                  "line and the ones after it were not.");
    // The group of C is formed although the run returned false. R1P1 and R1P2 fill one row, and
    // with everybody placed there is no "No Row".
    const SharedStringVector groups = m_Doc.GetGroups();
    ASSERT_EQ(groups.GetCount(), 1u);
    EXPECT_EQ(m_Doc.Subjects().GetGroupFolderName(groups.GetAt(0)), "C");
    const GroupNames& names = m_Doc.GetGroup(groups.GetAt(0)).names;
    ASSERT_EQ(names.GetRowCount(), 1);
    EXPECT_EQ(GetGroupNameEntryText(m_Doc, names.GetEntry(0, 0)), "Ann CC1X");
    EXPECT_EQ(GetGroupNameEntryText(m_Doc, names.GetEntry(0, 1)), "Cy Lee");

    // Text after the number ends the run as well, at the first line.
    m_Doc.CloseJob();
    // SetUp is not called here, so the import settings stay as they were, Age in column 5
    // included. The Age field itself belongs to the job and has to be added again.
    ASSERT_TRUE(m_Doc.NewJob());
    m_Doc.Subjects().ApplyDetailSetup(setup);
    const std::string second = Write("Kim,Di,3,D,12abc\n");
    EXPECT_FALSE(ImportTextFile(m_Doc, second));
    EXPECT_EQ(m_Doc.Subjects().GetAllSubjects().GetCount(), 0u);
    // The same hook is still in place and keeps what it recorded, so the message of this run is
    // the second one.
    ASSERT_EQ(hook.MessageBoxes().size(), 2u);
    EXPECT_EQ(hook.MessageBoxes()[1].text,
              "The import stopped at line 1 of " + second +
                  ": the field Age cannot hold \"12abc\".\n0 lines were imported before it; that "
                  "line and the ones after it were not.");
}

// A whole-number field takes what is whole as the user's locale writes it:
// a fraction, or group separators that do not stand every three digits, end
// the run as other text does, rather than being rounded or run together.
TEST_F(DocumentImport, AWholeNumberFieldTakesOnlyWholeNumbersOfTheLocale)
{
    DefaultDetailSetup setup = m_Doc.Subjects().GetDetailSetup();
    setup.subjectFields.Add({"AGE", "Age", dftInteger, "", "", dskNone});
    m_Doc.Subjects().ApplyDetailSetup(setup);
    GetDetailsImportSettings().fieldMapItem.Set("Age", {0, 0, 5});
    const std::string age = m_Doc.Subjects().GetSubjectFields().GetIdByName("Age");
    // The same text can differ by locale: in de_DE the point groups digits, so "2.500" is 2500,
    // while "2.5" is refused because a group needs three digits. In en_US "2.5" is refused as a
    // fraction, but "2.0" is whole and gives 2. As -1 marks a refusal, the negative number tried
    // is -7.
    const struct
    {
        const char* locale;
        const char* text;
        std::int32_t value; // -1: the run stops at the line
    } cases[] = {
        {"en_US", "2.5", -1},
        {"en_US", ".5", -1},
        {"en_US", "1,23", -1},
        {"en_US", "12,34,567", -1},
        {"en_US", "1,234", 1234},
        {"en_US", "2.0", 2},
        {"en_US", "-7", -7},
        {"de_DE", "2.5", -1},
        {"de_DE", "2,5", -1},
        {"de_DE", "2.500", 2500},
        {"de_DE", "1.234.567", 1234567},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.text);
        InLocale in(c.locale);
        m_Doc.CloseJob();
        ASSERT_TRUE(m_Doc.NewJob());
        m_Doc.Subjects().ApplyDetailSetup(setup);
        // The text stands in quotes because "1,234" would otherwise be split at the comma that
        // parts the columns. The first line holds a plain 3, which both locales read, so a run
        // that stops has exactly one line behind it.
        const std::string path = Write("Lee,Cy,1,,3\nKim,Di,2,,\"" + std::string(c.text) + "\"\n");
        ui::ModalHook hook([](const ui::ModalQuestion&) { return ui::ModalAnswer{IDOK, {}}; });
        EXPECT_EQ(ImportTextFile(m_Doc, path), c.value != -1);
        if (c.value == -1) {
            EXPECT_EQ(m_Doc.Subjects().GetAllSubjects().GetCount(), 1u);
            ASSERT_EQ(hook.MessageBoxes().size(), 1u);
            // One line came in before it, and the message counts it as one.
            EXPECT_EQ(hook.MessageBoxes()[0].text,
                      "The import stopped at line 2 of " + path + ": the field Age cannot hold \"" +
                          c.text +
                          "\".\n1 line was imported before it; that line and the ones after it "
                          "were not.");
        } else {
            EXPECT_TRUE(hook.MessageBoxes().empty());
            const Variant& value = m_Doc.Subjects().GetSubjectValue(WithId("2"), age);
            ASSERT_EQ(value.vt(), VT_I4);
            EXPECT_EQ(value.lVal(), c.value);
        }
    }
}

// A file whose columns are parted by another common separator than the one
// set up is refused before the job changes, naming both separators; a file
// parted as set up comes in, also when names hold the other separators.
TEST_F(DocumentImport, AFileOfAnotherSeparatorIsRefusedBeforeTheJobChanges)
{
    // A refusal needs most of the lines to fit the other separator. "short" fits neither, but two
    // of its file's three lines do, so that file is refused; with semicolons only one line of
    // three is parted by them, so that file comes in.
    const struct
    {
        const char* name;
        std::string bytes;
        bool tabSetUp;
        const char* setUp; // empty: the file comes in
        const char* seems;
    } cases[] = {
        {"semicolons", "Smith;Ann;1;C\nJones;Bob;2;C\n", false, "a comma (,)", "a semicolon (;)"},
        {"TABs", "Smith\tAnn\t1\tC\n", false, "a comma (,)", "a TAB"},
        {"commas where TABs are set up", "Smith,Ann,1,C\nJones,Bob,2,C\nshort\n", true, "a TAB",
         "a comma (,)"},
        {"names with commas in a TAB file", "Smith, Jr.\tAnn\t1\tC\nLee, Sr.\tCy\t3\tC\n", true, "",
         ""},
        {"names with semicolons", "\"Smith; Jr.\",Ann,1,C\nLee;Cy;3\nKim,Di,4,C\n", false, "", ""},
        {"lines without their last columns", "Smith,Ann\nLee,Cy\n", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_Doc.CloseJob();
        ASSERT_TRUE(m_Doc.NewJob());
        SetUp();
        // Follows SetUp, which would otherwise put the comma back.
        GetDetailsImportSettings().fieldDelimitedTab = c.tabSetUp;
        // Made after the new job, so whatever it records comes from the import. A refused file has
        // to leave it empty, which shows that the refusal comes before even the opening bracket
        // events.
        EventLog log(&m_Doc);
        const std::string path = Write(c.bytes);
        ui::ModalHook hook([](const ui::ModalQuestion&) { return ui::ModalAnswer{IDOK, {}}; });
        const bool refused = *c.setUp != 0;
        EXPECT_EQ(ImportTextFile(m_Doc, path), !refused);
        if (!refused) {
            EXPECT_TRUE(hook.MessageBoxes().empty());
            EXPECT_FALSE(m_Doc.Subjects().GetAllSubjects().GetCount() == 0);
            continue;
        }
        EXPECT_TRUE(log.events.empty());
        EXPECT_EQ(m_Doc.Subjects().GetAllSubjects().GetCount(), 0u);
        EXPECT_EQ(m_Doc.Subjects().GetAllFolders().GetCount(), 0u);
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        // A file of one line is told as one.
        const bool one = std::ranges::count(c.bytes, '\n') == 1;
        EXPECT_EQ(hook.MessageBoxes()[0].text,
                  "Nothing was imported from " + path +
                      ": the import is set up for columns "
                      "parted by " +
                      c.setUp +
                      (one ? ", but the line of the file is" : ", but most lines of the file are") +
                      " parted into the 4 columns the set-up reads by " + c.seems +
                      " rather than by it. The file seems to be parted by " + c.seems +
                      ": press Setup in the file dialog and choose it.");
    }
}

// A TAB file whose last column is empty comes in as it is set up, with or
// without the TAB before that column; a line that another separator parts, in
// a run that goes on, makes no folder and no subject and is named at the end;
// a file whose lines are parted by another one is refused whole.
TEST_F(DocumentImport, LinesPartedByAnotherSeparatorAreToldFromGoodLines)
{
    // Starts from blank settings with two TAB columns, last name and folder. A comma would split
    // "Smith, Ann" into two columns as well, exactly the number read, and still the line has to
    // count as a TAB line whose folder is empty.
    DetailsImportSettings& s = GetDetailsImportSettings();
    s = {};
    s.fieldDelimitedTab = true;
    s.fieldMapItem.Set("Lastname", {0, 0, 1});
    s.fieldFolder = {0, 0, 2};
    for (const std::string bytes : {"Smith, Ann\t\nLee, Cy\t \r\n", "Smith, Ann\nLee, Cy\n"}) {
        m_Doc.CloseJob();
        ASSERT_TRUE(m_Doc.NewJob());
        ui::ModalHook hook{};
        EXPECT_TRUE(ImportTextFile(m_Doc, Write(bytes)));
        EXPECT_TRUE(hook.MessageBoxes().empty());
        EXPECT_EQ(Subjects(), (std::vector<std::string>{"Lee, Cy   []", "Smith, Ann   []"}));
        EXPECT_TRUE(FolderNames().empty());
    }

    s = {};
    s.fieldFolder = {0, 0, 1};
    s.fieldMapItem.Set("Firstname", {0, 0, 2});
    s.fieldMapItem.Set("Lastname", {0, 0, 3});
    m_Doc.CloseJob();
    ASSERT_TRUE(m_Doc.NewJob());
    const std::string path = Write("7A,Ann,Smith\n7B,Bo,Lee\n7C,Cy,Kim\n7C;Gi;Ho\n");
    // The file dialog gets the path as its answer, any other question just OK.
    // AskAndImportTextFile needs both, as it asks for the file first and shows a summary at the
    // end.
    ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
        if (std::holds_alternative<ui::FileDialogQuestion>(q))
            return ui::ModalAnswer{IDOK, {path}};
        return ui::ModalAnswer{IDOK, {}};
    });
    AskAndImportTextFile(m_Doc);
    EXPECT_EQ(Subjects(),
              (std::vector<std::string>{"Kim Cy  [] @7C", "Lee Bo  [] @7B", "Smith Ann  [] @7A"}));
    // Sorted because only the set of folders matters here, not the order in which they were made.
    std::vector<std::string> folders = FolderNames();
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string>{"7A", "7B", "7C"}));
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_EQ(hook.MessageBoxes()[0].text,
              "Import finished: 3 new subjects, 0 existing subjects found in the file.\n\n"
              "1 line of " +
                  path +
                  " is parted by another separator than a comma (,), which the import is set "
                  "up for, and was skipped:\nLine 4: 7C;Gi;Ho");

    // The comma splits this line into two columns, the number the settings read, while the
    // semicolon splits it into three. It is refused all the same, so a matching number of columns
    // is not enough to accept a line.
    s.fieldFolder = {};
    s.fieldMapItem = {};
    s.fieldMapItem.Set("Lastname", {0, 0, 1});
    s.fieldMapItem.Set("Firstname", {0, 0, 2});
    m_Doc.CloseJob();
    ASSERT_TRUE(m_Doc.NewJob());
    // The earlier hook is still alive in this scope. The newest hook takes the questions, so the
    // refusal is recorded here and not there.
    ui::ModalHook refused{};
    EXPECT_FALSE(ImportTextFile(m_Doc, Write("Mueller;Anna;Hauptstr. 5, Berlin\n")));
    EXPECT_EQ(m_Doc.Subjects().GetAllSubjects().GetCount(), 0u);
    ASSERT_EQ(refused.MessageBoxes().size(), 1u);
    EXPECT_NE(refused.MessageBoxes()[0].text.find("Nothing was imported"), std::string::npos);
}

// Good and bad files through the import: a good one comes in whole, a file
// that another separator parts (most of its lines) is refused naming it, and
// the few lines another one parts are skipped and named at the end.
TEST_F(DocumentImport, EachLineIsPartedByTheSeparatorThatReadsIt)
{
    for (const testsupport::SeparatedFile& file : testsupport::SeparatedFiles()) {
        SCOPED_TRACE(file.name);
        m_Doc.CloseJob();
        ASSERT_TRUE(m_Doc.NewJob());
        DetailsImportSettings& s = GetDetailsImportSettings();
        s = {};
        // TAB has a flag of its own; any other separator is passed as a single character, the
        // first of setUp, which therefore must not be empty when it is not a TAB.
        s.fieldDelimitedTab = file.setUp == "\t";
        s.fieldDelimiter = s.fieldDelimitedTab ? ',' : file.setUp.front();
        // Only the first and the last column are mapped, which is enough to make the settings read
        // up to column file.columns.
        s.fieldMapItem.Set("Lastname", {0, 0, 1});
        s.fieldMapItem.Set("Firstname", {0, 0, file.columns});
        std::string bytes;
        for (const std::string& line : file.lines)
            bytes += line + "\n";
        const std::string path = Write(bytes);
        ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
            if (std::holds_alternative<ui::FileDialogQuestion>(q))
                return ui::ModalAnswer{IDOK, {path}};
            return ui::ModalAnswer{IDOK, {}};
        });
        AskAndImportTextFile(m_Doc);
        const std::string refusedFor = testsupport::SeparatorOfFile(file);
        // An entry of parting that is not empty marks a line that another separator reads. Line
        // numbers in the message count from 1, hence i + 1. The index also goes into lines, so
        // parting must not be the longer of the two.
        std::vector<NumberedLine> skipped;
        for (std::size_t i = 0; i < file.parting.size(); ++i)
            if (!file.parting[i].empty())
                skipped.push_back({std::int64_t(i + 1), file.lines[i]});
        if (!refusedFor.empty()) {
            EXPECT_EQ(m_Doc.Subjects().GetAllSubjects().GetCount(), 0u);
            ASSERT_EQ(hook.MessageBoxes().size(), 1u);
            EXPECT_NE(hook.MessageBoxes()[0].text.find("The file seems to be parted by " +
                                                       SeparatorName(refusedFor) + ":"),
                      std::string::npos)
                << hook.MessageBoxes()[0].text;
            continue;
        }
        // Counts one subject for each line that is not skipped, so no two lines of a test file may
        // stand for the same subject and none may be blank.
        EXPECT_EQ(m_Doc.Subjects().GetAllSubjects().GetCount(), file.lines.size() - skipped.size());
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        const std::string said = hook.MessageBoxes()[0].text;
        EXPECT_EQ(said.find("Import finished"), 0u) << said;
        if (skipped.empty())
            EXPECT_EQ(said.find("separator"), std::string::npos) << said;
        else
            EXPECT_TRUE(said.ends_with(OtherSeparatorLinesText(skipped, path, file.setUp))) << said;
    }
}

// Rows and positions in fields of their own read whole: a field that does not
// (a sign, a fraction, text after the number, a row beyond 99) leaves its
// subject without a place, in "No Row", and the end of the run names those
// lines in one message; an empty field is 0 as before. The message counts in
// words that agree with its numbers.
TEST_F(DocumentImport, RowsAndPositionsInTwoFieldsReadWholeAndTheLinesThatDoNotAreNamed)
{
    // With formGroup 2 the row and the position come from two fields, here columns 5 and 6. Blanks
    // around a number do no harm: " 1 " and "2" place the first subject in row 1, position 2.
    DetailsImportSettings& s = GetDetailsImportSettings();
    s.formGroup = 2;
    s.fieldGroupRow = {0, 0, 5};
    s.fieldGroupRowPosition = {0, 0, 6};
    const std::string path = Write("A,a,1,C, 1 ,2\n"
                                   "B,b,2,C,12abc,1\n"
                                   "D,d,3,C,1-2,1\n"
                                   "E,e,4,C,2.5,1\n"
                                   "F,f,5,C,+1,1\n"
                                   "G,g,6,C,100,1\n"
                                   "H,h,7,C,1,1e3\n"
                                   "I,i,8,C,,\n");
    ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
        if (std::holds_alternative<ui::FileDialogQuestion>(q))
            return ui::ModalAnswer{IDOK, {path}};
        return ui::ModalAnswer{IDOK, {}};
    });
    AskAndImportTextFile(m_Doc);
    EXPECT_EQ(m_Doc.Subjects().GetAllSubjects().GetCount(), 8u);
    const SharedStringVector groups = m_Doc.GetGroups();
    ASSERT_EQ(groups.GetCount(), 1u);
    const GroupNames& names = m_Doc.GetGroup(groups.GetAt(0)).names;
    ASSERT_EQ(names.GetRowCount(), 2);
    EXPECT_EQ(names.GetRowCaption(0), "Row 1");
    ASSERT_EQ(names.GetEntryCount(0), 2);
    EXPECT_EQ(GetGroupNameEntryText(m_Doc, names.GetEntry(0, 1)), "a A");
    EXPECT_EQ(names.GetRowCaption(1), "No Row");
    std::vector<std::string> unplaced;
    for (std::int32_t p = 0; p < names.GetEntryCount(1); ++p)
        unplaced.push_back(GetGroupNameEntryText(m_Doc, names.GetEntry(1, p)));
    EXPECT_EQ(unplaced,
              (std::vector<std::string>{"b B", "d D", "e E", "f F", "g G", "h H", "i I"}));
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_EQ(hook.MessageBoxes()[0].text,
              "Import finished: 8 new subjects, 0 existing subjects found in the file.\n\n"
              "The row or position of 6 lines of " +
                  path +
                  " could not be read (a row is a "
                  "whole number from 1 to 99, a position one from 1 to 9999): their subjects were "
                  "imported without a place in a row of their group.\nLine 2: "
                  "B,b,2,C,12abc,1\nLine 3: D,d,3,C,1-2,1\nLine 4: E,e,4,C,2.5,1\n"
                  "Line 5: F,f,5,C,+1,1\nLine 6: G,g,6,C,100,1\nLine 7: H,h,7,C,1,1e3");

    // One line and one subject are said as one.
    m_Doc.CloseJob();
    // The settings carry over to the new job, so the row and the position are still read from
    // columns 5 and 6.
    ASSERT_TRUE(m_Doc.NewJob());
    const std::string one = Write("B,b,2,C,x,1\n");
    ui::ModalHook second([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
        if (std::holds_alternative<ui::FileDialogQuestion>(q))
            return ui::ModalAnswer{IDOK, {one}};
        return ui::ModalAnswer{IDOK, {}};
    });
    AskAndImportTextFile(m_Doc);
    ASSERT_EQ(second.MessageBoxes().size(), 1u);
    EXPECT_EQ(second.MessageBoxes()[0].text,
              "Import finished: 1 new subject, 0 existing subjects found in the file.\n\n"
              "The row or position of 1 line of " +
                  one +
                  " could not be read (a row is a "
                  "whole number from 1 to 99, a position one from 1 to 9999): its subject was "
                  "imported without a place in a row of its group.\nLine 1: B,b,2,C,x,1");
}

// The settings as they are before anyone pressed Setup read no column: a run
// makes no empty subjects and says why, as does one whose columns are all for
// fields the job does not have or all out of order.
TEST_F(DocumentImport, ARunThatReadsNoColumnImportsNothingAndSaysWhy)
{
    std::string lines;
    // Every line differs in name and ID, so none of the 13 can merge with another because of
    // those. With only the label mapped each of them reads "First", and still 13 subjects are
    // expected.
    for (int i = 1; i <= 13; ++i)
        lines += "Name" + std::to_string(i) + ",First,10" + std::to_string(i) + ",Class\n";
    const std::string path = Write(lines);
    const struct
    {
        const char* name;
        std::function<void(DetailsImportSettings&)> setup;
        std::size_t subjects;
    } cases[] = {
        {"the first settings", [](DetailsImportSettings&) {}, 0},
        {"a field the job lacks",
         [](DetailsImportSettings& s) {
             // The column is mapped, but to a name the job has no field for, so it counts as no
             // column at all.
             s.fieldMapItem.Set("Shoe", {0, 0, 1});
         },
         0},
        {"fixed width, positions out of order",
         [](DetailsImportSettings& s) {
             s.fileType = 0;
             // The first position lies after the last, so the range holds nothing. The label has
             // only a column number, which a fixed-width file does not use, so it does not save
             // the run either.
             s.fieldMapItem.Set("Lastname", {5, 2, 0});
             s.fieldLabel = {0, 0, 2};
         },
         0},
        {"only the label",
         [](DetailsImportSettings& s) {
             s.fieldLabel = {0, 0, 2};
         },
         13},
        {"one field",
         [](DetailsImportSettings& s) {
             s.fieldMapItem.Set("Lastname", {0, 0, 1});
         },
         13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_Doc.NewJob());
        // Clears the class list settings from SetUp, whose mapped columns would otherwise hide the
        // case of reading none.
        GetDetailsImportSettings() = {};
        c.setup(GetDetailsImportSettings());
        ui::ModalHook hook([](const ui::ModalQuestion&) { return ui::ModalAnswer{IDOK, {}}; });
        EXPECT_EQ(ImportTextFile(m_Doc, path), c.subjects != 0);
        EXPECT_EQ(m_Doc.Subjects().GetAllSubjects().GetCount(), c.subjects);
        EXPECT_EQ(m_Doc.Subjects().GetAllFolders().GetCount(), 0u);
        if (c.subjects == 0) {
            ASSERT_EQ(hook.MessageBoxes().size(), 1u);
            EXPECT_EQ(hook.MessageBoxes()[0].text,
                      "No subjects were imported: no column of the file is set up to be read.\n"
                      "Press Setup in the file dialog and give the columns of the fields.");
        } else {
            EXPECT_TRUE(hook.MessageBoxes().empty());
        }
    }
}

// A file the user may not read is said as one that may not be read (as an
// ordinary user, whom the file's permissions bind).
TEST_F(DocumentImport, AFileTheUserMayNotReadIsSaidAsARead)
{
    // Written before the permissions change. The directory is then opened so that another user can
    // reach the file, and the file itself keeps only the owner's write bit. The path thus leads to
    // a file that exists but cannot be read.
    const std::string path = Write("Smith,Ann,1\n");
    ::chmod(m_Dir.path().c_str(), 0755);
    ::chmod(path.c_str(), 0200);
    // Permission bits do not stop root, so the import runs as an ordinary user. The function
    // reports by number: 1 for a wrong result or number of messages, 2 for another text, which
    // also goes to stderr, 3 for a job that is no longer empty, and 0 for success. These must
    // differ from kNoOrdinaryUser, or a failure would be taken for a skip.
    const int failed = testsupport::RunAsOrdinaryUser([&]() -> int {
        ui::ModalHook hook([](const ui::ModalQuestion&) -> std::optional<ui::ModalAnswer> {
            return ui::ModalAnswer{IDOK, {}};
        });
        if (ImportTextFile(m_Doc, path) || hook.MessageBoxes().size() != 1)
            return 1;
        const std::string text = hook.MessageBoxes()[0].text;
        if (text != "Cannot open file. Error: The file may not be read.\nFile: " + path) {
            std::fprintf(stderr, "%s\n", text.c_str());
            return 2;
        }
        return m_Doc.Subjects().GetAllSubjects().GetCount() == 0 ? 0 : 3;
    });
    if (failed == testsupport::kNoOrdinaryUser)
        GTEST_SKIP() << "no ordinary user can be become here";
    EXPECT_EQ(failed, 0);
}

TEST_F(DocumentImport, CommandAsksForTheFileFiresTheBracketEventsAndReportsAFileItCannotOpen)
{
    EventLog log(&m_Doc);
    const std::string path = Write("Smith,Ann,1\n");
    // The first dialog gets a path that does not exist, the second a good one. at() throws if a
    // third dialog is asked for, so an extra question does not go unnoticed.
    std::vector<std::string> answers{m_Dir.file("missing.txt"), path};
    std::size_t next = 0;
    ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
        if (std::holds_alternative<ui::FileDialogQuestion>(q))
            return ui::ModalAnswer{IDOK, {answers.at(next++)}};
        return ui::ModalAnswer{IDOK, {}};
    });
    AskAndImportTextFile(m_Doc);
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    // The cause in words, and the file.
    EXPECT_EQ(hook.MessageBoxes()[0].text,
              "Cannot open file. Error: The file is not there.\nFile: " +
                  m_Dir.file("missing.txt"));
    // The missing file fires no events, so it is found out before the brackets open, and listeners
    // never see an empty run.
    EXPECT_TRUE(log.events.empty());
    AskAndImportTextFile(m_Doc);
    ASSERT_EQ(hook.FileDialogs().size(), 2u);
    EXPECT_EQ(hook.FileDialogs()[1].title, "Text file to import details");
    EXPECT_EQ(hook.FileDialogs()[1].filter,
              "Text Files (*.txt;*.csv)|*.txt;*.csv|All Files (*.*)|*.*||");
    EXPECT_EQ(hook.FileDialogs()[1].initialFolder, m_Dir.path() + "/");
    // Guards the lookups below, which read the first two and the last two events. Four is the
    // least that makes these separate entries.
    ASSERT_GE(log.events.size(), 4u);
    EXPECT_EQ(log.events.front(), "FolderMultipleBeginEvent");
    EXPECT_EQ(log.events[1], "ItemMultipleBeginEvent");
    EXPECT_EQ(log.events[log.events.size() - 2], "FolderMultipleEndEvent");
    EXPECT_EQ(log.events.back(), "ItemMultipleEndEvent");
    EXPECT_EQ(m_Doc.Subjects().GetAllSubjects().GetCount(), 1u);
}

} // namespace
