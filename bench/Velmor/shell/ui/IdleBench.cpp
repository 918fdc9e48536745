// How often an idle program wakes up: the real executable, started with a
// new job under the offscreen platform and left alone, against a plain Qt
// window (this program started again with --plain-window), both whole
// processes. Once start-up is over (the process used no processor time for
// four seconds: the start-up splash waits three, quietly, before it closes
// and the main window shows) the context switches of all of a process's threads
// (/proc/<pid>/task/*/status, voluntary and not) are counted over a window
// of seconds; wakeups_per_s is their rate.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

constexpr int kQuietMs = 4000;
constexpr int kStartUpLimitMs = 60000;
constexpr int kPollMs = 250;
constexpr int kWindowMs = 3000;

// The processor time that process pid has used so far, in clock ticks.
long long ProcessorTicks(qint64 pid)
{
    std::ifstream stat(QStringLiteral("/proc/%1/stat").arg(pid).toStdString());
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command's closing bracket; utime and stime are the
    // 14th and 15th of the line.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14)
            ticks += std::stoll(field);
    return ticks;
}

// Waits until process pid has used no processor time for kQuietMs (its
// start-up is over), kStartUpLimitMs at most.
void WaitForQuiet(qint64 pid)
{
    long long last = ProcessorTicks(pid);
    for (int waited = 0, quiet = 0; waited < kStartUpLimitMs && quiet < kQuietMs;
         waited += kPollMs) {
        QThread::msleep(kPollMs);
        const long long now = ProcessorTicks(pid);
        quiet = now == last ? quiet + kPollMs : 0;
        last = now;
    }
}

// The context switches of every thread of process pid so far.
long long ContextSwitches(qint64 pid)
{
    long long total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream status(tasks.filePath(task + "/status").toStdString());
        for (std::string line; std::getline(status, line);)
            for (const std::string key :
                 {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"})
                if (line.starts_with(key))
                    total += std::stoll(line.substr(key.size()));
    }
    return total;
}

// Starts program with arguments, lets it settle, counts its wakeups over the
// window and ends it.
void MeasureIdle(benchmark::State& state, const QString& program, const QStringList& arguments)
{
    QTemporaryDir dir;
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VELMOR_SETTINGS", dir.path() + "/settings.conf");
    env.insert("TMPDIR", dir.path());
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        state.SkipWithError("the program did not start");
        return;
    }
    double rate = 0;
    for (auto _ : state) {
        WaitForQuiet(process.processId());
        const long long before = ContextSwitches(process.processId());
        QThread::msleep(kWindowMs);
        const long long after = ContextSwitches(process.processId());
        rate = static_cast<double>(after - before) * 1000.0 / kWindowMs;
        state.SetIterationTime(kWindowMs / 1000.0);
    }
    state.counters["wakeups_per_s"] = rate;
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    if (!process.waitForFinished(30000))
        process.kill();
}

void BM_IdleVelmor(benchmark::State& state)
{
    MeasureIdle(state, VELMOR_BINARY_DIR "/velmor", {});
}
BENCHMARK(BM_IdleVelmor)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_IdlePlainQtWindow(benchmark::State& state)
{
    MeasureIdle(state, QCoreApplication::applicationFilePath(), {"--plain-window"});
}
BENCHMARK(BM_IdlePlainQtWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "--plain-window") {
        QApplication app(argc, argv);
        QWidget window;
        window.resize(800, 600);
        window.show();
        return QApplication::exec();
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
