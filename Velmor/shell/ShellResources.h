#pragma once
// Resource ids of the application shell: commands, menus and accelerator
// tables, and strings.
#include "platform/types.h"
#include "platform/ui/FoundationStrings.h"
#include "platform/ui/StringTable.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Mode commands; they name the modes (ModeRegistry.h).
constexpr UINT ID_MODE_DETAILS = 33202;
constexpr UINT ID_MODE_IMAGES = 33203;
constexpr UINT ID_MODE_NAMES = 33208;
constexpr UINT ID_MODE_FORM_PAGES = 33209;
constexpr UINT ID_MODE_DESIGNER = 33201;
// The modes in mode order: a mode's number (1 to 5, stored as "LastMode") is
// its place here plus one.
inline constexpr std::array<UINT, 5> kModeCommands{ID_MODE_DETAILS, ID_MODE_IMAGES, ID_MODE_NAMES,
                                                   ID_MODE_FORM_PAGES, ID_MODE_DESIGNER};

// The command of the mode numbered number; 0 for a number that is no mode.
constexpr UINT ModeCommandOfNumber(std::int32_t number)
{
    return number >= 1 && number <= std::int32_t(kModeCommands.size())
               ? kModeCommands[std::size_t(number - 1)]
               : 0;
}

// The number of a mode command; 0 for a command that names no mode.
constexpr std::int32_t ModeNumberOf(UINT command)
{
    for (std::size_t i = 0; i < kModeCommands.size(); ++i)
        if (kModeCommands[i] == command)
            return std::int32_t(i + 1);
    return 0;
}

// The child window id of a mode's frame (the main window gives each its
// own): counted from kFirstModeFrameId in mode order; 0 for a command that
// names no mode.
inline constexpr int kFirstModeFrameId = 1;
constexpr int ModeFrameId(UINT modeCommand)
{
    const std::int32_t number = ModeNumberOf(modeCommand);
    return number ? kFirstModeFrameId + number - 1 : 0;
}

// Frame commands.
constexpr UINT ID_OPTIONS = 32824;
constexpr UINT ID_COLOR_MANAGEMENT = 32826;
constexpr UINT ID_WORKSPACES = 35255;
constexpr UINT ID_APP_ABOUT = 57664;
constexpr UINT ID_HELP_QUICK_START = 34702;
constexpr UINT ID_HELP_MANUAL = 34703;
constexpr UINT ID_APP_EXIT = 57665;
constexpr UINT ID_SEND_TO_LAB_FIRST = 32828;
constexpr UINT ID_SEND_TO_LAB_LAST = 32830;
// The recent-file list's items on the File menu.
constexpr UINT ID_FILE_MRU_FILE1 = 57616;
constexpr UINT ID_FILE_MRU_LAST = 57631;

