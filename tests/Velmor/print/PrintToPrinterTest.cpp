#include "Velmor/print/PrintToPrinter.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/PrintUi.h"
#include "Velmor/shell/ColorManagementSettings.h"
#include "Velmor/render/IcmManager.h"
#include "platform/registry/SettingsStore.h"
#include "platform/ui/ModalQuestion.h"
#include "PathFunctions.h"
#include "FakePrinter.h"
#include "GroupPageFixture.h"
#include "IccTestProfiles.h"
#include "PrintRunFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace fakeprinter;

class PrintToPrinterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = *GetPrintOptions();
        GetPrintOptions()->m_printer = CPrinterChoice("Studio");
    }
    void TearDown() override { *GetPrintOptions() = m_Saved; }

    FakeSystem system;
    PrinterSystemScope scope{system};
    CPrintOptions m_Saved;
};

// Printing to a file asks once for the file; cancelling stops the run with
// no error to report. The document is named after the job and the program.
TEST_F(PrintToPrinterTest, OneAsksForTheFileOnce)
{
    {
        CPrintToPrinterOne target(nullptr, true);
        ASSERT_TRUE(target.Begin());
        ui::ModalHook hook([](const ui::ModalQuestion&) {
            return std::optional<ui::ModalAnswer>(ui::ModalAnswer{IDCANCEL, {}});
        });
        EXPECT_FALSE(target.StartDoc(nullptr));
        EXPECT_FALSE(target.HasError());
        ASSERT_EQ(hook.FileDialogs().size(), 1u);
        EXPECT_EQ(hook.FileDialogs()[0].title, "Print to file");
        // The printer system writes a PDF, and the dialog offers what it writes.
        EXPECT_EQ(hook.FileDialogs()[0].defaultExtension, "pdf");
        EXPECT_EQ(hook.FileDialogs()[0].filter, "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*||");
        EXPECT_TRUE(system.docs.empty());
    }
    CPrintToPrinterOne target(nullptr, true);
    ASSERT_TRUE(target.Begin());
    ui::ModalHook hook([](const ui::ModalQuestion&) {
        return std::optional<ui::ModalAnswer>(ui::ModalAnswer{IDOK, {"/tmp/run.pdf"}});
    });
    EXPECT_TRUE(target.StartDoc(nullptr));
    ASSERT_EQ(system.docs.size(), 1u);
    EXPECT_EQ(system.docs[0], " - Clasmont|/tmp/run.pdf");
    EXPECT_EQ(CPrintToPrinterOne::GetOutputPath(), "/tmp/run.pdf");
    EXPECT_TRUE(target.EndDoc(nullptr, true));
    EXPECT_TRUE(target.Close(true));
    EXPECT_EQ(target.GetContext(), nullptr);
}

// No printer to open: the context has said "Cannot open printer"; Begin
// records the reason for the run's report.
TEST_F(PrintToPrinterTest, BeginFailsWithoutAPrinter)
{
    GetPrintOptions()->m_printer = CPrinterChoice("");
    ui::ModalHook hook;
    CPrintToPrinterOne target(nullptr, false);
    EXPECT_FALSE(target.Begin());
    EXPECT_TRUE(target.HasError());
    EXPECT_EQ(target.GetErrorCode(), HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_NAME));
    EXPECT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_EQ(target.GetContext(), nullptr);
}

// The class job printed on the test's printer through the print command.
class PrinterTargetRun : public grouppagetest::GroupPageJob
{
protected:
    class ChooseTheClass : public IAppHooks
    {
    public:
        std::optional<PrintGroupCopies> ChooseGroups(CTheDocument&) override { return groups; }
        PrintGroupCopies groups;
    };

