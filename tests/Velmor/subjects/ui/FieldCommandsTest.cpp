// The subjects page's field commands driven as a user drives them: the
// populate and change-case dialogs (their rules, messages and remembered
// choices) and what the commands store in the job and show in the grid.
#include "DialogDriving.h"
#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/controls/GridCtrl.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/document/SubjectsTextImport.h"
#include "Velmor/subjects/DefaultDetailSetup.h"
#include "Velmor/subjects/DetailConversion.h"
#include "Velmor/subjects/DetailsImportSettings.h"
#include "Velmor/subjects/DetailsPopulate.h"
#include "Velmor/subjects/SubjectsResources.h"
#include "Velmor/subjects/ui/DetailsChangeCaseDlg.h"
#include "Velmor/subjects/ui/DetailsDataItemsPage.h"
#include "Velmor/subjects/ui/DetailsDataView.h"
#include "Velmor/subjects/ui/DetailsFrame.h"
#include "Velmor/subjects/ui/DetailsPopulateDlg.h"
#include "Velmor/subjects/ui/SelectFieldDlg.h"
#include "platform/ui/CommandTarget.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

// Drives the populate, change-case and select-field dialogs with simulated clicks and keystrokes,
// then reads the results back from the remembered settings, the job's subjects and the grid. Tests
// of a dialog's own rules build it directly; tests of a whole command register a handler with
// WhenOpen first and then execute the command, which opens the dialog itself. The settings are
// shared beyond a single test, so the fixture clears them on both sides of each one. Controls are
// addressed by number, and a field by its list key, which is its position in the field table plus
// one.
void SetText(QLineEdit* edit, const char* text)
{
    // Selecting the old text makes the typed characters replace it; without this, typing 3 over 2
    // would leave both digits in the edit.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Chooses a field from the dialog's list as the user's menu pick does.
template <class Dialog>
void Choose(Dialog& dialog, std::int32_t key)
{
    // The key is selected and the dialog's handler is then called directly, so the type label, the
    // greying and the OK button follow the new field. Key 0 is the [undefined] entry.
    dialog.GetFieldList().SelectKey(key);
    dialog.OnMenuListNotify(dialog.GetFieldList(), dialog.GetFieldList().GetDlgCtrlID(),
                            MLN_SELCHANGE);
}

// Gives each test a new job with six fields and thirty imported subjects, shown in a frame that
// displays all of them.
class FieldCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Choices remembered by an earlier test would otherwise preselect a field or mode in the
        // dialogs opened here.
        GetPopulateSettings() = {};
        GetChangeCaseSettings() = {};
        DetailsImportSettings& s = GetDetailsImportSettings();
        s = {};
        // These mappings name the targets of the text import, so they are set before
        // ImportTextFile runs at the end of the setup.
        s.fieldMapItem.Set("Lastname", {0, 0, 1});
        s.fieldMapItem.Set("Firstname", {0, 0, 2});
        s.fieldMapItem.Set("ID", {0, 0, 3});
        s.fieldFolder = {0, 0, 4};
        frame = std::make_unique<CDetailsFrame>(&doc);
        frame->resize(1000, 640);
        frame->Activate();
        // A failed ASSERT here skips the test body, but GoogleTest still calls TearDown.
        ASSERT_TRUE(doc.NewJob());
        // Fields 4 to 6: an integer, a date and an empty text field.
        DefaultDetailSetup setup;
        // Starting from the job's present fields keeps those at the front, so the three added ones
        // get the keys 4 to 6.
        setup.subjectFields = doc.Subjects().GetSubjectFields();
        for (const auto& [id, name, type] :
             {std::tuple{"N1", "No", dftInteger}, std::tuple{"D1", "Taken", dftDate},
              std::tuple{"C1", "Code", dftText}}) {
            DetailField field;
            field.id = id;
            field.name = name;
            field.type = type;
            setup.subjectFields.Add(field);
        }
        doc.Subjects().ApplyDetailSetup(setup);
        // VELMOR_TEST_DATA has to be a string literal, because the path is joined to it by literal
        // concatenation.
        ASSERT_TRUE(ImportTextFile(doc, VELMOR_TEST_DATA "/subjects/class30.txt"));
        Page().ShowAllSubjects();
    }
    void TearDown() override
    {
        // The frame was built on the document, so it goes before the job is closed.
        frame.reset();
        doc.CloseJob();
        GetDetailsImportSettings() = {};
        GetPopulateSettings() = {};
        GetChangeCaseSettings() = {};
    }

    CDetailsDataItemsPage& Page() { return frame->GetDataView().GetPage(); }
    // Returns the key the dialogs' field lists use, so the field at index 5 has key 6. The name
    // must match exactly, including case; an unknown name gives -1, which differs from the valid
    // key 0.
    std::int32_t FieldKey(const std::string& name)
    {
        const DetailFieldTable fields = doc.Subjects().GetSubjectFields();
        for (std::size_t i = 0; i < fields.GetCount(); ++i)
            if (fields.GetAt(i).name == name)
                return std::int32_t(i) + 1;
        return -1;
    }
    // Goes through the field's id, since values are stored by id and not by name, and turns the
    // value into text so that numbers and strings compare alike.
    std::string Value(const std::string& subject, const std::string& field)
    {
        return DetailValueToText(doc.Subjects().GetSubjectValue(
            subject, doc.Subjects().GetSubjectFields().GetIdByName(field)));
    }
    // The field's values in the grid's row order.
    std::vector<std::string> GridValues(const std::string& field)
    {
        std::vector<std::string> values;
        // Subjects start at row 1, so element 0 of the result belongs to row 1 and element 29 to
        // row 30. The values come from the job; only the order comes from the grid.
        for (std::int32_t row = 1; row < Page().GetGrid().GetRowCount(false); ++row)
            values.push_back(Value(Page().GetRowSubject(row), field));
        return values;
    }

    testsupport::TempDir dir;
    // Initialised from dir, so it has to stay declared after it.
    testsupport::JobOptionsScope options{dir.path()};
    CTheDocument doc;
    // Declared after doc, so even without TearDown it would be destroyed before the document it
    // refers to.
    std::unique_ptr<CDetailsFrame> frame;
};

} // namespace

