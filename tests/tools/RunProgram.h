/*
 * Starts a program, waits for it with a time limit and hands back one ProgramRun whether it worked
 * or not; the same header writes the files such programs read.
 */
#pragma once
// Runs an outside program to its end for the tool tests.
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <string>

namespace tooltest {

struct ProgramRun
{
    // Stays -1 when the program doesn't start, runs out of time or crashes, so a check for 0 fails
    // then too.
    int exitCode = -1;
    QString output; // standard output and error together
};

inline ProgramRun
RunProgram(const QString& program, const QStringList& args,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
           int timeoutMs = 60000, const QString& workingDirectory = QString())
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, args);
    ProgramRun run;
    if (!process.waitForStarted(10000)) {
        run.output = program + " did not start: " + process.errorString();
        return run;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waits for the killed process to end before the QProcess is destroyed.
        process.waitForFinished();
        run.output = program + " did not finish";
        return run;
    }
    run.output = QString::fromUtf8(process.readAll());
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    return run;
}

inline bool WriteFile(const std::string& path, const QByteArray& bytes)
{
    QFile file(QString::fromStdString(path));
    // A short write counts as a failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace tooltest
