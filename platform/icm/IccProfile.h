#pragma once
// Reading ICC profiles: the header and the tag table checked against the
// profile's size and the bytes really there, the tags handed to a visitor,
// and the description texts a profile carries.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace icm {

// A four-character signature as the number its big-endian bytes make.
constexpr std::uint32_t IccSig(const char (&s)[5])
{
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// Answers of ReadIccProfile besides the visitor's and the reader's own.
constexpr int kIccNotAProfile = -3;
constexpr int kIccDamaged = -4;
constexpr int kIccUnsupportedText = -5;

constexpr unsigned kIccMaxTags = 5000;
constexpr unsigned kIccMaxTagSize = 0x7FFFF;

// A source of profile bytes.
class IccReader
{
public:
    virtual ~IccReader() = default;
    // 0 done: with buffer null on entry the reader may answer a pointer into
    // its own bytes; 3 the caller must supply a buffer of size bytes; -1
    // failure; -2 fewer bytes than asked.
    virtual int Read(unsigned offset, void*& buffer, unsigned size) = 0;
    // The number of bytes there are, when the reader knows it.
    virtual std::uint64_t Size() const { return UINT64_MAX; }
};

// A profile file read from its descriptor.
class IccFileReader : public IccReader
{
public:
    IccFileReader() = default;
    IccFileReader(const IccFileReader&) = delete;
    IccFileReader& operator=(const IccFileReader&) = delete;
    ~IccFileReader() override { Close(); }

    // Closes any open file first; false with LastError() (an errno value).
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_Fd >= 0; }
    int LastError() const { return m_Error; }

    int Read(unsigned offset, void*& buffer, unsigned size) override;
    std::uint64_t Size() const override { return m_Size; }

private:
    int m_Fd = -1;
    int m_Error = 0;
    std::uint64_t m_Size = 0;
};

// Profile bytes held in memory (a job's embedded profile, a test's bytes).
class IccMemoryReader : public IccReader
{
public:
    IccMemoryReader(const void* data, std::size_t size)
        : m_Data(static_cast<const std::uint8_t*>(data)), m_Size(size)
    {
    }
    int Read(unsigned offset, void*& buffer, unsigned size) override;
    std::uint64_t Size() const override { return m_Size; }

private:
    const std::uint8_t* m_Data;
    std::size_t m_Size;
};

struct IccHeader
{
    std::array<std::uint8_t, 128> bytes{};
    std::uint32_t ProfileSize() const { return Get(0); }
    std::uint32_t DeviceClass() const { return Get(12); }
    std::uint32_t ColorSpace() const { return Get(16); }
    std::uint32_t Get(unsigned at) const
    {
        return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) |
               (std::uint32_t(bytes[at + 2]) << 8) | bytes[at + 3];
    }
};

class IccVisitor
{
public:
    virtual ~IccVisitor() = default;
    // 0 goes on; any other answer ends the reading with it.
    virtual int OnHeader(const IccHeader& header) = 0;
    // Asked first with null data (0 deliver, 2 skip, else end), then with the
    // tag's bytes (0 or 2 go on, else end).
    virtual int OnTag(std::uint32_t signature, const void* data, unsigned size) = 0;
};

// 0 read to the end; kIccNotAProfile; kIccDamaged (too many tags, a tag
// outside the profile or the bytes there, misaligned or under 8 bytes, or a
// wanted tag over kIccMaxTagSize); a reader's failure; a visitor's answer.
int ReadIccProfile(IccReader& reader, IccVisitor& visitor);

// Decodes a 'desc' or 'text' tag; 0 with the text, kIccDamaged for a tag that
// does not hold together, kIccUnsupportedText for other types ('mluc').
int DecodeIccText(const void* data, unsigned size, std::string& text);

// Collects the description ('desc'), maker ('dmnd'), model ('dmdd') and
// copyright ('cprt') texts; answers 1 once all four were seen, or when the
// profile's class or colour space is not in a non-empty filter.
class IccDescriptionReader : public IccVisitor
{
public:
    IccDescriptionReader(std::vector<std::uint32_t> classes = {},
                         std::vector<std::uint32_t> spaces = {});
    int OnHeader(const IccHeader& header) override;
    int OnTag(std::uint32_t signature, const void* data, unsigned size) override;

    enum Text
    {
        Description,
        Manufacturer,
        Model,
        Copyright
    };
    const std::string& GetText(Text which) const { return m_Texts[which]; }
    // Whether the profile has that tag, decoded or not.
    bool Seen(Text which) const { return m_Seen[which]; }

private:
    std::vector<std::uint32_t> m_Classes, m_Spaces;
    std::array<bool, 4> m_Seen{};
    std::array<std::string, 4> m_Texts;
};

// The description of a profile file; empty when it does not open, is no
// profile or is not of one of the classes (no filter when empty).
std::string ReadProfileDescription(const std::string& path,
                                   std::vector<std::uint32_t> classes = {});

} // namespace icm
