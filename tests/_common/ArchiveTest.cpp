/*
 * Checks the archives of mzr over memory and over COM streams, and the records built on them. The
 * buffered stream reader and writer are compared with the unbuffered TArchiveStream over equal
 * streams: bytes, positions and error texts have to agree. Small IStream classes fail or count
 * calls to bring out the error paths and the number of writes. ThrownText turns an expected
 * exception into a string, so that one comparison checks its type and its text.
 */
#include "Archive.h"
#include "ArchiveStreamWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using mzr::TArchiveException;
using mzr::TArchiveMemory;
using mzr::TArchiveStream;

namespace {

// The text of the exception f throws, checked to be of type E.
template <class E, class F>
std::string ThrownText(F f)
{
    // Classes derived from E are caught as E too. An exception of another type, or none, gives a
    // marker text that matches no expected message, so the test fails with a readable reason.
    try {
        f();
    } catch (const E& e) {
        return e.what();
    } catch (...) {
        return "<other exception>";
    }
    return "<nothing thrown>";
}

// A stream whose every call fails with one code.
class FailingStream final : public ComObject<IStream>
{
public:
    // The failure code is chosen by the test; no call touches its output arguments.
    explicit FailingStream(HRESULT hr) : m_hr(hr) {}
    HRESULT Read(void*, ULONG, ULONG*) override { return m_hr; }
    HRESULT Write(const void*, ULONG, ULONG*) override { return m_hr; }
    HRESULT Seek(std::int64_t, DWORD, std::uint64_t*) override { return m_hr; }
    HRESULT SetSize(std::uint64_t) override { return m_hr; }
    HRESULT CopyTo(IStream*, std::uint64_t, std::uint64_t*, std::uint64_t*) override
    {
        return m_hr;
    }
    HRESULT Commit(DWORD) override { return m_hr; }
    HRESULT Revert() override { return m_hr; }
    HRESULT Stat(STATSTG*, DWORD) override { return m_hr; }
    HRESULT Clone(IStream**) override { return m_hr; }

private:
    HRESULT m_hr;
};

// A stream over memory whose reads fail, giving nothing, once they would
// reach past a point.
// A memory stream that counts the writes it is given and refuses them while
// asked to.
// Everything the stream holds, from its start.
std::vector<std::uint8_t> ReadStreamBytes(IStream* stream)
{
    std::vector<std::uint8_t> bytes;
    // Origin 0 counts from the start, 1 from the current position and 2 from the end. The loop
    // leaves the stream positioned at its end.
    stream->Seek(0, 0, nullptr);
    std::uint8_t chunk[4096];
    for (ULONG got = 0; stream->Read(chunk, sizeof chunk, &got) == S_OK && got > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    return bytes;
}

// Forwards to a memory stream while counting writes. The inner stream is public so that a test can
// fill or read it without changing the count.
class CountingWritesStream final : public ComObject<IStream>
{
public:
    ComPtr<IStream> inner = CreateMemoryStream();
    int writes = 0;
    bool refuse = false;

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        return inner->Read(pv, cb, pcbRead);
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* done) override
    {
        // A refused write returns before the counter and the inner stream, so writes counts the
        // calls passed on and the content stays as it was.
        if (refuse)
            return STG_E_MEDIUMFULL;
        ++writes;
        return inner->Write(pv, cb, done);
    }
    HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* at) override
    {
        return inner->Seek(move, origin, at);
    }
    HRESULT SetSize(std::uint64_t size) override { return inner->SetSize(size); }
    HRESULT CopyTo(IStream*, std::uint64_t, std::uint64_t*, std::uint64_t*) override
    {
        return E_NOTIMPL;
    }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }
};

