#include "platform/com/FilledStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string ReadAll(IStream* stream)
{
    std::string out;
    char chunk[7];
    ULONG got = 0;
    while (stream->Read(chunk, sizeof chunk, &got) == S_OK && got > 0)
        out.append(chunk, got);
    return out;
}

} // namespace

// A stream filled by its maker reads, seeks, clones, grows and gives its
// bytes as one made from a vector does; a fill that fails makes none.
TEST(FilledStream, ReadsAndGrowsAsAMemoryStreamAndAFailedFillMakesNone)
{
    const std::string text = "the stored picture's bytes";
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateMemoryStreamFilled(
                  text.size(),
                  [&](std::uint8_t* bytes, std::size_t size) {
                      std::memcpy(bytes, text.data(), size);
                      return S_OK;
                  },
                  &stream),
              S_OK);
    STATSTG st{};
    ASSERT_EQ(stream->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.cbSize, text.size());
    EXPECT_EQ(ReadAll(stream.get()), text);

    ComPtr<IStream> clone;
    ASSERT_EQ(stream->Seek(4, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(stream->Clone(clone.put()), S_OK);
    EXPECT_EQ(ReadAll(clone.get()), text.substr(4));

    // Written past its end: the bytes before stay, the clone sees the change.
    std::uint64_t end = 0;
    ASSERT_EQ(stream->Seek(0, STREAM_SEEK_END, &end), S_OK);
    EXPECT_EQ(end, text.size());
    ULONG written = 0;
    ASSERT_EQ(stream->Write("!", 1, &written), S_OK);
    EXPECT_EQ(written, 1u);
    const std::vector<std::uint8_t> bytes = MemoryStreamBytes(clone.get());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text + "!");
    ASSERT_EQ(stream->SetSize(3), S_OK);
    EXPECT_EQ(MemoryStreamBytes(stream.get()).size(), 3u);

    ComPtr<IStream> none;
    EXPECT_EQ(CreateMemoryStreamFilled(
                  16, [](std::uint8_t*, std::size_t) { return STG_E_READFAULT; }, &none),
              STG_E_READFAULT);
    EXPECT_FALSE(none);
}
