// The print command run through the in-memory target: the order of the
// pages, runs and copies, the pictures, and every way a run can end.
#include "DamagedJpeg.h"
#include "GoldenImage.h"
#include "GroupPageFixture.h"
#include "InLocale.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/render/GroupPage.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/PrintToMemory.h"
#include "Velmor/print/PrintCommands.h"
#include "Velmor/print/PrintUi.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"
#include "Velmor/document/JobSubjects.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace grouppagetest;

// Counts the print events of the document.
class PrintEvents : public CTheDocumentUser
{
public:
    using CTheDocumentUser::CTheDocumentUser;
    // Adds 1 to a counter when the cast finds that kind of event, and 0 for the rest, so other
    // document events pass uncounted.
    std::int32_t OnEvent(EventSource*, const Event& event) override
    {
        pre += dynamic_cast<const PrePrintEvent*>(&event) != nullptr;
        post += dynamic_cast<const PostPrintEvent*>(&event) != nullptr;
        return 0;
    }
    int pre = 0;
    int post = 0;
};

// What the user does and sees: the groups chosen, the progress, an Abort
// pressed while a page is shown, the main window's greying.
class ScriptedUi : public IAppHooks
{
public:
    // Reports into the ScriptedUi that made it, which must outlive it. Constructor and destructor
    // count separately, so a progress window left open shows as progressShown and progressClosed
    // differing.
    class Progress : public IPrintProgress
    {
    public:
        explicit Progress(ScriptedUi& ui) : m_Ui(ui) { ++m_Ui.progressShown; }
        ~Progress() override { ++m_Ui.progressClosed; }
        void SetProgress(int percent) override { m_Ui.progress.push_back(percent); }
        // The text is stored first, so the size of the list is the number of the current page,
        // counted from 1 over the whole command. That is why -1 for abortAtPage or throwAtPage
        // means never.
        void SetPageText(const std::string& text) override
        {
            m_Ui.pageTexts.push_back(text);
            // Taken before the abort and the throw below, so the page that breaks is recorded as
            // well.
            m_Ui.busyAtPages.push_back(m_Ui.printing->IsBusy());
            if (int(m_Ui.pageTexts.size()) == m_Ui.abortAtPage)
                g_bPrintAbort = true;
            if (int(m_Ui.pageTexts.size()) == m_Ui.throwAtPage)
                throw std::runtime_error("the preview broke");
        }
        void SetFileText(const std::string&) override {}
        void ShowPage(CPage*, const mzrImage::FrameSize& viewSize) override
        {
            m_Ui.viewSizes.push_back(viewSize);
        }

    private:
        ScriptedUi& m_Ui;
    };

    // An empty choice stands for a cancelled dialog; a choice holding an empty map is a dialog
    // confirmed with no groups.
    std::optional<PrintGroupCopies> ChooseGroups(CTheDocument&) override
    {
        ++asked;
        return choice;
    }
    // Clears the abort flag, so an Abort pressed in an earlier run does not end this one, and
    // remembers the document for the busy check in SetPageText.
    std::unique_ptr<IPrintProgress> CreateProgress(CTheDocument& doc) override
    {
        printing = &doc;
        g_bPrintAbort = false;
        return std::make_unique<Progress>(*this);
    }
    // Returns whether the window was disabled already, which tells the command to leave it so at
    // the end. With startDisabled it answers true although enabled is still true, so the check for
    // a second greying stays quiet.
    bool DisableMainWindow() override
    {
        EXPECT_TRUE(enabled) << "greyed twice";
        const bool was = !enabled || startDisabled;
        enabled = false;
        return was;
    }
    void EnableMainWindow() override { enabled = true; }

    // The script, set before the run: the first four fields steer the run, and those from enabled
    // on record what it did.
    std::optional<PrintGroupCopies> choice;
    int abortAtPage = -1;
    int throwAtPage = -1;
    bool startDisabled = false;
    bool enabled = true;
    int asked = 0;
    int progressShown = 0;
    int progressClosed = 0;
    std::vector<int> progress;
    std::vector<std::string> pageTexts;
    CTheDocument* printing = nullptr;
    std::vector<bool> busyAtPages;
    std::vector<mzrImage::FrameSize> viewSizes;
};

