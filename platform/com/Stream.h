#pragma once
// The byte-stream interface that archives read and write and that the compound
// files implement, and a stream over memory.
#include "platform/com/Unknown.h"

#include <cstdint>
#include <string>
#include <vector>

enum STREAM_SEEK : DWORD
{
    STREAM_SEEK_SET = 0,
    STREAM_SEEK_CUR = 1,
    STREAM_SEEK_END = 2,
};

enum STGTY : DWORD
{
    STGTY_STORAGE = 1,
    STGTY_STREAM = 2,
    STGTY_LOCKBYTES = 3,
    STGTY_PROPERTY = 4,
};

enum STATFLAG : DWORD
{
    STATFLAG_DEFAULT = 0,
    STATFLAG_NONAME = 1,
};

enum STGC : DWORD
{
    STGC_DEFAULT = 0,
    STGC_OVERWRITE = 1,
    STGC_ONLYIFCURRENT = 2,
    STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE = 4,
    STGC_CONSOLIDATE = 8,
};

// Times are FILETIME values: 100 ns units since 1 January 1601 (UTC).
using FILETIME = std::uint64_t;

struct STATSTG
{
    std::string name; // UTF-8; empty with STATFLAG_NONAME
    DWORD type = 0;   // STGTY
    std::uint64_t cbSize = 0;
    FILETIME mtime = 0;
    FILETIME ctime = 0;
    FILETIME atime = 0;
    DWORD grfMode = 0;
    DWORD grfLocksSupported = 0;
    CLSID clsid{};
    DWORD grfStateBits = 0;
};

struct ISequentialStream : IUnknown
{
    static constexpr IID iid = Guid("0c733a30-2a1c-11ce-ade5-00aa0044773d");

    // Reads up to cb bytes; *pcbRead (optional) gets the count. Reading at the
    // end gives S_OK with 0 bytes.
    virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
};

struct IStream : ISequentialStream
{
    static constexpr IID iid = Guid("0000000c-0000-0000-C000-000000000046");

    // Moves the seek pointer; a position before 0 gives STG_E_INVALIDFUNCTION.
    virtual HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* newPosition) = 0;
    virtual HRESULT SetSize(std::uint64_t newSize) = 0;
    // Copies cb bytes from this stream's position to pstm's position.
    virtual HRESULT CopyTo(IStream* pstm, std::uint64_t cb, std::uint64_t* pcbRead,
                           std::uint64_t* pcbWritten) = 0;
    virtual HRESULT Commit(DWORD grfCommitFlags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
    // A new stream over the same bytes with its own seek pointer (at the same place).
    virtual HRESULT Clone(IStream** ppstm) = 0;
};

// A growable stream over memory (the stand-in for CreateStreamOnHGlobal).
// Clones share the bytes.
ComPtr<IStream> CreateMemoryStream();
ComPtr<IStream> CreateMemoryStream(std::vector<std::uint8_t> initial);
// The bytes of a stream made by CreateMemoryStream; empty for other streams.
std::vector<std::uint8_t> MemoryStreamBytes(IStream* stream);

// The common CopyTo of streams: reads from src in blocks and writes to dst.
HRESULT CopyStreamData(IStream* src, IStream* dst, std::uint64_t cb, std::uint64_t* pcbRead,
                       std::uint64_t* pcbWritten);
