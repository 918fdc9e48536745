// The group print dialog driven as the user drives it, offscreen.
#include "PrintTestJob.h"
#include "Velmor/controls/GridCtrl.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/PrintResources.h"
#include "Velmor/print/PrintUi.h"
#include "Velmor/print/ui/PrintGroupDlg.h"
#include "platform/registry/SettingsStore.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

namespace {

// Finds a control by its id, which is its object name in decimal. A control that is missing or of
// another type is recorded as a failure and returned as null.
template <class T>
T* Control(QWidget& dialog, UINT id)
{
    T* control = dialog.findChild<T*>(QString::number(id));
    EXPECT_NE(control, nullptr) << id;
    return control;
}

// A real mouse press near the left edge at half height. That lands on the box of a check box or
// the circle of a radio button; Qt ignores a click in the empty width to the right of their text.
// Unlike click(), it goes the way of the user's mouse.
void Click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, button->height() / 2));
}

// Runs the dialog modally and acts on it once it shows.
int RunDialog(CPrintGroupDlg& dialog, const std::function<void()>& act)
{
    // Queued before DoModal blocks, so act runs in the dialog's own event loop. act has to end the
    // dialog by OK or reject, or DoModal does not return. With the dialog as context the call is
    // dropped if the dialog is gone.
    QTimer::singleShot(0, &dialog, act);
    return dialog.DoModal();
}

// Goes the whole way once: the options fill the dialog, the user chooses and edits, OK writes the
// options back and GetCopies gives the result for each group.
TEST(PrintGroupDlg, ListsTheGroupsSortedAndStoresCopiesAndOptionsOnOk)
{
    testsupport::PrintTestJob job;
    CPrintOptions& options = *GetPrintOptions();
    options.m_Target = CPrintOptions::TargetBitmap;
    options.m_FilenameUse = 2;
    options.m_CopiesOne = 1;
    options.m_CopiesExtra = 0;
    // Stored through the function and not by assignment, because the dialog shows the number held
    // by the settings file.
    options.StoreFilenameNextNo(4);
    options.m_UseDrafts = false;
    options.m_BatchPrint = false;
    options.SetFilenamePath("/srv/out");

    CPrintGroupDlg dialog(job.doc);
    CGridCtrl& grid = dialog.GetGrid();
    // Row 0 is the heading, so the job's three groups stand in rows 1 to 3.
    ASSERT_EQ(grid.GetRowCount(), 4);
    EXPECT_EQ(grid.GetItemText(0, 0), "Groups (select to print)");
    EXPECT_EQ(grid.GetItemText(0, 1), "Copies");
    // The order ignores case: compared by character code, "alpha" would come last, after "Beta",
    // since capitals sort before small letters.
    EXPECT_EQ(grid.GetItemText(1, 0), "alpha");
    EXPECT_EQ(grid.GetItemText(2, 0), "Alpha, Team");
    EXPECT_EQ(grid.GetItemText(3, 0), "Beta");
    EXPECT_EQ(grid.GetItemText(2, 1), "3");
    EXPECT_EQ(Control<QLabel>(dialog, IDC_PRINT_DESTINATION)->text(), "Bitmap file");
    EXPECT_EQ(Control<QLineEdit>(dialog, IDC_PRINT_PATH)->text(), "/srv/out");
    // Editable here because bitmap files are named by number with m_FilenameUse at 2; the table of
    // targets further down has the case with 3, where it is grey.
    EXPECT_TRUE(Control<QLineEdit>(dialog, IDC_PRINT_NEXT_NUMBER)->isEnabled());
    EXPECT_TRUE(Control<QLineEdit>(dialog, IDC_PRINT_EXTRA)->isEnabled());

    QPushButton* ok = Control<QPushButton>(dialog, IDOK);
    // OK is checked after each change of the selection, since it must follow the ticks in both
    // directions.
    const int result = RunDialog(dialog, [&] {
        EXPECT_FALSE(ok->isEnabled()) << "nothing chosen yet";
        Click(Control<QPushButton>(dialog, IDC_PRINT_SELECT_ALL));
        EXPECT_TRUE(ok->isEnabled());
        Click(Control<QPushButton>(dialog, IDC_PRINT_SELECT_NONE));
        EXPECT_FALSE(ok->isEnabled());
        // The space bar ticks the focused group, as a click does.
        grid.setFocus();
        // The space bar acts on the focused cell, so the focus goes to the group's row first.
        grid.SetFocusCell(dialog.RowOfGroup(job.alpha), 0);
        QTest::keyClick(&grid, Qt::Key_Space);
        EXPECT_TRUE(dialog.IsRowChecked(dialog.RowOfGroup(job.alpha)));
        EXPECT_TRUE(ok->isEnabled());
        dialog.SetRowChecked(dialog.RowOfGroup(job.team), true);
        Control<QLineEdit>(dialog, IDC_PRINT_EXTRA)->setText("1");
        Control<QLineEdit>(dialog, IDC_PRINT_NEXT_NUMBER)->setText("12");
        Control<QLineEdit>(dialog, IDC_PRINT_PATH)->setText("/srv/class");
        Click(Control<QCheckBox>(dialog, IDC_PRINT_USE_DRAFTS));
        Click(Control<QCheckBox>(dialog, IDC_PRINT_BATCH));
        Click(ok);
    });
    ASSERT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dialog.GetCopies(job.alpha), 1) << "0 shown plus 1 extra";
    // 3 shown plus 1 extra. Beta below stays at 0: the extra copy goes to chosen groups only.
    EXPECT_EQ(dialog.GetCopies(job.team), 4);
    EXPECT_EQ(dialog.GetCopies(job.beta), 0) << "not chosen";
    EXPECT_EQ(options.m_CopiesExtra, 1);
    EXPECT_EQ(options.m_FilenameNextNo, 12);
    EXPECT_EQ(options.GetFilenamePath(), "/srv/class");
    EXPECT_TRUE(options.m_UseDrafts);
    EXPECT_TRUE(options.m_BatchPrint);
}

