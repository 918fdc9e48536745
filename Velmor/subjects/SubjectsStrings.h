/*
 * Gives the texts of the details mode numeric ids and registers both through two tables, built
 * during static initialisation. The two functions turn the code of a field type or a special kind
 * into an id by adding to the first id of a block, so the ids of those blocks must stay
 * consecutive and in the order of the codes.
 */
#pragma once
// String-table texts of the subjects, folders and detail fields: the names of
// the field types and of the special kinds, by their resource numbers.
#include "platform/ui/StringTable.h"

#include <cstdint>

// Type codes 0 to 6 are offsets from this id: DetailFieldTypeStringId gives 1043, the date, for
// code 3. An id put in between, or two swapped, would show the wrong type name without an error.
constexpr UINT IDS_FIELDTYPE_TEXT = 1040;
constexpr UINT IDS_FIELDTYPE_INTEGER = 1041;
constexpr UINT IDS_FIELDTYPE_REAL = 1042;
constexpr UINT IDS_FIELDTYPE_DATE = 1043;
constexpr UINT IDS_FIELDTYPE_CURRENCY = 1044;
constexpr UINT IDS_FIELDTYPE_YESNO = 1045;
constexpr UINT IDS_FIELDTYPE_GRAPHIC = 1046;

// Kinds 1 to 7 map onto 1056 to 1062 in this order, by way of DetailSpecialKindStringId.
constexpr UINT IDS_SPECIAL_WHOLENAME = 1056;
constexpr UINT IDS_SPECIAL_FIRSTNAME = 1057;
constexpr UINT IDS_SPECIAL_LASTNAME = 1058;
constexpr UINT IDS_SPECIAL_MIDDLENAME = 1059;
constexpr UINT IDS_SPECIAL_BIRTHDATE = 1060;
constexpr UINT IDS_SPECIAL_UNIQUE = 1061;
constexpr UINT IDS_SPECIAL_ORDER = 1062;
// Stands outside the block, which is why kind 0 has its own branch in that function.
constexpr UINT IDS_SPECIAL_NONE = 1360;

// An id without an entry compiles all the same, but gets no text from this table.
inline const StringTableRegistration kSubjectsStrings{
    {IDS_FIELDTYPE_TEXT, "text"},
    {IDS_FIELDTYPE_INTEGER, "integer no."},
    {IDS_FIELDTYPE_REAL, "real no."},
    {IDS_FIELDTYPE_DATE, "date"},
    {IDS_FIELDTYPE_CURRENCY, "currency"},
    {IDS_FIELDTYPE_YESNO, "yes/no"},
    {IDS_FIELDTYPE_GRAPHIC, "graphic"},
    {IDS_SPECIAL_WHOLENAME, "whole name"},
    {IDS_SPECIAL_FIRSTNAME, "first name"},
    {IDS_SPECIAL_LASTNAME, "last name"},
    {IDS_SPECIAL_MIDDLENAME, "middle name"},
    {IDS_SPECIAL_BIRTHDATE, "birthdate"},
    {IDS_SPECIAL_UNIQUE, "unique field"},
    {IDS_SPECIAL_ORDER, "order field"},
    {IDS_SPECIAL_NONE, "[none]"},
};

// The details mode's texts.
constexpr UINT IDS_CONTROL_BAR = 529;
constexpr UINT IDS_CONFIRM_DELETE_FOLDER = 837;
constexpr UINT IDS_CONFIRM_DELETE_SUBJECTS = 840;
// Takes the number of chosen subjects as argument 1, which picks the singular or the plural; the
// delete question does the same.
constexpr UINT IDS_CONFIRM_REMOVE_FROM_FOLDER = 841;
constexpr UINT IDS_DETAILS_SUBJECTS_TAB = 1029;
constexpr UINT IDS_TREE_ALL = 1376;
constexpr UINT IDS_TREE_UNALLOCATED = 1377;
constexpr UINT IDS_TREE_FOLDERS = 1380;
constexpr UINT IDS_HEADING_FIELD = 1384;
constexpr UINT IDS_HEADING_VALUE = 1385;
// Argument 1 is the stored value and argument 2 the one just typed; swapping them would turn the
// question round.
constexpr UINT IDS_DOUBLE_ENTRY_REPLACE = 1840;
constexpr UINT IDS_DONT_SEARCH = 1399;
// A paste whose Folder field names a folder the person is not in.
constexpr UINT IDS_PASTED_PERSON_NOT_FILED = 40590;
// Takes the number of people first and the places second, where the text for one person takes just
// the places.
constexpr UINT IDS_PASTED_PEOPLE_NOT_FILED = 40591;
// Stands in the list of places for a person without a home folder.
constexpr UINT IDS_PASTED_IN_NO_FOLDER = 40592;

// The text imports' lists of lines and names of separators.
constexpr UINT IDS_IMPORT_NUMBERED_LINE = 41910;
constexpr UINT IDS_IMPORT_MORE_LINES = 41911;
constexpr UINT IDS_SEPARATOR_COMMA = 41912;
constexpr UINT IDS_SEPARATOR_SEMICOLON = 41913;
constexpr UINT IDS_SEPARATOR_TAB = 41914;
constexpr UINT IDS_IMPORT_LINES_OTHER_SEPARATOR = 41915;

