/*
 * Computes the MD5 digest of a memory block in one call. ComputeMD5 feeds whole 64-byte blocks to
 * Transform, which updates the four state words, then one or two padded blocks built from the
 * remaining bytes. Bytes are assembled and split by shifts, so the result does not depend on the
 * machine's byte order.
 */
#include "MD5.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// The sine table: the integer part of 2^32 * |sin(i + 1)|.
const std::array<std::uint32_t, 64>& SineTable()
{
    // Built on the first call; the language makes this initialization happen once even with
    // several threads.
    static const std::array<std::uint32_t, 64> table = [] {
        std::array<std::uint32_t, 64> t{};
        for (int i = 0; i < 64; ++i)
            t[i] = std::uint32_t(std::floor(std::fabs(std::sin(double(i + 1))) * 4294967296.0));
        return t;
    }();
    return table;
}

std::uint32_t RotateLeft(std::uint32_t x, int n)
{
    // n must be 1 to 31, since a shift by 32 is undefined; kShift stays within 4 to 23.
    return (x << n) | (x >> (32 - n));
}

void Transform(std::uint32_t state[4], const std::uint8_t block[64])
{
    const auto& k = SineTable();
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = std::uint32_t(block[i * 4]) | (std::uint32_t(block[i * 4 + 1]) << 8) |
               (std::uint32_t(block[i * 4 + 2]) << 16) | (std::uint32_t(block[i * 4 + 3]) << 24);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        // Each group of 16 steps uses every message word once in its own order; step 17, for
        // instance, takes word (5 * 17 + 1) % 16 = 6.
        switch (i / 16) {
        case 0:
            f = (b & c) | (~b & d);
            g = i;
            break;
        case 1:
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
            break;
        }
        // Must come before the rotation of the variables, as it needs the old a.
        f += a + k[i] + m[g];
        a = d;
        d = c;
        c = b;
        b += RotateLeft(f, kShift[i]);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

} // namespace

MD5Digest ComputeMD5(const void* data, std::uint32_t length)
{
    std::uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::uint32_t done = 0;
    // Comparing the remainder avoids the overflow that done + 64 could have near the 32-bit limit.
    for (; length - done >= 64; done += 64)
        Transform(state, bytes + done);

    // Padding: 0x80, zeros up to 56 bytes of the last block, the length in bits.
    std::uint8_t tail[128] = {};
    const std::uint32_t rest = length - done;
    // With nothing left over, data may be null and must not reach memcpy.
    if (rest)
        std::memcpy(tail, bytes + done, rest);
    tail[rest] = 0x80;
    // The marker byte and the 8-byte length need 9 bytes: 55 remaining bytes fill one block
    // exactly, 56 need a second.
    const std::uint32_t tailLength = rest < 56 ? 64 : 128;
    // Widened first, because the bit count exceeds 32 bits from 512 MiB on.
    const std::uint64_t bits = std::uint64_t(length) * 8;
    for (int i = 0; i < 8; ++i)
        tail[tailLength - 8 + i] = std::uint8_t(bits >> (8 * i));
    Transform(state, tail);
    if (tailLength == 128)
        Transform(state, tail + 64);

    MD5Digest digest;
    for (int i = 0; i < 16; ++i)
        digest[i] = std::uint8_t(state[i / 4] >> (8 * (i % 4)));
    return digest;
}
