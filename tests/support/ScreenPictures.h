#pragma once
// Synthetic green- and blue-screen pictures with a known matte: a head with
// shaded skin, a shirt, a cap of hair with fine strands, a motion-blurred hand,
// the screen's cast (spill) on the subject, an unevenly lit screen and sensor
// noise. Made here so that the true matte of every pixel is known.
#include "keyer/ChromaKeyer.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace screen {

using keyer::Color;

struct Picture
{
    QImage rgb;                 // the photographed picture, RGB888
    std::vector<float> matte;   // the true opacity of each pixel
    std::vector<Color> subject; // the subject's own colour, without the cast
    int keyChannel = 1;         // the screen's channel
    Color screen{};             // the screen's colour
    // Areas to sample, as a person would: screen, skin, shirt, spilled edge.
    QRect screenPatch, skinPatch, shirtPatch, hairPatch, spillPatch;
};

inline float Smooth(float signedDistance)
{
    // Coverage of a pixel by an edge at that distance (outside positive).
    return std::clamp(0.5f - signedDistance, 0.f, 1.f);
}

inline Picture MakePicture(const Color& screenColor, int w = 360, int h = 270, unsigned seed = 7)
{
    Picture pic;
    pic.screen = screenColor;
    pic.keyChannel =
        int(std::max_element(screenColor.begin(), screenColor.end()) - screenColor.begin());
    pic.rgb = QImage(w, h, QImage::Format_RGB888);
    pic.matte.assign(std::size_t(w) * std::size_t(h), 0);
    pic.subject.assign(std::size_t(w) * std::size_t(h), Color{});
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0, 2.0f / 255);

    const float hx = w * 0.5f, hy = h * 0.41f, rx = w * 0.14f, ry = h * 0.23f;
    const Color skin{0.86f, 0.63f, 0.5f}, shirt{0.62f, 0.16f, 0.2f}, hair{0.27f, 0.17f, 0.1f};
    // Hair strands: arcs leaving the top of the head.
    struct Strand
    {
        float x0, y0, dx, dy, bend;
    };
    std::vector<Strand> strands;
    std::uniform_real_distribution<float> unit(0, 1);
    for (int i = 0; i < 48; ++i) {
        const float a = float(M_PI) * (1.05f + 0.9f * unit(rng));
        strands.push_back({hx + rx * 0.95f * std::cos(a), hy + ry * 0.95f * std::sin(a),
                           std::cos(a) * (14 + 16 * unit(rng)), std::sin(a) * (14 + 16 * unit(rng)),
                           (unit(rng) - 0.5f) * 10});
    }
    // Their coverage, drawn once: each strand is a chain of points, thinning
    // out towards its end.
    std::vector<float> strandCover(std::size_t(w) * std::size_t(h), 0);
    for (const Strand& s : strands)
        for (int k = 0; k <= 96; ++k) {
            const float t = k / 96.f;
            const float sx = s.x0 + s.dx * t - s.dy / 30 * s.bend * t * t;
            const float sy = s.y0 + s.dy * t + s.dx / 30 * s.bend * t * t;
            for (int y = int(sy) - 1; y <= int(sy) + 1; ++y)
                for (int x = int(sx) - 1; x <= int(sx) + 1; ++x) {
                    if (x < 0 || y < 0 || x >= w || y >= h)
                        continue;
                    const float d = std::hypot(x + 0.5f - sx, y + 0.5f - sy);
                    float& c = strandCover[std::size_t(y) * std::size_t(w) + std::size_t(x)];
                    c = std::max(c, (0.9f - 0.5f * t) * std::clamp(1.2f - d / 0.7f, 0.f, 1.f));
                }
        }
    // The hand: a disc moving 22 pixels to the right while exposed.
    const float mx = w * 0.8f, my = h * 0.74f, mr = h * 0.065f;
    auto handCover = [&](float px, float py) {
        float sum = 0;
        for (int k = 0; k < 22; ++k)
            sum += Smooth(std::hypot(px - (mx + k), py - my) - mr);
        return sum / 22;
    };

    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = pic.rgb.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            // Head (an ellipse), its hair cap (the upper part), the shirt.
            const float e = std::hypot((px - hx) / rx, (py - hy) / ry);
            const float headDist = (e - 1) * std::min(rx, ry);
            const float head = Smooth(headDist);
            const float shirtDist =
                std::max({w * 0.28f - px, px - w * 0.72f, h * 0.7f - py, -1e9f});
            const float body = Smooth(shirtDist);
            const float strandsHere = strandCover[std::size_t(y) * std::size_t(w) + std::size_t(x)];
            const float hand = handCover(px, py);

            Color f{};
            float a = 0;
            auto over = [&](const Color& c, float cover) {
                for (int i = 0; i < 3; ++i)
                    f[std::size_t(i)] = c[std::size_t(i)] * cover + f[std::size_t(i)] * (1 - cover);
                a = cover + a * (1 - cover);
            };
            over(shirt, body);
            const float shade = 0.82f + 0.18f * std::cos((px - hx) / rx * 1.2f);
            Color lit{skin[0] * shade, skin[1] * shade, skin[2] * shade};
            if (py < hy - ry * 0.35f)
                lit = hair;
            over(lit, head);
            over(hair, strandsHere);
            over(skin, hand);
            if (a > 0) {
                for (float& v : f)
                    v /= a;
                pic.subject[std::size_t(y) * std::size_t(w) + std::size_t(x)] = f;
                // The screen's cast, strongest on the subject's rim.
                const float rim = std::exp(-std::max(0.f, -std::min(headDist, shirtDist)) / 6);
                const float spill = 0.04f + 0.16f * rim;
                f[std::size_t(pic.keyChannel)] += spill;
            }
            const float light = 1 + 0.07f * (px / w - 0.5f) - 0.04f * (py / h - 0.5f);
            for (int i = 0; i < 3; ++i) {
                const float bg = screenColor[std::size_t(i)] * light + noise(rng);
                const float v = a * f[std::size_t(i)] + (1 - a) * bg + noise(rng) * 0.5f;
                p[3 * x + i] = std::uint8_t(std::lround(std::clamp(v, 0.f, 1.f) * 255));
            }
            pic.matte[std::size_t(y) * std::size_t(w) + std::size_t(x)] = a;
        }
    }
    pic.screenPatch = QRect(int(w * 0.04), int(h * 0.05), int(w * 0.1), int(h * 0.1));
    pic.skinPatch = QRect(int(hx - rx * 0.3), int(hy), int(rx * 0.6), int(ry * 0.4));
    pic.shirtPatch = QRect(int(w * 0.4), int(h * 0.85), int(w * 0.2), int(h * 0.1));
    pic.hairPatch = QRect(int(hx - rx * 0.3), int(hy - ry * 0.75), int(rx * 0.6), int(ry * 0.2));
    pic.spillPatch = QRect(int(w * 0.285), int(h * 0.75), 3, int(h * 0.2));
    return pic;
}

