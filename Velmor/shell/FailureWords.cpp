#include "Velmor/shell/FailureWords.h"

#include "Archive.h"
#include "ErrorReporters.h"
#include "MyException.h"

#include "Velmor/shell/ShellResources.h"
#include "platform/storage/SafeSave.h"
#include "platform/types.h"
#include "platform/ui/FormatMessage.h"

#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The system message number of a recorded code, 0 for none.
long SystemMessageNumber(long code)
{
    if (std::uint32_t(code) == std::uint32_t(STG_E_PATHNOTFOUND))
        return 3; // the path cannot be found
    if (HRESULT_FACILITY(HRESULT(code)) == FACILITY_ITF && (code & 0xFFFF) >= 0x200)
        return 0;
    return code;
}

std::string SystemText(long number)
{
    if (number == 0)
        return {};
    // A positive number is a system error number, a negative one a result code.
    const HRESULT hr = number > 0 && number <= 0xFFFF ? HRESULT_FROM_WIN32(std::uint32_t(number))
                                                      : HRESULT(number);
    return SystemMessageText(hr).value_or(std::string());
}

bool IsCode(long code, std::initializer_list<int> errors, std::initializer_list<HRESULT> results)
{
    for (const int e : errors)
        if (code == e || code == HResultFromErrno(e))
            return true;
    for (const HRESULT hr : results)
        if (code == hr)
            return true;
    return false;
}

bool IsFolder(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The nearest folder of path (path itself included) that exists.
std::string ExistingAncestor(std::string path)
{
    while (!path.empty()) {
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        if (IsFolder(path))
            return path;
        const std::size_t slash = path.find_last_of('/');
        if (slash == std::string::npos)
            return ".";
        path.erase(slash == 0 ? 1 : slash);
        if (path == "/")
            return path;
    }
    return {};
}

// Whether a folder above path is a file: the nearest part of it that stands.
bool PartOfPathIsAFile(std::string path)
{
    while (true) {
        const std::size_t slash = path.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
            return false;
        path.erase(slash);
        struct stat st
        {
        };
        if (::stat(path.c_str(), &st) == 0)
            return !S_ISDIR(st.st_mode);
        if (errno == ENOTDIR)
            continue;
    }
}

} // namespace

std::string FailureWords(long code, const std::string& path, bool folder, FileUse use)
{
    if (path.empty())
        return {};
    struct stat st
    {
    };
    const bool exists = ::stat(path.c_str(), &st) == 0;
    const bool isFolder = exists && S_ISDIR(st.st_mode);
    const bool reading = use == FileUse::Read;
    if (!folder && isFolder)
        return "A folder has the file's name.";
    if (IsCode(code, {ENOSPC, EDQUOT, EFBIG}, {STG_E_MEDIUMFULL}))
        return "There is no space left on the disk.";
    if (IsCode(code, {EACCES, EPERM, EROFS},
               {STG_E_ACCESSDENIED, E_ACCESSDENIED, STG_E_DISKISWRITEPROTECTED})) {
        const char* const verb = reading ? "read." : "written.";
        if (folder)
            return std::string("The folder may not be ") + verb;
        // A file is refused by its folder: a new one to be written, one
        // replaced by a file written beside it, or one in a folder that may
        // not be entered.
        const std::string parent = storage::FolderOfPath(path);
        const bool folderRefuses = reading ? ::access(parent.c_str(), X_OK) != 0
                                           : (!exists || use == FileUse::Replace) &&
                                                 ::access(parent.c_str(), W_OK | X_OK) != 0;
        return std::string(folderRefuses ? "The folder of the file may not be "
                                         : "The file may not be ") +
               verb;
    }
    if (IsCode(code, {ENOTDIR}, {}) || (folder && exists && !isFolder))
        return folder && exists && !isFolder ? "This is a file, not a folder."
                                             : "A part of the path is a file, not a folder.";
    if (IsCode(code, {EISDIR}, {}) && !folder)
        return "A folder has the file's name.";
    if (IsCode(code, {ENOENT}, {STG_E_PATHNOTFOUND, STG_E_FILENOTFOUND})) {
        // The file stands: what is missing is within it (an element of a
        // compound file), which these words do not name.
        if (exists && !folder)
            return {};
        // The storage says a path through a file is not found.
        if (PartOfPathIsAFile(path))
            return "A part of the path is a file, not a folder.";
        if (folder)
            return "The folder is not there.";
        // A file to be read is missing itself where its folder stands.
        return reading && IsFolder(storage::FolderOfPath(path))
                   ? "The file is not there."
                   : "The folder of the file is not there.";
    }
    if (IsCode(code, {EEXIST}, {STG_E_FILEALREADYEXISTS}))
        return "Another file has taken the name.";
    if (IsCode(code, {}, {STG_E_LOCKVIOLATION, STG_E_SHAREVIOLATION}))
        return folder ? "The folder is in use." : "The file is in use.";
    return {};
}

