// Runs each outside checker that the tests and benchmarks rely on once, so that
// a missing package fails here with its name rather than somewhere later.
#include "RunProgram.h"
#include "TestSupport.h"

#define ZX_USE_UTF8
#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include <gtest/gtest.h>

using namespace tooltest;

// Writes a text file and a small image as input, then runs each row through RunProgram. A row
// passes when the program exits with 0 and its output holds the expected text.
TEST(OutsideCheckers, EachRunsAndAnswers)
{
    testsupport::TempDir dir;
    const QString text = QString::fromStdString(dir.file("a.txt"));
    const QString ole = QString::fromStdString(dir.file("a.ole"));
    const QString ppm = QString::fromStdString(dir.file("a.ppm"));
    ASSERT_TRUE(WriteFile(dir.file("a.txt"), "hello"));
    // A binary PPM header for 16 by 16 pixels, followed by three bytes for each, 768 in all. The
    // bytes step by 7 and wrap at 256, so i = 37 gives 259, stored as 3, and the image is not one
    // flat colour.
    QByteArray pixels = "P6 16 16 255\n";
    for (int i = 0; i < 16 * 16 * 3; ++i)
        pixels += char(i * 7);
    ASSERT_TRUE(WriteFile(dir.file("a.ppm"), pixels));

    // The rows run in order: gsf createole packs a.txt into a.ole, which the gsf list row then
    // reads, so the two can't be swapped.
    struct Check
    {
        const char* package;
        QString program;
        QStringList args;
        QString expected; // in the output
    } checks[] = {
        // Debian's own interpreter, not whichever python3 comes first on the PATH.
        {"python3-olefile",
         "/usr/bin/python3",
         {"-c", "import olefile; print('olefile', olefile.__version__)"},
         "olefile "},
        {"libgsf-bin", "gsf", {"createole", ole, text}, ""},
        {"libgsf-bin", "gsf", {"list", ole}, "a.txt"},
        {"qpdf", "qpdf", {"--version"}, "qpdf version"},
        {"poppler-utils", "pdftoppm", {"-v"}, "pdftoppm version"},
        {"imagemagick", "convert", {"-version"}, "ImageMagick"},
        {"libvips-tools", "vipsthumbnail", {"--vips-version"}, "vips"},
        {"libjpeg-turbo-progs",
         "tjbench",
         {ppm, "90", "-benchtime", "0.01", "-warmup", "0", "-nowrite", "-quiet"},
         "4:4:4"},
    };
    for (const auto& c : checks) {
        // A program that can't be started comes back with exit code -1 and the reason as its
        // output. The checks are EXPECT, so the remaining rows still run.
        const ProgramRun run = RunProgram(c.program, c.args);
        EXPECT_EQ(run.exitCode, 0) << c.package << ": " << c.program.toStdString() << " "
                                   << c.args.join(' ').toStdString() << "\n"
                                   << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(c.expected))
            << c.package << ": expected \"" << c.expected.toStdString() << "\" in\n"
            << run.output.toStdString();
    }
}

TEST(OutsideCheckers, ZxingReadsABarcode)
{
    const std::string content = "VELMOR-0042";
    for (auto format : {ZXing::BarcodeFormat::QRCode, ZXing::BarcodeFormat::Code128}) {
        // The size is a request, so the code below takes width and height from the matrix itself.
        const ZXing::BitMatrix matrix =
            ZXing::MultiFormatWriter(format).setMargin(10).encode(content, 300, 300);
        std::vector<std::uint8_t> grey(std::size_t(matrix.width()) * matrix.height());
        for (int y = 0; y < matrix.height(); ++y)
            for (int x = 0; x < matrix.width(); ++x)
                grey[std::size_t(y) * matrix.width() + x] = matrix.get(x, y) ? 0 : 255;
        // The view only points at the pixels, so grey must outlive the read.
        const ZXing::ImageView image(grey.data(), matrix.width(), matrix.height(),
                                     ZXing::ImageFormat::Lum);
        const ZXing::Result result = ZXing::ReadBarcode(image);
        ASSERT_TRUE(result.isValid()) << ZXing::ToString(format);
        EXPECT_EQ(result.format(), format);
        EXPECT_EQ(result.text(), content);
    }
}
