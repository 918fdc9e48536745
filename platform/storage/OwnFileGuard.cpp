/*
 * Passes writes and cut-backs to the wrapped layer only while the file's bytes match one of the
 * snapshots in m_Own. The constructor takes the first snapshot, a write at offset 0 that begins
 * with a header adds one, and a successful sync after it drops those before. HoldTo puts an
 * earlier guard's snapshots in their place. Once a comparison fails, m_TakenOver stays set and
 * Check refuses without reading.
 */
#include "platform/storage/OwnFileGuard.h"

#include "platform/LittleEndian.h"
#include "platform/storage/CompoundFileLayout.h"

#include <algorithm>
#include <cstring>

namespace storage {

namespace {

bool IsHeader(const std::uint8_t* bytes, std::size_t n)
{
    return n >= cfb::kHeaderSize &&
           std::memcmp(bytes + cfb::hdr::kSignature, cfb::kSignature, sizeof cfb::kSignature) == 0;
}

// The size of the header's sector: 512 or 4096 bytes.
std::size_t SectorSize(const std::uint8_t* header)
{
    return Get16(header + cfb::hdr::kSectorShift) == 12 ? 4096 : 512;
}

} // namespace

OwnFileGuard::OwnFileGuard(std::shared_ptr<FileIo> io) : m_Io(std::move(io))
{
    std::vector<std::uint8_t> header;
    State state;
    // If any step fails, m_Own stays empty and Check then accepts only an empty file or an
    // all-zero header.
    if (SUCCEEDED(ReadBytes(0, cfb::kHeaderSize, header)) &&
        IsHeader(header.data(), header.size()) && SUCCEEDED(ReadState(std::move(header), state)))
        m_Own.push_back(std::move(state));
}

HRESULT OwnFileGuard::ReadBytes(std::uint64_t offset, std::size_t n, std::vector<std::uint8_t>& out)
{
    out.resize(n);
    std::size_t got = 0;
    const HRESULT hr = m_Io->ReadAt(offset, out.data(), n, &got);
    // A read cut short by the end of the file succeeds with a shorter out, so callers go by its
    // size.
    out.resize(SUCCEEDED(hr) ? got : 0);
    return hr;
}

HRESULT OwnFileGuard::ReadState(std::vector<std::uint8_t> header, State& out)
{
    const std::size_t sector = SectorSize(header.data());
    if (header.size() < sector) {
        std::vector<std::uint8_t> rest;
        if (HRESULT hr = ReadBytes(header.size(), sector - header.size(), rest); FAILED(hr))
            return hr;
        header.insert(header.end(), rest.begin(), rest.end());
    }
    // Pads with zeros where the file ends inside the header sector, so snapshots compare at full
    // sector length.
    header.resize(sector);
    // Sector numbers start after the header's sector: number 3 with 512-byte sectors lies at (3 +
    // 1) * 512 = 2048. Widening to 64 bits first keeps the sum from wrapping.
    out.dirAt = (std::uint64_t(Get32(header.data() + cfb::hdr::kFirstDirSector)) + 1) * sector;
    out.header = std::move(header);
    return ReadBytes(out.dirAt, sector, out.dir);
}

HRESULT OwnFileGuard::Check()
{
    if (m_TakenOver)
        return STG_E_NOTCURRENT;
    std::vector<std::uint8_t> header;
    if (HRESULT hr = ReadBytes(0, cfb::kHeaderSize, header); FAILED(hr))
        return hr;
    if (m_Own.empty()) {
        // A new file: until its first header, the header sector is not written.
        if (std::all_of(header.begin(), header.end(), [](std::uint8_t b) { return b == 0; }))
            return S_OK;
    } else if (IsHeader(header.data(), header.size())) {
        for (const State& own : m_Own) {
            if (std::memcmp(header.data(), own.header.data(), cfb::kHeaderSize) != 0)
                continue;
            State now;
            // A failed read proves nothing about whose file it is, so m_TakenOver stays unset and
            // a later call can try again.
            if (HRESULT hr = ReadState(header, now); FAILED(hr))
                return hr;
            if (now.header == own.header && now.dir == own.dir)
                return S_OK;
        }
    }
    m_TakenOver = true;
    return STG_E_NOTCURRENT;
}

OwnFileMark OwnFileGuard::Mark() const
{
    return {m_TakenOver ? std::vector<State>() : m_Own, m_TakenOver};
}

HRESULT OwnFileGuard::HoldTo(const OwnFileMark& mark)
{
    if (mark.anothers)
        m_TakenOver = true;
    else if (!mark.states.empty()) {
        m_Own = mark.states;
        // The next sync must not cut the states just taken over down to the last one.
        m_HeaderWritten = false;
    }
    return Check();
}

HRESULT OwnFileGuard::WriteAt(std::uint64_t offset, const void* buffer, std::size_t n)
{
    if (HRESULT hr = Check(); FAILED(hr))
        return hr;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    if (offset != 0 || !IsHeader(bytes, n))
        return m_Io->WriteAt(offset, buffer, n);
    // A commit's header: the directory it names is in the file already.
    State written;
    const std::size_t sector = std::min(n, SectorSize(bytes));
    // Read before the header goes out, so a failure here leaves the file unwritten.
    if (HRESULT hr = ReadState({bytes, bytes + sector}, written); FAILED(hr))
        return hr;
    // This write replaces the directory sector too, so its new bytes come from the buffer, not
    // from the file: with n 2048, dirAt 1024 and 512-byte sectors, bytes 1024 to 1535.
    if (written.dirAt < n)
        written.dir.assign(bytes + written.dirAt,
                           bytes + std::min<std::uint64_t>(n, written.dirAt + sector));
    const HRESULT hr = m_Io->WriteAt(offset, buffer, n);
    // Even a write that failed may have reached the disk.
    m_Own.push_back(std::move(written));
    m_HeaderWritten = SUCCEEDED(hr);
    return hr;
}

HRESULT OwnFileGuard::Truncate(std::uint64_t size)
{
    if (HRESULT hr = Check(); FAILED(hr))
        return hr;
    return m_Io->Truncate(size);
}

HRESULT OwnFileGuard::Sync()
{
    const HRESULT hr = m_Io->Sync();
    // The header written and synced is the file's: the states before it are
    // no longer this program's.
    if (SUCCEEDED(hr) && m_HeaderWritten)
        m_Own.erase(m_Own.begin(), m_Own.end() - 1);
    // Cleared after a failed sync as well: a later sync that succeeds then drops no state until
    // another header is written.
    m_HeaderWritten = false;
    return hr;
}

} // namespace storage
