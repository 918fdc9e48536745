#include "Velmor/ui/ProgramHooks.h"

#include "AppPartsEnvironment.h"
#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/images/ImagesResources.h"
#include "platform/ui/CommandTarget.h"
#include "platform/ui/ModalQuestion.h"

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

} // namespace
