#pragma once
// The program's own exception and the reporters that every command handler's
// catch chain calls to show one error box.
#include "platform/com/Unknown.h"
#include "platform/types.h"

#include <exception>
#include <string>

class CMyException : public std::exception
{
public:
    // The text is the system's message for code (or, where the system has
    // none, name), a blank, the source file's name without its folders and
    // the line in parentheses: "E_FILE_INVALID Job.cpp(120)".
    CMyException(HRESULT code, const char* name, const char* file, int line);
    // A ready message text (from the string table).
    static CMyException CMyExceptionFromText(HRESULT code, const char* text);

    HRESULT GetCode() const { return m_Code; }
    const char* what() const noexcept override { return m_Text.c_str(); }

private:
    CMyException(HRESULT code, std::string text) : m_Code(code), m_Text(std::move(text)) {}

    HRESULT m_Code;
    std::string m_Text;
};

// Throws CMyException naming the code as written at the site and the site.
#define THROW_MY_EXCEPTION(code) throw CMyException((code), #code, __FILE__, __LINE__)

// The part of a source path after its last separator (either slash).
const char* SourceFileName(const char* path);