// Fails each read that would end beyond the limit, however many bytes lie before it. Writes and
// seeks go through unchanged.
class FailingPastStream final : public ComObject<IStream>
{
public:
    FailingPastStream(std::vector<std::uint8_t> bytes, std::uint64_t limit)
        : m_Inner(CreateMemoryStream(std::move(bytes))), m_Limit(limit)
    {
    }
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        std::uint64_t at = 0;
        // Moving by 0 from the current position changes nothing and reports where the stream
        // stands.
        m_Inner->Seek(0, 1, &at);
        // The whole read is refused, with no partial result: with a limit of 70001, four bytes at
        // 69996 are given, but four at 70000 would end at 70004 and fail.
        if (at + cb > m_Limit) {
            // COM lets the caller pass null when it does not want the count.
            if (pcbRead)
                *pcbRead = 0;
            return STG_E_READFAULT;
        }
        return m_Inner->Read(pv, cb, pcbRead);
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* done) override
    {
        return m_Inner->Write(pv, cb, done);
    }
    HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* at) override
    {
        return m_Inner->Seek(move, origin, at);
    }
    HRESULT SetSize(std::uint64_t size) override { return m_Inner->SetSize(size); }
    HRESULT CopyTo(IStream*, std::uint64_t, std::uint64_t*, std::uint64_t*) override
    {
        return E_NOTIMPL;
    }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

private:
    ComPtr<IStream> m_Inner;
    std::uint64_t m_Limit;
};

} // namespace

TEST(ArchiveException, TextsOfEveryKind)
{
    // The index of each name is its kind, so the order of this array matters.
    const char* names[] = {"Unknown",   "Generic",  "ReadOnly", "EndOfFile",
                           "WriteOnly", "BadIndex", "BadClass", "BadSchema"};
    for (int kind = 0; kind < 8; ++kind) {
        EXPECT_EQ(TArchiveException(kind).what(), std::string("Archive Exception ") + names[kind]);
        EXPECT_EQ(TArchiveException(kind).GetKind(), kind);
    }
    // Kinds outside 0 to 7 read as Unknown, on both sides of the range.
    EXPECT_STREQ(TArchiveException(8).what(), "Archive Exception Unknown");
    EXPECT_STREQ(TArchiveException(-1).what(), "Archive Exception Unknown");

    // The text made with a source position puts the kind in brackets and keeps the file name
    // alone, cut after the last backslash or slash.
    EXPECT_STREQ(
        TArchiveException::TArchiveExceptionAt(7, "C:\\src\\Velmor\\Groups.cpp", 161).what(),
        "Archive Exception [BadSchema]\nGroups.cpp(161)");
    EXPECT_STREQ(TArchiveException::TArchiveExceptionAt(3, "/home/b/src/Job.cpp", 9).what(),
                 "Archive Exception [EndOfFile]\nJob.cpp(9)");
    EXPECT_STREQ(TArchiveException::TArchiveExceptionAt(42, "Plain.cpp", 1).what(),
                 "Archive Exception [Unknown]\nPlain.cpp(1)");
}

TEST(ArchiveMemory, GrowsInStepsOf4000)
{
    TArchiveMemory one;
    const std::uint8_t byte = 7;
    EXPECT_EQ(one.Write(&byte, 1), 1u);
    // Capacity is rounded up to a multiple of 4000: 1 byte takes 4000, and 4001 bytes take 8000.
    EXPECT_EQ(one.GetCapacity(), 4000u);
    EXPECT_EQ(one.GetSize(), 1u);

    TArchiveMemory big;
    std::vector<std::uint8_t> bytes(4001, 0xAB);
    EXPECT_EQ(big.Write(bytes.data(), 4001), 4001u);
    EXPECT_EQ(big.GetCapacity(), 8000u);
    EXPECT_EQ(std::memcmp(big.GetData(), bytes.data(), bytes.size()), 0);

    // Writing in the middle keeps the size; SetSize rounds the capacity.
    big.Seek(10, 0);
    big.Write(&byte, 1);
    EXPECT_EQ(big.GetSize(), 4001u);
    EXPECT_EQ(big.GetPosition(), 11u);
    // 9000 rounds up to a capacity of 12000, three steps, while the position stays at 11.
    EXPECT_EQ(big.SetSize(9000), 9000);
    EXPECT_EQ(big.GetCapacity(), 12000u);
    EXPECT_EQ(big.GetPosition(), 11u);
    EXPECT_EQ(big.Empty(), 0);
    EXPECT_EQ(big.GetSize(), 0u);
}

