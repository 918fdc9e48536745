/*
 * Separates a subject from a background colour in RGB. A key is that background plus, for
 * directions around it, an inner radius that is transparent, an outer radius where the subject
 * starts and a spill gain. AutoCompute, ApplySample and FineTune edit these integers (thousandths,
 * or hundredths for gains) and bring the shells back into range with Normalize. KeyModel turns
 * them into opacity and colour for one colour; KeyPicture tabulates the model over the colour cube
 * and looks every pixel up. For defocus spill a second pass gives back the luminance the first one
 * took out, so it needs the first pass's finished colours and opacities.
 */
#include "keyer/ChromaKeyer.h"

#include "platform/sync/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace keyer {

namespace {

constexpr float Pi = std::numbers::pi_v<float>;
// The luminance weights of red, green and blue.
constexpr float LumaWeight[3] = {0.299f, 0.587f, 0.114f};
// The least distance kept between the two shells, in thousandths.
constexpr std::int32_t ShellGap = 20;

// The directions from the background colour are measured in a frame whose
// third axis is grey, so that elevation runs from lighter to darker and
// azimuth goes round the hues.
const float InvSqrt2 = 1 / std::sqrt(2.f);
// The axes (1,-1,0)/sqrt 2, (1,1,-2)/sqrt 6 and (1,1,1)/sqrt 3 are orthonormal, so the frame keeps
// distances, and the transpose in BinDirection undoes the projection in KeyModel::BinsOf. Change
// one only with the other.
const float InvSqrt6 = 1 / std::sqrt(6.f);
const float InvSqrt3 = 1 / std::sqrt(3.f);

float Luma(const Color& c)
{
    return LumaWeight[0] * c[0] + LumaWeight[1] * c[1] + LumaWeight[2] * c[2];
}

Color FromThousandths(const std::array<std::int32_t, 3>& v)
{
    return {v[0] / 1000.f, v[1] / 1000.f, v[2] / 1000.f};
}

Color FromColorRef(std::int32_t c)
{
    // Red sits in the lowest byte: 0x0000FF is pure red.
    return {float(c & 0xFF) / 255, float((c >> 8) & 0xFF) / 255, float((c >> 16) & 0xFF) / 255};
}

// The unit direction of a bin's centre, in RGB.
Color BinDirection(int bin)
{
    // Bins are numbered row by row, azimuth running fastest. The half added here for the centre is
    // the half that BinsOf subtracts; the two must agree, or radii are stored for one direction
    // and read for another.
    const float elevation = (float(bin / ShellAzimuths) + 0.5f) * Pi / ShellElevations;
    const float azimuth = (float(bin % ShellAzimuths) + 0.5f) * 2 * Pi / ShellAzimuths - Pi;
    const float x = std::sin(elevation) * std::cos(azimuth);
    const float y = std::sin(elevation) * std::sin(azimuth);
    const float z = std::cos(elevation);
    return {x * InvSqrt2 + y * InvSqrt6 + z * InvSqrt3, -x * InvSqrt2 + y * InvSqrt6 + z * InvSqrt3,
            -2 * y * InvSqrt6 + z * InvSqrt3};
}

// How far the colour cube reaches from b along a unit direction.
float DistanceToCubeEdge(const Color& b, const Color& u)
{
    // 10 is longer than the cube's diagonal (about 1.73), so the first usable axis replaces it. A
    // unit direction has at least one component of 0.57 or more; those near zero are skipped
    // because they never reach a face and would divide by almost nothing.
    float t = 10;
    for (int i = 0; i < 3; ++i) {
        if (u[std::size_t(i)] > 1e-6f)
            t = std::min(t, (1 - b[std::size_t(i)]) / u[std::size_t(i)]);
        else if (u[std::size_t(i)] < -1e-6f)
            t = std::min(t, -b[std::size_t(i)] / u[std::size_t(i)]);
    }
    return t;
}

float Clamp01(float v)
{
    return std::clamp(v, 0.f, 1.f);
}

std::int32_t ToThousandths(float v, std::int32_t high)
{
    // Rounds to the nearest thousandth, 0.25 giving 250; negative values become 0.
    return std::clamp(std::int32_t(std::lround(v * 1000)), std::int32_t(0), high);
}

// Keeps the shells apart and within bounds.
void Normalize(KeySettings& s)
{
    for (std::size_t i = 0; i < std::size_t(ShellBins); ++i) {
        // The order matters: inner is capped first, which leaves room for the gap, so the lower
        // bound given to the next clamp cannot exceed RadiusMax. When the shells cross it is the
        // outer one that moves: inner 300 and outer 290 become 300 and 320.
        s.inner[i] = std::clamp(s.inner[i], 0, RadiusMax - ShellGap);
        s.outer[i] = std::clamp(s.outer[i], s.inner[i] + ShellGap, RadiusMax);
        s.spill[i] = std::clamp(s.spill[i], 0, SpillGainMax);
    }
}

// Shells for a background colour with an even inner radius and the outer
// shell at a part of the way to the cube's edge.
void SetBackground(KeySettings& s, const Color& b, float inner)
{
    s.hasBackground = true;
    for (int i = 0; i < 3; ++i)
        s.background[std::size_t(i)] = ToThousandths(b[std::size_t(i)], 1000);
    // Read back from the rounded thousandths, so that the radii are measured from the same colour
    // that KeyModel will use.
    const Color bb = FromThousandths(s.background);
    for (int bin = 0; bin < ShellBins; ++bin) {
        s.inner[std::size_t(bin)] = ToThousandths(inner, RadiusMax);
        const float edge = DistanceToCubeEdge(bb, BinDirection(bin));
        // The outer shell stays at least 0.1 beyond the inner one even where the cube ends close
        // by. With inner 0.05, an edge at 1.0 gives 600 and an edge at 0.1 gives 150.
        s.outer[std::size_t(bin)] = ToThousandths(std::max(inner + 0.1f, 0.6f * edge), RadiusMax);
    }
    s.spill.fill(SpillGainDefault);
    Normalize(s);
}

Color Mean(const std::vector<Color>& colors)
{
    double sum[3] = {};
    for (const Color& c : colors)
        for (int i = 0; i < 3; ++i)
            sum[i] += c[std::size_t(i)];
    // An empty list gives black instead of a division by zero.
    const double n = double(std::max<std::size_t>(colors.size(), 1));
    return {float(sum[0] / n), float(sum[1] / n), float(sum[2] / n)};
}

float Distance(const Color& a, const Color& b)
{
    const float d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
    return std::sqrt(d0 * d0 + d1 * d1 + d2 * d2);
}

// A table of the key over the colour cube, read with trilinear
// interpolation: keying a pixel costs a few multiplications whatever the
// shells look like. Each node holds opacity and colour; the luminance that
// defocus replacement gives back later has a table of its own.
class KeyTable
{
public:
    // 65 nodes make 64 intervals, each about four steps of an 8-bit channel. The table has 274,625
    // nodes of 16 bytes, about 4.4 MB, and detail of the key finer than an interval is smoothed by
    // the interpolation.
    static constexpr int Nodes = 65;

