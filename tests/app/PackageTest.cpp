// The Debian package that cpack makes of this build's install: the files it
// holds (the list beside this test), its control fields, nothing that names
// the build or a generated cache; and, where the test may run dpkg (as
// root), the package installed, its program started from the command it
// installs, the desktop's tools naming its entry, and the package removed
// whole.
#include "NewJobFile.h"
#include "TestSupport.h"
#include "tests/tools/RunProgram.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <optional>

namespace {

using tooltest::ProgramRun;
using tooltest::RunProgram;

const QString kName = "clasmont";
const QString kId = "com.harrowick.Clasmont";
const QString kJobType = "application/x-harrowick-vey-job";
// Packing a sanitized build strips and reads large binaries.
constexpr int kPackMs = 400000;

QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The lines of a list file, without comments and empty lines.
QStringList ListedFiles()
{
    QStringList files;
    for (const QString& line :
         ReadText(VELMOR_SOURCE_DIR "/tests/app/PackageFiles.txt").split('\n')) {
        const QString entry = line.trimmed();
        if (!entry.isEmpty() && !entry.startsWith('#'))
            files << entry;
    }
    files.sort();
    return files;
}

// The build's version, as the program and the package take it.
QString BuildVersion()
{
    return ReadText(VELMOR_BINARY_DIR "/version/version.txt").trimmed();
}

class Package : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Dir = new testsupport::TempDir;
        s_Pack = new ProgramRun(RunProgram(
            "cpack", {"-G", "DEB", "--config", VELMOR_BINARY_DIR "/CPackConfig.cmake", "-B", Dir()},
            QProcessEnvironment::systemEnvironment(), kPackMs));
        const QStringList debs = QDir(Dir()).entryList({"*.deb"}, QDir::Files);
        if (debs.size() == 1)
            s_Deb = new QString(Dir() + "/" + debs[0]);
    }
    static void TearDownTestSuite()
    {
        delete s_Deb;
        s_Deb = nullptr;
        delete s_Pack;
        delete s_Dir;
    }
    void SetUp() override
    {
        ASSERT_EQ(s_Pack->exitCode, 0) << s_Pack->output.toStdString();
        ASSERT_NE(s_Deb, nullptr) << "cpack made no single package in " << Dir().toStdString();
    }

    static QString Dir() { return QString::fromStdString(s_Dir->path()); }
    static const QString& Deb() { return *s_Deb; }

    // "Field: value" lines of dpkg-deb --info; a value's continuation lines
    // follow it.
    static std::map<QString, QString> ControlFields()
    {
        const ProgramRun info = RunProgram("dpkg-deb", {"--field", Deb()});
        EXPECT_EQ(info.exitCode, 0) << info.output.toStdString();
        std::map<QString, QString> fields;
        QString last;
        for (const QString& line : info.output.split('\n')) {
            if (line.startsWith(' ') && !last.isEmpty()) {
                fields[last] += "\n" + line;
            } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
                last = line.left(colon);
                fields[last] = line.mid(colon + 1).trimmed();
            }
        }
        return fields;
    }

    static testsupport::TempDir* s_Dir;
    static ProgramRun* s_Pack;
    static QString* s_Deb;
};

testsupport::TempDir* Package::s_Dir = nullptr;
ProgramRun* Package::s_Pack = nullptr;
QString* Package::s_Deb = nullptr;

