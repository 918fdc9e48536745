#pragma once
// String-table texts of the job document.
#include "platform/ui/StringTable.h"

constexpr UINT IDS_FILE_INVALID = 572;
constexpr UINT IDS_FILE_NEWER = 573;
constexpr UINT IDS_UNTITLED = 1391;

inline const StringTableRegistration kDocumentStrings{
    {IDS_FILE_INVALID, "Cannot open file as it is invalid."},
    {IDS_FILE_NEWER,
     "Cannot open file as it was created in a more recent version of the application."},
    {IDS_UNTITLED, "<untitled>"},
};