    void SetUp() override
    {
        GroupPageJob::SetUp();
        m_SavedOptions = *GetPrintOptions();
        m_SavedColour = ColorManagementSettings::Instance();
        CPrintOptions& options = *GetPrintOptions();
        options.m_Target = CPrintOptions::TargetPrinter;
        options.m_printer = CPrinterChoice("Studio");
        options.m_PrinterDriver.clear();
        options.m_ToFile = 0;
        options.m_SendSeparatePages = false;
        options.m_BatchPrint = false;
        options.m_UseDrafts = false;
        options.m_PickBestSize = 0;
        m_Ui.groups[m_Group] = 1;
        system.draw = true;
        IcmManager::ReleaseCache();
    }
    void TearDown() override
    {
        *GetPrintOptions() = m_SavedOptions;
        ColorManagementSettings::Instance() = m_SavedColour;
        IcmManager::ReleaseCache();
        g_bPrintAbort = false;
        GroupPageJob::TearDown();
    }

    fakeprinter::FakeSystem system;
    PrinterSystemScope scope{system};
    ChooseTheClass m_Ui;
    AppHooksScope m_UiScope{m_Ui};
    CPrintOptions m_SavedOptions;
    ColorManagementSettings m_SavedColour;
};

// Individual files hold PDF and are named ".pdf". Named by the sequence
// number, a run takes the number the settings hold (another program may have
// stored it since this one read it), passes over a number whose file exists
// and stores the number after its page; the printer writes a temporary that
// takes the final name once whole. Named otherwise, the number stays.
TEST_F(PrinterTargetRun, IndividualFilesAreNumberedOnFromTheStoredNumber)
{
    CPrintOptions& options = *GetPrintOptions();
    options.m_ToFile = CPrintOptions::ToFileOnePerPage;
    options.SetFilenamePath(m_Dir.file("out"));
    options.m_FilenamePre = "grp";
    options.m_FilenamePost.clear();
    options.m_FilenameExt = "jpg";
    options.m_CutMarksOn = false;
    std::filesystem::create_directories(m_Dir.file("out"));
    testsupport::WriteFileBytes(m_Dir.file("out/grp7(1).pdf"), "earlier");
    system.writeFiles = true;
    const std::string settings = registry::SettingsStore::Instance().FilePath();
    const auto stored = [&settings] {
        registry::SettingsStore other(settings);
        DWORD number = 0;
        other.GetDword("Print", "FilenameNextNo", number);
        return number;
    };
    for (const std::int32_t use : {2, 0}) {
        SCOPED_TRACE(use);
        options.m_FilenameUse = use;
        options.m_FilenameNextNo = 1; // as this program read it at start
        {
            registry::SettingsStore other(settings);
            ASSERT_EQ(other.SetDword("Print", "FilenameNextNo", 7), ERROR_SUCCESS);
        }
        system.docs.clear();
        ui::ModalHook hook;
        RunPrintCommand(m_Doc);
        EXPECT_TRUE(hook.MessageBoxes().empty()) << hook.MessageBoxes().front().text;
        ASSERT_EQ(system.docs.size(), 1u);
        const std::string output = system.docs[0].substr(system.docs[0].find('|') + 1);
        if (use == 2) {
            EXPECT_EQ(GetFolderPart(output), m_Dir.file("out"));
            EXPECT_EQ(GetFileNamePart(output).rfind("grp8.print-claim.", 0), 0u) << output;
            EXPECT_EQ(testsupport::ReadFileBytes(m_Dir.file("out/grp8(1).pdf")).substr(0, 8),
                      "%PDF-1.4");
            EXPECT_FALSE(std::filesystem::exists(output));
            EXPECT_EQ(stored(), 9u);
        } else {
            EXPECT_EQ(GetFileExtension(output), "pdf") << output;
            EXPECT_EQ(stored(), 7u);
        }
        EXPECT_EQ(testsupport::ReadFileBytes(m_Dir.file("out/grp7(1).pdf")), "earlier");
    }
}

