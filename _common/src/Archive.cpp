/*
 * Reads and writes binary data through one archive interface, over a COM stream, a stream read
 * through a block buffer, or a piece of memory. Failures surface as exceptions: one family for the
 * archive's own errors and others for the stream, the buffer and misuse. A read budget bounds what
 * reading may charge in relation to the input's size. The record helpers run a caller's writer or
 * reader over a memory archive, turn standard exceptions into a plain "not done", and connect that
 * to the profile store.
 */
#include "Archive.h"

#include "platform/registry/Profile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace mzr {

// --- ReadBudget ----------------------------------------------------------------

ReadBudget ReadBudget::ForInputOf(std::uint64_t size)
{
    // The limit saturates instead of wrapping: size is multiplied only while the product still
    // fits beside Floor; otherwise the scaled part is most - Floor and the limit becomes the
    // largest 64-bit value.
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t scaled =
        size > (most - Floor) / PerInputByte ? most - Floor : size * PerInputByte;
    return ReadBudget(Floor + scaled);
}

void ReadBudget::Charge(std::uint64_t bytes)
{
    // This check keeps m_Charged within m_Limit, so the subtraction cannot wrap, whereas m_Charged
    // + bytes could. With a limit of 100 and 90 charged, 10 more pass and 11 throw; a refused
    // charge leaves the total unchanged.
    if (bytes > m_Limit - m_Charged)
        throw TArchiveException(TArchiveException::Generic);
    m_Charged += bytes;
}

// --- Archive -------------------------------------------------------------------

std::int32_t Archive::Seek(std::int32_t, std::int32_t)
{
    // The default for an archive kind that cannot move its position; kinds that can override it.
    return -1;
}

std::int32_t Archive::SetSize(std::int32_t)
{
    return -1;
}

Archive* Archive::Clone()
{
    // Null tells the caller that this kind of archive cannot be duplicated.
    return nullptr;
}

void Archive::ReadExactly(void* buffer, std::uint32_t count)
{
    // Read may deliver fewer bytes than asked without failing; here that becomes an error. The
    // bytes that did arrive are already in the buffer, and the position has moved past them.
    if (Read(buffer, count) != count)
        throw TArchiveException(TArchiveException::EndOfFile);
}

std::uint8_t Archive::ReadByte()
{
    return ReadValue<std::uint8_t>();
}

std::uint16_t Archive::ReadArchiveWord()
{
    return ReadValue<std::uint16_t>();
}

std::int32_t Archive::ReadInt32()
{
    return ReadValue<std::int32_t>();
}

std::uint64_t Archive::ReadEightBytes()
{
    return ReadValue<std::uint64_t>();
}

// --- TArchiveStream --------------------------------------------------------------

std::uint32_t TArchiveStream::Read(void* buffer, std::uint32_t count)
{
    if (!m_Stream)
        ThrowArchiveUninitialized();
    ULONG done = 0;
    const HRESULT hr = m_Stream->Read(buffer, count, &done);
    if (FAILED(hr))
        ThrowArchiveStreamError(hr);
    // A short count is how the end of the stream shows, so it is passed on and not treated as a
    // failure.
    return done;
}

std::uint32_t TArchiveStream::Write(const void* buffer, std::uint32_t count)
{
    if (!m_Stream)
        ThrowArchiveUninitialized();
    ULONG done = 0;
    const HRESULT hr = m_Stream->Write(buffer, count, &done);
    if (FAILED(hr))
        ThrowArchiveStreamError(hr);
    return done;
}

std::int32_t TArchiveStream::Seek(std::int32_t offset, std::int32_t origin)
{
    if (!m_Stream)
        throw ComError(E_POINTER);
    std::uint64_t position = 0;
    const HRESULT hr = m_Stream->Seek(std::int64_t(offset), DWORD(origin), &position);
    if (FAILED(hr))
        ThrowArchiveStreamError(hr);
    // The result holds the low 32 bits of the position: at 4 GiB + 5 the caller gets 5, though the
    // stream stands at the full position.
    return std::int32_t(std::uint32_t(position));
}

std::int32_t TArchiveStream::SetSize(std::int32_t size)
{
    if (!m_Stream)
        throw ComError(E_POINTER);
    const HRESULT hr = m_Stream->SetSize(std::uint64_t(std::int64_t(size)));
    if (FAILED(hr))
        ThrowArchiveStreamError(hr);
    return size;
}

// --- TArchiveStreamReader --------------------------------------------------------

