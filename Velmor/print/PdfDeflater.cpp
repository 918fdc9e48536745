/*
 * Compresses each input into a complete zlib stream of its own, reusing one deflate state. The
 * constructor sets the state up, Compress resets it before every input, and the destructor frees
 * it. Calls on one object must therefore not overlap.
 */
#include "PdfDeflater.h"

#include "MyException.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

struct PdfDeflater::Stream
{
    // Zeroed, so that zlib finds null allocator pointers and uses its own allocator.
    z_stream z{};
};

PdfDeflater::PdfDeflater(int level) : m_Stream(std::make_unique<Stream>())
{
    const int rc = deflateInit(&m_Stream->z, level);
    if (rc == Z_MEM_ERROR)
        THROW_MY_EXCEPTION_AT(E_OUTOFMEMORY, "PdfDeflater", 19);
    if (rc != Z_OK)
        THROW_MY_EXCEPTION_AT(E_FAIL, "PdfDeflater", 21);
}

PdfDeflater::~PdfDeflater()
{
    deflateEnd(&m_Stream->z);
}

std::vector<std::uint8_t> PdfDeflater::Compress(const void* bytes, std::size_t count)
{
    z_stream& z = m_Stream->z;
    if (deflateReset(&z) != Z_OK)
        THROW_MY_EXCEPTION_AT(E_FAIL, "PdfDeflater", 33);
    // zlib counts in 32 bits: larger inputs and outputs go in pieces.
    constexpr std::size_t kPiece = std::numeric_limits<uInt>::max();
    std::vector<std::uint8_t> out(deflateBound(&z, uLong(count)));
    auto in = static_cast<const Bytef*>(bytes);
    std::size_t inLeft = count;
    std::size_t produced = 0;
    for (;;) {
        if (produced == out.size())
            out.resize(out.size() * 2); // never with deflateBound's room
        const auto inPiece = uInt(std::min(inLeft, kPiece));
        const auto outPiece = uInt(std::min(out.size() - produced, kPiece));
        z.next_in = const_cast<Bytef*>(in);
        z.avail_in = inPiece;
        z.next_out = out.data() + produced;
        z.avail_out = outPiece;
        // Z_FINISH goes with the last piece: 5,000,000,000 bytes go in as 4,294,967,295 and then
        // 705,032,705. An empty input finishes at once. Since inLeft only shrinks, no call after a
        // Z_FINISH falls back to Z_NO_FLUSH.
        const int rc = deflate(&z, inPiece == inLeft ? Z_FINISH : Z_NO_FLUSH);
        in += inPiece - z.avail_in;
        inLeft -= inPiece - z.avail_in;
        produced += outPiece - z.avail_out;
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            THROW_MY_EXCEPTION_AT(E_FAIL, "PdfDeflater", 56);
    }
    out.resize(produced);
    return out;
}
