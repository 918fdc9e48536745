#pragma once
// The byte sinks a PDF is written to: the file itself and the in-memory text
// of a content stream. Each has its number format: the file writes every real
// with one decimal, content streams with six significant digits. Both are
// independent of the locale and never use an exponent.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class PdfOutput
{
public:
    enum class NumberFormat
    {
        OneDecimal,  // 612 -> "612.0", 0.04 -> "0.0"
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

// A file opened for writing (created or truncated), written through a buffer.
// Every failure to open, write or close throws CMyException with the system's
// code for the error.
class PdfFileOutput : public PdfOutput
{
public:
    explicit PdfFileOutput(const std::string& path);
    ~PdfFileOutput() override;

    void Write(const void* data, std::size_t count) override;
    std::int64_t Position() const override { return m_Position; }

    // The kernel copies between the files where it can.
    std::int64_t CopyFile(const std::string& path) override;
    // Writes out the buffer and closes the file; later writes throw.
    void Close();
    bool IsOpen() const { return m_Fd >= 0; }

private:
    void Flush();
    void WriteOut(const char* data, std::size_t count);

    int m_Fd = -1;
    std::int64_t m_Position = 0;
    std::string m_Buffer;
};