// The colours of an area of the picture.
inline std::vector<Color> ColorsIn(const QImage& rgb, const QRect& area)
{
    std::vector<Color> out;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const std::uint8_t* p = rgb.constScanLine(y) + 3 * x;
            out.push_back({p[0] / 255.f, p[1] / 255.f, p[2] / 255.f});
        }
    return out;
}

struct Score
{
    double matteError = 0; // mean |alpha - true alpha| over the picture
    double edgeError = 0;  // the same over pixels the subject covers in part
    // The screen's cast on the subject, in levels averaged over it, before
    // and after keying: how far the key channel stands above the mean of the
    // other two where the subject's own colour does not (the visible tint).
    double spillIn = 0;
    double spillLeft = 0;
    // How much further it stands above them than in the subject's own
    // colour (a shift that no colour rule can tell from the subject's hue).
    double shiftIn = 0;
    double shiftLeft = 0;
};

// How well a keyed picture (colours and matte) matches the truth.
inline Score Judge(const Picture& pic, const QImage& keyed, const QImage& matte)
{
    Score s;
    std::int64_t n = 0, edges = 0, subject = 0;
    const int k = pic.keyChannel, o1 = (k + 1) % 3, o2 = (k + 2) % 3;
    auto lift = [&](float key, float a, float b) { return key - (a + b) / 2; };
    auto lifts = [&](const std::uint8_t* p, const Color& own) {
        const double seen = lift(p[k], p[o1], p[o2]);
        const double truth =
            255 * lift(own[std::size_t(k)], own[std::size_t(o1)], own[std::size_t(o2)]);
        return std::pair{std::max(0.0, seen - std::max(truth, 0.0)), std::max(0.0, seen - truth)};
    };
    for (int y = 0; y < pic.rgb.height(); ++y)
        for (int x = 0; x < pic.rgb.width(); ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(pic.rgb.width()) + std::size_t(x);
            const float truth = pic.matte[i];
            const double err = std::abs(matte.constScanLine(y)[x] / 255.0 - truth);
            s.matteError += err;
            ++n;
            if (truth > 0.02f && truth < 0.98f) {
                s.edgeError += err;
                ++edges;
            }
            if (truth >= 0.98f) {
                const auto in = lifts(pic.rgb.constScanLine(y) + 3 * x, pic.subject[i]);
                const auto out = lifts(keyed.constScanLine(y) + 3 * x, pic.subject[i]);
                s.spillIn += in.first;
                s.shiftIn += in.second;
                s.spillLeft += out.first;
                s.shiftLeft += out.second;
                ++subject;
            }
        }
    s.matteError /= double(n);
    s.edgeError /= double(std::max<std::int64_t>(edges, 1));
    s.spillIn /= double(std::max<std::int64_t>(subject, 1));
    s.spillLeft /= double(std::max<std::int64_t>(subject, 1));
    s.shiftIn /= double(std::max<std::int64_t>(subject, 1));
    s.shiftLeft /= double(std::max<std::int64_t>(subject, 1));
    return s;
}

} // namespace screen
