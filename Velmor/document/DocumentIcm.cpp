// The job's colour space: a named space's code, or an ICC profile embedded in
// the job as "@ICM" inside "@Images-Group" (older jobs may have it at the
// root: it is read from there and moved on the next save). A profile chosen
// since the job was read waits in a private temporary file until then.
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/images/ImageStore.h"

#include "Velmor/document/DocumentStrings.h"
#include "Velmor/shell/ColorManagementSettings.h"
#include "engine/PersistStream.h"
#include "platform/LittleEndian.h"
#include "platform/icm/ColorProfilePaths.h"
#include "platform/ui/MessageBox.h"

#include <QDir>

#include <algorithm>

#include <cerrno>
#include <climits>
#include <stdexcept>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kIcmStream = "@ICM";
constexpr char kSource[] = "DocumentIcm";
constexpr HRESULT CO_E_PATHTOOLONG = MakeHResult(0x80040212);
constexpr HRESULT kEmptyProfile = MakeHResult(0x800707DB);

[[noreturn]] void ThrowHr(HRESULT hr, int line)
{
    throw CMyException(hr, "hr", kSource, line);
}

[[noreturn]] void ThrowErrno(int line)
{
    ThrowLastErrorAt(errno, kSource, line);
}

// The folder of a temporary profile file: made for it alone, removed with it.
void RemoveTempProfile(int& handle, std::string& path)
{
    if (handle >= 0)
        ::close(handle);
    handle = -1;
    if (!path.empty()) {
        ::unlink(path.c_str());
        const std::size_t cut = path.find_last_of('/');
        if (cut != std::string::npos)
            ::rmdir(path.substr(0, cut).c_str());
    }
    path.clear();
}

// A new empty file in a new private folder of the system's temporary folder,
// both made exclusively (never a name another could have prepared).
int CreateTempProfile(std::string& path)
{
    const std::string folder = QDir::tempPath().toStdString();
    if (folder.empty())
        ThrowErrno(61);
    if (folder.size() >= PATH_MAX - 32)
        throw CMyException(CO_E_PATHTOOLONG, "CO_E_PATHTOOLONG", kSource, 62);
    for (int attempt = 1;; ++attempt) {
        std::string dir = folder + "/~hkXXXXXX";
        if (::mkdtemp(dir.data())) {
            std::string name = dir + "/~hkXXXXXX.icm";
            const int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
            if (fd >= 0) {
                path = std::move(name);
                return fd;
            }
            const int err = errno;
            ::rmdir(dir.c_str());
            errno = err;
        }
        if (attempt == 3)
            ThrowErrno(70);
    }
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t n)
{
    while (n > 0) {
        const ssize_t done = ::write(fd, data, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        n -= std::size_t(done);
    }
    return true;
}

ssize_t ReadSome(int fd, std::uint8_t* data, std::size_t n)
{
    ssize_t done;
    do {
        done = ::read(fd, data, n);
    } while (done < 0 && errno == EINTR);
    return done;
}

} // namespace

// --- STREAM_IN

CTheDocument::STREAM_IN::STREAM_IN(int handle) : m_Handle(handle)
{
    const off_t end = ::lseek(handle, 0, SEEK_END);
    if (end < 0)
        ThrowErrno(337);
    if (::lseek(handle, 0, SEEK_SET) < 0)
        ThrowErrno(339);
    m_Size = std::uint64_t(end);
}

bool CTheDocument::STREAM_IN::Read(std::uint8_t* buffer, std::uint32_t& count)
{
    const std::uint64_t left = m_Size - m_Read;
    const std::size_t want = std::size_t(std::min<std::uint64_t>(count, left));
    const ssize_t done = want ? ReadSome(m_Handle, buffer, want) : 0;
    if (done < 0)
        return false;
    count = std::uint32_t(done);
    m_Read += std::uint64_t(done);
    return true;
}

// --- the state

void CTheDocument::ResetJobColorProfile()
{
    m_ColorProfile.state = JobColorProfile::Unknown;
    m_ColorProfile.code = 0;
    m_ColorProfile.sessionOnly = false;
    m_ColorProfile.onlyInFile = false;
    RemoveTempProfile(m_ColorProfile.tempHandle, m_ColorProfile.tempPath);
}

namespace {

// The stored "@ICM" of the job: in "@Images-Group", else at the root.
ComPtr<IStream> OpenStoredIcm(CTheDocument& doc, ComPtr<IStorage>& images)
{
    IStorage* root = doc.GetRootStorage();
    if (StorageExists(root, imagestore::GetImagesGroupName())) {
        images = doc.OpenChildStorage(nullptr, imagestore::GetImagesGroupName(), false);
        if (StreamExists(images.get(), kIcmStream))
            return doc.OpenChildStream(images.get(), kIcmStream, false);
    }
    if (StreamExists(root, kIcmStream))
        return doc.OpenChildStream(nullptr, kIcmStream, false);
    return nullptr;
}

} // namespace

