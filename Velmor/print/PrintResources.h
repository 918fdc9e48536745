#pragma once
// Ids and string-table texts of printing: the print dialogs and their
// controls, and the messages of a print run.
#include "platform/ui/StringTable.h"

// Commands of the document's command map (PrintCommands.h).
constexpr UINT ID_FILE_PRINT = 32822;
constexpr UINT ID_FILE_PRINT_SETUP = 32823;

constexpr UINT IDS_PRINT_JOB_FILE = 611;
constexpr UINT IDS_PRINT_PATH_TITLE = 612;
constexpr UINT IDS_BITMAP_FILE = 614;
constexpr UINT IDS_PRINT_ERROR = 615;
constexpr UINT IDS_NOTHING_TO_PRINT = 616;
constexpr UINT IDS_PDF_FILE = 617;

// The group print dialog.
constexpr UINT IDD_PRINT_GROUP = 620;
constexpr UINT IDC_PRINT_DESTINATION = 2403;
constexpr UINT IDC_PRINT_SETUP = 2421;
constexpr UINT IDC_PRINT_PATH = 2422;
constexpr UINT IDC_PRINT_BROWSE = 2423;
constexpr UINT IDC_PRINT_NEXT_NUMBER = 2424;
constexpr UINT IDC_PRINT_USE_DRAFTS = 2449;
constexpr UINT IDC_PRINT_BATCH = 2453;
constexpr UINT IDC_PRINT_GROUPS = 3142;
constexpr UINT IDC_PRINT_COPIES_ONE = 3144;
constexpr UINT IDC_PRINT_COPIES_INDICATED = 3145;
constexpr UINT IDC_PRINT_EXTRA_LABEL = 3146;
constexpr UINT IDC_PRINT_EXTRA_COPIES_LABEL = 3147;
constexpr UINT IDC_PRINT_EXTRA = 3148;
constexpr UINT IDC_PRINT_SELECT_ALL = 3199;
constexpr UINT IDC_PRINT_SELECT_NONE = 3200;

// The printing progress dialog.
constexpr UINT IDD_PRINTING = 178;
constexpr UINT IDC_PRINTING_DESTINATION = 2429;
constexpr UINT IDC_PRINTING_FILE = 2430;
constexpr UINT IDC_PRINTING_PROGRESS = 2431;
constexpr UINT IDC_PRINTING_ABORT = 2432;
constexpr UINT IDC_PRINTING_PAGE = 2433;
constexpr UINT IDC_PRINTING_PREVIEW = 2434;

inline const StringTableRegistration kPrintStrings{
    {IDS_PRINT_JOB_FILE, "Harrowick Print Job file"},
    {IDS_PRINT_PATH_TITLE, "Path to print file to"},
    {IDS_BITMAP_FILE, "Bitmap file"},
    {IDS_PRINT_ERROR, "Print Error"},
    {IDS_NOTHING_TO_PRINT, "Nothing to print"},
    {IDS_PDF_FILE, "PDF file"},
};
