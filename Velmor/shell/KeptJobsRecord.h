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
// When the folder cannot take ".named" (its disk is full), the named files go
// into a file of their own in the temporary folder (MarkNamed), which every
// start reads with the folder's, until the folder can take them.
//
// No call waits for ever on the lock: each waits the time it is given (a
// start on the window's thread gives none, one try), and then goes on or
// skips as it says. A call that could drop another program's records
// without the lock skips, and what it would have done is done by a later
// start.
#include "platform/storage/Storage.h"

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace keptjobs {

// Before the path of a kept file that may lack the job's last changes.
inline constexpr std::string_view kPartlyKeptMark = "partly:";
// Before the path of a file under a kept job's name that carries no mark of
// an end (the user's own file, or one kept by an older version): it is named
// once, where it is, and never moved (RecordsToName makes such records).
inline constexpr std::string_view kNotKeptMark = "notkept:";

// The record of a kept file.
std::string MakeRecord(const std::string& path, bool whole);
// The path a record names, and what is known of the file.
std::string RecordPath(std::string_view record);
enum class Kept
{
    Whole,
    Partly,
    NotKept,
};
Kept KeptAs(std::string_view record);

// The mark an end leaves in a job file it keeps, and only an end: a stream of
// its own at the root of the job file (kMarkStream), which readers of the job
// pass over. Every other write or copy of a job (Save, Save as, Close &
// Compact, New from) drops it, so a job file the user saved under a kept
// job's name carries none. It names the settings file of the program that
// kept the job, so that a start takes only its own settings' kept jobs.
inline constexpr const char* kMarkStream = "@Kept";
struct Mark
{
    std::string settings; // the settings file of the program that kept it
    std::string time;     // when, as UTC "yyyy-MM-ddTHH:mm:ssZ"
    bool whole = true;    // false: the file may lack the job's last changes
};
// The settings file that this program's marks name.
std::string OwnSettings();
// This program's mark, made now.
Mark MarkNow(bool whole);
// Writes the mark into a job's root storage, uncommitted; the storage's error.
HRESULT WriteMark(IStorage* root, const Mark& mark);
// Takes the mark out of a job's root storage, uncommitted; S_OK also when it
// had none.
HRESULT DropMark(IStorage* root);
// What a job file's mark says of it.
enum class Marked
{
    Ours,       // kept by an end with this program's settings
    Others,     // kept by an end with other settings: not this program's
    None,       // no mark, or no job file that can be read
    Unreadable, // a program has it open now: a later start looks again
};
Marked ReadMark(const std::string& path, Mark* mark = nullptr);

// An end that can write no record of its kept file leaves, in a folder every
// start looks into (the temporary folder), a small file naming it (with the
// settings that kept it): the copy may stand in a place a later start does
// not look into, as a folder of job files chosen since. False when it could
// not be written.
bool LeavePointer(const std::string& place, const std::string& record);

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
// one for each job file (*.hvj) of the folder that none of them names: by its
// mark when this program's settings kept it, as not kept (kNotKeptMark) when
// it has no mark; another settings' kept file is left alone. Each file once,
// and none whose file a start has named.
// A folder without ".named" (made now when missing, or kept before the named
// files were) gets one listing its job files without a record, which are not
// named: the settings' records named them (skipped without the lock).
// The files under a kept job's name in the places elsewhere (where an end
// leaves a kept job that the folder did not take), and those that the
// pointers there name, that no start has named: this program's kept files
// (marked with its settings, or named by a record) are moved into the folder,
// their records following them, or, when it does not take them, named where
// they are; a move is made only with the folder's lock (while another program
// holds it they wait for a later start). A file without a mark is named where
// it is, once; another settings' kept file is left alone. Without the lock
// the files are read all the same. The files moved go into *moved, each as
// its old path and its new one: the lists that named the old path (the
// recent files) are to follow it. The files named that the folder could not
// take stand in the places elsewhere too (MarkNamed).
std::vector<std::string>
RecordsToName(const std::string& folder, const std::vector<std::string>& settingsRecords,
              const std::vector<std::string>& elsewhere = {},
              std::chrono::milliseconds wait = kLockWait,
              std::vector<std::pair<std::string, std::string>>* moved = nullptr);

// A job kept now under the name of a file a start named before (the file
// since gone, as the name holds the time to the second) is to be named again:
// its path leaves the named files, in the folder and in the place a start
// keeps them when the folder cannot (fallback). Skipped without the lock
// (false); false too when a file that names it could not be written.
bool ForgetNamed(const std::string& folder, const std::string& path,
                 std::chrono::milliseconds wait = kLockWait, const std::string& fallback = {});

// After a start has named records: they leave the folder's records (those
// written since stay), and their files count as named while they exist.
// Skipped without the lock, and the records are named again; false when
// another program held it (a later try may have it). When the folder cannot
// take the named files (a full disk), a file in fallback (the temporary
// folder, where the pointers are, which RecordsToName reads among the places
// elsewhere) holds them until the folder can; *nowhere tells that neither
// could, and the next start names them again.
bool MarkNamed(const std::string& folder, const std::vector<std::string>& named,
               std::chrono::milliseconds wait = kLockWait, const std::string& fallback = {},
               bool* nowhere = nullptr);

} // namespace keptjobs