    KeyTable(const KeyModel& model, bool withLost, int threads)
        : m_Values(std::size_t(Nodes) * Nodes * Nodes), m_Lost(withLost ? m_Values.size() : 0)
    {
        // The work is split by red index. Ranges that do not overlap write different elements, so
        // the vectors need no lock.
        threading::ParallelRows(
            Nodes,
            [&](int r0, int r1) {
                for (int r = r0; r < r1; ++r)
                    for (int g = 0; g < Nodes; ++g)
                        for (int b = 0; b < Nodes; ++b) {
                            const Color c{float(r) / (Nodes - 1), float(g) / (Nodes - 1),
                                          float(b) / (Nodes - 1)};
                            // With withLost the model reports the removed luminance instead of
                            // adding it back, so the colours stored here are still without it.
                            const Keyed k = model.Evaluate(c, withLost);
                            const std::size_t i = Index(r, g, b);
                            m_Values[i] = {k.alpha, k.color[0], k.color[1], k.color[2]};
                            if (withLost)
                                m_Lost[i] = k.lost;
                        }
            },
            threads);
    }

    // Opacity and colour (0..1) for an 8-bit colour; the lost luminance too
    // when the table has it.
    void Lookup(const std::uint8_t* p, float* out, float* lost) const
    {
        constexpr float scale = float(Nodes - 1) / 255;
        const float fr = p[0] * scale, fg = p[1] * scale, fb = p[2] * scale;
        // A channel of 255 falls on the last node, 64. Capping the cell at 63 turns that into a
        // fraction of 1, so the upper neighbour is still inside the table.
        const int ir = std::min(int(fr), Nodes - 2), ig = std::min(int(fg), Nodes - 2),
                  ib = std::min(int(fb), Nodes - 2);
        const float tr = fr - float(ir), tg = fg - float(ig), tb = fb - float(ib);
        const std::size_t i = Index(ir, ig, ib);
        constexpr std::size_t sb = 1, sg = Nodes, sr = std::size_t(Nodes) * Nodes;
        // Corners are numbered with red as the high bit, green next and blue lowest; the offsets
        // in at follow the same order. The eight weights add up to 1.
        const float w[8] = {(1 - tr) * (1 - tg) * (1 - tb),
                            (1 - tr) * (1 - tg) * tb,
                            (1 - tr) * tg * (1 - tb),
                            (1 - tr) * tg * tb,
                            tr * (1 - tg) * (1 - tb),
                            tr * (1 - tg) * tb,
                            tr * tg * (1 - tb),
                            tr * tg * tb};
        const std::size_t at[8] = {i,      i + sb,      i + sg,      i + sg + sb,
                                   i + sr, i + sr + sb, i + sr + sg, i + sr + sg + sb};
        float acc[4] = {0, 0, 0, 0};
        for (int k = 0; k < 8; ++k)
            for (int c = 0; c < 4; ++c)
                acc[c] += w[k] * m_Values[at[k]].v[c];
        for (int c = 0; c < 4; ++c)
            out[c] = acc[c];
        // A caller may pass lost only for a table built with withLost; otherwise m_Lost is empty
        // and has nothing to index.
        if (lost) {
            float l = 0;
            for (int k = 0; k < 8; ++k)
                l += w[k] * m_Lost[at[k]];
            *lost = l;
        }
    }

private:
    struct alignas(16) Node
    {
        // Opacity first, then red, green and blue: the order in which KeyPicture reads the result
        // of Lookup.
        float v[4];
    };
    static std::size_t Index(int r, int g, int b)
    {
        // Blue runs fastest, then green, then red. The strides sb, sg and sr in Lookup rely on
        // this layout.
        return (std::size_t(r) * Nodes + std::size_t(g)) * Nodes + std::size_t(b);
    }
    // Must stay declared before m_Lost, whose initialiser reads this vector's size: members are
    // initialised in order of declaration.
    std::vector<Node> m_Values;
    std::vector<float> m_Lost;
};

std::uint8_t ToByte(float v)
{
    // The clamp keeps the value from going negative, so adding a half and truncating rounds to
    // nearest: 0.5 becomes 128.
    return std::uint8_t(int(Clamp01(v) * 255 + 0.5f));
}

// The defocused foreground: the keyed colours averaged, weighted by their
// opacity, over cells of the picture and blurred across them; read back with
// bilinear interpolation.
class Defocus
{
public:
    Defocus(const QImage& rgb, const QImage& alpha)
    {
        // A cell is 1/48 of the shorter side, but at least 4 pixels. The grid is rounded up so
        // that the last pixels have a cell too: 1920 by 1080 gives cells of 22 pixels in a grid of
        // 88 by 50.
        m_Cell = std::max(4, std::min(rgb.width(), rgb.height()) / 48);
        m_W = (rgb.width() + m_Cell - 1) / m_Cell;
        m_H = (rgb.height() + m_Cell - 1) / m_Cell;
        m_Sum.assign(std::size_t(m_W) * std::size_t(m_H) * 4, 0);
        for (int y = 0; y < rgb.height(); ++y) {
            const std::uint8_t* p = rgb.constScanLine(y);
            const std::uint8_t* a = alpha.constScanLine(y);
            for (int x = 0; x < rgb.width(); ++x, p += 3) {
                float* s =
                    &m_Sum[(std::size_t(y / m_Cell) * std::size_t(m_W) + std::size_t(x / m_Cell)) *
                           4];
                // Colours are summed already multiplied by opacity, with the opacity itself as
                // fourth sum. The division waits until At, after the blur, so transparent pixels
                // and empty cells add no colour of their own and do not darken the average.
                const float w = a[x] / 255.f;
                s[0] += w * p[0];
                s[1] += w * p[1];
                s[2] += w * p[2];
                s[3] += w;
            }
        }
        // Each pass reaches one cell further, so three passes carry the subject's colour up to
        // three cells out, with a falloff smoother than one wide box would give.
        for (int pass = 0; pass < 3; ++pass)
            Blur();
    }

