/*
 * Checks ComputeMD5 against published digests and against Qt's own MD5, then drives
 * CByteVectorStream through its IStream calls. Hex turns a digest into lowercase text, so the
 * digest checks, the stream's included, compare readable strings. The stream tests are sequences:
 * one position is shared by Write, Read and Seek, and each expected value depends on the calls
 * before it.
 */
#include "ByteVectorStream.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <string>

namespace {

// Each byte gives two digits, high half first: 0xd4 gives digits[13] and digits[4], "d4".
std::string Hex(const MD5Digest& digest)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (auto b : digest) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

std::string Md5Hex(const std::string& message)
{
    return Hex(ComputeMD5(message.data(), std::uint32_t(message.size())));
}

} // namespace

// The last two messages, of 62 and 80 bytes, need a second 64-byte block once the padding byte and
// the 8-byte length are added.
TEST(MD5, Rfc1321TestSuite)
{
    struct Case
    {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Md5Hex(c.message), c.digest) << c.message;
}

// Padding takes one byte plus an 8-byte length, so 55 bytes still fit one 64-byte block (55 + 1 +
// 8) and 56 need another. Lengths 0 to 199 cross that edge several times.
TEST(MD5, AgreesWithQtAtEveryPaddingLength)
{
    std::string message;
    for (int length = 0; length < 200; ++length) {
        const QByteArray expected =
            QCryptographicHash::hash(QByteArray::fromStdString(message), QCryptographicHash::Md5)
                .toHex();
        ASSERT_EQ(Md5Hex(message), expected.toStdString()) << length;
        // Appended after the comparison, so the message has exactly `length` bytes at each check.
        message += char(length * 37 + 11);
    }
}

TEST(ByteVectorStream, WriteSeekRead)
{
    auto stream = MakeCom<CByteVectorStream>();
    const char ten[] = "0123456789";
    ULONG written = 0;
    ASSERT_EQ(stream->Write(ten, 10, &written), S_OK);
    EXPECT_EQ(written, 10u);
    std::uint64_t position = 99;
    ASSERT_EQ(stream->Seek(4, STREAM_SEEK_SET, &position), S_OK);
    EXPECT_EQ(position, 4u);
    // Writing at 4 overwrites the six bytes there and appends the other four: 4 + 10 = 14. The
    // count pointer may be null.
    ASSERT_EQ(stream->Write(ten, 10, nullptr), S_OK);
    EXPECT_EQ(stream->GetData().size(), 14u);
    EXPECT_EQ(std::string(stream->GetData().begin(), stream->GetData().end()), "01230123456789");

    char buffer[20] = {};
    ULONG read = 0;
    // 14 - 3 = 11, so only three of the 20 bytes asked for are left; a short read is still S_OK.
    ASSERT_EQ(stream->Seek(-3, STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position, 11u);
    ASSERT_EQ(stream->Read(buffer, sizeof buffer, &read), S_OK);
    EXPECT_EQ(read, 3u);
    EXPECT_EQ(std::string(buffer, 3), "789");

    // Seeking to exactly the end is allowed; reading there gives nothing.
    ASSERT_EQ(stream->Seek(-14, STREAM_SEEK_CUR, &position), S_OK);
    EXPECT_EQ(position, 0u);
    ASSERT_EQ(stream->Seek(14, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(stream->Read(buffer, 5, &read), S_OK);
    EXPECT_EQ(read, 0u);

    // Beyond the end, or an unknown origin: refused, position unchanged.
    ASSERT_EQ(stream->Seek(2, STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(stream->Seek(15, STREAM_SEEK_SET, &position), STG_E_INVALIDPOINTER);
    EXPECT_EQ(stream->Seek(1, STREAM_SEEK_END, &position), STG_E_INVALIDPOINTER);
    EXPECT_EQ(stream->Seek(0, 3, &position), STG_E_INVALIDFUNCTION);
    // A move of 0 from the current position only reports it: still 2 after the three refusals.
    ASSERT_EQ(stream->Seek(0, STREAM_SEEK_CUR, &position), S_OK);
    EXPECT_EQ(position, 2u);
    // Only the low half of a 64-bit offset counts.
    ASSERT_EQ(stream->Seek((std::int64_t(1) << 32) + 5, STREAM_SEEK_SET, &position), S_OK);
    EXPECT_EQ(position, 5u);
}

TEST(ByteVectorStream, DigestSizeAndUnimplemented)
{
    auto stream = MakeCom<CByteVectorStream>();
    EXPECT_EQ(Hex(stream->GetMD5Digest()), "d41d8cd98f00b204e9800998ecf8427e");
    ASSERT_EQ(stream->Write("abc", 3, nullptr), S_OK);
    EXPECT_EQ(Hex(stream->GetMD5Digest()), "900150983cd24fb0d6963f7d28e17f72");
    // SetSize answers S_OK but leaves the three bytes as they are.
    EXPECT_EQ(stream->SetSize(1), S_OK);
    EXPECT_EQ(stream->GetData().size(), 3u);

    STATSTG stat;
    ComPtr<IStream> clone;
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_DEFAULT), E_NOTIMPL);
    EXPECT_EQ(stream->Clone(clone.put()), E_NOTIMPL);
    EXPECT_EQ(stream->CopyTo(nullptr, 1, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(stream->Commit(0), E_NOTIMPL);
    EXPECT_EQ(stream->Revert(), E_NOTIMPL);

    EXPECT_TRUE(ComPtr<IStream>(stream.get()).query<IStream>());
    EXPECT_TRUE(ComPtr<IStream>(stream.get()).query<IUnknown>());
    // ISequentialStream is refused, although it is the base of IStream in COM.
    EXPECT_FALSE(ComPtr<IStream>(stream.get()).query<ISequentialStream>());

    stream->FreeBuffer();
    EXPECT_TRUE(stream->GetData().empty());
    char c;
    // Starts at 1, so the 0 below must have been written by Read.
    ULONG read = 1;
    EXPECT_EQ(stream->Read(&c, 1, &read), S_OK);
    EXPECT_EQ(read, 0u);
}
