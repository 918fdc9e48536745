#pragma once
// The byte sinks a PDF is written to: the file itself and the in-memory text
// of a content stream. Each has its number format: the file writes reals with
// one decimal where that is exact and else with the digits they need, content
// streams with six significant digits. Both are independent of the locale and
// never use an exponent.
#include "platform/storage/SafeSave.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class PdfOutput
{
public:
    enum class NumberFormat
    {
        OneDecimal,  // 612 -> "612.0", 0.25 -> "0.25", 1/3 -> "0.3333333333333333"
        Significant, // 612 -> "612", 0.04 -> "0.04", 1/3 -> "0.333333"
    };

    explicit PdfOutput(NumberFormat format) : m_Format(format) {}
    virtual ~PdfOutput() = default;
    PdfOutput(const PdfOutput&) = delete;
    PdfOutput& operator=(const PdfOutput&) = delete;

    virtual void Write(const void* data, std::size_t count) = 0;
    // Bytes written so far.
    virtual std::int64_t Position() const = 0;
    // Appends the whole content of a file and answers its byte count; a file
    // that cannot be opened or read throws CMyException.
    virtual std::int64_t CopyFile(const std::string& path);

    PdfOutput& operator<<(std::string_view text)
    {
        Write(text.data(), text.size());
        return *this;
    }
    PdfOutput& operator<<(char c)
    {
        Write(&c, 1);
        return *this;
    }
    PdfOutput& operator<<(std::int64_t n);
    PdfOutput& operator<<(std::int32_t n) { return *this << std::int64_t(n); }
    PdfOutput& operator<<(std::uint32_t n) { return *this << std::int64_t(n); }
    PdfOutput& operator<<(double v);

    NumberFormat Format() const { return m_Format; }

protected:
    // Reads the open file to its end into Write.
    std::int64_t CopyFrom(int fd);

private:
    NumberFormat m_Format;
};

// A real as the format writes it. A value that is not finite cannot be
// written in PDF and throws CMyException (E_INVALIDARG).
std::string FormatPdfReal(double v, PdfOutput::NumberFormat format);

// The in-memory text of a content stream.
class PdfTextOutput : public PdfOutput
{
public:
    PdfTextOutput() : PdfOutput(NumberFormat::Significant) {}
    void Write(const void* data, std::size_t count) override
    {
        m_Text.append(static_cast<const char*>(data), count);
    }
    std::int64_t Position() const override { return std::int64_t(m_Text.size()); }
    const std::string& Text() const { return m_Text; }

private:
    std::string m_Text;
};

// A file written through a buffer into a temporary file beside its target,
// which Commit puts in the target's place: no half file ever carries the
// target's name, and a target that exists keeps its content until then. The
// target must be missing or a regular file. Every failure to create, write or
// commit throws CMyException with the system's code for the error; a failed
// write leaves the output failed, and every later write throws that error
// again. The temporary file goes when the output is discarded or destroyed
// without a successful commit.
class PdfFileOutput : public PdfOutput
{
public:
    explicit PdfFileOutput(const std::string& path);

    void Write(const void* data, std::size_t count) override;
    std::int64_t Position() const override { return m_Flushed + std::int64_t(m_Buffer.size()); }

    // The kernel copies between the files where it can.
    std::int64_t CopyFile(const std::string& path) override;
    // Takes back everything written from the position on.
    void Truncate(std::int64_t position);
    // Writes out the buffer, syncs the file and renames it over the target;
    // later writes throw.
    void Commit();
    // Removes the temporary file; the target stays as it was.
    void Discard();

    bool Failed() const { return m_Error != 0; }
    // Throws the error of the write that failed, if one did.
    void ThrowIfFailed() const;

private:
    void CheckWritable() const;
    void Flush();
    void WriteOut(const char* data, std::size_t count);
    [[noreturn]] void Fail(int err);

    storage::SafeSave m_Save;
    int m_Fd = -1;
    std::int64_t m_Flushed = 0; // bytes in the file; the rest waits in the buffer
    std::string m_Buffer;
    int m_Error = 0; // errno of the write that failed
};