std::string FailureCause(long code, const std::string& path, bool folder, FileUse use)
{
    std::string text = FailureWords(code, path, folder, use);
    if (text.empty())
        text = SystemText(SystemMessageNumber(code));
    return text;
}

std::string FileFailureMessage(const std::string& heading, long code, const std::string& path,
                               bool folder, FileUse use)
{
    std::string message = heading;
    const std::string cause = FailureCause(code, path, folder, use);
    if (!cause.empty())
        message += ": " + cause;
    if (!path.empty())
        message += std::string(folder ? "\nFolder: " : "\nFile: ") + path;
    return message;
}

std::string CannotCreateFolderMessage(const std::string& folder, int error)
{
    std::string message = FormatString(IDS_CANNOT_CREATE_FOLDER, {folder});
    std::string cause;
    if (IsCode(error, {EACCES, EPERM, EROFS}, {})) {
        // The folder that refused the new one is the nearest that stands.
        const std::string parent = ExistingAncestor(folder);
        cause = parent.empty() || parent == folder ? "The folder may not be written."
                                                   : "Folders may not be made in " + parent + ".";
    } else {
        cause = FailureCause(error != 0 ? error : ENOENT, folder, true, FileUse::Write);
    }
    if (!cause.empty())
        message += "\n" + cause;
    return message;
}

long FailureCodeOf(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const mzr::ArchiveStreamError& e) {
        return e.Code();
    } catch (const CMyException& e) {
        return e.GetCode();
    } catch (...) {
    }
    return 0;
}

std::optional<std::string> StorageFailureWords(std::exception_ptr error, const std::string& path,
                                               FileUse use)
{
    const long code = FailureCodeOf(error);
    if (code == 0)
        return std::nullopt;
    if (std::string words = FailureWords(code, path, false, use); !words.empty())
        return words;
    // The storage's own text names its code in hexadecimal: the system's
    // words of the code are said in its place.
    try {
        std::rethrow_exception(error);
    } catch (const mzr::ArchiveStreamError&) {
        std::string system = SystemText(SystemMessageNumber(code));
        while (!system.empty() && (system.back() == '\n' || system.back() == '\r'))
            system.pop_back();
        if (!system.empty())
            return system;
    } catch (...) {
        // Its own text says it.
    }
    return std::nullopt;
}

std::string FailureText(std::exception_ptr error, const std::string& path, FileUse use)
{
    return StorageFailureWords(error, path, use).value_or(DescribeException(error));
}

std::string WriteFailureText(std::exception_ptr error, const std::string& path)
{
    return FailureText(error, path, FileUse::Write);
}

void ReportFailure(std::exception_ptr error, const std::string& path, FileUse use)
{
    if (!error)
        return;
    const std::optional<std::string> words = StorageFailureWords(error, path, use);
    if (!words) {
        ReportException(error);
        return;
    }
    const std::string text = path.empty() ? *words : *words + "\nFile: " + path;
    ReportException(std::make_exception_ptr(
        CMyException::CMyExceptionFromText(HRESULT(FailureCodeOf(error)), text.c_str())));
}
