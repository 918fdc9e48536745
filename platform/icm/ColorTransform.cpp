/*
 * Wraps Little CMS handles in shared objects and runs pixels through them. Each profile gets a
 * text key when it is made; the keys, not the handles, decide whether a transform can be a plain
 * copy and whether a cached one can be reused. The cache looks a request up under its lock and
 * falls back to Make, which checks the pixel formats against the profiles' colour spaces; Apply
 * then runs the finished transform row by row. The factories without an hr argument throw
 * std::bad_alloc when Little CMS cannot build the profile.
 */
#include "platform/icm/ColorTransform.h"

#include "platform/icm/ColorServices.h"
#include "platform/icm/IccProfile.h"
#include "platform/icm/NamedSpaces.h"
#include "platform/sync/ParallelRows.h"

#include <lcms2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace icm {

namespace {

HRESULT InvalidProfile()
{
    return HRESULT_FROM_WIN32(ERROR_INVALID_PROFILE);
}

void SetHr(HRESULT* hr, HRESULT value)
{
    if (hr)
        *hr = value;
}

// Appends two lower-case hex digits per byte to the prefix passed in, high half first: byte 0x3F
// adds "3f". The prefix keeps keys of different origin apart even when their digits agree.
std::string HexKey(std::string key, const void* data, std::size_t size)
{
    static const char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < size; ++i) {
        const auto b = static_cast<const unsigned char*>(data)[i];
        key += kHex[b >> 4];
        key += kHex[b & 15];
    }
    return key;
}

// Profiles with the same digest (Little CMS's MD5 of the profile) are one.
std::string IdKey(cmsHPROFILE h)
{
    cmsUInt8Number id[16];
    // Must run before the ID is read: it stores the digest in the header field that the next call
    // fetches. Without it the key would be whatever ID the profile already carried.
    cmsMD5computeID(h);
    cmsGetHeaderProfileID(h, id);
    return HexKey("icc:", id, sizeof id);
}

cmsUInt32Number LcmsFormat(PixelFormat f)
{
    switch (f) {
    case PixelFormat::Rgb24:
        return TYPE_RGB_8;
    case PixelFormat::Bgra32:
        return TYPE_BGRA_8;
    case PixelFormat::Cmyk32:
        return TYPE_CMYK_8;
    }
    return 0;
}

std::size_t BytesPerPixel(PixelFormat f)
{
    return f == PixelFormat::Rgb24 ? 3 : 4;
}

// CMYK pixels need a CMYK profile and both RGB layouts an RGB one. A profile of another space,
// such as grey, fits no format, so Make refuses it.
bool Fits(PixelFormat f, const ColorProfile& p)
{
    const std::uint32_t space = p.ColorSpace();
    return f == PixelFormat::Cmyk32 ? space == cmsSigCmykData : space == cmsSigRgbData;
}

// Pictures smaller than this are transformed on the calling thread.
constexpr std::size_t kParallelPixels = 256 * 1024;

} // namespace

// The object is the handle's only owner and cannot be copied, so the handle is closed once.
ColorProfile::~ColorProfile()
{
    cmsCloseProfile(m_Handle);
}

std::uint32_t ColorProfile::ColorSpace() const
{
    return cmsGetColorSpace(m_Handle);
}

std::shared_ptr<ColorProfile> ColorProfile::FromBytes(std::span<const std::uint8_t> bytes,
                                                      HRESULT* hr)
{
    // Our reader checks the header and every tag's place first; Little CMS
    // then reads only what lies inside the bytes.
    struct Accept : IccVisitor
    {
        int OnHeader(const IccHeader&) override { return 0; }
        // Answering 2 skips the tag's bytes, but ReadIccProfile has already checked its offset and
        // size by then. kIccMaxTagSize therefore does not apply here, since it limits delivered
        // tags only.
        int OnTag(std::uint32_t, const void*, unsigned) override { return 2; }
    } accept;
    IccMemoryReader reader(bytes.data(), bytes.size());
    cmsHPROFILE h = nullptr;
    // The size test comes first, so the cast to 32 bits below loses nothing. Empty input fails in
    // ReadIccProfile, which cannot get its 128 header bytes.
    if (bytes.size() <= kMaxProfileBytes && ReadIccProfile(reader, accept) == 0)
        h = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    if (!h) {
        SetHr(hr, InvalidProfile());
        return nullptr;
    }
    SetHr(hr, S_OK);
    return std::shared_ptr<ColorProfile>(new ColorProfile(h, IdKey(h)));
}