// The controls follow the field's type and the mode; OK only for fields that
// can be filled.
TEST_F(FieldCommands, PopulateDialogFollowsTheFieldAndMode)
{
    CDetailsPopulateDlg dialog(doc);
    dialog.show();
    EXPECT_EQ(dialog.GetFieldList().GetItemText(0), "[undefined]");
    EXPECT_EQ(dialog.GetFieldList().GetSelectedKey(), 0);
    EXPECT_FALSE(dialog.GetOkButton().isEnabled());
    EXPECT_FALSE(Control<QRadioButton>(dialog, 3712)->isEnabled());

    // A date shows its type but leaves OK greyed, so choosing a field is not enough to allow
    // filling it.
    Choose(dialog, FieldKey("Taken"));
    EXPECT_EQ(Control<QLabel>(dialog, 3720)->text(), "date");
    EXPECT_FALSE(dialog.GetOkButton().isEnabled());

    Choose(dialog, FieldKey("Code"));
    EXPECT_EQ(Control<QLabel>(dialog, 3720)->text(), "text");
    EXPECT_TRUE(dialog.GetOkButton().isEnabled());
    EXPECT_TRUE(Control<QLineEdit>(dialog, 3717)->isEnabled());
    EXPECT_TRUE(Control<QCheckBox>(dialog, 3718)->isEnabled());
    EXPECT_FALSE(Control<QRadioButton>(dialog, 3714)->isEnabled());
    Click(Control<QCheckBox>(dialog, 3718)); // leading zeros off: no length
    EXPECT_FALSE(Control<QLineEdit>(dialog, 3721)->isEnabled());
    // Random mode swaps the live inputs: the start number greys, and the length comes back
    // although leading zeros are still off.
    Click(Control<QRadioButton>(dialog, 3713));
    EXPECT_FALSE(Control<QLineEdit>(dialog, 3717)->isEnabled());
    EXPECT_TRUE(Control<QLineEdit>(dialog, 3721)->isEnabled());
    EXPECT_TRUE(Control<QRadioButton>(dialog, 3714)->isEnabled());
    EXPECT_TRUE(Control<QCheckBox>(dialog, 3719)->isEnabled());
    Click(Control<QRadioButton>(dialog, 3716));
    EXPECT_FALSE(Control<QCheckBox>(dialog, 3719)->isEnabled());
    // Moves the choice away from 3716, so that the check below proves the dialog itself selected
    // it for the integer field.
    Click(Control<QRadioButton>(dialog, 3714));

    // Random codes of an integer field are digits, chosen by themselves.
    Choose(dialog, FieldKey("No"));
    EXPECT_TRUE(Control<QRadioButton>(dialog, 3716)->isChecked());
    EXPECT_FALSE(Control<QRadioButton>(dialog, 3714)->isEnabled());
    EXPECT_FALSE(Control<QCheckBox>(dialog, 3718)->isEnabled());
    EXPECT_TRUE(dialog.GetOkButton().isEnabled());

    Choose(dialog, 0);
    EXPECT_EQ(Control<QLabel>(dialog, 3720)->text(), "");
    EXPECT_FALSE(dialog.GetOkButton().isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(dialog, 3725)->isEnabled());
}

