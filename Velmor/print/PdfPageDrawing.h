#pragma once
// The drawing of a page's display list (laid out at 300 pixels per inch, y
// down) into the content of a PDF page: each picture item as an image object,
// placed, clipped and soft-masked to match, each drawn item as its PDF
// operators. Pixels become points by 72 / 300, every coordinate rounded half
// away from zero to a whole point, y flipped against the page's height.
#include "Velmor/print/PdfImageSources.h"

#include "engine/PageDisplayList.h"

#include <vector>

// A length in pixels at 300 per inch as whole points, rounded half away from
// zero.
double PixelsToPoints(double pixels);

// Whether an item is drawn in the visible region (both frames in pixels):
// the bounding rectangles in whole points, each shrunk by 2 points on every
// side, must overlap.
bool IsItemInRegion(const mzrImage::TMzrFrame& item, const mzrImage::TMzrFrame& region);

// The frame that stands for the whole page: nothing is culled against it.
mzrImage::TMzrFrame WholePageFrame();

class CPdfPageDrawing
{
public:
    CPdfPageDrawing(PdfPageContent& content, CPdfImageSources& sources);

    // Draws the items in order, leaving out those outside the clip frame
    // (in pixels) unless it is the whole page.
    void DrawItems(const std::vector<mzrImage::DisplayItem>& items,
                   const mzrImage::TMzrFrame& clip);
    void DrawImageItem(const mzrImage::DisplayItem& item);
    void DrawOtherItem(const mzrImage::DisplayItem& item);
    // The frame (in pixels, turned) as a clipping path, even-odd rule.
    void ClipToFrame(const mzrImage::TMzrFrame& frame);

private:
    // Moves the origin to the item's turned bottom-left corner, axes along
    // its sides.
    void MoveToItem(const mzrImage::TMzrFrame& frame);

    PdfPageContent& m_Content;
    CPdfImageSources& m_Sources;
};
