/*
 * Keeps a printer's name, settings and colour profile together, moves them to and from the profile
 * store, and asks the printer system for what is not held. The name is the key of each printer
 * system query, so it has to be set first, by construction or by Load. Settings taken from the
 * dialog or the queue's defaults are stamped with that name before they replace the held ones.
 */
#include "PrinterChoice.h"

#include "PrinterSystem.h"
#include "platform/icm/ColorServices.h"
#include "platform/registry/Profile.h"
#include "platform/ui/MessageBox.h"

#include <vector>

namespace {

std::string Entry(const char* prefix, const char* name)
{
    return std::string(prefix ? prefix : "") + name;
}

} // namespace

void CPrinterChoice::Load(const char* section, const char* prefix)
{
    // Settings of the previous printer must not survive beside the new name when no "DevMode"
    // value is stored.
    m_DevMode.reset();
    m_Name = GetProfileString(section, Entry(prefix, "Name").c_str(), "");
    std::vector<BYTE> bytes;
    if (GetProfileBinary(section, Entry(prefix, "DevMode").c_str(), bytes) && !bytes.empty())
        m_DevMode = PrinterSettings::FromBytes(bytes.data(), bytes.size());
    m_Profile = GetProfileString(section, Entry(prefix, "ICMProfile").c_str(), "");
}

bool CPrinterChoice::Save(const char* section, const char* prefix) const
{
    bool ok = WriteProfileString(section, Entry(prefix, "Name").c_str(), m_Name.c_str());
    const std::vector<std::uint8_t> bytes =
        m_DevMode ? m_DevMode->ToBytes() : std::vector<std::uint8_t>();
    // The write stands left of && so that it runs even after an earlier one failed.
    ok = WriteProfileBinary(section, Entry(prefix, "DevMode").c_str(), bytes.data(),
                            UINT(bytes.size())) &&
         ok;
    ok = WriteProfileString(section, Entry(prefix, "ICMProfile").c_str(),
                            m_Profile.empty() ? nullptr : m_Profile.c_str()) &&
         ok;
    return ok;
}

int CPrinterChoice::ShowProperties()
{
    // The dialog edits a copy, so any result but IDOK leaves the held settings untouched.
    PrinterSettings settings;
    if (m_DevMode)
        settings = *m_DevMode;
    else if (auto defaults = PrinterSystem().DefaultSettings(m_Name))
        settings = *defaults;
    else
        return IDCANCEL;
    const int result = PrinterSystem().DocumentProperties(m_Name, settings);
    if (result == IDOK) {
        settings.m_DeviceName = m_Name;
        m_DevMode = settings;
    }
    return result;
}

bool CPrinterChoice::UpdateDevMode()
{
    auto defaults = PrinterSystem().DefaultSettings(m_Name);
    if (!defaults)
        return false;
    defaults->m_DeviceName = m_Name;
    m_DevMode = *defaults;
    return true;
}

bool CPrinterChoice::IsImageFileDriver() const
{
    const auto driver = PrinterSystem().DriverName(m_Name);
    return driver && driver->find("(Z)") != std::string::npos;
}

std::string CPrinterChoice::GetIcmProfile() const
{
    return m_Profile.empty() ? GetDeviceIcmProfile() : m_Profile;
}

std::string CPrinterChoice::GetDeviceIcmProfile() const
{
    // Without held settings the query gets default-constructed ones, not the queue's defaults.
    std::string profile =
        PrinterSystem().DeviceIcmProfile(m_Name, m_DevMode ? *m_DevMode : PrinterSettings());
    if (!profile.empty())
        MakeColorProfilePathRelative(profile);
    return profile;
}