std::shared_ptr<ColorProfile> ColorProfile::FromFile(const std::string& path, HRESULT* hr)
{
    std::ifstream in(path, std::ios::binary);
    struct stat st
    {
    };
    if (!in || ::stat(path.c_str(), &st) != 0) {
        // A stream need not set errno when it fails to open; ENOENT stands in for 0 so that a
        // failure is not reported as success.
        SetHr(hr, HResultFromErrno(errno ? errno : ENOENT));
        return nullptr;
    }
    // Checked before the buffer is allocated, so the file's size cannot ask for more than
    // kMaxProfileBytes. Directories and devices are refused here too.
    if (!S_ISREG(st.st_mode) || std::uint64_t(st.st_size) > kMaxProfileBytes) {
        SetHr(hr, InvalidProfile());
        return nullptr;
    }
    std::vector<std::uint8_t> bytes(std::size_t(st.st_size));
    // Fails when the file has become shorter since stat; bytes added since then are not read.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) {
        SetHr(hr, InvalidProfile());
        return nullptr;
    }
    // Little CMS copies the memory it opens a profile from, so the local buffer may go when this
    // returns.
    return FromBytes(bytes, hr);
}

std::shared_ptr<ColorProfile> ColorProfile::Named(int code)
{
    const NamedSpace* space = FindNamedSpace(code);
    if (!space)
        return nullptr;
    auto profile = FromDescription(NamedSpaceDescription(*space), space->displayName);
    // Replaces the "desc:" key from FromDescription. A named space thus equals only the same code,
    // not a described space with identical numbers.
    profile->m_Key = "named:" + std::to_string(code);
    return profile;
}

std::shared_ptr<ColorProfile> ColorProfile::FromDescription(const std::array<float, 12>& d,
                                                            const char* name)
{
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    if (!h)
        throw std::bad_alloc();
    cmsSetProfileVersion(h, 2.1);
    cmsSetDeviceClass(h, cmsSigDisplayClass);
    cmsSetColorSpace(h, cmsSigRgbData);
    cmsSetPCS(h, cmsSigXYZData);
    cmsSetHeaderRenderingIntent(h, INTENT_PERCEPTUAL);
    const cmsCIEXYZ white = {kD50White[0], kD50White[1], kD50White[2]};
    cmsCIEXYZ colorants[3];
    // The description holds three gammas, then X, Y, Z for red, green and blue. Green (i = 1)
    // takes d[6], d[7] and d[8].
    for (int i = 0; i < 3; ++i)
        colorants[i] = {d[3 + 3 * i], d[4 + 3 * i], d[5 + 3 * i]};
    cmsToneCurve* curves[3] = {cmsBuildGamma(nullptr, d[0]), cmsBuildGamma(nullptr, d[1]),
                               cmsBuildGamma(nullptr, d[2])};
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    // The chain stops at the first failure. cmsWriteTag stores its own copies, so the curves and
    // the text are freed below whether or not it succeeded.
    const bool ok = curves[0] && curves[1] && curves[2] && text &&
                    cmsMLUsetASCII(text, "en", "US", name) &&
                    cmsWriteTag(h, cmsSigMediaWhitePointTag, &white) &&
                    cmsWriteTag(h, cmsSigRedColorantTag, &colorants[0]) &&
                    cmsWriteTag(h, cmsSigGreenColorantTag, &colorants[1]) &&
                    cmsWriteTag(h, cmsSigBlueColorantTag, &colorants[2]) &&
                    cmsWriteTag(h, cmsSigRedTRCTag, curves[0]) &&
                    cmsWriteTag(h, cmsSigGreenTRCTag, curves[1]) &&
                    cmsWriteTag(h, cmsSigBlueTRCTag, curves[2]) &&
                    cmsWriteTag(h, cmsSigProfileDescriptionTag, text);
    for (cmsToneCurve* c : curves)
        if (c)
            cmsFreeToneCurve(c);
    if (text)
        cmsMLUfree(text);
    if (!ok) {
        cmsCloseProfile(h);
        throw std::bad_alloc();
    }
    // The key covers the twelve floats, 48 bytes or 96 digits, but not the name: two profiles that
    // differ only in name count as equal.
    return std::shared_ptr<ColorProfile>(new ColorProfile(h, HexKey("desc:", d.data(), sizeof d)));
}

std::vector<std::uint8_t> ColorProfile::Bytes() const
{
    cmsUInt32Number size = 0;
    // With a null buffer the call only reports the size needed; the second call below writes the
    // bytes.
    if (!cmsSaveProfileToMem(m_Handle, nullptr, &size) || size == 0)
        return {};
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(m_Handle, bytes.data(), &size))
        return {};
    bytes.resize(size);
    return bytes;
}

std::shared_ptr<ColorProfile> ColorProfile::Srgb()
{
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    if (!h)
        throw std::bad_alloc();
    return std::shared_ptr<ColorProfile>(new ColorProfile(h, "srgb"));
}

ColorTransform::ColorTransform(void* handle, PixelFormat in, PixelFormat out)
    : m_Handle(handle), m_In(in), m_Out(out)
{
}

ColorTransform::~ColorTransform()
{
    if (m_Handle)
        cmsDeleteTransform(m_Handle);
}

