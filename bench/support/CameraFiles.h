#pragma once
// A folder of camera-like 24-megapixel JPEGs (6000 x 4000) for the benchmarks
// that read many picture files: 8 different pictures, each written once, and
// N names linked to them, so that all sit in the page cache for every run.
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

constexpr int kCameraWidth = 6000;
constexpr int kCameraHeight = 4000;

// A camera-like picture: gradients, shapes and grain.
inline QImage CameraPicture(int seed)
{
    QImage image(kCameraWidth, kCameraHeight, QImage::Format_RGB888);
    QLinearGradient gradient(0, 0, kCameraWidth, kCameraHeight);
    gradient.setColorAt(0, QColor::fromHsv((seed * 45) % 360, 120, 200));
    gradient.setColorAt(1, QColor::fromHsv((seed * 45 + 120) % 360, 160, 90));
    QPainter painter(&image);
    painter.fillRect(image.rect(), gradient);
    QRandomGenerator random(quint32(seed + 1));
    for (int i = 0; i < 300; ++i) {
        painter.setBrush(QColor::fromRgb(random.generate() | 0xFF000000u));
        painter.drawEllipse(random.bounded(kCameraWidth), random.bounded(kCameraHeight),
                            100 + random.bounded(600), 100 + random.bounded(600));
    }
    painter.end();
    for (int y = 0; y < kCameraHeight; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < kCameraWidth * 3; ++x)
            row[x] = uchar(std::clamp(int(row[x]) + int(random.bounded(9)) - 4, 0, 255));
    }
    return image;
}

// The files "IMG_1000.jpg" and on in a temporary folder, made once per
// process; their number is the environment variable countVariable, 500 when
// it is not set.
inline const std::vector<std::string>& CameraFiles(const char* countVariable)
{
    static QTemporaryDir dir;
    static std::vector<std::string> files;
    if (!files.empty())
        return files;
    const char* value = std::getenv(countVariable);
    const int count = value && std::atoi(value) > 0 ? std::atoi(value) : 500;
    const std::string folder = dir.path().toStdString();
    for (int i = 0; i < 8; ++i)
        CameraPicture(i).save(
            QString::fromStdString(folder + "/source" + std::to_string(i) + ".jpg"), "JPEG", 92);
    for (int i = 0; i < count; ++i) {
        const std::string path = folder + "/IMG_" + std::to_string(1000 + i) + ".jpg";
        std::filesystem::create_hard_link(folder + "/source" + std::to_string(i % 8) + ".jpg",
                                          path);
        files.push_back(path);
    }
    return files;
}

} // namespace bench
