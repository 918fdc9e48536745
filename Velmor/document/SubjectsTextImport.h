#pragma once
// The subjects text import: the subjects of a text file read into the job by
// the "Details Import" settings, with the folders they name and, for new
// folders, their groups' rows of names. It works on the whole job (subjects,
// folders and groups), so it takes the document.
#include "platform/types.h"

#include <functional>
#include <string>

class CTheDocument;

// The open dialog of the text imports: text files (*.txt, *.csv) from folder,
// with the import set-up button when onSetup is given. The chosen file's
// path, its folder then kept in folder; empty when none was chosen.
std::string AskImportTextFilePath(UINT title, std::string& folder, std::function<void()> onSetup);

// Reads the subjects of a text file into the job. The end events always
// fire; a file that cannot be opened is reported. False when the file could
// not be opened or the run failed.
bool ImportTextFile(CTheDocument& doc, const std::string& path);

// ID_IMPORT_TEXT_FILE: asks for the file and imports it, then says what
// arrived. The file dialog offers the import set-up when the program's hooks
// do.
void AskAndImportTextFile(CTheDocument& doc);