TEST(ArchiveMemory, CallerBufferNeverGrows)
{
    const std::uint8_t data[4] = {1, 2, 3, 4};
    TArchiveMemory ar(data, sizeof data);
    std::uint8_t out[8] = {};
    // Eight bytes are asked for and four are there: a short read returns the count and does not
    // throw. At the end the count is 0.
    EXPECT_EQ(ar.Read(out, 8), 4u);
    EXPECT_EQ(out[3], 4);
    EXPECT_EQ(ar.Read(out, 1), 0u);

    ar.Seek(0, 0);
    // Five bytes do not fit into the four the caller gave. The write must throw before anything
    // moves, so the position is still 0.
    EXPECT_EQ(ThrownText<std::runtime_error>([&] { ar.Write(out, 5); }), "Archive User Buffer");
    EXPECT_EQ(ar.GetPosition(), 0u);
    // Even a smaller size is refused, because the buffer belongs to the caller.
    EXPECT_EQ(ThrownText<std::runtime_error>([&] { ar.SetSize(2); }), "Archive User Buffer");
}

TEST(ArchiveMemory, Failures)
{
    TArchiveMemory empty;
    std::uint8_t b = 0;
    // An archive that has no buffer yet throws on reading, unlike one standing at its end, which
    // returns 0.
    EXPECT_EQ(ThrownText<std::invalid_argument>([&] { empty.Read(&b, 1); }),
              "Archive Uninitialized");

    const std::uint8_t data[4] = {1, 2, 3, 4};
    TArchiveMemory ar(data, sizeof data);
    EXPECT_EQ(ThrownText<std::invalid_argument>([&] { ar.Seek(5, 3); }), "Archive Origin");
    // Seeking past the end is allowed; it is the read there that throws, and it leaves the
    // position where it was.
    EXPECT_EQ(ar.Seek(10, 0), 10);
    EXPECT_EQ(ThrownText<std::runtime_error>([&] { ar.Read(&b, 1); }), "Archive Offset");
    EXPECT_EQ(ar.GetPosition(), 10u);
    // Two back from the end of four bytes is 2.
    EXPECT_EQ(ar.Seek(-2, 2), 2);

    TArchiveMemory growable;
    growable.Write(data, 4);
    growable.Seek(6, 0);
    // The position 6 lies beyond the size 4, and the write is refused instead of leaving a gap.
    EXPECT_EQ(ThrownText<std::runtime_error>([&] { growable.Write(data, 1); }), "Archive Offset");
    EXPECT_EQ(growable.GetSize(), 4u);

    // Past 4 GB the buffer cannot grow.
    growable.Seek(0, 2);
    // Position 4 plus 0xFFFFFFFF no longer fits in 32 bits. The source holds four bytes, so the
    // throw has to come before any copying.
    EXPECT_EQ(ThrownText<std::bad_alloc>([&] { growable.Write(data, 0xFFFFFFFF); }),
              "bad allocation");
    EXPECT_EQ(growable.GetSize(), 4u);
}

TEST(ArchiveMemory, ReadExactlyThrowsEndOfFile)
{
    const std::uint8_t data[10] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 9, 8, 7, 6};
    TArchiveMemory ar(data, sizeof data);
    // Numbers are stored low byte first: 34 12 gives 0x1234 and 78 56 34 12 gives 0x12345678.
    // After the single byte 9 three bytes are left, too few for the next number.
    EXPECT_EQ(ar.ReadArchiveWord(), 0x1234);
    EXPECT_EQ(ar.ReadInt32(), 0x12345678);
    EXPECT_EQ(ar.ReadByte(), 9);
    EXPECT_EQ(ThrownText<TArchiveException>([&] { ar.ReadInt32(); }),
              "Archive Exception EndOfFile");
    ar.Seek(3, 0);
    // Seven bytes remain from position 3, one short of eight. The exact reads throw where Read
    // would return a short count.
    EXPECT_EQ(ThrownText<TArchiveException>([&] { ar.ReadEightBytes(); }),
              "Archive Exception EndOfFile");
}

