#pragma once
// String-table texts of the template designer.
#include "Velmor/shell/FileDialogStrings.h"

constexpr UINT IDS_SAVE_FILE = 563;
constexpr UINT IDS_TEMPLATE_FILES = 771;

inline const StringTableRegistration kDesignerStrings{
    {IDS_SAVE_FILE, "Save file"},
    {IDS_TEMPLATE_FILES, "Template files"},
};
