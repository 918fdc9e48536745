#pragma once
// Suppliers of the data of a stream object.
#include "PdfOutput.h"

#include <cstdint>
#include <string>

class PdfStreamSource
{
public:
    virtual ~PdfStreamSource() = default;
    // Whether the data is declared Flate-compressed.
    virtual bool Compress() { return false; }
    virtual void Write(PdfOutput& out) = 0;
    // The byte count that Write will write, or -1 when it is known only after.
    virtual std::int64_t Length() { return -1; }
};

// The bytes of a file, copied unchanged. A file that cannot be read throws,
// and so does an empty one: it cannot be the data that was asked for.
class PdfFileSource : public PdfStreamSource
{
public:
    explicit PdfFileSource(std::string path) : m_Path(std::move(path)) {}
    void Write(PdfOutput& out) override;

private:
    std::string m_Path;
};

// Bytes that the caller keeps alive until the stream is written.
class PdfMemorySource : public PdfStreamSource
{
public:
    PdfMemorySource(const void* data, std::size_t count) : m_Data(data), m_Count(count) {}
    void Write(PdfOutput& out) override { out.Write(m_Data, m_Count); }
    std::int64_t Length() override { return std::int64_t(m_Count); }

private:
    const void* m_Data;
    std::size_t m_Count;
};

class PdfEmptySource : public PdfStreamSource
{
public:
    void Write(PdfOutput&) override {}
    std::int64_t Length() override { return 0; }
};
