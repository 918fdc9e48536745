/*
 * Checks the colour-space table and the 3x3 matrix code that goes with it. The first two tests
 * look a space up by code, then check its packed description or the RGB-to-XYZ matrix built from
 * its chromaticities. The last two drive the LU decomposition directly, whose result feeds both
 * the inverse and the solver, on regular and singular input.
 */
#include "platform/icm/NamedSpaces.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace icm;

namespace {

TEST(NamedSpaces, SrgbDescriptionIsTheD50AdaptedMatrix)
{
    const SpaceDescription d = NamedSpaceDescription(*FindNamedSpace(1));
    // After the three 2.2 values come the XYZ triples of red, green and blue. Their X parts add up
    // to 0.4360 + 0.3851 + 0.1430 = 0.9641, the X of D50.
    const float expected[12] = {2.2f,    2.2f,    2.2f,    0.4360f, 0.2225f, 0.0139f,
                                0.3851f, 0.7169f, 0.0971f, 0.1430f, 0.0606f, 0.7139f};
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(d[i], expected[i], 0.00005) << i;
    // Twelve 4-byte floats with no padding; a layout change stops the build.
    static_assert(sizeof(SpaceDescription) == 48);
}

TEST(NamedSpaces, TableCodesAndWhitesNearD50)
{
    EXPECT_EQ(FindNamedSpace(0), nullptr);
    EXPECT_EQ(FindNamedSpace(10), nullptr);
    EXPECT_EQ(std::string(FindNamedSpace(2)->shortName), "Adobe RGB");
    EXPECT_EQ(std::string(FindNamedSpace(7)->displayName), "EBU (PAL/SECAM)");
    // Every space maps its white (RGB 1, 1, 1) to D50; those with a white
    // close to D50 are hardly changed by the adaptation.
    for (int code = kFirstNamedSpace; code <= kLastNamedSpace; ++code) {
        const NamedSpace& s = *FindNamedSpace(code);
        const Matrix3 m = RgbToXyzMatrix(s.xr, s.yr, s.xg, s.yg, s.xb, s.yb, s.xw, s.yw);
        const Vector3 white = MultiplyMatrixVector(m, {1, 1, 1});
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(white[i], kD50White[i], 1e-9) << code;
    }
    for (int code : {5, 9}) {
        const NamedSpace& s = *FindNamedSpace(code);
        const Matrix3 adapted = RgbToXyzMatrix(s.xr, s.yr, s.xg, s.yg, s.xb, s.yb, s.xw, s.yw);
        // The white's x, y become XYZ scaled to Y = 1.
        const Vector3 w = {s.xw / s.yw, 1.0, (1 - s.xw - s.yw) / s.yw};
        // Adapting the identity yields the adaptation matrix itself; its inverse, multiplied from
        // the left, undoes the adaptation.
        const Matrix3 plain = InvertMatrix(LuDecompose(AdaptToD50(w, DiagonalMatrix({1, 1, 1}))));
        const Matrix3 unadapted = MultiplyMatrices(plain, adapted);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(unadapted[r][c], adapted[r][c], 0.003) << code;
    }
}

TEST(NamedSpaces, LuPivotsAndInverts)
{
    // The largest element lies off the top-left corner: one row and one column
    // swap, so the sign is back at +1.
    const Matrix3 a = {{{1, 2, 0}, {3, 9, 4}, {0, 1, 5}}};
    const LuDecomposition lu = LuDecompose(a);
    EXPECT_EQ(lu.sign, 1);
    // Indexes count from 0: the pivot is the 9 in row 1, column 1.
    EXPECT_EQ(lu.rows[0], 1);
    EXPECT_EQ(lu.columns[0], 1);
    const Matrix3 identity = MultiplyMatrices(a, InvertMatrix(lu));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(identity[r][c], r == c ? 1.0 : 0.0, 1e-12);
    // The right-hand side is a times (1, 1, 1).
    const Vector3 x = LuSolve(lu, {3, 16, 6});
    const Vector3 b = MultiplyMatrixVector(a, x);
    EXPECT_NEAR(b[0], 3, 1e-12);
    EXPECT_NEAR(b[1], 16, 1e-12);
    EXPECT_NEAR(b[2], 6, 1e-12);
}

TEST(NamedSpaces, SingularMatricesThrowTheirTexts)
{
    try {
        InvertMatrix(LuDecompose(Matrix3{}));
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "matrix is not invertable!");
    }
    // Rank 2: a right-hand side outside the column space has no solution,
    // one inside it has (the free component is 0).
    const LuDecomposition lu = LuDecompose({{{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}});
    try {
        // The third equation reads 0 = 1 here, but 0 = 0 in the solvable case below.
        LuSolve(lu, {1, 1, 1});
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "matrix LR solution does not exist!");
    }
    const Vector3 x = LuSolve(lu, {1, 2, 0});
    EXPECT_EQ(x[0], 1);
    EXPECT_EQ(x[1], 2);
    EXPECT_EQ(x[2], 0);
}

} // namespace
