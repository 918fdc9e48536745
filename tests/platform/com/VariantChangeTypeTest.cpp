/*
 * Checks VariantChangeType, which converts a variant to a given type, and VariantToText, mostly
 * through tables of source, target type and expected text. Converted runs one conversion and turns
 * the result, or the name of the failure, into a string by way of Describe, and Check compares
 * that string for each row. Text conversions follow the default QLocale, which is global state:
 * the fixture sets the C locale before each test and puts the earlier default back afterwards, so
 * a test may switch locales freely.
 */
#include "platform/com/VariantChangeType.h"

#include <QLocale>

#include <cmath>
#include <cstdio>
#include <limits>

#include <gtest/gtest.h>

namespace {

// A value as "TYPE:value", so that a failing row shows both sides plainly.
std::string Describe(const Variant& v)
{
    char buf[64];
    switch (v.vt()) {
    case VT_EMPTY:
        return "EMPTY";
    case VT_NULL:
        return "NULL";
    case VT_I1:
        return "I1:" + std::to_string(v.cVal());
    case VT_UI1:
        return "UI1:" + std::to_string(v.bVal());
    case VT_I2:
        return "I2:" + std::to_string(v.iVal());
    case VT_UI2:
        return "UI2:" + std::to_string(v.uiVal());
    case VT_I4:
        return "I4:" + std::to_string(v.lVal());
    case VT_INT:
        return "INT:" + std::to_string(v.intVal());
    case VT_UI4:
        return "UI4:" + std::to_string(v.ulVal());
    case VT_UINT:
        return "UINT:" + std::to_string(v.uintVal());
    case VT_I8:
        return "I8:" + std::to_string(v.llVal());
    case VT_UI8:
        return "UI8:" + std::to_string(v.ullVal());
    case VT_ERROR:
        std::snprintf(buf, sizeof buf, "ERROR:%08X", unsigned(v.scode()));
        return buf;
    case VT_BOOL:
        return "BOOL:" + std::to_string(v.boolVal());
    case VT_CY:
        return "CY:" + std::to_string(v.cyVal().int64);
    case VT_R4:
        // Nine significant digits tell any two floats apart, and the 17 used below do the same for
        // doubles, so a difference in the last bit shows in the text.
        std::snprintf(buf, sizeof buf, "R4:%.9g", double(v.fltVal()));
        return buf;
    case VT_R8:
        std::snprintf(buf, sizeof buf, "R8:%.17g", v.dblVal());
        return buf;
    case VT_DATE:
        std::snprintf(buf, sizeof buf, "DATE:%.17g", v.date());
        return buf;
    case VT_DECIMAL:
        // Shows the digits and the scale unreduced, so -1.5 held as 15 with one decimal place
        // prints as -15/1. Only the low 64 bits of the number are printed.
        std::snprintf(buf, sizeof buf, "DECIMAL:%s%llu/%u", v.decVal().sign ? "-" : "",
                      static_cast<unsigned long long>(v.decVal().Lo64), v.decVal().scale);
        return buf;
    case VT_BSTR:
        // Keeps a null string apart from an empty one, which prints as ''.
        return v.bstrVal().IsNull() ? "BSTR:null" : "BSTR:'" + v.bstrVal().ToUtf8() + "'";
    case VT_UNKNOWN:
        return v.punkVal() ? "UNKNOWN:object" : "UNKNOWN:null";
    default:
        return "vt " + std::to_string(v.vt());
    }
}

// The result of a conversion: the value, or the failure's name.
std::string Converted(const Variant& src, VARTYPE vt)
{
    // The target starts with a known value, so each row that expects a failure also checks that
    // the failed conversion left the target alone.
    Variant dest = Variant::FromString("untouched");
    const HRESULT hr = VariantChangeType(dest, src, 0, vt);
    if (FAILED(hr)) {
        if (Describe(dest) != "BSTR:'untouched'")
            return "failure changed the target";
        // HResultName gives null for a code it does not know, and a std::string must not be built
        // from null.
        return HResultName(hr) ? HResultName(hr) : "failed";
    }
    return Describe(dest);
}

Variant Text(const char* utf8)
{
    return Variant::FromString(utf8);
}

DATE Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    DATE date = 0;
    // EXPECT is needed here, as ASSERT returns without a value on failure and so does not compile
    // in a function that returns one. After a failure the caller gets whatever date holds, 0
    // unless the call changed it.
    EXPECT_TRUE(OleDateFromParts(y, mo, d, h, mi, s, &date));
    return date;
}

