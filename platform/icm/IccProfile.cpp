/*
 * Walks an ICC profile from a reader and hands its header and tags to a visitor, checking each
 * tag's place before any of its bytes are fetched. A tag is offered twice, first without data so
 * that the visitor can decline it, then with its bytes. Negative results are failures and positive
 * ones are a visitor's early stop, a difference ReadProfileDescription relies on. The description
 * visitor decodes the texts it wants and ends the walk once it has met all four tags.
 */
#include "platform/icm/IccProfile.h"

#include "platform/com/Bstr.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace icm {

namespace {

std::uint32_t Be32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           p[3];
}

std::uint16_t Be16(const std::uint8_t* p)
{
    return std::uint16_t((p[0] << 8) | p[1]);
}

// Bytes read through the reader's two ways of answering; owned when the
// reader asked for a buffer.
struct Chunk
{
    const std::uint8_t* data = nullptr;
    std::unique_ptr<std::uint8_t[]> owned;
};

// Asks first with a null buffer. A memory reader answers with a pointer into its own bytes, so
// nothing is copied; a file reader answers 3 and is asked again with a buffer the chunk owns. The
// data must not outlive the chunk or the reader's memory.
int ReadChunk(IccReader& reader, unsigned offset, unsigned size, Chunk& chunk)
{
    void* buffer = nullptr;
    int rc = reader.Read(offset, buffer, size);
    if (rc == 3) {
        chunk.owned.reset(new std::uint8_t[size ? size : 1]);
        buffer = chunk.owned.get();
        rc = reader.Read(offset, buffer, size);
    }
    if (rc == 0)
        chunk.data = static_cast<const std::uint8_t*>(buffer);
    return rc;
}

// UTF-16 big-endian unless a leading mark says otherwise.
std::string IccUnicodeToUtf8(const std::uint8_t* p, std::size_t units)
{
    bool little = false;
    // The mark counts as one of the units, so it is taken off the count as well. FF FE 41 00 with
    // two units gives "A".
    if (units > 0 && p[0] == 0xFF && p[1] == 0xFE) {
        little = true;
        ++p, ++p, --units;
    } else if (units > 0 && p[0] == 0xFE && p[1] == 0xFF) {
        ++p, ++p, --units;
    }
    std::u16string text(units, u'\0');
    for (std::size_t i = 0; i < units; ++i)
        text[i] = little ? char16_t(p[2 * i] | (p[2 * i + 1] << 8)) : char16_t(Be16(p + 2 * i));
    return Utf16ToUtf8(text);
}

} // namespace

bool IccFileReader::Open(const std::string& path)
{
    Close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        m_Error = errno;
        return false;
    }
    struct stat st
    {
    };
    // Other kinds of file are refused because Size and the positioned reads need a regular file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_Error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return false;
    }
    m_Fd = fd;
    m_Size = std::uint64_t(st.st_size);
    return true;
}

void IccFileReader::Close()
{
    if (m_Fd >= 0)
        ::close(m_Fd);
    m_Fd = -1;
    m_Size = 0;
}

int IccFileReader::Read(unsigned offset, void*& buffer, unsigned size)
{
    if (!buffer)
        return 3;
    if (m_Fd < 0) {
        m_Error = EBADF;
        return -1;
    }
    std::size_t done = 0;
    while (done < size) {
        // pread takes its own position, so reads may come in any order. It may deliver less than
        // asked, hence the loop; 0 means the file ended early.
        const ssize_t n = ::pread(m_Fd, static_cast<char*>(buffer) + done, size - done,
                                  off_t(offset) + off_t(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_Error = errno;
            return -1;
        }
        if (n == 0) {
            m_Error = ENODATA;
            return -2;
        }
        done += std::size_t(n);
    }
    return 0;
}

int IccMemoryReader::Read(unsigned offset, void*& buffer, unsigned size)
{
    // Added in 64 bits: offset 0xFFFFFFFC plus size 8 would wrap to 4 in 32 bits and pass.
    if (std::uint64_t(offset) + size > m_Size)
        return -2;
    if (!buffer)
        buffer = const_cast<std::uint8_t*>(m_Data + offset);
    else
        std::copy_n(m_Data + offset, size, static_cast<std::uint8_t*>(buffer));
    return 0;
}

int ReadIccProfile(IccReader& reader, IccVisitor& visitor)
{
    IccHeader header;
    {
        Chunk chunk;
        const int rc = ReadChunk(reader, 0, 128, chunk);
        // Too few bytes for a header means this is no profile; running short after the signature
        // was accepted counts as damage instead.
        if (rc == -2)
            return kIccNotAProfile;
        if (rc != 0)
            return rc;
        std::copy_n(chunk.data, 128, header.bytes.begin());
    }
    if (header.Get(36) != IccSig("acsp"))
        return kIccNotAProfile;
    if (const int rc = visitor.OnHeader(header))
        return rc;

    // Tags are checked against the size the header claims and against the
    // bytes the source really has, whichever is smaller.
    const std::uint64_t limit = std::min<std::uint64_t>(header.ProfileSize(), reader.Size());
    Chunk countChunk;
    int rc = ReadChunk(reader, 128, 4, countChunk);
    if (rc == -2)
        return kIccDamaged;
    if (rc != 0)
        return rc;
    const std::uint32_t count = Be32(countChunk.data);
    if (count > kIccMaxTags)
        return kIccDamaged;
    if (count == 0)
        return 0;
    Chunk table;
    // At most 5000 entries of 12 bytes, 60000 in all, so the product cannot overflow.
    rc = ReadChunk(reader, 132, count * 12, table);
    if (rc == -2)
        return kIccDamaged;
    if (rc != 0)
        return rc;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = table.data + i * 12;
        const std::uint32_t signature = Be32(entry);
        const std::uint32_t offset = Be32(entry + 4);
        const std::uint32_t size = Be32(entry + 8);
        // The offset test comes first so that the subtraction cannot go below zero. With a limit
        // of 1000, a tag at 992 may have 8 bytes; 12 would be damage.
        if (offset >= limit || size > limit - offset || offset % 4 != 0 || size < 8)
            return kIccDamaged;
        rc = visitor.OnTag(signature, nullptr, size);
        if (rc == 2)
            continue;
        if (rc != 0)
            return rc;
        // Tested after the visitor's answer, so a large tag that nobody wants does not spoil the
        // profile.
        if (size > kIccMaxTagSize)
            return kIccDamaged;
        // Lives for one round of the loop: a visitor must copy what it wants to keep from the tag.
        Chunk tag;
        rc = ReadChunk(reader, offset, size, tag);
        if (rc == -2)
            return kIccDamaged;
        if (rc != 0)
            return rc;
        rc = visitor.OnTag(signature, tag.data, size);
        if (rc != 0 && rc != 2)
            return rc;
    }
    return 0;
}

