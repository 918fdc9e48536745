#pragma once
// Resource ids of the subjects' details mode: its own commands. The edit,
// delete and folder commands it shares are in the shell's resources.
#include "platform/types.h"

#include <cstdint>

// Added to the document's command map at start-up.
constexpr UINT ID_FIELDS = 32812;
constexpr UINT ID_IMPORT_TEXT_FILE = 34002;

constexpr UINT ID_SET_HOME_FOLDER = 34003;
constexpr UINT ID_DUPLICATE = 34008;
constexpr UINT ID_POPULATE_FIELD = 35304;
constexpr UINT ID_CHANGE_FIELD_CASE = 35316;

// Commands of the details mode that no menu of the mode names: they arrive
// from other windows and tool bars, and from the panes' context menus.
constexpr UINT ID_EXPORT_SUBJECTS = 34004;
constexpr UINT ID_DELETE_ALSO_IMAGES = 34007;
constexpr UINT ID_DUPLICATE_ALSO_IMAGES = 34009;
constexpr UINT ID_DOUBLE_ENTRY = 35286;
constexpr UINT ID_RETOUCH = 35249;

// The context menus (a right click) of the subjects page's grid and of the
// other-details grid.
constexpr UINT IDR_SUBJECTS_PAGE_CONTEXT = 5100;
constexpr UINT IDR_OTHER_DETAILS_CONTEXT = 5101;

// Controls of the details mode's panes.
constexpr std::int32_t IDC_DETAILS_OTHER_GRID = 2710;
constexpr std::int32_t IDC_DETAILS_FOLDER_TREE = 3016;
constexpr std::int32_t IDC_DETAILS_TAB = 3018;
constexpr std::int32_t IDC_DETAILS_SUBJECTS_GRID = 3019;
constexpr std::int32_t IDC_DETAILS_PAGE_AREA = 3020;
