#pragma once
// The message for a picture file the user chose that the engine cannot read
// (a mask, a background or a graphic value taken from a file).
#include "Velmor/images/DiskImportStrings.h"
#include "platform/ui/FormatMessage.h"
#include "platform/ui/MessageBox.h"

#include <string>

inline void ReportUnreadablePicture(const std::string& path)
{
    AfxMessageBox(FormatString(IDS_IMPORT_UNREADABLE_FILE, {path}), MB_OK | MB_ICONEXCLAMATION);
}
