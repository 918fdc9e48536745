/*
 * Turns the two image-file failure codes into a modal question with Abort, Retry and Ignore and
 * returns the button pressed; other codes return nullopt before a box is shown.
 */
#include "Velmor/render/ImageFileQuestion.h"

#include "Velmor/render/PageStrings.h"
#include "platform/ui/FormatMessage.h"
#include "platform/ui/MessageBox.h"

std::optional<int> AskAboutImageFile(const CMyException& failure, const std::string& path)
{
    UINT text = 0;
    if (failure.GetCode() == E_CANNOT_FIND_IMAGE_FILE)
        text = IDS_CANNOT_FIND_BITMAP_FILE;
    else if (failure.GetCode() == E_CANNOT_OPEN_IMAGE_FILE)
        text = IDS_CANNOT_OPEN_BITMAP_FILE;
    else
        return std::nullopt;
    return AfxMessageBox(FormatString(text, {path}), MB_ICONWARNING | MB_ABORTRETRYIGNORE);
}
