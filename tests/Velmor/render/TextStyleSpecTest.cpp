/*
 * Checks a text notation for character styles whose slash-led tags carry weight, slant, lines,
 * colour and face. Parse fills a spec from text, Format writes it back as text, and ApplyTo lays
 * it over a CharFormat. The last test covers the cutting helpers, which shorten the string_view
 * passed to them.
 */
#include "Velmor/render/TextStyleSpec.h"

#include <gtest/gtest.h>

using mzrImage::CharFormat;

namespace {

struct Case
{
    const char* text;
    bool any;
    int bold, italic, underline, strikeout;
    bool hasColor;
    COLORREF color;
    const char* face; // null: no face
};

} // namespace

TEST(TextStyleSpec, Parse)
{
    // A colour number keeps its low byte: 300 gives 300 - 256 = 44. The minus of -5 is dropped,
    // giving 5, and a number too long to hold gives 255. COLORREF has red in its low byte, so
    // 0x0000FF is red. Numbers without a C tag count when no tag is recognised, as in "//X 1 2 3",
    // but not after a known one, as in "//B rest 1 2 3".
    const Case cases[] = {
        {"", false, 0, 0, 0, 0, false, 0, nullptr},
        {"   ", false, 0, 0, 0, 0, false, 0, nullptr},
        {"//B//C 255 0 0//F Arial", true, 1, 0, 0, 0, true, 0x0000FF, "Arial"},
        {"/I-", true, 0, -1, 0, 0, false, 0, nullptr},
        {"//X//B", true, 1, 0, 0, 0, false, 0, nullptr},
        {"//X", false, 0, 0, 0, 0, false, 0, nullptr},
        {"//C 300 -5 12", true, 0, 0, 0, 0, true, RGB(44, 5, 12), nullptr},
        {"//C:7", true, 0, 0, 0, 0, true, RGB(7, 0, 0), nullptr},
        {"//c 99999999999999999999999 1 2", true, 0, 0, 0, 0, true, RGB(255, 1, 2), nullptr},
        {"  //b", true, 1, 0, 0, 0, false, 0, nullptr},
        {"\t\r\n//u//s-", true, 0, 0, 1, -1, false, 0, nullptr},
        {"255 0 0//B", true, 0, 0, 0, 0, true, RGB(255, 0, 0), nullptr},
        {"0 128 255", true, 0, 0, 0, 0, true, RGB(0, 128, 255), nullptr},
        {"black", true, 0, 0, 0, 0, true, 0, nullptr},
        {"//B rest 1 2 3", true, 1, 0, 0, 0, false, 0, nullptr},
        {"//X 1 2 3", true, 0, 0, 0, 0, true, RGB(1, 2, 3), nullptr},
        {"//F:  Times New Roman  //I", true, 0, 1, 0, 0, false, 0, "Times New Roman"},
        {"//F", true, 0, 0, 0, 0, false, 0, ""},
        {"//é//B", true, 1, 0, 0, 0, false, 0, nullptr},
        {"//", false, 0, 0, 0, 0, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextStyleSpec spec;
        spec.bold = spec.strikeout = 7; // every field is reset
        spec.Parse(c.text);
        EXPECT_EQ(spec.any, c.any);
        EXPECT_EQ(spec.bold, c.bold);
        EXPECT_EQ(spec.italic, c.italic);
        EXPECT_EQ(spec.underline, c.underline);
        EXPECT_EQ(spec.strikeout, c.strikeout);
        EXPECT_EQ(spec.hasColor, c.hasColor);
        EXPECT_EQ(spec.color, c.color);
        // A bare //F gives an empty face that still counts as one, so presence is checked apart
        // from the text.
        EXPECT_EQ(spec.hasFace, c.face != nullptr);
        EXPECT_EQ(spec.face, c.face ? c.face : "");
    }
}

TEST(TextStyleSpec, FormatReadsBack)
{
    for (const char* text : {"", "//B-//I//U-//S//C 1 2 3//F Gill Sans", "//C 0 0 0", "7 8 9"}) {
        SCOPED_TRACE(text);
        TextStyleSpec spec;
        spec.Parse(text);
        TextStyleSpec again;
        // Format may word the style differently from the input, so its output is compared with a
        // second Format, not with the source text.
        again.Parse(spec.Format());
        EXPECT_EQ(again.Format(), spec.Format());
        EXPECT_EQ(again.any, spec.any);
        EXPECT_EQ(again.color, spec.color);
        EXPECT_EQ(again.bold, spec.bold);
        EXPECT_EQ(again.face, spec.face);
    }
}

TEST(TextStyleSpec, AppliedToAFormat)
{
    CharFormat format;
    format.effects = CharFormat::EffectItalic | CharFormat::EffectStrikeOut;
    format.color = RGB(1, 1, 1);
    TextStyleSpec spec;
    spec.Parse("//B//I-//C 0 0 255//F Ünïcode Face");
    spec.ApplyTo(format);
    // Only attributes the text names enter the mask. Strikeout is not named, so its effect bit
    // stays, while I- clears italic and B adds bold.
    EXPECT_EQ(format.mask, CharFormat::MaskBold | CharFormat::MaskItalic | CharFormat::MaskColor |
                               CharFormat::MaskFace);
    EXPECT_EQ(format.effects, CharFormat::EffectBold | CharFormat::EffectStrikeOut);
    EXPECT_EQ(format.color, RGB(0, 0, 255));
    EXPECT_EQ(format.Face(), u"Ünïcode Face");

    // Nothing recognised: nothing changes.
    CharFormat untouched = format;
    spec.Parse("//X");
    spec.ApplyTo(untouched);
    EXPECT_EQ(untouched.mask, format.mask);
    EXPECT_EQ(untouched.effects, format.effects);
}

TEST(TextStyleSpec, TextCutting)
{
    // Each call removes what it returns: once the spaces and "//B" are taken, ":x" is left. A
    // failed TakeChar leaves the view as it was.
    std::string_view text = "  //B:x";
    EXPECT_EQ(TakeSpanIncluding(text, " "), "  ");
    EXPECT_EQ(TakeSpanIncluding(text, "x"), "");
    EXPECT_EQ(TakeSpanExcluding(text, ":"), "//B");
    EXPECT_FALSE(TakeChar(text, 'x'));
    EXPECT_TRUE(TakeChar(text, ':'));
    EXPECT_EQ(TakeSpanExcluding(text, ":"), "x");
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(TakeChar(text, ':'));
}
