/*
 * Prints grids into a PDF file and reads it back through the programs pdfinfo and pdftotext. A
 * test first measures the layout with the grid's own printing calls, then prints the same grid on
 * the same printer. The pages are told apart by the "row,column" texts MakeGrid puts in the cells.
 * Sizes that depend on the font and the printer are taken from the measured geometry, not written
 * as fixed numbers.
 */
#include "Velmor/controls/GridCtrl.h"

#include "GridCtrlFixture.h"

#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A program that does not start leaves an empty string, which PdfPages turns into -1.
QString Run(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

int PdfPages(const QString& path)
{
    const QString info = Run("pdfinfo", {path});
    const qsizetype at = info.indexOf("Pages:");
    // The label has 6 characters, so what follows on its line is the number: "Pages:  3" gives 3.
    return at < 0 ? -1 : info.mid(at + 6).section('\n', 0, 0).trimmed().toInt();
}

QString PageText(const QString& path, int page)
{
    return Run("pdftotext",
               {"-layout", "-f", QString::number(page), "-l", QString::number(page), path, "-"});
}

class GridPrintTest : public GridCtrlTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        pdf = dir.filePath("grid.pdf");
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        window.setWindowTitle("Class list");
    }
    // The geometry the printer gives the grid, without printing.
    GridPrintGeometry Measure(CGridCtrl& grid, GridPrintInfo& info)
    {
        // The painter is destroyed at the return and ends its job, so that Print can begin another
        // on this printer.
        QPainter painter(&printer);
        grid.OnBeginPrinting(&painter, &info);
        grid.OnEndPrinting(&painter, &info);
        return grid.GetPrintGeometry();
    }

    QTemporaryDir dir;
    QString pdf;
    QPrinter printer{QPrinter::HighResolution};
    // The grids' parent. Each grid is local to its test and is destroyed before the window could
    // delete it as a child.
    QWidget window;
};

} // namespace

TEST_F(GridPrintTest, ThreeHundredRowsFillTheCountedPagesEachWithHeaderAndFooter)
{
    auto grid = MakeGrid(300, 6, QSize(300, 200), &window);
    GridPrintInfo info;
    const GridPrintGeometry page = Measure(*grid, info);
    ASSERT_GT(page.charWidth, 0);
    EXPECT_EQ(page.pageWidth, 6 * 50 + 8 * page.charWidth);
    EXPECT_EQ(page.pageHeight,
              std::int32_t((long long)page.pageWidth * page.deviceHeight / page.deviceWidth));
    EXPECT_EQ(page.rowArea, page.pageHeight - 6 * page.charHeight - 20);
    const int perPage = page.rowArea / 20;
    // 299 rows without the heading, rounded up: with 40 to a page, (299 + 39) / 40 = 8.
    const int pages = (299 + perPage - 1) / perPage;
    ASSERT_GT(pages, 1);
    EXPECT_EQ(info.maxPage, pages);

    ASSERT_TRUE(grid->Print(&printer));
    ASSERT_EQ(PdfPages(pdf), pages);
    for (int p = 1; p <= pages; ++p) {
        SCOPED_TRACE(p);
        const QString text = PageText(pdf, p);
        EXPECT_TRUE(text.contains("Class list"));
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %2").arg(p).arg(pages)));
        EXPECT_TRUE(text.contains("0,1")); // the headings
        const int first = 1 + (p - 1) * perPage;
        EXPECT_TRUE(text.contains(QStringLiteral("%1,1").arg(first)));
    }
    EXPECT_FALSE(PageText(pdf, 1).contains(QStringLiteral("%1,1").arg(perPage + 1)));
}

TEST_F(GridPrintTest, ARowTallerThanAPageIsPrintedClippedOnAPageOfItsOwn)
{
    auto grid = MakeGrid(8, 3, QSize(300, 200), &window);
    GridPrintInfo info;
    const GridPrintGeometry page = Measure(*grid, info);
    EXPECT_EQ(info.maxPage, 1);
    grid->SetRowHeight(3, page.rowArea + 40);
    Measure(*grid, info);
    // Rows 1 and 2, then row 3 alone, then rows 4 to 7.
    EXPECT_EQ(info.maxPage, 3);

    ASSERT_TRUE(grid->Print(&printer));
    ASSERT_EQ(PdfPages(pdf), 3);
    EXPECT_TRUE(PageText(pdf, 1).contains("2,1"));
    const QString tall = PageText(pdf, 2);
    EXPECT_TRUE(tall.contains("Page 2 of 3"));
    EXPECT_TRUE(tall.contains("3,1"));
    EXPECT_FALSE(tall.contains("2,1"));
    EXPECT_FALSE(tall.contains("4,1"));
    EXPECT_TRUE(PageText(pdf, 3).contains("7,1"));
}

TEST_F(GridPrintTest, AGridOfHeadingsOnlyPrintsOnePageOfHeadings)
{
    auto grid = MakeGrid(1, 3, QSize(300, 200), &window);
    GridPrintInfo info;
    info.maxPage = 1;
    Measure(*grid, info);
    // Rounding up zero rows would give no page, yet the headings need one.
    EXPECT_EQ(info.maxPage, 1);
    ASSERT_TRUE(grid->Print(&printer));
    EXPECT_EQ(PdfPages(pdf), 1);
}
