/*
 * Turns a caught exception into a message box; the text comes through a virtual call, so a derived
 * class can change the report by overriding GetErrorMessage alone.
 */
#include "platform/ui/Exception.h"

#include "platform/ui/FoundationStrings.h"
#include "platform/ui/MessageBox.h"

bool CException::GetErrorMessage(std::string& message) const
{
    message = m_Message;
    return !message.empty();
}

int CException::ReportError(UINT type, UINT messageId) const
{
    std::string text;
    // An override may return true with an empty text, so both are tested.
    if (!GetErrorMessage(text) || text.empty()) {
        text = messageId ? LoadString(messageId) : std::string();
        if (text.empty())
            text = LoadString(IDS_UNEXPECTED_ERROR);
    }
    if ((type & MB_ICONMASK) == 0)
        type |= MB_ICONEXCLAMATION;
    return AfxMessageBox(text, type);
}