    // The defocused colour (0..1) around a pixel; false where no foreground is
    // near.
    bool At(int x, int y, Color& c) const
    {
        // Converts the pixel's centre to a scale on which cell centres are whole numbers. With
        // cells of 4, pixel 5 lies at 5.5 / 4 - 0.5 = 0.875, mostly in cell 1; pixel 0 would be at
        // -0.375 and is held at 0.
        const float fx = std::clamp((x + 0.5f) / m_Cell - 0.5f, 0.f, float(m_W - 1));
        const float fy = std::clamp((y + 0.5f) / m_Cell - 0.5f, 0.f, float(m_H - 1));
        const int x0 = int(fx), y0 = int(fy);
        const int x1 = std::min(x0 + 1, m_W - 1), y1 = std::min(y0 + 1, m_H - 1);
        const float tx = fx - x0, ty = fy - y0;
        float v[4];
        for (int i = 0; i < 4; ++i) {
            const float a = Cell(x0, y0)[i] + (Cell(x1, y0)[i] - Cell(x0, y0)[i]) * tx;
            const float b = Cell(x0, y1)[i] + (Cell(x1, y1)[i] - Cell(x0, y1)[i]) * tx;
            v[i] = a + (b - a) * ty;
        }
        // v[3] is the opacity gathered around the pixel. Near zero the quotients below would be
        // noise or a division by zero, so c is left as the caller set it.
        if (v[3] < 1e-3f)
            return false;
        c = {v[0] / v[3] / 255, v[1] / v[3] / 255, v[2] / v[3] / 255};
        return true;
    }

private:
    const float* Cell(int x, int y) const
    {
        return &m_Sum[(std::size_t(y) * std::size_t(m_W) + std::size_t(x)) * 4];
    }
    void Blur()
    {
        // Written to a separate buffer because later cells still need their neighbours' old
        // values. Cells beyond the border repeat the border cell, and the weight is blurred
        // exactly like the colours, which keeps their quotient a weighted mean.
        std::vector<float> out(m_Sum.size(), 0);
        for (int y = 0; y < m_H; ++y)
            for (int x = 0; x < m_W; ++x)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int xx = std::clamp(x + dx, 0, m_W - 1);
                        const int yy = std::clamp(y + dy, 0, m_H - 1);
                        for (int i = 0; i < 4; ++i)
                            out[(std::size_t(y) * std::size_t(m_W) + std::size_t(x)) * 4 +
                                std::size_t(i)] += Cell(xx, yy)[i] / 9;
                    }
        m_Sum = std::move(out);
    }

    int m_Cell = 4, m_W = 1, m_H = 1;
    std::vector<float> m_Sum;
};