// The framework's edit commands, which several modes handle.
constexpr UINT ID_EDIT_CLEAR = 57632;
constexpr UINT ID_EDIT_COPY = 57634;
constexpr UINT ID_EDIT_CUT = 57635;
constexpr UINT ID_EDIT_PASTE = 57637;
constexpr UINT ID_EDIT_SELECT_ALL = 57642;
constexpr UINT ID_EDIT_UNDO = 57643;
constexpr UINT ID_EDIT_REDO = 57644;
// Delete and the folder commands, offered by the details and images modes.
constexpr UINT ID_DELETE = 32811;
constexpr UINT ID_RENAME = 32815;
constexpr UINT ID_FOLDER_NEW = 33501;
// The chroma-key menu's commands, which the images mode handles: the views,
// the operations, spill replacement, the sample modes and zoom.
constexpr UINT ID_CHROMA_VIEW_UNKEYED = 35322;
constexpr UINT ID_CHROMA_VIEW_MATTE = 35323;
constexpr UINT ID_CHROMA_VIEW_KEYED = 35324;
constexpr UINT ID_CHROMA_VIEW_ON_BACKGROUND = 35325;
constexpr UINT ID_CHROMA_AUTO_COMPUTE = 35326;
constexpr UINT ID_CHROMA_SELECT_BACKGROUND = 35327;
constexpr UINT ID_CHROMA_CLEAN_BACKGROUND = 35328;
constexpr UINT ID_CHROMA_CLEAN_FOREGROUND = 35329;
constexpr UINT ID_CHROMA_SPILL_SPONGE = 35330;
constexpr UINT ID_CHROMA_MATTE_SPONGE = 35331;
constexpr UINT ID_CHROMA_FINE_TUNE = 35334;
constexpr UINT ID_CHROMA_SPILL_MINUS = 35337;
constexpr UINT ID_CHROMA_SPILL_PLUS = 35338;
constexpr UINT ID_CHROMA_MATTE_MINUS = 35339;
constexpr UINT ID_CHROMA_MATTE_PLUS = 35340;
constexpr UINT ID_CHROMA_DETAIL_MINUS = 35341;
constexpr UINT ID_CHROMA_DETAIL_PLUS = 35342;
constexpr UINT ID_CHROMA_SPILL_SOLID_COLOR = 35350;
constexpr UINT ID_CHROMA_SPILL_PICK_COLOR = 35351;
constexpr UINT ID_CHROMA_SPILL_LAST_COLOR = 35352;
constexpr UINT ID_CHROMA_SPILL_COMPLEMENT = 35353;
constexpr UINT ID_CHROMA_SPILL_DEFOCUS = 35354;
constexpr UINT ID_CHROMA_SAMPLE_CLICK = 35346;
constexpr UINT ID_CHROMA_SAMPLE_CONTINUOUS = 35347;
constexpr UINT ID_CHROMA_SAMPLE_MARQUEE = 35348;
constexpr UINT ID_CHROMA_ZOOM_IN = 35355;
constexpr UINT ID_CHROMA_ZOOM_OUT = 35356;
constexpr UINT ID_CHROMA_ZOOM_RESET = 35357;
constexpr UINT ID_CHROMA_PAN_LEFT = 35358;
constexpr UINT ID_CHROMA_PAN_RIGHT = 35359;
constexpr UINT ID_CHROMA_PAN_UP = 35360;
constexpr UINT ID_CHROMA_PAN_DOWN = 35361;
// The chroma-key tool bar's own operations and the algorithm commands.
constexpr UINT ID_CHROMA_MAKE_TRANSPARENT = 35332;
constexpr UINT ID_CHROMA_RESTORE_DETAIL = 35333;
constexpr UINT ID_CHROMA_SPILL_REPLACE = 35335;
constexpr UINT ID_CHROMA_PROTECT_AREA = 35336;
constexpr UINT ID_CHROMA_GARBAGE_AREA = 35363;
constexpr UINT ID_CHROMA_ALGORITHM_SHELLS = 35343;
constexpr UINT ID_CHROMA_ALGORITHM_SHELLS_FAST = 35344;
constexpr UINT ID_CHROMA_ALGORITHM_DIFFERENCE = 35345;
// The tool bar's Chroma Key menu: the current image's key to other images.
constexpr UINT ID_CHROMA_APPLY_NEXT = 35362;
constexpr UINT ID_CHROMA_APPLY_REST = 35280;
constexpr UINT ID_CHROMA_APPLY_ALL = 35281;
constexpr UINT ID_CHROMA_APPLY_NEW = 35282;
// The tool bar's Chroma Key menu button and its reset button.
constexpr UINT IDC_CHROMA_APPLY_MENU = 3618;
constexpr UINT IDC_CHROMA_RESET = 3619;

// Menus and accelerator tables: the modes' own, then the pieces the main
// frame appends.
// The main window's resources share their id, and so their text, with the
// product's name.
constexpr UINT IDR_MAINFRAME = IDS_APPLICATION_NAME; // 101
constexpr UINT IDR_MODE_DETAILS = 510;
constexpr UINT IDR_MODE_IMAGES = 511;
constexpr UINT IDR_MODE_NAMES = 596;
constexpr UINT IDR_MODE_FORM_PAGES = 601;
constexpr UINT IDR_MODE_DESIGNER = 512;
constexpr UINT IDR_CHROMA_KEY = 776;
constexpr UINT IDR_MODE_MENU = 501;
constexpr UINT IDR_HELP_MENU = 502;

// The product bitmap of the splash and About window.
constexpr UINT IDB_SPLASH = 120;

// Strings.
constexpr UINT IDS_SCREEN_TOO_SMALL = 1281;
constexpr UINT IDS_OLE_INIT_FAILED = 512;
constexpr UINT IDS_MANUAL_MISSING = 1792;
// A help file no program of the desktop could be started to show.
constexpr UINT IDS_NO_VIEWER = 1793;
constexpr UINT IDS_RESTART_TO_TAKE_EFFECT = 1283;
constexpr UINT IDS_OPTIONS_CAPTION = 1394;
constexpr UINT IDS_PROPERTIES_CAPTION = 1395;
constexpr UINT IDS_PATHS_IMAGE_FILES = 1396;
constexpr UINT IDS_PATHS_TEMPLATE_FILES = 1397;
constexpr UINT IDS_PATHS_IMAGE_HINT = 1398;
constexpr UINT IDS_PATHS_GRAPHIC_FILES = 1403;
constexpr UINT IDS_EDITOR_TITLE = 849;
constexpr UINT IDS_EDITOR_FILTER = 578;
constexpr UINT IDS_IMPORT_ASPECT_RATIOS_TITLE = 850;
constexpr UINT IDS_IMPORT_DETAIL_FIELDS_TITLE = 852;
constexpr UINT IDS_WORKSPACE_DUPLICATE_CODE = 1648;
constexpr UINT IDS_WORKSPACE_BLANK_CODE = 1650;
constexpr UINT IDS_WORKSPACE_MISSING = 1811;
constexpr UINT IDS_WORKSPACE_DAMAGED = 1649;
// The index line's token menu: items 1 to 9.
constexpr UINT IDS_INDEX_TOKEN_FIRST = 865;
// A folder a run writes into could not be made (the PDF output, the images
// export).
constexpr UINT IDS_CANNOT_CREATE_FOLDER = 594;
// What a start says about the settings file (SettingsProblemsNotice).
constexpr UINT IDS_SETTINGS_NOT_WRITABLE = 40570;
constexpr UINT IDS_SETTINGS_DAMAGED = 40571;
constexpr UINT IDS_SETTINGS_DAMAGED_NOT_KEPT = 40572;
constexpr UINT IDS_SETTINGS_NOT_READ = 40573;
// The application's title: the foundation's text.
constexpr UINT IDS_APP_TITLE = AFX_IDS_APP_TITLE; // 57344

