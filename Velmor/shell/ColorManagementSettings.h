#pragma once
// The colour-management settings: whether colour management is on, whether
// the screen soft-proofs against the print target, the rendering intent (ICC
// numbering) and the colour space new jobs give their images. Kept in the
// profile section "Color Management".
#include <cstdint>
#include <string>

// The colour-space codes of a job and of these settings, beside the named RGB
// spaces 1..9 (0: no code chosen yet).
constexpr std::int32_t kColorSpaceNone = -1;    // no space (the printer's)
constexpr std::int32_t kColorSpaceProfile = -2; // an ICC profile: a file, or the job's embedded one

// The job's document spaces by selector: both are answered from the job's one
// colour space.
constexpr std::int32_t kJobImagesSelector = -1;  // what the job's images carry: their own transform
constexpr std::int32_t kJobPreviewSelector = -2; // the second form previews offer

struct ColorManagementSettings
{
    static ColorManagementSettings& Instance();

    // Read at start-up and written at exit; nothing is read or written where
    // the system has no colour management.
    void Load();
    void Save() const;

    bool m_Enabled = false;
    bool m_SoftProofing = false;
    // 0 perceptual, 1 relative colorimetric, 2 saturation, 3 absolute colorimetric.
    std::int32_t m_Intent = 0;
    // kColorSpaceNone, kColorSpaceProfile (the ICC file below) or 1..9 a named
    // RGB space.
    std::int32_t m_BitmapSpace = 1;
    std::string m_BitmapSpaceIccFile;

    // The stored intent is its position in the dialog's list, where
    // saturation comes second.
    static std::int32_t IntentFromStored(std::int32_t stored);
    static std::int32_t IntentToStored(std::int32_t intent);
    static std::int32_t BitmapSpaceFromStored(std::int32_t space, std::int32_t std);
    static void BitmapSpaceToStored(std::int32_t code, std::int32_t& space, std::int32_t& std);
};