// One conversion to try. The expected string is in the form Describe prints, such as "I4:2", or is
// the name of an HRESULT.
struct Row
{
    Variant src;
    VARTYPE vt;
    std::string expected;
};

// Holds the default locale steady around each test. Check names the source, the target type and
// the current locale when a row fails, as the same rows may run under more than one locale.
class VariantChangeTypeTest : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void TearDown() override { QLocale::setDefault(m_Saved); }
    void Check(const std::vector<Row>& rows)
    {
        for (const auto& r : rows)
            EXPECT_EQ(Converted(r.src, r.vt), r.expected)
                << Describe(r.src) << " -> vt " << r.vt << " in " << QLocale().name().toStdString();
    }

    // Sets no locale of its own, so that a caller can repeat the rows under several.
    void CheckTextRows();

private:
    // A default-constructed QLocale is the current default. This one is built with the fixture,
    // before SetUp changes the default, so TearDown can put the earlier one back.
    QLocale m_Saved;
};

// An interface of the test's own, with an IID that serves only to make a COM object for the object
// rows.
struct IThing : IUnknown
{
    static constexpr IID iid = Guid("0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9");
};
// The smallest object a variant can hold here. It offers no IDispatch, which the E_NOINTERFACE row
// relies on.
class Thing : public ComObject<IThing>
{
};

constexpr std::int64_t kI8Max = std::numeric_limits<std::int64_t>::max();

} // namespace

