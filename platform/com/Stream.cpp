/*
 * Implements IStream over bytes in memory, and a block-wise copy between any two streams. Each
 * stream object holds its own position and a shared pointer to MemoryBytes, so a write or resize
 * through one clone shows in the others. Reading goes through View and leaves the storage as it
 * is; writing and resizing go through Growable, which first turns a fixed block into a vector.
 * MemoryStreamBytes finds its way back from an interface pointer to the class through a private
 * interface id.
 */
#include "platform/com/Stream.h"
#include "platform/com/FilledStream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

namespace {

// A stream's bytes: a vector, or bytes read in whole and never cleared
// first (a block of a fixed size), which become a vector only when the
// stream is written or resized.
struct MemoryBytes
{
    // While block is set it holds the contents and data is empty; otherwise data holds them and
    // blockSize is 0.
    std::vector<std::uint8_t> data;
    std::unique_ptr<std::uint8_t[]> block;
    std::size_t blockSize = 0;

    std::span<const std::uint8_t> View() const
    {
        if (block)
            return {block.get(), blockSize};
        return data;
    }
    // The block is released only after the copy succeeded, so a failed allocation leaves the
    // contents intact. Spans taken from View before this call must not be used after it.
    std::vector<std::uint8_t>& Growable()
    {
        if (block) {
            data.assign(block.get(), block.get() + blockSize);
            block.reset();
            blockSize = 0;
        }
        return data;
    }
};

// A stream over a shared byte vector; clones share the bytes, not the position.
class MemoryStream final : public ComObject<IStream>
{
public:
    explicit MemoryStream(std::shared_ptr<MemoryBytes> bytes, std::uint64_t pos = 0)
        : m_Bytes(std::move(bytes)), m_Pos(pos)
    {
    }

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        const std::span<const std::uint8_t> bytes = m_Bytes->View();
        ULONG n = 0;
        // A position at or past the end reads 0 bytes; the test also keeps the unsigned
        // subtraction from wrapping. With 10 bytes, position 8 and cb 4, n is 2.
        if (m_Pos < bytes.size())
            n = ULONG(std::min<std::uint64_t>(cb, bytes.size() - m_Pos));
        if (n)
            std::memcpy(pv, bytes.data() + m_Pos, n);
        m_Pos += n;
        if (pcbRead)
            *pcbRead = n;
        return S_OK;
    }

    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        // Cleared early, so that a failed write reports 0 bytes.
        if (pcbWritten)
            *pcbWritten = 0;
        // An empty write returns before Growable, so it neither converts a block nor extends the
        // stream to the position.
        if (cb == 0)
            return S_OK;
        try {
            auto& data = m_Bytes->Growable();
            // A position past the end leaves a gap that resize fills with zeros: 4 bytes, position
            // 10 and cb 2 give 12 bytes, with 4 to 9 zero.
            if (m_Pos + cb > data.size())
                data.resize(m_Pos + cb);
            std::memcpy(data.data() + m_Pos, pv, cb);
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
        m_Pos += cb;
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }

    HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* newPosition) override
    {
        std::int64_t base;
        switch (origin) {
        case STREAM_SEEK_SET:
            base = 0;
            break;
        case STREAM_SEEK_CUR:
            base = std::int64_t(m_Pos);
            break;
        case STREAM_SEEK_END:
            base = std::int64_t(m_Bytes->View().size());
            break;
        default:
            return STG_E_INVALIDFUNCTION;
        }
        const std::int64_t target = base + move;
        if (target < 0)
            return STG_E_INVALIDFUNCTION;
        // A target past the end is accepted and does not change the size; only a later write does.
        m_Pos = std::uint64_t(target);
        if (newPosition)
            *newPosition = m_Pos;
        return S_OK;
    }

    HRESULT SetSize(std::uint64_t newSize) override
    {
        try {
            // Positions are not adjusted, neither here nor in clones, so they may lie past a
            // reduced end, which Read and Write allow for. resize can throw length_error as well
            // as bad_alloc, hence the wider catch.
            m_Bytes->Growable().resize(newSize);
        } catch (const std::exception&) {
            return STG_E_MEDIUMFULL;
        }
        return S_OK;
    }

    HRESULT CopyTo(IStream* pstm, std::uint64_t cb, std::uint64_t* pcbRead,
                   std::uint64_t* pcbWritten) override
    {
        return CopyStreamData(this, pstm, cb, pcbRead, pcbWritten);
    }

    // Writes reach the shared bytes at once, so there is nothing to commit, and Revert undoes
    // nothing.
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }

    HRESULT Stat(STATSTG* st, DWORD) override
    {
        if (!st)
            return STG_E_INVALIDPOINTER;
        *st = STATSTG{};
        st->type = STGTY_STREAM;
        st->cbSize = m_Bytes->View().size();
        return S_OK;
    }

    HRESULT Clone(IStream** ppstm) override
    {
        if (!ppstm)
            return STG_E_INVALIDPOINTER;
        *ppstm = MakeCom<MemoryStream>(m_Bytes, m_Pos).Detach();
        return S_OK;
    }

    std::span<const std::uint8_t> Bytes() const { return m_Bytes->View(); }

    static constexpr IID ownIid = Guid("6f1a0c52-4d7e-4a55-9b0e-3c1f2a7d5e10");