std::uint32_t TArchiveStreamReader::ReadStream(void* buffer, std::uint32_t count)
{
    ULONG done = 0;
    const HRESULT hr = m_Stream->Read(buffer, count, &done);
    if (FAILED(hr))
        ThrowArchiveStreamError(hr);
    return done;
}

std::uint32_t TArchiveStreamReader::Read(void* buffer, std::uint32_t count)
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    // A request the block covers whole is one copy, without a look at the stream.
    if (count > 0 && m_End - m_Next >= count) {
        std::memcpy(out, m_Block.data() + m_Next, count);
        m_Next += count;
        return count;
    }
    if (!m_Stream)
        ThrowArchiveUninitialized();
    std::uint32_t done = 0;
    while (done < count) {
        if (m_Next == m_End) {
            // The block is used up here, so reading directly keeps the bytes in order. Requests of
            // a block or more save a copy this way; a short count from the stream goes back to the
            // caller without another try.
            if (m_Unbuffered || count - done >= BlockSize)
                return done + ReadStream(out + done, count - done);
            m_Block.resize(BlockSize);
            ULONG got = 0;
            if (FAILED(m_Stream->Read(m_Block.data(), BlockSize, &got))) {
                // Nothing was taken from the stream: read as asked from here,
                // so that the failure comes where the values meet it.
                m_Unbuffered = true;
                // m_Next still equals m_End, so the next turn takes the direct branch above.
                continue;
            }
            m_Next = 0;
            m_End = got;
            // Zero bytes mean the end of the stream, and the caller gets what was gathered so far.
            // A block that is merely short does not end the loop; the stream is asked again once
            // it is used up.
            if (got == 0)
                break;
        }
        // With 30 bytes unread and 100 asked, this turn copies 30 and a later one fetches the
        // other 70.
        const std::uint32_t n = std::min(count - done, m_End - m_Next);
        std::memcpy(out + done, m_Block.data() + m_Next, n);
        m_Next += n;
        done += n;
    }
    return done;
}

std::uint32_t TArchiveStreamReader::Write(const void*, std::uint32_t)
{
    throw TArchiveException(TArchiveException::ReadOnly);
}

std::int32_t TArchiveStreamReader::Seek(std::int32_t offset, std::int32_t origin)
{
    if (!m_Stream)
        throw ComError(E_POINTER);
    std::int64_t move = offset;
    // Example: 100 bytes were fetched and 30 handed out, so the stream stands at 100 and the
    // caller at 30. Seek(10, 1) moves the stream by 10 - 70 = -60 to 40, which is the caller's 30
    // + 10.
    if (origin == 1)
        move -= std::int64_t(m_End - m_Next); // the stream is ahead by what is unread
    std::uint64_t position = 0;
    const HRESULT hr = m_Stream->Seek(move, DWORD(origin), &position);
    if (FAILED(hr))
        ThrowArchiveStreamError(hr);
    // The block is dropped only after the move succeeded; a failed Seek leaves it and its counters
    // as they were.
    m_Next = m_End = 0;
    return std::int32_t(std::uint32_t(position));
}

Archive* TArchiveStream::Clone()
{
    if (!m_Stream)
        throw ComError(E_POINTER);
    // The cloned stream has a position of its own, starting where this one stands. The caller owns
    // the returned archive.
    ComPtr<IStream> clone;
    const HRESULT hr = m_Stream->Clone(clone.put());
    if (FAILED(hr))
        ThrowArchiveStreamError(hr);
    auto* copy = new TArchiveStream(clone.get());
    // Without this, reads through the copy would not come under the budget set here.
    copy->SetReadBudget(GetReadBudget());
    return copy;
}

// --- TArchiveMemory --------------------------------------------------------------

TArchiveMemory::TArchiveMemory(const void* buffer, std::uint32_t length)
    : m_CallerBuffer(true), m_Data(static_cast<std::uint8_t*>(const_cast<void*>(buffer))),
      m_Capacity(length), m_Size(length), m_GrowthStep(0xFFFFFFFF)
{
}

TArchiveMemory::~TArchiveMemory()
{
    // A caller's buffer stays the caller's; the archive's own comes from realloc and so goes back
    // through free.
    if (!m_CallerBuffer)
        std::free(m_Data);
}

std::uint32_t TArchiveMemory::Read(void* buffer, std::uint32_t count)
{
    if (!m_Data)
        ThrowArchiveUninitialized();
    if (count == 0)
        return 0;
    // Standing exactly at the end is allowed and gives 0 bytes. A position beyond it, left by Seek
    // or a shrinking SetSize, throws, which also keeps m_Size - m_Position from wrapping.
    if (m_Position > m_Size)
        ThrowArchiveOffset();
    const std::uint32_t n = std::min(count, m_Size - m_Position);
    if (n)
        std::memcpy(buffer, m_Data + m_Position, n);
    m_Position += n;
    return n;
}

