// The detail fields dialog and its tag text dialog, driven as a user drives
// them: rows added, renamed, moved and removed, duplicates refused with their
// messages, and the setup that reaches the job on OK.
#include "../../document/DocumentEventLog.h"
#include "DialogDriving.h"
#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/controls/GridCtrl.h"
#include "Velmor/document/DocumentCommands.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/subjects/DefaultDetailSetup.h"
#include "Velmor/subjects/ui/DetailsFieldsDlg.h"
#include "Velmor/subjects/ui/DetailsTagsDlg.h"
#include "Velmor/subjects/SubjectsResources.h"
#include "Velmor/ui/ProgramHooks.h"
#include "platform/ui/CommandTarget.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

DetailField Field(const std::string& id, const std::string& name, std::int32_t type = dftText,
                  std::int32_t special = dskNone)
{
    DetailField field;
    field.id = id;
    field.name = name;
    field.type = type;
    field.special = special;
    return field;
}

// The subject fields fill grid rows 1 to 3, since row 0 is the heading: the field at index i
// stands in row i + 1, and an added field lands in row 4. Every level gets content of its own, so
// that a test can tell whether a level it did not edit came through unchanged.
DefaultDetailSetup SampleSetup()
{
    DefaultDetailSetup setup;
    DetailField last = Field("L1", "Lastname", dftText, dskLastName);
    // Set so that the identifiers test can see saving empty it.
    last.extraText1 = "kept until saved";
    setup.subjectFields.Add(last);
    setup.subjectFields.Add(Field("F1", "Firstname", dftText, dskFirstName));
    setup.subjectFields.Add(Field("B1", "Birthdate", dftDate, dskBirthdate));
    setup.folderFields.Add(Field("T1", "Teacher"));
    setup.fileFields.Add(Field("S1", "School"));
    setup.imageFields.Add(Field("I1", "Pose", dftInteger));
    setup.subjectTags.tags[1].text = "@<Lastname>";
    setup.imageTags.tags[0].text = "image tag";
    return setup;
}

// The names come in table order, so comparing them also checks where rows were moved or added.
std::vector<std::string> Names(const DetailFieldTable& table)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < table.GetCount(); ++i)
        names.push_back(table.GetAt(i).name);
    return names;
}

void ClickOk(QDialog& dialog)
{
    Click(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
}

// Types the text into a cell as the user does: the cell focused, the text,
// Enter.
void Type(CGridCtrl& grid, std::int32_t row, std::int32_t column, const std::string& text)
{
    // The first key both opens the editor and becomes its first character, so only the rest is
    // typed into the editor. The text must have at least one character. A failed assertion leaves
    // this helper only, and the calling test goes on.
    grid.setFocus();
    grid.SetFocusCell(row, column);
    QTest::keyClick(&grid, text[0]);
    QWidget* editor = grid.GetEditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QString::fromStdString(text.substr(1)));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
}

// The button states are refreshed here explicitly, so that a following click or check meets the
// state for this row and not for the one focused before.
void FocusRow(CDetailsFieldsPpg& page, std::int32_t row)
{
    page.GetGrid().SetFocusCell(row, CDetailsFieldsPpg::ColName);
    page.UpdateButtons();
}

} // namespace

