/*
 * Runs the text merge on real engine text objects and checks the resulting text, the formats it
 * carries and the questions put to the information source. A test builds an object, formats
 * stretches of it where needed, merges it in place against a table of values, and reads it back.
 * Character positions count from 0 and shift during the merge, so positions set before it differ
 * from those checked after it.
 */
#include "Velmor/render/TextMerge.h"

#include "RenderTestSupport.h"

#include "engine/EngineObject.h"

#include <gtest/gtest.h>

using namespace mzrImage;
using rendertest::TableSource;

namespace {

ComPtr<IText> NewText(std::u16string_view text)
{
    auto object = CreateObject<IText>(CLSID_TextObject);
    object->SetText(Bstr(std::u16string(text)), -1);
    return object;
}

// Reads from the start to the end (-1). The result includes the closing paragraph mark that the
// engine keeps, which is why expected texts end in \r even when the input had none.
std::u16string TextOf(const ComPtr<IText>& object)
{
    Bstr text;
    object->GetTextRange(0, -1, &text);
    return text.Text();
}

CharFormat FormatAt(const ComPtr<IText>& object, std::int32_t at)
{
    CharFormat format;
    object.as<ITextMerge>()->RangeFormat(at, 1, &format);
    return format;
}

void SetColor(const ComPtr<IText>& object, std::int32_t start, std::int32_t count, COLORREF color)
{
    CharFormat format;
    // The mask names colour alone, so the other attributes of the range stay as they were.
    format.mask = CharFormat::MaskColor;
    format.color = color;
    object->SetCharFormat(start, count, format);
}

// The values cover the awkward kinds: an empty text, which counts as false in a condition; a
// number, which is found but inserts nothing; and a style text without slashes, which has no
// effect.
TableSource PageValues()
{
    TableSource source;
    source.values = {
        {"firstname", Variant::FromString("Ann")},
        {"First Name", Variant::FromString("Zoë")},
        {"lastname", Variant::FromString("Ødegård")},
        {"age", Variant::FromI4(11)},
        {"age(2005)", Variant::FromString("20")},
        {"nick", Variant::FromString("")},
        {"folder:Teacher", Variant::FromString("Ms Grey")},
        {"folder:Head Teacher", Variant::FromString("Mr Hall")},
        {"red", Variant::FromString("//B//C 255 0 0")},
        {"plain", Variant::FromString("no slashes")},
    };
    return source;
}

void Merge(const ComPtr<IText>& object, CInfoSource& source)
{
    // The temporary from as() holds the interface until the call has returned, so the raw pointer
    // stays valid throughout the merge.
    MergeTextObject(object.as<ITextMerge>().get(), source);
}

} // namespace

