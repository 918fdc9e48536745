#pragma once
// The byte-stream abstraction every stored record is written and read through:
// an archive over a platform stream, an archive over memory, and the exception
// readers throw for data they cannot accept.
#include "MyException.h"
#include "platform/com/Stream.h"
#include "platform/types.h"

#include <bit>
#include <cstdint>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace mzr {

static_assert(std::endian::native == std::endian::little,
              "stored records are little-endian and are copied as they lie in memory");

// How much memory reading one input may take. Readers charge what they are
// about to allocate for arrays, strings and lists; a charge past the limit
// throws TArchiveException kind 1 (Generic) before the memory is taken, so
// that a small damaged input cannot take the memory of a large one. The
// archives over the parts of one input (the streams of a job file) share one.
class ReadBudget
{
public:
    // The budget of an input of size bytes: a floor that leaves room for
    // arrays stored with their bounds only (a few bytes in the input each,
    // however many elements they have), plus a multiple of the size well
    // above what written records take per stored byte (jobs of the smallest
    // subject records take about seven, values of one short number about
    // twenty).
    static constexpr std::uint64_t Floor = std::uint64_t(32) << 20;
    static constexpr std::uint64_t PerInputByte = 64;
    static ReadBudget ForInputOf(std::uint64_t size);

    explicit ReadBudget(std::uint64_t limit) : m_Limit(limit) {}

    // Counts bytes against the limit; kind 1 when they do not fit, and then
    // nothing is counted.
    void Charge(std::uint64_t bytes);
    std::uint64_t GetLimit() const { return m_Limit; }
    std::uint64_t GetCharged() const { return m_Charged; }

private:
    std::uint64_t m_Limit;
    std::uint64_t m_Charged = 0;
};

class Archive
{
public:
    virtual ~Archive() = default;

    // Copies up to count bytes from the position and advances it; fewer at
    // the end of the data.
    virtual std::uint32_t Read(void* buffer, std::uint32_t count) = 0;
    // Writes count bytes at the position and advances it; returns count.
    virtual std::uint32_t Write(const void* buffer, std::uint32_t count) = 0;
    virtual bool CanRead() const { return false; }
    // origin 0 from the start, 1 from the position, 2 from the end; returns
    // the new position, -1 where seeking is not offered.
    virtual std::int32_t Seek(std::int32_t offset, std::int32_t origin);
    virtual bool CanSeek() const { return false; }
    // Sets the data length; returns it, -1 where not offered.
    virtual std::int32_t SetSize(std::int32_t size);
    virtual std::int32_t TruncateAtPosition() { return SetSize(Seek(0, 1)); }
    virtual std::int32_t Empty() { return SetSize(Seek(0, 0)); }
    virtual bool CanClone() const { return false; }
    // A new, independent archive over the same data, or null. Give it back
    // with ReleaseClone.
    virtual Archive* Clone();
    virtual void ReleaseClone() {}
    virtual void Reserved1() {}
    virtual void Reserved2() {}
    virtual void Reserved3() {}

    // Read-exactly operations: fewer bytes than asked throw
    // TArchiveException kind 3 (EndOfFile).
    void ReadExactly(void* buffer, std::uint32_t count);
    std::uint8_t ReadByte();
    std::uint16_t ReadArchiveWord();
    std::int32_t ReadInt32();
    std::uint64_t ReadEightBytes();

    // Any fixed-width value read exactly, or written, as it lies in memory.
    template <class T>
    requires std::is_trivially_copyable_v<T> T ReadValue()
    {
        T value;
        ReadExactly(&value, sizeof value);
        return value;
    }
    template <class T>
    requires std::is_trivially_copyable_v<T>
    void WriteValue(const T& value) { Write(&value, sizeof value); }

