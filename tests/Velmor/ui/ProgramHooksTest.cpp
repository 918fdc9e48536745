/*
 * Runs document commands with the program's hooks installed and acts on the windows they open.
 * Each test makes a job in temporary options, clears the modified flag, installs the hooks and
 * then executes commands. A command that opens a modal dialog does not return until the dialog
 * closes, so whatever is to close it must be set up beforehand. The results are read from the
 * document afterwards.
 */
#include "Velmor/ui/ProgramHooks.h"

#include "AppPartsEnvironment.h"
#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/DocumentCommands.h"
#include "Velmor/images/ImagesResources.h"
#include "Velmor/render/ui/ColorManagementDlg.h"
#include "Velmor/shell/ui/AspectRatiosDlg.h"
#include "platform/ui/CommandTarget.h"
#include "Velmor/shell/ui/NotesDlg.h"
#include "Velmor/shell/ui/PropertiesDlg.h"
#include "platform/ui/ModalQuestion.h"
#include "DialogDriving.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

namespace {

// Export images opens the export dialog on the job, and closing it changes
// nothing in the job.
TEST(ProgramHooks, ExportImagesOpensTheExportDialog)
{
    testsupport::TempDir dir;
    testsupport::JobOptionsScope options{dir.path()};
    CTheDocument doc;
    ASSERT_TRUE(doc.NewJob());
    // Cleared after NewJob, so that a modified flag found later comes from the command.
    doc.SetModifiedFlag(false);
    AppHooksScope hooks(ProgramHooks());
    ui::ModalHook hook;
    QString shown;
    // A zero timer fires once an event loop runs, which here is the loop of the dialog the command
    // opens. If no dialog is active, shown stays empty and the title check fails.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shown = dialog->windowTitle();
            dialog->reject();
        }
    });
    EXPECT_TRUE(ui::ExecuteCommand(doc, ID_EXPORT_IMAGES));
    EXPECT_EQ(shown, QStringLiteral("Export images"));
    EXPECT_TRUE(hook.MessageBoxes().empty());
    EXPECT_FALSE(doc.IsModified());
    doc.CloseJob();
}

// The job's Aspect ratio guides and the colour-management sheet open the
// program's windows; closing them with Cancel changes nothing.
TEST(ProgramHooks, AspectRatiosAndColourManagementOpenTheirWindows)
{
    testsupport::TempDir dir;
    testsupport::JobOptionsScope options{dir.path()};
    CTheDocument doc;
    ASSERT_TRUE(doc.NewJob());
    doc.SetModifiedFlag(false);
    AppHooksScope hooks(ProgramHooks());
    std::vector<std::string> opened;
    // Closes one dialog per call, so it is called anew before each window is opened. The names are
    // gathered in order, and a window of another type would add nothing and fail the comparison.
    const auto cancelNext = [&opened] {
        QTimer::singleShot(0, [&opened] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            if (dynamic_cast<CAspectRatiosDlg*>(modal))
                opened.push_back("aspect ratios");
            if (dynamic_cast<CColorManagementDlg*>(modal))
                opened.push_back("colour management");
            // Rejected whatever its type, since an open dialog would keep the command from
            // returning.
            static_cast<QDialog*>(modal)->reject();
        });
    };
    cancelNext();
    EXPECT_TRUE(ui::ExecuteCommand(doc, ID_ASPECT_RATIOS));
    cancelNext();
    // Called directly on the installed hooks, not through a command; false is the answer to a
    // cancelled sheet.
    EXPECT_FALSE(AppHooks().ShowColorManagement(&doc));
    EXPECT_EQ(opened, (std::vector<std::string>{"aspect ratios", "colour management"}));
    EXPECT_FALSE(doc.IsModified());
    doc.CloseJob();
}

// File > Notes and File > Properties run their dialogs over the job: OK
// stores the notes (the job is modified even when they did not change) and
// the budgets in whole kilobytes; Cancel changes nothing.
TEST(ProgramHooks, NotesAndPropertiesEditTheJob)
{
    testsupport::TempDir dir;
    testsupport::JobOptionsScope options{dir.path()};
    CTheDocument doc;
    ASSERT_TRUE(doc.NewJob());
    doc.SetNotes("old");
    doc.ApplyProperties({0, 0});
    // The notes and budgets above are starting values, so the flag is cleared after them and
    // before the first dialog.
    doc.SetModifiedFlag(false);
    AppHooksScope hooks(ProgramHooks());

    WhenOpen<CNotesDlg>([](CNotesDlg& notes) { notes.reject(); });
    EXPECT_TRUE(ui::ExecuteCommand(doc, ID_NOTES));
    EXPECT_FALSE(doc.IsModified());
    WhenOpen<CNotesDlg>([](CNotesDlg& notes) { notes.accept(); });
    EXPECT_TRUE(ui::ExecuteCommand(doc, ID_NOTES));
    EXPECT_TRUE(doc.IsModified());
    // OK without an edit must store the same text again, even though it marks the job as modified.
    EXPECT_EQ(doc.GetNotes(), "old");
    WhenOpen<CNotesDlg>([](CNotesDlg& notes) {
        notes.Edit().setPlainText("new");
        notes.accept();
    });
    EXPECT_TRUE(ui::ExecuteCommand(doc, ID_NOTES));
    EXPECT_EQ(doc.GetNotes(), "new");

    WhenOpen<CPropertiesDlg>([](CPropertiesDlg& sheet) {
        // The sheet opens with the stored budget of 0, set by ApplyProperties above.
        EXPECT_EQ(sheet.Preview().text(), "0");
        sheet.Preview().setText("3");
        Click(&sheet.AdjustSize());
        sheet.Limit().setText("5");
        sheet.accept();
    });
    EXPECT_TRUE(ui::ExecuteCommand(doc, ID_FILE_PROPERTIES));
    // The numbers typed, 3 and 5, are stored as they are, with no conversion to bytes.
    EXPECT_EQ(doc.GetProperties().draftBudgetKiB, 3u);
    EXPECT_EQ(doc.GetProperties().finalBudgetKiB, 5u);
    doc.CloseJob();
}

} // namespace
