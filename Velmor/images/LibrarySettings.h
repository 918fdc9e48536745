#pragma once
// The settings of the picture libraries, one profile section each
// ("Backgrounds", "Masks", "Graphics"), read at start-up and written back at
// exit. "Path" is the folder the library's file dialog opens in; the
// graphics' "Reference" and "KeepPath" are the defaults of the graphic file
// dialog (keep a file reference at all; keep the full path or the bare name).
// The backgrounds' and masks' "Reference" and "KeepPath" are carried only;
// "FromField" is the image field last chosen to set them from.
#include <string>

struct LibrarySettings
{
    std::string path;
    bool reference = true;
    bool keepPath = true;
    std::string fromField; // backgrounds and masks only
};

LibrarySettings& GetBackgroundsSettings();
LibrarySettings& GetMasksSettings();
LibrarySettings& GetGraphicsSettings();

void LoadBackgroundsSettings();
void LoadMasksSettings();
void LoadGraphicsSettings();
void SaveBackgroundsSettings();
void SaveMasksSettings();
void SaveGraphicsSettings();

// The folder of a chosen file as the dialogs remember it: the path up to and
// including its last separator.
std::string FolderOfChosenFile(const std::string& path);
