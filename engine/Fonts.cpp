#include "engine/Fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <map>
#include <memory>
#include <mutex>

namespace mzrImage {

namespace {

constexpr const char* LastResortFamily = "Sans Serif";

// fontconfig's answer for a family name: the family of the font it would
// draw the name with.
QString MatchFamily(const QByteArray& family)
{
    if (!FcInit())
        return QString::fromLatin1(LastResortFamily);
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(),
                                                                    &FcPatternDestroy);
    if (!pattern)
        return QString::fromLatin1(LastResortFamily);
    if (!family.isEmpty())
        FcPatternAddString(pattern.get(), FC_FAMILY,
                           reinterpret_cast<const FcChar8*>(family.constData()));
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(
        FcFontMatch(nullptr, pattern.get(), &result), &FcPatternDestroy);
    FcChar8* name = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &name) != FcResultMatch || !name)
        return QString::fromLatin1(LastResortFamily);
    return QString::fromUtf8(reinterpret_cast<const char*>(name));
}

} // namespace

QString InstalledFontFamily(const std::u16string& family)
{
    static std::mutex lock;
    static std::map<std::u16string, QString> cache;
    {
        std::lock_guard guard(lock);
        if (auto it = cache.find(family); it != cache.end())
            return it->second;
    }
    const QString matched = MatchFamily(QString::fromStdU16String(family).trimmed().toUtf8());
    std::lock_guard guard(lock);
    return cache.emplace(family, matched).first->second;
}

std::vector<std::u16string> OutlineFontFamilies()
{
    std::vector<std::u16string> families;
    if (!FcInit())
        return families;
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(),
                                                                    &FcPatternDestroy);
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
        FcObjectSetBuild(FC_FAMILY, FC_FONTFORMAT, FC_CHARSET, FC_SYMBOL, nullptr),
        &FcObjectSetDestroy);
    if (!pattern || !objects)
        return families;
    FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
    std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
        FcFontList(nullptr, pattern.get(), objects.get()), &FcFontSetDestroy);
    if (!fonts)
        return families;
    // A family is a symbol family when any of its fonts says so or lacks
    // the Latin letters (a symbol font in another format may map its
    // symbols onto them).
    std::vector<std::u16string> symbols;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        FcChar8* name = nullptr;
        if (FcPatternGetString(font, FC_FAMILY, 0, &name) != FcResultMatch || !name)
            continue;
        std::u16string family =
            QString::fromUtf8(reinterpret_cast<const char*>(name)).toStdU16String();
        FcBool symbol = FcFalse;
        FcCharSet* charset = nullptr;
        const bool isSymbol =
            (FcPatternGetBool(font, FC_SYMBOL, 0, &symbol) == FcResultMatch && symbol) ||
            FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch || !charset ||
            !FcCharSetHasChar(charset, 'A') || !FcCharSetHasChar(charset, 'z');
        if (isSymbol) {
            symbols.push_back(family);
            continue;
        }
        FcChar8* format = nullptr;
        if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch || !format)
            continue;
        const std::string_view kind(reinterpret_cast<const char*>(format));
        if (kind != "TrueType" && kind != "CFF" && kind != "Type 1")
            continue;
        if (std::find(families.begin(), families.end(), family) == families.end())
            families.push_back(std::move(family));
    }
    std::erase_if(families, [&](const std::u16string& family) {
        return std::find(symbols.begin(), symbols.end(), family) != symbols.end();
    });
    return families;
}

QFont RenderFont(const StoredFont& stored)
{
    QFont font(InstalledFontFamily(stored.family));
    if (std::isfinite(stored.pixelSize) && stored.pixelSize > 0)
        font.setPixelSize(std::max(1, int(std::lround(std::min(stored.pixelSize, 1e6)))));
    else
        font.setPointSizeF(std::isfinite(stored.pointSize) && stored.pointSize > 0
                               ? std::min(stored.pointSize, 1e6)
                               : 12.0);
    font.setWeight(stored.bold ? QFont::Bold : QFont::Normal);
    font.setItalic(stored.italic);
    font.setUnderline(stored.underline);
    font.setStrikeOut(stored.strikeOut);
    return font;
}

QFont RenderFont(const FontSpec& spec)
{
    return RenderFont(
        StoredFont{spec.face, 0, spec.points, spec.bold, spec.italic, spec.underline, false});
}

QFont RenderFont(const CharFormat& format, double pixelSize)
{
    return RenderFont(StoredFont{format.Face(), pixelSize, 12,
                                 (format.effects & CharFormat::EffectBold) != 0,
                                 (format.effects & CharFormat::EffectItalic) != 0,
                                 (format.effects & CharFormat::EffectUnderline) != 0,
                                 (format.effects & CharFormat::EffectStrikeOut) != 0});
}

} // namespace mzrImage
