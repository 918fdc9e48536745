/*
 * Keeps one map from design kind to page size for the whole program, filled from the profile,
 * handed out converted to the user's units and written back as text. Loading replaces the group
 * entry, so a size set for that kind earlier is lost. Sizes stay in the unit they were given in;
 * conversion happens on a copy at each read, so switching between inches and millimetres adds no
 * rounding to the stored value.
 */
#include "Velmor/designer/DesignSizes.h"

#include "Velmor/shell/AppOptions.h"
#include "platform/registry/Profile.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <cmath>
#include <map>

namespace {

constexpr char kSection[] = "Design";

std::map<DesignKind, DesignSize>& Sizes()
{
    static std::map<DesignKind, DesignSize> sizes;
    return sizes;
}

std::string EntryName(DesignKind kind)
{
    return "Size" + std::to_string(kind);
}

// " %d %lf %lf", in the C locale whatever the user's.
bool ParseSize(const std::string& text, DesignSize& size)
{
    const QStringList fields = QString::fromStdString(text).split(QChar(' '), Qt::SkipEmptyParts);
    // Fields after the third are ignored; an empty entry has none and fails here.
    if (fields.size() < 3)
        return false;
    const QLocale c = QLocale::c();
    bool ok[3] = {};
    size.unit = fields[0].toInt(&ok[0]);
    size.width = c.toDouble(fields[1], &ok[1]);
    size.height = c.toDouble(fields[2], &ok[2]);
    // The text holds no rotation, so a rotated size comes back unrotated after a save and load.
    size.rotation = 0;
    return ok[0] && ok[1] && ok[2];
}

// "%g" in the C locale.
std::string FormatNumber(double value)
{
    // Six significant digits are kept: 215.98765 is written as 215.988.
    return QString::number(value, 'g', 6).toStdString();
}

DesignSize LoadSize(DesignKind kind, const DesignSize& fallback)
{
    DesignSize size;
    const std::string text = GetProfileString(kSection, EntryName(kind).c_str());
    // One bad field discards the whole entry. With a fallback in inches, a stored abstract size is
    // refused too.
    if (!ParseSize(text, size) || size.unit == mzrImage::UnitDevice ||
        (size.unit == mzrImage::UnitAbstract) != (fallback.unit == mzrImage::UnitAbstract) ||
        !IsUsablePageSide(size.width) || !IsUsablePageSide(size.height))
        return fallback;
    return size;
}

} // namespace

bool IsUsablePageSide(double side)
{
    return std::isfinite(side) && side > 0;
}

void LoadDesignSizes()
{
    Sizes()[DesignGroup] = LoadSize(DesignGroup, DesignSize(mzrImage::UnitInch, 10.0, 8.0));
}

void SaveDesignSizes()
{
    for (const auto& [kind, size] : Sizes()) {
        const std::string text = std::to_string(size.unit) + " " + FormatNumber(size.width) + " " +
                                 FormatNumber(size.height);
        WriteProfileString(kSection, EntryName(kind).c_str(), text.c_str());
    }
}

DesignSize GetDesignSize(DesignKind kind)
{
    // A lookup of an unknown kind inserts an entry, which the next save then writes.
    auto [it, inserted] = Sizes().try_emplace(kind, DesignSize(mzrImage::UnitRelative, 1.0, 1.0));
    const DesignSize& stored = it->second;
    if (stored.unit == mzrImage::UnitAbstract)
        return stored;
    const std::int32_t unit =
        CAppOptions::Instance().m_UseMetricUnits ? mzrImage::UnitMillimetre : mzrImage::UnitInch;
    return DesignSize(unit, mzrImage::ConvertLength(stored.width, stored.unit, unit),
                      mzrImage::ConvertLength(stored.height, stored.unit, unit), stored.rotation);
}

void SetDesignSize(DesignKind kind, const DesignSize& size)
{
    Sizes()[kind] = size;
}

void ClearDesignSizes()
{
    Sizes().clear();
}
