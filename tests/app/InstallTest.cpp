// cmake --install into a prefix of its own: the program, its desktop entry,
// its icons and the job files' MIME type land where the desktop looks for
// them, and the desktop's own tools find the entry as the job files' handler.
#include "TestSupport.h"
#include "tests/tools/RunProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

using tooltest::ProgramRun;
using tooltest::RunProgram;

const QString kId = "com.harrowick.Clasmont";
const QString kJobType = "application/x-harrowick-vey-job";

class Install : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Prefix = new testsupport::TempDir;
        s_Install = new ProgramRun(
            RunProgram("cmake", {"--install", VELMOR_BINARY_DIR, "--prefix", Prefix()}));
    }
    static void TearDownTestSuite()
    {
        delete s_Install;
        delete s_Prefix;
    }
    void SetUp() override { ASSERT_EQ(s_Install->exitCode, 0) << s_Install->output.toStdString(); }

    static QString Prefix() { return QString::fromStdString(s_Prefix->path()); }
    static QString Share(const QString& name) { return Prefix() + "/share/" + name; }

    // The desktop's view of this prefix alone: no user's own settings, no
    // other system folders.
    static QProcessEnvironment Desktop()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = Prefix() + "/home";
        QDir().mkpath(home);
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", home + "/data");
        env.insert("XDG_CONFIG_HOME", home + "/config");
        env.insert("XDG_CONFIG_DIRS", home + "/etc");
        env.insert("XDG_DATA_DIRS", Prefix() + "/share");
        env.remove("XDG_CURRENT_DESKTOP");
        env.remove("DESKTOP_SESSION");
        env.insert("GIO_USE_VFS", "local");
        return env;
    }

    static bool Has(const char* tool) { return !QStandardPaths::findExecutable(tool).isEmpty(); }

    static testsupport::TempDir* s_Prefix;
    static ProgramRun* s_Install;
};

testsupport::TempDir* Install::s_Prefix = nullptr;
ProgramRun* Install::s_Install = nullptr;

TEST_F(Install, TheEntryStartsTheInstalledProgramWithTheFileAndPassesTheCheck)
{
    // The commands are links to the program in its own folder, where it finds
    // its designs, plug-in and manual.
    for (const char* command : {"clasmont", "velmor"}) {
        const QFileInfo link(Prefix() + "/bin/" + command);
        EXPECT_TRUE(link.isSymLink() && link.isExecutable()) << command;
        EXPECT_EQ(link.canonicalFilePath(),
                  QFileInfo(Prefix() + "/lib/clasmont/velmor").canonicalFilePath());
    }
    EXPECT_TRUE(QFileInfo(Prefix() + "/lib/clasmont/Manualvelmor.pdf").isFile());
    EXPECT_TRUE(QFileInfo(Prefix() + "/lib/clasmont/designs").isDir());
    const QString entry = Share("applications/" + kId + ".desktop");
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << entry.toStdString();
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("\nName=Clasmont\n"));
    EXPECT_TRUE(text.contains("\nExec=" + Prefix() + "/bin/clasmont %f\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nMimeType=" + kJobType + ";\n"));
    EXPECT_TRUE(text.contains("\nIcon=" + kId + "\n"));
    EXPECT_TRUE(text.contains("\nCategories=Graphics;Photography;\n"));

    ASSERT_TRUE(Has("desktop-file-validate"));
    const ProgramRun check = RunProgram("desktop-file-validate", {entry});
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    EXPECT_TRUE(check.output.trimmed().isEmpty()) << check.output.toStdString();
}

TEST_F(Install, TheIconIsThereInEverySizeTheThemesLookFor)
{
    EXPECT_TRUE(QFileInfo(Share("icons/hicolor/scalable/apps/" + kId + ".svg")).isFile());
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString png = Share(QString("icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kId));
        const QImage image(png);
        EXPECT_EQ(image.size(), QSize(size, size)) << png.toStdString();
    }
}

// The shared MIME database and the desktop database of the prefix are made
// by the install; gio, the desktop's own query tool, and xdg-mime then take a
// job file for a job and the entry for its handler.
TEST_F(Install, AJobFileIsKnownByItsNameAndOpensWithTheProgram)
{
    EXPECT_TRUE(QFileInfo(Share("mime/packages/" + kId + ".xml")).isFile());
    ASSERT_TRUE(Has("update-mime-database") && Has("update-desktop-database"));
    EXPECT_TRUE(QFileInfo(Share("mime/mime.cache")).isFile());
    QFile cache(Share("applications/mimeinfo.cache"));
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(cache.readAll()).contains(kJobType + "=" + kId + ".desktop;"));

    // A job is a compound file, whose signature other formats share: the name
    // alone says what it is.
    const QString job = Prefix() + "/home/class 4B.hvj";
    QDir().mkpath(Prefix() + "/home");
    QFile jobFile(job);
    ASSERT_TRUE(jobFile.open(QIODevice::WriteOnly));
    jobFile.write(QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(504, '\0'));
    jobFile.close();

    ASSERT_TRUE(Has("gio"));
    const ProgramRun type =
        RunProgram("gio", {"info", "-a", "standard::content-type", job}, Desktop());
    EXPECT_TRUE(type.output.contains("standard::content-type: " + kJobType))
        << type.output.toStdString();
    const ProgramRun handler = RunProgram("gio", {"mime", kJobType}, Desktop());
    // "Default application for 'type': id.desktop", its quotes as the locale
    // has them.
    const QString defaultLine = handler.output.section('\n', 0, 0);
    EXPECT_TRUE(defaultLine.startsWith("Default application for") &&
                defaultLine.contains(kJobType) && defaultLine.endsWith(": " + kId + ".desktop"))
        << handler.output.toStdString();

    ASSERT_TRUE(Has("xdg-mime"));
    const ProgramRun xdgDefault = RunProgram("xdg-mime", {"query", "default", kJobType}, Desktop());
    EXPECT_EQ(xdgDefault.output.trimmed(), kId + ".desktop") << xdgDefault.output.toStdString();
}

} // namespace