// The colours of a picture to compute a key from: at most about 2^18 of them,
// taken on an even grid.
std::vector<Color> SampleColors(const QImage& rgb)
{
    const std::int64_t pixels = std::int64_t(rgb.width()) * rgb.height();
    // The step is the square root of how many times the picture exceeds 2^18 pixels, rounded up:
    // 6000 by 4000 is 91.6 times as many, so every 10th pixel of every 10th row is taken, 240,000
    // in all.
    const int step = std::max(1, int(std::ceil(std::sqrt(double(pixels) / (1 << 18)))));
    std::vector<Color> out;
    out.reserve(std::size_t(pixels / (std::int64_t(step) * step) + rgb.width() + rgb.height()));
    for (int y = step / 2; y < rgb.height(); y += step) {
        const std::uint8_t* p = rgb.constScanLine(y);
        for (int x = step / 2; x < rgb.width(); x += step)
            out.push_back({p[3 * x] / 255.f, p[3 * x + 1] / 255.f, p[3 * x + 2] / 255.f});
    }
    return out;
}

// The background colour: the densest colour among the saturated ones,
// refined by moving to the mean of the colours near it.
Color FindBackground(const std::vector<Color>& colors)
{
    constexpr int Cells = 16;
    std::vector<std::int32_t> histogram(Cells * Cells * Cells, 0);
    auto cellOf = [](const Color& c) {
        // A channel of exactly 1 would fall into cell 16, so it is put into the last cell, 15.
        auto q = [](float v) { return std::min(Cells - 1, int(v * Cells)); };
        return (q(c[0]) * Cells + q(c[1])) * Cells + q(c[2]);
    };
    // If at least one colour has 0.15 between its largest and smallest channel, greys are left out
    // of the count, so a large white or dark area cannot outvote a coloured screen. In a picture
    // with no such colour, everything counts.
    bool saturated = false;
    for (const Color& c : colors)
        if (*std::max_element(c.begin(), c.end()) - *std::min_element(c.begin(), c.end()) >= 0.15f)
            saturated = true;
    for (const Color& c : colors)
        if (!saturated ||
            *std::max_element(c.begin(), c.end()) - *std::min_element(c.begin(), c.end()) >= 0.15f)
            ++histogram[std::size_t(cellOf(c))];
    const int best = int(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
    // Undoes cellOf and takes the cell's centre. Index 195 is red 0, green 12, blue 3, which gives
    // about (0.03, 0.78, 0.22).
    Color b{(float(best / (Cells * Cells)) + 0.5f) / Cells,
            (float(best / Cells % Cells) + 0.5f) / Cells, (float(best % Cells) + 0.5f) / Cells};
    // The first radius is wide enough to cover the whole winning cell, whose corners lie 0.054
    // from its centre; the smaller ones then shed mixed and unrelated colours. Greys take part
    // here again, since only the distance counts.
    for (float radius : {0.15f, 0.1f, 0.07f, 0.07f}) {
        std::vector<Color> near;
        for (const Color& c : colors)
            if (Distance(c, b) < radius)
                near.push_back(c);
        if (near.empty())
            break;
        b = Mean(near);
    }
    return b;
}

// Taken by value because nth_element reorders the list. An even count gives the upper of the two
// middle values, and an empty list gives 0.
float Median(std::vector<float> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

} // namespace

// --- the model -----------------------------------------------------------

KeyModel::KeyModel(const KeySettings& settings) : m_Settings(settings)
{
    m_Background = FromThousandths(settings.background);
    // The key channel is the background's largest; on a tie the first of red, green and blue wins.
    m_Key = int(std::max_element(m_Background.begin(), m_Background.end()) - m_Background.begin());
    if (settings.spillMode == SpillSolid && settings.spillColor >= 0) {
        // The replacement is scaled to a luminance of 1, so that adding lost times it gives back
        // just the luminance removed. Pure red has 0.299 and becomes (3.34, 0, 0). Colours too
        // dark to scale fall back to white.
        m_Replace = FromColorRef(settings.spillColor);
        const float luma = Luma(m_Replace);
        if (luma < 0.02f)
            m_Replace = {1, 1, 1};
        else
            for (float& v : m_Replace)
                v /= luma;
    } else if (settings.spillMode == SpillSolid) {
        // Solid mode without a colour (a negative value) adds nothing back: the removed luminance
        // stays lost.
        m_Replace = {0, 0, 0};
    } else {
        m_Replace = {1, 1, 1};
    }
}

bool KeyModel::BinsOf(const Color& c, float& distance, Bins& bins) const
{
    const float d0 = c[0] - m_Background[0], d1 = c[1] - m_Background[1],
                d2 = c[2] - m_Background[2];
    distance = std::sqrt(d0 * d0 + d1 * d1 + d2 * d2);
    // The background colour itself has no direction. The bins stay unfilled, so callers must check
    // the result: Evaluate makes the colour transparent and the editing functions skip it.
    if (distance < 1e-6f)
        return false;
    const float x = (d0 - d1) * InvSqrt2;
    const float y = (d0 + d1 - 2 * d2) * InvSqrt6;
    const float z = (d0 + d1 + d2) * InvSqrt3;
    const float elevation = std::acos(std::clamp(z / distance, -1.f, 1.f));
    const float azimuth = std::atan2(y, x);
    // Shifted by half a bin so that whole numbers are bin centres; the fraction then tells how far
    // the colour lies towards the next centre.
    const float ev = elevation / Pi * ShellElevations - 0.5f;
    const float av = (azimuth + Pi) / (2 * Pi) * ShellAzimuths - 0.5f;
    const float e0f = std::floor(ev), a0f = std::floor(av);
    const float te = ev - e0f, ta = av - a0f;
    // Elevation stops at the poles: beyond the last centre both rows are the same one, and its two
    // weights together still count in full.
    const int e0 = std::clamp(int(e0f), 0, ShellElevations - 1);
    const int e1 = std::clamp(int(e0f) + 1, 0, ShellElevations - 1);
    // Azimuth goes round, so -1 must become the last bin. The remainder of a negative number is
    // negative in C++, hence the added ShellAzimuths and the second remainder.
    const int a0 = ((int(a0f) % ShellAzimuths) + ShellAzimuths) % ShellAzimuths;
    const int a1 = (a0 + 1) % ShellAzimuths;
    bins.index[0] = e0 * ShellAzimuths + a0;
    bins.index[1] = e0 * ShellAzimuths + a1;
    bins.index[2] = e1 * ShellAzimuths + a0;
    bins.index[3] = e1 * ShellAzimuths + a1;
    bins.weight[0] = (1 - te) * (1 - ta);
    bins.weight[1] = (1 - te) * ta;
    bins.weight[2] = te * (1 - ta);
    bins.weight[3] = te * ta;
    return true;
}

float KeyModel::Interpolate(const std::array<std::int32_t, ShellBins>& values,
                            const Bins& bins) const
{
    float v = 0;
    for (int i = 0; i < 4; ++i)
        v += bins.weight[i] * float(values[std::size_t(bins.index[i])]);
    return v;
}

Keyed KeyModel::Evaluate(const Color& c, bool keepLost) const
{
    Keyed k;
    k.color = c;
    if (!Active())
        return k;
    float r = 0;
    Bins bins{};
    if (!BinsOf(c, r, bins)) {
        k.alpha = 0;
        return k;
    }
    const float inner = Interpolate(m_Settings.inner, bins) / 1000;
    // Keeps the divisor below above zero even for settings that were never normalized.
    const float outer = std::max(Interpolate(m_Settings.outer, bins) / 1000, inner + 1e-3f);
    const float gain = Interpolate(m_Settings.spill, bins) / 100;
    const Color& b = m_Background;
    const int o1 = (m_Key + 1) % 3, o2 = (m_Key + 2) % 3;

    switch (m_Settings.algorithm) {
    case AlgorithmDifference: {
        // Screen is the lead of the key channel over the other two in the background, and excess
        // is the same lead in the colour. Background (0.1, 0.8, 0.2) has 0.6; colour (0.4, 0.5,
        // 0.2) has 0.1, so its opacity is 1 - 0.1 / 0.6 = 0.83. A nearly grey background has no
        // usable lead and falls back to the ramp between the shells.
        const float screen =
            b[std::size_t(m_Key)] - std::max(b[std::size_t(o1)], b[std::size_t(o2)]);
        const float excess =
            c[std::size_t(m_Key)] - std::max(c[std::size_t(o1)], c[std::size_t(o2)]);
        k.alpha = r <= inner       ? 0
                  : screen > 0.02f ? Clamp01(1 - excess / screen)
                                   : Clamp01((r - inner) / (outer - inner));
        // Solves c = alpha * f + (1 - alpha) * b for the foreground f. At 0.05 or less the
        // division would multiply noise twentyfold or more, so such a colour stays as it is.
        if (k.alpha > 0.05f)
            for (int i = 0; i < 3; ++i)
                k.color[std::size_t(i)] =
                    Clamp01(b[std::size_t(i)] + (c[std::size_t(i)] - b[std::size_t(i)]) / k.alpha);
        break;
    }
    case AlgorithmShellsFast:
        // Same opacity as the default case, but the colour keeps its share of background; only the
        // spill step below changes it.
        k.alpha = Clamp01((r - inner) / (outer - inner));
        break;
    default: {
        // With inner 0.2, outer 0.6 and a distance of 0.3 the opacity is 0.25, and the colour
        // moves out to twice its distance from the background. Past the outer shell the scale is 1
        // and the colour stays as it is.
        k.alpha = Clamp01((r - inner) / (outer - inner));
        // The foreground colour is where the ray meets the outer shell.
        const float scale = std::max(r, outer) / r;
        for (int i = 0; i < 3; ++i)
            k.color[std::size_t(i)] =
                Clamp01(b[std::size_t(i)] + (c[std::size_t(i)] - b[std::size_t(i)]) * scale);
        break;
    }
    }

    // Spill: the key channel is held down to the larger of the other two
    // (gain up to 1), or further towards their mean (gain 1 to 2).
    Color& f = k.color;
    const float high = std::max(f[std::size_t(o1)], f[std::size_t(o2)]);
    const float mean = (f[std::size_t(o1)] + f[std::size_t(o2)]) / 2;
    // For (0.4, 0.7, 0.2) with green as key, a gain of 0.5 removes half of the 0.3 above red and
    // leaves 0.55. A gain of 1.5 lowers the limit to 0.35, halfway from 0.4 to the mean of 0.3,
    // and removes everything above it.
    const float limit = gain <= 1 ? high : high + (mean - high) * (gain - 1);
    const float excess = std::max(0.f, f[std::size_t(m_Key)] - limit);
    const float removed = std::min(gain, 1.f) * excess;
    f[std::size_t(m_Key)] -= removed;
    const float lost = removed * LumaWeight[m_Key];
    // Only KeyPicture's second pass knows the surrounding colours, so in that case the amount is
    // handed on instead of being put back here.
    if (m_Settings.spillMode == SpillDefocus && keepLost) {
        k.lost = lost;
    } else {
        for (int i = 0; i < 3; ++i)
            f[std::size_t(i)] = Clamp01(f[std::size_t(i)] + lost * m_Replace[std::size_t(i)]);
    }
    return k;
}

// --- keying pictures -----------------------------------------------------

void KeyPicture(const KeySettings& settings, QImage& rgb, QImage& alpha, int threads)
{
    if (rgb.format() != QImage::Format_RGB888)
        rgb = rgb.convertToFormat(QImage::Format_RGB888);
    const int w = rgb.width(), h = rgb.height();
    alpha = QImage(w, h, QImage::Format_Grayscale8);
    // QImage reports a failed allocation as a null image, so this check must come before the first
    // scanLine. A null input picture ends here as well.
    if (rgb.isNull() || alpha.isNull())
        ThrowKeyerError(E_OUTOFMEMORY, "No memory for the keyed picture");
    // Without a background there is nothing to key: the picture is fully opaque and its colours
    // stay unchanged.
    if (!settings.hasBackground) {
        alpha.fill(255);
        return;
    }
    const KeyModel model(settings);
    const bool defocus = settings.spillMode == SpillDefocus;
    const KeyTable table(model, defocus, threads);
    std::vector<std::uint8_t> lost(defocus ? std::size_t(w) * std::size_t(h) : 0);
    threading::ParallelRows(
        h,
        [&](int y0, int y1) {
            float v[4];
            float l = 0;
            for (int y = y0; y < y1; ++y) {
                std::uint8_t* p = rgb.scanLine(y);
                std::uint8_t* a = alpha.scanLine(y);
                std::uint8_t* lostRow = defocus ? &lost[std::size_t(y) * std::size_t(w)] : nullptr;
                for (int x = 0; x < w; ++x, p += 3) {
                    // Lookup has read all three channels before the lines below overwrite them, so
                    // the picture can be keyed in place.
                    table.Lookup(p, v, lostRow ? &l : nullptr);
                    a[x] = ToByte(v[0]);
                    p[0] = ToByte(v[1]);
                    p[1] = ToByte(v[2]);
                    p[2] = ToByte(v[3]);
                    if (lostRow)
                        lostRow[x] = ToByte(l);
                }
            }
        },
        threads);
    if (!defocus)
        return;
    // The lost luminance comes back in the colour of the subject around it.
    const Defocus around(rgb, alpha);
    // Defocus has gathered its own grid from the keyed colours and opacities by now, so the pixels
    // changed in this pass do not feed back into the colours that later pixels receive.
    threading::ParallelRows(
        h,
        [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                std::uint8_t* p = rgb.scanLine(y);
                for (int x = 0; x < w; ++x, p += 3) {
                    const float l = lost[std::size_t(y) * std::size_t(w) + std::size_t(x)] / 255.f;
                    if (l <= 0)
                        continue;
                    // White stays in place when At finds no subject nearby, and the luminance then
                    // returns as neutral grey.
                    Color d{1, 1, 1};
                    if (around.At(x, y, d)) {
                        const float luma = Luma(d);
                        d = luma < 0.02f ? Color{1, 1, 1}
                                         : Color{d[0] / luma, d[1] / luma, d[2] / luma};
                    }
                    for (int i = 0; i < 3; ++i)
                        p[i] = ToByte(p[i] / 255.f + l * d[std::size_t(i)]);
                }
            }
        },
        threads);
}