// Duplicate names (without case) and duplicate special kinds are refused with
// their messages and the focus on the cell at fault; nothing is written back
// until they are mended.
TEST(DetailFieldsDialog, DuplicatesAreRefusedUntilMended)
{
    ui::ModalHook hook(std::initializer_list<int>{});
    std::optional<DefaultDetailSetup> edited;
    // The steps must be registered before Edit is called: Edit returns only once the dialog has
    // closed, so the driving happens while it is open.
    WhenOpen<CDetailsFieldsDlg>([&](CDetailsFieldsDlg& dialog) {
        CDetailsFieldsPpg& page = dialog.GetPage(0);
        CGridCtrl& grid = page.GetGrid();
        Click(&page.GetButton(3002));
        EXPECT_TRUE(grid.IsEditing());
        // Differs only in case from Firstname in row 2. The focus is expected on row 4, the later
        // of the two rows.
        QTest::keyClicks(grid.GetEditor(), "FIRSTNAME");
        QTest::keyClick(grid.GetEditor(), Qt::Key_Return);
        ClickOk(dialog);
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text, "Duplicate field names are not allowed");
        EXPECT_EQ(grid.GetFocusCell(), (GridCellRef{4, CDetailsFieldsPpg::ColName}));
        EXPECT_TRUE(dialog.isVisible());

        Type(grid, 4, CDetailsFieldsPpg::ColName, "Nickname");
        // Lastname in row 1 already has this special kind. The name was mended just before, so
        // only the special kind can be refused now.
        grid.SetItemValue(4, CDetailsFieldsPpg::ColSpecial, Variant::FromI2(dskLastName));
        // Leaving the page stops at the duplicate too.
        dialog.GetTabs().setCurrentIndex(1);
        EXPECT_EQ(dialog.GetTabs().currentIndex(), 0);
        ASSERT_EQ(hook.MessageBoxes().size(), 2u);
        EXPECT_EQ(hook.MessageBoxes()[1].text, "Duplicate special fields are not allowed");
        EXPECT_EQ(grid.GetFocusCell(), (GridCellRef{4, CDetailsFieldsPpg::ColSpecial}));
        // Each refused attempt shows one message, so the count goes from 1 to 2 to 3 over OK, the
        // tab change and OK again.
        ClickOk(dialog);
        EXPECT_EQ(hook.MessageBoxes().size(), 3u);
        EXPECT_TRUE(dialog.isVisible());

        grid.SetItemValue(4, CDetailsFieldsPpg::ColSpecial, Variant::FromI2(dskMiddleName));
        ClickOk(dialog);
    });
    edited = CDetailsFieldsDlg::Edit(SampleSetup(), nullptr);
    ASSERT_TRUE(edited);
    EXPECT_EQ(Names(edited->subjectFields),
              (std::vector<std::string>{"Lastname", "Firstname", "Birthdate", "Nickname"}));
    const DetailField& nick = edited->subjectFields.GetAt(3);
    EXPECT_EQ(nick.special, dskMiddleName);
    // Nobody chose a type for the added row: text is what a new field starts with.
    EXPECT_EQ(nick.type, dftText);
    EXPECT_FALSE(nick.id.empty());
    EXPECT_TRUE(edited->subjectFields.EachFieldHasItsOwnId());
}

// Identifiers follow their fields through renaming, a type change and moves;
// a removed and re-added field is a new field; saving writes the extra texts
// empty; pages never shown, the tag texts nobody edited and the image level
// pass through.
TEST(DetailFieldsDialog, IdentifiersFollowTheirFields)
{
    std::optional<DefaultDetailSetup> edited;
    WhenOpen<CDetailsFieldsDlg>([&](CDetailsFieldsDlg& dialog) {
        CDetailsFieldsPpg& page = dialog.GetPage(0);
        CGridCtrl& grid = page.GetGrid();
        // The rows start as L1, F1, B1. Renaming row 1 and moving it down gives F1, L1, B1;
        // removing row 3 and adding a row gives F1, L1 and a new identifier. The type change is
        // made on row 2 before the move, so it must turn up on F1 at index 0.
        Type(grid, 1, CDetailsFieldsPpg::ColName, "Surname");
        grid.SetItemValue(2, CDetailsFieldsPpg::ColType, Variant::FromI2(dftInteger));
        FocusRow(page, 1);
        Click(&page.GetButton(3005)); // Surname below Firstname
        // The focus goes along with the moved row, so pressing the button again would move the
        // same field.
        EXPECT_EQ(grid.GetFocusCell().row, 2);
        FocusRow(page, 3);
        Click(&page.GetButton(3003)); // Birthdate
        Click(&page.GetButton(3002));
        QTest::keyClicks(grid.GetEditor(), "Birthdate");
        QTest::keyClick(grid.GetEditor(), Qt::Key_Return);
        ClickOk(dialog);
    });
    const DefaultDetailSetup setup = SampleSetup();
    edited = CDetailsFieldsDlg::Edit(setup, nullptr);
    ASSERT_TRUE(edited);
    const DetailFieldTable& fields = edited->subjectFields;
    ASSERT_EQ(Names(fields), (std::vector<std::string>{"Firstname", "Surname", "Birthdate"}));
    EXPECT_EQ(fields.GetAt(0).id, "F1");
    EXPECT_EQ(fields.GetAt(0).type, dftInteger);
    EXPECT_EQ(fields.GetAt(1).id, "L1");
    EXPECT_EQ(fields.GetAt(1).special, dskLastName);
    EXPECT_EQ(fields.GetAt(1).extraText1, "");
    // The name is the same as that of the removed field, but neither its identifier nor its date
    // type comes back.
    EXPECT_NE(fields.GetAt(2).id, "B1");
    EXPECT_EQ(fields.GetAt(2).type, dftText);
    EXPECT_TRUE(edited->folderFields.IsEqual(setup.folderFields));
    EXPECT_TRUE(edited->fileFields.IsEqual(setup.fileFields));
    // The image fields have no page in the dialog, so they can only be carried through from the
    // setup passed in.
    EXPECT_TRUE(edited->imageFields.IsEqual(setup.imageFields));
    EXPECT_TRUE(edited->imageTags.IsEqual(setup.imageTags));
    EXPECT_TRUE(edited->subjectTags.IsEqual(setup.subjectTags));
}

