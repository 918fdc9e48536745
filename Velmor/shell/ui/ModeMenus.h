#pragma once
// The pieces every mode's menu and accelerator table share: the job's File
// menu and the keys of the File commands and of the five modes.
#include "platform/ui/MenuResource.h"

#include <initializer_list>

// The File menu of the job modes: the document's File commands, the print
// commands, "Send to &lab ..." (only in the modes that have it: the frame
// removes it again), the program settings, the recent files and "E&xit".
ui::MenuItem JobFileMenu(bool withSendToLab);

// Gives each command item of items and its pop-ups that has no text the menu
// text of the document command with its id, and drops the items whose command
// nobody registered. The modes' menus are made before the subsystems register
// their commands (JobFileMenu), so their texts are looked up again when a menu
// is shown.
void NameDocumentItems(std::vector<ui::MenuItem>& items);

// Removes the second of two separators in a row in items.
void RemoveDoubledSeparators(std::vector<ui::MenuItem>& items);

// "Color management ...", the recent files and "E&xit": the end of every
// File menu.
std::vector<ui::MenuItem> FileMenuTail();

// F4 to F8 for the modes, the keys of the File commands, then own.
ui::AcceleratorTable JobModeAccelerators(std::initializer_list<ui::Accelerator> own);
// F4 to F8 for the modes, then own.
ui::AcceleratorTable ModeAccelerators(std::initializer_list<ui::Accelerator> own);
// table, then the keys of cut, copy and paste: Ctrl+X and Shift+Del,
// Ctrl+C and Ctrl+Ins, Ctrl+V and Shift+Ins.
ui::AcceleratorTable WithClipboardAccelerators(ui::AcceleratorTable table);