TEST(ArchiveStream, ReadsWritesSeeksAndClonesTheStream)
{
    ComPtr<IStream> stream = CreateMemoryStream();
    TArchiveStream ar(stream.get());
    const char text[] = "abcdef";
    EXPECT_EQ(ar.Write(text, 6), 6u);
    // Six bytes were written, so four back from the end is 2 and the read gives "cdef".
    EXPECT_EQ(ar.Seek(-4, 2), 2);
    // Zeroed, so that the four bytes read end as a C string.
    char out[8] = {};
    EXPECT_EQ(ar.Read(out, 8), 4u);
    EXPECT_STREQ(out, "cdef");
    EXPECT_EQ(ar.Seek(1, 0), 1);
    EXPECT_EQ(ar.TruncateAtPosition(), 1);
    EXPECT_EQ(MemoryStreamBytes(stream.get()), (std::vector<std::uint8_t>{'a'}));

    mzr::Archive* clone = ar.Clone();
    ASSERT_NE(clone, nullptr);
    clone->Seek(0, 0);
    EXPECT_EQ(clone->ReadByte(), 'a');
    // The clone comes as a plain pointer, and the caller gives it back with ReleaseClone.
    clone->ReleaseClone();
}

TEST(ArchiveStream, Failures)
{
    TArchiveStream none;
    char b = 0;
    EXPECT_EQ(ThrownText<std::invalid_argument>([&] { none.Read(&b, 1); }),
              "Archive Uninitialized");
    EXPECT_EQ(ThrownText<std::invalid_argument>([&] { none.Write(&b, 1); }),
              "Archive Uninitialized");
    // The plus turns each lambda into a function pointer, giving the list a single element type.
    // With no stream these calls raise a COM error, whereas Read and Write above throw
    // invalid_argument.
    for (auto call :
         {+[](TArchiveStream& a) { a.Seek(0, 0); }, +[](TArchiveStream& a) { a.SetSize(0); },
          +[](TArchiveStream& a) { a.Clone(); }}) {
        try {
            call(none);
            ADD_FAILURE() << "no COM error";
        } catch (const ComError& e) {
            EXPECT_EQ(e.Error(), E_POINTER);
        }
    }

    // The temporary pointer is gone after this statement, so the archive has to hold a reference
    // of its own.
    TArchiveStream failing(MakeCom<FailingStream>(STG_E_ACCESSDENIED).get());
    // The code in hexadecimal, then the system's message on a new line, or nothing there if the
    // system has none.
    const std::string expected =
        "ArchiveStream COM Error 0x80030005\n" + SystemMessageText(STG_E_ACCESSDENIED).value_or("");
    EXPECT_EQ(ThrownText<std::runtime_error>([&] { failing.Read(&b, 1); }), expected);
    EXPECT_EQ(ThrownText<std::runtime_error>([&] { failing.Write(&b, 1); }), expected);
    EXPECT_EQ(ThrownText<std::runtime_error>([&] { failing.Seek(0, 1); }), expected);
    EXPECT_EQ(ThrownText<std::runtime_error>([&] { failing.Clone(); }), expected);
}

