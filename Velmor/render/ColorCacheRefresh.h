#pragma once
// What the settings dialogs call once colour settings changed: a repaint of
// the main window and the matching turn of the colour-management cache.

// After the print set-up is accepted: repaints the main window and releases
// the colour-management cache.
void RepaintAndFlushPrinterProfiles();
// After the colour-management settings are accepted: repaints the main window
// and flushes the colour-management cache.
void RepaintAndFlushColorCache();