// Every file and link below /usr, as listed beside this test, root's, and no
// cache of the MIME, desktop or icon databases: the system's triggers make
// those, which a packed one would overwrite.
TEST_F(Package, HoldsTheListedFilesBelowUsrAndNoGeneratedCache)
{
    const ProgramRun contents = RunProgram("dpkg-deb", {"--contents", Deb()});
    ASSERT_EQ(contents.exitCode, 0) << contents.output.toStdString();
    QStringList files;
    std::map<QString, QString> links;
    // "lrwxrwxrwx root/root 0 2026-12-17 10:00 ./usr/bin/clasmont -> ../lib/clasmont/velmor"
    const QRegularExpression line(R"(^(\S+) (\S+) +\d+ \S+ \S+ \.(/\S.*?)(?: -> (.*))?$)");
    for (const QString& text : contents.output.split('\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = line.match(text);
        ASSERT_TRUE(match.hasMatch()) << text.toStdString();
        EXPECT_EQ(match.captured(2), "root/root") << text.toStdString();
        const QString path = match.captured(3);
        EXPECT_TRUE(path.startsWith("/usr/")) << text.toStdString();
        for (const char* cache : {"mime.cache", "mimeinfo.cache", "icon-theme.cache", "globs2"})
            EXPECT_FALSE(path.endsWith(cache)) << text.toStdString();
        if (match.captured(1).startsWith('d'))
            continue;
        files << path;
        if (match.captured(1).startsWith('l'))
            links[path] = match.captured(4);
    }
    files.sort();
    EXPECT_EQ(files.join('\n').toStdString(), ListedFiles().join('\n').toStdString());
    EXPECT_EQ(links["/usr/bin/clasmont"], "../lib/clasmont/velmor");
    EXPECT_EQ(links["/usr/bin/velmor"], "../lib/clasmont/velmor");
}

TEST_F(Package, NamesItsVersionDependenciesAndMaintainer)
{
    const QString version = BuildVersion();
    ASSERT_FALSE(version.isEmpty());
    // From a checkout the commit count and hash follow the project's version.
    if (QFileInfo::exists(VELMOR_SOURCE_DIR "/.git")) {
        EXPECT_TRUE(
            QRegularExpression(R"(^\d+\.\d+\.\d+\+\d+\.g[0-9a-f]{7,}$)").match(version).hasMatch())
            << version.toStdString();
    }
    EXPECT_EQ(QFileInfo(Deb()).fileName(),
              kName + "_" + version + "_" +
                  RunProgram("dpkg", {"--print-architecture"}).output.trimmed() + ".deb");

    std::map<QString, QString> fields = ControlFields();
    EXPECT_EQ(fields["Package"], kName);
    EXPECT_EQ(fields["Version"], version);
    EXPECT_EQ(fields["Section"], "graphics");
    EXPECT_EQ(fields["Maintainer"], "Clasmont project <clasmont@harrowick.invalid>");
    EXPECT_TRUE(fields["Description"].contains("\n .\n")) << fields["Description"].toStdString();
    // The libraries from the binaries, and the Qt plug-ins loaded at run time.
    const QStringList depends = fields["Depends"].split(QRegularExpression(",\\s*"));
    for (const QString& name : {"qt6-qpa-plugins", "qt6-image-formats-plugins"})
        EXPECT_TRUE(depends.contains(name)) << fields["Depends"].toStdString();
    EXPECT_TRUE(fields["Depends"].contains(QRegularExpression("(^|, )libqt6core6")))
        << fields["Depends"].toStdString();
    EXPECT_TRUE(fields["Recommends"].contains("fonts-dejavu-core"))
        << fields["Recommends"].toStdString();

    // The program says the same version, with no display to start.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    const ProgramRun run = RunProgram(VELMOR_BINARY_DIR "/velmor", {"--version"}, env);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(run.output, "Clasmont " + version + "\n");
}

// AddressSanitizer records each compiled file's name, as given to the
// compiler, in the executable's read-only data, whatever file-name mapping
// the compiler is told; the sources the build generates (moc, resources, the
// version) are below the build folder. A sanitized build's executables may
// therefore hold such names, and nothing else of the build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The texts in `content` that hold `build`, each up to the end of its
// string, less the sanitizer's records of compiled files.
QStringList NamesOfTheBuild(const QByteArray& content, const QByteArray& build)
{
    static const QRegularExpression compiledFile(
        "^/[A-Za-z0-9_./+-]+\\.(c|cc|cpp|cxx|h|hh|hpp|hxx)$");
    const bool elf = content.startsWith("\x7f"
                                        "ELF");
    QStringList names;
    for (qsizetype at = content.indexOf(build); at >= 0; at = content.indexOf(build, at + 1)) {
        qsizetype end = at;
        while (end < content.size() && content[end] != '\0' && content[end] != '\n')
            ++end;
        const QString text = QString::fromUtf8(content.mid(at, end - at));
        if (kSanitized && elf && compiledFile.match(text.mid(build.size())).hasMatch())
            continue;
        names << text;
    }
    return names;
}

// No file names the build folder (an entry's Exec, a run path, a text); the
// entry starts the installed command; the binaries are stripped, of the
// compilers' .comment too; the change log and the manual page are compressed.
TEST_F(Package, NoFileNamesTheBuildAndTheBinariesAreStripped)
{
    const QString root = Dir() + "/root";
    const ProgramRun extract = RunProgram("dpkg-deb", {"-x", Deb(), root});
    ASSERT_EQ(extract.exitCode, 0) << extract.output.toStdString();
    const QByteArray build = QByteArray(VELMOR_BINARY_DIR);
    QDirIterator it(root, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QStringList names = NamesOfTheBuild(file.readAll(), build);
        EXPECT_TRUE(names.isEmpty())
            << path.toStdString() << ": " << names.join(", ").toStdString();
        ++files;
    }
    EXPECT_GT(files, 0);

    const QString entry = ReadText(root + "/usr/share/applications/" + kId + ".desktop");
    EXPECT_TRUE(entry.contains("\nExec=/usr/bin/clasmont %f\n")) << entry.toStdString();

    for (const QString& binary :
         {"/usr/lib/clasmont/velmor", "/usr/lib/clasmont/plugins/print/folder-print-plugin.so"}) {
        const ProgramRun sections = RunProgram("readelf", {"-S", "-W", root + binary});
        EXPECT_EQ(sections.exitCode, 0) << sections.output.toStdString();
        EXPECT_TRUE(sections.output.contains(".text")) << binary.toStdString();
        EXPECT_FALSE(sections.output.contains(".symtab")) << binary.toStdString();
        EXPECT_FALSE(sections.output.contains(".debug_")) << binary.toStdString();
        EXPECT_FALSE(sections.output.contains(".comment")) << binary.toStdString();
    }
    for (const QString& gz :
         {"/usr/share/doc/clasmont/changelog.gz", "/usr/share/man/man1/clasmont.1.gz"}) {
        const ProgramRun test = RunProgram("gzip", {"-t", root + gz});
        EXPECT_EQ(test.exitCode, 0) << gz.toStdString() << ": " << test.output.toStdString();
    }
    EXPECT_TRUE(
        ReadText(root + "/usr/share/doc/clasmont/copyright").contains("All rights reserved"));
}

// --- Installed on this machine

// dpkg waits for no lock of its own: another package tool at work (apt on
// the same machine) is waited for.
ProgramRun RunDpkg(const QStringList& args)
{
    ProgramRun run;
    for (int attempt = 0; attempt < 60; ++attempt) {
        run = RunProgram("dpkg", args, QProcessEnvironment::systemEnvironment(), kPackMs);
        if (run.exitCode == 0 || !run.output.contains("lock"))
            break;
        QThread::sleep(2);
    }
    return run;
}

bool IsInstalled()
{
    return RunProgram("dpkg-query", {"-W", "-f=${Status}", kName})
        .output.contains("install ok installed");
}

// Removes the package when the test ends, however it ends.
struct Removal
{
    ~Removal()
    {
        if (IsInstalled())
            RunDpkg({"--purge", kName});
    }
};

TEST_F(Package, InstalledItStartsFromItsCommandOpensJobsAndIsRemovedWhole)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "installing the package needs root";
    if (IsInstalled())
        GTEST_SKIP() << "a package " << kName.toStdString()
                     << " is installed already: the test leaves it alone";

    Removal removal;
    const ProgramRun install = RunDpkg({"-i", Deb()});
    ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();

    // A user of its own, seeing the system's desktop folders only (not an
    // install below /usr/local).
    testsupport::TempDir home;
    const QString homePath = QString::fromStdString(home.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "VELMOR_SETTINGS",
                             "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "XDG_CONFIG_HOME"})
        env.remove(name);
    env.insert("HOME", homePath);
    env.insert("XDG_DATA_HOME", homePath + "/data");
    env.insert("XDG_CONFIG_DIRS", homePath + "/etc");
    env.insert("XDG_DATA_DIRS", "/usr/share");
    env.insert("GIO_USE_VFS", "local");
    ASSERT_TRUE(QDir().mkpath(homePath + "/tmp"));
    env.insert("TMPDIR", homePath + "/tmp");

    const ProgramRun version = RunProgram("/usr/bin/clasmont", {"--version"}, env);
    EXPECT_EQ(version.exitCode, 0) << version.output.toStdString();
    EXPECT_EQ(version.output, "Clasmont " + BuildVersion() + "\n");

    // A job of this build, which the installed program opens and, ended by a
    // signal with no change, leaves as it was.
    const std::string job = home.file("class 4B.hvj");
    ASSERT_TRUE(testsupport::MakeNewJobFile(home.path(), job));
    const std::string before = testsupport::ReadFileBytes(job);
    ASSERT_FALSE(before.empty());

    QProcess program;
    QProcessEnvironment programEnv = env;
    programEnv.insert("QT_QPA_PLATFORM", "offscreen");
    programEnv.insert("VELMOR_TELL_WINDOW", "1");
    program.setProcessEnvironment(programEnv);
    program.start("/usr/bin/clasmont", {QString::fromStdString(job)});
    ASSERT_TRUE(program.waitForStarted(10000));
    QString told;
    QTRY_VERIFY_WITH_TIMEOUT((told += program.readAllStandardOutput()).contains('\n'), 60000);
    EXPECT_TRUE(told.startsWith("window: ") && told.contains("class 4B")) << told.toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
    ASSERT_TRUE(program.waitForFinished(30000)) << "the installed program did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_TRUE(testsupport::ReadFileBytes(job) == before) << "the job changed";

    // The system's triggers brought the MIME and desktop databases up to date.
    const ProgramRun handler = RunProgram("gio", {"mime", kJobType}, env);
    const QString defaultLine = handler.output.section('\n', 0, 0);
    EXPECT_TRUE(defaultLine.startsWith("Default application for") &&
                defaultLine.endsWith(": " + kId + ".desktop"))
        << handler.output.toStdString();
    const ProgramRun xdgDefault = RunProgram("xdg-mime", {"query", "default", kJobType}, env);
    EXPECT_EQ(xdgDefault.output.trimmed(), kId + ".desktop") << xdgDefault.output.toStdString();

    const ProgramRun remove = RunDpkg({"--remove", kName});
    ASSERT_EQ(remove.exitCode, 0) << remove.output.toStdString();
    EXPECT_FALSE(IsInstalled());
    for (const QString& file : ListedFiles()) {
        struct stat info;
        EXPECT_NE(::lstat(file.toLocal8Bit().constData(), &info), 0) << file.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists("/usr/lib/clasmont"));
    EXPECT_FALSE(QFileInfo::exists("/usr/share/doc/clasmont"));
}

} // namespace
