// tools/package on trees it refuses: a shallow clone and a tree outside git
// would give a version that sorts below the package of an earlier commit.
// Each is refused before anything is installed or built (the stand-in
// tools/deps would log it).
#include "RunProgram.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace tooltest;

namespace {

// A project tree holding the real tools/package and a tools/deps that logs.
void MakeTree(const std::string& root)
{
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + "/tools")));
    ASSERT_TRUE(QFile::copy(VELMOR_SOURCE_DIR "/tools/package",
                            QString::fromStdString(root + "/tools/package")));
    ASSERT_TRUE(WriteFile(root + "/tools/deps", "#!/bin/sh\necho deps >>\"$RUN_LOG\"\nexit 1\n"));
    for (const char* script : {"/tools/package", "/tools/deps"})
        QFile::setPermissions(QString::fromStdString(root + script),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

ProgramRun Git(const std::string& folder, const QStringList& arguments)
{
    QStringList all{
        "-C", QString::fromStdString(folder), "-c", "user.name=t", "-c", "user.email=t@t",
        "-c", "protocol.file.allow=always"};
    return RunProgram("git", all + arguments);
}

TEST(PackageScript, RefusesAShallowCloneAndATreeOutsideGit)
{
    testsupport::TempDir top;
    const std::string archive = top.file("archive"); // unpacked from an archive
    MakeTree(archive);
    const std::string full = top.file("full");
    MakeTree(full);
    ASSERT_EQ(Git(full, {"init", "-q"}).exitCode, 0);
    ASSERT_EQ(Git(full, {"add", "."}).exitCode, 0);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(Git(full, {"commit", "-q", "--allow-empty", "-m", "c"}).exitCode, 0);
    const std::string shallow = top.file("shallow");
    const ProgramRun clone = RunProgram(
        "git", {"-c", "protocol.file.allow=always", "clone", "-q", "--depth", "1",
                "file://" + QString::fromStdString(full), QString::fromStdString(shallow)});
    ASSERT_EQ(clone.exitCode, 0) << clone.output.toStdString();

    const struct
    {
        std::string tree;
        std::string said; // in the refusal, or "" where the package goes on to tools/deps
    } cases[] = {
        {archive, "is not a git clone"},
        {shallow, "is a shallow clone"},
        {full, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tree);
        const std::string log = top.file("run.log");
        QFile::remove(QString::fromStdString(log));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("RUN_LOG", QString::fromStdString(log));
        const ProgramRun run =
            RunProgram(QString::fromStdString(c.tree + "/tools/package"), {}, env);
        EXPECT_NE(run.exitCode, 0);
        const bool depsRan = testsupport::ReadFileBytes(log) == "deps\n";
        if (c.said.empty()) {
            EXPECT_TRUE(depsRan) << run.output.toStdString();
        } else {
            EXPECT_FALSE(depsRan);
            EXPECT_TRUE(run.output.contains(QString::fromStdString(c.said)) &&
                        run.output.contains("full clone"))
                << run.output.toStdString();
        }
    }
}

} // namespace
