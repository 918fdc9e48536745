#include "platform/com/Stream.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

struct MemoryBytes
{
    std::vector<std::uint8_t> data;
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
        const auto size = m_Bytes->data.size();
        ULONG n = 0;
        if (m_Pos < size)
            n = ULONG(std::min<std::uint64_t>(cb, size - m_Pos));
        if (n)
            std::memcpy(pv, m_Bytes->data.data() + m_Pos, n);
        m_Pos += n;
        if (pcbRead)
            *pcbRead = n;
        return S_OK;
    }

    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        if (pcbWritten)
            *pcbWritten = 0;
        if (cb == 0)
            return S_OK;
        try {
            auto& data = m_Bytes->data;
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
            base = std::int64_t(m_Bytes->data.size());
            break;
        default:
            return STG_E_INVALIDFUNCTION;
        }
        const std::int64_t target = base + move;
        if (target < 0)
            return STG_E_INVALIDFUNCTION;
        m_Pos = std::uint64_t(target);
        if (newPosition)
            *newPosition = m_Pos;
        return S_OK;
    }

    HRESULT SetSize(std::uint64_t newSize) override
    {
        try {
            m_Bytes->data.resize(newSize);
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

    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }

    HRESULT Stat(STATSTG* st, DWORD) override
    {
        if (!st)
            return STG_E_INVALIDPOINTER;
        *st = STATSTG{};
        st->type = STGTY_STREAM;
        st->cbSize = m_Bytes->data.size();
        return S_OK;
    }

    HRESULT Clone(IStream** ppstm) override
    {
        if (!ppstm)
            return STG_E_INVALIDPOINTER;
        *ppstm = MakeCom<MemoryStream>(m_Bytes, m_Pos).Detach();
        return S_OK;
    }

    const std::vector<std::uint8_t>& Bytes() const { return m_Bytes->data; }

    static constexpr IID ownIid = Guid("6f1a0c52-4d7e-4a55-9b0e-3c1f2a7d5e10");

protected:
    void* QueryInterfaceMore(const IID& riid) override
    {
        if (riid == ISequentialStream::iid)
            return static_cast<ISequentialStream*>(this);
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

std::vector<std::uint8_t> MemoryStreamBytes(IStream* stream)
{
    if (!stream)
        return {};
    void* p = nullptr;
    if (FAILED(stream->QueryInterface(MemoryStream::ownIid, &p)) || !p)
        return {};
    auto* ms = static_cast<MemoryStream*>(p);
    std::vector<std::uint8_t> copy = ms->Bytes();
    ms->Release();
    return copy;
}

HRESULT CopyStreamData(IStream* src, IStream* dst, std::uint64_t cb, std::uint64_t* pcbRead,
                       std::uint64_t* pcbWritten)
{
    if (!src || !dst)
        return STG_E_INVALIDPOINTER;
    std::uint64_t totalRead = 0, totalWritten = 0;
    std::vector<std::uint8_t> buffer(std::size_t(std::min<std::uint64_t>(cb, 1u << 20)));
    HRESULT hr = S_OK;
    while (totalRead < cb) {
        const ULONG want = ULONG(std::min<std::uint64_t>(cb - totalRead, buffer.size()));
        ULONG got = 0;
        hr = src->Read(buffer.data(), want, &got);
        if (FAILED(hr) || got == 0)
            break;
        totalRead += got;
        ULONG put = 0;
        hr = dst->Write(buffer.data(), got, &put);
        totalWritten += put;
        if (FAILED(hr))
            break;
        if (put != got) {
            hr = STG_E_MEDIUMFULL;
            break;
        }
    }
    if (pcbRead)
        *pcbRead = totalRead;
    if (pcbWritten)
        *pcbWritten = totalWritten;
    return FAILED(hr) ? hr : S_OK;
}
