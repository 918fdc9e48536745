#pragma once
// The chosen printer: its queue's name, its settings (our own record, none
// for the queue's defaults) and the colour profile chosen for it. The print
// options keep one in "Print\Printer"; each page context takes a copy per run;
// the print set-up keeps one per listed printer.
#include "PrinterSettings.h"

#include <optional>
#include <string>

class CPrinterChoice
{
public:
    CPrinterChoice() = default;
    explicit CPrinterChoice(std::string name) : m_Name(std::move(name)) {}

    const std::string& GetName() const { return m_Name; }
    // The settings, or null for none.
    const PrinterSettings* GetDevMode() const { return m_DevMode ? &*m_DevMode : nullptr; }
    PrinterSettings* GetDevMode() { return m_DevMode ? &*m_DevMode : nullptr; }
    // The size of the settings' stored form; 0 without settings.
    std::size_t GetDevModeSize() const { return m_DevMode ? m_DevMode->ToBytes().size() : 0; }
    void SetDevMode(const PrinterSettings& settings) { m_DevMode = settings; }
    void FreeDevMode() { m_DevMode.reset(); }

    // "Name", "DevMode" and "ICMProfile" after the prefix in the section. A
    // "DevMode" value that is empty, or not a whole record of ours (damaged,
    // or written by another program), loads as no settings.
    void Load(const char* section, const char* prefix);
    // Writes the name and the settings (no bytes without settings); an empty
    // profile deletes its value. False when the settings file could not be
    // written.
    bool Save(const char* section, const char* prefix) const;

    // The driver's settings dialog over the current settings; IDOK replaces
    // them. IDCANCEL when cancelled or when the printer cannot be opened.
    int ShowProperties();
    // The printer's own settings without a dialog; true when they were had.
    bool UpdateDevMode();

    // Whether the printer's driver writes image files: its driver text (not
    // the printer's name) holds "(Z)". False for an unknown printer.
    bool IsImageFileDriver() const;

    // The chosen profile, else the one the system assigns to the printer
    // (relative to the colour folder when it lies there).
    std::string GetIcmProfile() const;
    std::string GetDeviceIcmProfile() const;
    // The profile chosen for the printer, empty for its own.
    const std::string& GetChosenIcmProfile() const { return m_Profile; }
    void ClearIcmProfile() { m_Profile.clear(); }
    void SetIcmProfile(const std::string& profile) { m_Profile = profile; }

    bool operator==(const CPrinterChoice&) const = default;

private:
    std::string m_Name;
    std::optional<PrinterSettings> m_DevMode;
    std::string m_Profile;
};
