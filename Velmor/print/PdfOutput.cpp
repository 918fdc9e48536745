/*
 * Turns numbers into PDF text and carries bytes into the PDF file. Text, numbers and files copied
 * by reading go through the virtual Write, which for a file fills a buffer that Flush empties
 * through WriteOut; the kernel's copy goes past that buffer. Position is m_Flushed plus the
 * buffer's size, so whatever moves bytes into the file must count them in m_Flushed. The first
 * failure is kept in m_Error and blocks later writing, copying, truncating and committing.
 */
#include "PdfOutput.h"

#include "MyException.h"
#include "RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;

[[noreturn]] void ThrowErrno(int err)
{
    ThrowLastErrorAt(err, "PdfOutput", 20);
}

// Six significant digits as %g rounds them, laid out in plain decimal:
// 1234567 -> "1234570", 0.0000123456 -> "0.0000123456", 0.5 -> "0.5".
std::string SignificantDecimal(double v)
{
    // The scientific form with five decimals gives six rounded digits and the exponent separately.
    // 1234567 becomes 1.23457e+06: digits 123457, exponent 6, so seven whole digits and one zero
    // added, 1234570.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 5);
    const std::string_view s(buf, std::size_t(r.ptr - buf));
    const bool negative = s.front() == '-';
    const std::size_t first = negative ? 1 : 0;
    const std::size_t e = s.find('e');
    std::string digits;
    for (std::size_t i = first; i < e; ++i)
        if (s[i] != '.')
            digits += s[i];
    int exponent = 0;
    // from_chars takes a minus sign but no plus, so a plus is stepped over.
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out = negative ? "-" : "";
    // 0.04 leaves the digit 4 and exponent -2, so one zero goes between the point and the digit.
    if (exponent < 0) {
        out += "0.";
        out.append(std::size_t(-exponent - 1), '0');
        out += digits;
    } else {
        const std::size_t whole = std::size_t(exponent) + 1;
        if (digits.size() <= whole) {
            out += digits;
            out.append(whole - digits.size(), '0');
        } else {
            out += digits.substr(0, whole);
            out += '.';
            out += digits.substr(whole);
        }
    }
    return out;
}

struct InputFile : RegularFile
{
    explicit InputFile(const std::string& path)
    {
        if (const int err = Open(path))
            ThrowErrno(err);
    }
};

} // namespace

std::string FormatPdfReal(double v, PdfOutput::NumberFormat format)
{
    if (!std::isfinite(v))
        THROW_MY_EXCEPTION_AT(E_INVALIDARG, "PdfOutput", 76);
    if (v == 0)
        v = 0; // no "-0"
    if (format == PdfOutput::NumberFormat::Significant)
        return SignificantDecimal(v);
    // The shortest plain decimal that reads back as the same number, with at
    // least one digit after the point: "612.0", "1.5", "0.25".
    char buf[400];
    // The buffer must hold any finite double without an exponent: about 310 characters for the
    // largest, under 330 for the smallest.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string text(buf, r.ptr);
    if (text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

PdfOutput& PdfOutput::operator<<(std::int64_t n)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    Write(buf, std::size_t(r.ptr - buf));
    return *this;
}

std::int64_t PdfOutput::CopyFile(const std::string& path)
{
    InputFile in(path);
    return CopyFrom(in.Fd());
}

// Reads from the descriptor's current offset, so it can also finish a copy begun another way. A
// read error throws without marking the output failed, and chunks already written stay in it.
std::int64_t PdfOutput::CopyFrom(int fd)
{
    std::vector<char> chunk(kBufferSize);
    std::int64_t copied = 0;
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowErrno(errno);
        if (n == 0)
            return copied;
        Write(chunk.data(), std::size_t(n));
        copied += n;
    }
}

PdfOutput& PdfOutput::operator<<(double v)
{
    return *this << std::string_view(FormatPdfReal(v, m_Format));
}

// --- PdfFileOutput ----------------------------------------------------------

