#pragma once
// Ids and texts of the images view's arrangement tool bar and of the Image
// Corrections bar of images mode.
#include "Velmor/images/ImagesResources.h"
#include "platform/types.h"
#include "platform/ui/StringTable.h"

// The images view's own tool bar.
constexpr UINT ID_CELL_ONE = 33012;
constexpr UINT ID_CELL_GRID = 33013;
constexpr UINT ID_CELL_COUNT = 33014;
constexpr UINT ID_CELL_LOCK = 33015;

// The corrections bar: its buttons, the focus commands of the "Ad&just" menu
// and the apply commands of its two drop menus.
constexpr UINT IDC_RESET_COLOR = 1601;
constexpr UINT IDC_RESET_CROP = 1602;
constexpr UINT IDC_CROP_APPLY_MENU = 1628;
constexpr UINT IDC_COLOR_APPLY_MENU = 1629;

constexpr UINT ID_FOCUS_SIZE = 32800;
constexpr UINT ID_FOCUS_X_OFFSET = 32801;
constexpr UINT ID_FOCUS_Y_OFFSET = 32802;
constexpr UINT ID_FOCUS_INTENSITY = 32803;
constexpr UINT ID_FOCUS_CONTRAST = 32804;
constexpr UINT ID_FOCUS_RED_CYAN = 32805;
constexpr UINT ID_FOCUS_BLUE_YELLOW = 32806;
constexpr UINT ID_FOCUS_GREEN_MAGENTA = 32807;
constexpr UINT ID_FOCUS_SATURATION = 32816;

constexpr UINT ID_CROP_APPLY_TO_ALL = 35273;
constexpr UINT ID_CROP_APPLY_TO_NEW = 35274;
constexpr UINT ID_COLOR_APPLY_TO_ALL = 35277;
constexpr UINT ID_COLOR_APPLY_TO_NEW = 35278;

constexpr UINT IDS_CONFIRM_RESET_CROP = 33017;
constexpr UINT IDS_CONFIRM_RESET_COLOR = 33018;

inline const StringTableRegistration kImageCorrectStrings{
    {IDS_CONFIRM_RESET_CROP,
     "Are you sure you want to reset the crop/scale for the selected images?"},
    {IDS_CONFIRM_RESET_COLOR,
     "Are you sure you want to reset the color corrections for the selected images?"},
};
