#include "Velmor/document/DocumentCommands.h"

#include "Velmor/document/TheDocument.h"

#include <functional>
#include <map>

void CTheDocument::BuildCommandMap()
{
    // The handlers that exist; a command of the table without one is left to
    // whoever handles it, and greyed when nobody does.
    const std::map<UINT, std::function<void()>> handlers{
        {ID_FILE_NEW, [this] { OnFileNew(); }},
        {ID_FILE_NEW_FROM, [this] { OnFileNewFrom(); }},
        {ID_FILE_OPEN, [this] { OnFileOpen(); }},
        {ID_FILE_SAVE, [this] { OnFileSave(); }},
        {ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); }},
        {ID_FILE_CLOSE, [this] { OnFileClose(); }},
        {ID_FILE_CLOSE_COMPACT, [this] { OnFileCloseCompact(); }},
        {ID_IMPORT_TEXT_FILE, [this] { OnImportTextFile(); }},
        {ID_EXPORT_GROUP_NAMES, [this] { OnExportGroupNames(); }},
        {ID_FILE_PRINT, [this] { OnPrint(); }},
        {ID_FILE_PRINT_SETUP, [this] { OnPrintSetup(); }},
    };
    for (const DocumentCommand& command : kDocumentCommands) {
        const auto handler = handlers.find(command.id);
        if (handler == handlers.end())
            continue;
        OnCommand(command.id, handler->second);
        switch (command.update) {
        case DocumentUpdateRule::Always:
            OnUpdateCommand(command.id, [](ui::CCmdUI& ui) { ui.Enable(true); });
            break;
        case DocumentUpdateRule::NeedsJob:
            OnUpdateCommand(command.id, [this](ui::CCmdUI& ui) { ui.Enable(IsOpen()); });
            break;
        case DocumentUpdateRule::None:
            break;
        }
    }
}
