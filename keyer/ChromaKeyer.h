#pragma once
// The maths of the keyer: a colour-space key with an inner and an outer shell
// around the background colour. Colours inside the inner shell are background
// (transparent), colours outside the outer shell foreground (opaque), and the
// matte rises linearly between them along the ray from the background colour.
// A pixel mixed from background B and foreground F lies on the ray towards F at
// a distance proportional to its opacity, so with the outer shell at F the
// matte is exact, and the foreground colour is the shell's point on that ray.
// Spill (the background's colour cast on the subject) is then taken out of the
// key channel and replaced as the settings say.
#include "keyer/KeySettings.h"
#include "keyer/Operation.h"

#include <QImage>

#include <array>
#include <vector>

namespace keyer {

// A colour with channels 0..1: red, green, blue.
using Color = std::array<float, 3>;

// What a key makes of one colour.
struct Keyed
{
    float alpha = 1;
    Color color{};
    // Luminance the spill removal took away and the replacement has not
    // given back yet (defocus replaces it per pixel, from the neighbourhood).
    float lost = 0;
};

// The settings' geometry, ready to evaluate colours.
class KeyModel
{
public:
    explicit KeyModel(const KeySettings& settings);

    bool Active() const { return m_Settings.hasBackground; }
    // The keyed colour and opacity of a colour; with defocus replacement the
    // lost luminance is left in `lost` when keepLost, else given back grey.
    Keyed Evaluate(const Color& c, bool keepLost = false) const;

    // The shell bins around the direction of c from the background, with
    // their bilinear weights; false for the background colour itself.
    struct Bins
    {
        int index[4];
        float weight[4];
    };
    bool BinsOf(const Color& c, float& distance, Bins& bins) const;
    float Interpolate(const std::array<std::int32_t, ShellBins>& values, const Bins& bins) const;

    const Color& Background() const { return m_Background; }
    int KeyChannel() const { return m_Key; }

private:
    KeySettings m_Settings;
    Color m_Background{};
    int m_Key = 1;
    Color m_Replace{};
};

// Keys an RGB888 picture in place: the pixels become the keyed colours and
// alpha (made Grayscale8 of the picture's size) the matte, 255 opaque. A
// fresh state leaves the pixels and makes alpha opaque. threads 0 = all cores.
void KeyPicture(const KeySettings& settings, QImage& rgb, QImage& alpha, int threads = 0);

// The automatic key of a picture: background colour, shells and spill from
// its pixels. bgFactor and fgFactor (-0.5 to 0.5) widen the inner shell
// (cleaner background) and pull in the outer one (more solid foreground).
void AutoCompute(KeySettings& settings, const QImage& rgb, float bgFactor, float fgFactor);

// Applies a sampling operation (2 to 8, 10 to 15) with the sampled colours.
void ApplySample(KeySettings& settings, Operation op, const std::vector<Color>& colors);

// Fine tuning at a colour: l moves the spill removal, m the transparency and
// s the detail (each -1 to 1) for the colours around it; answers what the
// adjusted key makes of the colour.
Keyed FineTune(KeySettings& settings, const Color& color, float l, float m, float s);

} // namespace keyer
