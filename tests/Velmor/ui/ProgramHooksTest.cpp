#include "Velmor/ui/ProgramHooks.h"

#include "AppPartsEnvironment.h"
#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/images/ImagesResources.h"
#include "platform/ui/CommandTarget.h"
#include "Velmor/document/DocumentCommands.h"
#include "Velmor/shell/ui/NotesDlg.h"
#include "Velmor/shell/ui/PropertiesDlg.h"
#include "platform/ui/ModalQuestion.h"
#include "../subjects/ui/DialogDriving.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// The export dialog is not built yet: Export images says so instead of
// doing nothing, and changes nothing in the job.
TEST(ProgramHooks, ExportImagesSaysThatItIsNotAvailable)
{
    testsupport::TempDir dir;
    testsupport::JobOptionsScope options{dir.path()};
    CTheDocument doc;
    ASSERT_TRUE(doc.NewJob());
    doc.SetModifiedFlag(false);
    AppHooksScope hooks(ProgramHooks());
    ui::ModalHook hook;
    EXPECT_TRUE(ui::ExecuteCommand(doc, ID_EXPORT_IMAGES));
    const std::vector<ui::MessageBoxQuestion> boxes = hook.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kImagesExportNotAvailable);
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
    doc.SetModifiedFlag(false);
    AppHooksScope hooks(ProgramHooks());

    WhenOpen<CNotesDlg>([](CNotesDlg& notes) { notes.reject(); });
    EXPECT_TRUE(ui::ExecuteCommand(doc, ID_NOTES));
    EXPECT_FALSE(doc.IsModified());
    WhenOpen<CNotesDlg>([](CNotesDlg& notes) { notes.accept(); });
    EXPECT_TRUE(ui::ExecuteCommand(doc, ID_NOTES));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetNotes(), "old");
    WhenOpen<CNotesDlg>([](CNotesDlg& notes) {
        notes.Edit().setPlainText("new");
        notes.accept();
    });
    EXPECT_TRUE(ui::ExecuteCommand(doc, ID_NOTES));
    EXPECT_EQ(doc.GetNotes(), "new");

    WhenOpen<CPropertiesDlg>([](CPropertiesDlg& sheet) {
        EXPECT_EQ(sheet.Preview().text(), "0");
        sheet.Preview().setText("3");
        Click(&sheet.AdjustSize());
        sheet.Limit().setText("5");
        sheet.accept();
    });
    EXPECT_TRUE(ui::ExecuteCommand(doc, ID_FILE_PROPERTIES));
    EXPECT_EQ(doc.GetProperties().draftBudgetKiB, 3u);
    EXPECT_EQ(doc.GetProperties().finalBudgetKiB, 5u);
    doc.CloseJob();
}

} // namespace
