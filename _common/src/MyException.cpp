#include "MyException.h"

CMyException::CMyException(HRESULT code, const char* name, const char* file, int line)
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
    m_Text += SourceFileName(file);
    m_Text += '(' + std::to_string(line) + ')';
}

CMyException CMyException::CMyExceptionFromText(HRESULT code, const char* text)
{
    return CMyException(code, std::string(text ? text : ""));
}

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
