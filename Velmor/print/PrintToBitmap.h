#pragma once
// The bitmap-files target: every page, or every panel of a page that its cut
// marks divide, drawn at the resolution of the print options and saved as an
// image file in the bitmap target's folder, with the options' look-up table,
// sharpening, mirror and turn applied as it is saved, its resolution and,
// with colour management, the target's colour profile in its header (JPEG
// and PNG). With "copies as files"
// each copy of a page is a file of its own: "<name>[1].<ext>" and on.
#include "Velmor/print/PrintTo.h"

#include "SharpenValues.h"
#include "platform/com/Variant.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A file format of the bitmap target: the engine's code, its name in the
// set-up dialog and the extension the print set-up gives the files.
struct BitmapFileFormat
{
    std::int32_t code;
    const char* text;
    const char* extension;
};
inline constexpr BitmapFileFormat kBitmapFileFormats[] = {
    {10, "JPEG", "jpg"},
    {3, "TIFF", "tif"},
    {4, "TARGA", "tga"},
    {75, "PNG", "png"},
    {6, "Windows bitmap (BMP)", "bmp"},
};
// The format of the code; null for a code not in the list.
const BitmapFileFormat* FindBitmapFileFormat(std::int32_t code);

class CPrintToBitmap : public CPrintTo
{
public:
    // Takes the table data of the options' look-up table (none when it is not
    // found by its exact name) and their sharpen settings.
    explicit CPrintToBitmap(CTheDocument* doc);

    // Makes the output folder; one that cannot be made is shown and recorded.
    // With files named by the sequence number, takes the number the
    // settings hold now.
    bool Begin() override;
    // Stores the sequence number the run ends with.
    bool Close(bool ok) override;
    // Writes the page's files; when the files are named by the sequence
    // number and one of them was written, counts the number on past it,
    // whether the page then succeeds, fails or is aborted.
    bool PrintPage(IPrintProgress* progress, CPage* page, int copies, int panel) override;

    const Variant& GetCorrection() const { return m_Correction; }
    const SharpenValues& GetSharpen() const { return m_Sharpen; }

private:
    bool PrintPageFiles(IPrintProgress* progress, CPage* page, int copies, int panel);
    bool PrintWholePage(IPrintProgress* progress, CPage* page, int copies, int panel);
    bool PrintPanel(IPrintProgress* progress, CPage* page, int copies, int panel, int section,
                    const mzrImage::TMzrFrame& frame);
    // The path of the file of the page's section, shown in the progress
    // dialog; false (recorded) when its folder is missing or may not be
    // written (a folder typed into the prefix, say), so that the page is not
    // drawn for nothing.
    bool TakeFileName(IPrintProgress* progress, CPage* page, int copies, int panel, int section,
                      std::string& path);
    // Saves the drawn picture as the file of the page's section (path) and
    // makes the copies' files; a numbered file is written under a temporary
    // name and put at its final name, that of the next free number when
    // another file took it meanwhile.
    bool Save(IPrintProgress* progress, CBitmapDC& dc, CPage* page, int copies, int panel,
              int section, std::string path);

    Variant m_Correction;
    // The bytes of the target's colour profile, put into every file; none
    // without colour management.
    std::vector<std::uint8_t> m_Profile;
    SharpenValues m_Sharpen{false, 3, 100};
    // Whether the page being printed has written a file.
    bool m_PageWritten = false;
};
