// The printer target in a print run of the class job, on the virtual PDF
// printer of the tests' own CUPS scheduler: what comes out is read back with
// poppler and compared with what the in-memory target drew.
#include "ColourManagedDrawing.h"
#include "ColourSheetChoice.h"
#include "GroupPageFixture.h"
#include "PhotoPictures.h"
#include "TestPrinter.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/PrintToMemory.h"
#include "Velmor/print/PrintToPrinter.h"
#include "Velmor/print/PrintUi.h"
#include "Velmor/print/ui/QtPrinterSystem.h"
#include "Velmor/shell/ColorManagementSettings.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"
#include "Velmor/document/JobSubjects.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTransform>

#include <lcms2.h>

#include <set>

namespace {

using namespace grouppagetest;

QString Tool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Every PDF the printer has written.
std::set<QString> OutputFiles()
{
    const QStringList names = QDir(QString::fromStdString(testsupport::TestPrinterOutput()))
                                  .entryList({"*.pdf"}, QDir::Files);
    return {names.begin(), names.end()};
}

// The PDF of the one job of this program (its title "<job> - Clasmont") that
// the scheduler took since `before`, once the printer is done with it.
QString NewOutput(const std::set<int>& before)
{
    std::vector<int> jobs;
    for (const testsupport::SpooledJob& job : testsupport::SpooledJobs())
        if (!before.count(job.id) && job.title.find("Clasmont") != std::string::npos)
            jobs.push_back(job.id);
    EXPECT_EQ(jobs.size(), 1u) << "jobs of the run";
    if (jobs.size() != 1)
        return {};
    std::string why;
    const std::string path = testsupport::WaitForJobOutput(jobs.front(), &why);
    EXPECT_FALSE(path.empty()) << why;
    return QString::fromStdString(path);
}

class ChooseAll : public IAppHooks
{
public:
    std::optional<PrintGroupCopies> ChooseGroups(CTheDocument&) override { return groups; }
    PrintGroupCopies groups;
};

class PrinterRun : public GroupPageJob
{
protected:
    void SetUp() override
    {
        VELMOR_NEED_TEST_PRINTER();
        m_Printer = testsupport::TestPrinter();
        GroupPageJob::SetUp();
        m_Saved = *GetPrintOptions();
        for (const char* name : {"Class 1A", "class 2C"}) {
            const std::string folder = m_Doc.Subjects().NewFolder(m_School, name, {});
            GroupImages images;
            images.Add(GroupImageEntry{m_Photo, {}, {}});
            GroupCopies copies;
            copies.from = 3;
            copies.count = 1;
            const std::string group = m_Doc.AddGroup(folder, copies, images);
            m_Doc.SetGroupDesign(group, kDesign);
            m_Ui.groups[group] = 1;
        }
        m_Ui.groups[m_Group] = 1;
        CPrintOptions& options = *GetPrintOptions();
        options.m_Target = CPrintOptions::TargetPrinter;
        options.m_printer = CPrinterChoice(m_Printer);
        options.m_PrinterName = m_Printer;
        options.m_PrinterDriver.clear();
        options.m_ToFile = 0;
        options.m_SendSeparatePages = false;
        options.m_BatchPrint = false; // one run for the three classes
        options.m_UseDrafts = false;
        options.m_Mirror = false;
        options.m_Align = 1;
        // The 10 x 8 in pages go on the printer's 8 x 10 in paper, turned.
        options.m_PickBestSize = 1;
        options.m_UseCustomSizesOnly = false;
    }
    void TearDown() override
    {
        if (m_Printer.empty())
            return;
        RegisterBuiltInPrintTargets();
        *GetPrintOptions() = m_Saved;
        g_bPrintAbort = false;
        GroupPageJob::TearDown();
    }

