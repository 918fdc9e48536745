#pragma once
// One zlib deflate stream for any number of inputs. Its state (some 256 KB at
// the default level) is allocated once and reset for each input, not made and
// freed per content stream: with glibc, freeing that much at the top of the
// heap gives it back to the system, and taking it again costs system calls
// and fresh pages for every page of a document.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class PdfDeflater
{
public:
    // The level as zlib takes it (-1: zlib's default). A level zlib refuses
    // throws CMyException (E_FAIL), a lack of memory E_OUTOFMEMORY.
    explicit PdfDeflater(int level = -1);
    ~PdfDeflater();
    PdfDeflater(const PdfDeflater&) = delete;
    PdfDeflater& operator=(const PdfDeflater&) = delete;

    // The zlib stream of the bytes (an empty input gives a stream too). A
    // failure of zlib throws CMyException (E_FAIL).
    std::vector<std::uint8_t> Compress(const void* bytes, std::size_t count);

private:
    struct Stream;
    std::unique_ptr<Stream> m_Stream;
};
