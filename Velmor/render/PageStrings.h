#pragma once
// String-table texts of the printed pages. A missing picture's text is the
// document's (IDS_CANNOT_FIND_BITMAP_FILE).
#include "Velmor/document/DocumentStrings.h"
#include "platform/ui/StringTable.h"

constexpr UINT IDS_CANNOT_OPEN_BITMAP_FILE = 913;

inline const StringTableRegistration kPageStrings{
    {IDS_CANNOT_OPEN_BITMAP_FILE, "Cannot open bitmap image file %1!s!"},
};
