/*
 * Gives the job document's messages and captions their numbers and registers the English text for
 * each number in one table. A caller names a text by its constant and supplies the inserts, which
 * are numbered by position: %1!d! prints a number, %1!s! a text, and %1{one|many} chooses the
 * wording by a count. A text may repeat an insert, or use a count just to choose words, so the
 * order and type of the arguments belong to the constant as much as its number. Changing an insert
 * means changing the callers as well.
 */
#pragma once
// String-table texts of the job document.
#include "Velmor/shell/FileDialogStrings.h"
#include "platform/ui/FoundationStrings.h"
#include "platform/ui/StringTable.h"

// Another name for a number defined elsewhere. It is the one constant here without a row in the
// table below.
constexpr UINT IDS_FILE_NEWER = IDS_FILE_FROM_NEWER_VERSION;
constexpr UINT IDS_UNTITLED = 1391;
constexpr UINT IDS_JOB_FILES = 560;
constexpr UINT IDS_NEW_FILE = 561;
constexpr UINT IDS_READ_ONLY_NOTICE = 564;
constexpr UINT IDS_SAVE_MODIFIED = 565;
constexpr UINT IDS_TEXT_FILES = 577;
constexpr UINT IDS_EXPORT_GROUP_NAMES_TITLE = 658;
constexpr UINT IDS_IMPORT_DETAILS_TITLE = 657;
// The "&" marks the access key of the button. Other import texts tell the user to press Setup, so
// a new caption has to be carried into them.
constexpr UINT IDS_IMPORT_SETUP_BUTTON = 661;
constexpr UINT IDS_GROUP_NO_ROW = 1584;
// Takes the row number: 3 gives "Row 3". A subject without a row has its own text,
// IDS_GROUP_NO_ROW, instead of a number 0.
constexpr UINT IDS_GROUP_ROW = 1585;
constexpr UINT IDS_CANNOT_FIND_BITMAP_FILE = 912;
constexpr UINT IDS_DEFAULT_COLOR_SPACE_SET = 1808;
// For the color space of the file itself; the next one is for the default color space. Both tell
// the user that color management is off for now.
constexpr UINT IDS_CANNOT_READ_COLOR_SPACE = 1809;
constexpr UINT IDS_CANNOT_READ_DEFAULT_COLOR_SPACE = 1810;
// Texts of this program's own, numbered beyond the inherited table.
constexpr UINT IDS_IMPORT_TEXT_DONE = 40491;
constexpr UINT IDS_IMPORT_TEXT_NOTHING = 40492;
// Here the set-up reads no column at all, whereas IDS_IMPORT_TEXT_NOTHING is about a file that
// holds no subjects.
constexpr UINT IDS_IMPORT_TEXT_NO_COLUMNS = 40540;
constexpr UINT IDS_IMPORT_SETUP_NOTE = 40541;
// Inserts: file, line number, field, refused value, and the count of lines imported before it. The
// text says that those lines stay imported, so the count must not include the refused line.
constexpr UINT IDS_IMPORT_TEXT_BAD_VALUE = 40980;
// Inserts: file, separator of the set-up, number of columns, separator found in the file, and a
// count of lines. The count is never printed; it chooses between "the line" and "most lines".
constexpr UINT IDS_IMPORT_TEXT_OTHER_SEPARATOR = 41920;
// Inserts: count of lines, file, and a closing text on a line of its own. The subjects are
// imported all the same, just without a place. The ranges 1 to 99 and 1 to 9999 are written out in
// the text and have to change together with the import's limits.
constexpr UINT IDS_IMPORT_TEXT_UNPLACED = 41921;
// The numbers do not ascend down this list, so a new text needs a look through all of them to
// avoid using one twice.
constexpr UINT IDS_READ_ONLY_NO_COMPACT = 40530;
// A heading that ends in a colon; its count only chooses the wording. IDS_EDIT_IMAGE_NOT_WRITTEN
// gives the line for one image, with the image and the reason.
constexpr UINT IDS_EDIT_IMAGES_NOT_WRITTEN = 40531;
constexpr UINT IDS_EDIT_IMAGE_NOT_WRITTEN = 40532;
constexpr UINT IDS_EDITOR_NOT_STARTED = 40533;
constexpr UINT IDS_SAVE_AS_READ_ONLY_TARGET = 40560;
constexpr UINT IDS_JOB_KEPT_IN_TEMP_FILE = 40561;
// Inserts: the place where the jobs are kept, then their count. IDS_JOB_PARTLY_KEPT_AT_END takes
// the same two, for jobs that could not be written whole.
constexpr UINT IDS_JOB_KEPT_AT_END = 40562;
constexpr UINT IDS_NEW_JOB_IN_OPEN_JOBS_FILE = 40563;
constexpr UINT IDS_JOB_PARTLY_KEPT_AT_END = 40564;
// The first insert is the list of files, set on its own line after the text; the second is their
// count, which only chooses the wording.
constexpr UINT IDS_FILE_WITH_KEPT_NAME = 40574;
// Here another file stands in the place of the job's file. IDS_JOB_FILE_OVERWRITTEN is for the
// same file with other content written over it.
constexpr UINT IDS_JOB_FILE_REPLACED = 40575;
// Inserts: the file, then the reason why it cannot be written again.
constexpr UINT IDS_JOB_FILE_GONE = 40576;
// Inserts: the count of pictures, which is also printed, and the reason. It ends in a question
// about closing; IDS_PICTURES_WAITING_SAVE takes the same inserts and asks about saving.
constexpr UINT IDS_PICTURES_WAITING_LEAVE = 40881;
constexpr UINT IDS_PICTURES_WAITING_SAVE = 40882;
// The second insert follows the full stop directly, so a text given there has to bring its own
// space or line break. It may be empty.
constexpr UINT IDS_JOB_FILE_OVERWRITTEN = 40581;
constexpr UINT IDS_JOB_FILE_NOT_COMPACTED = 40582;
constexpr UINT IDS_JOB_FILE_PICTURES_LOST = 40583;
constexpr UINT IDS_JOB_FILE_PROFILE_LOST = 41270;
constexpr UINT IDS_IMAGE_NOT_COPIED = 41271;
constexpr UINT IDS_JOB_FILE_ELEMENTS_LOST = 41272;
// A phrase and not a sentence: it is worded to stand in a list such as the one that ends
// IDS_JOB_FILE_ELEMENTS_LOST.
constexpr UINT IDS_JOB_FILE_ORDERS = 41273;
// Inserts: the file the job was compacted into, the name under which the other file is kept, and
// the error. Exchanging the first two would send the user to the wrong file.
constexpr UINT IDS_JOB_FILE_NOT_PUT_BACK = 41290;
constexpr UINT IDS_JOB_KEPT_IN_TEMPORARY_FOLDER = 40593;
constexpr UINT IDS_KEPT_JOBS_NAMED_AGAIN = 40597;
// The count is the second insert here, after the file and before the reason, unlike in the two
// texts about waiting pictures.
constexpr UINT IDS_JOB_SAVED_WITHOUT_PICTURES = 41291;
// Inserts: the place, then the reason. The reason is followed directly by another sentence, so it
// has to end with its own full stop.
constexpr UINT IDS_NEW_JOB_FOLDER_REFUSED = 41380;
constexpr UINT IDS_JOB_CLOSED_NOT_COMPACTED = 41381;

