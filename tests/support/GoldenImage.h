#pragma once
// Compares a picture that a test drew with a golden PNG kept in the tree.
// Channels may differ by tolerance (and up to maxDifferent pixels by more),
// so that small differences of font rasterisers between machines pass. On a
// failure the actual picture and a difference picture (differing pixels red)
// are written beside the build for review. With VELMOR_UPDATE_GOLDEN=1 in the
// environment the golden file is written instead: look at it before
// committing it.
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace testsupport {

inline ::testing::AssertionResult MatchesGolden(const QImage& picture,
                                                const std::string& goldenPath, int tolerance,
                                                int maxDifferent = 0)
{
    const QImage actual = picture.convertToFormat(QImage::Format_RGB32);
    const QString golden = QString::fromStdString(goldenPath);
    if (std::getenv("VELMOR_UPDATE_GOLDEN")) {
        QDir().mkpath(QFileInfo(golden).path());
        if (!actual.save(golden, "PNG"))
            return ::testing::AssertionFailure() << "cannot write " << goldenPath;
        return ::testing::AssertionSuccess() << "wrote " << goldenPath;
    }

    const QString reviewDir = QStringLiteral(VELMOR_BINARY_DIR "/golden-review");
    QDir().mkpath(reviewDir);
    const QString base = reviewDir + "/" + QFileInfo(golden).completeBaseName();
    const QImage expected = QImage(golden).convertToFormat(QImage::Format_RGB32);
    if (expected.isNull() || expected.size() != actual.size()) {
        actual.save(base + ".actual.png", "PNG");
        return ::testing::AssertionFailure()
               << (expected.isNull() ? "no golden picture " : "another size than ") << goldenPath
               << "; the picture drawn is in " << base.toStdString() << ".actual.png";
    }

    QImage difference(actual.size(), QImage::Format_RGB32);
    difference.fill(Qt::white);
    int different = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y);
            const QRgb e = expected.pixel(x, y);
            if (std::abs(qRed(a) - qRed(e)) > tolerance ||
                std::abs(qGreen(a) - qGreen(e)) > tolerance ||
                std::abs(qBlue(a) - qBlue(e)) > tolerance) {
                ++different;
                difference.setPixel(x, y, qRgb(255, 0, 0));
            }
        }
    if (different <= maxDifferent)
        return ::testing::AssertionSuccess();
    actual.save(base + ".actual.png", "PNG");
    difference.save(base + ".difference.png", "PNG");
    return ::testing::AssertionFailure()
           << different << " pixels differ from " << goldenPath << " by more than " << tolerance
           << "; see " << base.toStdString() << ".actual.png and .difference.png";
}

} // namespace testsupport
