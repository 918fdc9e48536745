#pragma once
// Registers the factories of the five mode frames with the main frame's mode
// registry, and the names mode's import and export commands with the
// document's command map. The program calls it at start-up, and so do tests that build the
// main frame; calling it again changes nothing.
void RegisterModes();
