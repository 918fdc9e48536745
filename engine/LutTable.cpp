/*
 * Builds, stores and applies four byte curves. The curves lie in one contiguous member, which
 * Bytes exposes in place and which ToVariant and FromVariant copy as a single block. To colour
 * pixels, ChannelMaps first folds the master curve into the three colour curves, so that each
 * channel of a pixel needs one look-up instead of two. ApplyToRgb and ApplyToImage both start from
 * those maps, and the latter shares a picture's rows out over threads.
 */
#include "engine/LutTable.h"

#include "platform/sync/ParallelRows.h"

#include <algorithm>
#include <cstring>

namespace mzrImage {

namespace {

constexpr VARTYPE TableVariantType = VT_ARRAY | VT_UI1;

LutTable::CurveLevels IdentityCurve()
{
    LutTable::CurveLevels c;
    for (int i = 0; i < LutTable::Levels; ++i)
        c[std::size_t(i)] = std::uint8_t(i);
    return c;
}

// The channels' maps over count RGB pixels.
void ApplyMaps(const std::array<LutTable::CurveLevels, 3>& maps, std::uint8_t* pixels,
               std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i, pixels += 3) {
        pixels[0] = maps[0][pixels[0]];
        pixels[1] = maps[1][pixels[1]];
        pixels[2] = maps[2][pixels[2]];
    }
}

} // namespace

LutTable::LutTable()
{
    m_Curves.fill(IdentityCurve());
}

bool LutTable::IsIdentity() const
{
    return *this == LutTable();
}

std::span<const std::uint8_t, LutTable::Levels * LutTable::Curves> LutTable::Bytes() const
{
    // One span can run over the four curves from the first one's data because the nested arrays
    // have no padding; the mutable overload relies on the same check.
    static_assert(sizeof(m_Curves) == Levels * Curves);
    return std::span<const std::uint8_t, Levels * Curves>(m_Curves[0].data(), Levels * Curves);
}

std::span<std::uint8_t, LutTable::Levels * LutTable::Curves> LutTable::Bytes()
{
    return std::span<std::uint8_t, Levels * Curves>(m_Curves[0].data(), Levels * Curves);
}

Variant LutTable::ToVariant() const
{
    SafeArray array(VT_UI1, {SAFEARRAYBOUND{Levels, 0}, SAFEARRAYBOUND{Curves, 0}});
    std::memcpy(array.Data().data(), m_Curves.data(), Levels * Curves);
    return Variant::FromArray(std::move(array));
}

HRESULT LutTable::FromVariant(const Variant& value)
{
    if ((value.vt() & ~VT_BYREF) != TableVariantType || !value.Array())
        return DISP_E_TYPEMISMATCH;
    const SafeArray& array = *value.Array();
    const std::vector<SAFEARRAYBOUND> expected{{Levels, 0}, {Curves, 0}};
    // Both checks come before the copy, which would otherwise read past a shorter array or alter
    // the table on a failed call.
    if (array.Bounds() != expected || array.Data().size() != std::size_t(Levels * Curves))
        return DISP_E_BADINDEX;
    std::memcpy(m_Curves.data(), array.Data().data(), Levels * Curves);
    return S_OK;
}

std::array<LutTable::CurveLevels, 3> LutTable::ChannelMaps() const
{
    std::array<CurveLevels, 3> maps;
    const CurveLevels& master = m_Curves[Master];
    // With red[10] = 20 and master[20] = 40, maps[0][10] becomes 40. The c + 1 steps over the
    // master curve at index 0.
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t i = 0; i < Levels; ++i)
            maps[c][i] = master[m_Curves[c + 1][i]];
    return maps;
}

void LutTable::ApplyToRgb(std::uint8_t* pixels, std::size_t count) const
{
    ApplyMaps(ChannelMaps(), pixels, count);
}

void LutTable::ApplyToImage(QImage& image) const
{
    if (image.isNull())
        return;
    // The maps made once for the picture, its rows on every core.
    const auto maps = ChannelMaps();
    switch (image.format()) {
    case QImage::Format_RGB888:
        // scanLine detaches shared pixel data, so the copy is made here, before the threads start;
        // they then write to rows of an image that is already unshared.
        image.detach();
        threading::ParallelRows(image.height(), [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                ApplyMaps(maps, image.scanLine(y), std::size_t(image.width()));
        });
        return;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32: {
        image.detach();
        threading::ParallelRows(image.height(), [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb p = line[x];
                    line[x] =
                        qRgba(maps[0][qRed(p)], maps[1][qGreen(p)], maps[2][qBlue(p)], qAlpha(p));
                }
            }
        });
        return;
    }
    default:
        break;
    }
    // Premultiplied and other formats: work on straight colours.
    const QImage::Format format = image.format();
    // The call below recurses once at most, since the converted picture has a format that the
    // switch handles.
    QImage work = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                : QImage::Format_RGB32);
    ApplyToImage(work);
    image = work.convertToFormat(format);
}

} // namespace mzrImage
