#pragma once
// Resource ids of the group modes: the commands of the images, names and
// form pages modes. The edit, delete and chroma-key commands the images mode
// shares are in the shell's resources.
#include "platform/types.h"
#include "platform/ui/StringTable.h"

// Added to the document's command map at start-up.
constexpr UINT ID_IMPORT_GROUP_NAMES = 33815;
constexpr UINT ID_EXPORT_GROUP_NAMES = 33814;

// Images mode: editing, rotation, background and mask.
constexpr UINT ID_EDIT_IMAGE = 33003;
constexpr UINT ID_REFRESH_IMAGES = 35251;
constexpr UINT ID_ROTATE_RIGHT = 35253;
constexpr UINT ID_ROTATE_LEFT = 35252;
constexpr UINT ID_ROTATE_180 = 35254;
constexpr UINT ID_ROTATE_SLIGHTLY_RIGHT = 35305;
constexpr UINT ID_ROTATE_SLIGHTLY_LEFT = 35306;
constexpr UINT ID_BACKGROUND_SET = 35317;
constexpr UINT ID_BACKGROUND_FROM_FIELD = 35320;
constexpr UINT ID_BACKGROUND_ON = 35318;
constexpr UINT ID_BACKGROUND_OFF = 35319;
constexpr UINT ID_MASK_SET = 35315;
constexpr UINT ID_MASK_FROM_FIELD = 35321;
constexpr UINT ID_MASK_ON = 35313;
constexpr UINT ID_MASK_OFF = 35314;
// Images mode: view, tools and import.
constexpr UINT ID_VIEW_FILENAMES = 33011;
constexpr UINT ID_TOOL_NONE = 33004;
constexpr UINT ID_TOOL_CROP_SCALE = 33005;
constexpr UINT ID_TOOL_CHROMA_KEY = 33025;
constexpr UINT ID_IMPORT_FROM_DISK = 33001;
constexpr UINT ID_IMPORT_FROM_HOT_SOURCE = 33020;
constexpr UINT ID_MAKE_PRIMARY_IMAGE = 33902;

// Names mode.
constexpr UINT ID_NAMES_REMOVE_ROW = 33804;
constexpr UINT ID_NAMES_INSERT_POSITION = 33801;
constexpr UINT ID_NAMES_DELETE_POSITION = 33802;
constexpr UINT ID_NAMES_EMPTY_POSITION = 33803;
constexpr UINT ID_NAMES_MOVE_NAME_UP = 33807;
constexpr UINT ID_NAMES_MOVE_NAME_DOWN = 33808;
constexpr UINT ID_NAMES_MOVE_ROW_UP = 33809;
constexpr UINT ID_NAMES_MOVE_ROW_DOWN = 33810;
constexpr UINT ID_NAMES_FILL_ROW = 33813;
constexpr UINT ID_SET_COPIES = 34704;
constexpr UINT ID_NAMES_NEXT_GROUP_IMAGE = 33805;
constexpr UINT ID_NAMES_PREVIOUS_GROUP_IMAGE = 33806;

// Form pages mode.
constexpr UINT ID_SET_GROUP_DESIGN = 33903;

// The images mode's texts.
constexpr UINT IDS_CONFIRM_DELETE_GROUP = 838;
constexpr UINT IDS_IMAGE_CORRECTIONS = 530;
// The tips of a folder's group mark, texts of this program's own.
constexpr UINT IDS_GROUP_MARK_MAKE_TIP = 40760;
constexpr UINT IDS_GROUP_MARK_REMOVE_TIP = 40761;
constexpr UINT IDS_GROUP_MARK_REMOVE_NAMES_TIP = 40762;

inline const StringTableRegistration kGroupImagesModeStrings{
    {IDS_CONFIRM_DELETE_GROUP, "Are you sure you want to delete this group?"},
    {IDS_IMAGE_CORRECTIONS, "Image Corrections"},
    {IDS_GROUP_MARK_MAKE_TIP, "Click to make a group photo page for this folder"},
    {IDS_GROUP_MARK_REMOVE_TIP, "Click to remove this folder's group photo page"},
    {IDS_GROUP_MARK_REMOVE_NAMES_TIP,
     "Click to remove this folder's group photo page and its rows of names (you are asked "
     "first)"},
};

// The names mode's texts; "[name]", "Row %1!d!", "All", "Enlarge to view
// contents." and the busy text are the shared ones of the same numbers.
constexpr UINT ID_NAMES_SELECT_GROUP = 33901;
constexpr UINT IDS_VIA_NAME = 1361;
constexpr UINT IDS_VIA_INITIALS = 1362;
constexpr UINT IDS_UNKNOWN_FIELD = 1363;
constexpr UINT IDS_IMPORT_GROUP_NAMES_TITLE = 642;
// A text of this program's own, numbered beyond the inherited table.
constexpr UINT IDS_IMPORT_GROUP_NAMES_NO_FIELD = 40550;
constexpr UINT IDS_IMPORT_GROUP_NAMES_UNPLACED = 41930;
constexpr UINT IDS_IMPORT_GROUP_NAMES_OTHER_SEPARATOR = 41931;

inline const StringTableRegistration kGroupNamesModeStrings{
    {IDS_VIA_INITIALS, "[initials]"},
    {IDS_UNKNOWN_FIELD, "[unknown]"},
    {IDS_IMPORT_GROUP_NAMES_TITLE, "Text file to import group names"},
    {IDS_IMPORT_GROUP_NAMES_NO_FIELD,
     "No names were placed: no subject field to match on is set up.\nPress Setup in the file "
     "dialog and choose the subject field to match on."},
    {IDS_IMPORT_GROUP_NAMES_OTHER_SEPARATOR,
     "No names were placed from %1!s!: the import is set up for fields parted by %2!s!, but "
     "%5{the line of the file is|most lines of the file are} parted into the %3!d! fields "
     "the set-up reads by %4!s! rather than by it. The file seems to be parted by "
     "%4!s!: press Setup in the file dialog "
     "and choose it."},
    {IDS_IMPORT_GROUP_NAMES_UNPLACED,
     "The row or position of %1!d! %1{line|lines} of %2!s! could not be read (a row is a whole "
     "number from 1 to 99, a position one from 1 to 9999): %1{that line has|those lines have} "
     "placed no name.\n%3!s!"},
};