// Reals are rounded before the range check. 254.5 goes to the even 254 and fits VT_UI1, 255.5 goes
// to 256 and overflows, and -0.5 becomes 0 and so fits an unsigned type. 2147483647.5 rounds to
// 2147483648, one past VT_I4. A boolean target is not rounded: 0.4 is not zero and gives true.
// 16777217 is 2^24 + 1, which a float cannot hold, so it becomes 16777216 without an error.
TEST_F(VariantChangeTypeTest, BetweenNumbers)
{
    // Currency rows show raw ten-thousandths. CY{25000} is 2.5 and goes to the even 2, while
    // CY{-25001} is past the half and goes to -3. Halves go to even on the way in as well: 1.00005
    // is 10000.5 and gives 10000, where CY::FromDouble gives 10001. E_FAIL is a negative 32-bit
    // number, so it overflows VT_UI4, although the same bits in a VT_UI4 do convert to VT_ERROR.
    // The 29 nines are more digits than a decimal keeps, so they round up to 1.
    Check({
        // integers: range checks both ways
        {Variant::FromI4(-32768), VT_I2, "I2:-32768"},
        {Variant::FromI4(32768), VT_I2, "DISP_E_OVERFLOW"},
        {Variant::FromI2(-1), VT_UI1, "DISP_E_OVERFLOW"},
        {Variant::FromUI1(255), VT_I1, "DISP_E_OVERFLOW"},
        {Variant::FromI1(-128), VT_I4, "I4:-128"},
        {Variant::FromUI2(65535), VT_I2, "DISP_E_OVERFLOW"},
        {Variant::FromUI4(4294967295u), VT_I4, "DISP_E_OVERFLOW"},
        {Variant::FromUI4(4294967295u), VT_I8, "I8:4294967295"},
        {Variant::FromI8(kI8Max), VT_UI8, "UI8:9223372036854775807"},
        {Variant::FromUI8(~0ull), VT_I8, "DISP_E_OVERFLOW"},
        {Variant::FromI8(-1), VT_UI8, "DISP_E_OVERFLOW"},
        {Variant::FromInt(-5), VT_UINT, "DISP_E_OVERFLOW"},
        {Variant::FromUInt(7), VT_INT, "INT:7"},
        // reals round half to even
        {Variant::FromR8(2.5), VT_I4, "I4:2"},
        {Variant::FromR8(3.5), VT_I4, "I4:4"},
        {Variant::FromR8(-2.5), VT_I4, "I4:-2"},
        {Variant::FromR8(-3.5), VT_I2, "I2:-4"},
        {Variant::FromR8(0.5), VT_UI1, "UI1:0"},
        {Variant::FromR8(254.5), VT_UI1, "UI1:254"},
        {Variant::FromR8(255.5), VT_UI1, "DISP_E_OVERFLOW"},
        {Variant::FromR8(-0.5), VT_UI1, "UI1:0"},
        {Variant::FromR8(2147483647.4), VT_I4, "I4:2147483647"},
        {Variant::FromR8(2147483647.5), VT_I4, "DISP_E_OVERFLOW"},
        {Variant::FromR8(std::nan("")), VT_I4, "DISP_E_OVERFLOW"},
        {Variant::FromR8(1e300), VT_I8, "DISP_E_OVERFLOW"},
        {Variant::FromR4(1.5f), VT_I2, "I2:2"},
        {Variant::FromI4(16777217), VT_R4, "R4:16777216"},
        {Variant::FromR8(1e39), VT_R4, "DISP_E_OVERFLOW"},
        {Variant::FromR4(0.1f), VT_R8, "R8:0.10000000149011612"},
        // currency: exact, four places, half to even
        {Variant::FromCy(CY{25000}), VT_I4, "I4:2"},
        {Variant::FromCy(CY{35000}), VT_I4, "I4:4"},
        {Variant::FromCy(CY{-25001}), VT_I4, "I4:-3"},
        {Variant::FromI4(5), VT_CY, "CY:50000"},
        {Variant::FromI8(kI8Max), VT_CY, "DISP_E_OVERFLOW"},
        {Variant::FromR8(1.00005), VT_CY, "CY:10000"},
        {Variant::FromR8(1.00015), VT_CY, "CY:10002"},
        {Variant::FromR8(-0.12345), VT_CY, "CY:-1234"},
        {Variant::FromR8(1e15), VT_CY, "DISP_E_OVERFLOW"},
        {Variant::FromCy(CY{15000}), VT_R8, "R8:1.5"},
        {Variant::FromCy(CY{kI8Max}), VT_I8, "I8:922337203685478"},
        // dates are days
        {Variant::FromDate(1.5), VT_I4, "I4:2"},
        {Variant::FromI4(2), VT_DATE, "DATE:2"},
        {Variant::FromR8(-1.25), VT_DATE, "DATE:-1.25"},
        {Variant::FromI4(2958466), VT_DATE, "DISP_E_OVERFLOW"},
        {Variant::FromR8(-657434.5), VT_DATE, "DISP_E_OVERFLOW"},
        {Variant::FromDate(2.25), VT_CY, "CY:22500"},
        // booleans are -1 and 0
        {Variant::FromBool(true), VT_I4, "I4:-1"},
        {Variant::FromBool(true), VT_R8, "R8:-1"},
        {Variant::FromBool(true), VT_UI1, "DISP_E_OVERFLOW"},
        {Variant::FromBool(false), VT_I2, "I2:0"},
        {Variant::FromI4(2), VT_BOOL, "BOOL:-1"},
        {Variant::FromR8(0.4), VT_BOOL, "BOOL:-1"},
        {Variant::FromCy(CY{0}), VT_BOOL, "BOOL:0"},
        // error codes pass among the 32-bit integers only
        {Variant::FromError(E_FAIL), VT_I4, "I4:-2147467259"},
        {Variant::FromError(E_FAIL), VT_UI4, "DISP_E_OVERFLOW"},
        {Variant::FromI4(-2147467259), VT_ERROR, "ERROR:80004005"},
        {Variant::FromUI4(0x80004005u), VT_ERROR, "ERROR:80004005"},
        {Variant::FromError(E_FAIL), VT_R8, "DISP_E_TYPEMISMATCH"},
        {Variant::FromR8(1), VT_ERROR, "DISP_E_TYPEMISMATCH"},
        // decimals
        {Variant::FromR8(-1.5), VT_DECIMAL, "DECIMAL:-15/1"},
        {Variant::FromDecimal(DECIMAL{0, 2, 0, 0, 12345}), VT_R8, "R8:123.45"},
        {Variant::FromDecimal(DECIMAL{0, 1, DECIMAL_NEG, 0, 25}), VT_I4, "I4:-2"},
        {Variant::FromR8(1e30), VT_DECIMAL, "DISP_E_OVERFLOW"},
        {Variant::FromR8(1e-30), VT_DECIMAL, "DECIMAL:0/0"},
        {Text("0.99999999999999999999999999999"), VT_DECIMAL, "DECIMAL:1/0"},
    });
}

