#pragma once
// Wires the model's subsystems together at start-up: the commands each
// subsystem adds to the document's command map and the output targets built
// into the program. The program calls it once, before it makes a document;
// so do tests and fuzz targets that run the program's commands. Calling it
// again changes nothing.
void RegisterAppParts();
