#pragma once
// The MD5 message digest (RFC 1321). Content identifiers of stored bitmaps are
// MD5 digests of their bytes.
#include <array>
#include <cstdint>

using MD5Digest = std::array<std::uint8_t, 16>;

// The 16-byte digest of length bytes at data, in the standard byte order.
MD5Digest ComputeMD5(const void* data, std::uint32_t length);
