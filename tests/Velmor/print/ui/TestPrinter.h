#pragma once
// The virtual PDF printer of the tests' own CUPS scheduler, which the ctest
// fixture "velmor_cups" runs (tools/cups-env) in a folder of its own that
// VELMOR_CUPS_DIR/run links to. The program's CUPS calls go to that scheduler
// from the start of the test program on.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QThread>

#include <cups/cups.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

// The scheduler's folder; empty when none was started.
inline std::string TestSchedulerDir()
{
    const QFileInfo link(QStringLiteral(VELMOR_CUPS_DIR "/run"));
    return link.exists() ? link.canonicalFilePath().toStdString() : std::string();
}

inline const std::string kCupsDir = TestSchedulerDir();

// Points CUPS at the scheduler before anything asks it, and the client's
// own files (the destinations' options and instances of lpoptions) at the
// scheduler's folder, so that the machine's do not reach the tests; false
// when it is not running.
inline bool UseTestScheduler()
{
    const std::string socket = kCupsDir + "/cups.sock";
    if (kCupsDir.empty() || !QFileInfo(QString::fromStdString(socket)).exists())
        return false;
    setenv("CUPS_SERVER", socket.c_str(), 1);
    setenv("CUPS_SERVERROOT", (kCupsDir + "/etc").c_str(), 1);
    return true;
}

inline const bool kHaveTestPrinter = UseTestScheduler();

// The printer's name; empty when the scheduler is not running.
inline std::string TestPrinter()
{
    return kHaveTestPrinter ? "VelmorPDF" : "";
}

// A run that must print (CI sets VELMOR_REQUIRE_PRINTER) fails without the
// printer rather than skipping the test.
inline bool TestPrinterRequired()
{
    const char* value = std::getenv("VELMOR_REQUIRE_PRINTER");
    return value && *value;
}

// The device of the printer, for another queue on the same virtual printer.
inline std::string TestPrinterDevice()
{
    QFile file(QString::fromStdString(kCupsDir + "/device-uri"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toStdString() : "";
}

// The folder where the printer writes its PDFs, one per job, named
// "job_<id>-<title>.pdf".
inline std::string TestPrinterOutput()
{
    return kCupsDir + "/out";
}

// The jobs the scheduler has taken, on any of its queues, done or not.
struct SpooledJob
{
    int id = 0;
    std::string title;
    ipp_jstate_t state = IPP_JSTATE_PENDING;
};

inline std::vector<SpooledJob> SpooledJobs()
{
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    std::vector<SpooledJob> out;
    for (int i = 0; i < count; ++i)
        out.push_back({jobs[i].id, jobs[i].title ? jobs[i].title : "", jobs[i].state});
    cupsFreeJobs(count, jobs);
    return out;
}

inline std::set<int> SpooledJobIds()
{
    std::set<int> ids;
    for (const SpooledJob& job : SpooledJobs())
        ids.insert(job.id);
    return ids;
}

// The newest job of that title, 0 when there is none.
inline int LastJobTitled(const std::string& title)
{
    int last = 0;
    for (const SpooledJob& job : SpooledJobs())
        if (job.title == title)
            last = std::max(last, job.id);
    return last;
}

// The PDF that the printer wrote for the job, once the job is done; empty,
// with the reason in `why`, when the job ended otherwise or took over 90 s.
inline std::string WaitForJobOutput(int id, std::string* why = nullptr)
{
    const QDir out(QString::fromStdString(TestPrinterOutput()));
    const QString pattern = QString("job_%1-*.pdf").arg(id);
    std::string reason = "job " + std::to_string(id) + " is not done after 90 s";
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 90000) {
        ipp_jstate_t state = IPP_JSTATE_PENDING;
        bool known = false;
        for (const SpooledJob& job : SpooledJobs())
            if (job.id == id) {
                state = job.state;
                known = true;
            }
        if (!known) {
            reason = "the scheduler has no job " + std::to_string(id);
            break;
        }
        if (state == IPP_JSTATE_COMPLETED) {
            const QStringList names = out.entryList({pattern}, QDir::Files);
            if (names.size() == 1)
                return out.filePath(names.front()).toStdString();
            reason = "job " + std::to_string(id) + " is done, but its PDF is not in " +
                     TestPrinterOutput();
            break;
        }
        if (state > IPP_JSTATE_STOPPED) {
            reason = "job " + std::to_string(id) + " ended in state " + std::to_string(state) +
                     " (the scheduler's log is in " + kCupsDir + "/log)";
            break;
        }
        QThread::msleep(200);
    }
    if (why)
        *why = reason;
    return {};
}

} // namespace testsupport

// Skips a test that needs the printer when the scheduler is not running, or
// fails it when the run must print.
#define VELMOR_NEED_TEST_PRINTER()                                                                 \
    do {                                                                                           \
        if (testsupport::TestPrinter().empty()) {                                                  \
            if (testsupport::TestPrinterRequired())                                                \
                FAIL() << "no test printer, and VELMOR_REQUIRE_PRINTER asks for one (the "         \
                          "velmor_cups fixture of ctest starts it; see its output)";               \
            GTEST_SKIP() << "no test printer (the velmor_cups fixture of ctest starts one)";       \
        }                                                                                          \
    } while (false)
