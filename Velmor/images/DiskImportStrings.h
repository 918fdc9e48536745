#pragma once
// String-table texts of the import from disk.
#include "platform/ui/StringTable.h"

constexpr UINT IDS_IMPORT_UNREADABLE_FILE = 592;
constexpr UINT IDS_IMPORT_FILE_OF = 596;
constexpr UINT IDS_IMPORT_INVALID_NUMBER = 628;
constexpr UINT IDS_IMPORT_FINISHED = 629;
constexpr UINT IDS_IMPORT_STOPPED = 630;

inline const StringTableRegistration kDiskImportStrings{
    {IDS_IMPORT_UNREADABLE_FILE, "Unable to read file %1!s!"},
    {IDS_IMPORT_FILE_OF, "File %1!d! of %2!d!"},
    {IDS_IMPORT_INVALID_NUMBER, "Invalid image number for %1!s!"},
    {IDS_IMPORT_FINISHED, "Finished, %1!d! imported"},
    {IDS_IMPORT_STOPPED, "Stopped, %1!d! imported"},
};
