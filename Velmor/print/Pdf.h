#pragma once
// The PDF writer: writes one PDF file front to back, each object as soon as
// it is handed over, keeping only the objects' offsets, the page list and its
// caches. Pages hold JPEG images (embedded unchanged or referenced), placed,
// clipped and soft-masked by their content streams.
//
// The file is written beside its target and takes the target's name only
// when Finish has written it whole; Abort, a failed Finish or a writer
// destroyed after a failed write leave the target as it was.
//
// Every failure throws CMyException: a file that cannot be created or
// written, a target or image that is no regular file, a value that PDF cannot
// hold, a failing compression, an image file that cannot be read or is not a
// JPEG of 8-bit grey or colour samples. An object that fails while it is
// being written is taken back whole, so the file holds whole objects only and
// the writer goes on; numbers reserved but never written are listed as free.
// After a failed write to the file every call throws that error, except
// Abort; after Finish or Abort every call throws E_UNEXPECTED.
#include "JpegFrameHeader.h"
#include "PdfContentStream.h"
#include "PdfDeflater.h"
#include "PdfOutput.h"
#include "PdfStreamSource.h"
#include "PdfValue.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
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
    // A grey image is a mask (its samples inverted: white lets nothing
    // through) unless it is a picture of its own.
    bool greyIsMask = true;
};

class CPdf
{
public:
    // Creates the file beside the target and writes the header.
    CPdf(const std::string& path, double version);
    // Finishes the file unless it was finished or aborted or a write failed;
    // never throws.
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
    // trailer, and puts the file in the target's place.
    void Finish();
    // Deletes the file; the target stays as it was.
    void Abort();

    void AddPage(PdfPageContent& content);
    PdfImageInfo AddJpegImage(const std::string& path, bool reference,
                              const PdfImageOptions& options);
    // A JPEG file's bytes in memory, embedded as they are.
    PdfImageInfo AddJpegImage(std::span<const std::uint8_t> bytes, const PdfImageOptions& options);
    PdfImageInfo AddImage(const std::string& path, bool reference);
    std::uint32_t AddIccColorSpace(PdfStreamSource& profile);
    std::uint32_t AddIccColorSpace(const void* profile, std::size_t count);
    std::uint32_t AddForm(PdfFormXObject& form);
    std::uint32_t GetSoftMaskGState(std::uint32_t mask);
    // The graphics state of a constant opacity in thousandths.
    std::uint32_t GetOpacityGState(std::uint32_t thousandths);
    PdfDictionary MakeResources(const PdfContentStream& content);

    // The file identifier is drawn from a generator seeded from the system's
    // random source; a test seeds it to get the same bytes every time.
    void SetIdSeed(std::uint32_t seed) { m_IdSeed = seed; }

private:
    static PdfDictionary JpegImageDictionary(const JpegFrameHeader& header,
                                             const PdfImageOptions& options);
    PdfImageInfo AddJpegStream(const JpegFrameHeader& header, PdfDictionary dict,
                               PdfStreamSource& source);
    enum class State
    {
        Open,
        Finished,
        Aborted,
    };

    // Throws unless objects may be written.
    void CheckOpen() const;
    // Throws unless objects may be written and the number was reserved.
    void CheckWritable(std::uint32_t object) const;
    // Runs write, which adds one whole part to the file; when it throws for
    // another reason than a failed write, the file and the offsets are put
    // back as they were before it.
    template <class Write>
    void WriteWhole(Write&& write);
    void WriteXrefAndTrailer(std::uint32_t catalog);

    double m_Version;
    std::unique_ptr<PdfFileOutput> m_File;
    std::vector<std::int64_t> m_Offsets; // 0 for a number not written
    std::vector<std::uint32_t> m_Pages;
    std::uint32_t m_PageTree = 0;
    std::map<std::uint32_t, std::uint32_t> m_SoftMasks; // mask image -> graphics state
    std::map<std::uint32_t, std::uint32_t> m_Opacities; // thousandths -> graphics state
    PdfDeflater m_Deflater;                             // for every content stream
    State m_State = State::Open;
    std::optional<std::uint32_t> m_IdSeed;
};