// Sets up a school with three printable classes and a staff group without a design, and prints
// them into memory. Print leaves the result in m_Pages and m_Steps, where the tests read it.
class PrintRun : public GroupPageJob
{
protected:
    // The base makes the job that AddClass adds to, so it goes first. The options are shared by
    // the whole program: they are saved here, set to known values, and put back in TearDown.
    void SetUp() override
    {
        GroupPageJob::SetUp();
        m_SavedOptions = *GetPrintOptions();
        // Stored after "Class 3B": "class 2C", then "Class 1A"; a staff
        // group without a template prints nothing.
        m_Class2C = AddClass("class 2C", true);
        m_Class1A = AddClass("Class 1A", true);
        m_Staff = AddClass("Staff", false);
        CPrintOptions& options = *GetPrintOptions();
        options.m_Target = CPrintOptions::TargetPrinter;
        options.m_ToFile = 0;
        options.m_SendSeparatePages = false;
        options.m_PrinterDriver.clear();
        options.m_BatchPrint = false;
        options.m_UseDrafts = false;
        options.m_Mirror = false;
        options.m_Align = 1;
    }
    void TearDown() override
    {
        // Print replaces the maker of the PrinterOne target with one that refers to this fixture,
        // so the built-in makers must be back before the fixture goes.
        RegisterBuiltInPrintTargets();
        *GetPrintOptions() = m_SavedOptions;
        g_bPrintAbort = false;
        GroupPageJob::TearDown();
    }

    // Adds a folder of that name under the school, with one group holding the base's photo, and
    // returns the group's id. Without a template the group can be chosen, but has nothing to
    // print.
    std::string AddClass(const std::string& name, bool withTemplate)
    {
        const std::string folder = m_Doc.Subjects().NewFolder(m_School, name, {});
        GroupImages images;
        images.Add(GroupImageEntry{m_Photo, {}, {}});
        GroupCopies copies;
        copies.from = 3;
        copies.count = 1;
        const std::string group = m_Doc.AddGroup(folder, copies, images);
        if (withTemplate)
            m_Doc.SetGroupDesign(group, kDesign);
        return group;
    }

    // Prints with the copies chosen and keeps what the target printed.
    void Print(ScriptedUi& ui)
    {
        AppHooksScope scope(ui);
        // Emptied here because a command that ends early makes no target, and the pages and steps
        // of the previous print would otherwise pass for its own.
        m_Pages.clear();
        m_Steps.clear();
        // The target is gone when the command returns: copy what it kept
        // at its last step through the maker's hook.
        RegisterPrintTarget(PrintTargetKind::PrinterOne, [this](CTheDocument* doc) {
            auto target = std::make_unique<RecordingTarget>(doc, *this);
            // Read when the target is made, not when the maker is registered: a test that changes
            // m_FailStep later changes the next target too, even without calling Print again.
            if (!m_FailStep.empty())
                target->FailAt(m_FailStep, m_FailCode, m_FailThrows);
            return target;
        });
        RunPrintCommand(m_Doc);
    }

    // Hands its pages and steps to the test when it goes.
    class RecordingTarget : public CPrintToMemory
    {
    public:
        RecordingTarget(CTheDocument* doc, PrintRun& test) : CPrintToMemory(doc, 40), m_Test(test)
        {
            ++m_Test.m_TargetsMade;
        }
        // Assigns rather than appends, so the test keeps the pages of the last target alone. That
        // is enough for batches, as one target carries all their runs.
        ~RecordingTarget() override
        {
            m_Test.m_Pages = GetPages();
            m_Test.m_Steps = GetSteps();
        }

    private:
        PrintRun& m_Test;
    };

    // One line for each printed page, such as "Northfield School, Class 1A x2 r1": the title, the
    // copies asked for and the run it belongs to.
    std::vector<std::string> Titles() const
    {
        std::vector<std::string> titles;
        for (const auto& page : m_Pages)
            titles.push_back(page.title + " x" + std::to_string(page.copies) + " r" +
                             std::to_string(page.run));
        return titles;
    }

