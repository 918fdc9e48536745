#pragma once
// Loading every module's settings once at start-up and saving them once at
// exit, in one fixed order, and the small profile operations that modules
// share: the general section's name, sub-section names, sharpen values, and
// the repaint-and-flush calls after colour settings change.
//
// A module that does not exist yet has a named step that reads and writes
// nothing, so that saving never writes defaults over what it stored.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct SharpenValues;

// Calls every loader in order. Runs before the document and every window.
void LoadAllSettings();
// Calls every saver in order, after the document has been deleted. Does
// nothing when LoadAllSettings has not run: the modules hold only their
// built-in defaults then, which must not replace the stored settings.
void SaveAllSettings();
// Whether LoadAllSettings has run in this process.
bool AreAllSettingsLoaded();

// The names of the steps of both orders ("LoadWindowState",
// "CAppOptions::Load", ..., "ReleaseGlobalLuts").
std::vector<std::string> LoadAllSettingsSteps();
std::vector<std::string> SaveAllSettingsSteps();

// Called with each step's name just before the step runs; an empty function
// (the default) observes nothing. For tests.
void SetSettingsStepObserver(std::function<void(std::string_view step)> observer);
// Forgets that LoadAllSettings has run. For tests.
void ResetAllSettingsLoaded();

// "Settings": the section of the general options.
inline constexpr const char* kSettingsSection = "Settings";
const char* GetSettingsSection();
// first, a backslash, second.
std::string MakeProfileSubsection(const std::string& first, const std::string& second);

// The sharpen values of a module, kept in the section "Sharpen\<name>".
void LoadSharpenSettings(const std::string& name, SharpenValues& values);
void SaveSharpenSettings(const std::string& name, const SharpenValues& values);

// After the print set-up is accepted: repaints the main window and releases
// the colour-management cache.
void RepaintAndFlushPrinterProfiles();
// After the colour-management settings are accepted: repaints the main window
// and flushes the colour-management cache.
void RepaintAndFlushColorCache();
