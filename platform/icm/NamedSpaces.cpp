/*
 * Converts a colour space's gamma and xy chromaticities into a float description relative to D50.
 * A table row goes through RgbToXyzMatrix, which builds the matrix of primaries, scales it to the
 * space's white and hands it to AdaptToD50. Both steps need inverses, and these come from
 * LuDecompose followed by InvertMatrix, which calls LuSolve once per column. The functions share
 * only constant tables, so they can be called in any order.
 */
#include "platform/icm/NamedSpaces.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace icm {

namespace {

// The blank row 0 lets a code index the table directly, with code 1 giving sRGB and code 9 Wide
// Gamut RGB. Reordering rows changes what a code means, and adding one needs kLastNamedSpace
// raised with it.
constexpr NamedSpace kSpaces[] = {
    {"", "", 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"sRGB", "sRGB", 2.2, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06, 0.3127, 0.329},
    {"Adobe RGB (1998)", "Adobe RGB", 2.2, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06, 0.3127, 0.329},
    {"Apple RGB", "Apple RGB", 1.8, 0.625, 0.34, 0.28, 0.595, 0.155, 0.07, 0.3127, 0.329},
    {"CIE RGB", "CIE RGB", 2.2, 0.735, 0.265, 0.274, 0.717, 0.167, 0.009, 0.3333, 0.3333},
    {"ColorMatch RGB", "ColorMatch RGB", 1.8, 0.63, 0.34, 0.295, 0.605, 0.155, 0.077, 0.3457,
     0.3585},
    {"NTSC (1953)", "NTSC", 2.2, 0.67, 0.33, 0.21, 0.71, 0.14, 0.08, 0.3101, 0.3162},
    {"EBU (PAL/SECAM)", "PAL/SECAM", 2.2, 0.64, 0.33, 0.29, 0.6, 0.15, 0.06, 0.3127, 0.329},
    {"SMPTE-C", "SMPTE-C", 2.2, 0.63, 0.34, 0.31, 0.595, 0.155, 0.07, 0.3127, 0.329},
    {"Wide Gamut RGB", "Wide Gamut RGB", 2.2, 0.7347, 0.2653, 0.1152, 0.8264, 0.1566, 0.0177,
     0.3457, 0.3585},
};

// The published Bradford cone-response matrix.
constexpr Matrix3 kBradford = {
    {{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};

// XYZ of a chromaticity scaled to Y = 1, used for primaries as well as whites. For x = 0.3127, y =
// 0.329 it gives about (0.9505, 1, 1.0891). y must not be 0, since it is the divisor.
Vector3 WhiteOf(double x, double y)
{
    return {x / y, 1.0, (1.0 - x - y) / y};
}

} // namespace

const NamedSpace* FindNamedSpace(int code)
{
    if (code < kFirstNamedSpace || code > kLastNamedSpace)
        return nullptr;
    return &kSpaces[code];
}

SpaceDescription NamedSpaceDescription(const NamedSpace& s)
{
    const Matrix3 m = RgbToXyzMatrix(s.xr, s.yr, s.xg, s.yg, s.xb, s.yb, s.xw, s.yw);
    SpaceDescription d{};
    d[0] = d[1] = d[2] = float(s.gamma);
    // Matrix columns are laid out one after another, so green's Y (column 1, row 1) lands at 3 + 3
    // + 1 = 7.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            d[3 + column * 3 + row] = float(m[row][column]);
    return d;
}

Matrix3 RgbToXyzMatrix(double xr, double yr, double xg, double yg, double xb, double yb, double xw,
                       double yw)
{
    const Vector3 r = WhiteOf(xr, yr), g = WhiteOf(xg, yg), b = WhiteOf(xb, yb);
    Matrix3 p{};
    for (int row = 0; row < 3; ++row)
        p[row] = {r[row], g[row], b[row]};
    const Vector3 w = WhiteOf(xw, yw);
    // The primaries in p all have Y = 1, so their relative strengths are still unknown. Solving
    // p.s = w gives the factors that make RGB (1, 1, 1) produce exactly the white w.
    const Vector3 s = MultiplyMatrixVector(InvertMatrix(LuDecompose(p)), w);
    return AdaptToD50(w, MultiplyMatrices(p, DiagonalMatrix(s)));
}

// Scales in cone space: the products apply right to left, so m is first taken through Bradford,
// each response is multiplied by the D50-to-white ratio, and the inverse returns to XYZ. The white
// itself therefore maps to kD50White.
Matrix3 AdaptToD50(const Vector3& white, const Matrix3& m)
{
    const Vector3 to = MultiplyMatrixVector(kBradford, kD50White);
    const Vector3 from = MultiplyMatrixVector(kBradford, white);
    const Matrix3 inverse = InvertMatrix(LuDecompose(kBradford));
    return MultiplyMatrices(inverse, MultiplyMatrices(DiagonalMatrix(DivideVectors(to, from)),
                                                      MultiplyMatrices(kBradford, m)));
}

Vector3 MultiplyMatrixVector(const Matrix3& a, const Vector3& v)
{
    Vector3 r{};
    for (int i = 0; i < 3; ++i)
        r[i] = a[i][0] * v[0] + a[i][1] * v[1] + a[i][2] * v[2];
    return r;
}

Matrix3 MultiplyMatrices(const Matrix3& a, const Matrix3& b)
{
    Matrix3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
}

Matrix3 DiagonalMatrix(const Vector3& v)
{
    Matrix3 r{};
    for (int i = 0; i < 3; ++i)
        r[i][i] = v[i];
    return r;
}

Vector3 DivideVectors(const Vector3& a, const Vector3& b)
{
    return {a[0] / b[0], a[1] / b[1], a[2] / b[2]};
}

LuDecomposition LuDecompose(const Matrix3& a)
{
    LuDecomposition d;
    d.lu = a;
    Matrix3& m = d.lu;
    for (int i = 0; i < 3; ++i) {
        int pr = i, pc = i;
        double best = 0;
        // The largest remaining element becomes the pivot, which keeps every multiplier f below at
        // magnitude 1 or less. For diag(1, 5, 3) the pivots are 5, 3, 1, and rows and columns both
        // end as {1, 2, 0}.
        for (int r = i; r < 3; ++r)
            for (int c = i; c < 3; ++c)
                if (std::fabs(m[r][c]) > best) {
                    best = std::fabs(m[r][c]);
                    pr = r;
                    pc = c;
                }
        // The whole remaining block is zero, so the rank is i. The zeros stay on the diagonal,
        // where LuSolve and InvertMatrix look for them.
        if (best == 0)
            break;
        if (pr != i) {
            // Whole rows are exchanged, including the multipliers already stored left of the
            // diagonal, so that they stay with their row.
            std::swap(m[pr], m[i]);
            std::swap(d.rows[pr], d.rows[i]);
            d.sign = -d.sign;
        }
        if (pc != i) {
            for (auto& row : m)
                std::swap(row[pc], row[i]);
            std::swap(d.columns[pc], d.columns[i]);
            d.sign = -d.sign;
        }
        for (int r = i + 1; r < 3; ++r) {
            const double f = m[r][i] / m[i][i];
            if (f == 0)
                continue;
            for (int k = i + 1; k < 3; ++k)
                m[r][k] -= f * m[i][k];
            m[r][i] = f;
        }
    }
    return d;
}

Vector3 LuSolve(const LuDecomposition& d, const Vector3& b)
{
    const Matrix3& m = d.lu;
    Vector3 y{};
    for (int i = 0; i < 3; ++i) {
        // rows[i] is the original row now at position i, so b is read in pivoted order. The lower
        // triangle has a unit diagonal, hence no division in this pass.
        double sum = b[d.rows[i]];
        for (int k = 0; k < i; ++k)
            sum -= m[i][k] * y[k];
        y[i] = sum;
    }
    Vector3 z{};
    for (int i = 2; i >= 0; --i) {
        double sum = y[i];
        for (int k = i + 1; k < 3; ++k)
            sum -= m[i][k] * z[k];
        // A zero pivot leaves this unknown free: a zero remainder is consistent and the unknown is
        // set to 0, while any other remainder contradicts the equations.
        if (m[i][i] == 0) {
            if (sum != 0)
                throw std::invalid_argument("matrix LR solution does not exist!");
            z[i] = 0;
        } else {
            z[i] = sum / m[i][i];
        }
    }
    Vector3 x{};
    // Column exchanges renamed the unknowns; columns[i] puts each back at its original index.
    for (int i = 0; i < 3; ++i)
        x[d.columns[i]] = z[i];
    return x;
}

Matrix3 InvertMatrix(const LuDecomposition& d)
{
    // Testing the last pivot is enough, because complete pivoting moves the zeros of a singular
    // matrix to the end of the diagonal.
    if (d.lu[2][2] == 0)
        throw std::invalid_argument("matrix is not invertable!");
    Matrix3 r{};
    for (int j = 0; j < 3; ++j) {
        Vector3 e{};
        e[j] = 1;
        const Vector3 column = LuSolve(d, e);
        for (int i = 0; i < 3; ++i)
            r[i][j] = column[i];
    }
    return r;
}

} // namespace icm
