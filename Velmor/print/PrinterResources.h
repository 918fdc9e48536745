/*
 * Numbers the printing texts and the controls of the print set-up dialog, and registers the
 * English texts under their ids. A text and its id meet only in kPrinterStrings, so a new IDS_
 * constant also needs an entry there before it can be looked up.
 */
#pragma once
// Ids and string-table texts of the printer: opening it, the print set-up
// dialog and its controls.
#include "platform/ui/StringTable.h"

constexpr UINT IDS_CANNOT_OPEN_PRINTER = 609;
constexpr UINT IDS_PRINT_TO_FILE = 610;
constexpr UINT IDS_PDF_FILES = 613;
constexpr UINT IDS_CM_NOT_ENABLED = 1603;
constexpr UINT IDS_CM_NEEDS_PROFILE = 1604;

// The print set-up dialog.
constexpr UINT IDD_PRINT_SETUP = 180;
// The control ids follow no run: neighbours in the dialog can lie far apart, as 2401 and 2439 do.
// Code has to name each one and cannot count on from the first.
constexpr UINT IDC_SETUP_DEST_SCRIPT = 2402;
constexpr UINT IDC_SETUP_DEST_PRINTER = 2401;
constexpr UINT IDC_SETUP_DEST_BITMAP = 2439;
constexpr UINT IDC_SETUP_DEST_PDF = 2456;
constexpr UINT IDC_SETUP_NAME = 2403;
constexpr UINT IDC_SETUP_PROPERTIES = 2404;
constexpr UINT IDC_SETUP_PROFILE = 3312;
constexpr UINT IDC_SETUP_PROFILE_BROWSE = 3282;
constexpr UINT IDC_SETUP_TO_FILE = 2408;
constexpr UINT IDC_SETUP_INDIVIDUAL = 2409;
constexpr UINT IDC_SETUP_SEPARATE = 2438;
constexpr UINT IDC_SETUP_SIZE_DEFAULT = 3206;
constexpr UINT IDC_SETUP_SIZE_PICK = 2406;
constexpr UINT IDC_SETUP_SIZE_CUT = 3203;
constexpr UINT IDC_SETUP_CUSTOM_ONLY = 2407;
constexpr UINT IDC_SETUP_ALIGN = 2410;
constexpr UINT IDC_SETUP_COPIES_AS_FILES = 3473;
constexpr UINT IDC_SETUP_PREFIX = 2414;
constexpr UINT IDC_SETUP_EXT = 2415;
constexpr UINT IDC_SETUP_NUMBERING = 3205;
constexpr UINT IDC_SETUP_NAMING_LABEL = 2413;
constexpr UINT IDC_SETUP_CUTTER = 3753;
constexpr UINT IDC_SETUP_CUTTER_SETUP = 3754;
constexpr UINT IDC_SETUP_MIRROR = 2457;
constexpr UINT IDC_SETUP_CUT_MARKS = 3204;
// The index-line switch and the button of its set-up dialog.
constexpr UINT IDC_SETUP_INDEX_LINE = 2411;
constexpr UINT IDC_SETUP_INDEX_LINE_SETUP = 2412;
constexpr UINT IDC_SETUP_BITMAP_SETUP = 2440;

// Being inline, this is one object for the whole program, however many sources include the header.
// A plain const here would give each of them its own copy, and the same texts would be registered
// again each time.
inline const StringTableRegistration kPrinterStrings{
    {IDS_CANNOT_OPEN_PRINTER, "Cannot open printer"},
    {IDS_PRINT_TO_FILE, "Print to file"},
    {IDS_PDF_FILES, "PDF Files"},
    {IDS_CM_NOT_ENABLED, "Color Management is not enabled"},
    {IDS_CM_NEEDS_PROFILE,
     "Color management is currently enabled, which requires that a color profile be selected."},
};
