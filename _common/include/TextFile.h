#pragma once
// A text file read a byte at a time as UTF-8, whatever its form on disk: a
// file that begins with a UTF-16 byte-order mark (a spreadsheet's "Unicode
// text") is read as UTF-16 of that byte order, a file that is well-formed
// UTF-8 (with or without a byte-order mark) as it is, and any other file is
// taken as Windows-1252 (files written by the Windows program). The forms
// other than UTF-8 are converted while the file is read, and a byte-order
// mark is skipped in every form.
#include <cstdio>
#include <string>

class TextFile
{
public:
    TextFile() = default;
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Opens the file and decides its form; false when it cannot be opened or
    // read (a file already open is closed first).
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_File != nullptr; }
    // True when the file is read as Windows-1252.
    bool IsWindows1252() const { return m_Windows1252; }
    // True when reading stopped at an error rather than at the end.
    bool Failed() const { return m_Failed; }

    // The next byte of the UTF-8 text (0-255), -1 at the end.
    int ReadByte();
    // Gives back the byte just read; the next ReadByte returns it.
    void UnreadByte(int c);

private:
    int ReadRawByte();
    // The next UTF-16 code unit, -1 at the end (a last odd byte is dropped).
    int ReadUnit();
    // The next character of a UTF-16 file as UTF-8 in m_Pending; -1 at the end.
    int ReadUtf16Byte();

    std::FILE* m_File = nullptr;
    bool m_Windows1252 = false;
    int m_Utf16 = 0;     // 0 not UTF-16, 1 little-endian, 2 big-endian
    int m_UnitBack = -1; // a code unit read ahead after a lone high surrogate
    bool m_Failed = false;
    int m_Unread = -1;
    std::string m_Pending; // the rest of a converted character
    std::size_t m_PendingPos = 0;
};

// The next character of the file; a carriage return, alone or followed by a
// line feed, is returned as a line feed; -1 at the end.
int ReadTextChar(TextFile& file);

// The characters up to the next line end (not included). When max is not -1,
// characters beyond the first max of the line are read and dropped. False only
// when the end of the file was reached with nothing read.
bool ReadTextLine(TextFile& file, std::string& line, int max = -1);
