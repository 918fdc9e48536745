#pragma once
// The mode frames that the main frame shows, made by factories that the
// program registers at start-up (RegisterModes), so that the main frame names
// no subsystem's window.
#include "platform/types.h"

#include <functional>

class CChildFrame;
class CTheDocument;

// Makes the frame of one mode for the document; the main frame owns it.
using ModeFactory = std::function<CChildFrame*(CTheDocument* document)>;

// Registers (or replaces) the factory of a mode, named by its command
// (ID_MODE_DETAILS ... in ShellResources.h). An empty factory removes it.
void RegisterModeFactory(UINT mode, ModeFactory factory);
// The frame of mode made by its factory; a mode without one gets a plain
// frame with no menu of its own.
CChildFrame* MakeModeFrame(UINT mode, CTheDocument* document);
