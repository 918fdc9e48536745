/*
 * Keeps objects and their frames in parallel vectors, one entry per object, until they are added
 * to a page. Copy turns lengths into shares of the source page through ToStored, and Paste turns
 * them back through FromStored: cx 2 on a page 8 inches wide is kept as 0.25 and becomes 50 on a
 * page 200 millimetres wide. The remembered source page and each object's container decide whether
 * Paste adds the object or a clone.
 */
#include "Velmor/designer/DesignClipboard.h"

using namespace mzrImage;

namespace {

bool IsLength(std::int32_t unit)
{
    return unit == UnitInch || unit == UnitMillimetre || unit == UnitTwip;
}

// The page's identity for comparison.
const void* Identity(ICompositeDocument* page)
{
    // COM gives one IUnknown pointer per object whichever interface is asked, so two pointers to
    // the same page compare equal.
    return page ? ComPtr<ICompositeDocument>(page).as<IImage>().as<IUnknown>().get() : nullptr;
}

FrameSize PageSize(ICompositeDocument* page)
{
    if (!page)
        throw ComError(E_POINTER, IImage::iid);
    const ComPtr<IImage> image = ComPtr<ICompositeDocument>(page).query<IImage>();
    if (!image)
        throw ComError(E_POINTER, IImage::iid);
    return image->GetSize();
}

// Whether the object sits in a composite; objects of another engine are
// taken to.
bool IsHeld(const ComPtr<IImage>& object)
{
    const ComPtr<IDesignObjectAccess> access = object.query<IDesignObjectAccess>();
    return !access || access->Object().Container() != nullptr;
}

} // namespace

TMzrFrame CDesignClipboard::ToStored(const TMzrFrame& frame, const FrameSize& page)
{
    if (frame.unit == UnitRelative || page.width == 0 || page.height == 0)
        return frame;
    // Measured in the page's unit where both are lengths.
    TMzrFrame out =
        IsLength(frame.unit) && IsLength(page.unit) ? frame.ConvertUnits(page.unit) : frame;
    // The old unit stays although the numbers are now shares; FromStored only needs it to differ
    // from UnitRelative and then replaces it.
    out.unit = frame.unit;
    out.cx /= page.width;
    out.width /= page.width;
    out.cy /= page.height;
    out.height /= page.height;
    return out;
}

TMzrFrame CDesignClipboard::FromStored(const TMzrFrame& frame, const FrameSize& page)
{
    if (frame.unit == UnitRelative)
        return frame;
    TMzrFrame out = frame;
    out.unit = page.unit;
    out.cx *= page.width;
    out.width *= page.width;
    out.cy *= page.height;
    out.height *= page.height;
    return out;
}

void CDesignClipboard::Clear()
{
    m_Images.clear();
    m_Frames.clear();
    m_Scaled.clear();
    m_Source = nullptr;
}

void CDesignClipboard::Copy(ICompositeDocument* page, const ParseItemArray& selection)
{
    Clear();
    const FrameSize size = PageSize(page);
    for (std::size_t i = 0; i < selection.GetSize(); ++i) {
        IImageParseItem* item = selection.GetAt(i);
        if (!item->GetParent())
            continue;
        const TMzrFrame frame = item->GetFrame();
        ComPtr<IImage> image = item->GetImage();
        if (!image)
            continue;
        m_Images.push_back(std::move(image));
        m_Frames.push_back(ToStored(frame, size));
        // Must agree with the early return in ToStored, or Paste would multiply a frame that was
        // never divided.
        m_Scaled.push_back(frame.unit != UnitRelative && size.width != 0 && size.height != 0);
    }
    m_Source = Identity(page);
}

void CDesignClipboard::Paste(ICompositeDocument* page)
{
    // The null test keeps an unset source from matching a null page.
    const bool same = m_Source && m_Source == Identity(page);
    for (std::size_t i = 0; i < m_Images.size(); ++i) {
        const ComPtr<IImage>& kept = m_Images[i];
        const ComPtr<IImage> object = same || IsHeld(kept) ? kept->Clone() : kept;
        const TMzrFrame frame = m_Scaled[i] ? FromStored(m_Frames[i], PageSize(page)) : m_Frames[i];
        const PlacementRecord placement(frame, 1);
        CheckHr(page->AddItem(Variant(), Bstr(), &frame, &placement, object.get()),
                ICompositeDocument::iid);
    }
}
