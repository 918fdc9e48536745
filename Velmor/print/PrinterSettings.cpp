/*
 * Turns printer settings into one flat run of bytes and back. A fixed head of 32 bytes comes
 * first, then device name, form name and paper source, then a 16-bit option count and the name and
 * value of each option. Every text carries its length in 16 bits before it. ToBytes and FromBytes
 * walk this order independently, so a change to one needs the same change in the other and a new
 * kVersion.
 */
#include "PrinterSettings.h"

#include "platform/LittleEndian.h"

#include <cstring>

namespace {

constexpr char kMagic[4] = {'V', 'P', 'R', 'S'};
constexpr std::uint16_t kVersion = 1;
// Magic, version, reserved word, whole length, fields, eight 16-bit numbers.
constexpr std::size_t kFixedSize = 4 + 2 + 2 + 4 + 4 + 8 * 2;
// No text of a queue comes near this; a longer one is damage.
constexpr std::size_t kMaxText = 4096;

// Writes the length and then the bytes, with no terminator: "A4" takes four bytes. The cut at
// kMaxText is the limit Reader::Text refuses beyond, so a text written here can be read back.
void PutText(std::vector<std::uint8_t>& out, const std::string& text)
{
    const std::size_t n = std::min(text.size(), kMaxText);
    std::uint8_t len[2];
    storage::Put16(len, std::uint16_t(n));
    out.insert(out.end(), len, len + 2);
    out.insert(out.end(), text.begin(), text.begin() + std::ptrdiff_t(n));
}

// A cursor over bytes the caller keeps alive. A failed read may already have moved past a length
// word, so the reader is of no use after a false.
class Reader
{
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_Data(data), m_Size(size) {}

    bool Text(std::string& text)
    {
        // The position never passes the size, so this difference cannot wrap below zero.
        if (m_Size - m_Pos < 2)
            return false;
        const std::size_t n = storage::Get16(m_Data + m_Pos);
        m_Pos += 2;
        if (n > kMaxText || m_Size - m_Pos < n)
            return false;
        text.assign(reinterpret_cast<const char*>(m_Data + m_Pos), n);
        m_Pos += n;
        return true;
    }
    bool Word(std::uint16_t& value)
    {
        if (m_Size - m_Pos < 2)
            return false;
        value = storage::Get16(m_Data + m_Pos);
        m_Pos += 2;
        return true;
    }
    bool AtEnd() const { return m_Pos == m_Size; }
    // Does not check the range; FromBytes has made sure of kFixedSize bytes before it calls this.
    void Skip(std::size_t n) { m_Pos += n; }

private:
    const std::uint8_t* m_Data;
    std::size_t m_Size;
    std::size_t m_Pos = 0;
};

} // namespace

std::vector<std::uint8_t> PrinterSettings::ToBytes() const
{
    // The bytes start as zero, which leaves the reserved word at offset 6 at 0.
    std::vector<std::uint8_t> out(kFixedSize);
    std::memcpy(out.data(), kMagic, 4);
    storage::Put16(out.data() + 4, kVersion);
    storage::Put32(out.data() + 12, m_Fields);
    const std::int16_t numbers[8] = {m_Orientation, m_PaperSize,    m_PaperLength, m_PaperWidth,
                                     m_Copies,      m_PrintQuality, m_Color,       m_Duplex};
    // The numbers lie at offsets 16 to 31. The cast keeps the bit pattern, so -1 is stored as
    // 0xFFFF and comes back as -1.
    for (int i = 0; i < 8; ++i)
        storage::Put16(out.data() + 16 + 2 * i, std::uint16_t(numbers[i]));
    PutText(out, m_DeviceName);
    PutText(out, m_FormName);
    PutText(out, m_PaperSource);
    // The count has 16 bits, so options past 65535 are left out and the count still matches what
    // follows.
    const std::size_t count = std::min<std::size_t>(m_Options.size(), 0xFFFF);
    std::uint8_t word[2];
    storage::Put16(word, std::uint16_t(count));
    out.insert(out.end(), word, word + 2);
    for (std::size_t i = 0; i < count; ++i) {
        PutText(out, m_Options[i].first);
        PutText(out, m_Options[i].second);
    }
    // The length is known only once all the texts are in. Settings without texts or options give
    // 32 + 3 * 2 + 2 = 40 bytes.
    storage::Put32(out.data() + 8, std::uint32_t(out.size()));
    return out;
}

std::optional<PrinterSettings> PrinterSettings::FromBytes(const std::uint8_t* data,
                                                          std::size_t size)
{
    // The size test stands before the reads at offsets 4 and 8, which would otherwise run past a
    // short buffer.
    if (data == nullptr || size < kFixedSize || std::memcmp(data, kMagic, 4) != 0 ||
        storage::Get16(data + 4) != kVersion || storage::Get32(data + 8) != size)
        return std::nullopt;
    PrinterSettings s;
    s.m_Fields = storage::Get32(data + 12);
    // Same order as the array in ToBytes; the position alone tells which number is which.
    std::int16_t* numbers[8] = {&s.m_Orientation, &s.m_PaperSize, &s.m_PaperLength,
                                &s.m_PaperWidth,  &s.m_Copies,    &s.m_PrintQuality,
                                &s.m_Color,       &s.m_Duplex};
    for (int i = 0; i < 8; ++i)
        *numbers[i] = std::int16_t(storage::Get16(data + 16 + 2 * i));
    Reader r(data, size);
    r.Skip(kFixedSize);
    std::uint16_t count = 0;
    if (!r.Text(s.m_DeviceName) || !r.Text(s.m_FormName) || !r.Text(s.m_PaperSource) ||
        !r.Word(count))
        return std::nullopt;
    // Each option takes at least its two length words: the count cannot ask
    // for more than the bytes hold.
    for (std::uint16_t i = 0; i < count; ++i) {
        std::pair<std::string, std::string> option;
        if (!r.Text(option.first) || !r.Text(option.second))
            return std::nullopt;
        s.m_Options.push_back(std::move(option));
    }
    // Bytes left over after the last option make the record invalid as well.
    if (!r.AtEnd())
        return std::nullopt;
    return s;
}
