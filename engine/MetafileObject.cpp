// The engine's vector graphic of class CLSID_VectorGraphic.
#include "engine/ByteIO.h"
#include "engine/EngineClasses.h"
#include "engine/ImageCodec.h"
#include "engine/Metafile.h"
#include "engine/MetafilePlayer.h"
#include "engine/PersistStream.h"

#include <QPainter>

#include <algorithm>
#include <memory>
#include <mutex>

namespace mzrImage {

namespace {

// A stored version is compared by its high byte alone when it is read, so 0x0102 would still load
// and 0x0200 would be refused.
constexpr std::uint16_t StreamVersion = 0x0100;
constexpr ULONG StreamHeaderSize = 2 + 2 + 4;
// Stored bytes are read in pieces of this size, so a damaged length cannot
// make the load take more memory than the stream holds.
constexpr std::size_t ReadPiece = 1 << 20;

[[noreturn]] void StreamDamaged(HRESULT hr, const char* what)
{
    ThrowEngineError(hr, GUID_NULL, std::string("The stored vector graphic is damaged: ") + what);
}

// A loaded metafile: its bytes and what its header says. Shared between
// copies, never changed once made.
struct MetafileData
{
    std::vector<std::uint8_t> bytes;
    MetafileInfo info;
};

// The state is one pointer to an immutable MetafileData, plus the dirty flag. Loading builds a new
// MetafileData completely and then swaps it in with Take; reading takes a shared pointer with
// Current and works on that. The mutex is thus held for the swap or the pointer copy, not while a
// file is parsed, played or written.
class VectorGraphicObject : public ComObject<IVectorGraphic, IPersistStream>
{
public:
    // --- IVectorGraphic
    std::int32_t GetWidth() override
    {
        return EngineValue(IVectorGraphic::iid, MethodGetWidth,
                           [&] { return Current() ? Current()->info.width : 0; });
    }
    std::int32_t GetHeight() override
    {
        return EngineValue(IVectorGraphic::iid, MethodGetHeight,
                           [&] { return Current() ? Current()->info.height : 0; });
    }
    std::int32_t GetFormat() override
    {
        return EngineValue(IVectorGraphic::iid, MethodGetFormat,
                           [&] { return Current() ? Current()->info.format : FormatNone; });
    }
    HRESULT Copy(IVectorGraphic* source) override
    {
        return EngineCall(IVectorGraphic::iid, MethodCopy, [&] {
            if (!source)
                ThrowEngineError(E_POINTER, GUID_NULL);
            // The source is read through its interface, so it may be an object of another
            // implementation. Its bytes are parsed again here instead of sharing its data, and
            // nothing is replaced until the parse has succeeded.
            std::vector<std::uint8_t> bytes;
            CheckHr(source->GetBytes(&bytes), IVectorGraphic::iid);
            if (bytes.empty()) {
                Take(nullptr);
                return S_OK;
            }
            auto data = Parse(std::move(bytes));
            if (!data)
                ThrowEngineError(E_INVALIDARG, GUID_NULL, "The source holds no vector file");
            Take(std::move(data));
            return S_OK;
        });
    }
    HRESULT Draw(QPainter* painter, const Rect& dest) override
    {
        return EngineCall(IVectorGraphic::iid, MethodDraw, [&] {
            if (!painter)
                ThrowEngineError(E_POINTER, GUID_NULL);
            // The local pointer keeps this metafile alive until the play ends, even if another
            // thread loads a different one meanwhile.
            const auto data = Current();
            if (!data)
                ThrowEngineError(E_UNEXPECTED, GUID_NULL, "The vector graphic is empty");
            PlayMetafile(data->bytes, *painter,
                         QRectF(dest.left, dest.top, dest.Width(), dest.Height()));
            return S_OK;
        });
    }
    HRESULT SaveToStream(IStream* stream, std::int32_t option) override
    {
        return EngineCall(IVectorGraphic::iid, MethodSaveToStream, [&] {
            CheckOption(option);
            // Saving through this method clears the dirty flag, as the second argument asks. Save
            // also checks the stream for null, so no check is needed here.
            CheckHr(Save(stream, true), GUID_NULL);
            return S_OK;
        });
    }
    HRESULT LoadFromStream(IStream* stream, std::int32_t option) override
    {
        return EngineCall(IVectorGraphic::iid, MethodLoadFromStream, [&] {
            CheckOption(option);
            if (!stream)
                ThrowEngineError(E_POINTER, GUID_NULL);
            // ReadStreamForm throws on damage before Take is reached, which is what keeps the old
            // graphic after a failed load. A stored empty graphic comes back as null and empties
            // this one.
            Take(ReadStreamForm(stream));
            return S_OK;
        });
    }
    HRESULT GetBytes(std::vector<std::uint8_t>* bytes) override
    {
        return EngineCall(IVectorGraphic::iid, MethodGetBytes, [&] {
            if (!bytes)
                ThrowEngineError(E_POINTER, GUID_NULL);
            const auto data = Current();
            *bytes = data ? data->bytes : std::vector<std::uint8_t>();
            return S_OK;
        });
    }
    HRESULT LoadBytes(std::span<const std::uint8_t> bytes) override
    {
        return EngineCall(IVectorGraphic::iid, MethodLoadBytes, [&] {
            auto data = Parse({bytes.begin(), bytes.end()});
            if (!data)
                return S_NOT_VECTOR_FILE;
            Take(std::move(data));
            return S_OK;
        });
    }
    HRESULT LoadFile(const Bstr& path) override
    {
        return EngineCall(IVectorGraphic::iid, MethodLoadFile, [&] {
            auto data = Parse(ReadWholeFile(path.ToUtf8()));
            if (!data)
                return S_NOT_VECTOR_FILE;
            Take(std::move(data));
            return S_OK;
        });
    }