    std::string m_Printer;
    CPrintOptions m_Saved;
    ChooseAll m_Ui;
    AppHooksScope m_UiScope{m_Ui};
    QtPrinterSystem m_System;
    PrinterSystemScope m_SystemScope{m_System};
};

// What the in-memory target keeps of a run.
class Recording : public CPrintToMemory
{
public:
    Recording(CTheDocument* doc, std::vector<QImage>& pictures)
        : CPrintToMemory(doc, 20), m_Pictures(pictures)
    {
    }
    ~Recording() override
    {
        for (const auto& page : GetPages())
            m_Pictures.push_back(page.picture);
    }

private:
    std::vector<QImage>& m_Pictures;
};

TEST_F(PrinterRun, ClassJobPrintsAsTheInMemoryTargetDrawsIt)
{
    std::vector<QImage> expected;
    RegisterPrintTarget(PrintTargetKind::PrinterOne, [&expected](CTheDocument* doc) {
        return std::make_unique<Recording>(doc, expected);
    });
    RunPrintCommand(m_Doc);
    ASSERT_EQ(expected.size(), 3u);

    RegisterBuiltInPrintTargets();
    const std::set<int> before = testsupport::SpooledJobIds();
    ui::ModalHook hook;
    RunPrintCommand(m_Doc);
    EXPECT_TRUE(hook.MessageBoxes().empty());
    const QString pdf = NewOutput(before);
    ASSERT_FALSE(pdf.isEmpty());

    const QString info = Tool("pdfinfo", {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+3\\b"))) << info.toStdString();
    // The printer's 8 x 10 in paper, the landscape pages turned onto it.
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+576 x 720 pts")))
        << info.toStdString();
    testsupport::TempDir temp;
    Tool("pdftoppm", {"-r", "20", "-png", pdf, QString::fromStdString(temp.file("page"))});
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QImage printed(
            QString::fromStdString(temp.file("page-" + std::to_string(i + 1) + ".png")));
        ASSERT_EQ(printed.size(), QSize(160, 200));
        // Turned back a quarter either way: the way CUPS fed it matches.
        double best = 1e9;
        for (int angle : {90, -90}) {
            const QImage back = printed.transformed(QTransform().rotate(angle));
            ASSERT_EQ(back.size(), expected[i].size());
            best = std::min(best, testsupport::MeanDifference(back, expected[i]));
        }
        // Resampled twice (the PDF by poppler, the picture by the page's
        // drawing): close, where a blank or another page is far off.
        QImage blank(expected[i].size(), QImage::Format_RGB32);
        blank.fill(Qt::white);
        EXPECT_LT(best, 10.0);
        EXPECT_GT(testsupport::MeanDifference(blank, expected[i]), 3 * best);
    }
}

// Copies that differ from group to group in one spooler document: each
// sheet is printed as often as its group asks.
TEST_F(PrinterRun, EachSheetComesAsOftenAsItsGroupAsks)
{
    m_Ui.groups[m_Group] = 3;
    const std::set<int> before = testsupport::SpooledJobIds();
    ui::ModalHook hook;
    RunPrintCommand(m_Doc);
    EXPECT_TRUE(hook.MessageBoxes().empty());
    const QString pdf = NewOutput(before);
    ASSERT_FALSE(pdf.isEmpty());
    const QString info = Tool("pdfinfo", {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+5\\b"))) << info.toStdString();
}

// Printing to a file writes a PDF, and its file dialog offers PDF files.
TEST_F(PrinterRun, PrintToFileWritesThePdfItsDialogOffers)
{
    GetPrintOptions()->m_ToFile = CPrintOptions::ToFileOnePerRun;
    testsupport::TempDir temp;
    const std::string file = temp.file("class.pdf");
    ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
        if (std::holds_alternative<ui::FileDialogQuestion>(q))
            return ui::ModalAnswer{IDOK, {file}};
        return std::nullopt;
    });
    RunPrintCommand(m_Doc);
    EXPECT_TRUE(hook.MessageBoxes().empty());
    ASSERT_EQ(hook.FileDialogs().size(), 1u);
    EXPECT_EQ(hook.FileDialogs()[0].defaultExtension, "pdf");
    EXPECT_EQ(hook.FileDialogs()[0].filter.substr(0, 26), "PDF Files (*.pdf)|*.pdf|Al");
    EXPECT_EQ(testsupport::ReadFileBytes(file).substr(0, 5), "%PDF-");
    const QString info = Tool("pdfinfo", {QString::fromStdString(file)});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+3\\b"))) << info.toStdString();
}

// A printer that is gone by the time of the run: "Cannot open printer", the
// run's error box, and nothing printed.
TEST_F(PrinterRun, GonePrinterIsReportedAndNothingPrinted)
{
    GetPrintOptions()->m_printer = CPrinterChoice("VelmorRemoved");
    GetPrintOptions()->m_PrinterName = "VelmorRemoved";
    const std::set<int> jobsBefore = testsupport::SpooledJobIds();
    const std::set<QString> before = OutputFiles();
    ui::ModalHook hook;
    RunPrintCommand(m_Doc);
    const auto boxes = hook.MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Cannot open printer");
    EXPECT_EQ(boxes[1].text, "Print Error: The printer name is invalid.");
    QThread::msleep(1000);
    EXPECT_EQ(testsupport::SpooledJobIds(), jobsBefore);
    EXPECT_EQ(OutputFiles(), before);
}

// The first page of a run, printed and read back at 20 dpi.
QImage PrintFirstPage(CTheDocument& doc, const testsupport::TempDir& temp, const char* name)
{
    const std::set<int> before = testsupport::SpooledJobIds();
    ui::ModalHook hook;
    RunPrintCommand(doc);
    EXPECT_TRUE(hook.MessageBoxes().empty());
    const QString pdf = NewOutput(before);
    if (pdf.isEmpty())
        return {};
    Tool("pdftoppm",
         {"-r", "20", "-f", "1", "-l", "1", "-png", pdf, QString::fromStdString(temp.file(name))});
    return QImage(QString::fromStdString(temp.file(std::string(name) + "-1.png")))
        .convertToFormat(QImage::Format_RGB32);
}

// A printer profile chosen in the colour-management sheet reaches the
// printer: the printed colours are the plain print's turned through the
// profile (linear, LinearOutputProfile).
TEST_F(PrinterRun, ThePrinterProfileChosenInTheColourSheetTurnsThePrintedColours)
{
    testsupport::ColourManagementScope scope;
    ColorManagementSettings::Instance().m_Enabled = false;
    testsupport::TempDir temp;
    const std::string profile = temp.file("linear-printer.icc");
    cmsHPROFILE linear = testsupport::LinearOutputProfile();
    ASSERT_TRUE(cmsSaveProfileToFile(linear, profile.c_str()));
    const QImage plain = PrintFirstPage(m_Doc, temp, "plain");
    ASSERT_FALSE(plain.isNull());

    testsupport::ChooseTargetProfileInColourSheet(m_Doc, profile);
    EXPECT_EQ(GetPrintOptions()->GetTargetIcmProfile(), profile);
    const QImage managed = PrintFirstPage(m_Doc, temp, "managed");
    testsupport::ExpectTurnedThrough(managed, plain, linear);
    cmsCloseProfile(linear);
}

} // namespace