// --- computing and changing keys -----------------------------------------

void AutoCompute(KeySettings& s, const QImage& rgb, float bgFactor, float fgFactor)
{
    QImage pixels =
        rgb.format() == QImage::Format_RGB888 ? rgb : rgb.convertToFormat(QImage::Format_RGB888);
    if (pixels.isNull())
        ThrowKeyerError(E_INVALIDARG, "The picture to compute a key from is empty");
    const std::vector<Color> colors = SampleColors(pixels);
    const Color b = FindBackground(colors);

    // The inner shell holds the background's noise and unevenness: a few
    // times the typical distance of the colours that cluster round it.
    std::vector<float> distance(colors.size());
    for (std::size_t i = 0; i < colors.size(); ++i)
        distance[i] = Distance(colors[i], b);
    // Narrows in on the background's noise: each round takes the median distance of the colours
    // within four times the last estimate, at most 0.3. The floor of 0.004 is about one 8-bit
    // step, so a perfectly even background does not shrink the search to nothing. A typical
    // distance of 0.01 gives an inner radius of 0.028.
    float typical = 0.05f;
    for (int round = 0; round < 4; ++round) {
        std::vector<float> near;
        for (float d : distance)
            if (d < std::min(0.3f, 4 * typical))
                near.push_back(d);
        if (near.empty())
            break;
        typical = std::max(Median(std::move(near)), 0.004f);
    }
    const float inner = std::max(0.02f, 2.8f * typical);

    // The algorithm, the spill choice and the history of operations survive; everything else
    // returns to its default before the new shells are set.
    const std::int32_t algorithm = s.algorithm, spillMode = s.spillMode, spillColor = s.spillColor;
    const std::int64_t count = s.operationCount;
    std::vector<std::int32_t> operations = s.operations;
    s = KeySettings();
    s.algorithm = algorithm;
    s.spillMode = spillMode;
    s.spillColor = spillColor;
    s.operationCount = count;
    s.operations = std::move(operations);
    SetBackground(s, b, inner);

    // The outer shell, per direction, at the nearest cluster of foreground
    // colours: mixed edge pixels lie on the way to it and are fewer than the
    // subject's own.
    const KeyModel model(s);
    constexpr int Cells = 72;
    // 72 cells of 0.025 reach 1.8, just beyond the cube's diagonal of 1.73, so every possible
    // distance has a cell.
    constexpr float CellSize = 1.8f / Cells;
    std::vector<std::array<float, Cells>> histogram(ShellBins);
    for (auto& h : histogram)
        h.fill(0);
    std::vector<float> totals(ShellBins, 0);
    for (std::size_t i = 0; i < colors.size(); ++i) {
        // Colours this close are taken for background and its noise and would otherwise form the
        // nearest peak.
        if (distance[i] < 2 * inner)
            continue;
        float r = 0;
        KeyModel::Bins bins{};
        if (!model.BinsOf(colors[i], r, bins))
            continue;
        const int cell = std::min(Cells - 1, int(r / CellSize));
        // Each colour is shared among its four bins by the same weights that Evaluate reads them
        // with.
        for (int k = 0; k < 4; ++k) {
            histogram[std::size_t(bins.index[k])][std::size_t(cell)] += bins.weight[k];
            totals[std::size_t(bins.index[k])] += bins.weight[k];
        }
    }
    // Directions with too few colours keep the radius from SetBackground. For 240,000 samples a
    // bin needs a weight of 120; below 40,000 samples the floor of 20 applies.
    const float enough = std::max(20.f, 0.0005f * float(colors.size()));
    for (int bin = 0; bin < ShellBins; ++bin) {
        if (totals[std::size_t(bin)] < enough)
            continue;
        std::array<float, Cells> h{};
        const auto& raw = histogram[std::size_t(bin)];
        for (int c = 0; c < Cells; ++c)
            h[std::size_t(c)] = (2 * raw[std::size_t(c)] + raw[std::size_t(std::max(c - 1, 0))] +
                                 raw[std::size_t(std::min(c + 1, Cells - 1))]) /
                                4;
        // The nearest peak that stands well above the plateau of mixed
        // pixels before it, else the highest.
        const int top = int(std::max_element(h.begin(), h.end()) - h.begin());
        int peak = top;
        float below = 0;
        for (int c = 0; c < top; ++c) {
            const float v = h[std::size_t(c)];
            // A cell qualifies with at least half the highest count, no larger neighbour, and
            // twice the average of the cells before it. In 2, 2, 2, 10, 6, 12 the 10 is chosen: it
            // passes 6, both neighbours, and twice the average of 2. The highest cell, 12, is used
            // only if no earlier one qualifies.
            if (v >= 0.5f * h[std::size_t(top)] && v >= h[std::size_t(c + 1)] &&
                (c == 0 || v >= h[std::size_t(c - 1)]) && v >= 2 * below / std::max(c, 1)) {
                peak = c;
                break;
            }
            below += v;
        }
        int start = peak;
        // Walks down the near flank so that the whole cluster becomes opaque, not just its far
        // half. For a peak of 10 in cell 20 with 7, 5 and 3 before it, the walk stops at cell 18
        // and the radius is 0.45.
        while (start > 0 && h[std::size_t(start - 1)] >= 0.4f * h[std::size_t(peak)] &&
               h[std::size_t(start - 1)] <= h[std::size_t(start)])
            --start;
        s.outer[std::size_t(bin)] = ToThousandths(float(start) * CellSize, RadiusMax);
    }
    // The factors are held to -0.5..0.5. The background factor scales the inner radius by 0 to 2;
    // a positive foreground factor pulls the outer shell in, down to half, and makes more of the
    // picture opaque. The shells can cross here, so Normalize has to follow.
    const float bgScale = 1 + 2 * std::clamp(bgFactor, -0.5f, 0.5f);
    const float fgScale = 1 - std::clamp(fgFactor, -0.5f, 0.5f);
    for (int bin = 0; bin < ShellBins; ++bin) {
        s.inner[std::size_t(bin)] = std::int32_t(std::lround(s.inner[std::size_t(bin)] * bgScale));
        s.outer[std::size_t(bin)] = std::int32_t(std::lround(s.outer[std::size_t(bin)] * fgScale));
    }
    Normalize(s);
    s.Remember(OpAutoCompute);
}