// The length must give a thousand codes per subject (30 subjects, letters and
// digits: 36^2 < 30000 <= 36^3) and fit the field; refused lengths keep the
// dialog open with the range message. OK is remembered, Cancel is not. A
// greyed length is not checked.
TEST_F(FieldCommands, PopulateDialogChecksTheLengthAndRemembers)
{
    // Records the message boxes for the whole test. It lives outside the blocks, so its list keeps
    // growing from one dialog to the next.
    ui::ModalHook hook(std::initializer_list<int>{});
    {
        CDetailsPopulateDlg dialog(doc);
        dialog.show();
        // A widget has the focus only inside the active window, and the hasFocus check below
        // depends on that.
        QApplication::setActiveWindow(&dialog);
        Choose(dialog, FieldKey("Code"));
        Click(Control<QRadioButton>(dialog, 3713));
        // Two characters give 1,296 codes, too few for 30,000; three give 46,656.
        SetText(Control<QLineEdit>(dialog, 3721), "2");
        SetText(Control<QLineEdit>(dialog, 3725), "X-");
        Click(&dialog.GetOkButton());
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text, "Please enter an integer between 3 and 32.");
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(Control<QLineEdit>(dialog, 3721)->hasFocus());
        SetText(Control<QLineEdit>(dialog, 3721), "abc");
        Click(&dialog.GetOkButton());
        ASSERT_EQ(hook.MessageBoxes().size(), 2u);
        EXPECT_EQ(hook.MessageBoxes()[1].text, "Please enter an integer.");
        // Two refused attempts have stored nothing, so the field is still empty from SetUp.
        EXPECT_EQ(GetPopulateSettings().field, "");
        SetText(Control<QLineEdit>(dialog, 3721), "3");
        Click(&dialog.GetOkButton());
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    const PopulateSettings remembered = GetPopulateSettings();
    // The field is remembered by its upper-cased name, not by its id C1, and the next dialog still
    // finds the field named Code from it.
    EXPECT_EQ(remembered.field, "CODE");
    EXPECT_EQ(remembered.mode, PopulateSettings::Random);
    EXPECT_EQ(remembered.length, 3);
    EXPECT_EQ(remembered.prefix, "X-");
    {
        CDetailsPopulateDlg dialog(doc);
        dialog.show();
        EXPECT_EQ(dialog.GetFieldList().GetSelectedKey(), FieldKey("Code"));
        EXPECT_TRUE(Control<QRadioButton>(dialog, 3713)->isChecked());
        EXPECT_EQ(Control<QLineEdit>(dialog, 3721)->text(), "3");
        // An integer field holds at most 9 digits.
        Choose(dialog, FieldKey("No"));
        SetText(Control<QLineEdit>(dialog, 3721), "10");
        Click(&dialog.GetOkButton());
        // With digits only, 10^4 = 10,000 is below the 30,000 codes needed and 10^5 = 100,000 is
        // enough, hence the lower limit of 5.
        EXPECT_EQ(hook.MessageBoxes().back().text, "Please enter an integer between 5 and 9.");
        dialog.reject();
    }
    EXPECT_EQ(GetPopulateSettings().field, "CODE");
    EXPECT_EQ(GetPopulateSettings().length, 3);
    {
        // Sequential numbers of an integer field have no length: a length
        // typed for random codes, now greyed, does not stop OK.
        CDetailsPopulateDlg dialog(doc);
        dialog.show();
        Choose(dialog, FieldKey("No"));
        // The dialog opens in the remembered random mode, where the length can be edited. It has
        // to be typed before the switch to sequential greys it; 12 is above the limit of 9 and
        // would be refused in random mode.
        SetText(Control<QLineEdit>(dialog, 3721), "12");
        Click(Control<QRadioButton>(dialog, 3712));
        EXPECT_FALSE(Control<QLineEdit>(dialog, 3721)->isEnabled());
        // The hook still holds the earlier messages, so the test compares counts instead of
        // expecting an empty list.
        const std::size_t shown = hook.MessageBoxes().size();
        Click(&dialog.GetOkButton());
        EXPECT_EQ(hook.MessageBoxes().size(), shown);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(GetPopulateSettings().field, "NO");
    EXPECT_EQ(GetPopulateSettings().mode, PopulateSettings::Sequential);
}

// The command numbers the subjects in the grid's order, keeps values that are
// there and never repeats one; random codes are all different.
TEST_F(FieldCommands, PopulateFillsTheFieldInGridOrder)
{
    CGridCtrl& grid = Page().GetGrid();
    // The user sorts the grid by last name; the numbers follow that order.
    grid.SortOnHeadingClick(
        Page().FindFieldColumn(doc.Subjects().GetSubjectFields().GetIdByName("Lastname")));
    // Read after the sort, so this is the second subject by last name; its preset value collides
    // with a number the command would otherwise give out.
    const std::string second = Page().GetRowSubject(2);
    doc.Subjects().SetSubjectValue(second, doc.Subjects().GetSubjectFields().GetIdByName("Code"),
                                   Variant("C-003"));
    ui::CCmdUI state(ID_POPULATE_FIELD);
    ui::UpdateCommandUI(*frame, state);
    EXPECT_TRUE(state.IsEnabled());

    // Registered before the command runs, because the command opens the dialog itself and the
    // results are read as soon as it returns.
    WhenOpen<CDetailsPopulateDlg>([this](CDetailsPopulateDlg& dialog) {
        Choose(dialog, FieldKey("Code"));
        SetText(Control<QLineEdit>(dialog, 3717), "1");
        SetText(Control<QLineEdit>(dialog, 3721), "3");
        SetText(Control<QLineEdit>(dialog, 3725), "C-");
        Click(&dialog.GetOkButton());
    });
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_POPULATE_FIELD));
    std::vector<std::string> values = GridValues("Code");
    ASSERT_EQ(values.size(), 30u);
    // Row 1 gets 001, row 2 keeps its 003, and row 3 gets 002. For row 4 the next number, 003, is
    // taken, so it gets 004; from there row and number agree again, up to 030 in row 30.
    EXPECT_EQ(values[0], "C-001");
    EXPECT_EQ(values[1], "C-003");
    EXPECT_EQ(values[2], "C-002");
    EXPECT_EQ(values[3], "C-004");
    EXPECT_EQ(values[29], "C-030");
    // Reads the cell instead of the job, to show that the grid was refreshed too. Row 3
    // corresponds to values[2].
    EXPECT_EQ(grid.GetItemText(3, Page().FindFieldColumn("C1")), "C-002");

    // Random codes over every subject, digits only for an integer field.
    WhenOpen<CDetailsPopulateDlg>([this](CDetailsPopulateDlg& dialog) {
        Choose(dialog, FieldKey("No"));
        Click(Control<QRadioButton>(dialog, 3713));
        SetText(Control<QLineEdit>(dialog, 3721), "6");
        Click(&dialog.GetOkButton());
    });
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_POPULATE_FIELD));
    values = GridValues("No");
    // A set drops duplicates, so thirty entries mean thirty different codes.
    const std::set<std::string> distinct(values.begin(), values.end());
    EXPECT_EQ(distinct.size(), 30u);
    for (const std::string& value : values)
        EXPECT_EQ(value.size(), 6u) << value;
}

