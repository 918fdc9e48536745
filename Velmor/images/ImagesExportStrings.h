/*
 * Ties seven message identifiers to their English texts in one table object that code reporting on
 * the export can draw on.
 */
#pragma once
// String-table texts of the images export (its folder message is the
// shell's IDS_CANNOT_CREATE_FOLDER).
#include "platform/ui/StringTable.h"

constexpr UINT IDS_EXPORT_UNABLE_TO_WRITE = 593;
constexpr UINT IDS_EXPORT_IMAGE_OF = 597;
constexpr UINT IDS_EXPORT_FOLDER_TITLE = 631;
constexpr UINT IDS_EXPORT_FINISHED = 632;
constexpr UINT IDS_EXPORT_STOPPED = 633;
constexpr UINT IDS_EXPORT_DAMAGED_COUNT = 41966;
constexpr UINT IDS_EXPORT_DAMAGED_FILES = 41967;

// The inserts are numbered and typed: !s! takes a text and !d! a number, so arguments must keep
// that order and kind. The damaged count, for example, takes a text first, then a number.
inline const StringTableRegistration kImagesExportStrings{
    {IDS_EXPORT_UNABLE_TO_WRITE, "Unable to write file %1!s!"},
    {IDS_EXPORT_IMAGE_OF, "Image %1!d! of %2!d!"},
    {IDS_EXPORT_FOLDER_TITLE, "Path to export images to"},
    {IDS_EXPORT_FINISHED, "Finished, %1!d! exported"},
    {IDS_EXPORT_STOPPED, "Stopped, %1!d! exported"},
    {IDS_EXPORT_DAMAGED_COUNT,
     "%1!s!; damaged picture files used as far as they could be read: %2!d!"},
    {IDS_EXPORT_DAMAGED_FILES,
     "The export used these damaged picture files as far as they could be read:\n\n%1!s!"},
};
