#include "Velmor/print/PdfImageSources.h"

#include "MD5.h"
#include "MyException.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/print/JpegFrameHeader.h"
#include "Velmor/shell/ColorManagementSettings.h"
#include "engine/BitmapAccess.h"
#include "engine/BitmapData.h"
#include "engine/ImageCodec.h"
#include "engine/EngineObject.h"
#include "platform/icm/ColorTransform.h"
#include "platform/icm/IccProfile.h"

#include <QImage>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

using mzrImage::IBitmap;

namespace {

constexpr char kSource[] = "PrintToPdf";

// Engine results count as success only when they are exactly S_OK.
void CheckEngineResult(HRESULT hr, int line)
{
    if (hr != S_OK)
        throw CMyException(hr, "hr", kSource, line);
}

// A 128-bit digest of bytes fed in pieces: four 64-bit lanes, each taking
// every fourth 8-byte word by multiply and rotate, merged at the end into two
// halves mixed apart. It tells pictures apart inside one run (a cache key),
// at memory speed; it is no cryptographic digest.
class PixelHasher
{
public:
    void Update(const std::uint8_t* p, std::size_t n)
    {
        m_Length += n;
        if (m_Held) {
            const std::size_t take = std::min(n, kStripe - m_Held);
            std::memcpy(m_Buffer + m_Held, p, take);
            m_Held += take;
            p += take;
            n -= take;
            if (m_Held < kStripe)
                return;
            Stripe(m_Buffer);
            m_Held = 0;
        }
        for (; n >= kStripe; p += kStripe, n -= kStripe)
            Stripe(p);
        std::memcpy(m_Buffer, p, n);
        m_Held = n;
    }

    template <typename T>
    void Value(T value)
    {
        Update(reinterpret_cast<const std::uint8_t*>(&value), sizeof value);
    }

    MD5Digest Final()
    {
        // The tail, padded with a one and zeros, then the length.
        std::uint8_t tail[kStripe] = {};
        std::memcpy(tail, m_Buffer, m_Held);
        tail[m_Held] = 0x80;
        Stripe(tail);
        std::uint64_t a = Avalanche(m_Lane[0] ^ Rotate(m_Lane[2], 17) ^ m_Length);
        std::uint64_t b = Avalanche(m_Lane[1] ^ Rotate(m_Lane[3], 29) ^ (m_Length * kPrime1));
        a = Avalanche(a + Rotate(m_Lane[1], 7) + Rotate(m_Lane[3], 41));
        b = Avalanche(b + Rotate(m_Lane[0], 23) + Rotate(m_Lane[2], 53));
        MD5Digest digest;
        std::memcpy(digest.data(), &a, 8);
        std::memcpy(digest.data() + 8, &b, 8);
        return digest;
    }

private:
    static constexpr std::size_t kStripe = 32;
    static constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
    static constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;

    static std::uint64_t Rotate(std::uint64_t x, int n) { return (x << n) | (x >> (64 - n)); }

    static std::uint64_t Avalanche(std::uint64_t x)
    {
        x ^= x >> 33;
        x *= 0xFF51AFD7ED558CCDULL;
        x ^= x >> 33;
        x *= 0xC4CEB9FE1A85EC53ULL;
        return x ^ (x >> 33);
    }

    void Stripe(const std::uint8_t* p)
    {
        for (int i = 0; i < 4; ++i) {
            std::uint64_t word;
            std::memcpy(&word, p + 8 * i, 8);
            m_Lane[i] = Rotate(m_Lane[i] + word * kPrime2, 31) * kPrime1;
        }
    }

