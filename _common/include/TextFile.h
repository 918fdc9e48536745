#pragma once
// A text file read a byte at a time as UTF-8, whatever its form on disk: a
// file that is well-formed UTF-8 (with or without a byte-order mark) is read as
// it is, any other file is taken as Windows-1252 (files written by the Windows
// program) and converted while it is read. A byte-order mark is skipped in
// either case.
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

    std::FILE* m_File = nullptr;
    bool m_Windows1252 = false;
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