inline const StringTableRegistration kShellStrings{
    {IDS_SCREEN_TOO_SMALL,
     "Screen area must be at least 800x600 pixels for this application to run. You can adjust "
     "this under display properties in Control Panel."},
    {IDS_OLE_INIT_FAILED,
     "OLE initialization failed. Make sure that the OLE libraries are the correct version."},
    {IDS_RESTART_TO_TAKE_EFFECT, "You must restart the application for this to take effect."},
    {IDS_OPTIONS_CAPTION, "Options"},
    {IDS_PROPERTIES_CAPTION, "File Properties"},
    {IDS_PATHS_IMAGE_FILES, "Image Files"},
    {IDS_PATHS_TEMPLATE_FILES, "Template Files"},
    {IDS_PATHS_IMAGE_HINT, "Use @+ to substitute Vey job (.hvj) file name"},
    {IDS_PATHS_GRAPHIC_FILES, "Graphic Files"},
    {IDS_EDITOR_TITLE, "Image Editing Application"},
    {IDS_EDITOR_FILTER, "Application Files"},
    {IDS_IMPORT_ASPECT_RATIOS_TITLE, "Import aspect ratios from"},
    {IDS_IMPORT_DETAIL_FIELDS_TITLE, "Import detail fields from"},
    {IDS_WORKSPACE_DUPLICATE_CODE, "Duplicate codes not allowed."},
    {IDS_WORKSPACE_BLANK_CODE, "Blank code not allowed."},
    {IDS_WORKSPACE_MISSING, "Job file uses a missing workspace with code %1!s!. Default workspace "
                            "has been set for now."},
    {IDS_WORKSPACE_DAMAGED,
     "The settings of the workspace with code %1!s! are damaged: it has been "
     "left out."},
    {IDS_INDEX_TOKEN_FIRST + 0, "&Path+Filename"},
    {IDS_INDEX_TOKEN_FIRST + 1, "&Filename"},
    {IDS_INDEX_TOKEN_FIRST + 2, "&Date"},
    {IDS_INDEX_TOKEN_FIRST + 3, "&Time"},
    {IDS_INDEX_TOKEN_FIRST + 4, "Image &number"},
    {IDS_INDEX_TOKEN_FIRST + 5, "Image ta&g"},
    {IDS_INDEX_TOKEN_FIRST + 6, "Image &corrections"},
    {IDS_INDEX_TOKEN_FIRST + 7, "Pac&k"},
    {IDS_INDEX_TOKEN_FIRST + 8, "&Queue"},
    {IDS_MANUAL_MISSING, "Cannot find the user manual file. Please download it from our web site "
                         "and copy it to:\n\n%1!s!"},
    {IDS_NO_VIEWER, "No program to show this file could be started. Open it with a program of "
                    "your choice:\n\n%1!s!"},
    {IDS_CANNOT_CREATE_FOLDER, "Unable to create directory %1!s!"},
    {IDS_SETTINGS_NOT_WRITABLE,
     "The settings cannot be saved (%1!s!). Options, window places and recent files that "
     "change while the program runs will not be kept."},
    {IDS_SETTINGS_DAMAGED,
     "The settings file %1!s! is damaged; the settings that could be read are used. The file "
     "as it was is kept as %2!s!.\n\n%3!s!"},
    {IDS_SETTINGS_DAMAGED_NOT_KEPT,
     "The settings file %1!s! is damaged; the settings that could be read are used. No copy of "
     "it could be kept, so it is not written over: options, window places and recent files "
     "that change while the program runs may not be kept.\n\n%2!s!"},
    {IDS_SETTINGS_NOT_READ,
     "The settings file %1!s! cannot be read (%2!s!). The program starts with its default "
     "settings, and options, window places and recent files that change while it runs will not "
     "be kept."},
};

// Clipboard formats: lists of image ids, of subject ids, and of group ids
// (the last is not used).
inline constexpr const char* kClipboardImageIds = "application/x-hk-vlx-imageids";
inline constexpr const char* kClipboardItemIds = "application/x-hk-vlx-itemids";
inline constexpr const char* kClipboardGroupIds = "application/x-hk-vlx-groupids";