    // --- IPersistStream
    HRESULT GetClassID(CLSID* clsid) override
    {
        if (!clsid)
            return E_POINTER;
        *clsid = CLSID_VectorGraphic;
        return S_OK;
    }
    HRESULT IsDirty() override
    {
        std::lock_guard lock(m_Mutex);
        return m_Dirty ? S_OK : S_FALSE;
    }
    HRESULT Load(IStream* stream) override
    {
        if (!stream)
            return E_POINTER;
        try {
            // Take marks the object as changed, so the flag has to be cleared after it: a graphic
            // just loaded matches its stream. Exceptions are turned into result codes here because
            // this method does not run inside EngineCall.
            Take(ReadStreamForm(stream));
            std::lock_guard lock(m_Mutex);
            m_Dirty = false;
            return S_OK;
        } catch (const ComError& e) {
            SetErrorInfo(EngineErrorSource, e.Description());
            return e.Error();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT Save(IStream* stream, bool clearDirty) override
    {
        if (!stream)
            return E_POINTER;
        const auto data = Current();
        const std::size_t size = data ? data->bytes.size() : 0;
        // The limit keeps header and bytes together within 32 bits, so the casts to a 32-bit
        // length below lose nothing. It is tested before the first write, and the stream is then
        // left untouched.
        if (size > 0xFFFFFFFFu - StreamHeaderSize)
            return STG_E_MEDIUMFULL;
        std::vector<std::uint8_t> header;
        ByteWriter out(header);
        out.U16(StreamVersion);
        out.U16(std::uint32_t(data ? data->info.format : FormatNone));
        out.U32(std::uint32_t(size));
        if (HRESULT hr = WriteExact(stream, header.data(), ULONG(header.size())); FAILED(hr))
            return hr;
        if (size)
            if (HRESULT hr = WriteExact(stream, data->bytes.data(), ULONG(size)); FAILED(hr))
                return hr;
        // The flag is cleared after both writes have succeeded; a failed write returns earlier and
        // leaves the object dirty.
        if (clearDirty) {
            std::lock_guard lock(m_Mutex);
            m_Dirty = false;
        }
        return S_OK;
    }
    HRESULT GetSizeMax(std::uint64_t* size) override
    {
        if (!size)
            return E_POINTER;
        const auto data = Current();
        *size = StreamHeaderSize + (data ? data->bytes.size() : 0);
        return S_OK;
    }

protected:
    void* QueryInterfaceMore(const IID& riid) override
    {
        if (riid == IPersist::iid)
            return static_cast<IPersist*>(this);
        return nullptr;
    }

private:
    static void CheckOption(std::int32_t option)
    {
        if (option != 0)
            ThrowEngineError(E_INVALIDARG, GUID_NULL, "The stream option is 0");
    }

    // The metafile of the bytes; null when they are not one. Throws for a
    // damaged one.
    static std::shared_ptr<const MetafileData> Parse(std::vector<std::uint8_t> bytes)
    {
        // ReadMetafileInfo walks the records without drawing them, so a file with a truncated
        // record is refused here, at load time, and not when it is first drawn.
        const MetafileInfo info = ReadMetafileInfo(bytes);
        if (info.format == FormatNone)
            return nullptr;
        return std::make_shared<const MetafileData>(MetafileData{std::move(bytes), info});
    }

    static std::shared_ptr<const MetafileData> ReadStreamForm(IStream* stream)
    {
        std::uint8_t header[StreamHeaderSize];
        if (FAILED(ReadExact(stream, header, StreamHeaderSize)))
            StreamDamaged(STG_E_READFAULT, "it ends early");
        if (GetU16(header) >> 8 != StreamVersion >> 8)
            StreamDamaged(STG_E_INVALIDHEADER, "unknown version");
        const std::uint32_t format = GetU16(header + 2);
        const std::uint32_t length = GetU32(header + 4);
        // Format 0 and length 0 must come together. A header with format 1 and length 0, or format
        // 0 and length 10, is refused, as is a format above 2.
        if (format > FormatEmf || (format == FormatNone) != (length == 0))
            StreamDamaged(STG_E_INVALIDHEADER, "the format is wrong");
        std::vector<std::uint8_t> bytes;
        while (bytes.size() < length) {
            // A length of 2.5 MiB is read as 1 MiB, 1 MiB and 0.5 MiB. The vector grows by one
            // piece before each read, so a false length costs at most one piece more than the
            // stream delivers, apart from the vector's own spare capacity.
            const std::size_t piece = std::min<std::size_t>(ReadPiece, length - bytes.size());
            const std::size_t at = bytes.size();
            bytes.resize(at + piece);
            if (FAILED(ReadExact(stream, bytes.data() + at, ULONG(piece))))
                StreamDamaged(STG_E_READFAULT, "it ends early");
        }
        if (format == FormatNone)
            return nullptr;
        auto data = Parse(std::move(bytes));
        // The format is found again from the bytes and must agree with the header, so a WMF stored
        // under the EMF number does not load.
        if (!data || data->info.format != std::int32_t(format))
            StreamDamaged(STG_E_INVALIDHEADER, "the bytes are not of its format");
        return data;
    }

    std::shared_ptr<const MetafileData> Current()
    {
        std::lock_guard lock(m_Mutex);
        return m_Data;
    }
    void Take(std::shared_ptr<const MetafileData> data)
    {
        std::lock_guard lock(m_Mutex);
        m_Data = std::move(data);
        m_Dirty = true;
    }

    // Guards m_Data and m_Dirty. Take and Current lock it themselves and it is not recursive, so
    // neither may be called with the lock held.
    std::mutex m_Mutex;
    std::shared_ptr<const MetafileData> m_Data;
    bool m_Dirty = false;
};

} // namespace

ClassInfo VectorGraphicClass()
{
    return EngineClass<VectorGraphicObject, IVectorGraphic>(
        CLSID_VectorGraphic, "mzrImage.VectorGraphic.1", "Vector graphic");
}

} // namespace mzrImage
