/*
 * Asks for a folder in a modal question and returns the initial one when the user cancels or the
 * answer is empty.
 */
#include "ShellFunctions.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

std::string BrowseForFolder(const void* /*owner*/, std::string_view initial, std::string_view title)
{
    const ui::ModalAnswer answer =
        ui::AskModal(ui::FolderQuestion{std::string(title), std::string(initial)});
    if (answer.button != IDOK || answer.texts.empty() || answer.texts.front().empty())
        return std::string(initial);
    return answer.texts.front();
}
