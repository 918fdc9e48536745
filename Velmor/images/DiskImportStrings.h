/*
 * Ties numeric string ids to their English wording, so that code names a text by id and the
 * wording stands in one place. The constants come first, then a single registration object lists
 * an id and a text for each. Inserts such as %1!s! give an argument's position and printf type, so
 * callers must pass arguments in that order and of that kind: IDS_IMPORT_FILE_OF with 3 and 12
 * reads "File 3 of 12".
 */
#pragma once
// String-table texts of the import from disk.
#include "Velmor/shell/FileDialogStrings.h" // "Bitmap Files"
#include "platform/ui/StringTable.h"

constexpr UINT IDS_IMPORT_UNREADABLE_FILE = 592;
constexpr UINT IDS_IMPORT_FILE_OF = 596;
constexpr UINT IDS_IMPORT_FOLDER_TITLE = 625;
constexpr UINT IDS_IMPORT_SELECTED_TITLE = 626;
constexpr UINT IDS_IMPORT_MASK_NEEDS_WIDTH = 627;
constexpr UINT IDS_IMPORT_INVALID_NUMBER = 628;
constexpr UINT IDS_IMPORT_FINISHED = 629;
constexpr UINT IDS_IMPORT_STOPPED = 630;
constexpr UINT IDS_LUT_NO_TABLE = 1361;
// Texts of this program's own, numbered beyond the inherited table.
constexpr UINT IDS_IMPORT_FAILED_FILES = 40493;
constexpr UINT IDS_IMPORT_NOT_STORED = 40885;
constexpr UINT IDS_IMPORT_NOTHING_TICKED = 41960;
constexpr UINT IDS_IMPORT_NO_NUMBER = 41961;
// Takes words (a string), while the next id, one letter longer, takes a count (an integer);
// swapping them mismatches the argument type.
constexpr UINT IDS_IMPORT_DAMAGED_FILE = 41964;
constexpr UINT IDS_IMPORT_DAMAGED_FILES = 41965;

// Being inline, this is one object shared by the source files that include the header; a plain
// const would give each its own copy.
inline const StringTableRegistration kDiskImportStrings{
    {IDS_IMPORT_UNREADABLE_FILE, "Unable to read file %1!s!"},
    {IDS_IMPORT_FILE_OF, "File %1!d! of %2!d!"},
    {IDS_IMPORT_FOLDER_TITLE, "Path to import images from"},
    {IDS_IMPORT_SELECTED_TITLE, "Images From Disk Selected"},
    {IDS_IMPORT_MASK_NEEDS_WIDTH,
     "Cannot import to an file with indexed images when you have not specified a filename "
     "image number width. Click on Setup to set a filename image number width or change the "
     "file image numbering to sequential under File, Properties from the main menu"},
    {IDS_IMPORT_INVALID_NUMBER, "Invalid image number for %1!s!"},
    {IDS_IMPORT_FINISHED, "Finished, %1!d! imported"},
    {IDS_IMPORT_STOPPED, "Stopped, %1!d! imported"},
    {IDS_LUT_NO_TABLE, "[name]"},
    {IDS_IMPORT_FAILED_FILES, "%1!d! not read (red in the list)"},
    {IDS_IMPORT_NOT_STORED,
     "The picture of %1!s! could not be stored in the job's file %2!s!: %3!s!\nThe file stays in "
     "the list in red, as do the files after it that the job cannot take either."},
    {IDS_IMPORT_NOTHING_TICKED,
     "There is nothing to import: no file in the list is ticked.\nTick the files to import, or "
     "add files to the list."},
    {IDS_IMPORT_NO_NUMBER,
     "The file's name gives no image number, which a job with indexed images needs."},
    {IDS_IMPORT_DAMAGED_FILE, "Damaged, imported as far as it could be read: %1!s!"},
    {IDS_IMPORT_DAMAGED_FILES, "%1!d! damaged (listed, unticked)"},
};
