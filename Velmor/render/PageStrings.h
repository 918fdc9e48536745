#pragma once
// String-table texts of the printed pages.
#include "platform/ui/StringTable.h"

constexpr UINT IDS_CANNOT_FIND_BITMAP_FILE = 912;
constexpr UINT IDS_CANNOT_OPEN_BITMAP_FILE = 913;

inline const StringTableRegistration kPageStrings{
    {IDS_CANNOT_FIND_BITMAP_FILE, "Cannot find bitmap image file %1!s!"},
    {IDS_CANNOT_OPEN_BITMAP_FILE, "Cannot open bitmap image file %1!s!"},
};
