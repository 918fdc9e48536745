#pragma once
// The image and colour-space objects of a PDF print run, each written once per
// file: job images by identifier, pictures and masks by the digest of their
// pixels, colour profiles by code and by digest.
//
// A job image that the page shows exactly as its source file holds it (no
// crop, flip, correction, look-up table, sharpening, key or mask; quarter
// turns are drawn) is embedded from that JPEG file unchanged, or referenced
// when it lies on a network share and references are asked for. Every other
// picture goes through its pixels: encoded as a JPEG in memory and copied into
// the PDF. A source file is embedded only when it is a JPEG of 8-bit grey or
// colour samples; anything else takes the pixels' path.
#include "Velmor/print/Pdf.h"

#include "MD5.h"
#include "engine/PageDisplayList.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the image sources ask of the job.
class PdfJobSource
{
public:
    // The JPEG file that the job image is made from and how many quarter
    // turns (0 to 3, counter-clockwise) the job shows it turned by.
    struct SourceFile
    {
        std::string path;
        std::int32_t quarterTurns = 0;
    };

    virtual ~PdfJobSource() = default;
    // The job's colour-space code: 1 to 9 a named RGB space, kColorSpaceProfile a profile
    // embedded in the job, anything else none.
    virtual std::int32_t GetJobColorSpace() = 0;
    // The embedded profile's bytes; false when they cannot be read.
    virtual bool ReadJobColorProfile(std::vector<std::uint8_t>& bytes) = 0;
    // The image's source file when the job shows it unchanged, else nothing.
    virtual std::optional<SourceFile> GetUnchangedSource(const std::string& id) = 0;
};

class CTheDocument;

// The job document as the image sources' job. A job image counts as
// unchanged only when it is linked to its file (a stored image's pixels are
// the job's own, whatever became of the file it came from) and nothing but
// quarter turns is applied to it: no flips, look-up table or sharpening on
// import, no crop, fine rotation, colour correction, key or mask.
class CDocumentPdfJobSource : public PdfJobSource
{
public:
    explicit CDocumentPdfJobSource(CTheDocument& doc) : m_Doc(doc) {}
    std::int32_t GetJobColorSpace() override;
    bool ReadJobColorProfile(std::vector<std::uint8_t>& bytes) override;
    std::optional<SourceFile> GetUnchangedSource(const std::string& id) override;

private:
    CTheDocument& m_Doc;
};

class CPdfImageSources
{
public:
    // tempFolder: the run's scratch folder; references: network files are
    // referenced rather than embedded.
    CPdfImageSources(CPdf& pdf, PdfJobSource& job, std::string tempFolder, bool references);
    ~CPdfImageSources();
    CPdfImageSources(const CPdfImageSources&) = delete;
    CPdfImageSources& operator=(const CPdfImageSources&) = delete;

    // Fills the colour-space entry of the code from the job's colour space.
    void GetColorSpace(std::int32_t code);
    // The ICC colour space of the code, 0 for none (device colour).
    std::uint32_t ColorSpaceOf(std::int32_t code) const;
    std::uint32_t GetEmbeddedProfileSpace(std::int32_t code);

    // Whether a picture of the job image in the rectangle (as
    // DisplayItem::placed), unmasked, is embedded from its source file: its
    // pixels are then not needed.
    bool ShowsUnchanged(const std::string& id, const QRectF& placed);
    // The image object of a picture item showing a job image.
    PdfImageInfo AddJobImage(const std::string& id, const mzrImage::DisplayItem& item);
    // The image object of the pixels, tagged with the colour space; with a
    // separate alpha its soft mask.
    PdfImageInfo AddBitmap(mzrImage::IBitmap* bitmap, std::uint32_t colorSpace);
    // A grey mask (white lets nothing through) as a mask image.
    PdfImageInfo AddMaskBitmap(mzrImage::IBitmap* bitmap);
    // A picture made from pixels and drawn again without them: its image
    // object and its soft mask's (0 for none).
    struct MadePicture
    {
        PdfImageInfo image;
        std::uint32_t mask = 0;
    };
    // The picture of the job image (empty id: of no job image) and key drawn
    // before; null when there is none.
    const MadePicture* MadePictureOf(const std::string& id, const std::string& key) const;
    void RememberPicture(const std::string& id, const std::string& key, const MadePicture& made);
    // The quarter turns the image object is drawn with: those of a job
    // image's source file, 0 for any other.
    std::int32_t GetImportRotation(std::uint32_t object) const;

private:
    // A job image's source file as the PDF embeds it, with its size; no
    // path when it has none (changed, or not a JPEG the PDF can embed).
    struct Unchanged
    {
        PdfJobSource::SourceFile source;
        std::int32_t width = 0, height = 0;
    };
    // The source file when it fills the rectangle whole; null when not.
    const Unchanged* UnchangedSourceOf(const std::string& id, const QRectF& placed);

    // Makes the run's scratch file on the first picture (its name removed at
    // once), so that a temporary folder that cannot take files is reported
    // there; pictures themselves stay in memory.
    void OpenScratch();

    CPdf& m_Pdf;
    PdfJobSource& m_Job;
    std::string m_TempFolder;
    bool m_References;
    int m_Scratch = -1;

    std::map<std::string, Unchanged> m_Unchanged;
    std::map<std::string, PdfImageInfo> m_JobImages;
    // By job image and key.
    std::map<std::pair<std::string, std::string>, MadePicture> m_Made;
    std::map<std::uint32_t, std::int32_t> m_ImportRotations;
    // By the pixels' digest and the colour space they are tagged with.
    std::map<std::pair<MD5Digest, std::uint32_t>, PdfImageInfo> m_Bitmaps;
    std::map<MD5Digest, PdfImageInfo> m_Masks;
    std::map<std::int32_t, std::uint32_t> m_ColorSpaces;
    std::map<MD5Digest, std::uint32_t> m_EmbeddedProfiles;
};
