#pragma once
// A photo's JPEG of 256 KiB or more (large enough for the program to read it
// reduced on several cores) with one bit flipped in its entropy-coded data,
// at a place where libjpeg reads past the damage with a warning that the
// program takes (not a cut end, which it refuses), read whole and at a
// quarter of its sides; and a file made of it.
#include "PhotoPictures.h"
#include "TestSupport.h"
#include "engine/ImageCodec.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <span>
#include <string>

namespace testsupport {

inline std::span<const std::uint8_t> BytesOf(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

// The photo's JPEG, undamaged.
inline QByteArray PhotoJpeg(int width = 1600, int height = 1200)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    Photo(width, height).save(&buffer, "JPEG", 95);
    return jpeg;
}

// Empty when no such place was found.
inline QByteArray DamagedPhotoJpeg(int width = 1600, int height = 1200)
{
    const QByteArray jpeg = PhotoJpeg(width, height);
    if (jpeg.size() < 256 * 1024)
        return {};
    // The entropy-coded data runs from the end of the start-of-scan segment
    // to the end-of-image marker.
    const qsizetype sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    if (sos < 0)
        return {};
    const qsizetype start =
        sos + 2 + ((std::uint8_t(jpeg[sos + 2]) << 8) | std::uint8_t(jpeg[sos + 3]));
    const qsizetype end = jpeg.size() - 2;
    // Late in the data, so that the rest of the picture, whose colours
    // drift past a bad code, is small.
    for (qsizetype at = start + (end - start) * 9 / 10; at < end; at += 1999) {
        QByteArray damaged = jpeg;
        damaged[at] = char(damaged[at] ^ 0x08);
        // Neither a marker nor a stuffed byte made or taken.
        if (jpeg[at] == '\xFF' || damaged[at] == '\xFF' || jpeg[at - 1] == '\xFF')
            continue;
        try {
            if (!mzrImage::DecodeImage(BytesOf(damaged)).damage.empty() &&
                !mzrImage::DecodeImage(BytesOf(damaged), -1, {width / 4, height / 4})
                     .damage.empty())
                return damaged;
        } catch (...) {
            // Refused (a cut end): another place.
        }
    }
    return {};
}

// The damaged photo written as the file; false when none was made.
inline bool WriteDamagedPhotoJpeg(const std::string& path, int width = 1600, int height = 1200)
{
    const QByteArray bytes = DamagedPhotoJpeg(width, height);
    if (bytes.isEmpty())
        return false;
    WriteFileBytes(path, bytes.toStdString());
    return true;
}

} // namespace testsupport
