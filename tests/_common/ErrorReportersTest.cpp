/*
 * Checks how exceptions become message boxes: which text, caption and flags each kind gets, and
 * what the caller is told. ui::ModalHook records the boxes raised while it lives, and OneBox runs
 * a piece of work under such a hook and hands back the box. The first test goes through
 * RunReportingErrors, the second through ShowComErrorMessage with a component registered for the
 * occasion, the third through the command dispatch.
 */
#include "Archive.h"
#include "ErrorReporters.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

const std::string App = "Clasmont";

// The wording comes from the system and may be absent, so the expected text is looked up the same
// way, with the fallback for codes the system has no message for.
std::string SystemTextOr(HRESULT hr, const std::string& fallback)
{
    return SystemMessageText(hr).value_or(fallback);
}

std::string UnexpectedText()
{
    return SystemTextOr(STG_E_UNKNOWN, "An unexpected error occurred");
}

// The one box shown while f runs.
ui::MessageBoxQuestion OneBox(const std::function<void()>& f)
{
    // The hook has to exist before f runs, as it collects the boxes. EXPECT_EQ does not stop the
    // test, so an empty list gives a default box instead of a call to front() on nothing.
    ui::ModalHook hook;
    f();
    const auto boxes = hook.MessageBoxes();
    EXPECT_EQ(boxes.size(), 1u);
    return boxes.empty() ? ui::MessageBoxQuestion{} : boxes.front();
}

class EmptyTextError : public std::exception
{
public:
    const char* what() const noexcept override { return ""; }
};

} // namespace

TEST(ErrorReporters, CatchChainBranches)
{
    EXPECT_EQ(ErrorBoxFlags, MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST);
    // Each case throws one kind of exception. Only CException gets the exclamation flags; the
    // others get ErrorBoxFlags. Source sites are cut to the file name: "C:\src\Job.cpp" and 12
    // become "Job.cpp(12)".
    struct Case
    {
        const char* what;
        std::function<void()> work;
        std::string text;
        UINT flags;
    } cases[] = {
        {"framework exception", [] { throw CException("Disk is gone."); }, "Disk is gone.",
         MB_OK | MB_ICONEXCLAMATION},
        {"program exception",
         [] { throw CMyException(E_FILE_INVALID, "E_FILE_INVALID", "C:\\src\\Job.cpp", 12); },
         "E_FILE_INVALID Job.cpp(12)", ErrorBoxFlags},
        {"COM error", [] { throw ComError(E_FAIL); },
         SystemTextOr(E_FAIL, "Unknown error 0x80004005"), ErrorBoxFlags},
        {"standard exception", [] { throw std::runtime_error("Archive Offset"); }, "Archive Offset",
         ErrorBoxFlags},
        // An archive's failure is said in words, its site kept.
        {"archive exception", [] { throw mzr::TArchiveException(3); }, "The data is cut short.",
         ErrorBoxFlags},
        {"archive exception at a site",
         [] { throw mzr::TArchiveException::TArchiveExceptionAt(7, "src/Job.cpp", 9); },
         "The data is in a form this version of the program does not read (Job.cpp(9)).",
         ErrorBoxFlags},
        // The stream archive's own text names its code in hexadecimal.
        {"stream archive failure", [] { mzr::ThrowArchiveStreamError(STG_E_MEDIUMFULL); },
         SystemTextOr(STG_E_MEDIUMFULL, "?"), ErrorBoxFlags},
        {"standard exception without text", [] { throw EmptyTextError(); }, UnexpectedText(),
         ErrorBoxFlags},
        {"anything else", [] { throw 42; }, UnexpectedText(), ErrorBoxFlags},
    };
    for (const auto& c : cases) {
        // Starts as true, so the false below must be the result of RunReportingErrors.
        bool finished = true;
        const auto box = OneBox([&] { finished = RunReportingErrors(c.work); });
        EXPECT_FALSE(finished) << c.what;
        EXPECT_EQ(box.text, c.text) << c.what;
        EXPECT_EQ(box.caption, App) << c.what;
        EXPECT_EQ(box.flags, c.flags) << c.what;
    }

    // Work that throws nothing returns true and raises no box.
    ui::ModalHook quiet;
    EXPECT_TRUE(RunReportingErrors([] {}));
    EXPECT_TRUE(quiet.MessageBoxes().empty());
}

