/*
 * Builds exception texts from the system's message for a code, or the given name when there is
 * none, followed by the throwing file and line.
 */
#include "MyException.h"

CMyException::CMyException(HRESULT code, const char* name, const char* source, int line)
    : m_Code(code)
{
    if (auto text = SystemMessageText(code)) {
        m_Text = std::move(*text);
        if (!m_Text.empty() && m_Text.back() == '\n')
            m_Text.pop_back();
    } else {
        m_Text = name ? name : "";
    }
    m_Text += ' ';
    m_Text += SourceFileName(source);
    m_Text += '(' + std::to_string(line) + ')';
}

CMyException CMyException::CMyExceptionFromText(HRESULT code, const char* text)
{
    return CMyException(code, std::string(text ? text : ""));
}

void ThrowLastErrorAt(int err, const char* source, int line)
{
    throw CMyException(HResultFromErrno(err), "HRESULT_FROM_WIN32(GetLastError())", source, line);
}

// Points into the given path, so the result lives only as long as that text.
const char* SourceFileName(const char* path)
{
    if (!path)
        return "";
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    return name;
}