    std::uint64_t m_Lane[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
    std::uint8_t m_Buffer[kStripe] = {};
    std::size_t m_Held = 0;
    std::uint64_t m_Length = 0;
};

// The digest of the picture as it stands in memory: its size, its pixel form,
// its rows (without the padding at their ends), its alpha plane and its
// transparent colour. The same pixels give the same digest; a picture of the
// same colours with another alpha gives another.
MD5Digest PixelDigest(IBitmap* bitmap, int line)
{
    mzrImage::BitmapData data;
    try {
        data = mzrImage::BitmapDataOf(bitmap, IBitmap::iid);
    } catch (const ComError& e) {
        throw CMyException(e.Error(), "hr", kSource, line);
    }
    if (data.IsEmpty())
        throw CMyException(E_UNEXPECTED, "hr", kSource, line);
    PixelHasher hash;
    hash.Value(std::int32_t(data.rgb.width()));
    hash.Value(std::int32_t(data.rgb.height()));
    hash.Value(std::int32_t(data.rgb.format()));
    hash.Value(std::int32_t(data.alpha.isNull() ? 0 : data.alpha.format()));
    hash.Value(std::uint32_t(data.transparent));
    for (const QImage* plane : {&data.rgb, &data.alpha}) {
        if (plane->isNull())
            continue;
        const std::size_t row = std::size_t(plane->width()) * std::size_t(plane->depth() / 8);
        for (int y = 0; y < plane->height(); ++y)
            hash.Update(plane->constScanLine(y), row);
    }
    return hash.Final();
}

// The picture as a JPEG file's bytes (bits 8: grey), as SaveFile writes them.
std::vector<std::uint8_t> JpegBytes(IBitmap* bitmap, std::int32_t bits, int line)
{
    try {
        const mzrImage::BitmapData data = mzrImage::BitmapDataOf(bitmap, IBitmap::iid);
        if (data.IsEmpty())
            throw CMyException(E_UNEXPECTED, "hr", kSource, line);
        return mzrImage::EncodeImage(data, mzrImage::FormatJPEG, bits, 2);
    } catch (const ComError& e) {
        throw CMyException(e.Error(), "hr", kSource, line);
    }
}

// Whether a network path: two backslashes at the start.
bool IsNetworkPath(const std::string& path)
{
    return path.size() > 1 && path[0] == '\\' && path[1] == '\\';
}

// Whether a picture of w x h pixels fills the rectangle with its own
// proportions (within a pixel of the rectangle's size).
bool FillsWithItsProportions(std::int32_t w, std::int32_t h, const QRectF& rect)
{
    if (w <= 0 || h <= 0 || rect.width() <= 0 || rect.height() <= 0)
        return false;
    return std::abs(rect.width() * h / w - rect.height()) <= 1.0;
}

} // namespace

// --- the job document -------------------------------------------------------

namespace {

// The embedded profile's bytes, block after block.
class ProfileBytes : public CTheDocument::ColorProfileStreamOut
{
public:
    explicit ProfileBytes(std::vector<std::uint8_t>& bytes) : m_Bytes(bytes) {}
    bool Write(const std::uint8_t* buffer, std::uint32_t count) override
    {
        try {
            m_Bytes.insert(m_Bytes.end(), buffer, buffer + count);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

private:
    std::vector<std::uint8_t>& m_Bytes;
};

} // namespace

std::int32_t CDocumentPdfJobSource::GetJobColorSpace()
{
    return m_Doc.GetJobColorSpace();
}

bool CDocumentPdfJobSource::ReadJobColorProfile(std::vector<std::uint8_t>& bytes)
{
    ProfileBytes sink(bytes);
    return m_Doc.ReadJobColorProfile(sink);
}

std::optional<PdfJobSource::SourceFile>
CDocumentPdfJobSource::GetUnchangedSource(const std::string& id)
{
    if (id.empty() || m_Doc.Images().GetImageFilePath(id).empty() ||
        !m_Doc.Images().IsImageFileLinked(id) || m_Doc.Images().IsImageBlank(id) ||
        m_Doc.Images().ImageHasMask(id))
        return std::nullopt;
    const CropScale crop = m_Doc.Images().GetImageCropScale(id);
    if (crop.x != 0 || crop.y != 0 || crop.scale != 1 || crop.fixedAspect ||
        m_Doc.Images().GetImageRotation(id) != 0 ||
        m_Doc.Images().GetImageChromaKey(id).active != 0 ||
        !m_Doc.Images().GetImageColorCorrection(id).IsZero())
        return std::nullopt;
    ImageImportProcessing processing;
    try {
        processing = m_Doc.Images().GetImageImportProcessing(id);
    } catch (...) {
        // A damaged processing block: the pixels' path reports it.
        return std::nullopt;
    }
    if (processing.flipHorizontal || processing.flipVertical || !processing.lut.IsEmpty() ||
        processing.sharpen.m_On)
        return std::nullopt;
    const std::string path = m_Doc.Images().FindImageFile(id);
    if (path.empty())
        return std::nullopt;
    return SourceFile{path, ((processing.rotation % 4) + 4) % 4};
}

// --- the image sources -------------------------------------------------------

CPdfImageSources::CPdfImageSources(CPdf& pdf, PdfJobSource& job, std::string tempFolder,
                                   bool references)
    : m_Pdf(pdf), m_Job(job), m_TempFolder(std::move(tempFolder)), m_References(references)
{
}

// --- colour spaces ---------------------------------------------------------

void CPdfImageSources::GetColorSpace(std::int32_t code)
{
    const std::int32_t space = m_Job.GetJobColorSpace();
    if (space >= 1 && space <= 9)
        // The program ships no profiles for the named RGB spaces: their
        // images use device colour.
        m_ColorSpaces[code] = 0;
    else if (space == kColorSpaceProfile)
        m_ColorSpaces[code] = GetEmbeddedProfileSpace(code);
}

std::uint32_t CPdfImageSources::ColorSpaceOf(std::int32_t code) const
{
    const auto it = m_ColorSpaces.find(code);
    return it == m_ColorSpaces.end() ? 0 : it->second;
}

std::uint32_t CPdfImageSources::GetEmbeddedProfileSpace(std::int32_t code)
{
    std::vector<std::uint8_t> profile;
    // The writer's ICC spaces have three components: a profile that cannot
    // be read, is damaged or is not an RGB profile leaves the job's images in
    // device colour rather than mislabelled (readers refuse what colour
    // management cannot use).
    if (!m_Job.ReadJobColorProfile(profile))
        return 0;
    const std::shared_ptr<icm::ColorProfile> checked = icm::ColorProfile::FromBytes(profile);
    if (!checked || checked->ColorSpace() != icm::IccSig("RGB "))
        return 0;
    const MD5Digest digest = ComputeMD5(profile.data(), std::uint32_t(profile.size()));
    auto it = m_EmbeddedProfiles.find(digest);
    if (it == m_EmbeddedProfiles.end())
        it = m_EmbeddedProfiles
                 .emplace(digest, m_Pdf.AddIccColorSpace(profile.data(), profile.size()))
                 .first;
    m_ColorSpaces[code] = it->second;
    return it->second;
}

// --- job images, pictures and masks -----------------------------------------

const CPdfImageSources::Unchanged* CPdfImageSources::UnchangedSourceOf(const std::string& id,
                                                                       const QRectF& placed)
{
    auto it = m_Unchanged.find(id);
    if (it == m_Unchanged.end()) {
        Unchanged unchanged;
        if (std::optional<PdfJobSource::SourceFile> source = m_Job.GetUnchangedSource(id)) {
            try {
                const JpegFrameHeader header = ReadJpegFrameHeader(source->path);
                unchanged.source = std::move(*source);
                unchanged.width = header.width;
                unchanged.height = header.height;
            } catch (const CMyException&) {
                // Not a JPEG the DCT filter decodes (or gone): the pixels'
                // path re-encodes it.
            }
        }
        it = m_Unchanged.emplace(id, std::move(unchanged)).first;
    }
    const Unchanged& unchanged = it->second;
    if (unchanged.source.path.empty())
        return nullptr;
    const bool turned = unchanged.source.quarterTurns % 2 != 0;
    if (!FillsWithItsProportions(turned ? unchanged.height : unchanged.width,
                                 turned ? unchanged.width : unchanged.height, placed))
        return nullptr;
    return &unchanged;
}

bool CPdfImageSources::ShowsUnchanged(const std::string& id, const QRectF& placed)
{
    return UnchangedSourceOf(id, placed) != nullptr;
}

PdfImageInfo CPdfImageSources::AddJobImage(const std::string& id, const mzrImage::DisplayItem& item)
{
    const std::uint32_t colorSpace = ColorSpaceOf(kJobImagesSelector);
    // A masked picture shows less than its file.
    if (const Unchanged* unchanged = item.mask ? nullptr : UnchangedSourceOf(id, item.placed)) {
        if (const auto it = m_JobImages.find(id); it != m_JobImages.end())
            return it->second;
        const PdfJobSource::SourceFile& source = unchanged->source;
        PdfImageOptions options;
        options.colorSpace = colorSpace;
        options.greyIsMask = false;
        const bool reference = m_References && IsNetworkPath(source.path);
        const PdfImageInfo info = m_Pdf.AddJpegImage(source.path, reference, options);
        if (source.quarterTurns % 4 != 0)
            m_ImportRotations[info.object] = source.quarterTurns % 4;
        m_JobImages.emplace(id, info);
        return info;
    }
    return AddBitmap(item.bitmap.get(), colorSpace);
}

const CPdfImageSources::MadePicture* CPdfImageSources::MadePictureOf(const std::string& id,
                                                                     const std::string& key) const
{
    const auto it = m_Made.find({id, key});
    return it == m_Made.end() ? nullptr : &it->second;
}

void CPdfImageSources::RememberPicture(const std::string& id, const std::string& key,
                                       const MadePicture& made)
{
    m_Made.emplace(std::make_pair(id, key), made);
}

std::int32_t CPdfImageSources::GetImportRotation(std::uint32_t object) const
{
    const auto it = m_ImportRotations.find(object);
    return it == m_ImportRotations.end() ? 0 : it->second;
}

CPdfImageSources::~CPdfImageSources()
{
    if (m_Scratch >= 0)
        ::close(m_Scratch);
}

void CPdfImageSources::OpenScratch()
{
    if (m_Scratch >= 0)
        return;
    std::string name = m_TempFolder + "/~hkXXXXXX.jpg";
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0)
        throw CMyException(HResultFromErrno(errno), "HRESULT_FROM_WIN32(GetLastError())", kSource,
                           2997);
    ::unlink(name.c_str());
    m_Scratch = fd;
}

PdfImageInfo CPdfImageSources::AddBitmap(IBitmap* bitmap, std::uint32_t colorSpace)
{
    if (!bitmap)
        THROW_MY_EXCEPTION_AT(E_NOINTERFACE, kSource, 2991);
    const MD5Digest digest = PixelDigest(bitmap, 2994);
    const auto key = std::make_pair(digest, colorSpace);
    if (const auto it = m_Bitmaps.find(key); it != m_Bitmaps.end())
        return it->second;

    PdfImageOptions options;
    options.colorSpace = colorSpace;
    options.greyIsMask = false;
    if (const ComPtr<IBitmap> alpha = bitmap->GetAlpha()) {
        // The alpha shows with 255; a mask lets nothing through with white.
        QImage mask = alpha->ToImage().convertToFormat(QImage::Format_Grayscale8);
        mask.invertPixels();
        const ComPtr<IBitmap> maskBitmap = mzrImage::CreateObject<IBitmap>(mzrImage::CLSID_Bitmap);
        CheckEngineResult(maskBitmap->AdoptImage(std::move(mask)), 2996);
        options.softMask = AddMaskBitmap(maskBitmap.get()).object;
    }
    OpenScratch();
    const PdfImageInfo info = m_Pdf.AddJpegImage(JpegBytes(bitmap, 24, 2998), options);
    m_Bitmaps.emplace(key, info);
    return info;
}

PdfImageInfo CPdfImageSources::AddMaskBitmap(IBitmap* bitmap)
{
    if (!bitmap)
        THROW_MY_EXCEPTION_AT(E_NOINTERFACE, kSource, 3002);
    const MD5Digest digest = PixelDigest(bitmap, 3004);
    if (const auto it = m_Masks.find(digest); it != m_Masks.end())
        return it->second;
    OpenScratch();
    // Written grey, whatever depth the mask has, so that it is one sample.
    const PdfImageInfo info = m_Pdf.AddJpegImage(JpegBytes(bitmap, 8, 3005), PdfImageOptions());
    m_Masks.emplace(digest, info);
    return info;
}
