// The printer over Qt and CUPS, against the tests' own scheduler and its
// virtual PDF printer (tools/cups-env, the "velmor_cups" test fixture).
#include "Velmor/print/PgContext.h"
#include "Velmor/print/ui/QtPrinterSystem.h"
#include "platform/ui/ModalQuestion.h"
#include "TestPrinter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

struct Ran
{
    int code = -1;
    std::string out;
};

Ran RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll().toStdString()};
}

// The page size of a PDF's first page in points, from poppler.
QSizeF PdfPageSize(const std::string& path)
{
    const Ran info = RunTool("pdfinfo", {QString::fromStdString(path)});
    const QRegularExpression re("Page size:\\s+([0-9.]+) x ([0-9.]+) pts");
    const auto m = re.match(QString::fromStdString(info.out));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

int PdfPages(const std::string& path)
{
    const Ran info = RunTool("pdfinfo", {QString::fromStdString(path)});
    const QRegularExpression re("Pages:\\s+([0-9]+)");
    const auto m = re.match(QString::fromStdString(info.out));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The first page rendered by poppler at a low resolution.
QImage PdfPicture(const std::string& path, const std::string& prefix)
{
    RunTool("pdftoppm", {"-r", "20", "-png", "-singlefile", QString::fromStdString(path),
                         QString::fromStdString(prefix)});
    return QImage(QString::fromStdString(prefix + ".png"));
}

// The PDF the virtual printer wrote for the newest job of that title, once
// the scheduler is done with it.
std::string WaitForOutput(const std::string& title)
{
    const int job = testsupport::LastJobTitled(title);
    EXPECT_NE(job, 0) << "the scheduler has no job \"" << title << "\"";
    std::string why;
    const std::string path = job ? testsupport::WaitForJobOutput(job, &why) : "";
    EXPECT_FALSE(job && path.empty()) << why;
    return path;
}

class QtPrinterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VELMOR_NEED_TEST_PRINTER();
        m_Printer = testsupport::TestPrinter();
    }

    // A sheet with a red block in its top-left quarter, through a context.
    void PrintSheet(CPgContext& context, float w, float h)
    {
        IPrinterDevice* dc = context.PreparePage(w, h, 1, false, 0);
        ASSERT_NE(dc, nullptr);
        ASSERT_TRUE(dc->StartPage());
        const PrinterMetrics m = dc->Metrics();
        dc->Painter()->fillRect(QRect(0, 0, m.m_PhysicalWidth / 2, m.m_PhysicalHeight / 2),
                                Qt::red);
        ASSERT_TRUE(dc->EndPage());
    }

    std::string m_Printer;
    QtPrinterSystem m_System;
    PrinterSystemScope m_Scope{m_System};
    testsupport::TempDir m_Temp;
};

TEST_F(QtPrinterTest, ListsTheQueueWithItsPapers)
{
    const std::vector<std::string> printers = m_System.Printers();
    EXPECT_NE(std::find(printers.begin(), printers.end(), m_Printer), printers.end());
    EXPECT_FALSE(m_System.DriverName(m_Printer).value_or("").empty());
    EXPECT_FALSE(m_System.DriverName("NoSuchQueue").has_value());
    const auto defaults = m_System.DefaultSettings(m_Printer);
    ASSERT_TRUE(defaults.has_value());
    EXPECT_TRUE(defaults->Has(PrinterSettings::PaperSize));

    const std::vector<PrinterPaper> papers =
        QueuePapers(QPrinterInfo::printerInfo(QString::fromStdString(m_Printer)));
    const auto a4 = std::find_if(papers.begin(), papers.end(),
                                 [](const PrinterPaper& p) { return p.m_Name == "A4"; });
    ASSERT_NE(a4, papers.end());
    EXPECT_EQ(a4->m_Width, 2100);
    EXPECT_EQ(a4->m_Length, 2970);
    EXPECT_LT(a4->m_Code, PrinterSettings::CustomPaperBase);
}

