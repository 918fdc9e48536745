// The user manual that the build typesets beside the executable: where
// Help > User manual looks for it, whole, and with its text readable.
#include "TestSupport.h"
#include "tests/tools/RunProgram.h"
#include "Velmor/shell/ui/MainFrame.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace {

using tooltest::ProgramRun;
using tooltest::RunProgram;

// The chapters: the first-level headings of the manual's text.
QStringList ChapterHeadings()
{
    QFile source(VELMOR_SOURCE_DIR "/docs/manual.md");
    if (!source.open(QIODevice::ReadOnly))
        return {};
    QStringList headings;
    for (const QString& line : QString::fromUtf8(source.readAll()).split('\n'))
        if (line.startsWith("# "))
            headings << line.mid(2).simplified();
    return headings;
}

const QString kManual = VELMOR_BINARY_DIR "/Manualvelmor.pdf";

TEST(Manual, HelpFindsTheBuiltManualBesideTheProgram)
{
    const HelpPaths paths = MakeHelpPaths(VELMOR_BINARY_DIR "/velmor");
    EXPECT_EQ(QFileInfo(QString::fromStdString(paths.manualFile)).absoluteFilePath(),
              QFileInfo(kManual).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(kManual).isFile());
}

TEST(Manual, IsAWholePdfWhoseTextHoldsEachChapter)
{
    const ProgramRun check = RunProgram("qpdf", {"--check", kManual});
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();

    const ProgramRun text = RunProgram("pdftotext", {"-enc", "UTF-8", kManual, "-"});
    ASSERT_EQ(text.exitCode, 0) << text.output.toStdString();
    const QString words = text.output.simplified();
    const QStringList headings = ChapterHeadings();
    ASSERT_FALSE(headings.isEmpty());
    for (const QString& heading : headings)
        EXPECT_TRUE(words.contains(heading)) << "no chapter \"" << heading.toStdString() << "\"";
    EXPECT_TRUE(headings.contains("Making a group"));
    // Words are found as typed: "fi" and "fl" are letters, not ligatures.
    EXPECT_FALSE(words.contains(QChar(0xFB01)) || words.contains(QChar(0xFB02)));
    EXPECT_TRUE(words.contains("Text file to import details"));
}

TEST(Manual, AFailedRunLeavesTheManualThatWasThere)
{
    testsupport::TempDir dir;
    const QString pdf = QString::fromStdString(dir.file("Manual.pdf"));
    const std::string before = "the last good manual";
    testsupport::WriteFileBytes(pdf.toStdString(), before);
    const QString empty = QString::fromStdString(dir.file("empty.md"));
    testsupport::WriteFileBytes(empty.toStdString(), " \n\n");
    for (const QString& source : {QString::fromStdString(dir.file("missing.md")), empty}) {
        SCOPED_TRACE(source.toStdString());
        const ProgramRun run = RunProgram(VELMOR_BINARY_DIR "/velmor_manual", {source, pdf});
        EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(source)) << run.output.toStdString();
        EXPECT_EQ(testsupport::ReadFileBytes(pdf.toStdString()), before);
    }
    // Nothing of the failed runs is left beside it.
    QStringList files = QDir(QString::fromStdString(dir.path())).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, (QStringList{"Manual.pdf", "empty.md"}));
}

} // namespace
