/*
 * Drives the import of detail fields on the options page from end to end. A job with one extra
 * file field is saved to a temporary folder, its path is given to the page by a hook that answers
 * the file dialog, and the new default is then read both from memory and from the profile. The
 * same page is next given a file holding plain text. The default setup is shared by the process,
 * so it is kept at the start and put back at the end.
 */
#include "Velmor/ui/OptionsDefaultPpg.h"

#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/designer/DesignLibraryScan.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/subjects/DefaultDetailSetup.h"
#include "platform/registry/Profile.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <gtest/gtest.h>

namespace {

// Importing the detail fields of a job makes them the default at once, in
// the profile too, and leaves the template library where it was; a file
// that is not a job is reported and changes nothing.
TEST(OptionsDefaultPpg, ImportedDetailFieldsBecomeTheDefaultAtOnce)
{
    testsupport::TempDir dir;
    testsupport::JobOptionsScope options{dir.path()};
    const DefaultDetailSetup before = DefaultDetailSetup::Get();
    const std::string job = dir.file("source.hvj");
    {
        CTheDocument doc;
        ASSERT_TRUE(doc.NewJob());
        DefaultDetailSetup setup = doc.Subjects().GetDetailSetup();
        DetailField field;
        field.id = "imported-id";
        field.name = "Imported";
        setup.fileFields.Add(field);
        ASSERT_TRUE(doc.Subjects().ApplyDetailSetup(setup));
        // Every question the save asks gets OK and the job's path, so the hook is kept to this
        // block.
        ui::ModalHook save([&job](const ui::ModalQuestion&) -> std::optional<ui::ModalAnswer> {
            return ui::ModalAnswer{IDOK, {job}};
        });
        ASSERT_TRUE(doc.SaveJobAs());
        doc.CloseJob();
    }
    // Set before the import, so that a change of the folder by the import would show in the last
    // check of this part.
    SetDesignsFolder("/elsewhere");
    COptionsDlg sheet(CAppOptions::Instance(), 0, nullptr);
    auto* page = new COptionsDefaultPpg(&sheet);
    {
        ui::ModalHook answers([&job](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
            if (std::holds_alternative<ui::FileDialogQuestion>(q)) {
                EXPECT_EQ(std::get<ui::FileDialogQuestion>(q).title, "Import detail fields from");
                return ui::ModalAnswer{IDOK, {job}};
            }
            return std::nullopt;
        });
        page->OnImportDetailFields();
        EXPECT_TRUE(answers.MessageBoxes().empty());
    }
    // The sheet is cancelled before the checks: the imported fields must stay although the sheet
    // was not accepted.
    sheet.reject();
    EXPECT_TRUE(DefaultDetailSetup::Get().fileFields.HasName("Imported"));
    // A fresh object filled by Load shows what the profile holds, apart from the default in
    // memory.
    DefaultDetailSetup stored;
    stored.Load();
    EXPECT_TRUE(stored.fileFields.HasName("Imported"));
    EXPECT_EQ(GetDesignsSources().templatesFolder, "/elsewhere");

    const std::string notAJob = dir.file("not-a-job.hvj");
    testsupport::WriteFileBytes(notAJob, "text");
    {
        ui::ModalHook answers(
            [&notAJob](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
                if (std::holds_alternative<ui::FileDialogQuestion>(q))
                    return ui::ModalAnswer{IDOK, {notAJob}};
                return std::nullopt;
            });
        page->OnImportDetailFields();
        // One message box reports the bad file, and the fields imported earlier must still be the
        // default.
        EXPECT_EQ(answers.MessageBoxes().size(), 1u);
    }
    EXPECT_TRUE(DefaultDetailSetup::Get().fileFields.HasName("Imported"));
    SetDefaultDetailSetup(before);
}

} // namespace
