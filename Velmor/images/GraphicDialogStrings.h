#pragma once
// String-table texts of the graphic file dialog's filter.
#include "platform/ui/StringTable.h"

constexpr UINT IDS_GRAPHIC_FILES = 579;
constexpr UINT IDS_VECTOR_FILES = 581;

inline const StringTableRegistration kGraphicDialogStrings{
    {IDS_GRAPHIC_FILES, "Graphic Files"},
    {IDS_VECTOR_FILES, "Vector Files"},
};
