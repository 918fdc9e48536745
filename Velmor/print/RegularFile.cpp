/*
 * Opens a path for reading and keeps the descriptor only if it turns out to be a regular file.
 */
#include "RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFile::~RegularFile()
{
    if (m_Fd >= 0)
        ::close(m_Fd);
}

int RegularFile::Open(const std::string& path)
{
    // O_NONBLOCK changes nothing for a regular file once it is open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st
    {
    };
    int err = 0;
    // Asks about the open descriptor, not the path, so the file tested is the file that will be
    // read.
    if (::fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (err != 0) {
        ::close(fd);
        return err;
    }
    // The former file is let go only now; a failed Open leaves it and its size in place.
    if (m_Fd >= 0)
        ::close(m_Fd);
    m_Fd = fd;
    m_Size = st.st_size;
    return 0;
}