TEST_F(VariantChangeTypeTest, EmptyNullObjectsAndArrays)
{
    // The temporary from MakeCom lives to the end of this statement, so the raw pointer is still
    // valid when the IUnknown pointer is built from it.
    const Variant object = Variant::FromUnknown(ComPtr<IUnknown>(MakeCom<Thing>().get()));
    // An empty variant converts to the zero, empty text or null object of the target type, while a
    // null variant converts only to VT_NULL. Two kinds of refusal are kept apart: a type that
    // cannot be a target at all, such as VT_LPSTR or one with VT_BYREF, is a bad type, and a
    // possible type that the value cannot reach is a mismatch. VT_DISPATCH depends on what the
    // object supports, so it fails with E_NOINTERFACE.
    Check({
        {Variant(), VT_I4, "I4:0"},
        {Variant(), VT_R8, "R8:0"},
        {Variant(), VT_CY, "CY:0"},
        {Variant(), VT_DATE, "DATE:0"},
        {Variant(), VT_BOOL, "BOOL:0"},
        {Variant(), VT_BSTR, "BSTR:''"},
        {Variant(), VT_UNKNOWN, "UNKNOWN:null"},
        {Variant(), VT_EMPTY, "EMPTY"},
        {Variant(), VT_ERROR, "DISP_E_TYPEMISMATCH"},
        {Variant(), VT_NULL, "DISP_E_TYPEMISMATCH"},
        {Variant::Null(), VT_NULL, "NULL"},
        {Variant::Null(), VT_I4, "DISP_E_TYPEMISMATCH"},
        {Variant::Null(), VT_BSTR, "DISP_E_TYPEMISMATCH"},
        {Variant::Null(), VT_EMPTY, "DISP_E_TYPEMISMATCH"},
        {Variant::FromI4(1), VT_EMPTY, "DISP_E_TYPEMISMATCH"},
        {Variant::FromI4(1), VT_NULL, "DISP_E_TYPEMISMATCH"},
        {object, VT_I4, "DISP_E_TYPEMISMATCH"},
        {object, VT_BSTR, "DISP_E_TYPEMISMATCH"},
        {object, VT_DISPATCH, "E_NOINTERFACE"},
        {Variant::FromI4(1), VT_UNKNOWN, "DISP_E_TYPEMISMATCH"},
        {Variant::FromArray(SafeArray::Vector(VT_I4, 0, 1)), VT_I4, "DISP_E_TYPEMISMATCH"},
        {Variant::FromI4(1), VT_ARRAY | VT_I4, "DISP_E_TYPEMISMATCH"},
        {Variant::FromI4(1), VT_I4 | VT_BYREF, "DISP_E_BADVARTYPE"},
        {Variant::FromI4(1), VT_LPSTR, "DISP_E_BADVARTYPE"},
    });

    // By-reference sources convert as their value; in place works too.
    std::int32_t number = 42;
    // The variant holds the address of number, so number has to outlive the conversion.
    EXPECT_EQ(Converted(Variant::ByRef(VT_I4, &number), VT_BSTR), "BSTR:'42'");
    Variant inner = Variant::FromR8(2.5);
    EXPECT_EQ(Converted(Variant::ByRef(&inner), VT_I2), "I2:2");
    Variant v = Variant::FromString("17");
    // Source and target are the same variant, so the text "17" has to be read before the result
    // takes its place.
    ASSERT_EQ(VariantChangeType(v, v, 0, VT_UI1), S_OK);
    EXPECT_EQ(Describe(v), "UI1:17");
}