void ApplySample(KeySettings& s, Operation op, const std::vector<Color>& colors)
{
    if (colors.empty())
        ThrowKeyerError(E_INVALIDARG, "The sample holds no colour");
    // Cleaning the background before there is one acts as choosing it.
    if (op == OpSelectBackground || (op == OpCleanBackground && !s.hasBackground)) {
        const Color b = Mean(colors);
        float spread = 0;
        for (const Color& c : colors)
            spread = std::max(spread, Distance(c, b));
        // The margin of 1.3 puts all sampled colours inside the inner shell: a largest distance of
        // 0.1 from their mean gives a radius of 130.
        SetBackground(s, b, std::max(0.03f, 1.3f * spread));
        s.Remember(op);
        return;
    }
    s.Remember(op);
    if (!s.hasBackground)
        return;
    // BinsOf depends on the background alone, which the loop does not touch, so the model stays
    // valid while the radii change.
    const KeyModel model(s);
    // The stepwise operations read this copy, so a bin moves one step however many sampled colours
    // fall on it: an outer radius of 500 becomes 450 once, not again for each colour.
    const KeySettings before = s;
    for (const Color& c : colors) {
        float r = 0;
        KeyModel::Bins bins{};
        if (!model.BinsOf(c, r, bins))
            continue;
        const std::int32_t rr = std::int32_t(std::lround(r * 1000));
        for (int k = 0; k < 4; ++k) {
            // The weight only decides whether a bin is touched; those that are touched take the
            // full change.
            if (bins.weight[k] <= 0)
                continue;
            const std::size_t i = std::size_t(bins.index[k]);
            std::int32_t& inner = s.inner[i];
            std::int32_t& outer = s.outer[i];
            std::int32_t& spill = s.spill[i];
            switch (op) {
            case OpCleanBackground:
                // Goes just past the sample so that it becomes transparent: a distance of 200
                // moves the inner shell to 211. The outer shell is pushed ahead when it is in the
                // way.
                inner = std::max(inner, rr * 105 / 100 + 1);
                outer = std::max(outer, inner + ShellGap);
                break;
            case OpCleanForeground:
                // The outer shell ends short of the sample, 450 for a distance of 500, which makes
                // it opaque; the inner shell gives way to keep the gap.
                outer = std::min(outer, rr * 9 / 10);
                inner = std::min(inner, outer - ShellGap);
                break;
            case OpMatteSponge:
                outer = std::min(outer, rr);
                inner = std::min(inner, outer - ShellGap);
                break;
            case OpSpillSponge:
                spill = std::max(spill, 300);
                break;
            case OpMakeForegroundTransparent:
                // Puts the sample between the shells: a distance of 300 with shells at 150 and 600
                // has an opacity of one third.
                inner = std::min(inner, rr / 2);
                outer = std::max(outer, 2 * rr);
                break;
            case OpRestoreDetail:
                inner = std::min(inner, rr * 4 / 5);
                break;
            case OpSpillMore:
                spill = before.spill[i] - 10;
                break;
            case OpSpillLess:
                spill = before.spill[i] + 10;
                break;
            case OpMatteMore:
                outer = before.outer[i] * 9 / 10;
                inner = std::min(inner, outer - ShellGap);
                break;
            case OpMatteLess:
                outer = before.outer[i] * 11 / 10;
                break;
            case OpDetailMore:
                inner = before.inner[i] * 9 / 10;
                break;
            case OpDetailLess:
                // The extra 1 lets small radii grow too: 5 * 11 / 10 is still 5 in whole numbers.
                inner = before.inner[i] * 11 / 10 + 1;
                outer = std::max(outer, inner + ShellGap);
                break;
            default:
                ThrowKeyerError(E_INVALIDARG, "Not a sampling operation: " + std::to_string(op));
            }
        }
    }
    // Repairs what single steps leave out of range. Cleaning the foreground at a distance of 10
    // gives outer 9 and inner -11, which end as 20 and 0.
    Normalize(s);
}

