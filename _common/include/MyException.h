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
    // none, name), a blank, the site's source name (without folders, should it
    // be a path) and its line in parentheses: "E_FILE_INVALID Job.cpp(120)".
    CMyException(HRESULT code, const char* name, const char* source, int line);
    // A ready message text (from the string table).
    static CMyException CMyExceptionFromText(HRESULT code, const char* text);

    HRESULT GetCode() const { return m_Code; }
    const char* what() const noexcept override { return m_Text.c_str(); }

private:
    CMyException(HRESULT code, std::string text) : m_Code(code), m_Text(std::move(text)) {}

    HRESULT m_Code;
    std::string m_Text;
};

// Every raising site names itself with a fixed source name and line: users
// quote these texts to support and stored error reports hold them, so they
// must not follow this code's own file names and line numbers (no __FILE__ or
// __LINE__ in a text the user sees). Where the job file's documented errors
// give a source and line, the site uses those; elsewhere a name of ours.
#define THROW_MY_EXCEPTION_AT(code, source, line)                                                  \
    throw CMyException((code), #code, (source), (line))

// A failed system call's error (errno), under the name that texts have always
// shown for it, at a named site.
[[noreturn]] void ThrowLastErrorAt(int err, const char* source, int line);

// The part of a source path after its last separator (either slash).
const char* SourceFileName(const char* path);
