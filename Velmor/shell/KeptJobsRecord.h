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
// a third, ".lock", which appends to ".unrecorded" also take.
#include <string>
#include <string_view>
#include <vector>

namespace keptjobs {

// Before the path of a kept file that may lack the job's last changes.
inline constexpr std::string_view kPartlyKeptMark = "partly:";
// Before the path of a job file of the folder that no record names (never
// stored: RecordsToName makes such records).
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

// Keeps a record the settings could not take in the folder (made when
// missing); false when it could not be written.
bool RecordInFolder(const std::string& folder, const std::string& record);

// The records a start names: the settings' records, then the folder's, then
// one for each job file (*.hvj) of the folder that none of them names
// (kUnrecordedMark). Each file once, and none whose file a start has named.
// A folder without ".named" (made now when missing, or kept before the named
// files were) gets one listing its job files without a record, which are not
// named: the settings' records named them.
std::vector<std::string> RecordsToName(const std::string& folder,
                                       const std::vector<std::string>& settingsRecords);

// A job kept now under the name of a file a start named before (the file
// since gone, as the name holds the time to the second) is to be named again:
// its path leaves the named files.
void ForgetNamed(const std::string& folder, const std::string& path);

// After a start has named records: they leave the folder's records (those
// written since stay), and their files count as named while they exist.
void MarkNamed(const std::string& folder, const std::vector<std::string>& named);

} // namespace keptjobs
