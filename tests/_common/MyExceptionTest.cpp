/*
 * Checks how the exception builds its text: the system's message for the code if there is one,
 * otherwise the given name, followed by file and line.
 */
#include "MyException.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(MyException, TextFromSystemMessageOrName)
{
    const HRESULT withText = HResultFromErrno(ENOENT);
    const auto system = SystemMessageText(withText);
    ASSERT_TRUE(system.has_value());
    EXPECT_EQ(CMyException(withText, "hr", "C:\\work\\src\\Velmor\\document\\TheDocument.cpp", 1234)
                  .what(),
              *system + " TheDocument.cpp(1234)");

    // These codes fall back to the name. The path is cut to its last part after a backslash or a
    // slash, and a bare file name stays whole.
    struct Case
    {
        HRESULT code;
        const char* name;
        const char* file;
        int line;
        const char* text;
    } cases[] = {
        {E_FILE_INVALID, "E_FILE_INVALID", "D:\\src\\JobFile.cpp", 88,
         "E_FILE_INVALID JobFile.cpp(88)"},
        {E_CANNOT_SAVE_FILE, "hr", "/home/b/Velmor/document/Save.cpp", 7, "hr Save.cpp(7)"},
        {E_CANNOT_OPEN_FILE, "E_CANNOT_OPEN_FILE", "Plain.cpp", 0,
         "E_CANNOT_OPEN_FILE Plain.cpp(0)"},
    };
    for (const auto& c : cases) {
        CMyException e(c.code, c.name, c.file, c.line);
        EXPECT_STREQ(e.what(), c.text);
        EXPECT_EQ(e.GetCode(), c.code);
    }

    // A ready text is used as it is, with no file or line added.
    auto fromText = CMyException::CMyExceptionFromText(E_FILE_INVALID, "Cannot open file.");
    EXPECT_STREQ(fromText.what(), "Cannot open file.");
    EXPECT_EQ(fromText.GetCode(), E_FILE_INVALID);

    try {
        THROW_MY_EXCEPTION_AT(E_FILE_INVALID, "MyExceptionTest.cpp", 41);
    } catch (const CMyException& e) {
        // Searching backwards from position 0 tests for a prefix, so the line number is left out
        // of the comparison.
        EXPECT_EQ(std::string(e.what()).rfind("E_FILE_INVALID MyExceptionTest.cpp(", 0), 0u);
    }
}