// The detail fields dialog and the field commands' dialogs.
constexpr UINT IDS_DETAIL_FIELDS = 1024;
constexpr UINT IDS_FILE_FIELDS = 1026;
constexpr UINT IDS_FOLDER_FIELDS = 1027;
constexpr UINT IDS_SUBJECT_FIELDS = 1028;
constexpr UINT IDS_DUPLICATE_FIELD_NAMES = 1047;
constexpr UINT IDS_DUPLICATE_SPECIAL_FIELDS = 1063;
constexpr UINT IDS_FIELD_UNDEFINED = 1365;
constexpr UINT IDS_POPULATE_NO_UNIQUE_VALUE = 1367;
// The dialog framework's texts for integer edits.
constexpr UINT IDS_PARSE_INT = 61712;
constexpr UINT IDS_PARSE_INT_RANGE = 61715;

// The forms with !s! take a text and those with !d! a number; the braces choose between two
// wordings by the number. Arguments are matched by position, so a reworded text must keep each
// argument's number and type.
inline const StringTableRegistration kDetailsModeStrings{
    {IDS_CONTROL_BAR, "Control Bar"},
    {IDS_CONFIRM_DELETE_FOLDER, "Are you sure you want to delete this folder?"},
    {IDS_CONFIRM_DELETE_SUBJECTS,
     "Are you sure you want to delete %1{this subject|these subjects}?"},
    {IDS_CONFIRM_REMOVE_FROM_FOLDER,
     "Are you sure you want to remove %1{this subject|these subjects} from the folder?"},
    {IDS_DETAILS_SUBJECTS_TAB, "Subjects"},
    {IDS_TREE_ALL, "All"},
    {IDS_TREE_UNALLOCATED, "Unallocated"},
    {IDS_TREE_FOLDERS, "Folders"},
    {IDS_HEADING_FIELD, "Field"},
    {IDS_HEADING_VALUE, "Value"},
    {IDS_DOUBLE_ENTRY_REPLACE, "Previous value was '%1!s!'. Replace with '%2!s!'?"},
    {IDS_DONT_SEARCH, "don't search"},
    {IDS_PASTED_PERSON_NOT_FILED,
     "A pasted person's Folder names a folder that the person is not in. A paste does not file "
     "people in folders: the person stays in %1!s!. To file the person, drag the row onto the "
     "folder in the folder tree, or import the class list with Details > Import text file ..."},
    {IDS_PASTED_PEOPLE_NOT_FILED,
     "%1!d! pasted people have a Folder that names a folder they are not in. A paste does not "
     "file people in folders: they stay in %2!s!. To file them, drag their rows onto the folder "
     "in the folder tree, or import the class list with Details > Import text file ..."},
    {IDS_PASTED_IN_NO_FOLDER, "no folder"},
    {IDS_IMPORT_NUMBERED_LINE, "Line %1!d!: %2!s!"},
    {IDS_IMPORT_MORE_LINES, "... and %1!d! more %1{line|lines}."},
    {IDS_SEPARATOR_COMMA, "a comma (,)"},
    {IDS_SEPARATOR_SEMICOLON, "a semicolon (;)"},
    {IDS_SEPARATOR_TAB, "a TAB"},
    {IDS_IMPORT_LINES_OTHER_SEPARATOR,
     "%1!d! %1{line|lines} of %2!s! %1{is|are} parted by another separator than %3!s!, which the "
     "import is set up for, and %1{was|were} skipped:\n%4!s!"},
    {IDS_DETAIL_FIELDS, "Detail Fields"},
    {IDS_FILE_FIELDS, "File Fields"},
    {IDS_FOLDER_FIELDS, "Folder Fields"},
    {IDS_SUBJECT_FIELDS, "Subject Fields"},
    {IDS_DUPLICATE_FIELD_NAMES, "Duplicate field names are not allowed"},
    {IDS_DUPLICATE_SPECIAL_FIELDS, "Duplicate special fields are not allowed"},
    {IDS_FIELD_UNDEFINED, "[undefined]"},
    {IDS_POPULATE_NO_UNIQUE_VALUE,
     "No unused value could be found for every subject. Choose a longer length or more "
     "characters."},
    {IDS_PARSE_INT, "Please enter an integer."},
    {IDS_PARSE_INT_RANGE, "Please enter an integer between %1 and %2."},
};

// The string ids of a field type's and of a special kind's display name; 0
// for a code that has none.
constexpr UINT DetailFieldTypeStringId(std::int32_t type)
{
    // The range test keeps a code such as 7 from giving 1047, which is the text about duplicate
    // field names.
    return type >= 0 && type <= 6 ? IDS_FIELDTYPE_TEXT + UINT(type) : 0;
}
constexpr UINT DetailSpecialKindStringId(std::int32_t kind)
{
    if (kind == 0)
        return IDS_SPECIAL_NONE;
    // Kinds count from 1, hence the subtraction: kind 5, the birthdate, gives 1056 + 4 = 1060.
    return kind >= 1 && kind <= 7 ? IDS_SPECIAL_WHOLENAME + UINT(kind - 1) : 0;
}
