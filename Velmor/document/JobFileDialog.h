#pragma once
// The job file dialog, asked through the modal hook: opens in "FilesPath", and
// on OK makes the chosen file's folder the new "FilesPath".
#include "platform/types.h"

#include <string>

// titleId: the string of the dialog's title; save: a save dialog (asks
// before overwriting) rather than an open dialog (the file must exist).
// False when cancelled.
bool JobFileDialog(UINT titleId, bool save, std::string& path);