std::uint32_t TArchiveMemory::Write(const void* buffer, std::uint32_t count)
{
    if (count == 0)
        return 0;
    // A write may overwrite or append, but not leave a gap of unset bytes behind the data.
    if (m_Position > m_Size)
        ThrowArchiveOffset();
    // Added in 64 bits, 0xFFFFFFF0 + 0x20 gives 0x100000010; in 32 bits it would wrap to 0x10 and
    // pass the capacity check.
    const std::uint64_t end = std::uint64_t(m_Position) + count;
    if (end > m_Capacity) {
        if (m_CallerBuffer)
            ThrowArchiveUserBuffer();
        Reallocate(std::uint32_t(std::min<std::uint64_t>(end, 0xFFFFFFFFu)));
    }
    // Catches an end beyond 32 bits, which was cut to 0xFFFFFFFF for the call above.
    if (end > m_Capacity)
        throw ArchiveBadAlloc();
    std::memcpy(m_Data + m_Position, buffer, count);
    m_Position = std::uint32_t(end);
    // Overwriting in the middle does not shorten the data.
    m_Size = std::max(m_Size, m_Position);
    return count;
}

// The offset is added modulo 2^32, which is what makes negative ones work: from base 10, -4 gives
// 6, while -20 gives 0xFFFFFFF6.
std::int32_t TArchiveMemory::Seek(std::int32_t offset, std::int32_t origin)
{
    std::uint32_t base;
    switch (origin) {
    case 0:
        base = 0;
        break;
    case 1:
        base = m_Position;
        break;
    case 2:
        base = m_Size;
        break;
    default:
        throw std::invalid_argument("Archive Origin");
    }
    // No range check here: a position past the data fails at the next Read
    // or Write.
    m_Position = base + std::uint32_t(offset);
    return std::int32_t(m_Position);
}

// Changes the length but not the position, which may lie past the end after shrinking. Bytes
// gained by growing have no defined content until they are written.
std::int32_t TArchiveMemory::SetSize(std::int32_t size)
{
    if (m_CallerBuffer)
        ThrowArchiveUserBuffer();
    const auto wanted = std::uint32_t(size);
    Reallocate(wanted);
    if (wanted > m_Capacity)
        throw ArchiveBadAlloc();
    m_Size = wanted;
    return size;
}

// Gives the buffer room for at least `needed` bytes, in whole growth steps;
// keeps the buffer when its capacity is already that multiple.
void TArchiveMemory::Reallocate(std::uint32_t needed)
{
    const std::uint64_t step = m_GrowthStep;
    // Rounds up to a multiple of the step, which must not be zero: with a step of 4096, 5000
    // needed bytes give 9095 / 4096 * 4096 = 8192. The 64-bit sum cannot wrap.
    const std::uint64_t capacity = (std::uint64_t(needed) + step - 1) / step * step;
    if (capacity > 0xFFFFFFFFu)
        throw ArchiveBadAlloc();
    // The test of m_Data matters for a request of zero bytes: without a buffer, the capacity may
    // already match, yet one must be made.
    if (m_Data && capacity == m_Capacity)
        return;
    // A zero-byte buffer still counts as "data present".
    void* p = std::realloc(m_Data, capacity ? std::size_t(capacity) : 1);
    // The result is kept apart from m_Data until here, because a failed realloc leaves the old
    // block valid and still owned.
    if (!p)
        throw ArchiveBadAlloc();
    m_Data = static_cast<std::uint8_t*>(p);
    m_Capacity = std::uint32_t(capacity);
}

// --- exceptions ------------------------------------------------------------------

const char* TArchiveException::KindName(std::int32_t kind)
{
    // Indexed by kind, so the order must follow the kind constants, and the bound below must move
    // when a kind is added.
    static const char* const names[] = {"Unknown",   "Generic",  "ReadOnly", "EndOfFile",
                                        "WriteOnly", "BadIndex", "BadClass", "BadSchema"};
    if (kind < 0 || kind > BadSchema)
        return names[Unknown];
    return names[kind];
}

TArchiveException::TArchiveException(std::int32_t kind)
    : TArchiveException(kind, std::string("Archive Exception ") + KindName(kind))
{
}

TArchiveException::TArchiveException(std::int32_t kind, std::string text)
    : m_Kind(kind), m_Text(std::move(text))
{
}