// What each page offers, and the buttons by the focus row.
TEST(DetailFieldsDialog, PagesOfferTheirKindsAndButtonsFollowTheFocus)
{
    WhenOpen<CDetailsFieldsDlg>([&](CDetailsFieldsDlg& dialog) {
        QTabWidget& tabs = dialog.GetTabs();
        ASSERT_EQ(tabs.count(), 3);
        EXPECT_EQ(tabs.tabText(0), "Subject Fields");
        EXPECT_EQ(tabs.tabText(1), "Folder Fields");
        EXPECT_EQ(tabs.tabText(2), "File Fields");
        EXPECT_EQ(dialog.windowTitle(), "Detail Fields");

        CDetailsFieldsPpg& subjects = dialog.GetPage(0);
        CGridCtrl& grid = subjects.GetGrid();
        EXPECT_EQ(grid.GetItemText(0, 1), "Name");
        EXPECT_EQ(grid.GetItemText(0, 2), "Type");
        EXPECT_EQ(grid.GetItemText(0, 3), "Special");
        EXPECT_EQ(grid.GetItemText(1, 3), "last name");
        EXPECT_EQ(grid.GetItemText(3, 2), "date");
        EXPECT_EQ(grid.GetColumnChoices(3)->size(), 8u);
        std::vector<std::string> types;
        for (const GridChoiceItem& item : *grid.GetColumnChoices(2))
            types.push_back(item.text);
        // The list is compared whole, so its order counts too, and the yes/no type is not among
        // the choices.
        EXPECT_EQ(types, (std::vector<std::string>{"text", "integer no.", "date", "graphic"}));
        EXPECT_TRUE(subjects.GetButton(3032).isVisible());

        struct Case
        {
            std::int32_t row;
            bool remove, up, down;
        };
        // First, middle and last of three rows: the first cannot go up, the last cannot go down,
        // and each can be removed.
        for (const Case& c :
             {Case{1, true, false, true}, Case{2, true, true, true}, Case{3, true, true, false}}) {
            FocusRow(subjects, c.row);
            EXPECT_EQ(subjects.GetButton(3003).isEnabled(), c.remove) << c.row;
            EXPECT_EQ(subjects.GetButton(3004).isEnabled(), c.up) << c.row;
            EXPECT_EQ(subjects.GetButton(3005).isEnabled(), c.down) << c.row;
        }

        tabs.setCurrentIndex(1);
        CDetailsFieldsPpg& folders = dialog.GetPage(1);
        std::vector<std::string> kinds;
        for (const GridChoiceItem& item : *folders.GetGrid().GetColumnChoices(3))
            kinds.push_back(item.text);
        EXPECT_EQ(kinds, (std::vector<std::string>{"[none]", "unique field", "order field"}));

        // The page must be the current one before its button is checked: Qt reports widgets on a
        // hidden tab as not visible, so the check on button 3032 would pass there whatever the
        // page did.
        tabs.setCurrentIndex(2);
        CDetailsFieldsPpg& file = dialog.GetPage(2);
        // File fields have no special kinds to choose, so the column is closed to width 0 instead
        // of being taken out, and the column numbers stay the same on every page.
        EXPECT_EQ(file.GetGrid().GetColumnWidth(3), 0);
        EXPECT_GT(file.GetGrid().GetColumnWidth(1), file.GetGrid().GetColumnWidth(2));
        EXPECT_FALSE(file.GetButton(3032).isVisible());
        FocusRow(file, 1);
        Click(&file.GetButton(3003));
        // Only the heading row is left. With no field to act on, all three buttons must go off.
        EXPECT_EQ(file.GetGrid().GetRowCount(), 1);
        EXPECT_FALSE(file.GetButton(3003).isEnabled());
        EXPECT_FALSE(file.GetButton(3004).isEnabled());
        EXPECT_FALSE(file.GetButton(3005).isEnabled());
        // Cancelling after a row was removed must still give no result, which the check on Edit
        // below relies on.
        dialog.reject();
    });
    EXPECT_FALSE(CDetailsFieldsDlg::Edit(SampleSetup(), nullptr));
}