Keyed FineTune(KeySettings& s, const Color& color, float l, float m, float detail)
{
    // Written as a negated range check so that NaN, which fails every comparison, is refused as
    // well.
    for (float v : {l, m, detail})
        if (!(v >= -1 && v <= 1))
            ThrowKeyerError(E_INVALIDARG, "The fine tuning values are -1 to 1");
    if (s.hasBackground && (l != 0 || m != 0 || detail != 0)) {
        const KeyModel model(s);
        float r = 0;
        KeyModel::Bins bins{};
        if (model.BinsOf(color, r, bins)) {
            for (int k = 0; k < 4; ++k) {
                if (bins.weight[k] <= 0)
                    continue;
                const std::size_t i = std::size_t(bins.index[k]);
                // At full deflection l moves the gain by 50 hundredths, m scales the outer radius
                // by 0.5 to 1.5, and a positive detail shrinks the inner radius, down to half.
                s.spill[i] = std::int32_t(std::lround(float(s.spill[i]) + 50 * l));
                s.outer[i] = std::int32_t(std::lround(float(s.outer[i]) * (1 + 0.5f * m)));
                s.inner[i] = std::int32_t(std::lround(float(s.inner[i]) * (1 - 0.5f * detail)));
            }
            Normalize(s);
        }
        s.Remember(OpFineTune);
    }
    // Evaluated with a new model, so the result shows the colour under the tuned settings. With
    // all three values at zero nothing is changed or recorded, and the call only evaluates the
    // colour.
    return KeyModel(s).Evaluate(color);
}

} // namespace keyer
