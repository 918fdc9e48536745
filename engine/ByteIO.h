/*
 * Splits 16- and 32-bit numbers into bytes and joins them again by shifts, so the result does not
 * depend on the machine's byte order. The writer appends to a buffer it does not own, which must
 * outlive it; the free functions work at a bare pointer and check no bounds, so the caller must
 * first make sure of the 2 or 4 bytes.
 */
#pragma once
// Little- and big-endian fields in byte buffers, for the engine's own file
// and stream forms.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mzrImage {

// Fields appended to a vector of bytes (of any allocator).
template <class Buffer>
class BasicByteWriter
{
public:
    explicit BasicByteWriter(Buffer& out) : m_Out(out) {}

    void U8(std::uint32_t v) { m_Out.push_back(std::uint8_t(v)); }
    void U16(std::uint32_t v)
    {
        U8(v);
        U8(v >> 8);
    }
    // The low half goes first: 0x11223344 is appended as 44 33 22 11.
    void U32(std::uint32_t v)
    {
        U16(v);
        U16(v >> 16);
    }
    void U16BE(std::uint32_t v)
    {
        U8(v >> 8);
        U8(v);
    }
    void U32BE(std::uint32_t v)
    {
        U16BE(v >> 16);
        U16BE(v);
    }
    void Zeros(std::size_t n) { m_Out.insert(m_Out.end(), n, 0); }
    void Bytes(const std::uint8_t* p, std::size_t n) { m_Out.insert(m_Out.end(), p, p + n); }
    std::size_t Size() const { return m_Out.size(); }

private:
    Buffer& m_Out;
};

using ByteWriter = BasicByteWriter<std::vector<std::uint8_t>>;

inline std::uint32_t GetU16(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8);
}
inline std::uint32_t GetU32(const std::uint8_t* p)
{
    return GetU16(p) | (GetU16(p + 2) << 16);
}
inline std::uint32_t GetU32BE(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           p[3];
}
inline void SetU32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

} // namespace mzrImage
