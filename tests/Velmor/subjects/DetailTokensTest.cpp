/*
 * Turns "@" tokens of a pattern into texts taken from detail fields. Details builds a field table
 * and its value store side by side, and Expand passes both to ExpandDetailsPattern. Other tests
 * call the steps on their own: cutting a token from the text, resolving it to a field or kind, and
 * fetching its value or text. The last ones compare appended stored texts with the plain
 * conversion.
 */
#include "Velmor/subjects/DetailTokens.h"

#include "Velmor/subjects/DetailConversion.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

// A field table with values, built a field at a time.
struct Details
{
    DetailFieldTable fields;
    DetailValues values;

    // Ids count up from F0, so the third field is F2. A null value adds the field with nothing in
    // the store, which is not the same as an empty text.
    Details& Field(const std::string& name, const char* value, std::int32_t special = 0,
                   std::int32_t type = dftText)
    {
        DetailField f;
        f.id = "F" + std::to_string(fields.GetCount());
        f.name = name;
        f.type = type;
        f.special = special;
        fields.Add(f);
        if (value)
            values.SetValue(f.id, Variant::FromString(value));
        return *this;
    }
    std::string Expand(const char* pattern) const
    {
        return ExpandDetailsPattern(pattern, fields, values);
    }
};

} // namespace

TEST(DetailTokensTest, ParseInfoToken)
{
    // rest is what must remain in the cursor. A quoted token takes its closing mark with it, so
    // <Last Name>> leaves one >, while the unclosed <open runs to the end. A leading blank gives
    // an empty token and moves nothing.
    struct Case
    {
        const char* text;
        const char* token;
        bool quoted;
        const char* rest;
    } cases[] = {
        {"first-name, x", "first-name", false, ", x"},
        {"Birth_Date.", "Birth_Date", false, "."},
        {"\"First Name\":y", "First Name", true, ":y"},
        {"<Last Name>>", "Last Name", true, ">"},
        {"<open", "open", true, ""},
        {" x", "", false, " x"},
        {"a!~@#$%^&()[]{}\\|:;,.<>?/+", "a", false, "!~@#$%^&()[]{}\\|:;,.<>?/+"},
    };
    for (const Case& c : cases) {
        std::string_view cursor = c.text;
        const InfoToken token = ParseInfoToken(cursor);
        EXPECT_EQ(token.text, c.token) << c.text;
        EXPECT_EQ(token.quoted, c.quoted) << c.text;
        EXPECT_EQ(cursor, c.rest) << c.text;
    }
}

TEST(DetailTokensTest, SpecialTokensFindFieldsOfTheirKindUnlessNamesOnly)
{
    Details d;
    // No field is named lastname, so @lastname is answered by the kind; in < > the kind is left
    // aside and nothing is found. The graphic field exists but prints no text.
    d.Field("Nachname", "Meier", dskLastName).Field("Pic", "logo", 0, dftGraphic);
    EXPECT_EQ(d.Expand("@lastname"), "Meier");
    EXPECT_EQ(d.Expand("@SURNAME|@last-name"), "Meier|Meier");
    EXPECT_EQ(d.Expand("@<lastname>"), "");
    EXPECT_EQ(d.Expand("[@Pic]"), "[]");
    EXPECT_EQ(d.Expand("@unknown!"), "!");

    // A known kind is reported even without a field of it, so a caller has to check the id before
    // reading a value.
    const ResolvedDetailToken byKind = ResolveDetailToken("birthday", false, d.fields);
    EXPECT_EQ(byKind.id, "");
    EXPECT_EQ(byKind.kind, dskBirthdate);
    EXPECT_EQ(GetTokenValue("nachname", true, d.fields, d.values).bstrVal().ToUtf8(), "Meier");
    EXPECT_EQ(GetTokenValue("x", false, d.fields, d.values).vt(), VT_ERROR);
    EXPECT_EQ(GetTokenText("order", false, d.fields, d.values).scode(), E_INVALIDARG);
}