// Before any heading click the grid shows the class list by folder, and the
// numbers follow that order rather than the order of the names.
TEST_F(FieldCommands, PopulateFollowsTheFolderOrderTheGridShowsFirst)
{
    // A negative sort column means that no heading sort is active, which this test needs to see
    // the initial order.
    ASSERT_LT(Page().GetGrid().GetSortColumn(), 0);
    WhenOpen<CDetailsPopulateDlg>([this](CDetailsPopulateDlg& dialog) {
        Choose(dialog, FieldKey("No"));
        SetText(Control<QLineEdit>(dialog, 3717), "1");
        Click(&dialog.GetOkButton());
    });
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_POPULATE_FIELD));
    std::vector<std::string> expected;
    // The numbers of an integer field are expected without padding, so 1 and not 01.
    for (int i = 1; i <= 30; ++i)
        expected.push_back(std::to_string(i));
    EXPECT_EQ(GridValues("No"), expected);
    // The first rows are those of the first class.
    EXPECT_EQ(Page().GetGrid().GetItemText(2, 1), "Class 3A");
}

// Change case rewrites every subject's value of the chosen text field and
// remembers field and form; other fields cannot be chosen.
TEST_F(FieldCommands, ChangeCaseRewritesTheField)
{
    {
        CDetailsChangeCaseDlg dialog(doc);
        dialog.show();
        EXPECT_FALSE(dialog.GetOkButton().isEnabled());
        Choose(dialog, FieldKey("No"));
        EXPECT_EQ(Control<QLabel>(dialog, 3804)->text(), "integer no.");
        EXPECT_FALSE(dialog.GetOkButton().isEnabled());
        Choose(dialog, FieldKey("Taken"));
        EXPECT_FALSE(dialog.GetOkButton().isEnabled());
        Choose(dialog, FieldKey("Lastname"));
        EXPECT_TRUE(dialog.GetOkButton().isEnabled());
        // Changes the form as well before cancelling, so that the check after this block shows a
        // cancelled dialog leaves the settings alone.
        Click(Control<QRadioButton>(dialog, 3806));
        dialog.reject();
    }
    EXPECT_EQ(GetChangeCaseSettings().field, "");

    WhenOpen<CDetailsChangeCaseDlg>([this](CDetailsChangeCaseDlg& dialog) {
        Choose(dialog, FieldKey("Lastname"));
        Click(Control<QRadioButton>(dialog, 3805));
        Click(&dialog.GetOkButton());
    });
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_CHANGE_FIELD_CASE));
    // Keeps the subject itself, not its row, so the second command is checked on the same one.
    const std::string adams = Page().GetRowSubject(1);
    EXPECT_EQ(Value(adams, "Lastname"), "ADAMS");
    // A name that equals its own upper-case form has no lower-case letters left. QString does the
    // conversion so that letters outside ASCII count as well.
    for (const std::string& name : GridValues("Lastname"))
        EXPECT_EQ(QString::fromStdString(name).toUpper().toStdString(), name);
    EXPECT_EQ(GetChangeCaseSettings().field, "LASTNAME");

    // No field is chosen here: the remembered Lastname must be preselected, and only the form
    // changes. ADAMS becoming Adams shows that letters after the first are lowered.
    WhenOpen<CDetailsChangeCaseDlg>([](CDetailsChangeCaseDlg& dialog) {
        EXPECT_TRUE(Control<QRadioButton>(dialog, 3805)->isChecked());
        Click(Control<QRadioButton>(dialog, 3807));
        Click(&dialog.GetOkButton());
    });
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_CHANGE_FIELD_CASE));
    EXPECT_EQ(Value(adams, "Lastname"), "Adams");
    EXPECT_EQ(
        Page().GetGrid().GetItemText(
            1, Page().FindFieldColumn(doc.Subjects().GetSubjectFields().GetIdByName("Lastname"))),
        "Adams");
}

