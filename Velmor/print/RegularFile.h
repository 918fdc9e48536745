#pragma once
// A file opened for reading only when it is a regular file. The open itself
// never waits: a FIFO would block until a writer came, a device may never
// answer; both are refused before anything is read.
#include <cstdint>
#include <string>

class RegularFile
{
public:
    RegularFile() = default;
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // 0, or the errno value of the failure: EISDIR for a folder, EINVAL for
    // a device, FIFO or socket.
    int Open(const std::string& path);
    int Fd() const { return m_Fd; }
    std::int64_t Size() const { return m_Size; }

private:
    int m_Fd = -1;
    std::int64_t m_Size = 0;
};
