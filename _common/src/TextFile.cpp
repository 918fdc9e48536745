/*
 * Serves a file as UTF-8 bytes whatever encoding it is stored in. Opening reads ahead to choose
 * between UTF-16 with a byte-order mark, UTF-8 and Windows-1252, then rewinds; each later byte is
 * converted on demand. A character that becomes several bytes waits in m_Pending and is handed out
 * one byte per call. The free functions at the end build on ReadByte and its one-byte put-back
 * slot to give uniform line ends and whole lines.
 */
#include "TextFile.h"

#include "TextFunctions.h"

#include <cstring>
#include <utility>

TextFile::~TextFile()
{
    Close();
}

bool TextFile::Open(const std::string& path)
{
    // Reopening must start clean: Close also drops bytes and units still held from the previous
    // file.
    Close();
    m_File = std::fopen(path.c_str(), "rb");
    if (!m_File)
        return false;

    // Decide the form from the whole file, then read it from the start. A
    // byte-order mark is skipped; it does not make the rest UTF-8.
    unsigned char head[3] = {};
    const std::size_t headLength = std::fread(head, 1, sizeof head, m_File);
    if (headLength >= 2 &&
        ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF))) {
        if (std::fseek(m_File, 2, SEEK_SET) != 0) {
            Close();
            return false;
        }
        m_Utf16 = head[0] == 0xFF ? 1 : 2;
        return true;
    }
    const bool bom = headLength == 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0;
    Utf8Validator validator;
    bool wellFormed = true;
    for (std::size_t i = 0; i < headLength; ++i)
        wellFormed = validator.Feed(head[i]);
    unsigned char buffer[16384];
    // Stops at the first malformed byte, since one is enough to settle on Windows-1252.
    while (wellFormed) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, m_File);
        if (n == 0)
            break;
        for (std::size_t i = 0; i < n && wellFormed; ++i)
            wellFormed = validator.Feed(buffer[i]);
    }
    const bool utf8 = wellFormed && validator.Complete();
    // A read error ends the loop just as the end of the file does, so it is checked before the
    // result of the scan is trusted.
    if (std::ferror(m_File) || std::fseek(m_File, bom ? 3 : 0, SEEK_SET) != 0) {
        Close();
        return false;
    }
    m_Windows1252 = !utf8;
    return true;
}

void TextFile::Close()
{
    if (m_File)
        std::fclose(m_File);
    m_File = nullptr;
    m_Windows1252 = false;
    m_Utf16 = 0;
    m_UnitBack = -1;
    m_Failed = false;
    m_Unread = -1;
    m_Pending.clear();
    m_PendingPos = 0;
}

int TextFile::ReadRawByte()
{
    if (!m_File)
        return -1;
    const int c = std::fgetc(m_File);
    if (c == EOF) {
        m_Failed = std::ferror(m_File) != 0;
        return -1;
    }
    return c;
}

int TextFile::ReadUnit()
{
    // A unit put back by ReadUtf16Byte comes before anything still in the file.
    if (m_UnitBack >= 0)
        return std::exchange(m_UnitBack, -1);
    const int first = ReadRawByte();
    if (first < 0)
        return -1;
    const int second = ReadRawByte();
    if (second < 0)
        return -1;
    // With m_Utf16 at 1 the low byte comes first: 41 00 gives 0x0041. At 2 the same unit is stored
    // as 00 41.
    return m_Utf16 == 1 ? first | (second << 8) : (first << 8) | second;
}

int TextFile::ReadUtf16Byte()
{
    const int unit = ReadUnit();
    if (unit < 0)
        return -1;
    char32_t cp = char32_t(unit);
    // A high surrogate needs its partner: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // U+1F600. A unit that is no partner is kept for the next call, as it may be a character or
    // start a pair itself; at the end of the file the -1 leaves the slot empty.
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        const int low = ReadUnit();
        if (low >= 0xDC00 && low <= 0xDFFF)
            cp = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
        else
            m_UnitBack = low; // the lone surrogate becomes U+FFFD below
    }
    if (cp < 0x80)
        return int(cp);
    m_Pending.clear();
    AppendUtf8(m_Pending, cp);
    m_PendingPos = 1;
    return static_cast<unsigned char>(m_Pending[0]);
}

int TextFile::ReadByte()
{
    // The order matters: the byte put back was read before the pending ones, and those belong
    // before anything new from the file.
    if (m_Unread >= 0)
        return std::exchange(m_Unread, -1);
    if (m_PendingPos < m_Pending.size())
        return static_cast<unsigned char>(m_Pending[m_PendingPos++]);
    if (m_Utf16)
        return ReadUtf16Byte();
    const int c = ReadRawByte();
    // The end of the file, -1, also leaves here because it is below 0x80.
    if (c < 0x80 || !m_Windows1252)
        return c;
    m_Pending.clear();
    AppendUtf8(m_Pending, Windows1252ToCodePoint(static_cast<unsigned char>(c)));
    m_PendingPos = 1;
    return static_cast<unsigned char>(m_Pending[0]);
}

void TextFile::UnreadByte(int c)
{
    // There is one slot, so a second call before the next ReadByte replaces the first byte.
    m_Unread = c;
}

int ReadTextChar(TextFile& file)
{
    const int c = file.ReadByte();
    if (c != '\r')
        return c;
    const int next = file.ReadByte();
    // CR LF counts as one line end and a lone CR as another. In CR CR LF the second CR is put
    // back, so two line ends result.
    if (next != '\n' && next != -1)
        file.UnreadByte(next);
    return '\n';
}

bool ReadTextLine(TextFile& file, std::string& line, int max)
{
    // Returns false only when the input ends before any character; an empty line and a last line
    // without a line end both give true. Characters beyond max are dropped but still read, so the
    // next call starts on the next line. With max 2, the bytes 61 C3 A9 62 give 61 C3 A9.
    line.clear();
    bool readAny = false;
    int characters = 0;
    bool keeping = true;
    for (;;) {
        const int c = ReadTextChar(file);
        if (c < 0)
            return readAny;
        readAny = true;
        if (c == '\n')
            return true;
        // A byte that is not a continuation byte starts a new character:
        // the limit counts characters and never cuts one in half.
        if ((c & 0xC0) != 0x80) {
            ++characters;
            keeping = max == -1 || characters <= max;
        }
        if (keeping)
            line += char(c);
    }
}
