#pragma once
// String-table texts of the file dialogs that several subsystems open.
#include "platform/ui/StringTable.h"

constexpr UINT IDS_OPEN_FILE = 562;
constexpr UINT IDS_ALL_FILES = 576;

inline const StringTableRegistration kFileDialogStrings{
    {IDS_OPEN_FILE, "Open file"},
    {IDS_ALL_FILES, "All Files"},
};