std::int32_t CTheDocument::GetJobColorSpace()
{
    if (m_ColorProfile.state != JobColorProfile::Unknown)
        return m_ColorProfile.code;
    std::int32_t code = 0;
    ComPtr<IStorage> images;
    if (ComPtr<IStream> stream = OpenStoredIcm(*this, images)) {
        std::uint8_t bytes[5] = {};
        ULONG got = 0;
        if (const HRESULT hr = stream->Read(bytes, sizeof bytes, &got); FAILED(hr))
            ThrowHr(hr, 389);
        if (got >= 4) {
            code = std::int32_t(storage::Get32(bytes));
            if (code == kColorSpaceProfile && got <= 4)
                code = 0;
        }
    }
    m_ColorProfile.code = code;
    m_ColorProfile.state = JobColorProfile::AsStored;
    return code;
}

namespace {

// The profile of a stored "@ICM", after its code.
class StoredProfileIn final : public CTheDocument::ColorProfileStreamIn
{
public:
    explicit StoredProfileIn(IStream* stream) : m_Stream(stream) {}
    bool Read(std::uint8_t* buffer, std::uint32_t& count) override
    {
        ULONG got = 0;
        if (FAILED(m_Stream->Read(buffer, count, &got)))
            return false;
        count = got;
        return true;
    }

private:
    IStream* m_Stream;
};

} // namespace

void CTheDocument::LoadJobColorProfile()
{
    ResetJobColorProfile();
    // The stored space is held in memory, its profile in a temporary file, as
    // a space set since is: a write of the job from memory then keeps it. One
    // that cannot be read now stays in the file alone, to be read on demand.
    try {
        if (GetJobColorSpace() != kColorSpaceProfile)
            return;
        ComPtr<IStorage> images;
        ComPtr<IStream> stream = OpenStoredIcm(*this, images);
        if (!stream || FAILED(stream->Seek(4, STREAM_SEEK_SET, nullptr)))
            throw CMyException(E_UNEXPECTED, "E_UNEXPECTED", kSource, 243);
        StoredProfileIn in(stream.get());
        if (!CopyProfileToTempFile(in, false))
            throw CMyException(E_UNEXPECTED, "E_UNEXPECTED", kSource, 246);
        m_ColorProfile.state = JobColorProfile::AsStored;
    } catch (...) {
        ResetJobColorProfile();
        m_ColorProfile.onlyInFile = true;
    }
}

bool CTheDocument::ReadJobColorProfile(ColorProfileStreamOut& sink)
{
    if (GetJobColorSpace() != kColorSpaceProfile)
        return false;
    std::vector<std::uint8_t> buffer(kProfileBlock);
    // The copy in memory first: the job's file may hold another's now.
    if (m_ColorProfile.state == JobColorProfile::AsStored && m_ColorProfile.tempHandle < 0) {
        ComPtr<IStorage> images;
        ComPtr<IStream> stream = OpenStoredIcm(*this, images);
        if (!stream)
            return false;
        if (const HRESULT hr = stream->Seek(4, STREAM_SEEK_SET, nullptr); FAILED(hr))
            ThrowHr(hr, 498);
        bool delivered = false;
        for (;;) {
            ULONG got = 0;
            if (const HRESULT hr = stream->Read(buffer.data(), kProfileBlock, &got); FAILED(hr))
                ThrowHr(hr, 513);
            if (got == 0)
                return delivered;
            if (!sink.Write(buffer.data(), got))
                return false;
            delivered = true;
        }
    }
    if (m_ColorProfile.tempHandle >= 0) {
        if (::lseek(m_ColorProfile.tempHandle, 0, SEEK_SET) < 0)
            ThrowErrno(81);
        for (;;) {
            const ssize_t got = ReadSome(m_ColorProfile.tempHandle, buffer.data(), kProfileBlock);
            if (got < 0)
                ThrowErrno(542);
            if (got == 0)
                return true;
            if (!sink.Write(buffer.data(), std::uint32_t(got)))
                return false;
        }
    }
    throw CMyException(E_UNEXPECTED, "E_UNEXPECTED", kSource, 580);
}

bool CTheDocument::SetJobColorSpaceAt(std::int32_t code, bool markModified)
{
    if (code == 0 || code == kColorSpaceProfile)
        return false;
    if (m_ColorProfile.state != JobColorProfile::Unknown && code == m_ColorProfile.code)
        return true;
    ResetJobColorProfile();
    m_ColorProfile.code = code;
    m_ColorProfile.state = JobColorProfile::Changed;
    if (markModified)
        m_Modified = true;
    return true;
}

bool CTheDocument::SetJobColorProfileFileAt(const std::string& path, bool markModified)
{
    std::string resolved = path;
    if (!ResolveColorProfilePath(resolved))
        return false;
    // Not blocking on a pipe, and only a regular file is a profile.
    const int fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    STREAM_IN stream(fd);
    return CopyProfileToTempFile(stream, markModified);
}

