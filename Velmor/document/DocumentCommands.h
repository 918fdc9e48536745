#pragma once
// The commands of the job document's command map. The document has its own
// (the File commands below); every other subsystem adds its commands, with
// their handlers taking the document, when the program starts
// (RegisterDocumentCommand, called from the subsystems' registration and
// Velmor/app/). Each command has its menu text and when it is enabled.
#include "platform/types.h"

#include <array>
#include <functional>
#include <optional>
#include <vector>

class CTheDocument;

constexpr UINT ID_FILE_NEW = 57600;
constexpr UINT ID_FILE_NEW_FROM = 32820;
constexpr UINT ID_FILE_OPEN = 57601;
constexpr UINT ID_FILE_SAVE = 57603;
constexpr UINT ID_FILE_SAVE_AS = 57604;
constexpr UINT ID_FILE_CLOSE = 57602;
constexpr UINT ID_FILE_CLOSE_COMPACT = 32821;
constexpr UINT ID_ASPECT_RATIOS = 32808;
constexpr UINT ID_FILE_PROPERTIES = 32825;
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

// The document's own commands, in the order of its command map.
inline constexpr std::array<DocumentCommand, 10> kDocumentFileCommands{{
    {ID_FILE_NEW, "&New\tCtrl+N", DocumentUpdateRule::Always},
    {ID_FILE_NEW_FROM, "New from ...\tShift+Ctrl+N", DocumentUpdateRule::Always},
    {ID_FILE_OPEN, "&Open ...\tCtrl+O", DocumentUpdateRule::Always},
    {ID_FILE_SAVE, "&Save\tCtrl+S", DocumentUpdateRule::NeedsJob},
    {ID_FILE_SAVE_AS, "Save &as ...", DocumentUpdateRule::NeedsJob},
    {ID_FILE_CLOSE, "Close", DocumentUpdateRule::NeedsJob},
    {ID_FILE_CLOSE_COMPACT, "Close && Compact", DocumentUpdateRule::NeedsJob},
    {ID_ASPECT_RATIOS, "&Aspect ratio guides ...", DocumentUpdateRule::NeedsJob},
    {ID_FILE_PROPERTIES, "P&roperties ...", DocumentUpdateRule::NeedsJob},
    {ID_NOTES, "No&tes ...", DocumentUpdateRule::NeedsJob},
}};

// Runs a command on the document whose map it is in.
using DocumentCommandHandler = std::function<void(CTheDocument& doc)>;

// Adds a command to the command map of every document made after. A command
// without a handler is named (its menu text) but left to whoever handles
// it, and greyed when nobody does. Registering an id again replaces its
// command and handler in place; a document's own command cannot be replaced.
void RegisterDocumentCommand(const DocumentCommand& command, DocumentCommandHandler handler);
// Takes a registered command out of the map of the documents made after.
void RemoveDocumentCommand(UINT id);
// Every command of the map: the document's own, then the registered ones in
// the order of their first registration.
std::vector<DocumentCommand> GetDocumentCommands();
// The command with id, if the map names it.
std::optional<DocumentCommand> FindDocumentCommand(UINT id);
