/*
 * Turns drawing calls into PDF operators appended to one text, and compresses that text when a
 * writer asks for it. Numbers are checked before their operators are appended, since nothing
 * appended is taken back. Images, soft masks and opacities go by names given on first use and kept
 * in maps for the resource lists. Length and Write share one compressed copy, renewed when the
 * text has grown, so drawing must be over before Length is asked.
 */
#include "PdfContentStream.h"

#include "MyException.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The turn within [0, 1), so that -0.25 or 1.25 are exact quarter turns too.
double WholeTurnPart(double turns)
{
    // Floor rounds towards minus infinity: -0.25 gives -0.25 + 1 = 0.75, and 1.25 gives 0.25.
    return turns - std::floor(turns);
}

void CheckFinite(std::initializer_list<double> values)
{
    for (const double v : values)
        if (!std::isfinite(v))
            THROW_MY_EXCEPTION_AT(E_INVALIDARG, "PdfContentStream", 20);
}

} // namespace

double TurnCos(double turns)
{
    const double t = WholeTurnPart(turns);
    // The quarter turns bypass the library: pi is rounded in a double, so the cosine at 0.25 would
    // come out near 6e-17, not 0.
    if (t == 0)
        return 1;
    if (t == 0.25 || t == 0.75)
        return 0;
    if (t == 0.5)
        return -1;
    return std::cos(2 * std::numbers::pi * t);
}

double TurnSin(double turns)
{
    const double t = WholeTurnPart(turns);
    if (t == 0 || t == 0.5)
        return 0;
    if (t == 0.25)
        return 1;
    if (t == 0.75)
        return -1;
    return std::sin(2 * std::numbers::pi * t);
}

std::vector<std::uint8_t> CompressBytes(const void* bytes, std::size_t count, int level)
{
    return PdfDeflater(level).Compress(bytes, count);
}

void PdfContentStream::SaveState()
{
    m_Content << "q\r\n";
}

void PdfContentStream::RestoreState()
{
    m_Content << "Q\r\n";
}

void PdfContentStream::Transform(double tx, double ty, double sx, double sy, double turns)
{
    CheckFinite({tx, ty, sx, sy, turns});
    // Each cm goes in front of the matrix in force, so a point is turned first, then scaled, then
    // moved. Turning by 0.25 writes 0 1 -1 0, which takes (1, 0) to (0, 1).
    if (tx != 0 || ty != 0 || sx != 1 || sy != 1)
        m_Content << sx << " 0 0 " << sy << ' ' << tx << ' ' << ty << " cm\r\n";
    if (turns != 0) {
        const double c = TurnCos(turns), s = TurnSin(turns);
        m_Content << c << ' ' << s << ' ' << -s << ' ' << c << " 0 0 cm\r\n";
    }
}

void PdfContentStream::Clip(const std::vector<std::pair<double, double>>& points, bool nonZero)
{
    if (points.empty())
        return;
    for (const auto& [x, y] : points)
        CheckFinite({x, y});
    for (std::size_t i = 0; i < points.size(); ++i)
        m_Content << points[i].first << ' ' << points[i].second << (i == 0 ? " m\r\n" : " l\r\n");
    // W only marks the path; the clip takes effect with n, which ends the path without painting
    // it.
    m_Content << "h\r\n" << (nonZero ? "W" : "W*") << " n\r\n";
}

void PdfContentStream::SetSoftMask(std::uint32_t mask, double tx, double ty, double sx, double sy,
                                   double turns)
{
    if (sx == 0 || sy == 0)
        return;
    const double ux = 1 / sx, uy = 1 / sy;
    // The inverses are checked too: a scale of 1e-310 is finite, but its inverse overflows and
    // would throw below with the matrix still changed.
    CheckFinite({tx, ty, sx, sy, turns, ux, uy});
    const std::string name = GStateName(mask);
    // A soft mask is placed by the matrix in force at gs. A Q afterwards would drop the mask as
    // well, so the steps are undone by their inverses in reverse order, a scale of 4 by one of
    // 0.25.
    Transform(tx, ty, 1, 1, 0);
    Transform(0, 0, sx, sy, 0);
    Transform(0, 0, 1, 1, turns);
    m_Content << '/' << name << " gs\r\n";
    Transform(0, 0, 1, 1, -turns);
    Transform(0, 0, ux, uy, 0);
    Transform(-tx, -ty, 1, 1, 0);
}

void PdfContentStream::DrawImage(std::uint32_t image, double tx, double ty, double sx, double sy,
                                 double turns)
{
    CheckFinite({tx, ty, sx, sy, turns});
    const std::string name = ImageName(image);
    const bool transformed = tx != 0 || ty != 0 || turns != 0 || sx != 1 || sy != 1;
    if (transformed) {
        SaveState();
        Transform(tx, ty, sx, sy, turns);
    }
    m_Content << '/' << name << " Do\r\n";
    if (transformed)
        RestoreState();
}

void PdfContentStream::SetOpacity(double opacity)
{
    CheckFinite({opacity});
    // Rounding lets close values share a state: 0.1234 and 0.123 both become 123.
    const auto thousandths = std::uint32_t(std::lround(std::clamp(opacity, 0.0, 1.0) * 1000));
    m_Content << '/' << OpacityName(thousandths) << " gs\r\n";
}

void PdfContentStream::WriteRaw(const void* bytes, std::size_t count)
{
    m_Content.Write(bytes, count);
}

namespace {

std::string ResourceName(std::map<std::uint32_t, std::string>& names, std::uint32_t object,
                         const char* prefix)
{
    const auto it = names.find(object);
    if (it != names.end())
        return it->second;
    // Entries are never removed, so size plus one is a free number: Img1, then Img2.
    std::string name = prefix + std::to_string(names.size() + 1);
    names.emplace(object, name);
    return name;
}

} // namespace

std::string PdfContentStream::ImageName(std::uint32_t image)
{
    return ResourceName(m_ImageNames, image, "Img");
}

std::string PdfContentStream::GStateName(std::uint32_t mask)
{
    return ResourceName(m_GStateNames, mask, "GS");
}

std::string PdfContentStream::OpacityName(std::uint32_t thousandths)
{
    return ResourceName(m_OpacityNames, thousandths, "CA");
}

void PdfContentStream::Deflate(PdfDeflater& deflater)
{
    // Compressed once at least: no drawing is an empty zlib stream, which
    // readers inflate, not no bytes, which some refuse.
    const std::string& text = m_Content.Text();
    if (m_CompressedLength == text.size())
        return;
    m_Compressed = deflater.Compress(text.data(), text.size());
    // Set only once Compress has returned, so that after a throw the next call compresses again.
    m_CompressedLength = text.size();
}

void PdfContentStream::UpdateCompressed()
{
    if (m_CompressedLength == m_Content.Text().size())
        return;
    PdfDeflater deflater;
    Deflate(deflater);
}

std::int64_t PdfContentStream::Length()
{
    UpdateCompressed();
    return std::int64_t(m_Compressed.size());
}

void PdfContentStream::Write(PdfOutput& out)
{
    UpdateCompressed();
    out.Write(m_Compressed.data(), m_Compressed.size());
}

PdfDictionary PdfTransparencyGroupForm::GroupDictionary() const
{
    PdfDictionary group("Group");
    group.Set("S", PdfValue::MakeName("Transparency"));
    group.Set("CS", PdfValue::MakeName("DeviceRGB"));
    return group;
}