// Being inline, this is one object for the whole program, however many sources include the header.
// Its rows are found by number, so their order is free, but a new constant needs a row here to
// have a text.
inline const StringTableRegistration kDocumentStrings{
    {IDS_UNTITLED, "<untitled>"},
    {IDS_JOB_FILES, "Harrowick Vey Job Files"},
    {IDS_NEW_FILE, "New file"},
    {IDS_READ_ONLY_NOTICE, "This file is read only. You can perform any function except import or "
                           "edit images.\nAny changes that you make, however, cannot be saved."},
    {IDS_SAVE_MODIFIED, "Job file has not been saved. Save it now?"},
    {IDS_TEXT_FILES, "Text Files"},
    {IDS_EXPORT_GROUP_NAMES_TITLE, "Text file to export details"},
    {IDS_IMPORT_DETAILS_TITLE, "Text file to import details"},
    {IDS_IMPORT_SETUP_BUTTON, "&Setup"},
    {IDS_GROUP_NO_ROW, "No Row"},
    {IDS_GROUP_ROW, "Row %1!d!"},
    {IDS_CANNOT_FIND_BITMAP_FILE, "Cannot find bitmap image file %1!s!"},
    {IDS_DEFAULT_COLOR_SPACE_SET, "Default color space has been set in job file."},
    {IDS_CANNOT_READ_COLOR_SPACE,
     "Unable to read the color space information from this file. Color managagement has been "
     "temporarily disabled. Please go to File - Color Management and set the color space."},
    {IDS_CANNOT_READ_DEFAULT_COLOR_SPACE,
     "An error occurred reading the default color space information. Color managagement has been "
     "temporarily disabled. Please go to File - Color Management and set the color space."},
    {IDS_IMPORT_TEXT_DONE,
     "Import finished: %1!d! new %1{subject|subjects}, %2!d! existing %2{subject|subjects} found "
     "in the file."},
    {IDS_IMPORT_TEXT_NOTHING, "No subjects were imported: the file holds none."},
    {IDS_IMPORT_TEXT_NO_COLUMNS,
     "No subjects were imported: no column of the file is set up to be read.\nPress Setup in "
     "the file dialog and give the columns of the fields."},
    {IDS_IMPORT_SETUP_NOTE, "Press Setup to edit text import parameters"},
    {IDS_IMPORT_TEXT_BAD_VALUE,
     "The import stopped at line %2!d! of %1!s!: the field %3!s! cannot hold \"%4!s!\".\n"
     "%5!d! %5{line was|lines were} imported before it; that line and the ones after it were "
     "not."},
    {IDS_IMPORT_TEXT_OTHER_SEPARATOR,
     "Nothing was imported from %1!s!: the import is set up for columns parted by %2!s!, but "
     "%5{the line of the file is|most lines of the file are} parted into the %3!d! columns "
     "the set-up reads by %4!s! rather than by it. The file seems to be parted by "
     "%4!s!: press Setup in the file dialog "
     "and choose it."},
    {IDS_IMPORT_TEXT_UNPLACED,
     "The row or position of %1!d! %1{line|lines} of %2!s! could not be read (a row is a whole "
     "number from 1 to 99, a position one from 1 to 9999): %1{its subject was|their subjects "
     "were} imported without a place in a row of %1{its|their} group.\n%3!s!"},
    {IDS_READ_ONLY_NO_COMPACT,
     "This file is read only, so it cannot be compacted. The job stays open as it is."},
    {IDS_EDIT_IMAGES_NOT_WRITTEN,
     "%1{This image|These images} could not be copied for the image editor:"},
    {IDS_EDIT_IMAGE_NOT_WRITTEN, "Image %1!s!: %2!s!"},
    {IDS_EDITOR_NOT_STARTED, "The image editor has not been started."},
    {IDS_SAVE_AS_READ_ONLY_TARGET,
     "The file %1!s! is read only, so the job cannot be saved in it. Choose another name."},
    {IDS_JOB_KEPT_IN_TEMP_FILE,
     "The job has been closed. It is kept in %1!s!: open that file (choose All Files in the "
     "Open dialog) and save it under another name."},
    {IDS_JOB_KEPT_AT_END,
     "The program was ended while %2{a job|jobs} with unsaved changes %2{was|were} open. "
     "%2{The job is|The jobs are} kept in %1!s!; open %2{it|them} from the recent files of the "
     "File menu."},
    {IDS_JOB_PARTLY_KEPT_AT_END,
     "The program was ended while %2{a job|jobs} with unsaved changes %2{was|were} open, and "
     "%2{the job|they} could not be written whole. %2{It is|They are} kept in %1!s!, which may "
     "lack the last changes; open %2{it|them} from the recent files of the File menu and check "
     "%2{it|them}."},
    {IDS_FILE_WITH_KEPT_NAME,
     "%2{This file has|These files have} the name of a job that the program keeps when it is "
     "ended with unsaved changes, but the program did not keep %2{it|them} there. %2{It "
     "stays|They stay} where %2{it is|they are} and %2{is|are} not named again:\n%1!s!"},
    {IDS_JOB_KEPT_IN_TEMPORARY_FOLDER,
     "%2{This file is|These files are} in a temporary folder, which a restart of the computer "
     "may empty: %2{the job is|the jobs are} lost then. %2{Open it|Open each} and save it "
     "elsewhere now:\n%1!s!"},
    {IDS_KEPT_JOBS_NAMED_AGAIN,
     "The program could not note that %2{this job has|these jobs have} been named: neither the "
     "folder %1!s! nor the temporary folder can take a file now (a disk may be full). %2{It "
     "is|They are} named again at the next start."},
    {IDS_JOB_FILE_REPLACED,
     "The file %1!s! is no longer the job's file: another file has taken its place since the "
     "job was opened or saved. Choose a name to save the job under."},
    {IDS_JOB_FILE_GONE,
     "The file %1!s! of the job has been deleted since the job was opened or saved, and it "
     "cannot be written again: %2!s!\nChoose a name to save the job under."},
    {IDS_PICTURES_WAITING_LEAVE,
     "%1!d! %1{picture|pictures} from the hot source %1{waits|wait} to go into the job, which "
     "cannot store %1{it|them}: %2!s!\n%1{It is|They are} lost if the job is closed now. Close it "
     "without %1{it|them}?"},
    {IDS_PICTURES_WAITING_SAVE,
     "%1!d! %1{picture|pictures} from the hot source %1{waits|wait} to go into the job, which "
     "cannot store %1{it|them}: %2!s!\n%1{It is|They are} not in the file saved now, and "
     "%1{goes|go} on waiting. Save without %1{it|them}?"},
    {IDS_JOB_SAVED_WITHOUT_PICTURES,
     "The job is saved in %1!s!, but %2!d! %2{picture|pictures} from the hot source that "
     "waited for it could not go into that file: %3!s!\n%2{It is|They are} in the job and "
     "%2{waits|wait} to go into its file: save the job again once the disk has room."},
    {IDS_JOB_FILE_OVERWRITTEN,
     "Another file has been written over the file %1!s! since the job was opened or saved: it "
     "no longer holds the job, and it stays as it is. Choose a name to save the job under.%2!s!"},
    {IDS_JOB_FILE_PICTURES_LOST,
     "%1{This picture was|These pictures were} only in the job's file: %1{it is|they are} lost "
     "and left out of the job: %2!s!"},
    {IDS_IMAGE_NOT_COPIED, "The image could not be duplicated in the job's file"},
    {IDS_JOB_FILE_PROFILE_LOST,
     "The job's colour profile could not be read into memory when the job was opened: it was "
     "only in the job's file and is lost."},
    {IDS_JOB_FILE_ELEMENTS_LOST,
     "%1{This part|These parts} of the job's file could not be kept in memory when the job was "
     "opened: %1{it was|they were} only in the job's file and %1{is|are} lost: %2!s!"},
    {IDS_JOB_FILE_ORDERS, "the orders"},
    {IDS_JOB_FILE_NOT_COMPACTED,
     "The job is closed. The file %1!s! is no longer the job's file: another file has taken its "
     "place since the job was opened or saved, so it is left as it is and not compacted."},
    {IDS_JOB_FILE_NOT_PUT_BACK,
     "The job is closed and compacted into %1!s!, but another file had taken its place "
     "meanwhile and could not be put back there: it is kept as %2!s!. Error: %3!s!"},
    {IDS_NEW_JOB_FOLDER_REFUSED, "The new job cannot be made in %1!s!: %2!s! Choose another name."},
    {IDS_JOB_CLOSED_NOT_COMPACTED,
     "The job is closed, but its file could not be compacted and stays as it was."},
    {IDS_NEW_JOB_IN_OPEN_JOBS_FILE,
     "The file %1!s! is the file of the open job, so a new job cannot be made in it. Choose "
     "another name."},
};