PdfFileOutput::PdfFileOutput(const std::string& path)
    : PdfOutput(NumberFormat::OneDecimal), m_Save(path)
{
    if (const int err = m_Save.Open())
        ThrowErrno(err);
    m_Fd = m_Save.Fd();
    m_Buffer.reserve(kBufferSize);
}

void PdfFileOutput::ThrowIfFailed() const
{
    if (m_Error != 0)
        ThrowErrno(m_Error);
}

void PdfFileOutput::CheckWritable() const
{
    // The stored error is tested first, so a later call reports the original failure and not
    // merely that the output is closed.
    ThrowIfFailed();
    if (m_Fd < 0)
        THROW_MY_EXCEPTION_AT(E_UNEXPECTED, "PdfOutput", 148);
}

void PdfFileOutput::Fail(int err)
{
    m_Error = err;
    ThrowErrno(err);
}

void PdfFileOutput::Write(const void* data, std::size_t count)
{
    CheckWritable();
    const char* p = static_cast<const char*>(data);
    // The buffer never grows past kBufferSize. With 200 KB waiting, a write of 100 KB flushes the
    // 200 and buffers the 100; a write of 256 KB or more goes straight to the file after the
    // flush, which keeps the bytes in order.
    if (m_Buffer.size() + count > kBufferSize) {
        Flush();
        if (count >= kBufferSize) {
            WriteOut(p, count);
            return;
        }
    }
    m_Buffer.append(p, count);
}

void PdfFileOutput::Flush()
{
    WriteOut(m_Buffer.data(), m_Buffer.size());
    m_Buffer.clear();
}

void PdfFileOutput::WriteOut(const char* data, std::size_t count)
{
    while (count > 0) {
        const ssize_t n = ::write(m_Fd, data, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno);
        }
        // A write may take fewer bytes than asked for. Counting each part as it lands keeps
        // m_Flushed right even if the next part fails.
        data += n;
        count -= std::size_t(n);
        m_Flushed += n;
    }
}

std::int64_t PdfFileOutput::CopyFile(const std::string& path)
{
    CheckWritable();
    // The source is opened before anything is written, so one that cannot be opened leaves the
    // output usable. The flush must precede the copy, which would otherwise land ahead of the
    // buffered bytes.
    InputFile in(path);
    Flush();
    std::int64_t copied = 0;
    for (;;) {
        // With null offsets the call uses and advances both files' own offsets, so the fallback
        // below resumes exactly where the kernel stopped.
        const ssize_t n = ::copy_file_range(in.Fd(), nullptr, m_Fd, nullptr, 1 << 30, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                      errno == EBADF)) {
            // Another file system or kind of file: the rest by reading.
            return copied + PdfOutput::CopyFrom(in.Fd());
        }
        if (n < 0)
            Fail(errno);
        if (n == 0)
            break;
        copied += n;
        m_Flushed += n;
    }
    return copied;
}

void PdfFileOutput::Truncate(std::int64_t position)
{
    CheckWritable();
    // The cut lies in the buffer. With 1000 bytes flushed and 50 waiting, position 1020 keeps 20
    // of them; a position past the end, such as 2000, changes nothing.
    if (position >= m_Flushed) {
        m_Buffer.resize(std::size_t(std::min(position, Position()) - m_Flushed));
        return;
    }
    m_Buffer.clear();
    // ftruncate leaves the file offset where it was; without the seek the next write would leave a
    // gap of zero bytes.
    if (::ftruncate(m_Fd, position) != 0 || ::lseek(m_Fd, position, SEEK_SET) < 0)
        Fail(errno);
    m_Flushed = position;
}

void PdfFileOutput::Commit()
{
    CheckWritable();
    Flush();
    // Cleared before the commit, so that later writes throw whether or not it succeeds.
    m_Fd = -1;
    if (const int err = m_Save.Commit())
        Fail(err);
}

// Checks nothing first, so it can follow a failed write; the stored error remains.
void PdfFileOutput::Discard()
{
    m_Save.Discard();
    m_Fd = -1;
    m_Buffer.clear();
}