namespace {

// Needs no job or frame, because this dialog works on the field table it is given.
TEST(SelectFieldDialog, PreselectsWithoutCaseAndTakesTextFieldsOnly)
{
    DetailFieldTable fields;
    fields.Add({"", "Surname", dftText, "", "", dskNone});
    fields.Add({"", "Taken", dftDate, "", "", dskNone});
    // The last argument names the field to preselect; surname finds Surname, the first field,
    // hence key 1.
    CSelectFieldDlg dialog(fields, "Set Background From Field", {}, "surname");
    EXPECT_EQ(dialog.windowTitle(), "Set Background From Field");
    EXPECT_EQ(dialog.GetFieldList().GetSelectedKey(), 1);
    EXPECT_TRUE(dialog.GetOkButton().isEnabled());
    // SelectKey is followed by a direct call of the change handler, which brings the OK button up
    // to date.
    dialog.GetFieldList().SelectKey(2);
    dialog.OnSelChangeField();
    EXPECT_FALSE(dialog.GetOkButton().isEnabled());
    // Calling accept directly bypasses the greyed button, so the dialog itself has to refuse a
    // date field. The result then stays Rejected, which is also its initial value.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    dialog.GetFieldList().SelectKey(1);
    dialog.OnSelChangeField();
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The name comes back upper-cased, whatever its spelling in the table.
    EXPECT_EQ(dialog.GetFieldName(), "SURNAME");
}

} // namespace
