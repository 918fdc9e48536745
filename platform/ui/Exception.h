#pragma once
// The UI framework's exception: thrown by framework-level code (profile and
// file helpers), caught first in every command handler's catch chain and
// reported with its own box. Not a std::exception, so that the chain's later
// branches never see it.
#include "platform/types.h"

#include <string>

class CException
{
public:
    CException() = default;
    explicit CException(std::string message) : m_Message(std::move(message)) {}
    virtual ~CException() = default;

    // The message; false when the exception has none.
    virtual bool GetErrorMessage(std::string& message) const;
    // Shows the message in a box of the given type (an exclamation icon when
    // the type names none); without a message, the text of messageId, else
    // the unexpected-error text. Returns the button chosen.
    virtual int ReportError(UINT type = 0, UINT messageId = 0) const;
    // Ends the exception's use; exceptions here are values, so nothing is freed.
    void Delete() {}

private:
    std::string m_Message;
};
