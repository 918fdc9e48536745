#pragma once
// The program's hooks: the windows behind what the model asks by name
// (Velmor/document/AppHooks.h). main() installs them once at start-up; tests
// that drive these windows through the model install them with
// AppHooksScope.
#include "Velmor/document/AppHooks.h"

// What Export images says while the export dialog is not built.
inline constexpr const char* kImagesExportNotAvailable =
    "Exporting images is not available in this version.";

// The program's hooks, made once.
IAppHooks& ProgramHooks();
