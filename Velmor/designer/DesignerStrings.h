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

inline const StringTableRegistration kDesignerStrings{
    {IDS_SAVE_FILE, "Save file"},
    {IDS_TEMPLATE_FILES, "Template files"},
    {IDS_SAVE_TEMPLATE_DESIGN, "Template design has not been saved. Save?"},
    {IDS_PAGE_SIDE_NOT_POSITIVE, "The page's width and height must be numbers greater than zero."},
    {IDS_OBJECT_SIDE_NOT_POSITIVE,
     "The object's width and height must be numbers greater than zero."},
    {IDS_UNIT_ABSTRACT, "abstract"},
    {IDS_OBJECT_OFFSET_NOT_NUMBER, "The object's offsets must be numbers."},
};