std::shared_ptr<ColorTransform>
ColorTransform::Make(const std::shared_ptr<ColorProfile>& source, PixelFormat in,
                     const std::shared_ptr<ColorProfile>& device, PixelFormat out, int intent,
                     const std::shared_ptr<ColorProfile>& proof, HRESULT* hr)
{
    // The unsigned cast also rejects negative intents: -1 becomes 4294967295. The null tests must
    // precede Fits, which dereferences the profiles.
    if (unsigned(intent) > 3 || !source || !device || !Fits(in, *source) || !Fits(out, *device)) {
        SetHr(hr, E_INVALIDARG);
        return nullptr;
    }
    SetHr(hr, S_OK);
    std::shared_ptr<ColorTransform> t;
    // The intent plays no part here, because equal profiles need no conversion. A proofing profile
    // rules the copy out, since it can change colours even between equal profiles.
    if (!proof && in == out && source->Key() == device->Key()) {
        t.reset(new ColorTransform(nullptr, in, out));
    } else {
        // When proofing, the caller's intent takes the source colours into the proof profile, and
        // relative colorimetric takes the result to the device. Without cmsFLAGS_SOFTPROOFING
        // Little CMS would ignore the proof profile.
        cmsHTRANSFORM handle =
            proof ? cmsCreateProofingTransform(source->Handle(), LcmsFormat(in), device->Handle(),
                                               LcmsFormat(out), proof->Handle(),
                                               cmsUInt32Number(intent),
                                               INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_SOFTPROOFING)
                  : cmsCreateTransform(source->Handle(), LcmsFormat(in), device->Handle(),
                                       LcmsFormat(out), cmsUInt32Number(intent), 0);
        if (!handle) {
            SetHr(hr, InvalidProfile());
            return nullptr;
        }
        t.reset(new ColorTransform(handle, in, out));
    }
    // Holds the profiles for as long as the transform lives, even when the caller drops its own
    // references.
    t->m_Keep[0] = source;
    t->m_Keep[1] = device;
    t->m_Keep[2] = proof;
    return t;
}

void ColorTransform::Apply(const std::uint8_t* in, std::size_t inStride, std::uint8_t* out,
                           std::size_t outStride, int width, int height, unsigned threads) const
{
    if (width <= 0 || height <= 0)
        return;
    const auto rows = [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const std::uint8_t* src = in + std::size_t(y) * inStride;
            std::uint8_t* dst = out + std::size_t(y) * outStride;
            if (m_Handle)
                cmsDoTransform(m_Handle, src, dst, cmsUInt32Number(width));
            else if (src != dst)
                std::memmove(dst, src, std::size_t(width) * BytesPerPixel(m_In));
        }
    };
    // The product is taken in size_t so that it does not overflow int. 512 x 512 is exactly 262144
    // pixels and goes parallel; 512 x 511 stays on this thread.
    if (threads == 1 || std::size_t(width) * std::size_t(height) < kParallelPixels) {
        rows(0, height);
        return;
    }
    threading::ParallelRows(height, rows, int(threads));
}

TransformCache& TransformCache::Instance()
{
    static TransformCache cache;
    return cache;
}

std::shared_ptr<ColorTransform>
TransformCache::Get(const std::shared_ptr<ColorProfile>& source, PixelFormat in,
                    const std::shared_ptr<ColorProfile>& device, PixelFormat out, int intent,
                    const std::shared_ptr<ColorProfile>& proof, HRESULT* hr)
{
    if (!source || !device) {
        SetHr(hr, E_INVALIDARG);
        return nullptr;
    }
    // A missing proof is stored as an empty string, which no profile's key equals because each has
    // a prefix or a fixed name.
    const Key key{source->Key(), int(in), device->Key(),
                  int(out),      intent,  proof ? proof->Key() : std::string()};
    // Held while Make runs, so two threads asking for the same transform build it once; requests
    // for other transforms wait meanwhile.
    std::lock_guard lock(m_Lock);
    if (auto found = m_Transforms.find(key); found != m_Transforms.end()) {
        // S_FALSE tells a caller that the transform came from the cache; a newly made one gives
        // S_OK.
        SetHr(hr, S_FALSE);
        return found->second;
    }
    auto t = ColorTransform::Make(source, in, device, out, intent, proof, hr);
    // Failures are not remembered: the same request tries Make again next time.
    if (t)
        m_Transforms.emplace(key, t);
    return t;
}

// Drops only the cache's references; transforms that callers still hold stay usable.
void TransformCache::Clear()
{
    std::lock_guard lock(m_Lock);
    m_Transforms.clear();
}

std::size_t TransformCache::Size() const
{
    std::lock_guard lock(m_Lock);
    return m_Transforms.size();
}

bool IsSameAsPrinterProfile(int code, const std::string& embeddedDescription,
                            const std::string& printerDescription)
{
    if (printerDescription.empty())
        return false;
    // Only the beginning has to match, so a printer description may go on after the short name.
    // The length test rejects a description shorter than that name.
    if (const NamedSpace* space = FindNamedSpace(code)) {
        const std::size_t n = std::strlen(space->shortName);
        return printerDescription.size() >= n &&
               ::strncasecmp(printerDescription.c_str(), space->shortName, n) == 0;
    }
    if (code == -2)
        return !embeddedDescription.empty() &&
               ::strcasecmp(embeddedDescription.c_str(), printerDescription.c_str()) == 0;
    return false;
}

} // namespace icm
