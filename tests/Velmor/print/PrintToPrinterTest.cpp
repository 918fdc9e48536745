#include "Velmor/print/PrintToPrinter.h"
#include "Velmor/print/PrintOptions.h"
#include "platform/ui/ModalQuestion.h"
#include "FakePrinter.h"

#include <gtest/gtest.h>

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
        EXPECT_EQ(hook.FileDialogs()[0].defaultExtension, "prn");
        EXPECT_EQ(hook.FileDialogs()[0].filter, "Print Files  (*.prn)|*.prn|All Files (*.*)|*.*||");
        EXPECT_TRUE(system.docs.empty());
    }
    CPrintToPrinterOne target(nullptr, true);
    ASSERT_TRUE(target.Begin());
    ui::ModalHook hook([](const ui::ModalQuestion&) {
        return std::optional<ui::ModalAnswer>(ui::ModalAnswer{IDOK, {"/tmp/run.prn"}});
    });
    EXPECT_TRUE(target.StartDoc(nullptr));
    ASSERT_EQ(system.docs.size(), 1u);
    EXPECT_EQ(system.docs[0], " - Clasmont|/tmp/run.prn");
    EXPECT_EQ(CPrintToPrinterOne::GetOutputPath(), "/tmp/run.prn");
    EXPECT_TRUE(target.EndDoc(nullptr, true));
    EXPECT_TRUE(target.Close(true));
    EXPECT_EQ(target.GetContext(), nullptr);
}

// The next file number moves on once per page printed well to files, with
// sequential numbering only.
TEST_F(PrintToPrinterTest, IndividualFilesAdvanceTheNextNumber)
{
    CPrintOptions& options = *GetPrintOptions();
    struct Case
    {
        bool toFile;
        int use;
        bool ok;
        int advance;
    };
    for (const Case& c : {Case{true, 2, true, 1}, Case{true, 2, false, 0}, Case{true, 0, true, 0},
                          Case{false, 2, true, 0}}) {
        options.m_FilenameUse = c.use;
        options.m_FilenameNextNo = 7;
        CPrintToPrinterIndividual target(nullptr, c.toFile);
        EXPECT_TRUE(target.EndPage(nullptr, c.ok));
        EXPECT_EQ(options.m_FilenameNextNo, 7 + c.advance);
    }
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

} // namespace
