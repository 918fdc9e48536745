/*
 * Decodes the platform's box flags into buttons and a default button, and puts each box as a
 * question to AskModal. The shorter forms add a caption or a text from the string table and end in
 * MessageBox.
 */
#include "platform/ui/MessageBox.h"

#include "platform/ui/FoundationStrings.h"
#include "platform/ui/ModalQuestion.h"

std::vector<int> MessageBoxButtons(UINT flags)
{
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE:
        return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default:
        return {IDOK};
    }
}

int MessageBoxDefaultButton(UINT flags)
{
    const auto buttons = MessageBoxButtons(flags);
    // MB_YESNO with MB_DEFBUTTON2 is 0x104, which gives index 1, IDNO. MB_DEFBUTTON3 gives index
    // 2, past the two buttons, so IDYES is taken.
    const std::size_t index = (flags & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

int MessageBox(const std::string& text, const std::string& caption, UINT flags)
{
    return ui::AskModal(ui::MessageBoxQuestion{text, caption, flags}).button;
}

int AfxMessageBox(const std::string& text, UINT flags)
{
    return MessageBox(text, LoadString(AFX_IDS_APP_TITLE), flags);
}

int AfxMessageBox(UINT textId, UINT flags)
{
    return AfxMessageBox(LoadString(textId), flags);
}
