/*
 * Stores and restores lengths, texts, byte runs, GUIDs and chroma key operations in an archive. A
 * text is a length prefix of growing width followed by its bytes; reading also accepts a marked
 * 16-bit form and turns it into narrow text. Long runs are read in pieces and charged to the
 * archive's budget before memory is taken, and the operations travel as a text of numbers.
 */
#include "ArchiveValues.h"

#include "TextFunctions.h"

#include <algorithm>
#include <cstring>
#include <locale>
#include <sstream>

namespace {

// Bounds how far the memory taken can run ahead of the data, when a stored length promises more
// than is there.
constexpr std::uint32_t ReadPieceSize = 64 * 1024;

// A length prefix; wide is set when the 16-bit text marker came instead.
std::uint32_t ReadArchiveLength(mzr::Archive& ar, bool* wide)
{
    const std::uint8_t first = ar.ReadByte();
    if (first < 0xFF)
        return first;
    const std::uint16_t second = ar.ReadArchiveWord();
    if (second == 0xFFFF)
        return std::uint32_t(ar.ReadInt32());
    if (second == 0xFFFE) {
        // Null means that the marker has already been read, so a second one is an error.
        if (!wide)
            throw mzr::TArchiveException(mzr::TArchiveException::Generic);
        *wide = true;
        // Not the text's length: that follows as a further prefix, counted in 16-bit units.
        return 0;
    }
    return second;
}

} // namespace

void WriteArchiveWord(mzr::Archive& ar, std::uint16_t value)
{
    ar.WriteValue(value);
}

// Must mirror ReadArchiveLength: 254 takes one byte, 300 takes 0xFF and a word, and 0xFFFE takes
// the seven-byte form, because as a word it would read as the 16-bit text marker.
void WriteArchiveLength(mzr::Archive& ar, std::uint32_t length)
{
    if (length < 0xFF) {
        ar.WriteValue(std::uint8_t(length));
    } else if (length <= 0xFFFD) {
        ar.WriteValue(std::uint8_t(0xFF));
        ar.WriteValue(std::uint16_t(length));
    } else {
        ar.WriteValue(std::uint8_t(0xFF));
        ar.WriteValue(std::uint16_t(0xFFFF));
        ar.WriteValue(length);
    }
}

void WriteArchiveString(mzr::Archive& ar, std::string_view text)
{
    if (text.size() > 0xFFFFFFFFu)
        throw std::length_error("string too long to store");
    WriteArchiveLength(ar, std::uint32_t(text.size()));
    if (!text.empty())
        ar.Write(text.data(), std::uint32_t(text.size()));
}

std::vector<std::uint8_t> ReadArchiveBytes(mzr::Archive& ar, std::uint64_t count)
{
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < count) {
        // 150000 bytes come as 65536, 65536 and 18928.
        const auto piece =
            std::uint32_t(std::min<std::uint64_t>(count - bytes.size(), ReadPieceSize));
        const std::size_t at = bytes.size();
        // Charged before the resize, so that an exhausted budget throws before the memory grows.
        ar.ChargeRead(piece);
        bytes.resize(at + piece);
        ar.ReadExactly(bytes.data() + at, piece);
    }
    return bytes;
}

// The returned view points into buffer or spare and holds only while both stay alive and
// unchanged. The text ends at its first NUL, though all stored bytes are consumed.
std::string_view ReadArchiveString(mzr::Archive& ar, ShortTextBuffer& buffer, std::string& spare)
{
    bool wide = false;
    const std::uint32_t length = ReadArchiveLength(ar, &wide);
    if (!wide) {
        if (length <= buffer.size()) {
            ar.ChargeRead(length);
            ar.ReadExactly(buffer.data(), length);
            std::string_view text(buffer.data(), length);
            text = text.substr(0, text.find('\0'));
            // Bytes that are not valid UTF-8 are taken as Windows-1252.
            if (IsValidUtf8(text))
                return text;
            spare = Windows1252ToUtf8(text);
            return spare;
        }
        const auto bytes = ReadArchiveBytes(ar, length);
        std::string_view chars(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        spare = DecodeNarrowText(chars.substr(0, chars.find('\0')));
        return spare;
    }
    const std::uint32_t units = ReadArchiveLength(ar, nullptr);
    // Multiplied in 64 bits, as twice a 32-bit count can exceed 32 bits. The wide text is made
    // only after these bytes have arrived.
    const auto bytes = ReadArchiveBytes(ar, std::uint64_t(units) * 2);
    std::u16string text(units, u'\0');
    if (units)
        std::memcpy(text.data(), bytes.data(), bytes.size());
    // Without a NUL, find gives npos and the minimum keeps the full length.
    text.resize(std::min<std::size_t>(text.find(u'\0'), text.size()));
    std::string narrow;
    if (!WideToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, narrow, nullptr))
        throw mzr::TArchiveException(mzr::TArchiveException::Generic);
    spare = std::move(narrow);
    return spare;
}

mzr::Archive& ReadArchiveString(mzr::Archive& ar, std::string& out)
{
    ShortTextBuffer buffer;
    std::string spare;
    const std::string_view text = ReadArchiveString(ar, buffer, spare);
    // Tells where the view points: text in the local buffer must be copied before the buffer goes,
    // while spare can be moved.
    if (text.data() == buffer.data())
        out.assign(text);
    else
        out = std::move(spare);
    return ar;
}

std::string ReadArchiveString(mzr::Archive& ar)
{
    std::string text;
    ReadArchiveString(ar, text);
    return text;
}

void WriteArchiveGuid(mzr::Archive& ar, const GUID& guid)
{
    const auto bytes = guid.ToBytes();
    ar.Write(bytes.data(), std::uint32_t(bytes.size()));
}

GUID ReadArchiveGuid(mzr::Archive& ar)
{
    std::uint8_t bytes[16];
    ar.ReadExactly(bytes, sizeof bytes);
    return GUID::FromBytes(bytes);
}

// Each number follows a blank: kind 1 with the values 10, 20, 30 and 40 gives " 1 10 20 30 40".
std::string FormatChromaKeyOperations(const ChromaKeyOperations& ops)
{
    std::string text;
    for (const auto& op : ops) {
        text += ' ' + std::to_string(op.kind);
        for (std::int32_t v : op.values)
            text += ' ' + std::to_string(v);
    }
    return text;
}

ChromaKeyOperations ParseChromaKeyOperations(const std::string& text)
{
    ChromaKeyOperations ops;
    std::istringstream in(text);
    // The classic locale has no digit grouping, so the numbers read the same whatever the global
    // locale is.
    in.imbue(std::locale::classic());
    for (;;) {
        unsigned kind = 0;
        ChromaKeyOperation op;
        in >> kind >> op.values[0] >> op.values[1] >> op.values[2] >> op.values[3];
        // Stops at the end, at an incomplete group or at an unknown kind, keeping the operations
        // before it. A kind of -1 wraps to a large unsigned value and is refused too.
        if (!in || kind > 1)
            break;
        op.kind = std::int32_t(kind);
        ops.push_back(op);
    }
    return ops;
}

void WriteChromaKeyOperations(mzr::Archive& ar, const ChromaKeyOperations& ops)
{
    WriteArchiveString(ar, FormatChromaKeyOperations(ops));
}