    // The budget that reading from this archive is charged to; none unless
    // set (then nothing is counted). A clone shares it.
    void SetReadBudget(ReadBudget* budget) { m_ReadBudget = budget; }
    ReadBudget* GetReadBudget() const { return m_ReadBudget; }
    // Charges what a reader is about to allocate to the budget, if any.
    void ChargeRead(std::uint64_t bytes)
    {
        if (m_ReadBudget)
            m_ReadBudget->Charge(bytes);
    }

private:
    ReadBudget* m_ReadBudget = nullptr;
};

// An archive over a platform stream; holds one reference to it.
class TArchiveStream : public Archive
{
public:
    explicit TArchiveStream(IStream* stream = nullptr, ReadBudget* budget = nullptr)
        : m_Stream(stream)
    {
        SetReadBudget(budget);
    }

    std::uint32_t Read(void* buffer, std::uint32_t count) override;
    std::uint32_t Write(const void* buffer, std::uint32_t count) override;
    bool CanRead() const override { return true; }
    std::int32_t Seek(std::int32_t offset, std::int32_t origin) override;
    bool CanSeek() const override { return true; }
    std::int32_t SetSize(std::int32_t size) override;
    bool CanClone() const override { return true; }
    Archive* Clone() override;
    void ReleaseClone() override { delete this; }

    IStream* GetStream() const { return m_Stream.get(); }

private:
    ComPtr<IStream> m_Stream;
};

// An archive that reads a platform stream ahead in blocks, for records read
// one value after another: the stream is asked for a block at a time rather
// than for every value. Read only (a write throws kind 2, ReadOnly); a seek
// drops what was read ahead. A block the stream fails to give is asked for
// again value by value, so that a failure comes where the unbuffered archive
// meets it and what lies before it is read.
class TArchiveStreamReader : public Archive
{
public:
    static constexpr std::uint32_t BlockSize = 64 * 1024;

    explicit TArchiveStreamReader(IStream* stream, ReadBudget* budget = nullptr) : m_Stream(stream)
    {
        SetReadBudget(budget);
    }

    std::uint32_t Read(void* buffer, std::uint32_t count) override;
    std::uint32_t Write(const void* buffer, std::uint32_t count) override;
    bool CanRead() const override { return true; }
    std::int32_t Seek(std::int32_t offset, std::int32_t origin) override;
    bool CanSeek() const override { return true; }

private:
    // Reads from the stream itself; throws on its failure.
    std::uint32_t ReadStream(void* buffer, std::uint32_t count);

    ComPtr<IStream> m_Stream;
    std::vector<std::uint8_t> m_Block;
    std::uint32_t m_Next = 0;
    std::uint32_t m_End = 0;
    // A block read failed: the rest is read as asked.
    bool m_Unbuffered = false;
};

// An archive over memory: growable (for writing) or over a caller's buffer
// (for reading; never grown or freed).
class TArchiveMemory : public Archive
{
public:
    static constexpr std::uint32_t GrowthStep = 4000;

    // Growable, empty.
    TArchiveMemory() = default;
    // Over the caller's bytes, which must outlive the archive.
    TArchiveMemory(const void* buffer, std::uint32_t length);
    TArchiveMemory(const TArchiveMemory&) = delete;
    TArchiveMemory& operator=(const TArchiveMemory&) = delete;
    ~TArchiveMemory() override;

    std::uint32_t Read(void* buffer, std::uint32_t count) override;
    std::uint32_t Write(const void* buffer, std::uint32_t count) override;
    bool CanRead() const override { return true; }
    std::int32_t Seek(std::int32_t offset, std::int32_t origin) override;
    std::int32_t SetSize(std::int32_t size) override;

    const std::uint8_t* GetData() const { return m_Data; }
    std::uint32_t GetSize() const { return m_Size; }
    std::uint32_t GetCapacity() const { return m_Capacity; }
    std::uint32_t GetPosition() const { return m_Position; }

private:
    void Reallocate(std::uint32_t capacity);