TEST_F(VariantChangeTypeTest, TextThatIsNoNumberOrTooLarge)
{
    // The same in both locales.
    for (const char* name : {"C", "de_DE"}) {
        // Replaces the C locale that SetUp chose. TearDown still restores the saved one.
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        CheckTextRows();
    }
}

// The numbers in these rows contain no decimal or group separator, which is why one set of results
// holds for both locales.
void VariantChangeTypeTest::CheckTextRows()
{
    // Text that is no number is a type mismatch, and a number that does not fit the target is an
    // overflow: "12abc" against "99999" for VT_I2. 18446744073709551616 is 2^64, one past VT_UI8.
    // Spaces around the text are ignored, and an exponent is taken even for an integer. The words
    // true and false count in any case of letters, but only for VT_BOOL, so "True" to VT_I4 fails.
    // -kI8Max - 1 spells the lowest 64-bit value, which cannot be written as a plain literal.
    Check({
        {Text("abc"), VT_I4, "DISP_E_TYPEMISMATCH"},
        {Text(""), VT_I4, "DISP_E_TYPEMISMATCH"},
        {Variant::FromBstr(Bstr()), VT_R8, "DISP_E_TYPEMISMATCH"},
        {Text("12abc"), VT_I4, "DISP_E_TYPEMISMATCH"},
        {Text("1-2"), VT_I4, "DISP_E_TYPEMISMATCH"},
        {Text(" 42 "), VT_I4, "I4:42"},
        {Text("+7"), VT_I2, "I2:7"},
        {Text("-32768"), VT_I2, "I2:-32768"},
        {Text("-32769"), VT_I2, "DISP_E_OVERFLOW"},
        {Text("99999"), VT_I2, "DISP_E_OVERFLOW"},
        {Text("2147483648"), VT_I4, "DISP_E_OVERFLOW"},
        {Text("9223372036854775807"), VT_I8, "I8:9223372036854775807"},
        {Text("18446744073709551616"), VT_UI8, "DISP_E_OVERFLOW"},
        {Text("1e400"), VT_R8, "DISP_E_OVERFLOW"},
        {Text("1e39"), VT_R4, "DISP_E_OVERFLOW"},
        {Text("1e5"), VT_I4, "I4:100000"},
        {Text("922337203685478"), VT_CY, "DISP_E_OVERFLOW"},
        {Text("True"), VT_BOOL, "BOOL:-1"},
        {Text(" true "), VT_BOOL, "BOOL:-1"},
        {Text("FALSE"), VT_BOOL, "BOOL:0"},
        {Text("0"), VT_BOOL, "BOOL:0"},
        {Text("-1"), VT_BOOL, "BOOL:-1"},
        {Text("yes"), VT_BOOL, "DISP_E_TYPEMISMATCH"},
        {Variant::FromBool(true), VT_BSTR, "BSTR:'True'"},
        {Variant::FromBool(false), VT_BSTR, "BSTR:'False'"},
        {Variant::FromI8(-kI8Max - 1), VT_BSTR, "BSTR:'-9223372036854775808'"},
        {Variant::FromUI1(200), VT_BSTR, "BSTR:'200'"},
        {Variant::FromError(E_FAIL), VT_BSTR, "DISP_E_TYPEMISMATCH"},
        {Text("True"), VT_I4, "DISP_E_TYPEMISMATCH"},
        {Text("31.02.2026"), VT_DATE, "DISP_E_TYPEMISMATCH"},
        {Text("25:00"), VT_DATE, "DISP_E_TYPEMISMATCH"},
        {Text("12:00:00:00"), VT_DATE, "DISP_E_TYPEMISMATCH"},
        {Text("1.2"), VT_DATE, "DISP_E_TYPEMISMATCH"},
        {Text("soon"), VT_DATE, "DISP_E_TYPEMISMATCH"},
    });
}

