#include "Velmor/ui/ProgramHooks.h"

#include "AppPartsEnvironment.h"
#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/images/ImagesResources.h"
#include "platform/ui/CommandTarget.h"
#include "platform/ui/ModalQuestion.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Export images opens the export dialog on the job, and closing it changes
// nothing in the job.
TEST(ProgramHooks, ExportImagesOpensTheExportDialog)
{
    testsupport::TempDir dir;
    testsupport::JobOptionsScope options{dir.path()};
    CTheDocument doc;
    ASSERT_TRUE(doc.NewJob());
    doc.SetModifiedFlag(false);
    AppHooksScope hooks(ProgramHooks());
    ui::ModalHook hook;
    QString shown;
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

} // namespace