    bool m_CallerBuffer = false;
    std::uint8_t* m_Data = nullptr;
    std::uint32_t m_Capacity = 0;
    std::uint32_t m_Size = 0;
    std::uint32_t m_Position = 0;
    std::uint32_t m_GrowthStep = GrowthStep;
};

class TArchiveException : public std::exception
{
public:
    enum Kind : std::int32_t
    {
        Unknown = 0,
        Generic = 1,
        ReadOnly = 2,
        EndOfFile = 3,
        WriteOnly = 4,
        BadIndex = 5,
        BadClass = 6,
        BadSchema = 7,
    };

    // "Archive Exception <kind name>".
    explicit TArchiveException(std::int32_t kind);
    // "Archive Exception [<kind name>]\n<source>(<line>)": a named site; of a
    // source given as a path only the last component is kept.
    static TArchiveException TArchiveExceptionAt(std::int32_t kind, const char* source, int line);
    // "Archive Exception <kind name>\n<detail>": data a reader cannot accept,
    // with a sentence that tells the user what is wrong in it.
    static TArchiveException TArchiveExceptionWithDetail(std::int32_t kind, std::string detail);

    std::int32_t GetKind() const { return m_Kind; }
    const char* what() const noexcept override { return m_Text.c_str(); }
    // The sentence for the user; empty when the exception has none.
    const std::string& GetDetail() const { return m_Detail; }
    // What went wrong in words for the user: the detail when there is one,
    // else a sentence for the kind, with the named site in brackets ("The
    // data is cut short (Job.cpp(9)).").
    std::string Words() const;

    // "Unknown" for values outside the kinds above.
    static const char* KindName(std::int32_t kind);

private:
    TArchiveException(std::int32_t kind, std::string text);

    std::int32_t m_Kind;
    std::string m_Text;
    std::string m_Detail;
    std::string m_Site;
};

// The allocation failure of a memory archive, with the text the user sees.
class ArchiveBadAlloc : public std::bad_alloc
{
public:
    const char* what() const noexcept override { return "bad allocation"; }
};

[[noreturn]] void ThrowArchiveUninitialized();
// A failure of the stream under an archive: its code (a full disk, a file
// that may not be written) kept for the callers that say why in words, and
// the text "ArchiveStream COM Error 0x…" with the system's message.
class ArchiveStreamError : public std::runtime_error
{
public:
    ArchiveStreamError(HRESULT code, const std::string& text)
        : std::runtime_error(text), m_Code(code)
    {
    }
    HRESULT Code() const { return m_Code; }

private:
    HRESULT m_Code;
};

[[noreturn]] void ThrowArchiveStreamError(HRESULT code);
[[noreturn]] void ThrowArchiveOffset();
[[noreturn]] void ThrowArchiveUserBuffer();

// Settings records kept as byte blobs. The writer runs on a growable memory
// archive; its bytes come back only when it finished, so that a writer failing
// half-way never replaces a good stored record.
std::optional<std::vector<std::uint8_t>>
WriteArchiveRecord(const std::function<void(Archive&)>& writer);
// Runs reader over the stored bytes; false when there are none or the reader
// throws (what it stored before the failure stays).
bool ReadArchiveRecord(const std::vector<std::uint8_t>& bytes,
                       const std::function<void(Archive&)>& reader);
// The same over a binary value of the application's profile. A failed save
// leaves the stored value as it was and reports false; a load finding no
// value (or an empty one) reports false without running the reader.
bool SaveProfileRecord(const char* section, const char* entry,
                       const std::function<void(Archive&)>& writer);
bool LoadProfileRecord(const char* section, const char* entry,
                       const std::function<void(Archive&)>& reader);

} // namespace mzr

// Thrown by a reader that meets a record version it does not know, at a named
// site (as CMyException's: a fixed source name and line, see MyException.h).
[[noreturn]] void ThrowBadSchemaAt(const char* source, int line);
