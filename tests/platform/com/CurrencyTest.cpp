/*
 * Checks the currency type, a 64-bit integer that counts ten-thousandths, in conversion from
 * double and in arithmetic. The Var functions report overflow as an HRESULT, while FromDouble,
 * FromUnits and unary minus throw ComError for it.
 */
#include "platform/com/Currency.h"
#include "platform/com/Unknown.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

} // namespace

TEST(Currency, FromDoubleRoundsHalvesAwayFromZero)
{
    // The second number is the raw count: 0.00015 is 1.5 ten-thousandths and becomes 2, while
    // 0.000049 is 0.49 and becomes 0.
    const std::pair<double, std::int64_t> cases[] = {
        {1.5, 15000},
        {-0.25, -2500},
        {0.00005, 1},
        {-0.00005, -1},
        {0.00015, 2},
        {0.00025, 3},
        {1.00005, 10001},
        {0.000049, 0},
        {12.34564999, 123456},
        {922337203685477.0, 9223372036854770000},
        {0.0, 0},
    };
    for (const auto& [value, raw] : cases) {
        EXPECT_EQ(CY::FromDouble(value).int64, raw) << value;
        EXPECT_DOUBLE_EQ(CY{raw}.ToDouble(), double(raw) / 10000.0);
    }
    CY r{};
    // The largest raw value stands for 922337203685477.5807, so 922337203685478 is already too
    // large.
    for (double bad :
         {922337203685478.0, -922337203685478.0, 1e300, double(INFINITY), std::nan("")})
        EXPECT_EQ(VarCyFromR8(bad, &r), DISP_E_OVERFLOW) << bad;
    EXPECT_THROW(CY::FromDouble(1e16), ComError);
}

TEST(Currency, ArithmeticIsExactAndReportsOverflow)
{
    const CY a = CY::FromRaw(12345); // 1.2345
    const CY b = CY::FromUnits(-2);
    EXPECT_EQ((a + b).int64, -7655);
    EXPECT_EQ((a - b).int64, 32345);
    EXPECT_EQ((a * 3).int64, 37035);
    EXPECT_EQ((-a).int64, -12345);
    EXPECT_EQ(a.Lo(), 12345u);
    EXPECT_EQ(b.Hi(), -1);

    CY r{};
    EXPECT_EQ(VarCyAdd(CY{kMax}, CY{1}, &r), DISP_E_OVERFLOW);
    EXPECT_EQ(VarCySub(CY{kMin}, CY{1}, &r), DISP_E_OVERFLOW);
    // kMax / 2 + 1 is 2^62, and twice that is 2^63, one more than kMax.
    EXPECT_EQ(VarCyMulI4(CY{kMax / 2 + 1}, 2, &r), DISP_E_OVERFLOW);
    EXPECT_EQ(VarCyMulI8(CY{-1}, kMin, &r), DISP_E_OVERFLOW);
    EXPECT_EQ(VarCyMulI4(CY{kMax / 2}, 2, &r), S_OK);
    // kMax is odd, so halving drops one and doubling gives kMax - 1.
    EXPECT_EQ(r.int64, kMax - 1);
    EXPECT_THROW(-CY{kMin}, ComError);
    EXPECT_THROW(CY::FromUnits(kMax / 10000 + 1), ComError);
}
