#pragma once
// Control ids of the shell's dialogs; each control's object name is its id,
// so that tests find them.
#include "platform/types.h"

// Options, General page.
constexpr int IDC_OPT_IMPERIAL = 1301;
constexpr int IDC_OPT_METRIC = 1302;
constexpr int IDC_OPT_EDITOR = 1303;
constexpr int IDC_OPT_EDITOR_BROWSE = 1305;
constexpr int IDC_OPT_VIEW_HEIGHT = 1306;
constexpr int IDC_OPT_VIEW_WIDTH = 1307;
constexpr int IDC_OPT_RESIZE = 1312;
constexpr int IDC_OPT_RESAMPLE = 1313;
// Options, Default page.
constexpr int IDC_OPT_EDIT_ASPECT_RATIOS = 1308;
constexpr int IDC_OPT_IMPORT_ASPECT_RATIOS = 1309;
constexpr int IDC_OPT_EDIT_DETAIL_FIELDS = 3060;
constexpr int IDC_OPT_IMPORT_DETAIL_FIELDS = 3061;
// Options, Paths page and its list children.
constexpr int IDC_OPT_PATHS_TABS = 3068;
constexpr int IDC_OPT_PATHS_GRID = 3070;
constexpr int IDC_OPT_PATHS_UP = 3071;
constexpr int IDC_OPT_PATHS_DOWN = 3072;
constexpr int IDC_OPT_PATHS_NEW = 3073;
constexpr int IDC_OPT_PATHS_REMOVE = 3074;
constexpr int IDC_OPT_PATHS_HINT = 3084;
constexpr int IDC_OPT_PATHS_BROWSE = 3173;
// Options, Group Rows page.
constexpr int IDC_OPT_ROWS_GRID = 3377;
constexpr int IDC_OPT_ROWS_UP = 3378;
constexpr int IDC_OPT_ROWS_DOWN = 3379;
constexpr int IDC_OPT_ROWS_NEW = 3380;
constexpr int IDC_OPT_ROWS_REMOVE = 3381;
// Options, Image Correct page.
constexpr int IDC_OPT_DIRECTION_KEYS = 3661;
constexpr int IDC_OPT_USE_KEYPAD = 3662;
constexpr int IDC_OPT_SPINS = 3686;
constexpr int IDC_OPT_USE_DEVICE = 3708;
constexpr int IDC_OPT_USE_CHROMA_KEY = 3729;
// The combo boxes of the keys 0 to 9, then "/", "*", "-", "+", ".".
inline constexpr int kKeyComboIds[15] = {3665, 3666, 3667, 3668, 3669, 3670, 3671, 3672,
                                         3673, 3674, 3663, 3664, 3675, 3676, 3677};

// Notes.
constexpr int IDC_NOTES_EDIT = 3649;
// File properties, "Bitmap sizes" page.
constexpr int IDC_PROP_KEEP_SIZE = 1403;
constexpr int IDC_PROP_ADJUST_SIZE = 1404;
constexpr int IDC_PROP_LIMIT = 1405;
constexpr int IDC_PROP_PREVIEW = 1406;
constexpr int IDC_PROP_SET_DEFAULT = 1407;

// Template paths.
constexpr int IDC_TPATHS_GRID = 3528;
constexpr int IDC_TPATHS_NEW = 3529;
constexpr int IDC_TPATHS_REMOVE = 3530;
constexpr int IDC_TPATHS_BROWSE = 3531;
constexpr int IDC_TPATHS_UP = 3532;
constexpr int IDC_TPATHS_DOWN = 3533;

// Workspaces and Select Workspace.
constexpr int IDC_WS_ENABLE = 3516;
constexpr int IDC_WS_GRID = 3517;
constexpr int IDC_WS_UP = 3518;
constexpr int IDC_WS_DOWN = 3519;
constexpr int IDC_WS_NEW = 3520;
constexpr int IDC_WS_REMOVE = 3521;
constexpr int IDC_WS_DEFAULT_RATIOS = 3522;
constexpr int IDC_WS_SET_RATIOS = 3523;
constexpr int IDC_WS_DEFAULT_FIELDS = 3524;
constexpr int IDC_WS_SET_FIELDS = 3525;
constexpr int IDC_WS_DEFAULT_TEMPLATES = 3526;
constexpr int IDC_WS_SET_TEMPLATES = 3527;
constexpr int IDC_WS_SELECT_CODE = 3534;
constexpr int IDC_WS_NO_WORKSPACE = 3264;

// Index line.
constexpr int IDC_INDEX_TOKENS = 2601;
constexpr int IDC_INDEX_GAP = 2602;
constexpr int IDC_INDEX_HEIGHT = 2603;
constexpr int IDC_INDEX_POSITION = 2604;
constexpr int IDC_INDEX_ALIGN = 2605;
constexpr int IDC_INDEX_TEXT = 2606;
