#pragma once
// What the PDF tests share: outside programs that read the files, small
// JPEG pictures, and a look into the written objects.
#include "MyException.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace pdftest {

struct ProcessResult
{
    int exitCode = -1;
    std::string out, err;
};

inline ProcessResult RunProgram(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

// The outside readers accept the file: qpdf finds nothing to say, and poppler
// and Ghostscript draw every page without a complaint (unless told not to
// draw: a file without pages has nothing to draw).
inline void ExpectValidPdf(const std::string& path, bool render = true)
{
    const ProcessResult qpdf = RunProgram("qpdf", {"--check", QString::fromStdString(path)});
    EXPECT_EQ(qpdf.exitCode, 0) << qpdf.out << qpdf.err;
    if (!render)
        return;
    const ProcessResult poppler = RunProgram(
        "pdftoppm", {"-r", "10", QString::fromStdString(path), QString::fromStdString(path)});
    EXPECT_EQ(poppler.exitCode, 0);
    EXPECT_EQ(poppler.err, "");
    const ProcessResult gs = RunProgram("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER",
                                               "-sDEVICE=nullpage", QString::fromStdString(path)});
    EXPECT_EQ(gs.exitCode, 0);
    EXPECT_EQ(gs.out + gs.err, "");
}

inline std::string MakeJpeg(const std::string& path, const QImage& image)
{
    EXPECT_TRUE(image.save(QString::fromStdString(path), "JPG", 95));
    return path;
}

inline QImage Halves(int w, int h, QColor left, QColor right)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h, left);
    p.fillRect(w / 2, 0, w - w / 2, h, right);
    return image;
}

// A picture of four coloured quarters, so that a turn or a flip shows.
inline QImage Quarters(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h / 2, QColor(220, 30, 30));
    p.fillRect(w / 2, 0, w - w / 2, h / 2, QColor(30, 30, 220));
    p.fillRect(0, h / 2, w / 2, h - h / 2, QColor(30, 200, 30));
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(240, 220, 20));
    return image;
}

inline std::vector<char> SrgbProfile()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(srgb, nullptr, &size);
    std::vector<char> bytes(size);
    cmsSaveProfileToMem(srgb, bytes.data(), &size);
    cmsCloseProfile(srgb);
    return bytes;
}

// The object's text from "N 0 obj" to its "endobj".
inline std::string ObjectText(const std::string& file, std::uint32_t object)
{
    const std::string head = "\n" + std::to_string(object) + " 0 obj\r\n";
    const auto at = file.find(head);
    if (at == std::string::npos)
        return {};
    const auto end = file.find("endobj", at);
    return file.substr(at + 1, end + 6 - at - 1);
}

// "" when f throws CMyException with the code, else what happened instead.
inline std::string ThrowsCode(const std::function<void()>& f, HRESULT code)
{
    try {
        f();
        return "no exception";
    } catch (const CMyException& e) {
        return e.GetCode() == code ? "" : e.what();
    }
}

inline void ExpectThrowsCode(const std::function<void()>& f, HRESULT code)
{
    EXPECT_EQ(ThrowsCode(f, code), "");
}

// The data of a stream object, between "stream" and "endstream".
inline std::string StreamBytes(const std::string& file, std::uint32_t object)
{
    const std::string text = ObjectText(file, object);
    const auto at = text.find(">>\r\nstream\r\n");
    const auto end = text.rfind("\r\nendstream");
    if (at == std::string::npos || end == std::string::npos || end < at + 12)
        return {};
    return text.substr(at + 12, end - at - 12);
}

// The first page drawn by poppler at the resolution (a null picture when it
// cannot); poppler must have nothing to say.
inline QImage RenderPdfPage(const std::string& path, int dpi, int page = 1)
{
    const std::string out = path + ".page" + std::to_string(page);
    const ProcessResult r =
        RunProgram("pdftoppm", {"-r", QString::number(dpi), "-f", QString::number(page), "-l",
                                QString::number(page), "-png", "-singlefile",
                                QString::fromStdString(path), QString::fromStdString(out)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return QImage(QString::fromStdString(out + ".png")).convertToFormat(QImage::Format_RGB32);
}

// How many pixels of two pictures of one size differ by more than the
// tolerance in a channel, skipping those within `margin` pixels of a place
// where the expected picture changes (edges move by rounding).
inline int DifferingPixels(const QImage& expected, const QImage& actual, int tolerance,
                           int margin = 1)
{
    if (expected.size() != actual.size())
        return expected.width() * expected.height() + 1;
    auto differ = [&](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) > tolerance ||
               std::abs(qGreen(a) - qGreen(b)) > tolerance ||
               std::abs(qBlue(a) - qBlue(b)) > tolerance;
    };
    int count = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb e = expected.pixel(x, y);
            if (!differ(e, actual.pixel(x, y)))
                continue;
            bool nearEdge = false;
            for (int dy = -margin; dy <= margin && !nearEdge; ++dy)
                for (int dx = -margin; dx <= margin && !nearEdge; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < expected.width() && ny < expected.height())
                        nearEdge = differ(e, expected.pixel(nx, ny));
                }
            if (!nearEdge)
                ++count;
        }
    return count;
}

struct ListedImage
{
    int page = 0;
    int width = 0, height = 0;
    std::string color, encoding;
    std::uint32_t object = 0;
};

// The images that poppler lists (pdfimages -list), page by page; poppler
// must have nothing to say.
inline std::vector<ListedImage> ListImages(const std::string& path)
{
    const ProcessResult r = RunProgram("pdfimages", {"-list", QString::fromStdString(path)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<ListedImage> images;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line); // the heading
    std::getline(lines, line); // its rule
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        ListedImage image;
        std::string num, type, comp, bpc, interp;
        fields >> image.page >> num >> type >> image.width >> image.height >> image.color >> comp >>
            bpc >> image.encoding >> interp >> image.object;
        if (type == "image")
            images.push_back(image);
    }
    return images;
}

} // namespace pdftest
