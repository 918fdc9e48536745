/*
 * Converts Bstr text to and from UTF-8 and raw little-endian bytes. QString does the UTF-8 work
 * with explicit lengths, so embedded zero characters survive; the byte forms bypass it and keep
 * each code unit as it is, even an unpaired surrogate.
 */
#include "platform/com/Bstr.h"

#include <QString>

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    const QString s = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size()));
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    const QByteArray b = QString::fromUtf16(utf16.data(), qsizetype(utf16.size())).toUtf8();
    return std::string(b.constData(), std::size_t(b.size()));
}

Bstr Bstr::FromUtf8(std::string_view utf8)
{
    return Bstr(Utf8ToUtf16(utf8));
}

Bstr Bstr::FromBytes(const std::uint8_t* bytes, std::size_t count)
{
    std::u16string text((count + 1) / 2, u'\0');
    // Even positions fill the low byte, odd ones the high byte: 41 00 42 gives units 0x0041 and
    // 0x0042, with the odd length 3 remembered.
    for (std::size_t i = 0; i < count; ++i)
        text[i / 2] = char16_t(text[i / 2] | (bytes[i] << (8 * (i % 2))));
    Bstr result(std::move(text));
    result.m_OddByteLength = count % 2 != 0;
    return result;
}

std::string Bstr::ToUtf8() const
{
    return Utf16ToUtf8(m_Text);
}

std::vector<std::uint8_t> Bstr::ToBytes() const
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(ByteLength());
    for (char16_t c : m_Text) {
        bytes.push_back(std::uint8_t(c & 0xFF));
        bytes.push_back(std::uint8_t(c >> 8));
    }
    // Drops the padding high byte of an odd-length string.
    bytes.resize(ByteLength());
    return bytes;
}
