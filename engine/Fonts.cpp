/*
 * Turns stored font descriptions into QFonts and lists the installed fonts, both by asking
 * fontconfig. The RenderFont overloads for FontSpec and CharFormat build a StoredFont and pass it
 * to the main one, which gets its family from InstalledFontFamily. That function keeps its answers
 * in a cache shared by all threads, so a change in the installed fonts does not alter a family
 * already looked up. The listing is uncached: InstalledFaces reads the fonts afresh, and
 * OutlineFontFamilies filters the result.
 */
#include "engine/Fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace mzrImage {

namespace {

constexpr const char* LastResortFamily = "Sans Serif";

// fontconfig's answer for a family name: the family of the font it would
// draw the name with.
QString MatchFamily(const QByteArray& family)
{
    // FcInit does nothing more once fontconfig is loaded, so calling it for each lookup is cheap.
    if (!FcInit())
        return QString::fromLatin1(LastResortFamily);
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(),
                                                                    &FcPatternDestroy);
    if (!pattern)
        return QString::fromLatin1(LastResortFamily);
    // An empty name is left out of the pattern, so the substitutions below choose the family.
    if (!family.isEmpty())
        FcPatternAddString(pattern.get(), FC_FAMILY,
                           reinterpret_cast<const FcChar8*>(family.constData()));
    // Both substitutions must come before FcFontMatch: the first applies the configured rules,
    // aliases among them, and the second fills in properties still unset.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(
        FcFontMatch(nullptr, pattern.get(), &result), &FcPatternDestroy);
    FcChar8* name = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &name) != FcResultMatch || !name)
        return QString::fromLatin1(LastResortFamily);
    // `name` points into the matched pattern, so the text is copied before that pattern is
    // destroyed.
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
    // Matching runs outside the lock, so a slow lookup does not hold up other threads. Two threads
    // may match the same family at once; emplace keeps the first answer and both return it. The
    // key is the untrimmed name, so " Arial" and "Arial" take two entries.
    const QString matched = MatchFamily(QString::fromStdU16String(family).trimmed().toUtf8());
    std::lock_guard guard(lock);
    return cache.emplace(family, matched).first->second;
}

QFont RenderFont(const StoredFont& stored)
{
    QFont font(InstalledFontFamily(stored.family));
    // The cap at 1e6 keeps the rounded size within int, and the floor of 1 keeps a tiny one valid:
    // 0.3 rounds to 0 and becomes 1 pixel. NaN, infinity, zero and negative sizes go on to the
    // points.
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
    // The pixel size of 0 makes the points count.
    return RenderFont(
        StoredFont{spec.face, 0, spec.points, spec.bold, spec.italic, spec.underline, false});
}

QFont RenderFont(const CharFormat& format, double pixelSize)
{
    // The 12 points count only if pixelSize is not a positive finite number.
    return RenderFont(StoredFont{format.Face(), pixelSize, 12,
                                 (format.effects & CharFormat::EffectBold) != 0,
                                 (format.effects & CharFormat::EffectItalic) != 0,
                                 (format.effects & CharFormat::EffectUnderline) != 0,
                                 (format.effects & CharFormat::EffectStrikeOut) != 0});
}

std::vector<InstalledFace> InstalledFaces()
{
    std::vector<InstalledFace> faces;
    if (!FcInit())
        return faces;
    // An empty pattern matches every font. The listed patterns carry only the properties named in
    // the object set, so reading another one below means adding it there.
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(),
                                                                    &FcPatternDestroy);
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
        FcObjectSetBuild(FC_FAMILY, FC_FONTFORMAT, FC_OUTLINE, FC_SYMBOL, FC_CHARSET, nullptr),
        &FcObjectSetDestroy);
    if (!pattern || !objects)
        return faces;
    std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> set(
        FcFontList(nullptr, pattern.get(), objects.get()), &FcFontSetDestroy);
    if (!set)
        return faces;
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        FcChar8* family = nullptr;
        if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch || !family)
            continue;
        InstalledFace face;
        face.family = QString::fromUtf8(reinterpret_cast<const char*>(family)).toStdU16String();
        FcChar8* format = nullptr;
        if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) == FcResultMatch && format)
            face.format = reinterpret_cast<const char*>(format);
        // A missing property counts as false; the flag is reset so that nothing carries over from
        // the outline query.
        FcBool flag = FcFalse;
        face.outline = FcPatternGetBool(font, FC_OUTLINE, 0, &flag) == FcResultMatch && flag;
        flag = FcFalse;
        face.symbol = FcPatternGetBool(font, FC_SYMBOL, 0, &flag) == FcResultMatch && flag;
        FcCharSet* charset = nullptr;
        // A font with 'A' but no 'z', or with no character set at all, is marked as a symbol font.
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch || !charset ||
            !FcCharSetHasChar(charset, 'A') || !FcCharSetHasChar(charset, 'z'))
            face.symbol = true;
        faces.push_back(std::move(face));
    }
    return faces;
}

std::vector<std::u16string> OutlineFontFamilies(const std::vector<InstalledFace>& faces)
{
    const auto key = [](const std::u16string& family) {
        return QString::fromStdU16String(family).toCaseFolded();
    };
    // Symbol families are gathered in a pass of their own because a symbol face may come after a
    // plain one: "Foo" followed by a symbol face "FOO" drops both, as each folds to "foo".
    std::set<QString> symbols;
    for (const InstalledFace& face : faces)
        if (face.symbol)
            symbols.insert(key(face.family));
    std::vector<std::u16string> families;
    for (const InstalledFace& face : faces) {
        const bool outlines =
            face.format == "TrueType" || face.format == "CFF" || face.format == "Type 1";
        // Repeats are compared by exact spelling, unlike symbol families, so "Foo" and "foo" would
        // both stay.
        if (!face.outline || !outlines || face.family.empty() || symbols.count(key(face.family)) ||
            std::find(families.begin(), families.end(), face.family) != families.end())
            continue;
        families.push_back(face.family);
    }
    return families;
}

std::vector<std::u16string> OutlineFontFamilies()
{
    return OutlineFontFamilies(InstalledFaces());
}

} // namespace mzrImage
