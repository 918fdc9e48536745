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
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

constexpr int kCameraWidth = 6000;
constexpr int kCameraHeight = 4000;

// A gradient of the seed's hues and `shapes` ellipses of least + up to spread
// pixels across; the generator goes on to the grain.
inline QImage GradientAndShapes(int width, int height, int seed, int hueStep, int shapes, int least,
                                int spread, QRandomGenerator& random)
{
    QImage image(width, height, QImage::Format_RGB888);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor::fromHsv((seed * hueStep) % 360, 120, 200));
    gradient.setColorAt(1, QColor::fromHsv((seed * hueStep + 120) % 360, 160, 90));
    QPainter painter(&image);
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < shapes; ++i) {
        painter.setBrush(QColor::fromRgb(random.generate() | 0xFF000000u));
        painter.drawEllipse(random.bounded(width), random.bounded(height),
                            least + random.bounded(spread), least + random.bounded(spread));
    }
    return image;
}

// A camera-like picture: gradients, shapes and grain.
inline QImage CameraPicture(int seed)
{
    QRandomGenerator random(quint32(seed + 1));
    QImage image = GradientAndShapes(kCameraWidth, kCameraHeight, seed, 45, 300, 100, 600, random);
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

// The sizes of the camera folder's pictures: six, from 6 to 24 megapixels,
// all 3:2.
inline constexpr int kFolderSizes[6][2] = {{3000, 2000}, {3600, 2400}, {4200, 2800},
                                           {4800, 3200}, {5400, 3600}, {6000, 4000}};

// A camera-like picture of any size, quick to make: a gradient, shapes and a
// grain of +-4 from a small generator.
inline QImage FolderPicture(int seed, int width, int height)
{
    QRandomGenerator random(quint32(seed + 1));
    QImage image = GradientAndShapes(width, height, seed, 37, 200, width / 60, width / 10, random);
    std::uint32_t state = std::uint32_t(seed) * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width * 3; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            row[x] = uchar(std::clamp(int(row[x]) + int(state % 9) - 4, 0, 255));
        }
    }
    return image;
}

// A folder of `count` different camera JPEGs "IMG_1000.jpg" and on, of the
// six sizes in turn, quality 92, made once per process (side by side on
// `threads` threads) in a temporary folder; count is the environment
// variable countVariable, or fallback when it is not set.
template <class Split>
const std::vector<std::string>& CameraFolder(const char* countVariable, int fallback,
                                             const Split& split)
{
    static QTemporaryDir dir;
    static std::vector<std::string> files;
    if (!files.empty())
        return files;
    const char* value = std::getenv(countVariable);
    const int count = value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
    for (int i = 0; i < count; ++i)
        files.push_back(dir.path().toStdString() + "/IMG_" + std::to_string(1000 + i) + ".jpg");
    split(count, [](int i) {
        const auto& size = kFolderSizes[i % 6];
        FolderPicture(i, size[0], size[1])
            .save(QString::fromStdString(files[std::size_t(i)]), "JPEG", 92);
    });
    return files;
}

} // namespace bench
