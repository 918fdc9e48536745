#pragma once
// A print run of the class job (GroupPageFixture.h) to a file target: the
// print options point the target's folder into the test's folder and are
// put back after, and helpers run a target over pages, list a folder and
// make the disk "full" with a file-size limit.
#include "GroupPageFixture.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/PrintProgress.h"
#include "Velmor/print/PrintTo.h"
#include "Velmor/render/GroupPage.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace printrun {

// While it lives, no file of this process may grow beyond `bytes`: a write
// past it fails with EFBIG (the signal that would end the process is
// ignored), as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_Old);
        m_OldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_Old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_Old);
        std::signal(SIGXFSZ, m_OldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_Old{};
    void (*m_OldHandler)(int) = nullptr;
};

// A fork for a child that draws: Qt draws big pictures on the threads of
// its global pool, which a child does not have; a pool emptied first starts
// its threads anew in the child.
inline pid_t ForkToDraw()
{
    return testsupport::Fork();
}

// The names in a folder, none for a missing folder.
inline std::set<std::string> FolderNames(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.insert(entry.path().filename().string());
    return names;
}

// Keeps the file line that the progress dialog shows.
class FileLine : public IPrintProgress
{
public:
    void SetProgress(int) override {}
    void SetPageText(const std::string&) override {}
    void SetFileText(const std::string& path) override { file = path; }
    void ShowPage(CPage*, const mzrImage::FrameSize&) override {}
    std::string file;
};

// The class page, which notes the file line shown whenever a drawing of it
// starts (once for drawings one after the other under the same line).
class FileLineWatchingPage : public CGroupPage
{
public:
    FileLineWatchingPage(CTheDocument* doc, const std::string& group, const FileLine& line)
        : CGroupPage(doc, group), m_Line(line)
    {
    }
    ComPtr<mzrImage::IImage> GetPageObject(std::int32_t kind) override
    {
        if (shown.empty() || shown.back() != m_Line.file)
            shown.push_back(m_Line.file);
        return CGroupPage::GetPageObject(kind);
    }
    std::vector<std::string> shown;

private:
    const FileLine& m_Line;
};

class TargetRun : public grouppagetest::GroupPageJob
{
protected:
    void SetUp() override
    {
        GroupPageJob::SetUp();
        g_bPrintAbort = false;
    }
    void TearDown() override
    {
        *GetPrintOptions() = m_Saved;
        g_bPrintAbort = false;
        GroupPageJob::TearDown();
    }

    // Points the options at the target with its folder below the test's one.
    void UseTarget(std::int32_t target, const std::string& folder)
    {
        CPrintOptions& options = *GetPrintOptions();
        options.m_Target = target;
        options.SetFilenamePath(folder);
    }

    // Runs the target over the pages, each with its copies; true when every
    // step succeeded.
    static bool Run(CPrintTo& target, const std::vector<CPage*>& pages, int copies = 1,
                    IPrintProgress* progress = nullptr)
    {
        if (!target.Start(progress, int(pages.size())))
            return false;
        bool ok = true;
        for (CPage* page : pages)
            ok = ok && target.PrintOne(page, copies, -1);
        return target.Finish(ok) && ok;
    }

    CPrintOptions m_Saved = *GetPrintOptions();
};

} // namespace printrun
