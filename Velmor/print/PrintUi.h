#pragma once
// The print command and what it shows. Its dialogs are the program's hooks
// (Velmor/document/AppHooks.h): until the program installs them, and in
// tests that install none, nothing is chosen and nothing is shown.
#include "Velmor/print/PrintProgress.h"

#include <string>

class CTheDocument;

// The text naming the destination of the current target: the print-job
// file, bitmap files, the plug-in, the PDF file, or the printer's name.
std::string GetPrintDestinationText();

// The print command: the groups chosen, sorted by their folder path, built
// as pages and printed through the target the options choose, run by run.
// Whatever happens, the main window is given back and the progress dialog
// and the target are gone when it returns; an exception is passed on after
// that, to be reported once.
void RunPrintCommand(CTheDocument& doc);
