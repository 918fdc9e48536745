#pragma once
// The images export, run by the dialog the program's hooks install.

class CTheDocument;

// ID_EXPORT_IMAGES: runs the images export of the program's hooks.
void ExportImages(CTheDocument& doc);