// The tag text dialog: two lines stored with one line feed and shown again
// as two lines; "Insert field:" only while the text has the focus; Cancel
// changes nothing.
TEST(DetailsTagTextDialog, EditsEntryOneOnly)
{
    DetailFieldTable fields;
    fields.Add(Field("L1", "Lastname"));
    fields.Add(Field("F1", "Firstname"));
    DetailTagSet tags;
    tags.tags[1].text = "@<Lastname>\r\nClass";
    tags.tags[1].useDefault = 1;
    tags.tags[2].text = "other";
    std::vector<std::string> offered;
    // Stands in for the popup menu. The answer is the one-based position of the chosen name, so 2
    // picks Firstname.
    CDetailsTagsDlg::SetMenuTracker([&](const std::vector<std::string>& names, QPoint) {
        offered = names;
        return 2;
    });
    {
        CDetailsTagsDlg dialog(tags, fields);
        dialog.show();
        // A widget gets the keyboard focus only in the active window, and inserting a field
        // depends on that focus.
        QApplication::setActiveWindow(&dialog);
        QApplication::processEvents();
        auto* useDefault = dialog.findChild<QRadioButton*>("3103");
        // The entry has useDefault set to 1, yet the dialog shows the own-text choice checked and
        // the default one disabled. The stored flag is still 1 after saving.
        EXPECT_FALSE(useDefault->isEnabled());
        EXPECT_TRUE(dialog.findChild<QRadioButton*>("3104")->isChecked());
        QPlainTextEdit& edit = dialog.GetEdit();
        EXPECT_EQ(edit.document()->blockCount(), 2);
        EXPECT_EQ(edit.toPlainText(), "@<Lastname>\nClass");

        auto* insert = dialog.findChild<QPushButton*>("3031");
        // Takes the focus away from the text first, so the click must not even ask the tracker for
        // a choice.
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->setFocus();
        Click(insert);
        EXPECT_TRUE(offered.empty());
        edit.setFocus();
        QTextCursor cursor = edit.textCursor();
        // The field is inserted at the cursor, so it is put at the end to give a predictable text.
        cursor.movePosition(QTextCursor::End);
        edit.setTextCursor(cursor);
        Click(insert);
        EXPECT_EQ(offered, (std::vector<std::string>{"Lastname", "Firstname"}));
        EXPECT_EQ(edit.toPlainText(), "@<Lastname>\nClass@<Firstname>");
        // The insertion is one undo step: a single undo removes the whole "@<Firstname>".
        edit.undo();
        EXPECT_EQ(edit.toPlainText(), "@<Lastname>\nClass");
        dialog.reject();
    }
    // The stored CR LF is still there after Cancel, although the editor showed a plain line feed.
    // Only accepting writes the text back to the set given to the dialog.
    EXPECT_EQ(tags.tags[1].text, "@<Lastname>\r\nClass");
    {
        CDetailsTagsDlg dialog(tags, fields);
        dialog.show();
        dialog.GetEdit().setPlainText("@<Firstname>\n@<Lastname>");
        dialog.accept();
    }
    EXPECT_EQ(tags.tags[1].text, "@<Firstname>\n@<Lastname>");
    {
        // Control characters pasted into the text stay out of it.
        CDetailsTagsDlg dialog(tags, fields);
        dialog.show();
        dialog.GetEdit().setPlainText("@<Firstname>\a\t@<Lastname>\x1B");
        dialog.accept();
    }
    // The tracker is shared by all dialogs and captures a local of this test by reference, so it
    // must be removed before the test ends.
    CDetailsTagsDlg::SetMenuTracker({});
    // The tab is kept while the bell and escape characters are dropped.
    EXPECT_EQ(tags.tags[1].text, "@<Firstname>\t@<Lastname>");
    EXPECT_EQ(tags.tags[1].useDefault, 1);
    EXPECT_EQ(tags.tags[2].text, "other");
}