namespace {

// A value and its text in the C locale and in German; "back" rows read the
// text back into the value's type.
struct LocaleRow
{
    Variant value;
    const char* cText;
    const char* deText;
    // False where the text loses part of the value: -0.0 is written without its sign, and a third
    // is cut to 15 digits.
    bool back = true;
};

} // namespace

TEST_F(VariantChangeTypeTest, NumbersAndDatesAsTextInTwoLocales)
{
    // Reals are written with up to 15 significant digits, and very large or small ones with an
    // exponent of at least two digits, as in 1.5E-05. Currency drops trailing zeros, so raw 120000
    // is "12". A date at midnight is written without a time, and a time on day 0 without a date,
    // so 0.75 is "18:00:00". The value 0.0 is both, and is written as the date.
    const LocaleRow rows[] = {
        {Variant::FromR8(1.5), "1.5", "1,5"},
        {Variant::FromR8(-1234.5), "-1234.5", "-1234,5"},
        {Variant::FromR8(0.1), "0.1", "0,1"},
        {Variant::FromR8(-0.0), "0", "0", false},
        {Variant::FromR8(1e20), "1E+20", "1E+20"},
        {Variant::FromR8(1.5e-5), "1.5E-05", "1,5E-05"},
        {Variant::FromR8(1.0 / 3), "0.333333333333333", "0,333333333333333", false},
        {Variant::FromR4(1.1f), "1.1", "1,1"},
        {Variant::FromI2(-12), "-12", "-12"},
        {Variant::FromI4(1234567), "1234567", "1234567"},
        {Variant::FromCy(CY{15000}), "1.5", "1,5"},
        {Variant::FromCy(CY{-2500}), "-0.25", "-0,25"},
        {Variant::FromCy(CY{120000}), "12", "12"},
        {Variant::FromDate(Date(2026, 12, 14)), "12/14/2026", "14.12.2026"},
        {Variant::FromDate(Date(2026, 12, 14, 12, 34, 56)), "12/14/2026 12:34:56",
         "14.12.2026 12:34:56"},
        {Variant::FromDate(0.75), "18:00:00", "18:00:00"},
        {Variant::FromDate(0.0), "12/30/1899", "30.12.1899"},
        {Variant::FromDate(-1.25), "12/29/1899 06:00:00", "29.12.1899 06:00:00"},
        {Variant::FromDate(Date(100, 1, 1)), "01/01/0100", "01.01.0100"},
    };
    for (const char* name : {"C", "de_DE"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        const bool c = std::string(name) == "C";
        for (const auto& r : rows) {
            const std::string text = c ? r.cText : r.deText;
            EXPECT_EQ(Converted(r.value, VT_BSTR), "BSTR:'" + text + "'") << name;
            if (r.back) {
                // Reads the text back under the same locale that wrote it. Describe prints all the
                // digits, so the value has to come back exactly.
                EXPECT_EQ(Converted(Text(text.c_str()), r.value.vt()), Describe(r.value))
                    << name << " '" << text << "'";
            }
        }
    }
}

TEST_F(VariantChangeTypeTest, LocaleSeparatorsOnInput)
{
    QLocale::setDefault(QLocale::c());
    // A group separator is dropped wherever it stands before the decimal point, so "1,5" is 15,
    // but after the point it is refused, as in "1.234,5". Currency text rounds halves to even:
    // 0.00005 is half a ten-thousandth and gives 0, 0.00015 is one and a half and gives 2. Dates
    // are read month first, and the year 26 means 2026. Whole days print without a decimal point,
    // so the expected date can be built from an int.
    Check({
        {Text("1.5"), VT_R8, "R8:1.5"},
        {Text("1,5"), VT_R8, "R8:15"}, // a group separator here
        {Text("1,234.5"), VT_R8, "R8:1234.5"},
        {Text("1.234,5"), VT_R8, "DISP_E_TYPEMISMATCH"},
        {Text("2.5"), VT_I4, "I4:2"},
        {Text("3.5"), VT_I4, "I4:4"},
        {Text("1.23456"), VT_CY, "CY:12346"},
        {Text("0.00005"), VT_CY, "CY:0"},
        {Text("0.00015"), VT_CY, "CY:2"},
        {Text("12/14/26"), VT_DATE, "DATE:" + std::to_string(int(Date(2026, 12, 14)))},
        {Text("1/2/1930"), VT_DATE, "DATE:" + std::to_string(int(Date(1930, 1, 2)))},
        {Text("14 December 2026"), VT_DATE, "DATE:" + std::to_string(int(Date(2026, 12, 14)))},
    });
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    // The two separators change roles, so "1.5" is now 15 and "1,234.5" is refused. Dates are read
    // day first, with month names short or long and a weekday in front allowed, and a currency
    // sign may follow an amount.
    Check({
        {Text("1,5"), VT_R8, "R8:1.5"},
        {Text("1.5"), VT_R8, "R8:15"},
        {Text("1.234,5"), VT_R8, "R8:1234.5"},
        {Text("1,234.5"), VT_R8, "DISP_E_TYPEMISMATCH"},
        {Text("2,5"), VT_I4, "I4:2"},
        {Text("1,23456 €"), VT_CY, "CY:12346"},
        {Text("14.12.26"), VT_DATE, "DATE:" + std::to_string(int(Date(2026, 12, 14)))},
        {Text("14. Dez. 2026"), VT_DATE, "DATE:" + std::to_string(int(Date(2026, 12, 14)))},
        {Text("Montag, 14. Dezember 2026"), VT_DATE,
         "DATE:" + std::to_string(int(Date(2026, 12, 14)))},
    });
    // A locale that groups with a narrow no-break space also takes a plain one.
    QLocale::setDefault(QLocale(QStringLiteral("fr_FR")));
    Check({
        {Text("1\u202F234,5"), VT_R8, "R8:1234.5"},
        {Text("1 234,5"), VT_R8, "R8:1234.5"},
    });
    // This locale uses a 12-hour clock, so 13:02:03 is written 1:02:03 PM with no leading zero on
    // the hour.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    EXPECT_EQ(Converted(Variant::FromDate(Date(2026, 12, 14, 13, 2, 3)), VT_BSTR),
              "BSTR:'12/14/2026 1:02:03 PM'");
    char expected[64];
    // The half hour makes the value fractional, so the expected text is built with the same format
    // that Describe uses for dates. 12:30 am is hour 0, not hour 12.
    std::snprintf(expected, sizeof expected, "DATE:%.17g", Date(2026, 12, 14, 0, 30, 0));
    EXPECT_EQ(Converted(Text("12/14/2026 12:30 am"), VT_DATE), expected);
}

// Text kept as it is, other values as their text, and an object, which has no
// text form, refused with the text left alone.
TEST_F(VariantChangeTypeTest, ValueToText)
{
    const Variant object = Variant::FromUnknown(ComPtr<IUnknown>(MakeCom<Thing>().get()));
    // SetUp's C locale gives 2.5 its point, while "Åsa 1,5" is text already and keeps its comma.
    // An empty variant counts as converted and gives an empty text, whereas null is refused just
    // as the object is.
    const struct
    {
        Variant value;
        bool converts;
        std::string text;
    } cases[] = {
        {Variant::FromString("Åsa 1,5"), true, "Åsa 1,5"},
        {Variant::FromI4(-42), true, "-42"},
        {Variant::FromR8(2.5), true, "2.5"},
        {Variant(), true, ""},
        {object, false, "before"},
        {Variant::Null(), false, "before"},
    };
    for (const auto& c : cases) {
        // Set afresh for each case, so that "before" in a refused row proves the call did not
        // write to the text.
        std::string text = "before";
        EXPECT_EQ(VariantToText(c.value, text), c.converts) << Describe(c.value);
        EXPECT_EQ(text, c.text) << Describe(c.value);
    }
}