TEST(ArchiveStreamReader, ReadsAheadAsTheStreamWouldGiveTheBytes)
{
    // Numbers over three blocks and more.
    std::vector<std::uint8_t> bytes(3 * mzr::TArchiveStreamReader::BlockSize + 10);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(i * 7 + i / 256);
    const auto at = [&](std::size_t i) {
        std::int32_t v;
        // Copied, because i need not be a multiple of 4.
        std::memcpy(&v, bytes.data() + i, 4);
        return v;
    };

    mzr::TArchiveStreamReader ar(CreateMemoryStream(bytes).get());
    for (std::size_t i = 0; i + 4 <= 70000; i += 4)
        ASSERT_EQ(ar.ReadInt32(), at(i)) << i;
    // A seek counts from what was read, not from what the stream gave.
    EXPECT_EQ(ar.Seek(0, 1), 70000);
    // Steps back into bytes already handed out, to an odd position; the number read there ends at
    // 70001, where the large read starts.
    EXPECT_EQ(ar.Seek(-3, 1), 69997);
    EXPECT_EQ(ar.ReadInt32(), at(69997));
    // A read larger than a block, then the short end.
    std::vector<std::uint8_t> big(bytes.size() - 70001);
    EXPECT_EQ(ar.Read(big.data(), std::uint32_t(big.size())), big.size());
    EXPECT_TRUE(std::equal(big.begin(), big.end(), bytes.begin() + 70001));
    EXPECT_EQ(ar.Seek(-6, 2), std::int32_t(bytes.size() - 6));
    char tail[8];
    EXPECT_EQ(ar.Read(tail, 8), 6u);
    EXPECT_EQ(ThrownText<TArchiveException>([&] { ar.ReadInt32(); }),
              "Archive Exception EndOfFile");
    EXPECT_EQ(ThrownText<TArchiveException>([&] { ar.Write(tail, 1); }),
              "Archive Exception ReadOnly");

    // A stream failing part-way: every value before the failure is read, and
    // the failure comes with the value that reaches it, as unbuffered.
    for (const std::uint64_t limit : {std::uint64_t(70001), std::uint64_t(3)}) {
        mzr::TArchiveStreamReader ahead(MakeCom<FailingPastStream>(bytes, limit).get());
        TArchiveStream plain(MakeCom<FailingPastStream>(bytes, limit).get());
        std::size_t read = 0;
        std::string failure;
        // Has no end condition: the loop is left when the stream's failure reaches a read.
        for (;; read += 4) {
            try {
                ASSERT_EQ(ahead.ReadInt32(), at(read));
            } catch (const std::runtime_error& e) {
                failure = e.what();
                break;
            }
        }
        // The last whole number before the limit: 70001 / 4 * 4 is 70000, and for 3 it is 0.
        EXPECT_EQ(read, limit / 4 * 4);
        // With i <= read the plain archive reads one number more than succeeded above, and that
        // one must fail with the same text.
        EXPECT_EQ(ThrownText<std::runtime_error>([&] {
                      for (std::size_t i = 0; i <= read; i += 4)
                          plain.ReadInt32();
                  }),
                  failure);
        // The code of STG_E_READFAULT, so the message comes from the stream and is not an
        // end-of-file report.
        EXPECT_NE(failure.find("0x8003001e"), std::string::npos) << failure;
    }
}

// A record written value by value over a stream's old bytes reaches the
// stream in whole blocks, counted from where the writing began, and ends
// where the truncation puts it; the stream holds what the unbuffered archive
// would have written. A block the stream refuses throws, and is sent by the
// next flush once the stream takes it again.
TEST(ArchiveStreamWriter, GivesTheStreamWholeBlocksOfWhatTheUnbufferedArchiveWrites)
{
    constexpr std::uint32_t kBlock = mzr::TArchiveStreamWriter::BlockSize;
    auto counting = MakeCom<CountingWritesStream>();
    ComPtr<IStream> plain = CreateMemoryStream();
    const std::vector<std::uint8_t> old(4 * kBlock, 0xEE);
    ULONG done = 0;
    // Written to the inner stream directly, so that the old bytes do not count as writes.
    ASSERT_EQ(counting->inner->Write(old.data(), ULONG(old.size()), &done), S_OK);
    ASSERT_EQ(plain->Write(old.data(), ULONG(old.size()), &done), S_OK);
    const auto write = [&](mzr::Archive& ar) {
        ar.Seek(0, 0);
        // With a block size divisible by 4, the numbers fill three blocks and 20 bytes. The kBlock
        // + 3 bytes after them make four blocks and 23 bytes, so the large write begins inside a
        // partly filled block.
        for (std::int32_t i = 0; i < std::int32_t(3 * kBlock / 4 + 5); ++i)
            ar.WriteValue(i * 7);
        const std::vector<std::uint8_t> big(kBlock + 3, 0x42);
        ar.Write(big.data(), std::uint32_t(big.size()));
        ar.TruncateAtPosition();
    };
    {
        // The block ends the writer's life before the streams are compared.
        mzr::TArchiveStreamWriter ar(counting.get());
        write(ar);
    }
    {
        TArchiveStream ar(plain.get());
        write(ar);
    }
    EXPECT_EQ(ReadStreamBytes(counting->inner.get()), ReadStreamBytes(plain.get()));
    EXPECT_EQ(counting->writes, 5); // four whole blocks, then the tail

    mzr::TArchiveStreamWriter ar(counting.get());
    ar.Seek(0, 0);
    counting->refuse = true;
    std::vector<std::uint8_t> block(kBlock, 0x11);
    // One byte short of a block, so nothing is sent and the refusing stream is not noticed yet.
    ar.Write(block.data(), kBlock - 1); // gathered
    // Fills the block, which the stream refuses; it stays gathered.
    EXPECT_THROW(ar.WriteValue(std::uint8_t(0x11)), std::runtime_error);
    // The flush tries the same bytes again and fails again, which must not lose them.
    EXPECT_THROW(ar.Flush(), std::runtime_error);
    counting->refuse = false;
    ar.Flush();
    std::vector<std::uint8_t> first(kBlock);
    ASSERT_EQ(ar.Seek(0, 0), 0);
    EXPECT_EQ(ar.Read(first.data(), kBlock), kBlock);
    EXPECT_EQ(first, block);
}

