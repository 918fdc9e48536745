// The print command: the groups the user chooses, sorted by their folder
// path, each built as its group page and printed through the output target,
// run by run, while the progress dialog shows what is printed.
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/render/GroupPage.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/PrintResources.h"
#include "Velmor/print/PrintTo.h"
#include "Velmor/print/PrintUi.h"
#include "Velmor/shell/AppOptions.h"
#include "TextCollate.h"
#include "engine/DamagedFiles.h"
#include "platform/ui/MessageBox.h"
#include "Velmor/print/PrintedJob.h"

#include <algorithm>
#include <deque>
#include <vector>

namespace {

// Sorts the groups by their folder paths, in the user's order without regard
// to case: a Shell sort whose gap starts at half the count and is halved
// after each pass.
void SortByFolderPath(CTheDocument& doc, std::vector<std::string>& ids)
{
    std::vector<std::string> paths;
    paths.reserve(ids.size());
    for (const std::string& id : ids)
        paths.push_back(doc.Subjects().GetGroupFolderPath(id));
    const std::size_t n = ids.size();
    for (std::size_t gap = n / 2; gap > 0; gap /= 2) {
        for (std::size_t i = gap; i < n; ++i) {
            for (std::size_t j = i; j >= gap && CollateNoCase(paths[j - gap], paths[j]) > 0;
                 j -= gap) {
                std::swap(paths[j - gap], paths[j]);
                std::swap(ids[j - gap], ids[j]);
            }
        }
    }
}

// Gives the main window back however the runs end. The document is busy
// meanwhile: closing the main window and ending the program wait for a busy
// document, so the job cannot be closed under the pages being printed.
class MainWindowGuard
{
public:
    MainWindowGuard(IAppHooks& ui, CTheDocument& doc)
        : m_Ui(ui), m_Doc(doc), m_WasBusy(doc.IsBusy()), m_WasDisabled(ui.DisableMainWindow())
    {
        m_Doc.SetBusy(true);
    }
    ~MainWindowGuard()
    {
        Release();
        m_Doc.SetBusy(m_WasBusy);
    }
    MainWindowGuard(const MainWindowGuard&) = delete;
    MainWindowGuard& operator=(const MainWindowGuard&) = delete;

    void Release()
    {
        if (!m_Released && !m_WasDisabled)
            m_Ui.EnableMainWindow();
        m_Released = true;
    }

private:
    IAppHooks& m_Ui;
    CTheDocument& m_Doc;
    bool m_WasBusy;
    bool m_WasDisabled;
    bool m_Released = false;
};

// Groups were ticked, but each is to print no copies ("as indicated" with a
// group whose copies are 0).
constexpr const char* kNoCopiesToPrint =
    "Nothing to print: each chosen group is to print 0 copies.\n\n"
    "With \"as indicated\", a group prints the copies set for it in the job.";

// Why a group's page prints nothing; empty when it has content.
std::string WhyNothingPrints(CGroupPage& page)
{
    if (page.HasContent())
        return {};
    if (page.GetDesignName().empty())
        return "no design is chosen for the group";
    return "its design \"" + page.GetDesignName() + "\" is not in the design folders";
}

// The groups that printed nothing, each with its reason, one a line.
class SkippedGroups
{
public:
    // Whether the page prints nothing; such a page is noted.
    bool Note(CGroupPage& page)
    {
        const std::string reason = WhyNothingPrints(page);
        if (!reason.empty())
            m_Lines.push_back(page.GetCaption() + ": " + reason + ".");
        return !reason.empty();
    }
    bool Empty() const { return m_Lines.empty(); }
    std::size_t Count() const { return m_Lines.size(); }

    // Tells the user under the heading; a long list is cut short.
    void Show(const std::string& heading) const
    {
        constexpr std::size_t kShown = 15;
        std::string text = heading + "\n";
        for (std::size_t i = 0; i < m_Lines.size() && i < kShown; ++i)
            text += "\n" + m_Lines[i];
        if (m_Lines.size() > kShown)
            text += "\n... and " + std::to_string(m_Lines.size() - kShown) + " more.";
        AfxMessageBox(text, MB_OK | MB_ICONWARNING);
    }

private:
    std::vector<std::string> m_Lines;
};

} // namespace

