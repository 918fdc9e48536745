#pragma once
// What a PDF reader needs to know of a JPEG file before its bytes are
// embedded: the frame header's sample precision, component count and size.
#include <cstdint>
#include <span>
#include <string>

struct JpegFrameHeader
{
    std::int32_t precision = 0;  // bits per sample
    std::int32_t components = 0; // 1 grey, 3 colour, 4 CMYK
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Reads the markers up to the frame header; only the headers are read, never
// the scan data. A missing file throws CMyException E_CANNOT_FIND_IMAGE_FILE,
// an unreadable one E_CANNOT_OPEN_IMAGE_FILE, and one that is not a JPEG a
// PDF reader can decode with the DCT filter (a baseline, extended or
// progressive Huffman frame) E_FILE_INVALID.
JpegFrameHeader ReadJpegFrameHeader(const std::string& path);
// The same of a JPEG file's bytes in memory (E_FILE_INVALID when they are not one).
JpegFrameHeader ReadJpegFrameHeader(std::span<const std::uint8_t> bytes);
