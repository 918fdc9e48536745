#pragma once
// Colour profiles and transforms on Little CMS: profiles from ICC bytes, from
// files and from the named RGB spaces; transforms between two profiles at a
// rendering intent, optionally soft-proofed through a third, cached per
// profile pair and intent and applied on all cores to large pictures.
#include "platform/types.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace icm {

class ColorProfile
{
public:
    ~ColorProfile();
    ColorProfile(const ColorProfile&) = delete;
    ColorProfile& operator=(const ColorProfile&) = delete;

    // The profile in ICC bytes; null with E_INVALIDARG's meaning in hr
    // (HRESULT_FROM_WIN32(ERROR_INVALID_PROFILE)) when the bytes are no profile
    // Little CMS can use.
    static std::shared_ptr<ColorProfile> FromBytes(std::span<const std::uint8_t> bytes,
                                                   HRESULT* hr = nullptr);
    // A file of at most kMaxProfileBytes; the errno code when it cannot be read.
    static std::shared_ptr<ColorProfile> FromFile(const std::string& path, HRESULT* hr = nullptr);
    // A named RGB space 1..9 made from its description (gammas and D50
    // primaries); null for another code.
    static std::shared_ptr<ColorProfile> Named(int code);
    // A calibrated RGB space from its description (the cache's colourimetric
    // entries); the key names the description's bytes.
    static std::shared_ptr<ColorProfile> FromDescription(const std::array<float, 12>& description,
                                                         const char* name);
    // The sRGB standard (its own tone curve), the profile of pictures that
    // are to be sRGB.
    static std::shared_ptr<ColorProfile> Srgb();

    // Equal keys mean equal profiles: "named:N", "srgb", or a digest of the bytes.
    const std::string& Key() const { return m_Key; }
    void* Handle() const { return m_Handle; } // cmsHPROFILE
    // 'RGB ', 'CMYK', 'GRAY' ... of the device side.
    std::uint32_t ColorSpace() const;
    // The profile as ICC bytes, for a file that names it; empty when Little
    // CMS cannot write it.
    std::vector<std::uint8_t> Bytes() const;

private:
    ColorProfile(void* handle, std::string key) : m_Handle(handle), m_Key(std::move(key)) {}
    void* m_Handle;
    std::string m_Key;
};

enum class PixelFormat
{
    Rgb24,  // R, G, B
    Bgra32, // B, G, R, A in memory (a 32-bit QImage on little-endian machines)
    Cmyk32, // C, M, Y, K
};

// Rendering intents in ICC numbering.
constexpr int kIntentPerceptual = 0;
constexpr int kIntentRelative = 1;
constexpr int kIntentSaturation = 2;
constexpr int kIntentAbsolute = 3;

class ColorTransform
{
public:
    ~ColorTransform();
    ColorTransform(const ColorTransform&) = delete;
    ColorTransform& operator=(const ColorTransform&) = delete;

    // E_INVALIDARG for an intent outside 0..3 or a format that does not fit a
    // profile's colour space; HRESULT_FROM_WIN32(ERROR_INVALID_PROFILE) when
    // Little CMS cannot join the profiles. Both profiles the same (same key,
    // same formats) and no proofing: a transform that copies.
    static std::shared_ptr<ColorTransform>
    Make(const std::shared_ptr<ColorProfile>& source, PixelFormat in,
         const std::shared_ptr<ColorProfile>& device, PixelFormat out, int intent,
         const std::shared_ptr<ColorProfile>& proof, HRESULT* hr = nullptr);

    // True when the transform only copies (same space on both sides).
    bool IsIdentity() const { return m_Handle == nullptr; }

    // Rows of width pixels; strides in bytes. Large pictures are split over
    // all cores (threads 0), or over as many threads as asked.
    void Apply(const std::uint8_t* in, std::size_t inStride, std::uint8_t* out,
               std::size_t outStride, int width, int height, unsigned threads = 0) const;

private:
    ColorTransform(void* handle, PixelFormat in, PixelFormat out);
    void* m_Handle; // cmsHTRANSFORM, null for the copying transform
    PixelFormat m_In, m_Out;
    std::shared_ptr<ColorProfile> m_Keep[3];
    friend class TransformCache;
};

// Transforms made once per profile pair, formats, intent and proofing
// profile, shared while they are in the cache.
class TransformCache
{
public:
    static TransformCache& Instance();

    std::shared_ptr<ColorTransform> Get(const std::shared_ptr<ColorProfile>& source, PixelFormat in,
                                        const std::shared_ptr<ColorProfile>& device,
                                        PixelFormat out, int intent,
                                        const std::shared_ptr<ColorProfile>& proof = nullptr,
                                        HRESULT* hr = nullptr);
    void Clear();
    std::size_t Size() const;

private:
    using Key = std::tuple<std::string, int, std::string, int, int, std::string>;
    mutable std::mutex m_Lock;
    std::map<Key, std::shared_ptr<ColorTransform>> m_Transforms;
};

// Whether pictures in a job's space are already in the print target's:
// a named space (1..9) when the printer profile's description begins with the
// space's short name; an embedded profile (-2) when both descriptions are
// equal. Case is ignored; an unknown (empty) description is never the same.
bool IsSameAsPrinterProfile(int code, const std::string& embeddedDescription,
                            const std::string& printerDescription);

} // namespace icm
