#pragma once
// The designer's own object clipboard (not the system's): Cut and Copy keep
// the selected objects of a page, Paste adds them to a page, which may be
// another template's or the other orientation version. Frames in lengths
// are kept as fractions of the page they came from and scaled to the page
// they go to; relative frames are kept as they are.
//
// A pasted object is a copy whenever the kept object sits in a page (its
// own, or the one it was pasted into before), so that two pages never share
// an object and pasting twice gives two objects. An object that sits
// nowhere (it was cut and not pasted yet) goes in itself, unless it goes
// back into the page it came from.
#include "Velmor/designer/ParseItemArray.h"
#include "engine/Composite.h"

#include <cstddef>
#include <vector>

class CDesignClipboard
{
public:
    void Clear();
    // Keeps the selected objects of page (items of a parse of it; the page
    // itself is skipped). The page is remembered also when nothing was kept.
    void Copy(mzrImage::ICompositeDocument* page, const ParseItemArray& selection);
    // Adds the kept objects on top of page, in the order they were kept.
    void Paste(mzrImage::ICompositeDocument* page);
    std::size_t GetCount() const { return m_Images.size(); }

    // A frame kept for a page of this size, and the frame given back on a
    // page of that size.
    static mzrImage::TMzrFrame ToStored(const mzrImage::TMzrFrame& frame,
                                        const mzrImage::FrameSize& page);
    static mzrImage::TMzrFrame FromStored(const mzrImage::TMzrFrame& frame,
                                          const mzrImage::FrameSize& page);

private:
    // Compared only (no reference held).
    const void* m_Source = nullptr;
    std::vector<ComPtr<mzrImage::IImage>> m_Images;
    std::vector<mzrImage::TMzrFrame> m_Frames;
    // Whether each kept frame is a share of its page's size (false: kept as
    // it was, a relative frame or one from a page without an area).
    std::vector<bool> m_Scaled;
};
