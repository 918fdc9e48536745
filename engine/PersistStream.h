#pragma once
// Objects that save themselves into a stream, and saving and loading an
// object together with its class id (the object's class id, 16 bytes as they
// lie in memory, then the object's own data). Platform-kind interfaces: they
// answer result codes.
#include "engine/EngineObject.h"
#include "platform/com/Stream.h"

#include <array>
#include <cstdint>
#include <string>

namespace mzrImage {

struct IPersist : IUnknown
{
    static constexpr IID iid = Guid("0000010C-0000-0000-C000-000000000046");
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

struct IPersistStream : IPersist
{
    static constexpr IID iid = Guid("00000109-0000-0000-C000-000000000046");

    // S_OK when the object changed since it was last saved or loaded, else S_FALSE.
    virtual HRESULT IsDirty() = 0;
    // Reads the object's data from the stream's position, stopping at its end.
    // On failure the object keeps its state.
    virtual HRESULT Load(IStream* stream) = 0;
    virtual HRESULT Save(IStream* stream, bool clearDirty) = 0;
    // The most bytes Save writes.
    virtual HRESULT GetSizeMax(std::uint64_t* size) = 0;
};

// Writes exactly cb bytes: STG_E_MEDIUMFULL when the stream takes fewer.
inline HRESULT WriteExact(IStream* stream, const void* data, ULONG cb)
{
    ULONG written = 0;
    const HRESULT hr = stream->Write(data, cb, &written);
    if (FAILED(hr))
        return hr;
    return written == cb ? S_OK : STG_E_MEDIUMFULL;
}

// Reads exactly cb bytes: STG_E_READFAULT when the stream ends first.
inline HRESULT ReadExact(IStream* stream, void* data, ULONG cb)
{
    ULONG read = 0;
    const HRESULT hr = stream->Read(data, cb, &read);
    if (FAILED(hr))
        return hr;
    return read == cb ? S_OK : STG_E_READFAULT;
}

inline HRESULT WriteClassStm(IStream* stream, const CLSID& clsid)
{
    if (!stream)
        return E_INVALIDARG;
    const std::array<std::uint8_t, 16> bytes = clsid.ToBytes();
    return WriteExact(stream, bytes.data(), ULONG(bytes.size()));
}

inline HRESULT ReadClassStm(IStream* stream, CLSID* clsid)
{
    if (!stream || !clsid)
        return E_INVALIDARG;
    std::array<std::uint8_t, 16> bytes;
    if (HRESULT hr = ReadExact(stream, bytes.data(), ULONG(bytes.size())); FAILED(hr))
        return hr;
    *clsid = GUID::FromBytes(bytes.data());
    return S_OK;
}

// The object's class id, then its data; the object's dirty flag is cleared.
inline HRESULT OleSaveToStream(IPersistStream* object, IStream* stream)
{
    if (!object || !stream)
        return E_INVALIDARG;
    CLSID clsid;
    if (HRESULT hr = object->GetClassID(&clsid); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteClassStm(stream, clsid); FAILED(hr))
        return hr;
    return object->Save(stream, true);
}

// Reads a class id and, when it is `expected`, makes an object of that class
// and loads it from the rest of the stream, answering it as riid. A stream
// naming another class is refused (STG_E_INVALIDHEADER) before anything is
// made, so stored bytes never choose which code runs.
inline HRESULT OleLoadFromStream(IStream* stream, const CLSID& expected, const IID& riid,
                                 void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    CLSID clsid;
    if (HRESULT hr = ReadClassStm(stream, &clsid); FAILED(hr))
        return hr;
    if (clsid != expected) {
        SetErrorInfo(EngineErrorSource, "The stream holds an object of class " + clsid.ToString() +
                                            ", not " + expected.ToString());
        return STG_E_INVALIDHEADER;
    }
    ComPtr<IPersistStream> object;
    if (HRESULT hr = ClassRegistry::Instance().CreateInstance(
            clsid, IPersistStream::iid, reinterpret_cast<void**>(object.put()));
        FAILED(hr))
        return hr;
    if (HRESULT hr = object->Load(stream); FAILED(hr))
        return hr;
    return object->QueryInterface(riid, ppv);
}

// As OleLoadFromStream, throwing ComError naming IPersistStream on failure.
template <class T>
ComPtr<T> LoadObjectFromStream(IStream* stream, const CLSID& expected)
{
    ComPtr<T> object;
    CheckHr(OleLoadFromStream(stream, expected, T::iid, reinterpret_cast<void**>(object.put())),
            IPersistStream::iid);
    return object;
}

} // namespace mzrImage