// Each context's paper reaches the printer: the PDF that CUPS writes has the
// paper chosen, and a landscape sheet comes on that paper turned, as a
// printer feeds it.
TEST_F(QtPrinterTest, ThePaperChosenIsThePaperPrinted)
{
    struct Case
    {
        const char* title;
        int pickBestSize;
        float w, h;
        QSizeF points; // the printed paper
        bool turned;
    };
    const Case cases[] = {
        // Cut from the roll: a 6 x 4 in sheet takes 4 in of it as it is; a
        // 4 x 6 in sheet goes across the roll, turned, to take 4 in too.
        {"velmor-cut-6x4", 2, 6, 4, {432, 288}, false},
        {"velmor-cut-4x6", 2, 4, 6, {432, 288}, true},
        {"velmor-pick-a5", 1, 5.5f, 8, {420, 595}, false},
        {"velmor-pick-a5-landscape", 1, 8, 5.5f, {420, 595}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        PageContextOptions options;
        options.m_printer = CPrinterChoice(m_Printer);
        options.m_PickBestSize = c.pickBestSize;
        auto context = CreatePageContext(options);
        ASSERT_TRUE(context->Open());
        ASSERT_TRUE(context->GetDevice()->StartDoc(c.title, ""));
        PrintSheet(*context, c.w, c.h);
        ASSERT_TRUE(context->GetDevice()->EndDoc())
            << std::hex << context->GetDevice()->LastError();

        const std::string out = WaitForOutput(c.title);
        ASSERT_FALSE(out.empty());
        const QSizeF size = PdfPageSize(out);
        EXPECT_NEAR(size.width(), c.points.width(), 2.0);
        EXPECT_NEAR(size.height(), c.points.height(), 2.0);
        const QImage picture = PdfPicture(out, m_Temp.file(c.title));
        ASSERT_FALSE(picture.isNull());
        // The red block: top-left as drawn, or a corner further when the
        // paper took the sheet turned.
        const int x = picture.width() / 4, y = picture.height() / 4;
        const QColor topLeft = picture.pixelColor(x, y);
        const QColor bottomLeft = picture.pixelColor(x, picture.height() - 1 - y);
        const QColor topRight = picture.pixelColor(picture.width() - 1 - x, y);
        if (!c.turned) {
            EXPECT_GT(topLeft.red(), 200);
            EXPECT_LT(topLeft.green(), 60);
            EXPECT_GT(bottomLeft.green(), 200);
        } else {
            // A quarter turn puts the sheet's top-left corner at the
            // bottom-left or the top-right of the paper.
            const bool bl = bottomLeft.red() > 200 && bottomLeft.green() < 60;
            const bool tr = topRight.red() > 200 && topRight.green() < 60;
            EXPECT_TRUE(bl != tr);
            EXPECT_GT(topLeft.green(), 200);
        }
    }
}

// Printing to a file writes the PDF under the file's name, all at once.
TEST_F(QtPrinterTest, PrintToFileWritesThePdf)
{
    PageContextOptions options;
    options.m_printer = CPrinterChoice(m_Printer);
    options.m_PickBestSize = 2;
    auto context = CreatePageContext(options);
    ASSERT_TRUE(context->Open());
    const std::string path = m_Temp.file("run.prn");
    ASSERT_TRUE(context->GetDevice()->StartDoc("Job - Clasmont", path));
    PrintSheet(*context, 5, 7);
    PrintSheet(*context, 7, 5);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    ASSERT_TRUE(context->GetDevice()->EndDoc());
    EXPECT_EQ(PdfPages(path), 2);
    const QSizeF size = PdfPageSize(path);
    EXPECT_NEAR(size.width(), 360, 1.0);
    EXPECT_NEAR(size.height(), 504, 1.0);
    // Only the file itself is left in its folder.
    EXPECT_EQ(QDir(QString::fromStdString(m_Temp.path())).entryList(QDir::Files | QDir::Hidden),
              QStringList{"run.prn"});

    // An abandoned document leaves nothing.
    const std::string dropped = m_Temp.file("dropped.prn");
    ASSERT_TRUE(context->GetDevice()->StartDoc("dropped", dropped));
    PrintSheet(*context, 5, 7);
    ASSERT_TRUE(context->GetDevice()->AbortDoc());
    EXPECT_EQ(QDir(QString::fromStdString(m_Temp.path())).entryList(QDir::Files | QDir::Hidden),
              QStringList{"run.prn"});
}

// A file printed to is saved as the program saves files: an existing one
// keeps its permissions, a new one gets those of a new file; a folder that
// is not there gives its reason before anything is drawn.
TEST_F(QtPrinterTest, PrintToFileKeepsThePermissionsOfTheFile)
{
    const mode_t formerMask = umask(022);
    PageContextOptions options;
    options.m_printer = CPrinterChoice(m_Printer);
    auto context = CreatePageContext(options);
    ASSERT_TRUE(context->Open());
    IPrinterDevice* dc = context->GetDevice();
    const std::string kept = m_Temp.file("kept.prn");
    testsupport::WriteFileBytes(kept, "an earlier run");
    ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
    struct Case
    {
        std::string path;
        mode_t mode;
    };
    for (const Case& c : {Case{kept, 0640}, Case{m_Temp.file("new.prn"), 0644}}) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(dc->StartDoc("Job - Clasmont", c.path));
        PrintSheet(*context, 5, 7);
        ASSERT_TRUE(dc->EndDoc()) << std::hex << dc->LastError();
        struct stat st
        {
        };
        ASSERT_EQ(stat(c.path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(PdfPages(c.path), 1);
    }
    EXPECT_FALSE(dc->StartDoc("Job - Clasmont", m_Temp.file("missing/run.prn")));
    EXPECT_EQ(dc->LastError(), HResultFromErrno(ENOENT));
    umask(formerMask);
}

// A document that cannot be written to its end (the disk is full) fails,
// and the file it was to replace stays as it was.
TEST_F(QtPrinterTest, ADocumentCutShortReplacesNothing)
{
    PageContextOptions options;
    options.m_printer = CPrinterChoice(m_Printer);
    auto context = CreatePageContext(options);
    ASSERT_TRUE(context->Open());
    const std::string path = m_Temp.file("run.prn");
    testsupport::WriteFileBytes(path, "an earlier run");
    IPrinterDevice* dc = context->PreparePage(8, 10, 1, false, 0);
    ASSERT_NE(dc, nullptr);
    ASSERT_TRUE(dc->StartDoc("Job - Clasmont", path));
    // Writes end at 64 KiB, as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit former{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &former), 0);
    rlimit small = former;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QImage noise(800, 800, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb(std::rand() & 255, std::rand() & 255, std::rand() & 255));
    bool ended = false;
    if (dc->StartPage()) {
        dc->Painter()->drawImage(QRect(0, 0, 1600, 1600), noise);
        ended = dc->EndPage() && dc->EndDoc();
    }
    setrlimit(RLIMIT_FSIZE, &former);
    EXPECT_FALSE(ended);
    // Said as the full disk it is, not as a disk fault.
    EXPECT_EQ(dc->LastError(), HResultFromErrno(EFBIG));
    EXPECT_TRUE(testsupport::ReadFileBytes(path) == "an earlier run") << "the file was replaced";
    EXPECT_EQ(QDir(QString::fromStdString(m_Temp.path())).entryList(QDir::Files | QDir::Hidden),
              QStringList{"run.prn"});
}

// An instance of a queue, as lpoptions makes one, is listed with the queues
// and prints on its queue.
TEST_F(QtPrinterTest, AnInstancePrintsOnItsQueue)
{
    const std::string instance = m_Printer + "/velmor-instance";
    const Ran made =
        RunTool("lpoptions", {"-p", QString::fromStdString(instance), "-o", "media=A5"});
    ASSERT_EQ(made.code, 0) << made.out;
    struct Removal
    {
        QString name;
        ~Removal() { RunTool("lpoptions", {"-x", name}); }
    } removal{QString::fromStdString(instance)};
    const std::vector<std::string> printers = m_System.Printers();
    EXPECT_NE(std::find(printers.begin(), printers.end(), instance), printers.end());

    PageContextOptions options;
    options.m_printer = CPrinterChoice(instance);
    auto context = CreatePageContext(options);
    ASSERT_TRUE(context->Open());
    ASSERT_TRUE(context->GetDevice()->StartDoc("velmor-instance", ""));
    PrintSheet(*context, 5, 7);
    ASSERT_TRUE(context->GetDevice()->EndDoc()) << std::hex << context->GetDevice()->LastError();
    EXPECT_EQ(PdfPages(WaitForOutput("velmor-instance")), 1);
}

// A queue that goes away while a run prints, and one that refuses jobs: the
// sheet fails with the spooler's reason, nothing is left behind.
TEST_F(QtPrinterTest, GoneOrRefusingQueueIsReported)
{
    for (const char* queue : {"VelmorGone", "VelmorRefuses"}) {
        SCOPED_TRACE(queue);
        const Ran add =
            RunTool("lpadmin", {"-p", queue, "-E", "-v",
                                QString::fromStdString(testsupport::TestPrinterDevice()), "-P",
                                "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"});
        ASSERT_EQ(add.code, 0) << add.out;
        PageContextOptions options;
        options.m_printer = CPrinterChoice(queue);
        auto context = CreatePageContext(options);
        ASSERT_TRUE(context->Open());
        IPrinterDevice* dc = context->GetDevice();
        ASSERT_TRUE(dc->StartDoc(queue, ""));
        PrintSheet(*context, 8, 10);
        if (std::string(queue) == "VelmorGone") {
            ASSERT_EQ(RunTool("lpadmin", {"-x", queue}).code, 0);
            EXPECT_EQ(context->PreparePage(8, 10, 1, false, 0), nullptr);
            EXPECT_EQ(context->GetLastError(), HRESULT_FROM_WIN32(ERROR_PRINTER_DELETED));
            EXPECT_FALSE(dc->StartPage());
            EXPECT_FALSE(dc->EndDoc());
            EXPECT_EQ(dc->LastError(), HRESULT_FROM_WIN32(ERROR_PRINTER_DELETED));
        } else {
            ASSERT_EQ(RunTool("cupsreject", {queue}).code, 0);
            EXPECT_FALSE(dc->EndDoc());
            EXPECT_EQ(dc->LastError(), HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_STATE));
            RunTool("lpadmin", {"-x", queue});
        }
    }
    // No printer at all: "Cannot open printer" and the reason.
    ui::ModalHook hook;
    PageContextOptions none;
    auto context = CreatePageContext(none);
    EXPECT_FALSE(context->Open());
    EXPECT_EQ(context->GetLastError(), HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_NAME));
    EXPECT_EQ(hook.MessageBoxes().size(), 1u);
}

} // namespace