// Clears the text first, so a failed decode leaves it empty. A 'text' tag is plain characters from
// byte 8, less one closing zero. A 'desc' tag has three counted parts: ASCII, Unicode and a script
// string.
int DecodeIccText(const void* data, unsigned size, std::string& text)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    text.clear();
    if (size <= 8)
        return kIccDamaged;
    const std::uint32_t type = Be32(p);
    if (type == IccSig("text")) {
        std::size_t n = size - 8;
        if (n > 0 && p[8 + n - 1] == 0)
            --n;
        text.assign(reinterpret_cast<const char*>(p + 8), n);
        return 0;
    }
    if (type != IccSig("desc"))
        return kIccUnsupportedText;
    // 23 bytes is a 'desc' tag with all three parts empty: 12 up to the ASCII, 8 for the Unicode
    // language and count, 3 for the script code and count.
    if (size < 23)
        return kIccDamaged;
    const std::uint64_t n = Be32(p + 8);
    if (n > 0xFFFFFFE8u || n + 23 > size)
        return kIccDamaged;
    std::string ascii;
    if (n > 0) {
        // The count n includes the closing zero. For "sRGB" n is 5: the characters are at 12 to
        // 15, the zero at 16, and the Unicode count at 21.
        if (p[11 + n] != 0)
            return kIccDamaged;
        ascii.assign(reinterpret_cast<const char*>(p + 12), std::size_t(n - 1));
    }
    const std::uint64_t u = Be32(p + 16 + n);
    // Bounds the Unicode part and the script count behind it before either is read; the sums are
    // 64-bit and cannot wrap.
    if (u >= 0x80000000u || n + 2 * u + 23 > size)
        return kIccDamaged;
    std::string unicode;
    if (u > 0) {
        if (Be16(p + 20 + n + 2 * (u - 1)) != 0)
            return kIccDamaged;
        unicode = IccUnicodeToUtf8(p + 20 + n, std::size_t(u - 1));
    }
    const unsigned m = p[22 + n + 2 * u];
    if (n + 2 * u + 23 + m > size)
        return kIccDamaged;
    // Unicode serves only when the ASCII part is empty, but damage in any part has already refused
    // the tag.
    text = !ascii.empty() ? ascii : unicode;
    return 0;
}

IccDescriptionReader::IccDescriptionReader(std::vector<std::uint32_t> classes,
                                           std::vector<std::uint32_t> spaces)
    : m_Classes(std::move(classes)), m_Spaces(std::move(spaces))
{
}

int IccDescriptionReader::OnHeader(const IccHeader& header)
{
    const auto outside = [](const std::vector<std::uint32_t>& list, std::uint32_t value) {
        return !list.empty() && std::find(list.begin(), list.end(), value) == list.end();
    };
    // Stopping with 1 is no error: ReadIccProfile returns it, no tag has been visited, and the
    // texts stay empty.
    if (outside(m_Classes, header.DeviceClass()) || outside(m_Spaces, header.ColorSpace()))
        return 1;
    return 0;
}

int IccDescriptionReader::OnTag(std::uint32_t signature, const void* data, unsigned size)
{
    // The order must match the Text enumeration, because the position found here indexes m_Seen
    // and m_Texts.
    static constexpr std::uint32_t kTags[] = {IccSig("desc"), IccSig("dmnd"), IccSig("dmdd"),
                                              IccSig("cprt")};
    const auto* found = std::find(std::begin(kTags), std::end(kTags), signature);
    if (found != std::end(kTags)) {
        const auto which = std::size_t(found - std::begin(kTags));
        m_Seen[which] = true;
        // Returning 0 here asks for the bytes. It must come before the all-seen test below, or the
        // fourth tag would end the walk before its text arrived.
        if (!data)
            return 0;
        std::string text;
        // An undecodable text does not end the walk; the tag stays marked as seen, with no new
        // text stored.
        if (DecodeIccText(data, size, text) != 0)
            return 0;
        m_Texts[which] = std::move(text);
    }
    return std::all_of(m_Seen.begin(), m_Seen.end(), [](bool b) { return b; }) ? 1 : 2;
}

std::string ReadProfileDescription(const std::string& path, std::vector<std::uint32_t> classes)
{
    IccFileReader file;
    if (!file.Open(path))
        return {};
    IccDescriptionReader reader(std::move(classes));
    // Only negative answers fail, as 1 is the reader's normal early stop. Damage met later in the
    // walk discards a description already decoded.
    if (ReadIccProfile(file, reader) < 0)
        return {};
    return reader.GetText(IccDescriptionReader::Description);
}

} // namespace icm