// Sections do not nest: the first closing brace ends one. In {@firstname|x{y|z}w} the branches are
// "x{y" and "z", so the first is kept and "w}" follows as plain text, giving "x{yw}". A brace not
// followed by @ is left alone, doubled signs stand for themselves, and an unclosed section runs to
// the end of the text.
TEST(TextMerge, Language)
{
    struct Case
    {
        const char16_t* text;
        const char16_t* merged;
    };
    const Case cases[] = {
        {u"Dear @firstname,", u"Dear Ann,"},
        {u"@@firstname", u"@firstname"},
        {u"a @ b", u"a  b"},
        {u"x@", u"x"},
        {u"@<First Name> and @\"First Name\"!", u"Zoë and Zoë!"},
        {u"@First Name", u" Name"},
        {u"@folder:\"Head Teacher\" @folder:Teacher.", u"Mr Hall Ms Grey."},
        {u"@age years", u" years"},
        {u"@age(2005) @age((x)", u"20 ((x)"},
        {u"[@firstname]", u"[Ann]"},
        {u"@firstname\r@lastname", u"Ann\rØdegård"},
        {u"@firstname.x @missing!", u"Ann.x !"},
        {u"^^ ^red^x ^^red", u"^ x ^red"},
        {u"{{@firstname}", u"{Ann}"},
        {u"{@nick|yes|no}", u"no"},
        {u"{@firstname|yes|no}", u"yes"},
        {u"{@firstname|Hi @firstname|x}!", u"Hi Ann!"},
        {u"{@nick|yes}.", u"."},
        {u"{@missing|yes|}", u""},
        {u"{x}{y||z}", u"{x}{y||z}"},
        {u"{@firstname|a}b}", u"ab}"},
        {u"{@firstname|x{y|z}w}", u"x{yw}"},
        {u"{@nick|a|b", u"b"},
        {u"{@firstname|@@|}", u"@"},
        {u"^<red>^x ^plain^y", u"x y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.text));
        auto object = NewText(c.text);
        TableSource source = PageValues();
        Merge(object, source);
        EXPECT_EQ(TextOf(object), std::u16string(c.merged) + u"\r");
    }
}

TEST(TextMerge, QuestionsAskedOfTheSource)
{
    auto object = NewText(u"@<First Name>@folder:\"Head Teacher\"@folder:Teacher@age(2005)");
    TableSource source = PageValues();
    Merge(object, source);
    using Q = TableSource::Question;
    // Comparing the whole list also fixes the order and shows that a value is looked up once. The
    // third field is true for names in quotes or angle brackets; the parentheses of age(2005)
    // belong to the key.
    const std::vector<Q> expected = {{std::nullopt, "First Name", true},
                                     {"folder", "Head Teacher", true},
                                     {"folder", "Teacher", false},
                                     {std::nullopt, "age(2005)", false}};
    EXPECT_EQ(source.asked, expected);
}

TEST(TextMerge, ValuesTakeTheFormatOfTheAtSign)
{
    // "Dear " black, "@" red, "firstname" blue, "," green.
    auto object = NewText(u"Dear @firstname,");
    // "@" is at 5, the name at 6 to 14 and the comma at 15. After the merge "Ann" stands at 5 to 7
    // and the comma at 8, so the blue of the name is gone.
    SetColor(object, 5, 1, RGB(255, 0, 0));
    SetColor(object, 6, 9, RGB(0, 0, 255));
    SetColor(object, 15, 1, RGB(0, 255, 0));
    TableSource source = PageValues();
    Merge(object, source);
    ASSERT_EQ(TextOf(object), u"Dear Ann,\r");
    EXPECT_EQ(FormatAt(object, 0).color, RGB(0, 0, 0));
    for (int i = 5; i < 8; ++i) {
        EXPECT_EQ(FormatAt(object, i).color, RGB(255, 0, 0));
        // Inserted characters carry code page 1252, while the comma from the original text keeps
        // 0.
        EXPECT_EQ(FormatAt(object, i).codePage, 1252u);
    }
    EXPECT_EQ(FormatAt(object, 8).color, RGB(0, 255, 0));
    EXPECT_EQ(FormatAt(object, 8).codePage, 0u);
}

TEST(TextMerge, StyleLastsUntilTheNextRunOfTheText)
{
    // "x ^red^" and "@firstname y " in one run, "z" in another (italic).
    auto object = NewText(u"x ^red^@firstname y z");
    CharFormat italic;
    italic.mask = CharFormat::MaskItalic;
    italic.effects = CharFormat::EffectItalic;
    // Position 20 is the "z", which ends up at 8. Its different format starts a new run, and there
    // the bold red style must stop.
    object->SetCharFormat(20, 1, italic);
    TableSource source = PageValues();
    Merge(object, source);
    ASSERT_EQ(TextOf(object), u"x Ann y z\r");
    const auto bold = [&](int i) { return (FormatAt(object, i).effects & 1) != 0; };
    EXPECT_FALSE(bold(0));
    // Covers both the inserted "Ann" and the literal " y " behind it: the style applies to
    // whatever follows it in the run.
    for (int i = 2; i < 8; ++i) {
        EXPECT_TRUE(bold(i)) << i;
        EXPECT_EQ(FormatAt(object, i).color, RGB(255, 0, 0)) << i;
    }
    EXPECT_FALSE(bold(8));
    EXPECT_EQ(FormatAt(object, 8).effects, CharFormat::EffectItalic);
    EXPECT_EQ(FormatAt(object, 8).color, RGB(0, 0, 0));
}

TEST(TextMerge, EveryParagraphKeepsItsAlignment)
{
    auto object = NewText(u"Left\rCentre @firstname\rRight");
    auto paragraphs = object.as<ITextParagraphs>();
    const auto setAlignment = [&](int at, std::uint32_t alignment) {
        ParaFormat format;
        format.mask = ParaFormat::MaskAlignment;
        format.alignment = alignment;
        paragraphs->PutParagraphFormat(at, 1, format);
    };
    setAlignment(0, ParaFormat::AlignLeft);
    setAlignment(5, ParaFormat::AlignCentre);
    // "Right" starts at 23 here but at 16 after the merge, since "@firstname" has 10 characters
    // and "Ann" has 3.
    setAlignment(23, ParaFormat::AlignRight);
    TableSource source = PageValues();
    Merge(object, source);
    ASSERT_EQ(TextOf(object), u"Left\rCentre Ann\rRight\r");
    const auto alignment = [&](int at) {
        ParaFormat format;
        paragraphs->ParagraphFormat(at, 1, &format);
        return format.alignment;
    };
    EXPECT_EQ(alignment(0), ParaFormat::AlignLeft);
    EXPECT_EQ(alignment(5), ParaFormat::AlignCentre);
    EXPECT_EQ(alignment(16), ParaFormat::AlignRight);
}

TEST(TextMerge, SectionMarksTheCharacterBeforeIt)
{
    auto object = NewText(u"ab{@firstname|x}c");
    TableSource source = PageValues();
    Merge(object, source);
    ASSERT_EQ(TextOf(object), u"abxc\r");
    // The section began at index 2, so the mark sits on the "b" at 1. The loop runs to 4 to
    // include the closing paragraph mark.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(FormatAt(object, i).marks, i == 1 ? 1u : 0u) << i;

    // A section at the very start has no character before it, and the mark must not slip onto its
    // own text.
    auto first = NewText(u"{@firstname|x}");
    Merge(first, source);
    EXPECT_EQ(FormatAt(first, 0).marks, 0u);
}

TEST(TextMerge, EngineFailureStopsTheMerge)
{
    auto object = NewText(u"Dear @firstname");
    TableSource source = PageValues();
    // Has to be in place before the merge, so that the first insertion fails.
    ForcedResult fail(ITextMerge::iid, ITextMerge::MethodInsert, E_FAIL);
    try {
        Merge(object, source);
        ADD_FAILURE() << "no error";
    } catch (const ComError& e) {
        // The error must carry both the engine's own result and the interface that failed. An
        // exception of another type passes this handler and fails the test.
        EXPECT_EQ(e.Error(), E_FAIL);
        EXPECT_EQ(e.Interface(), ITextMerge::iid);
    }
}