TArchiveException TArchiveException::TArchiveExceptionAt(std::int32_t kind, const char* source,
                                                         int line)
{
    // Kept on its own as well as in the text, since Words() appends it to its sentence.
    const std::string site = std::string(SourceFileName(source)) + "(" + std::to_string(line) + ")";
    TArchiveException e(kind, std::string("Archive Exception [") + KindName(kind) + "]\n" + site);
    e.m_Site = site;
    return e;
}

std::string TArchiveException::Words() const
{
    // A detail replaces the whole sentence and is returned as it stands, without site or full
    // stop.
    if (!m_Detail.empty())
        return m_Detail;
    std::string words;
    switch (m_Kind) {
    case EndOfFile:
        words = "The data is cut short";
        break;
    case BadSchema:
        words = "The data is in a form this version of the program does not read";
        break;
    case BadClass:
        words = "The data holds an object of a kind this program does not know";
        break;
    case BadIndex:
        words = "The data refers to a part it does not hold";
        break;
    case ReadOnly:
        words = "The data may only be read here";
        break;
    case WriteOnly:
        words = "The data may only be written here";
        break;
    default:
        words = "The data is damaged";
        break;
    }
    // With a site of "A.cpp(12)", EndOfFile gives "The data is cut short (A.cpp(12)).".
    return words + (m_Site.empty() ? "" : " (" + m_Site + ")") + ".";
}

TArchiveException TArchiveException::TArchiveExceptionWithDetail(std::int32_t kind,
                                                                 std::string detail)
{
    TArchiveException e(kind, std::string("Archive Exception ") + KindName(kind) + "\n" + detail);
    // Moved only now, since the line above still needs the detail for the text.
    e.m_Detail = std::move(detail);
    return e;
}

void ThrowArchiveUninitialized()
{
    throw std::invalid_argument("Archive Uninitialized");
}

void ThrowArchiveStreamError(HRESULT code)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", unsigned(code));
    // When the system has no message for the code, the text ends after the line break.
    throw ArchiveStreamError(code, std::string("ArchiveStream COM Error 0x") + hex + "\n" +
                                       SystemMessageText(code).value_or(std::string()));
}

void ThrowArchiveOffset()
{
    throw std::runtime_error("Archive Offset");
}

void ThrowArchiveUserBuffer()
{
    throw std::runtime_error("Archive User Buffer");
}

std::optional<std::vector<std::uint8_t>>
WriteArchiveRecord(const std::function<void(Archive&)>& writer)
{
    try {
        TArchiveMemory ar;
        writer(ar);
        // A writer that writes nothing yields an empty record, not nullopt; ReadArchiveRecord,
        // however, reports an empty record as not read.
        return std::vector<std::uint8_t>(ar.GetData(), ar.GetData() + ar.GetSize());
    } catch (const std::exception&) {
        // The writer's failure (an archive, COM or allocation error) is the
        // caller's "not written": the stored record stays as it was.
        return std::nullopt;
    }
}

bool ReadArchiveRecord(const std::vector<std::uint8_t>& bytes,
                       const std::function<void(Archive&)>& reader)
{
    if (bytes.empty())
        return false;
    try {
        // Reads in place, without copying. Bytes the reader leaves over are not reported.
        TArchiveMemory ar(bytes.data(), std::uint32_t(bytes.size()));
        reader(ar);
        return true;
    } catch (const std::exception&) {
        // A damaged or foreign record (an archive, COM or allocation error):
        // "not read", with what the reader took before the failure kept.
        return false;
    }
}

bool SaveProfileRecord(const char* section, const char* entry,
                       const std::function<void(Archive&)>& writer)
{
    const auto bytes = WriteArchiveRecord(writer);
    // The profile is touched only when the writer succeeded, so a failure keeps the earlier entry.
    return bytes && WriteProfileBinary(section, entry, bytes->data(), UINT(bytes->size()));
}

bool LoadProfileRecord(const char* section, const char* entry,
                       const std::function<void(Archive&)>& reader)
{
    std::vector<BYTE> bytes;
    // An entry that cannot be fetched returns before the reader runs, so the reader's targets keep
    // their values.
    if (!GetProfileBinary(section, entry, bytes))
        return false;
    return ReadArchiveRecord(bytes, reader);
}

} // namespace mzr

void ThrowBadSchemaAt(const char* source, int line)
{
    throw mzr::TArchiveException::TArchiveExceptionAt(mzr::TArchiveException::BadSchema, source,
                                                      line);
}
