#pragma once
// The names mode's commands on the job: importing rows and positions of
// names from a text file, and exporting the rows of chosen groups to one.
#include <string>
#include <vector>

class CTheDocument;

// Adds the import (33815) and the export (33814) to the document's command map.
void RegisterGroupNamesCommands();

// 33815: asks for the file (with the import's set-up) and imports it.
void OnImportGroupNamePositions(CTheDocument& doc);
// Places the subjects of the file's lines by the "GroupNames Import"
// settings. The end event always fires and the interface is freed again; a
// file that cannot be opened or read, or a run that fails, is reported, and
// so is settings without a subject field of the job to match on (then the
// run does not start). False in those cases.
bool ImportGroupNamesFile(CTheDocument& doc, const std::string& path);

// 33814: asks for the groups and the file, then exports.
void OnExportGroupNames(CTheDocument& doc);
// Writes the sections of the folders that have exactly one group, ordered by
// folder name without case, into path (UTF-8, CR LF). Reports a file it cannot
// write and sections cut short; false when the file failed.
bool ExportGroupNames(CTheDocument& doc, const std::vector<std::string>& checkedFolders,
                      const std::string& path);
