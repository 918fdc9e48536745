#pragma once
// What the folder of kept jobs (CTheDocument::KeptJobsFolder) holds about the
// jobs an end kept, beside the settings' list of them: the records the
// settings could not take, and the files a start has named. So a job kept
// while the settings cannot be written is named all the same, and so is a job
// file that stands in the folder without any record (the end that kept it
// could write none), until a start has named it once.
//
// A record is the kept file's path, after kPartlyKeptMark when the file may
// lack the job's last changes. The folder holds two hidden files: ".unrecorded",
// one record a line, and ".named", one path a line of the files named. Both
// are replaced whole (a full disk leaves them as they were), under the lock of
// a third, ".lock" (".locked" where flock is refused), which appends to
// ".unrecorded" also take.
//
// No call waits for ever on the lock: each waits the time it is given (a
// start on the window's thread gives none, one try), and then goes on or
// skips as it says. A call that could drop another program's records
// without the lock skips, and what it would have done is done by a later
// start.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace keptjobs {

// Before the path of a kept file that may lack the job's last changes.
inline constexpr std::string_view kPartlyKeptMark = "partly:";
// Before the path of a kept job file that no record names (RecordsToName
// makes such records; the folder keeps one for a file it moved in).
inline constexpr std::string_view kUnrecordedMark = "unrecorded:";

// The record of a kept file.
std::string MakeRecord(const std::string& path, bool whole);
// The path a record names, and what is known of the file.
std::string RecordPath(std::string_view record);
enum class Kept
{
    Whole,
    Partly,
    Unrecorded,
};
Kept KeptAs(std::string_view record);

// How long a call at an end waits for another program's lock of the folder.
inline constexpr std::chrono::milliseconds kLockWait{3000};

// Whether a file name is one an end gives a kept job:
// "<title> kept <yyyy-MM-dd HH-mm-ss>[ (n)].hvj".
bool IsKeptName(std::string_view name);

// Keeps a record the settings could not take in the folder (made when
// missing); false when it could not be written. Without the lock it is
// written all the same (a start that has no lock replaces nothing).
bool RecordInFolder(const std::string& folder, const std::string& record,
                    std::chrono::milliseconds wait = kLockWait);

// The records a start names: the settings' records, then the folder's, then
// one for each job file (*.hvj) of the folder that none of them names
// (kUnrecordedMark). Each file once, and none whose file a start has named.
// A folder without ".named" (made now when missing, or kept before the named
// files were) gets one listing its job files without a record, which are not
// named: the settings' records named them (skipped without the lock).
// The user's kept files in the folders elsewhere (where an end leaves a kept
// job that the folder did not take) that no start has named are moved into
// the folder, their records following them, or, when it does not take them,
// named where they are. Without the lock the files are read all the same.
std::vector<std::string> RecordsToName(const std::string& folder,
                                       const std::vector<std::string>& settingsRecords,
                                       const std::vector<std::string>& elsewhere = {},
                                       std::chrono::milliseconds wait = kLockWait);

// A job kept now under the name of a file a start named before (the file
// since gone, as the name holds the time to the second) is to be named again:
// its path leaves the named files. Skipped without the lock (false).
bool ForgetNamed(const std::string& folder, const std::string& path,
                 std::chrono::milliseconds wait = kLockWait);

// After a start has named records: they leave the folder's records (those
// written since stay), and their files count as named while they exist.
// Skipped without the lock, and the records are named again; false when
// another program held it (a later try may have it).
bool MarkNamed(const std::string& folder, const std::vector<std::string>& named,
               std::chrono::milliseconds wait = kLockWait);

} // namespace keptjobs
