#pragma once
// Integer scaling without overflow of the product.
#include <algorithm>
#include <climits>
#include <cstdlib>

// a x b / c rounded to the nearest integer, halves away from zero.
inline int MulDiv(int a, int b, int c)
{
    const long long product = static_cast<long long>(a) * b;
    const long long half = std::llabs(c) / 2;
    const long long q = ((product < 0) != (c < 0)) ? (product - half) / c : (product + half) / c;
    return int(std::clamp<long long>(q, INT_MIN, INT_MAX));
}