bool CTheDocument::CopyProfileToTempFile(ColorProfileStreamIn& source, bool markModified)
{
    std::string path;
    int fd = CreateTempProfile(path);
    try {
        std::vector<std::uint8_t> buffer(kProfileBlock);
        std::uint64_t total = 0;
        for (;;) {
            std::uint32_t count = kProfileBlock;
            if (!source.Read(buffer.data(), count)) {
                const int err = errno;
                RemoveTempProfile(fd, path);
                errno = err;
                return false;
            }
            if (count == 0)
                break;
            if (!WriteAll(fd, buffer.data(), std::min(count, kProfileBlock)))
                ThrowErrno(286);
            total += count;
        }
        if (total == 0)
            throw CMyException(kEmptyProfile, "HRESULT_FROM_WIN32(2011L )", kSource, 291);
    } catch (...) {
        RemoveTempProfile(fd, path);
        throw;
    }
    ResetJobColorProfile();
    m_ColorProfile.tempPath = std::move(path);
    m_ColorProfile.tempHandle = fd;
    m_ColorProfile.code = kColorSpaceProfile;
    m_ColorProfile.state = JobColorProfile::Changed;
    if (markModified)
        m_Modified = true;
    return true;
}

void CTheDocument::SaveJobColorProfile()
{
    IStorage* root = m_RootStorage.get();
    const bool atRoot = StreamExists(root, kIcmStream);
    ComPtr<IStorage> images = Images().OpenImagesStorage();
    const bool inImages = StreamExists(images.get(), kIcmStream);
    JobColorProfile& held = m_ColorProfile;
    // Memory holds the space whole: a code, or the profile in its temporary file.
    const bool whole =
        held.state == JobColorProfile::Changed ||
        (held.state == JobColorProfile::AsStored && !held.sessionOnly && held.code != 0 &&
         (held.code != kColorSpaceProfile || held.tempHandle >= 0));
    if (held.state == JobColorProfile::Changed || (whole && !inImages && !atRoot)) {
        WriteJobColorProfile(images.get());
    } else if (atRoot && !inImages) {
        // A profile an older job keeps at the root moves into the images'
        // storage as it is, and leaves the root once it is there whole.
        if (const HRESULT hr =
                root->MoveElementTo(kIcmStream, images.get(), kIcmStream, STGMOVE_COPY);
            FAILED(hr))
            ThrowHr(hr, 122);
    } else if (!inImages && !atRoot) {
        // A file without "@ICM" (the job written from memory into a new one)
        // has lost a space that memory could not take.
        held.onlyInFile = false;
        return;
    }
    if (atRoot)
        (void)root->DestroyElement(kIcmStream);
    if (held.state == JobColorProfile::Changed)
        held.state = JobColorProfile::AsStored;
}

void CTheDocument::WriteJobColorProfile(IStorage* images)
{
    try {
        ComPtr<IStream> stream = OpenChildStream(images, kIcmStream, true);
        const bool embedded =
            m_ColorProfile.code == kColorSpaceProfile && m_ColorProfile.tempHandle >= 0;
        const std::int32_t value =
            m_ColorProfile.code == kColorSpaceProfile && !embedded ? 0 : m_ColorProfile.code;
        std::uint8_t bytes[4];
        storage::Put32(bytes, std::uint32_t(value));
        if (const HRESULT hr = stream->Seek(0, STREAM_SEEK_SET, nullptr); FAILED(hr))
            ThrowHr(hr, 122);
        if (const HRESULT hr = mzrImage::WriteExact(stream.get(), bytes, 4); FAILED(hr))
            ThrowHr(hr, 122);
        if (embedded) {
            if (::lseek(m_ColorProfile.tempHandle, 0, SEEK_SET) < 0)
                ThrowErrno(81);
            std::vector<std::uint8_t> buffer(kProfileBlock);
            for (;;) {
                const ssize_t got =
                    ReadSome(m_ColorProfile.tempHandle, buffer.data(), kProfileBlock);
                if (got < 0)
                    ThrowErrno(132);
                if (got == 0)
                    break;
                if (const HRESULT hr =
                        mzrImage::WriteExact(stream.get(), buffer.data(), ULONG(got));
                    FAILED(hr))
                    ThrowHr(hr, 136);
            }
        }
        std::uint64_t position = 0;
        if (const HRESULT hr = stream->Seek(0, STREAM_SEEK_CUR, &position); FAILED(hr))
            ThrowHr(hr, 146);
        if (const HRESULT hr = stream->SetSize(position); FAILED(hr))
            ThrowHr(hr, 148);
    } catch (...) {
        (void)images->DestroyElement(kIcmStream);
        throw;
    }
}

void CTheDocument::SetSessionJobColorSpace(std::int32_t code)
{
    // Memory keeps holding a stored space that is the same.
    const bool same = m_ColorProfile.state != JobColorProfile::Unknown &&
                      code == m_ColorProfile.code && !m_ColorProfile.sessionOnly;
    const bool onlyInFile = m_ColorProfile.onlyInFile;
    SetJobColorSpaceAt(code, false);
    m_ColorProfile.state = JobColorProfile::AsStored;
    m_ColorProfile.sessionOnly = !same;
    m_ColorProfile.onlyInFile = onlyInFile;
}
