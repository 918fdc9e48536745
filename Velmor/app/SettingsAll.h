#pragma once
// Loading every module's settings once at start-up and saving them once at
// exit, in one fixed order. It reaches every subsystem, so it lives above
// them all; the profile helpers the modules share are in
// Velmor/shell/SettingsHelpers.h.
//
// A module that does not exist yet has a named step that reads and writes
// nothing, so that saving never writes defaults over what it stored.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
