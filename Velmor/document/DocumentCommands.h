#pragma once
// The commands the job document answers, in the order of its command map: the
// id, the menu text, and when the command is enabled. The handlers are
// members of CTheDocument.
#include "platform/types.h"

#include <array>

constexpr UINT ID_FILE_NEW = 57600;
constexpr UINT ID_FILE_NEW_FROM = 32820;
constexpr UINT ID_FILE_OPEN = 57601;
constexpr UINT ID_FILE_SAVE = 57603;
constexpr UINT ID_FILE_SAVE_AS = 57604;
constexpr UINT ID_FILE_CLOSE = 57602;
constexpr UINT ID_FILE_CLOSE_COMPACT = 32821;
constexpr UINT ID_ASPECT_RATIOS = 32808;
constexpr UINT ID_FILE_PROPERTIES = 32825;
constexpr UINT ID_FILE_PRINT = 32822;
constexpr UINT ID_EXPORT_IMAGES = 33002;
constexpr UINT ID_FILE_PRINT_SETUP = 32823;
constexpr UINT ID_FIELDS = 32812;
constexpr UINT ID_IMPORT_TEXT_FILE = 34002;
constexpr UINT ID_IMPORT_GROUP_NAMES = 33815;
constexpr UINT ID_EXPORT_GROUP_NAMES = 33814;
constexpr UINT ID_NOTES = 32832;

enum class DocumentUpdateRule
{
    Always,   // enabled unconditionally
    NeedsJob, // enabled while a job is open
    None,     // the document has no update handler; whoever handles it decides
};

struct DocumentCommand
{
    UINT id;
    const char* menuText;
    DocumentUpdateRule update;
};

inline constexpr std::array<DocumentCommand, 17> kDocumentCommands{{
    {ID_FILE_NEW, "&New\tCtrl+N", DocumentUpdateRule::Always},
    {ID_FILE_NEW_FROM, "New from ...\tShift+Ctrl+N", DocumentUpdateRule::Always},
    {ID_FILE_OPEN, "&Open ...\tCtrl+O", DocumentUpdateRule::Always},
    {ID_FILE_SAVE, "&Save\tCtrl+S", DocumentUpdateRule::NeedsJob},
    {ID_FILE_SAVE_AS, "Save &as ...", DocumentUpdateRule::NeedsJob},
    {ID_FILE_CLOSE, "Close", DocumentUpdateRule::NeedsJob},
    {ID_FILE_CLOSE_COMPACT, "Close && Compact", DocumentUpdateRule::NeedsJob},
    {ID_ASPECT_RATIOS, "&Aspect ratio guides ...", DocumentUpdateRule::NeedsJob},
    {ID_FILE_PROPERTIES, "P&roperties ...", DocumentUpdateRule::NeedsJob},
    {ID_FILE_PRINT, "&Print\tCtrl+P", DocumentUpdateRule::NeedsJob},
    {ID_EXPORT_IMAGES, "E&xport ...", DocumentUpdateRule::NeedsJob},
    {ID_FILE_PRINT_SETUP, "Print set&up", DocumentUpdateRule::None},
    {ID_FIELDS, "&Fields ...", DocumentUpdateRule::NeedsJob},
    {ID_IMPORT_TEXT_FILE, "&Import text file ...\tCtrl+I", DocumentUpdateRule::NeedsJob},
    {ID_IMPORT_GROUP_NAMES, "&Import row/positions ...", DocumentUpdateRule::NeedsJob},
    {ID_EXPORT_GROUP_NAMES, "&Export ...", DocumentUpdateRule::NeedsJob},
    {ID_NOTES, "No&tes ...", DocumentUpdateRule::NeedsJob},
}};
