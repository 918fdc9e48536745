#pragma once
// The nine built-in RGB working spaces and the small 3 x 3 matrix library that
// turns a space's chromaticities into its D50-adapted RGB-to-XYZ matrix.
#include <array>

namespace icm {

using Vector3 = std::array<double, 3>;
using Matrix3 = std::array<Vector3, 3>; // row order: m[row][column]

struct NamedSpace
{
    const char* displayName; // shown in the colour-management dialog
    const char* shortName;   // compared with the start of a printer profile's description
    double gamma;
    double xr, yr, xg, yg, xb, yb, xw, yw;
};

constexpr int kFirstNamedSpace = 1;
constexpr int kLastNamedSpace = 9;

// The row of a code 1..9; nullptr for any other code.
const NamedSpace* FindNamedSpace(int code);

// Gamma three times, then the XYZ of the red, green and blue primaries (the
// columns of the adapted matrix), narrowed to float: 48 bytes.
using SpaceDescription = std::array<float, 12>;
SpaceDescription NamedSpaceDescription(const NamedSpace& space);

// The D50 white that profiles are connected through.
constexpr Vector3 kD50White = {0.9642, 1.0, 0.8249};

Matrix3 RgbToXyzMatrix(double xr, double yr, double xg, double yg, double xb, double yb, double xw,
                       double yw);
// Bradford adaptation of a matrix made for the white W to D50.
Matrix3 AdaptToD50(const Vector3& white, const Matrix3& m);

Vector3 MultiplyMatrixVector(const Matrix3& a, const Vector3& v);
Matrix3 MultiplyMatrices(const Matrix3& a, const Matrix3& b);
Matrix3 DiagonalMatrix(const Vector3& v);
Vector3 DivideVectors(const Vector3& a, const Vector3& b);

// LU factors with complete pivoting: unit lower triangle below the diagonal,
// upper triangle on and above it.
struct LuDecomposition
{
    Matrix3 lu{};
    int sign = 1;
    std::array<int, 3> rows{0, 1, 2};
    std::array<int, 3> columns{0, 1, 2};
};

LuDecomposition LuDecompose(const Matrix3& a);
// x with A.x = b; throws std::invalid_argument("matrix LR solution does not exist!").
Vector3 LuSolve(const LuDecomposition& lu, const Vector3& b);
// A^-1; throws std::invalid_argument("matrix is not invertable!").
Matrix3 InvertMatrix(const LuDecomposition& lu);

} // namespace icm