// Numbered individual files follow the rule of every numbered file: a
// number is taken by any file of it (another section here), a kill while a
// sheet is drawn leaves no file under a final name, only the claim that the
// next run removes.
TEST_F(PrinterTargetRun, IndividualFilesTakeAFreeNumberAndAKillLeavesNoFile)
{
    CPrintOptions& options = *GetPrintOptions();
    options.m_ToFile = CPrintOptions::ToFileOnePerPage;
    options.SetFilenamePath(m_Dir.file("out"));
    options.m_FilenamePre = "grp";
    options.m_FilenamePost.clear();
    options.m_FilenameUse = 2;
    options.m_CutMarksOn = false;
    system.writeFiles = true;
    std::filesystem::create_directories(m_Dir.file("out"));
    testsupport::WriteFileBytes(m_Dir.file("out/grp95^1(1).pdf"), "earlier");
    options.StoreFilenameNextNo(95);
    const pid_t child = printrun::ForkToDraw();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Killed as its sheet starts.
        system.killAtPage = true;
        ui::ModalHook hook;
        RunPrintCommand(m_Doc);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(printrun::FolderNames(m_Dir.file("out")),
              (std::set<std::string>{"grp95^1(1).pdf", "grp96.print-claim"}));
    ui::ModalHook hook;
    RunPrintCommand(m_Doc);
    EXPECT_TRUE(hook.MessageBoxes().empty()) << hook.MessageBoxes().front().text;
    EXPECT_EQ(printrun::FolderNames(m_Dir.file("out")),
              (std::set<std::string>{"grp95^1(1).pdf", "grp96(1).pdf"}));
    EXPECT_EQ(testsupport::ReadFileBytes(m_Dir.file("out/grp95^1(1).pdf")), "earlier");
}

// Cancelling the file that a run prints to stops the run: nothing printed,
// no message.
TEST_F(PrinterTargetRun, CancelledPrintToFileSaysNothing)
{
    GetPrintOptions()->m_ToFile = 1;
    ui::ModalHook hook([](const ui::ModalQuestion&) {
        return std::optional<ui::ModalAnswer>(ui::ModalAnswer{IDCANCEL, {}});
    });
    RunPrintCommand(m_Doc);
    EXPECT_EQ(hook.FileDialogs().size(), 1u);
    EXPECT_TRUE(hook.MessageBoxes().empty());
    EXPECT_TRUE(system.docs.empty());
    EXPECT_TRUE(system.sheets.empty());
}

// With colour management on, the pages are drawn for the profile chosen for
// the printer.
TEST_F(PrinterTargetRun, ColourManagedPagesAreDrawnForThePrintersProfile)
{
    ui::ModalHook hook;
    RunPrintCommand(m_Doc);
    ASSERT_TRUE(hook.MessageBoxes().empty());
    ASSERT_EQ(system.sheets.size(), 1u);
    const QImage plain = system.sheets[0];

    // A printer whose red, green and blue are those of a wide space.
    const cmsCIExyYTRIPLE wide = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    const std::vector<std::uint8_t> bytes =
        icctest::TakeProfileBytes(cmsCreateRGBProfile(&white, &wide, curves));
    cmsFreeToneCurve(gamma);
    const std::string profile = m_Dir.file("wide-printer.icc");
    testsupport::WriteFileBytes(profile, std::string(bytes.begin(), bytes.end()));
    GetPrintOptions()->m_printer.SetIcmProfile(profile);
    ColorManagementSettings::Instance().m_Enabled = true;
    ASSERT_TRUE(m_Doc.SetJobColorSpace(1)); // sRGB
    system.sheets.clear();
    RunPrintCommand(m_Doc);
    ASSERT_TRUE(hook.MessageBoxes().empty()) << hook.MessageBoxes()[0].text;
    ASSERT_EQ(system.sheets.size(), 1u);
    ASSERT_EQ(system.sheets[0].size(), plain.size());
    EXPECT_NE(system.sheets[0], plain) << "drawn as without colour management";
}

} // namespace
