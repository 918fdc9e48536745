#pragma once
// String-table texts of the file dialogs that several subsystems open.
#include "platform/ui/StringTable.h"

#include <string>

constexpr UINT IDS_OPEN_FILE = 562;
constexpr UINT IDS_ALL_FILES = 576;
constexpr UINT IDS_GRAPHIC_FILES = 579;
constexpr UINT IDS_BITMAP_FILES = 580;
constexpr UINT IDS_VECTOR_FILES = 581;

inline const StringTableRegistration kFileDialogStrings{
    {IDS_OPEN_FILE, "Open file"},         {IDS_ALL_FILES, "All Files"},
    {IDS_GRAPHIC_FILES, "Graphic Files"}, {IDS_BITMAP_FILES, "Bitmap Files"},
    {IDS_VECTOR_FILES, "Vector Files"},
};

// The filter of the dialogs that choose a graphic file: graphics, bitmaps,
// vector files, then all files.
inline std::string GraphicFileFilter()
{
    return LoadString(IDS_GRAPHIC_FILES) +
           " (*.bmp;*.png;*.jpg;*.tif;*.wmf;*.emf)|*.bmp;*.png;*.jpg;*.tif;*.wmf;*.emf|" +
           LoadString(IDS_BITMAP_FILES) + " (*.bmp;*.png;*.jpg;*.tif)|*.bmp;*.png;*.jpg;*.tif|" +
           LoadString(IDS_VECTOR_FILES) + " (*.wmf;*.emf)|*.wmf;*.emf|" +
           LoadString(IDS_ALL_FILES) + " (*.*)|*.*||";
}