// One click on a group's box ticks it, the next clears it, whether or not
// the row has the focus; a click on the group's name only moves the focus.
TEST(PrintGroupDlg, OneClickOnABoxTicksOrClearsIt)
{
    testsupport::PrintTestJob job;
    CPrintGroupDlg dialog(job.doc);
    CGridCtrl& grid = dialog.GetGrid();
    QPushButton* ok = Control<QPushButton>(dialog, IDOK);
    const int alpha = dialog.RowOfGroup(job.alpha);
    const int beta = dialog.RowOfGroup(job.beta);
    // Clicks in the middle of a row's check box or 30 pixels to its right, on the name. The box's
    // place comes from the grid, and the event goes to the viewport, whose coordinates the grid's
    // cells use.
    auto clickAt = [&grid](int row, bool onBox) {
        Rect box;
        ASSERT_TRUE(grid.GetCheckBoxRect(row, 0, &box));
        const QPoint point = onBox ? QPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2)
                                   : QPoint(box.right + 30, (box.top + box.bottom) / 2);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, point);
    };
    RunDialog(dialog, [&] {
        // Puts the focus on beta without ticking it, so that the next click meets alpha's box in a
        // row without focus.
        clickAt(beta, false);
        EXPECT_FALSE(dialog.IsRowChecked(beta)) << "the name is no box";
        EXPECT_EQ(grid.GetFocusCell().row, beta);
        clickAt(alpha, true);
        EXPECT_TRUE(dialog.IsRowChecked(alpha));
        EXPECT_TRUE(ok->isEnabled());
        // The same box again, now in the focused row: a click there must clear the tick and not
        // merely act on the focus.
        clickAt(alpha, true);
        EXPECT_FALSE(dialog.IsRowChecked(alpha)) << "the focused row's box";
        EXPECT_FALSE(ok->isEnabled());
        // Alpha has the focus now, so this is once more a box in an unfocused row, and alpha must
        // stay cleared.
        clickAt(beta, true);
        EXPECT_TRUE(dialog.IsRowChecked(beta));
        EXPECT_FALSE(dialog.IsRowChecked(alpha));
        EXPECT_TRUE(ok->isEnabled());
        dialog.reject();
    });
}

