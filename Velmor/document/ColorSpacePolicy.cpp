#include "Velmor/document/ColorSpacePolicy.h"

#include "Velmor/document/DocumentStrings.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/shell/ColorManagementSettings.h"
#include "platform/ui/MessageBox.h"

#include <stdexcept>

bool ApplyDefaultColorSpace(CTheDocument& doc, bool markModified)
{
    const ColorManagementSettings& settings = ColorManagementSettings::Instance();
    if (settings.m_BitmapSpace == kColorSpaceProfile)
        return doc.SetJobColorProfileFileAt(settings.m_BitmapSpaceIccFile, markModified);
    return doc.SetJobColorSpaceAt(settings.m_BitmapSpace, markModified);
}

std::int32_t EnsureJobColorSpace(CTheDocument& doc, bool silent, std::int32_t /*image*/)
{
    if (!silent && !ColorManagementSettings::Instance().m_Enabled)
        return 0;
    bool reading = !silent;
    try {
        if (!silent) {
            if (const std::int32_t code = doc.GetJobColorSpace(); code != 0)
                return code;
            reading = false;
        }
        // A default that cannot be applied (a profile file gone, a code
        // that names no space) leaves the job without a space: a failure.
        if (!ApplyDefaultColorSpace(doc, !silent && !doc.IsReadOnly()))
            throw std::runtime_error("default colour space");
        if (!silent)
            AfxMessageBox(IDS_DEFAULT_COLOR_SPACE_SET, MB_OK | MB_ICONINFORMATION);
    } catch (...) {
        // For this session only: the job's stored space (perhaps a profile
        // that could not be read now) is not written over by a later save.
        doc.SetSessionJobColorSpace(kColorSpaceNone);
        AfxMessageBox(reading ? IDS_CANNOT_READ_COLOR_SPACE : IDS_CANNOT_READ_DEFAULT_COLOR_SPACE,
                      MB_OK | MB_ICONWARNING);
    }
    return doc.GetJobColorProfileState().code;
}
