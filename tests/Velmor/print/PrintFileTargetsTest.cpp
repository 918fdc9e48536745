// What the file targets share: an output folder that cannot be made is said
// once, stops the run and leaves nothing.
#include "PrintRunFixture.h"
#include "platform/ui/ModalQuestion.h"

#include <gtest/gtest.h>

namespace {

using namespace printrun;
namespace fs = std::filesystem;

TEST_F(TargetRun, AnOutputFolderThatCannotBeMadeIsSaidOnceAndStopsTheRun)
{
    // A file stands where a folder on the way would be.
    testsupport::WriteFileBytes(m_Dir.file("taken"), "x");
    const std::string folder = m_Dir.file("taken/out");
    CGroupPage page(&m_Doc, m_Group);
    for (std::int32_t kind : {CPrintOptions::TargetBitmap, CPrintOptions::TargetScript}) {
        SCOPED_TRACE(kind);
        UseTarget(kind, folder);
        ui::ModalHook hook;
        std::unique_ptr<CPrintTo> target = CreatePrintTarget(&m_Doc);
        ASSERT_TRUE(target);
        EXPECT_FALSE(Run(*target, {&page}));
        target->ReportError();
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text, "Unable to create directory " + folder);
        EXPECT_EQ(testsupport::ReadFileBytes(m_Dir.file("taken")), "x");
    }
}

} // namespace