protected:
    void* QueryInterfaceMore(const IID& riid) override
    {
        if (riid == ISequentialStream::iid)
            return static_cast<ISequentialStream*>(this);
        // The pointer goes out as a MemoryStream, which is the type MemoryStreamBytes casts the
        // void pointer back to.
        if (riid == ownIid)
            return this;
        return nullptr;
    }

private:
    std::shared_ptr<MemoryBytes> m_Bytes;
    std::uint64_t m_Pos;
};

} // namespace

ComPtr<IStream> CreateMemoryStream()
{
    return CreateMemoryStream({});
}

ComPtr<IStream> CreateMemoryStream(std::vector<std::uint8_t> initial)
{
    auto bytes = std::make_shared<MemoryBytes>();
    bytes->data = std::move(initial);
    return MakeCom<MemoryStream>(std::move(bytes));
}

HRESULT CreateMemoryStreamFilled(std::size_t size,
                                 const std::function<HRESULT(std::uint8_t*, std::size_t)>& fill,
                                 ComPtr<IStream>* stream)
{
    if (!stream)
        return STG_E_INVALIDPOINTER;
    auto bytes = std::make_shared<MemoryBytes>();
    try {
        // The block's bytes are indeterminate until fill has written them, so fill must write all
        // of size when it reports success.
        bytes->block = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    bytes->blockSize = size;
    // fill runs before the stream exists. On failure the block is freed with bytes and *stream
    // keeps its old value.
    if (const HRESULT hr = fill(bytes->block.get(), size); FAILED(hr))
        return hr;
    *stream = MakeCom<MemoryStream>(std::move(bytes));
    return S_OK;
}

std::vector<std::uint8_t> MemoryStreamBytes(IStream* stream)
{
    if (!stream)
        return {};
    void* p = nullptr;
    // Other streams do not know this id, so the query fails for them and the result is empty.
    if (FAILED(stream->QueryInterface(MemoryStream::ownIid, &p)) || !p)
        return {};
    auto* ms = static_cast<MemoryStream*>(p);
    const std::span<const std::uint8_t> bytes = ms->Bytes();
    // The copy must come before Release, because the span points into the stream's storage.
    // Release balances the reference that QueryInterface added.
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    ms->Release();
    return copy;
}

HRESULT CopyStreamData(IStream* src, IStream* dst, std::uint64_t cb, std::uint64_t* pcbRead,
                       std::uint64_t* pcbWritten)
{
    if (!src || !dst)
        return STG_E_INVALIDPOINTER;
    std::uint64_t totalRead = 0, totalWritten = 0;
    // The buffer holds at most 1 MiB, so 2.5 MiB go over in three rounds. With cb 0 it is empty
    // and the loop does not run.
    std::vector<std::uint8_t> buffer(std::size_t(std::min<std::uint64_t>(cb, 1u << 20)));
    HRESULT hr = S_OK;
    while (totalRead < cb) {
        const ULONG want = ULONG(std::min<std::uint64_t>(cb - totalRead, buffer.size()));
        ULONG got = 0;
        hr = src->Read(buffer.data(), want, &got);
        // Reaching the end of the source early is not an error: the result is S_OK and the totals
        // show the shorter count. A caller can thus pass a very large cb to copy all that is left.
        if (FAILED(hr) || got == 0)
            break;
        totalRead += got;
        ULONG put = 0;
        hr = dst->Write(buffer.data(), got, &put);
        totalWritten += put;
        if (FAILED(hr))
            break;
        // A short write that reports success is turned into an error, since the bytes already read
        // from src would otherwise be lost unnoticed.
        if (put != got) {
            hr = STG_E_MEDIUMFULL;
            break;
        }
    }
    // The totals are reported after a failure too, and may differ when the write fell short.
    if (pcbRead)
        *pcbRead = totalRead;
    if (pcbWritten)
        *pcbWritten = totalWritten;
    return FAILED(hr) ? hr : S_OK;
}