TEST(ErrorReporters, ComErrorTextsAndCaptions)
{
    const CLSID clsid = Guid("{3B1C2D4E-5F60-4A7B-8C9D-0E1F2A3B4C5D}");
    const IID iid = Guid("{A572BAD3-E936-11D0-B5D8-A0332E90214F}");
    // Registered under both a ProgID and a class id, so either spelling of an error's source leads
    // to the same display name, which becomes the caption. The function at the end returns a null
    // pointer; these cases look only at captions and texts.
    ClassRegistry::Instance().Register(
        {clsid, "Velmor.ReporterTest.1", "Reporter Test Object", {}, [] {
             return ComPtr<IUnknown>();
         }});
    // Codes of the interface facility from 0x200 up mean whatever the interface defines, so a
    // system message would mislead: 0x80040200 and 0x8004A001 are shown as "#{interface}#code#".
    // REGDB_E_CLASSNOTREG, 0x80040154, has the same facility but lies below 0x200, so it keeps the
    // system's text. A description given with the error is shown as it is.
    struct Case
    {
        const char* what;
        ComError error;
        std::string caption;
        std::string text;
    } cases[] = {
        {"registered ProgID", ComError(E_FAIL, iid, "Velmor.ReporterTest.1", "It broke."),
         "Reporter Test Object", "It broke."},
        {"registered class id", ComError(E_FAIL, iid, clsid.ToString(), "It broke."),
         "Reporter Test Object", "It broke."},
        // A source that names no registered component (the engine's) is no
        // title: the box has the program's.
        {"unregistered source", ComError(E_FAIL, iid, "Other.Thing", "No."), App, "No."},
        {"the engine's source", ComError(E_FAIL, iid, "mzrImage", "No."), App, "No."},
        {"interface code without error info", ComError(MakeHResult(0x80040200), iid), App,
         "#{00000000-0000-0000-0000-000000000000}#80040200#"},
        {"interface code with error info", ComError(MakeHResult(0x8004A001), iid, "Other.Thing"),
         App, "#{A572BAD3-E936-11D0-B5D8-A0332E90214F}#8004A001#"},
        {"interface code in the system range", ComError(REGDB_E_CLASSNOTREG, iid), App,
         SystemTextOr(REGDB_E_CLASSNOTREG, "Unknown error 0x80040154")},
        {"code without system text", ComError(MakeHResult(0x80030F0F)), App,
         SystemTextOr(MakeHResult(0x80030F0F), "Unknown error 0x80030F0F")},
    };
    for (const auto& c : cases) {
        const auto box = OneBox([&] { ShowComErrorMessage(c.error); });
        EXPECT_EQ(box.caption, c.caption) << c.what;
        EXPECT_EQ(box.text, c.text) << c.what;
        EXPECT_EQ(box.flags, ErrorBoxFlags) << c.what;
    }
    // The registry is one shared instance, so an entry left behind would be visible to later
    // tests.
    ClassRegistry::Instance().Unregister(clsid);
}

// A command handler's failure is reported with one box at the dispatch; the
// next command runs as before.
TEST(ErrorReporters, CommandDispatchReportsAHandlersFailure)
{
    // Command 1 throws, command 2 counts its runs, and command 3 has no handler.
    class Target : public ui::CCmdTarget
    {
    public:
        Target()
        {
            OnCommand(1, [] { throw std::runtime_error("Export images failed."); });
            OnCommand(2, [this] { ++m_Runs; });
        }
        int m_Runs = 0;
    } target;

    bool ran = true;
    const auto box = OneBox([&] { ran = ExecuteCommandReportingErrors(target, 1); });
    EXPECT_FALSE(ran);
    EXPECT_EQ(box.text, "Export images failed.");
    EXPECT_EQ(box.flags, ErrorBoxFlags);

    // The hook inside OneBox is gone by now; this one sees only the boxes of the next two
    // commands.
    ui::ModalHook quiet;
    EXPECT_TRUE(ExecuteCommandReportingErrors(target, 2));
    // False stands both for a handler that failed and for a command without a handler; only the
    // failure raises a box.
    EXPECT_FALSE(ExecuteCommandReportingErrors(target, 3)) << "nobody handles it";
    EXPECT_EQ(target.m_Runs, 1);
    EXPECT_TRUE(quiet.MessageBoxes().empty());
}
