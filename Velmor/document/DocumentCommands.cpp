/*
 * Keeps a process-wide list of registered commands and joins it with the document's fixed ones to
 * fill a document's command map. BuildCommandMap() works on a snapshot: it copies the handlers and
 * update rules present at that moment, so registering or removing a command later does not reach a
 * map already built. Listing and lookup both go through GetDocumentCommands(), which puts the
 * fixed commands first.
 */
#include "Velmor/document/DocumentCommands.h"

#include "Velmor/document/TheDocument.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace {

struct RegisteredCommand
{
    DocumentCommand command;
    DocumentCommandHandler handler;
};

std::vector<RegisteredCommand>& Registered()
{
    // Built on the first call, so a registration made during static initialisation already finds a
    // live list.
    static std::vector<RegisteredCommand> commands;
    return commands;
}

bool IsFileCommand(UINT id)
{
    return std::any_of(kDocumentFileCommands.begin(), kDocumentFileCommands.end(),
                       [id](const DocumentCommand& own) { return own.id == id; });
}

} // namespace

void RegisterDocumentCommand(const DocumentCommand& command, DocumentCommandHandler handler)
{
    // Checked before the list is touched, so a refused id, such as 57603 for Save, changes
    // nothing.
    if (IsFileCommand(command.id))
        throw std::invalid_argument("the document's own command cannot be replaced");
    std::vector<RegisteredCommand>& commands = Registered();
    const auto found =
        std::find_if(commands.begin(), commands.end(), [&](const RegisteredCommand& registered) {
            return registered.command.id == command.id;
        });
    // Assigning in place keeps the position: with ids 1, 2, 3 registered, registering 2 again
    // leaves that order.
    if (found != commands.end())
        *found = {command, std::move(handler)};
    else
        commands.push_back({command, std::move(handler)});
}

void RemoveDocumentCommand(UINT id)
{
    std::vector<RegisteredCommand>& commands = Registered();
    // An id that is not registered, a fixed command's included, matches nothing and leaves the
    // list as it was.
    commands.erase(std::remove_if(commands.begin(), commands.end(),
                                  [id](const RegisteredCommand& registered) {
                                      return registered.command.id == id;
                                  }),
                   commands.end());
}

std::vector<DocumentCommand> GetDocumentCommands()
{
    std::vector<DocumentCommand> all(kDocumentFileCommands.begin(), kDocumentFileCommands.end());
    for (const RegisteredCommand& registered : Registered())
        all.push_back(registered.command);
    return all;
}

std::optional<DocumentCommand> FindDocumentCommand(UINT id)
{
    // Returned by copy, since the vector being searched is a temporary that ends with the loop.
    for (const DocumentCommand& command : GetDocumentCommands())
        if (command.id == id)
            return command;
    return std::nullopt;
}

void CTheDocument::BuildCommandMap()
{
    // The handlers of the document's own commands that exist; a command
    // without one is left to whoever handles it, and greyed when nobody does.
    std::map<UINT, std::function<void()>> handlers{
        {ID_FILE_NEW, [this] { OnFileNew(); }},
        {ID_FILE_NEW_FROM, [this] { OnFileNewFrom(); }},
        {ID_FILE_OPEN, [this] { OnFileOpen(); }},
        {ID_FILE_SAVE, [this] { OnFileSave(); }},
        {ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); }},
        {ID_FILE_CLOSE, [this] { OnFileClose(); }},
        {ID_FILE_CLOSE_COMPACT, [this] { OnFileCloseCompact(); }},
        {ID_ASPECT_RATIOS, [this] { EditAspectRatios(); }},
        {ID_FILE_PROPERTIES, [this] { OnProperties(); }},
        {ID_NOTES, [this] { OnNotes(); }},
    };
    // Each handler is captured by value: a reference into the list could dangle once a later
    // registration or removal moves its entries.
    for (const RegisteredCommand& registered : Registered())
        if (registered.handler)
            handlers[registered.command.id] = [this, handler = registered.handler] {
                handler(*this);
            };
    for (const DocumentCommand& command : GetDocumentCommands()) {
        // A command without a handler gets no update rule either, whatever its entry says.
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
