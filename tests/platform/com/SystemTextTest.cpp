/*
 * Checks the message text found for an HRESULT: fixed texts for standard codes, none for the
 * program's own, and the C library's text for codes made from errno. A sweep over two code ranges
 * ties SystemMessageText to HResultName, so a code in them that has a name must also have a text.
 */
#include "platform/types.h"

#include <cerrno>

#include <gtest/gtest.h>

TEST(SystemText, StandardCodesHaveTextsProgramCodesNone)
{
    const std::pair<HRESULT, const char*> texts[] = {
        {E_FAIL, "Unspecified error"},
        {E_INVALIDARG, "The parameter is incorrect."},
        {E_UNEXPECTED, "Catastrophic failure"},
        {E_ACCESSDENIED, "Access is denied."},
        {DISP_E_TYPEMISMATCH, "Type mismatch."},
        {STG_E_FILENOTFOUND, "The file could not be found."},
        {REGDB_E_CLASSNOTREG, "Class not registered"},
    };
    for (const auto& [hr, text] : texts)
        EXPECT_EQ(SystemMessageText(hr).value_or("(none)"), text) << HResultName(hr);

    // Every named standard code has a text; none of the program's own.
    for (auto [first, last] : {std::pair(0x80020001u, 0x80020012u), {0x80030001u, 0x80030202u}}) {
        for (std::uint32_t v = first; v <= last; ++v) {
            const HRESULT hr = MakeHResult(v);
            // Numbers in the range that have no name pass. Only a named code without a text fails,
            // so the name streamed on failure is not null.
            EXPECT_TRUE(!HResultName(hr) || SystemMessageText(hr)) << HResultName(hr);
        }
    }
    for (HRESULT own :
         {E_CANNOT_CREATE_FILE, E_CANNOT_OPEN_FILE, E_CANNOT_SAVE_FILE, E_FILE_INVALID,
          E_CANNOT_CREATE_BITMAP, E_CANNOT_FIND_IMAGE_FILE, E_CANNOT_OPEN_IMAGE_FILE})
        EXPECT_FALSE(SystemMessageText(own)) << std::hex << own;
    EXPECT_FALSE(SystemMessageText(MakeHResult(0x80080203)));
    EXPECT_FALSE(SystemMessageText(MakeHResult(0x80041234)));
}

TEST(SystemText, ErrnoCodesTakeTheCLibraryText)
{
    EXPECT_EQ(HResultFromErrno(ENOENT), MakeHResult(0x80070002));
    // The C library's text comes without a full stop, and one is added.
    EXPECT_EQ(SystemMessageText(HResultFromErrno(ENOENT)), "No such file or directory.");
    // Zero means no error in errno, yet the result is still a failure code.
    EXPECT_EQ(HResultFromErrno(0), E_FAIL);
    // errno values whose numbers are standard codes keep their own text.
    for (int err : {ESRCH, EIO, ENXIO, ENOEXEC, EFAULT, EACCES, EUSERS}) {
        // On Linux EUSERS is 87, the low part of E_INVALIDARG, whose text is a different one. As
        // SystemMessageText sees only the HRESULT, HResultFromErrno has to give such an errno a
        // value other than the standard code.
        const HRESULT hr = HResultFromErrno(err);
        EXPECT_EQ(SystemMessageText(hr), std::string(strerrordesc_np(err)) + ".") << err;
    }
    // Win32 error 3 has the same number as ESRCH on Linux, but made through HRESULT_FROM_WIN32 it
    // keeps the system's text.
    EXPECT_EQ(SystemMessageText(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)),
              "The path cannot be found.");
    EXPECT_EQ(SystemMessageText(HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS)),
              "No more data is available.");
    EXPECT_FALSE(SystemMessageText(MakeHResult(0x80070900))); // no such errno
    // Colour management's codes have the system's texts.
    EXPECT_EQ(SystemMessageText(MakeHResult(0x800708FD)),
              "The specified color profile is invalid.");
    EXPECT_EQ(SystemMessageText(MakeHResult(0x80070902)),
              "The specified color profile was not found.");
    EXPECT_EQ(SystemMessageText(MakeHResult(0x80070903)), "The specified color space is invalid.");
}