// Alpha asks for 0 copies and the team for 3. Choice 0 prints one of each whatever the grid says,
// giving 1 and 1; choice 1 takes the grid's counts, giving 0 and 3, so a chosen group can still
// print nothing.
TEST(PrintGroupDlg, CopiesOneOnlyPrintsOneOfEachAndZeroCopiesStayZero)
{
    struct Case
    {
        int choice;
        int alpha, team;
    };
    for (const Case& c : {Case{0, 1, 1}, Case{1, 0, 3}}) {
        testsupport::PrintTestJob job;
        CPrintOptions& options = *GetPrintOptions();
        options.m_CopiesOne = 1;
        options.m_CopiesExtra = 0;
        CPrintGroupDlg dialog(job.doc);
        RunDialog(dialog, [&] {
            Click(Control<QRadioButton>(dialog, c.choice == 0 ? IDC_PRINT_COPIES_ONE
                                                              : IDC_PRINT_COPIES_INDICATED));
            // Extra copies add to the indicated counts, so the field is grey when one of each is
            // printed.
            EXPECT_EQ(Control<QLineEdit>(dialog, IDC_PRINT_EXTRA)->isEnabled(), c.choice == 1);
            dialog.SetRowChecked(dialog.RowOfGroup(job.alpha), true);
            dialog.SetRowChecked(dialog.RowOfGroup(job.team), true);
            Click(Control<QPushButton>(dialog, IDOK));
        });
        EXPECT_EQ(dialog.GetCopies(job.alpha), c.alpha) << c.choice;
        EXPECT_EQ(dialog.GetCopies(job.team), c.team) << c.choice;
        // The choice is kept for the next time; case 0 started from 1, so the option really
        // changed.
        EXPECT_EQ(options.m_CopiesOne, c.choice);
    }
}

// A count below none (a damaged job, a typed "-4", a damaged stored extra)
// prints nothing, and the extra copies never take a count past the largest
// number.
TEST(PrintGroupDlg, IndicatedCopiesStayBetweenNoneAndTheLargestCount)
{
    constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();
    testsupport::PrintTestJob job;
    // The class's own count is below none, as a damaged job would hold it.
    const std::string gamma = job.AddClass("", "Gamma", -4);
    CPrintOptions& options = *GetPrintOptions();
    options.m_CopiesOne = 1;
    options.m_CopiesExtra = -2;
    CPrintGroupDlg dialog(job.doc);
    // The stored extra of -2 is already shown as 0 when the dialog opens.
    EXPECT_EQ(Control<QLineEdit>(dialog, IDC_PRINT_EXTRA)->text(), "0");
    // What the grid keeps of a typed 99999999999.
    dialog.GetGrid().SetItemValue(dialog.RowOfGroup(job.beta), 1, Variant(kMost));
    struct Case
    {
        const char* extra;
        int gamma, beta, team;
    };
    // With 5 extra, Gamma's -4 first becomes 0 and then 5; adding first would give 1. Beta is
    // already at the largest 32-bit count, and 5 more would overflow, so it stays there. The
    // team's 3 become 8.
    for (const Case& c : {Case{"0", 0, kMost, 3}, Case{"5", 5, kMost, 8}}) {
        // The same dialog runs twice, so the second round also shows that counts are worked out
        // from the grid and not from the first round's result: the team gets 8 both from a fresh
        // start and here.
        RunDialog(dialog, [&] {
            Control<QLineEdit>(dialog, IDC_PRINT_EXTRA)->setText(c.extra);
            Click(Control<QPushButton>(dialog, IDC_PRINT_SELECT_ALL));
            Click(Control<QPushButton>(dialog, IDOK));
        });
        EXPECT_EQ(dialog.GetCopies(gamma), c.gamma) << c.extra;
        EXPECT_EQ(dialog.GetCopies(job.beta), c.beta) << c.extra;
        EXPECT_EQ(dialog.GetCopies(job.team), c.team) << c.extra;
    }
    // The extra of the last OK.
    EXPECT_EQ(options.m_CopiesExtra, 5);
}