TEST(ArchiveRecord, WriterFailingHalfWayGivesNoBytes)
{
    // The record comes back as an optional holding the bytes, here 7 as four bytes, low byte
    // first.
    auto good = mzr::WriteArchiveRecord([](mzr::Archive& ar) { ar.WriteValue<std::int32_t>(7); });
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(*good, (std::vector<std::uint8_t>{7, 0, 0, 0}));

    // The exception stays inside WriteArchiveRecord, and the 7 written before it is dropped, so
    // the caller gets a whole record or none.
    auto bad = mzr::WriteArchiveRecord([](mzr::Archive& ar) {
        ar.WriteValue<std::int32_t>(7);
        throw TArchiveException(TArchiveException::BadSchema);
    });
    EXPECT_FALSE(bad.has_value());

    std::int32_t first = 0, second = 0;
    EXPECT_TRUE(mzr::ReadArchiveRecord(*good, [&](mzr::Archive& ar) { first = ar.ReadInt32(); }));
    EXPECT_EQ(first, 7);
    // A reader that fails half-way reports false and keeps what it read.
    EXPECT_FALSE(mzr::ReadArchiveRecord(*good, [&](mzr::Archive& ar) {
        // Set to 0 first, so that the 7 found afterwards comes from this read and not from the one
        // before.
        first = 0;
        first = ar.ReadInt32();
        // The record holds four bytes, so this second number runs past its end and throws before
        // second is assigned.
        second = ar.ReadInt32();
    }));
    EXPECT_EQ(first, 7);
    EXPECT_EQ(second, 0);
    // An empty record gives false without calling the reader.
    EXPECT_FALSE(mzr::ReadArchiveRecord({}, [&](mzr::Archive&) { ADD_FAILURE(); }));
}

TEST(ArchiveRecord, ProfileRecordKeepsGoodValueWhenWriterFails)
{
    const char* section = "ArchiveRecordTest";
    // The inner lambda copies v, because it is used after writeInt has returned.
    auto writeInt = [](std::int32_t v) { return [v](mzr::Archive& ar) { ar.WriteValue(v); }; };
    std::int32_t read = 0;
    auto readInt = [&](mzr::Archive& ar) { read = ar.ReadInt32(); };

    bool called = false;
    // Relies on nothing being stored under this section yet: the load reports false and leaves the
    // reader uncalled.
    EXPECT_FALSE(mzr::LoadProfileRecord(section, "Value", [&](mzr::Archive&) { called = true; }));
    EXPECT_FALSE(called);

    EXPECT_TRUE(mzr::SaveProfileRecord(section, "Value", writeInt(41)));
    // 99 is written before the throw. The stored 41 survives if the profile is touched after the
    // writer has finished, and the load below checks this.
    EXPECT_FALSE(mzr::SaveProfileRecord(section, "Value", [](mzr::Archive& ar) {
        ar.WriteValue<std::int32_t>(99);
        throw std::runtime_error("half-way");
    }));
    EXPECT_TRUE(mzr::LoadProfileRecord(section, "Value", readInt));
    EXPECT_EQ(read, 41);
}