    // Chooses the staff group too, so a full run counts four pages but prints three.
    PrintGroupCopies AllClasses(int copies = 1) const
    {
        return {{m_Group, copies}, {m_Class2C, copies}, {m_Class1A, copies}, {m_Staff, copies}};
    }

    std::string m_Class2C, m_Class1A, m_Staff;
    CPrintOptions m_SavedOptions;
    std::vector<CPrintToMemory::PrintedPage> m_Pages;
    std::string m_Steps;
    int m_TargetsMade = 0;
    // Empty for no failure. Otherwise the named step fails, by returning m_FailCode or, with
    // m_FailThrows, by throwing. The three fields keep their values from one Print to the next.
    std::string m_FailStep;
    long m_FailCode = 0;
    bool m_FailThrows = false;
};

// Expects 1A, 2C, 3B although the classes are stored the other way round. The small c in "class
// 2C" would put it last if names were compared byte by byte.
TEST_F(PrintRun, PagesComeInFolderOrderByRunsAndCopies)
{
    const std::string a = "Northfield School, Class 1A";
    const std::string b = "Northfield School, class 2C";
    const std::string c = "Northfield School, Class 3B";
    struct Case
    {
        const char* name;
        bool batch;
        std::map<int, int> copies; // by class: 0 1A, 1 2C, 2 3B
        std::vector<std::string> titles;
        // Empty where the steps are not compared with the table; the batch case has its own check
        // in the loop.
        const char* steps;
    };
    const std::string one = "Begin StartDoc PrePage PrintPage EndPage EndDoc Close";
    const std::vector<Case> cases{
        {"one run",
         false,
         {{0, 1}, {1, 1}, {2, 1}},
         {a + " x1 r1", b + " x1 r1", c + " x1 r1"},
         "Begin StartDoc PrePage PrintPage EndPage PrePage PrintPage EndPage PrePage PrintPage "
         "EndPage EndDoc Close"},
        {"batches", true, {{0, 2}, {2, 1}}, {a + " x2 r1", c + " x1 r2"}, ""},
        {"copies", false, {{1, 3}, {2, 2}}, {b + " x3 r1", c + " x2 r1"}, ""},
    };
    for (const Case& k : cases) {
        GetPrintOptions()->m_BatchPrint = k.batch;
        const std::string ids[] = {m_Class1A, m_Class2C, m_Group};
        ScriptedUi ui;
        ui.choice = PrintGroupCopies{};
        // The keys 0, 1 and 2 pick from ids, since the groups' real ids are not known until the
        // fixture has made them.
        for (const auto& [index, copies] : k.copies)
            (*ui.choice)[ids[index]] = copies;
        PrintEvents events(&m_Doc);
        Print(ui);
        EXPECT_EQ(Titles(), k.titles) << k.name;
        if (*k.steps)
            EXPECT_EQ(m_Steps, k.steps) << k.name;
        if (k.batch) {
            // With batches each group is a run from Begin to Close, and progress starts again at 0
            // for each. Two copies of 1A are still one page, printed once with a count of 2.
            EXPECT_EQ(m_Steps, one + " " + one) << "a run per group";
            EXPECT_EQ(ui.progress, (std::vector<int>{0, 100, 0, 100}));
        }
        // One event for the command, even where it made two runs.
        EXPECT_EQ(events.post, 1) << k.name;
        EXPECT_TRUE(ui.enabled) << k.name;
        EXPECT_EQ(ui.progressClosed, 1) << k.name;
    }
}