// Changes a text, a number and a check box before cancelling. All three must keep the values set
// here, the next number included, although a typed one is stored at once on OK.
TEST(PrintGroupDlg, CancelKeepsTheOptions)
{
    testsupport::PrintTestJob job;
    CPrintOptions& options = *GetPrintOptions();
    options.m_Target = CPrintOptions::TargetPdf;
    options.SetFilenamePath("/srv/pdf");
    options.m_UseDrafts = false;
    options.StoreFilenameNextNo(3);
    CPrintGroupDlg dialog(job.doc);
    const int result = RunDialog(dialog, [&] {
        Control<QLineEdit>(dialog, IDC_PRINT_PATH)->setText("/elsewhere");
        Control<QLineEdit>(dialog, IDC_PRINT_NEXT_NUMBER)->setText("99");
        Click(Control<QCheckBox>(dialog, IDC_PRINT_USE_DRAFTS));
        dialog.reject();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(options.GetFilenamePath(), "/srv/pdf");
    EXPECT_FALSE(options.m_UseDrafts);
    EXPECT_EQ(options.m_FilenameNextNo, 3);
}

// Two programs share the settings: the dialog shows the next number as the
// settings file holds it when it opens (another program may have printed
// since this one read it), a number the user types is stored at once, and
// one left as shown stores nothing over another program's.
TEST(PrintGroupDlg, TheNextNumberIsTheStoredOneAndATypedOneIsStored)
{
    testsupport::PrintTestJob job;
    CPrintOptions& options = *GetPrintOptions();
    options.m_Target = CPrintOptions::TargetBitmap;
    options.m_FilenameUse = 2;
    options.StoreFilenameNextNo(4);
    const std::string file = registry::SettingsStore::Instance().FilePath();
    // Plays the other program: a second store over the same file writes the number, and this
    // program's own options do not hear of it.
    const auto otherStores = [&file](DWORD number) {
        registry::SettingsStore other(file);
        EXPECT_EQ(other.SetDword("Print", "FilenameNextNo", number), ERROR_SUCCESS);
    };
    // A new store for each call, so the answer is what the file holds and not what this program's
    // store remembers.
    const auto stored = [&file] {
        registry::SettingsStore other(file);
        DWORD number = 0;
        other.GetDword("Print", "FilenameNextNo", number);
        return number;
    };
    // Written after this program stored 4. The dialog showing 59 below therefore proves that it
    // read the file when it opened.
    otherStores(59);
    {
        CPrintGroupDlg dialog(job.doc);
        EXPECT_EQ(Control<QLineEdit>(dialog, IDC_PRINT_NEXT_NUMBER)->text(), "59");
        RunDialog(dialog, [&] {
            dialog.SetRowChecked(dialog.RowOfGroup(job.alpha), true);
            Control<QLineEdit>(dialog, IDC_PRINT_NEXT_NUMBER)->setText("70");
            Click(Control<QPushButton>(dialog, IDOK));
        });
    }
    EXPECT_EQ(stored(), 70u);
    EXPECT_EQ(options.m_FilenameNextNo, 70);
    {
        CPrintGroupDlg dialog(job.doc);
        RunDialog(dialog, [&] {
            // The field was filled with 70 when the dialog opened and is not touched. OK must
            // notice that and leave 75 in the file instead of taking the count back to 70.
            otherStores(75); // the other program prints meanwhile
            dialog.SetRowChecked(dialog.RowOfGroup(job.alpha), true);
            Click(Control<QPushButton>(dialog, IDOK));
        });
    }
    EXPECT_EQ(stored(), 75u);
}

// Each case sets a target, whether it prints to a file, and the naming, then checks the
// destination's name and which of the folder and number fields are open.
TEST(PrintGroupDlg, TheTargetDecidesWhatMayBeEdited)
{
    struct Case
    {
        std::int32_t target, toFile, use;
        const char* destination;
        bool folder, number;
    };
    // A printer needs folder and number only when it prints to a file. The print job file takes a
    // folder but no number. The bitmap case has naming 3 and so no number, while naming 2 allows
    // one. Target 3 has no plug-in chosen here, so its name is empty and both fields are grey.
    for (const Case& c : {
             Case{0, 0, 2, "Lab printer", false, false},
             Case{0, 1, 2, "Lab printer", true, true},
             Case{1, 0, 2, "Harrowick Print Job file", true, false},
             Case{2, 0, 3, "Bitmap file", true, false},
             Case{3, 0, 2, "", false, false},
             Case{4, 0, 2, "PDF file", true, true},
         }) {
        testsupport::PrintTestJob job;
        CPrintOptions& options = *GetPrintOptions();
        options.m_Target = c.target;
        options.m_ToFile = c.toFile;
        options.m_FilenameUse = c.use;
        options.m_PrinterName = "Lab printer";
        CPrintGroupDlg dialog(job.doc);
        EXPECT_EQ(Control<QLabel>(dialog, IDC_PRINT_DESTINATION)->text().toStdString(),
                  c.destination);
        EXPECT_EQ(Control<QLineEdit>(dialog, IDC_PRINT_PATH)->isEnabled(), c.folder) << c.target;
        EXPECT_EQ(Control<QPushButton>(dialog, IDC_PRINT_BROWSE)->isEnabled(), c.folder);
        EXPECT_EQ(Control<QLineEdit>(dialog, IDC_PRINT_NEXT_NUMBER)->isEnabled(), c.number)
            << c.target << " " << c.toFile;
    }
}

// The set-up changes the target: the dialog shows its name and folder.
class SwitchingSetup : public IAppHooks
{
public:
    // Stands in for the set-up dialog: it changes the global options without showing anything, and
    // the print dialog has to read them again afterwards.
    void RunPrintSetup(CTheDocument&) override
    {
        GetPrintOptions()->m_Target = CPrintOptions::TargetPdf;
        GetPrintOptions()->SetFilenamePath("/srv/pdf");
    }
};

TEST(PrintGroupDlg, SetupAndBrowseRefreshTheDestination)
{
    testsupport::PrintTestJob job;
    GetPrintOptions()->m_Target = CPrintOptions::TargetBitmap;
    GetPrintOptions()->SetFilenamePath("/srv/bitmaps");
    // Declared before the scope that installs it, so it outlives the installation; locals are
    // destroyed in reverse order.
    SwitchingSetup setup;
    AppHooksScope scope(setup);
    CPrintGroupDlg dialog(job.doc);
    // The button works without the dialog being run modally, as the hook returns at once.
    Click(Control<QPushButton>(dialog, IDC_PRINT_SETUP));
    EXPECT_EQ(Control<QLabel>(dialog, IDC_PRINT_DESTINATION)->text(), "PDF file");
    EXPECT_EQ(Control<QLineEdit>(dialog, IDC_PRINT_PATH)->text(), "/srv/pdf");

    // Agrees to the question only if it is the folder question with the expected title and starts
    // in the folder the set-up has just given. Otherwise it cancels, the path stays "/srv/pdf" and
    // the last check fails.
    ui::ModalHook hook([](const ui::ModalQuestion& question) -> std::optional<ui::ModalAnswer> {
        const auto* folder = std::get_if<ui::FolderQuestion>(&question);
        if (!folder || folder->title != "Path to print file to" ||
            folder->initialFolder != "/srv/pdf")
            return ui::ModalAnswer{IDCANCEL, {}};
        return ui::ModalAnswer{IDOK, {"/srv/chosen"}};
    });
    Click(Control<QPushButton>(dialog, IDC_PRINT_BROWSE));
    EXPECT_EQ(Control<QLineEdit>(dialog, IDC_PRINT_PATH)->text(), "/srv/chosen");
}

// Only the heading row is left in the grid, and with nothing to choose OK stays grey.
TEST(PrintGroupDlg, AJobWithoutGroupsCannotBePrinted)
{
    CTheDocument doc;
    CPrintGroupDlg dialog(doc);
    EXPECT_EQ(dialog.GetGrid().GetRowCount(), 1);
    EXPECT_FALSE(Control<QPushButton>(dialog, IDOK)->isEnabled());
}

} // namespace