TEST(DetailTokensTest, PatternsAndTheirEscapes)
{
    Details d;
    d.Field("x", "X")
        .Field("Lastname", "Smith")
        .Field("Firstname", "Ann")
        .Field("First Name", "Anna");
    // The first case reads as @@ for a plain @, @x for X, and a last @ without a token, which
    // prints nothing.
    struct Case
    {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"@@@x@", "@X"},
        {"@Lastname, @Firstname", "Smith, Ann"},
        {"@\"First Name\" @<Lastname>", "Anna Smith"},
        {"@ x", " x"},
        {"@\"\"|@<>", "|"},
        {"mail@@home", "mail@home"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(d.Expand(c.pattern), c.text) << c.pattern;
}

TEST(DetailTokensTest, ListOfAllFields)
{
    Details d;
    // Firstname has no value but keeps its place in the list, hence two separators in a row.
    d.Field("Lastname", "Smith").Field("Firstname", nullptr).Field("ID", "17");
    EXPECT_EQ(d.Expand("@<>[, ]"), "Smith, , 17");
    d.Field("Count", nullptr, 0, dftInteger);
    EXPECT_EQ(d.Expand("@<>[, ]"), "Smith, , 17, 0");
    // Not the list pattern: an empty names-only token, then the text.
    EXPECT_EQ(d.Expand("@<>[,  ]"), "[,  ]");
}

// A value its field's type cannot take (a text kept in a number field by an
// older program) prints as its own text; one that converts takes the type's form.
TEST(DetailTokensTest, ValuesThatCannotTakeTheirTypePrintAsTheirText)
{
    Details d;
    d.Field("Age", "12abc", 0, dftInteger)
        .Field("Size", "1-2", 0, dftReal)
        .Field("Paid", "lots", 0, dftCurrency)
        .Field("Shoe", "38", 0, dftReal);
    // 12abc and 1-2 begin with a digit, yet a partly readable number counts as not convertible and
    // keeps its whole text.
    EXPECT_EQ(d.Expand("@Age|@Size|@Paid|@Shoe"), "12abc|1-2|lots|38.00");
    EXPECT_EQ(d.Expand("@<>[, ]"), "12abc, 1-2, lots, 38.00");
    const Variant text = GetTokenText("Age", false, d.fields, d.values);
    ASSERT_EQ(text.vt(), VT_BSTR);
    EXPECT_EQ(text.bstrVal().ToUtf8(), "12abc");
}

TEST(DetailTokensTest, NamesDerivedFromAWholeName)
{
    Details d;
    // la goes with the surname while de stays behind as the middle name, so the last initial is
    // the small l of la.
    d.Field("Name", "Anna de la Cruz");
    EXPECT_EQ(d.Expand("@firstname|@middlename|@lastname|@lastinitial|@FirstInitial"),
              "Anna|de|la Cruz|l|A");

    struct Case
    {
        const char* whole;
        bool ok;
        const char* first;
        const char* middle;
        const char* last;
    } cases[] = {
        {"Tomas van Oordel", true, "Tomas", "", "van Oordel"},
        {"  Jan   Smit ", true, "Jan", "", "Smit"},
        {"Ed Mc Van Der Berg", true, "Ed", "", "Mc Van Der Berg"},
        {"Ann Marie Lou Baker", true, "Ann", "Marie Lou", "Baker"},
        {"Ysolde", false, "-", "-", "-"},
    };
    for (const Case& c : cases) {
        // The dashes show whether an output was written: a failed split must leave all three as
        // they were.
        std::string first = "-", middle, last = "-";
        if (!c.ok)
            middle = "-";
        EXPECT_EQ(SplitWholeName(c.whole, first, middle, last), c.ok) << c.whole;
        EXPECT_EQ(first, c.first) << c.whole;
        EXPECT_EQ(middle, c.middle) << c.whole;
        EXPECT_EQ(last, c.last) << c.whole;
    }

    Details single;
    single.Field("Name", "Ysolde");
    EXPECT_EQ(GetLastNameText(single.fields, single.values), "");
}

TEST(DetailTokensTest, NamePartsPreferTheirKindThenWholeNameThenUsualNames)
{
    Details kinds;
    // The last-name kind beats the Baker of the whole name; no field has the first-name kind, so
    // Ann is split from Ann Baker.
    kinds.Field("Whole", "Ann Baker", dskWholeName).Field("Family", "Smith", dskLastName);
    EXPECT_EQ(GetLastNameText(kinds.fields, kinds.values), "Smith");
    EXPECT_EQ(GetFirstNameText(kinds.fields, kinds.values), "Ann");

    Details named;
    // No field has a kind here. Surname and first name are taken ahead of the parts that Name
    // could give.
    named.Field("Surname", "Jones").Field("first name", "Bo").Field("Name", "Ann Baker");
    EXPECT_EQ(GetLastNameText(named.fields, named.values), "Jones");
    EXPECT_EQ(GetFirstNameText(named.fields, named.values), "Bo");
    EXPECT_EQ(GetMiddleNameText(named.fields, named.values), "");

    Details unique;
    // ID wins although unique was added first, so table order does not decide. Key then wins over
    // both by its kind.
    unique.Field("unique", "U").Field("ID", "I");
    EXPECT_EQ(GetUniqueFieldText(unique.fields, unique.values), "I");
    unique.Field("Key", "K", dskUnique);
    EXPECT_EQ(FindUniqueFieldId(unique.fields), "F2");
    EXPECT_EQ(GetUniqueFieldText(Details().fields, Details().values), "");
}

TEST(DetailTokensTest, LookupsAnswerFalseForNothingAndLeaveOutAloneForNoValue)
{
    DetailsData data;
    DetailField f;
    f.id = "1";
    f.name = "Note";
    data.fields.Add(f);

    // The 1 is a marker. False means that no field answers; true with the marker intact means a
    // field without a value.
    Variant out = Variant::FromI4(1);
    EXPECT_FALSE(data.LookupTokenText("Other", false, out));
    EXPECT_EQ(out.lVal(), 1);
    EXPECT_TRUE(data.LookupTokenText("Note", false, out));
    EXPECT_EQ(out.lVal(), 1);
    data.values.SetValue("1", Variant::FromI4(5));
    EXPECT_TRUE(data.LookupTokenValue("note", true, out));
    EXPECT_EQ(out.vt(), VT_I4);
    EXPECT_TRUE(data.LookupTokenText("note", true, out));
    EXPECT_EQ(out.bstrVal().ToUtf8(), "5");
}

// A value's text read straight from the store is the text its conversion
// gives: every Latin-1 character (held one byte a unit), wider texts, the
// null text, numbers and a date, in a text field and in fields of other
// types, and no value at all.
TEST(DetailTokensTest, StoredTextsAppendAsTheirConversion)
{
    // Starts at 1, so the text has no zero unit.
    std::u16string latin1;
    for (char16_t c = 1; c < 0x100; ++c)
        latin1 += c;
    // No value, an empty text and a null text come first. The escaped texts are UTF-8 with
    // sequences of two to four bytes; a four-byte one takes two UTF-16 units.
    const Variant values[] = {
        Variant(),
        Variant::FromString(""),
        Variant(Bstr()),
        Variant("Smith, Ann"),
        Variant(Bstr(latin1)),
        Variant("\xc3\x89mond Zo\xc3\xab"),
        Variant("\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd"),
        Variant("\xe5\xb1\xb1\xe7\x94\xb0 \xf0\x9f\x93\xb7"),
        Variant("12"),
        Variant(std::int32_t(12)),
        Variant(1.5),
        Variant::FromDate(45000.0),
    };
    for (const std::int32_t type : {dftText, dftInteger, dftDate}) {
        for (std::size_t i = 0; i < std::size(values); ++i) {
            SCOPED_TRACE("type " + std::to_string(type) + ", value " + std::to_string(i));
            DetailValues store;
            store.SetValue("K", values[i]);
            for (const char* key : {"K", "none"}) {
                const Variant held = store.GetValue(key);
                // The leading < shows that the calls append and keep what text already holds.
                std::string text = "<";
                AppendDetailValueText(store, key, text);
                EXPECT_EQ(text, "<" + DetailValueToText(held)) << key;
                text = "<";
                AppendDetailValueAsFieldText(store, key, type, text);
                EXPECT_EQ(text, "<" + DetailValueAsFieldText(held, type)) << key;
            }
        }
    }
}