// Classes print in the order the user's locale sorts their names.
TEST_F(PrintRun, ClassesPrintInTheUsersOrder)
{
    const std::string zeta = AddClass("Zeta", true);
    const std::string aring = AddClass("Åk 2", true);
    struct Case
    {
        const char* locale;
        std::vector<std::string> classes;
    };
    // English sorts Å with A, ahead of Class; Swedish has it as a letter after Z.
    const Case cases[] = {
        {"en_US", {"Åk 2", "Class 3B", "Zeta"}},
        {"sv_SE", {"Class 3B", "Zeta", "Åk 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // Lives for one round of the loop, so the second locale does not build on the first.
        InLocale in(c.locale);
        ScriptedUi ui;
        ui.choice = PrintGroupCopies{{aring, 1}, {m_Group, 1}, {zeta, 1}};
        Print(ui);
        std::vector<std::string> titles;
        for (const std::string& name : c.classes)
            titles.push_back("Northfield School, " + name + " x1 r1");
        EXPECT_EQ(Titles(), titles);
    }
}

TEST_F(PrintRun, PrintedPictureMatchesTheGroupPage)
{
    ScriptedUi ui;
    ui.choice = AllClasses();
    Print(ui);
    ASSERT_EQ(m_Pages.size(), 3u) << "the staff group has no template and is skipped";
    // Looked up by title, so this test does not depend on the order of the pages.
    const auto printed = std::find_if(m_Pages.begin(), m_Pages.end(), [](const auto& page) {
        return page.title == "Northfield School, Class 3B";
    });
    ASSERT_NE(printed, m_Pages.end());
    ASSERT_EQ(printed->picture.size(), QSize(400, 320));
    EXPECT_TRUE(testsupport::MatchesGolden(
        printed->picture, VELMOR_TEST_DATA "/groups/class-group-page.png", 24, 400));
    // The skipped page still counts: three of four pages were printed.
    EXPECT_EQ(ui.progress, (std::vector<int>{0, 25, 50, 75}));
    // The page text is set for printed pages only, unlike the progress, which also counts the
    // skipped one.
    EXPECT_EQ(ui.pageTexts.size(), 3u);
    ASSERT_FALSE(ui.viewSizes.empty());
    EXPECT_EQ(ui.viewSizes[0], mzrImage::FrameSize(mzrImage::UnitInch, 11, 11));
}

TEST_F(PrintRun, EarlyEndsFireNoPostPrintEvent)
{
    PrintEvents events(&m_Doc);
    ScriptedUi cancelled;
    // The choice is left empty, as if the dialog had been cancelled: asked once, then nothing
    // more, not even a message.
    Print(cancelled);
    EXPECT_EQ(cancelled.asked, 1);

    ScriptedUi nothing;
    nothing.choice = PrintGroupCopies{{m_Group, 0}};
    // One hook for the three prints that follow, so the number of boxes grows from 1 to 3 and each
    // print must add exactly one.
    ui::ModalHook hook;
    Print(nothing);
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_EQ(hook.MessageBoxes()[0].text,
              "Nothing to print: each chosen group is to print 0 copies.\n\n"
              "With \"as indicated\", a group prints the copies set for it in the job.");

    ScriptedUi none;
    // A map without groups gets the short message; the longer one above is for groups that were
    // chosen with 0 copies.
    none.choice = PrintGroupCopies{};
    Print(none);
    ASSERT_EQ(hook.MessageBoxes().size(), 2u);
    EXPECT_EQ(hook.MessageBoxes()[1].text, "Nothing to print");

    GetPrintOptions()->m_Target = CPrintOptions::TargetScript;
    // An empty maker makes the destination unavailable. Print registers a maker for PrinterOne
    // alone, so it does not undo this.
    PrintTargetScope unavailable(PrintTargetKind::Script, {});
    ScriptedUi noTarget;
    noTarget.choice = AllClasses();
    Print(noTarget);
    EXPECT_EQ(noTarget.progressShown, 0);
    ASSERT_EQ(hook.MessageBoxes().size(), 3u);
    EXPECT_EQ(hook.MessageBoxes()[2].text,
              "Printing to the Harrowick Print Job file is not available. Choose another "
              "destination in Print setup.");

    // All four commands announced themselves, the cancelled one included, yet none got as far as a
    // target, so none announces an end.
    EXPECT_EQ(events.pre, 4);
    EXPECT_EQ(events.post, 0);
    EXPECT_EQ(m_TargetsMade, 0);
}

TEST_F(PrintRun, AbortDuringTheSecondPageSkipsTheRestSilently)
{
    // In one run the abort leaves out the third page; in batches it falls in the second run and
    // must also keep the third from starting.
    for (bool batch : {false, true}) {
        GetPrintOptions()->m_BatchPrint = batch;
        ScriptedUi ui;
        ui.choice = AllClasses();
        ui.abortAtPage = 2;
        PrintEvents events(&m_Doc);
        ui::ModalHook hook;
        Print(ui);
        EXPECT_EQ(m_Pages.size(), 2u) << "the page being drawn is finished";
        // The expected ending is 23 characters long. The steps after the abort are still called,
        // but carry a "!", so the target can tell an early end from a good one.
        EXPECT_EQ(m_Steps.substr(m_Steps.size() - 23), "EndPage! EndDoc! Close!") << batch;
        EXPECT_TRUE(hook.MessageBoxes().empty());
        // An aborted print still counts as one that took place, unlike the early ends where no
        // target was made.
        EXPECT_EQ(events.post, 1);
        EXPECT_TRUE(ui.enabled);
    }
}

TEST_F(PrintRun, AFailureAtEachStepIsReportedOnceAndLeavesTheProgramUsable)
{
    for (const char* step :
         {"Begin", "StartDoc", "PrePage", "PrintPage", "EndPage", "EndDoc", "Close"}) {
        m_FailStep = step;
        // The storage error for a path that was not found; the box must show the system's words
        // for it, not the number.
        m_FailCode = long(0x80030003);
        m_FailThrows = false;
        ScriptedUi ui;
        ui.choice = AllClasses();
        PrintEvents events(&m_Doc);
        ui::ModalHook hook;
        Print(ui);
        ASSERT_EQ(hook.MessageBoxes().size(), 1u) << step;
        EXPECT_EQ(hook.MessageBoxes()[0].text, "Print Error: The path cannot be found.") << step;
        EXPECT_TRUE(ui.enabled) << step;
        // Compared with each other, not with 1, so the check holds whether or not the progress was
        // shown before the step failed.
        EXPECT_EQ(ui.progressClosed, ui.progressShown) << step;
        EXPECT_EQ(events.post, 1) << step;
        // A run that never started is not finished.
        if (std::string(step) == "Begin")
            EXPECT_EQ(m_Steps, "Begin");
        // Begin had succeeded, so the target must be closed, with the mark of an early end; EndDoc
        // is left out because no document was started.
        if (std::string(step) == "StartDoc")
            EXPECT_EQ(m_Steps, "Begin StartDoc Close!");
    }
    // Afterwards a print works again.
    m_FailStep.clear();
    ScriptedUi ui;
    ui.choice = AllClasses();
    Print(ui);
    EXPECT_EQ(m_Pages.size(), 3u);
}

TEST_F(PrintRun, AnExceptionGivesTheWindowBackAndPassesOnOnce)
{
    struct Case
    {
        const char* step;
        int throwAtPage;
    };
    // The exception comes from a page being printed, from closing the target, or from the progress
    // window at the second page. In the last case the empty step leaves the target sound.
    for (const Case& c : {Case{"PrintPage", -1}, Case{"Close", -1}, Case{"", 2}}) {
        m_FailStep = c.step;
        m_FailThrows = true;
        ScriptedUi ui;
        ui.choice = AllClasses();
        ui.throwAtPage = c.throwAtPage;
        // RunPrintCommand tidies up and lets the exception through; turning it into a message is
        // left to OnFilePrint, tested below.
        EXPECT_THROW(Print(ui), std::runtime_error) << c.step;
        EXPECT_TRUE(ui.enabled) << c.step;
        EXPECT_EQ(ui.progressClosed, 1) << c.step;
    }
    // Reported once by the command's own catch chain.
    m_FailStep = "PrintPage";
    ScriptedUi ui;
    ui.choice = AllClasses();
    ui::ModalHook hook;
    {
        // Does not go through Print: the maker registered by the last round is still in place and
        // reads the new m_FailStep when it makes the target.
        AppHooksScope scope(ui);
        OnFilePrint(m_Doc);
    }
    EXPECT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_TRUE(ui.enabled);
}

// Closing the main window and ending the program wait while the document is
// busy: the job must not be closed under the pages being printed, and is
// free again however the run ends.
TEST_F(PrintRun, TheJobIsBusyWhilePagesPrint)
{
    // -1 prints all three pages; 2 breaks off at the second, where the document must be freed on
    // the way out of the exception.
    for (int throwAtPage : {-1, 2}) {
        ScriptedUi ui;
        ui.choice = AllClasses();
        ui.throwAtPage = throwAtPage;
        if (throwAtPage < 0)
            Print(ui);
        else
            EXPECT_THROW(Print(ui), std::runtime_error);
        // One entry for each page begun: three for the full run, two for the broken one, all of
        // them busy.
        EXPECT_EQ(ui.busyAtPages, std::vector<bool>(throwAtPage < 0 ? 3 : 2, true));
        EXPECT_FALSE(m_Doc.IsBusy()) << throwAtPage;
    }
    // A document busy before the command stays busy after it.
    m_Doc.SetBusy(true);
    ScriptedUi ui;
    ui.choice = AllClasses();
    Print(ui);
    EXPECT_TRUE(m_Doc.IsBusy());
    m_Doc.SetBusy(false);
}

TEST_F(PrintRun, AWindowGreyedBeforeStaysGreyed)
{
    ScriptedUi ui;
    ui.choice = AllClasses();
    ui.startDisabled = true;
    Print(ui);
    // Disabling set this to false, and it stays so only if the command never calls
    // EnableMainWindow.
    EXPECT_FALSE(ui.enabled);
}

TEST_F(PrintRun, DraftUseIsTakenAfterTheDialog)
{
    GetPrintOptions()->m_UseDrafts = false;
    // Turns drafts on from inside the dialog. Both the option and the global start as false, so a
    // command that read the option before asking would leave the global false.
    class DraftChoosingUi : public ScriptedUi
    {
    public:
        std::optional<PrintGroupCopies> ChooseGroups(CTheDocument& doc) override
        {
            GetPrintOptions()->m_UseDrafts = true;
            return ScriptedUi::ChooseGroups(doc);
        }
    } ui;
    ui.choice = AllClasses();
    g_bPrintUseDrafts = false;
    Print(ui);
    EXPECT_TRUE(g_bPrintUseDrafts);
    // The fixture's TearDown does not reset this global, so the test does it.
    g_bPrintUseDrafts = false;
}

// A group whose page has nothing to print is named with its reason: at once
// when no chosen group prints (no destination is opened, so no file is asked
// for or left empty, no job is sent), after a good run otherwise.
// The names of PDF files are drawn at random: a command that wrote some
// names them when it ends, once for all its runs.
TEST_F(PrintRun, PdfFilesAreNamedWhenTheCommandEnds)
{
    // The real PDF target is wanted here. Print still puts its recording maker in place for
    // PrinterOne, which this destination does not use.
    RegisterBuiltInPrintTargets();
    CPrintOptions& options = *GetPrintOptions();
    options.m_Target = CPrintOptions::TargetPdf;
    options.SetFilenamePath(m_Dir.file("pdf"));
    options.m_BatchPrint = true;
    options.m_CutMarksOn = false;
    ScriptedUi ui;
    ui.choice = PrintGroupCopies{{m_Group, 1}, {m_Class1A, 1}};
    ui::ModalHook hook;
    Print(ui);
    std::string expected = "The pages were printed to:\n";
    std::set<std::string> files;
    // The names cannot be known beforehand, so they are read from the folder: two runs, two files.
    for (const auto& entry : std::filesystem::directory_iterator(m_Dir.file("pdf")))
        files.insert(entry.path().string());
    ASSERT_EQ(files.size(), 2u);
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    const std::string text = hook.MessageBoxes()[0].text;
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    // Each path must start a line of its own; their order in the message is left open.
    for (const std::string& file : files)
        EXPECT_NE(text.find("\n" + file), std::string::npos) << text;
}

TEST_F(PrintRun, GroupsThatPrintNothingAreNamedWithTheirReason)
{
    // Two ways to have nothing to print: the staff group names no design, this one names a design
    // that cannot be found. Each has its own sentence in the message.
    const std::string unknown = AddClass("Class 4D", false);
    m_Doc.SetGroupDesign(unknown, "Gone Design");
    const std::string staff = "Northfield School, Staff: no design is chosen for the group.";
    const std::string gone =
        "Northfield School, Class 4D: its design \"Gone Design\" is not in the design folders.";
    struct Case
    {
        const char* name;
        bool batch;
        PrintGroupCopies choice;
        std::string message;
        std::size_t pages;
        const char* steps;
    };
    const std::string run = "Begin StartDoc PrePage PrintPage EndPage EndDoc Close";
    // The messages list Class 4D before Staff, whatever the order in the choice. In the batch case
    // three groups are chosen, but only the one that prints gets a run.
    const std::vector<Case> cases{
        {"none prints",
         false,
         {{m_Staff, 1}, {unknown, 1}},
         "Nothing to print: no chosen group has a design to print.\n\n" + gone + "\n" + staff,
         0,
         ""},
        {"some print",
         false,
         {{m_Staff, 1}, {m_Group, 1}},
         "This group was not printed:\n\n" + staff,
         1,
         "Begin StartDoc PrePage PrintPage EndPage EndDoc Close"},
        {"a run of its own opens nothing",
         true,
         {{m_Staff, 1}, {m_Group, 1}, {unknown, 1}},
         "These groups were not printed:\n\n" + gone + "\n" + staff,
         1,
         "Begin StartDoc PrePage PrintPage EndPage EndDoc Close"},
    };
    for (const Case& k : cases) {
        GetPrintOptions()->m_BatchPrint = k.batch;
        // Set back for each case, as Print clears the pages and steps but not this count.
        m_TargetsMade = 0;
        ScriptedUi ui;
        ui.choice = k.choice;
        PrintEvents events(&m_Doc);
        ui::ModalHook hook;
        Print(ui);
        ASSERT_EQ(hook.MessageBoxes().size(), 1u) << k.name;
        EXPECT_EQ(hook.MessageBoxes()[0].text, k.message) << k.name;
        EXPECT_EQ(m_Pages.size(), k.pages) << k.name;
        EXPECT_EQ(m_Steps, k.steps) << k.name;
        EXPECT_EQ(m_TargetsMade, k.pages ? 1 : 0) << k.name;
        // The end is announced only when something was printed, in step with whether a target was
        // made.
        EXPECT_EQ(events.post, k.pages ? 1 : 0) << k.name;
    }

    // Many are cut short.
    PrintGroupCopies many;
    // Counting from 10 gives every name two digits, Team 10 to Team 29.
    for (int i = 0; i < 20; ++i)
        many[AddClass("Team " + std::to_string(10 + i), false)] = 1;
    ScriptedUi ui;
    ui.choice = many;
    ui::ModalHook hook;
    Print(ui);
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    const std::string text = hook.MessageBoxes()[0].text;
    // Two line breaks follow the heading, 14 stand between the 15 groups named and one comes
    // before the last line: 17 in all. The other 5 of the 20 are only counted.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 15 + 1);
    EXPECT_TRUE(text.ends_with("\n... and 5 more.")) << text;
}

} // namespace

// A group photo whose linked file is damaged prints as far as the file could
// be read, as before, and the run says so at its end: the file and what is
// wrong with it. A run from the sound file says nothing of it. Printed on a
// device and into a PDF file, which embeds the file's own bytes (the page
// still reads the picture, as the renderer places it from its pixels).
TEST_F(PrintRun, APhotoFileReadPastDamageIsPrintedAndToldAtTheRunsEnd)
{
    const std::string file = m_Dir.file("Class 5E.jpg");
    const std::string photo =
        m_Doc.Images().StoreNewImage(testsupport::BitmapOf(GroupPhoto()).get(), false, {}).id;
    m_Doc.Images().InsertImage(-1, photo, file, true, {});
    GroupImages images;
    images.Add(GroupImageEntry{photo, {}, {}});
    const std::string group =
        m_Doc.AddGroup(m_Doc.Subjects().NewFolder(m_School, "Class 5E", {}), GroupCopies(), images);
    m_Doc.SetGroupDesign(group, kDesign);
    const QByteArray damaged = testsupport::DamagedPhotoJpeg();
    ASSERT_FALSE(damaged.isEmpty());
    // Compared as the beginning of the box only, since libjpeg's own words about the damage go on
    // after this.
    const std::string heading =
        "The run used these damaged picture files as far as they could be read:\n\n" + file +
        ": Corrupt JPEG data";

    struct Run
    {
        QImage page;
        std::vector<std::string> boxes;
    };
    // Overwrites the linked file with the given bytes and prints the same group again, so the runs
    // differ in nothing but the file. The page stays null unless the recording target kept exactly
    // one, so the PDF runs are judged by their boxes.
    const auto print = [&](const QByteArray& bytes) {
        testsupport::WriteFileBytes(file, bytes.toStdString());
        ScriptedUi ui;
        ui.choice = PrintGroupCopies{{group, 1}};
        ui::ModalHook hook;
        Print(ui);
        Run run;
        if (m_Pages.size() == 1)
            run.page = m_Pages[0].picture;
        for (const auto& box : hook.MessageBoxes())
            run.boxes.push_back(box.text);
        return run;
    };
    {
        SCOPED_TRACE("device");
        const Run sound = print(testsupport::PhotoJpeg());
        const Run told = print(damaged);
        // Past the flipped bit libjpeg's picture drifts in colour: still far
        // nearer the sound photo than a plain one in its place.
        QImage plainPhoto(1600, 1200, QImage::Format_RGB888);
        plainPhoto.fill(Qt::gray);
        QByteArray plain;
        QBuffer buffer(&plain);
        buffer.open(QIODevice::WriteOnly);
        plainPhoto.save(&buffer, "JPEG", 95);
        // The yardstick: a grey photo shows how far the page is off when the real picture is
        // missing.
        const Run without = print(plain);
        EXPECT_TRUE(sound.boxes.empty());
        ASSERT_FALSE(sound.page.isNull());
        ASSERT_EQ(told.page.size(), sound.page.size()) << "the page is printed";
        ASSERT_EQ(without.page.size(), sound.page.size());
        const double off = testsupport::MeanDifference(told.page, sound.page);
        const double plainOff = testsupport::MeanDifference(without.page, sound.page);
        // If the grey photo were off by 40 on average, the damaged one would have to stay below
        // 20.
        EXPECT_LT(off, plainOff / 2) << "with the photo: " << off << " against " << plainOff;
        ASSERT_EQ(told.boxes.size(), 1u);
        EXPECT_EQ(told.boxes[0].rfind(heading, 0), 0u) << told.boxes[0];
    }
    {
        SCOPED_TRACE("PDF");
        RegisterBuiltInPrintTargets();
        CPrintOptions& options = *GetPrintOptions();
        options.m_Target = CPrintOptions::TargetPdf;
        options.SetFilenamePath(m_Dir.file("pdf"));
        options.m_CutMarksOn = false;
        const Run sound = print(testsupport::PhotoJpeg());
        EXPECT_EQ(sound.boxes.size(), 1u) << "only the file printed to";
        // Removes the sound run's file, so the search below looks only at what the damaged run
        // wrote.
        for (const auto& entry : std::filesystem::directory_iterator(m_Dir.file("pdf")))
            std::filesystem::remove(entry.path());
        const Run told = print(damaged);
        // The damage is told first, then the file printed to.
        ASSERT_EQ(told.boxes.size(), 2u);
        EXPECT_EQ(told.boxes[0].rfind(heading, 0), 0u) << told.boxes[0];
        // The file went into the PDF as it is: the bytes around its flipped bit.
        const QByteArray clean = testsupport::PhotoJpeg();
        qsizetype flip = 0;
        // Stops at the first byte where the two files differ, which is the damaged one.
        while (flip < clean.size() && clean[flip] == damaged[flip])
            ++flip;
        bool embedded = false;
        for (const auto& entry : std::filesystem::directory_iterator(m_Dir.file("pdf")))
            embedded = embedded ||
                       QByteArray::fromStdString(testsupport::ReadFileBytes(entry.path().string()))
                           .contains(damaged.mid(flip - 64, 128));
        // The 64 bytes before the flip and the 64 from it on must stand in the PDF unchanged; a
        // picture decoded and compressed again would not contain them.
        EXPECT_TRUE(embedded);
    }
}
