// The user manual that the build typesets beside the executable: where
// Help > User manual looks for it, whole, and with its text readable.
#include "TestSupport.h"
#include "tests/tools/RunProgram.h"
#include "Velmor/shell/ui/MainFrame.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

// Sentences the manual once held that the program does not bear out.
TEST(Manual, HoldsNoSentenceTheProgramBeliesAndSaysWhatItIs)
{
    const ProgramRun text = RunProgram("pdftotext", {"-enc", "UTF-8", kManual, "-"});
    ASSERT_EQ(text.exitCode, 0) << text.output.toStdString();
    const QString words = text.output.simplified();
    const char* const gone[] = {
        // The designer's File > New makes a blank group template at once.
        "the dialog \"New Template\" asks for its kind",
        // The PDF file's number is drawn at random.
        "and the Next sequential number: of the file names",
        // Export images has no "Filtered" choice.
        "or the Filtered ones",
        // A PDF file takes no profile.
        "shows the profile of the chosen output",
        // The opener's failure is told too.
        "when no program to show PDF files can be started, it names the file",
        // The group mark asks about any row of names.
        "When names have already been placed in it",
        // The File menu's tail holds "Color management ..." as well.
        "ends with Options ..., Workspaces ...",
        // The folder's import lists every file, pictures or not.
        "(every picture of a folder)",
        // Only an untitled job's Yes at a close is a Save as.
        "chosen there can take the pictures in",
    };
    for (const char* sentence : gone)
        EXPECT_FALSE(words.contains(QString::fromUtf8(sentence))) << sentence;
    for (const char* said :
         {"shows itself as Clasmont", "Harrowick Vey", "TMPDIR", "prints on top",
          "once, whatever the copies", "The folder of job files is the folder of the job file",
          "for a job that has a file, Yes saves its changes into that file",
          "the files that hold no picture are listed too"})
        EXPECT_TRUE(words.contains(QString::fromUtf8(said))) << said;
}

// A page's text ends with a whole line: no line crosses the foot of the text
// area (cut there and shown again at the head of the next page), nor its
// head, and no page starts with the line the page before ended with.
TEST(Manual, NoLineIsCutOrRepeatedAtAPageBreak)
{
    const ProgramRun run = RunProgram("pdftotext", {"-bbox-layout", kManual, "-"});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    struct Line
    {
        double top, bottom;
        QString text;
    };
    std::vector<std::vector<Line>> pages;
    double pageHeight = 0;
    static const QRegularExpression tag(
        R"re(<page width="[\d.]+" height="([\d.]+)">|<line xMin="[\d.]+" yMin="([\d.]+)" )re"
        R"re(xMax="[\d.]+" yMax="([\d.]+)">|<word [^>]*>([^<]*)</word>)re");
    for (auto it = tag.globalMatch(run.output); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength(1) > 0) {
            pageHeight = m.captured(1).toDouble();
            pages.emplace_back();
        } else if (m.capturedLength(2) > 0 && !pages.empty()) {
            pages.back().push_back({m.captured(2).toDouble(), m.captured(3).toDouble(), {}});
        } else if (!pages.empty() && !pages.back().empty()) {
            QString& line = pages.back().back().text;
            line += (line.isEmpty() ? "" : " ") + m.captured(4);
        }
    }
    ASSERT_GT(pages.size(), 5u);
    // A4 with margins of 20 mm and a strip of 24 points for the page number.
    const double margin = 20 / 25.4 * 72;
    const double head = margin, foot = pageHeight - margin - 24;
    const double slack = 1.5; // the extractor's line boxes against the layout's
    QString lastOfPage;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        std::vector<const Line*> body;
        for (const Line& line : pages[p]) {
            EXPECT_FALSE(line.top < foot - slack && line.bottom > foot + slack)
                << "cut at the foot: " << line.text.toStdString();
            EXPECT_GE(line.top, head - slack) << "cut at the head: " << line.text.toStdString();
            if (line.bottom <= foot + slack)
                body.push_back(&line);
        }
        ASSERT_FALSE(body.empty());
        std::sort(body.begin(), body.end(),
                  [](const Line* a, const Line* b) { return a->top < b->top; });
        EXPECT_NE(body.front()->text, lastOfPage) << "repeated from the page before";
        lastOfPage = body.back()->text;
    }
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

// The build's time (SOURCE_DATE_EPOCH) is the file's date, and two runs on
// one text write the same bytes: the package of one commit is the same
// wherever and whenever it is made.
TEST(Manual, TwoRunsAtTheBuildsTimeWriteOneFile)
{
    testsupport::TempDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SOURCE_DATE_EPOCH", "1766000000"); // 2025-12-17 19:33:20 UTC
    env.insert("TZ", "Pacific/Auckland");
    std::vector<std::string> written;
    for (const char* name : {"first.pdf", "second.pdf"}) {
        const QString pdf = QString::fromStdString(dir.file(name));
        const ProgramRun run = RunProgram(VELMOR_BINARY_DIR "/velmor_manual",
                                          {VELMOR_SOURCE_DIR "/docs/manual.md", pdf}, env);
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        written.push_back(testsupport::ReadFileBytes(pdf.toStdString()));
    }
    EXPECT_NE(written[0].find("/CreationDate (D:20251217193320Z)"), std::string::npos);
    EXPECT_TRUE(written[0] == written[1]) << "two runs wrote different files";
}

} // namespace
