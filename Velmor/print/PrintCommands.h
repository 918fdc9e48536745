#pragma once
// Printing's commands in the document's command map: Print and Print setup.
class CTheDocument;

// ID_FILE_PRINT: the print command; a failure is reported once, with the
// main window given back first.
void OnFilePrint(CTheDocument& doc);
// ID_FILE_PRINT_SETUP: the print set-up dialog of the program's hooks.
void OnFilePrintSetup(CTheDocument& doc);
// Adds both to the command map of the documents made after; the program
// calls it at start-up (Velmor/app/).
void RegisterPrintCommands();
