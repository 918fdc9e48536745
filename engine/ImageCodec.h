#pragma once
// Reading and writing picture files held in memory: JPEG through TurboJPEG
// (scaled in the DCT where a smaller picture is wanted), TIFF through libtiff
// (every picture of the file, resolution), PNG, BMP and TARGA through Qt's
// image readers; TARGA, PCX, PICT and BMP written by our own encoders, PNG by
// Qt's, TIFF by libtiff, JPEG by TurboJPEG. Text tags through libexif.
//
// Readers bound every allocation by what the bytes can honestly describe and
// throw ComError (no interface named) with a readable text for damaged input.
#include "engine/BitmapData.h"
#include "engine/UnclearedBytes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace mzrImage {

struct ImageFileInfo
{
    std::int32_t format = 0; // format code, 0 for others
    std::int32_t formatOptions = 0;
    std::vector<Size> images;                 // every picture of the file
    std::int32_t largest = 0;                 // the index of the largest (the first of equal ones)
    std::vector<std::int32_t> bits;           // bits per pixel of each picture
    std::map<std::int32_t, std::string> tags; // 270, 37510 in UTF-8; 274 "1".."8"
};

// A file's bytes read whole into the program's own memory: never cleared
// before the read writes them.
using FileBytes = UnclearedBytes;

// A picture file to read. A TIFF file stays open and is read in the pieces
// its decoding needs (a strip or a row of tiles at a time); other files are
// read whole into memory.
class ImageInput
{
public:
    // Bytes held by the caller, who keeps them while the input is used.
    explicit ImageInput(std::span<const std::uint8_t> bytes);
    // Opens the file; a file read whole goes into `buffer` (its memory is
    // reused). ComError STG_E_FILENOTFOUND, STG_E_ACCESSDENIED or
    // STG_E_READFAULT.
    ImageInput(const std::string& path, FileBytes& buffer);
    ~ImageInput();
    ImageInput(const ImageInput&) = delete;
    ImageInput& operator=(const ImageInput&) = delete;

    // The whole file's bytes; empty while the file is read in pieces.
    std::span<const std::uint8_t> Bytes() const { return m_Bytes; }
    // For a file read into the buffer given: the buffer, Bytes() and room
    // after them, which a decoder on the calling thread may write over while
    // it runs if it gives Bytes() back as they were; else empty.
    std::span<std::uint8_t> Writable() const { return m_Writable; }
    // The open file read in pieces, or -1.
    int Fd() const { return m_Fd; }
    std::uint64_t Size() const { return m_Size; }

private:
    std::span<const std::uint8_t> m_Bytes;
    std::span<std::uint8_t> m_Writable;
    int m_Fd = -1;
    std::uint64_t m_Size = 0;
};

// What the bytes hold, from the headers only.
ImageFileInfo ProbeImage(std::span<const std::uint8_t> bytes);
ImageFileInfo ProbeImage(const ImageInput& input);

// Decodes picture `index` of the bytes. With a non-zero `atLeast`, a JPEG is
// scaled in the DCT to the smallest size not below it, and a TIFF reduced by
// whole blocks of pixels as its rows arrive to a size not below it (other
// formats are decoded whole); the result's extent says how much of its last
// column and row the picture covers (BitmapData::extent). `reuse` may offer
// an RGB888 image whose buffer is reused when it has the right size and
// nobody else shares it. A JPEG or TIFF tells progress as its rows are
// decoded.
BitmapData DecodeImage(std::span<const std::uint8_t> bytes, std::int32_t index = -1,
                       Size atLeast = {}, QImage* reuse = nullptr,
                       const WorkProgress& progress = {});
BitmapData DecodeImage(const ImageInput& input, std::int32_t index = -1, Size atLeast = {},
                       QImage* reuse = nullptr, const WorkProgress& progress = {});

// Told on the decoding thread as a picture's rows are decoded: `started`
// with the picture (its size and buffer) and its extent (BitmapData::extent)
// before any of its rows are, then `done` with the count of rows from the
// top that hold their final pixels, each time more do. A JPEG's rows come as
// they are decoded (a CMYK one's once converted, all at once), other
// pictures' all at once when whole.
struct DecodedRows
{
    std::function<void(const QImage&, QSizeF)> started;
    std::function<void(int)> done;
};

// Whether DecodeImage decodes the input at `atLeast` on several cores of the
// calling thread (a reduced load of a large JPEG), its rows then arriving
// all at once.
bool DecodesOnSeveralCores(const ImageInput& input, Size atLeast);

// As DecodeImage, telling `rows` as the rows are decoded (no progress).
BitmapData DecodeImageRows(const ImageInput& input, std::int32_t index, Size atLeast, QImage* reuse,
                           const DecodedRows& rows);

// Encodes the picture as a file of the format code; bits 8 writes grey
// (formats that can), anything else 24-bit colour (with alpha where the
// format keeps it). Quality as IBitmap::SaveFile says. A colour picture in a
// JPEG, PNG or TIFF file carries the colour profile when one is given (TARGA,
// BMP, PCX and PICT files and grey pictures carry none); ComError when it
// cannot be put in. A TIFF tells progress as its rows are encoded.
std::vector<std::uint8_t> EncodeImage(const BitmapData& data, std::int32_t format,
                                      std::int32_t bits, std::int32_t quality,
                                      std::span<const std::uint8_t> profile = {},
                                      const WorkProgress& progress = {});

// The JPEG quality in per cent for a quality argument.
int JpegQuality(std::int32_t quality);

// Reads a whole file (bounded by its size); ComError STG_E_FILENOTFOUND or
// STG_E_READFAULT.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);
// As ReadWholeFile, into bytes (whose memory is reused), never cleared first.
void ReadWholeFile(const std::string& path, FileBytes& bytes);
// Writes a file through a temporary beside it; ComError STG_E_WRITEFAULT.
void WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);

} // namespace mzrImage
