#pragma once
// The words of a failure at a file or folder, shared by every writer of files
// (print targets, exports, the cutter's file): what went wrong, in words a
// user can act on, and the file or folder it happened at.
#include <exception>
#include <optional>
#include <string>

// Which way the failed operation went: reading what stands at the path,
// writing there, or replacing it with a whole file written beside it and
// renamed over it (the folder must let a file be made and renamed in it,
// whatever the file itself allows). A refusal is said as a read or a write.
enum class FileUse
{
    Read,
    Write,
    Replace,
};

// What went wrong at path, in words, for the failures the user can mend
// there: no space left on the disk; the file or folder may not be read or
// written (use); a part of the path is a file; a folder has the file's name
// (folder tells whether path names a folder the operation needs, or a file it
// reads or writes); the file or its folder is not there; the file is in use. Empty for any other
// code, or without a path. code is an errno value or a result code
// (HResultFromErrno and the storage's STG_E codes alike).
std::string FailureWords(long code, const std::string& path, bool folder, FileUse use);

// FailureWords, else the system's text of the code when it has one; empty
// when neither has words.
std::string FailureCause(long code, const std::string& path, bool folder, FileUse use);

// heading, then ": " and the cause when there is one, then the file or
// folder on a line of its own ("File: …" or "Folder: …").
std::string FileFailureMessage(const std::string& heading, long code, const std::string& path,
                               bool folder, FileUse use);

// "Unable to create directory <folder>" and, on a second line, why: error is
// the errno value CreateFolderTree left (0 when it left none). A folder that
// may not be made in its parent names the folder that refused it.
std::string CannotCreateFolderMessage(const std::string& folder, int error);

// The result code a storage or archive failure carries; 0 for any other.
long FailureCodeOf(std::exception_ptr error);

// What a failure at a file says to the user: for a storage or archive
// failure whose code has words at path (a full disk, a refused read or
// write), those words; the storage's own code and text ("ArchiveStream COM
// Error 0x…") never, but the system's words of its code; else the failure's
// own text. path may be empty where no file is known.
std::string FailureText(std::exception_ptr error, const std::string& path, FileUse use);

// The words FailureText gives a storage or archive failure; none for a
// failure whose own text is what it says.
std::optional<std::string> StorageFailureWords(std::exception_ptr error, const std::string& path,
                                               FileUse use);

// FailureText of a failed write.
std::string WriteFailureText(std::exception_ptr error, const std::string& path);

// Reports a caught failure with one box, as ReportException does; a storage
// or archive failure is said in words (FailureText) with the file on a line
// of its own ("File: …") when one is known.
void ReportFailure(std::exception_ptr error, const std::string& path, FileUse use);