void RunPrintCommand(CTheDocument& doc)
{
    IAppHooks& ui = AppHooks();
    doc.Fire(PrePrintEvent());
    const std::optional<PrintGroupCopies> chosen = ui.ChooseGroups(doc);
    if (!chosen)
        return;
    CPrintOptions& options = *GetPrintOptions();
    g_bPrintUseDrafts = options.m_UseDrafts;

    const auto copiesOf = [&chosen](const std::string& id) {
        const auto found = chosen->find(id);
        return found == chosen->end() ? 0 : found->second;
    };
    std::vector<std::string> ids;
    const SharedStringVector groups = doc.GetGroups();
    for (std::size_t i = 0; i < groups.GetCount(); ++i)
        if (copiesOf(groups.GetAt(i)) != 0)
            ids.push_back(groups.GetAt(i));
    if (ids.empty()) {
        if (chosen->empty())
            AfxMessageBox(IDS_NOTHING_TO_PRINT, MB_OK);
        else
            AfxMessageBox(std::string(kNoCopiesToPrint), MB_OK | MB_ICONWARNING);
        return;
    }
    SortByFolderPath(doc, ids);

    // Nothing the chosen groups could print: no destination is opened (no
    // file asked for or written, no job sent), and the user learns why.
    SkippedGroups skipped;
    bool anyContent = false;
    for (const std::string& id : ids) {
        CGroupPage page(&doc, id);
        anyContent = !skipped.Note(page) || anyContent;
    }
    if (!anyContent) {
        skipped.Show(LoadString(IDS_NOTHING_TO_PRINT) + ": no chosen group has a design to print.");
        return;
    }
    skipped = SkippedGroups();

    if (!IsPrintTargetAvailable(ChoosePrintTarget(options))) {
        AfxMessageBox("Printing to the " + GetPrintDestinationText() +
                          " is not available. Choose another destination in Print setup.",
                      MB_OK | MB_ICONWARNING);
        return;
    }
    std::unique_ptr<CPrintTo> target = CreatePrintTarget(&doc);
    if (!target)
        return;
    bool failed = false;
    // The picture files read past damage while the pages are drawn: the
    // run says so at its end, however it ends.
    const mzrImage::DamagedFileWatch damaged;
    {
        MainWindowGuard window(ui, doc);
        const std::unique_ptr<IPrintProgress> progress = ui.CreateProgress(doc);
        progress->Repaint();
        const CAppOptions& app = CAppOptions::Instance();
        const mzrImage::FrameSize viewSize(mzrImage::UnitInch, app.m_ViewWidth, app.m_ViewHeight);

        std::deque<std::string> remaining(ids.begin(), ids.end());
        while (!remaining.empty() && !failed && !g_bPrintAbort) {
            std::vector<std::string> batch;
            do {
                batch.push_back(remaining.front());
                remaining.pop_front();
            } while (!options.m_BatchPrint && !remaining.empty());
            // A run none of whose groups prints opens no destination: a
            // file would be asked for and left empty.
            const bool batchPrints = std::any_of(batch.begin(), batch.end(), [&](const auto& id) {
                return CGroupPage(&doc, id).HasContent();
            });
            if (!batchPrints) {
                for (const std::string& id : batch) {
                    CGroupPage page(&doc, id);
                    skipped.Note(page);
                }
                continue;
            }
            progress->SetProgress(0);
            progress->Repaint();
            // A run that did not start has nothing to finish: Start has
            // closed what it opened.
            if (!target->Start(progress.get(), int(batch.size()))) {
                failed = true;
                break;
            }
            for (const std::string& id : batch) {
                if (failed || g_bPrintAbort)
                    break;
                const int copies = copiesOf(id);
                CGroupPage page(&doc, id);
                if (skipped.Note(page))
                    continue;
                progress->SetPageText(page.GetCaption());
                progress->ShowPage(&page, viewSize);
                progress->Repaint();
                // Each group is one page: the target learns of the group
                // (the cutter's envelope lines) before it.
                failed = !target->CheckReady(&page) || !target->PrintOne(&page, copies, -1);
                PumpPrintMessages();
            }
            const bool good = !failed && !g_bPrintAbort;
            if (!target->Finish(good))
                failed = true;
        }
        window.Release();
        if (failed && !g_bPrintAbort)
            target->ReportError();
        // After a failure the error said it all; an abort was the user's.
        if (!skipped.Empty() && !failed && !g_bPrintAbort)
            skipped.Show(skipped.Count() == 1 ? "This group was not printed:"
                                              : "These groups were not printed:");
        if (const auto files = damaged.Files(); !files.empty())
            AfxMessageBox("The run used these damaged picture files as far as they could be "
                          "read:\n\n" +
                              mzrImage::DamagedFileLines(files),
                          MB_OK | MB_ICONWARNING);
        // Files whose names were drawn for the run are said nowhere else.
        if (!failed && !g_bPrintAbort && !target->GetFilesToName().empty()) {
            std::string text = "The pages were printed to:\n";
            for (const std::string& file : target->GetFilesToName())
                text += "\n" + file;
            AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
        }
    }
    target.reset();
    AfterPrint(doc);
}