// Details > Fields on a job: the sheet edits the job's setup, "As &tags ..."
// edits the subjects' identifying text with the fields as the page has them,
// and OK replaces what changed with its events.
TEST(DetailFieldsDialog, FieldsCommandEditsTheJob)
{
    // The folder and the options are declared before the document, so they are destroyed after it.
    testsupport::TempDir dir;
    testsupport::JobOptionsScope options{dir.path()};
    CTheDocument doc;
    ASSERT_TRUE(doc.NewJob());
    DefaultDetailSetup setup = SampleSetup();
    doc.Subjects().SetDetailSetup(setup);
    // Giving the job its setup is preparation. The flag is cleared and the event log attached only
    // afterwards, so that the checks below see just what the command did.
    doc.SetModifiedFlag(false);
    AppHooksScope hooks(ProgramHooks());
    EventLog log(&doc);
    // Nickname is added on the page during this test and is not yet in the job, so it can be
    // offered only if the tag dialog gets the page's current fields.
    CDetailsTagsDlg::SetMenuTracker([](const std::vector<std::string>& names, QPoint) {
        return int(std::find(names.begin(), names.end(), "Nickname") - names.begin()) + 1;
    });
    WhenOpen<CDetailsFieldsDlg>([&](CDetailsFieldsDlg& dialog) {
        CDetailsFieldsPpg& page = dialog.GetPage(0);
        Click(&page.GetButton(3002));
        QTest::keyClicks(page.GetGrid().GetEditor(), "Nickname");
        QTest::keyClick(page.GetGrid().GetEditor(), Qt::Key_Return);
        // Registered from inside the first dialog's steps and before the click on 3032, because
        // that click does not return until the tag dialog is closed.
        WhenOpen<CDetailsTagsDlg>([](CDetailsTagsDlg& tags) {
            QPlainTextEdit& edit = tags.GetEdit();
            EXPECT_EQ(edit.toPlainText(), "@<Lastname>");
            QApplication::setActiveWindow(&tags);
            edit.setFocus();
            edit.selectAll();
            // Typing replaces the selected text and leaves the cursor behind it, so the inserted
            // field follows and the result is "Called @<Nickname>".
            QTest::keyClicks(&edit, "Called ");
            tags.OnInsertField();
            ClickOk(tags);
        });
        Click(&page.GetButton(3032));
        // Accepting the tag dialog is not enough: the job gets the fields and the tag text when
        // this outer dialog is accepted.
        ClickOk(dialog);
    });
    ASSERT_TRUE(ui::ExecuteCommand(doc, ID_FIELDS));
    CDetailsTagsDlg::SetMenuTracker({});

    EXPECT_EQ(Names(doc.Subjects().GetSubjectFields()),
              (std::vector<std::string>{"Lastname", "Firstname", "Birthdate", "Nickname"}));
    EXPECT_EQ(doc.Subjects().GetSubjectTagSet().tags[1].text, "Called @<Nickname>");
    EXPECT_TRUE(doc.Subjects().GetFolderFields().IsEqual(setup.folderFields));
    EXPECT_TRUE(doc.IsModified());
    // Counts the logged events whose text contains the name. None of the names asked for below is
    // part of another, so each count stands for one kind of event.
    const auto logged = [&log](const std::string& name) {
        return std::count_if(log.events.begin(), log.events.end(), [&](const std::string& e) {
            return e.find(name) != std::string::npos;
        });
    };
    EXPECT_EQ(logged("DetailItemsFieldsChangedEvent"), 1);
    EXPECT_EQ(logged("DetailItemsTagsChangedEvent"), 1);
    EXPECT_EQ(logged("DetailFieldsChangedEvent"), 1);
    // The folder fields were passed through unchanged, so no event may announce them.
    EXPECT_EQ(logged("DetailFoldersFieldsChangedEvent"), 0);
    doc.CloseJob();
}
