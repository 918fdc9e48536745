#pragma once
// The PDF writer: writes one PDF file front to back, each object as soon as
// it is handed over, keeping only the objects' offsets, the page list and its
// caches. Pages hold JPEG images (embedded unchanged or referenced), placed,
// clipped and soft-masked by their content streams.
//
// Every failure throws CMyException: a file that cannot be created or
// written, a failing compression, an image file that cannot be read or is
// not a JPEG of 8-bit grey or colour samples.
#include "PdfContentStream.h"
#include "PdfOutput.h"
#include "PdfStreamSource.h"
#include "PdfValue.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct PdfImageInfo
{
    std::uint32_t object = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct PdfImageOptions
{
    std::uint32_t colorSpace = 0; // an ICC colour space, 0 for a device space
    std::uint32_t softMask = 0;   // a soft-mask image, 0 for none
};

class CPdf
{
public:
    // Creates (or truncates) the file and writes the header.
    CPdf(const std::string& path, double version);
    // Finishes the file unless it was finished or aborted; never throws.
    ~CPdf();
    CPdf(const CPdf&) = delete;
    CPdf& operator=(const CPdf&) = delete;

    std::uint32_t AllocObject();
    void WriteObject(std::uint32_t object, const PdfValue& value);
    std::uint32_t NewObject(const PdfValue& value);
    // Sets "Length" (a reference to an object written after the stream when
    // the source cannot tell it before) and, for compressed sources, "Filter".
    void WriteStream(PdfDictionary dict, PdfStreamSource& source, std::uint32_t object);
    // Writes the page tree, the catalog, the cross-reference table and the
    // trailer, and closes the file.
    void Finish();
    // Closes the file and deletes it.
    void Abort();

    void AddPage(PdfPageContent& content);
    PdfImageInfo AddJpegImage(const std::string& path, bool reference,
                              const PdfImageOptions& options);
    PdfImageInfo AddImage(const std::string& path, bool reference);
    std::uint32_t AddIccColorSpace(PdfStreamSource& profile);
    std::uint32_t AddIccColorSpace(const void* profile, std::size_t count);
    std::uint32_t AddForm(PdfFormXObject& form);
    std::uint32_t GetSoftMaskGState(std::uint32_t mask);
    PdfDictionary MakeResources(const PdfContentStream& content);

    // The file identifier is drawn from a generator seeded from the system's
    // random source; a test seeds it to get the same bytes every time.
    void SetIdSeed(std::uint32_t seed) { m_IdSeed = seed; }

private:
    void WriteXrefAndTrailer(std::uint32_t catalog);

    std::string m_FileName;
    double m_Version;
    std::unique_ptr<PdfFileOutput> m_File;
    std::vector<std::int64_t> m_Offsets;
    std::vector<std::uint32_t> m_Pages;
    std::uint32_t m_PageTree = 0;
    std::map<std::uint32_t, std::uint32_t> m_SoftMasks; // mask image -> graphics state
    bool m_Closed = false;
    std::optional<std::uint32_t> m_IdSeed;
};
