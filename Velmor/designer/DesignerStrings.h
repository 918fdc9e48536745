/*
 * Pairs the designer's message ids with their English texts and hands them to the string table in
 * one registration object. Several texts carry numbered inserts, so code that formats one must
 * pass its arguments in the order the numbers demand.
 */
#pragma once
// String-table texts of the template designer.
#include "Velmor/shell/FileDialogStrings.h"
#include "Velmor/shell/ShellResources.h" // the options caption

constexpr UINT IDS_SAVE_FILE = 563;
constexpr UINT IDS_TEMPLATE_FILES = 771;
constexpr UINT IDS_SAVE_TEMPLATE_DESIGN = 1072;
constexpr UINT IDS_PAGE_SIDE_NOT_POSITIVE = 1073;
constexpr UINT IDS_OBJECT_SIDE_NOT_POSITIVE = 1074;
constexpr UINT IDS_UNIT_ABSTRACT = 1414;
// Texts of this program's own, numbered beyond the inherited table.
constexpr UINT IDS_OBJECT_OFFSET_NOT_NUMBER = 40981;
// This text and the two opening and reading messages below take the design file's name as insert
// 1.
constexpr UINT IDS_DESIGN_FILE_NOT_OWN = 40995;
constexpr UINT IDS_DESIGN_FILE_NOT_READ_WHOLE = 40996;
constexpr UINT IDS_DESIGN_SAVE_ELSEWHERE = 40997;
constexpr UINT IDS_DESIGN_CHOOSE_OTHER_NAME = 40998;
constexpr UINT IDS_DESIGN_OPENED_IN_PART = 40999;
constexpr UINT IDS_DESIGN_PAGES_LEFT_OUT = 41000;

// Every id above has its entry here, and a new id needs one too. Being inline, the object exists
// once in the program however many sources include the header. In the last text insert 1 is the
// file just saved, 2 the file the pages were in and 3 the list of pages; insert 4 picks the
// singular or plural wording in both places, so noun and verb agree.
inline const StringTableRegistration kDesignerStrings{
    {IDS_SAVE_FILE, "Save file"},
    {IDS_TEMPLATE_FILES, "Template files"},
    {IDS_SAVE_TEMPLATE_DESIGN, "Template design has not been saved. Save?"},
    {IDS_PAGE_SIDE_NOT_POSITIVE, "The page's width and height must be numbers greater than zero."},
    {IDS_OBJECT_SIDE_NOT_POSITIVE,
     "The object's width and height must be numbers greater than zero."},
    {IDS_UNIT_ABSTRACT, "abstract"},
    {IDS_OBJECT_OFFSET_NOT_NUMBER, "The object's offsets must be numbers."},
    {IDS_DESIGN_FILE_NOT_OWN,
     "The file %1!s! no longer holds this design: another program has written over it, put "
     "another file in its place or removed it since the design was opened or saved here. The "
     "design is not written into it, nor read from it."},
    {IDS_DESIGN_FILE_NOT_READ_WHOLE,
     "The file %1!s! could not be read whole when the design was opened (%2!s! could not be "
     "read), so the design is not written over it: what was not read would be lost."},
    {IDS_DESIGN_SAVE_ELSEWHERE, "Save the design under another name?"},
    {IDS_DESIGN_CHOOSE_OTHER_NAME, "Choose another name to save the design under."},
    {IDS_DESIGN_OPENED_IN_PART,
     "The design file %1!s! could not be read whole: %2!s!\nNot read: %3!s!. The design opens "
     "with the rest, and Save does not write over the file: use Save as to keep the design in "
     "another file."},
    {IDS_DESIGN_PAGES_LEFT_OUT,
     "The design was saved as %1!s! without %4{this page|these pages}, which %4{was|were} only "
     "in the file %2!s! and could not be read from it: %3!s!"},
};
