/*
 * Checks how stored font families and sizes become Qt fonts that can be drawn. InstalledFontFamily
 * picks a family the machine has, and RenderFont builds a QFont on it from a FontSpec, a
 * StoredFont or a CharFormat. The tests compare family names, the font Qt really matched and text
 * widths, so they need the DejaVu and Liberation families installed. The last two tests check that
 * substitution leaves stored text alone and what the list of outline families holds.
 */
#include "engine/Fonts.h"

#include "DesignTestSupport.h"
#include "engine/ImageStore.h"

#include <QFontInfo>

#include <algorithm>
#include <QFontMetricsF>

#include <gtest/gtest.h>

using namespace mzrImage;
using namespace designtest;

namespace {

// Whether fontconfig lists the family among the installed fonts.
bool Installed(const QString& family)
{
    // An installed family comes back unchanged and a missing one comes back as its substitute, so
    // equality with the input means the family is installed.
    return InstalledFontFamily(family.toStdU16String()) == family;
}

} // namespace

TEST(FontsTest, AnInstalledFamilyStays)
{
    for (const char* family : {"DejaVu Sans", "Liberation Sans", "Liberation Mono"}) {
        SCOPED_TRACE(family);
        EXPECT_EQ(InstalledFontFamily(QString(family).toStdU16String()), family);
        // QFontInfo reports the family Qt matched, while QFont::family() repeats what was asked
        // for. A font that Qt silently replaced would pass a check on the QFont alone.
        EXPECT_EQ(QFontInfo(RenderFont(FontSpec{QString(family).toStdU16String(), 10})).family(),
                  family);
    }
}

// The families of other systems' stored fonts are drawn with installed ones
// of the same widths.
TEST(FontsTest, AMissingFamilyFallsBackToAMetricCompatibleOne)
{
    const struct
    {
        std::u16string stored;
        QString drawn;
    } cases[] = {
        {u"Arial", "Liberation Sans"},
        {u"Times New Roman", "Liberation Serif"},
        {u"Courier New", "Liberation Mono"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drawn.toStdString());
        const QString family = InstalledFontFamily(c.stored);
        EXPECT_EQ(family, c.drawn);
        EXPECT_TRUE(Installed(family));
        const QFont font = RenderFont(FontSpec{c.stored, 24});
        EXPECT_EQ(QFontInfo(font).family(), c.drawn);
        // Same advance widths as the metric-compatible family itself.
        QFont reference(c.drawn);
        // The reference must have the same 24 points as the font under test, since advance widths
        // grow with the size.
        reference.setPointSizeF(24);
        EXPECT_DOUBLE_EQ(QFontMetricsF(font).horizontalAdvance("Class of 2026"),
                         QFontMetricsF(reference).horizontalAdvance("Class of 2026"));
    }
}

TEST(FontsTest, AnUnknownOrEmptyFamilyFallsBackToAnInstalledDefault)
{
    // The empty string stands for a record with no face name; it must give a usable family just as
    // the unknown name does.
    for (const std::u16string& stored : {std::u16string(u"No Such Family 7"), std::u16string()}) {
        const QString family = InstalledFontFamily(stored);
        EXPECT_FALSE(family.isEmpty());
        EXPECT_TRUE(Installed(family)) << family.toStdString();
        EXPECT_EQ(InstalledFontFamily(stored), family); // the cached answer
    }
    // Bad sizes draw at 12 points.
    EXPECT_EQ(RenderFont(FontSpec{u"Arial", -3}).pointSizeF(), 12.0);
    // Neither number is usable here. NaN fails every ordered comparison, so a size test written as
    // "size <= 0" would let it through.
    EXPECT_EQ(RenderFont(StoredFont{u"Arial", std::nan(""), std::nan("")}).pointSizeF(), 12.0);
}

TEST(FontsTest, FormatsGiveWeightStyleAndSize)
{
    CharFormat format;
    format.SetFace(u"Times New Roman");
    format.effects =
        CharFormat::EffectBold | CharFormat::EffectItalic | CharFormat::EffectStrikeOut;
    // With a CharFormat the size is passed separately and counts pixels, so pixelSize() is
    // checked. A FontSpec carries points, as the 9.5 below shows.
    const QFont font = RenderFont(format, 40);
    EXPECT_EQ(font.family(), "Liberation Serif");
    EXPECT_EQ(font.pixelSize(), 40);
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_TRUE(font.italic());
    EXPECT_TRUE(font.strikeOut());
    EXPECT_FALSE(font.underline());

    const QFont names = RenderFont(FontSpec{u"Courier New", 9.5, false, false, true});
    EXPECT_EQ(names.family(), "Liberation Mono");
    EXPECT_EQ(names.pointSizeF(), 9.5);
    EXPECT_EQ(names.weight(), QFont::Normal);
    EXPECT_TRUE(names.underline());
}

// Drawing with a substitute leaves the stored family as it was.
TEST(FontsTest, TheStoredFamilyIsKept)
{
    auto text = CreateObject<ITextBox>(CLSID_TextObject);
    text->SetText(Bstr(u"Ann"), -1);
    CharFormat arial;
    // The mask limits the change to the face, so the text's other attributes stay as they were.
    arial.mask = CharFormat::MaskFace;
    arial.SetFace(u"Arial");
    text->SetCharFormat(0, 3, arial);
    CharFormat stored;
    text.as<ITextMerge>()->RangeFormat(0, 3, &stored);
    EXPECT_EQ(RenderFont(stored, 20).family(), "Liberation Sans");

    // The trip through the store comes after the font was made, so a substitute written back into
    // the text would show up as a face other than Arial.
    const auto back = ReadStoreEntry(WriteStoreEntry(text.as<IImage>().get()));
    CharFormat read;
    back.as<ITextMerge>()->RangeFormat(0, 3, &read);
    EXPECT_EQ(read.Face(), u"Arial");
    EXPECT_TRUE(SameTree(back, text.as<IImage>()));
}

TEST(FontsTest, OutlineFamiliesAreListedOnceWithoutSymbolFonts)
{
    const std::vector<std::u16string> families = OutlineFontFamilies();
    ASSERT_FALSE(families.empty());
    // Sorting a copy brings equal names together, which is what adjacent_find needs to see a
    // duplicate; the list itself keeps its order.
    std::vector<std::u16string> sorted = families;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_NE(std::find(families.begin(), families.end(), u"Liberation Sans"), families.end());
    // Fonts of symbols and dingbats have no letters to write a text with.
    for (const char16_t* symbols : {u"Standard Symbols PS", u"D050000L", u"OpenSymbol"})
        EXPECT_EQ(std::find(families.begin(), families.end(), symbols), families.end());
}
