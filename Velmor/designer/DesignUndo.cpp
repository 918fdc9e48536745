/*
 * Keeps undo states as cloned pages in a circular vector and rebuilds the live page from them.
 * Reset fills slot 0 and has to come first, since the other calls do nothing while the vector is
 * empty. Push clones the page into the slot after the current one; Undo and Redo move the current
 * index by one slot through StepTo. Selections are stored as index paths by SetSelection, and
 * GetCurrentSelection follows them through a newly parsed page to find the matching items.
 */
#include "Velmor/designer/DesignUndo.h"

using namespace mzrImage;

namespace {

Variant IndexKey(int index)
{
    return Variant::FromI4(index);
}

// The index of the object among the composite's items; -1 when absent.
int IndexIn(ICompositeDocument* composite, IImage* object)
{
    const std::int32_t count = composite->GetCount();
    for (std::int32_t i = 0; i < count; ++i)
        if (SameObject(composite->GetItemObject(IndexKey(i)), ComPtr<IImage>(object)))
            return i;
    return -1;
}

// Where the item's object sits below the page: false when some level is
// not found (an item of an older parse).
bool PlaceOf(IImageParseItem* item, std::vector<int>& place)
{
    // The walk goes upwards from the item, so each index is put at the front: an object at index 2
    // of a composite that is itself at index 0 of the page gives {0, 2}.
    place.clear();
    for (ComPtr<IImageParseItem> at(item); at;) {
        ComPtr<IImageParseItem> parent = at->GetParent();
        if (!parent)
            break;
        const ComPtr<ICompositeDocument> composite =
            ComPtr<IImage>(parent->GetImage()).query<ICompositeDocument>();
        const int index = composite ? IndexIn(composite.get(), at->GetImage().get()) : -1;
        if (index < 0)
            return false;
        place.insert(place.begin(), index);
        at = parent;
    }
    return true;
}

} // namespace

CDesignUndo::CDesignUndo(int capacity) : m_Capacity(capacity < 1 ? 1 : capacity) {}

// Needs a filled ring, because it divides by the slot count. The count is added since the
// remainder of a negative index is negative: with 32 slots, -1 becomes 31 and 32 becomes 0.
int CDesignUndo::Wrap(int index) const
{
    const int count = int(m_Snapshots.size());
    return (index % count + count) % count;
}

CDesignUndo::Snapshot CDesignUndo::Take(ICompositeDocument* page)
{
    if (!page)
        throw ComError(E_POINTER, IImage::iid);
    const ComPtr<IImage> image = ComPtr<ICompositeDocument>(page).as<IImage>();
    Snapshot snapshot;
    snapshot.size = image->GetSize();
    snapshot.page = image->Clone().as<ICompositeDocument>();
    return snapshot;
}

void CDesignUndo::Reset(ICompositeDocument* page)
{
    // The old ring goes first, so a failure in Take leaves it empty.
    m_Snapshots.clear();
    m_Oldest = m_Newest = m_Current = 0;
    if (!page)
        return;
    Snapshot first = Take(page);
    first.selection.emplace();
    m_Snapshots.resize(std::size_t(m_Capacity));
    m_Snapshots[0] = std::move(first);
}

void CDesignUndo::Push(ICompositeDocument* page)
{
    if (m_Snapshots.empty())
        return;
    // Taken first, so that a failure leaves the ring as it was.
    Snapshot taken = Take(page);
    // With 3 full slots, oldest 0 and current 2, the new state goes to slot 0 and the oldest
    // becomes 1. After an undo the next slot is a redo step, so the oldest stays.
    const int newest = m_Newest;
    const bool atNewest = m_Current == m_Newest;
    m_Current = Wrap(m_Current + 1);
    if (m_Current == m_Oldest)
        m_Oldest = Wrap(m_Oldest + 1);
    // Releases the redo snapshots up to the former newest slot. With current 1 and newest 3 before
    // the call, slots 2 and 3 are cleared, then slot 2 takes the new state.
    if (!atNewest)
        for (int i = m_Current;; i = Wrap(i + 1)) {
            m_Snapshots[std::size_t(i)] = Snapshot();
            if (i == newest)
                break;
        }
    m_Newest = m_Current;
    m_Snapshots[std::size_t(m_Current)] = std::move(taken);
}

void CDesignUndo::SetSelection(const ParseItemArray& selection)
{
    if (m_Snapshots.empty())
        return;
    std::vector<Place> places;
    Place place;
    for (std::size_t i = 0; i < selection.GetSize(); ++i)
        if (PlaceOf(selection.GetAt(i), place))
            places.push_back(place);
    m_Snapshots[std::size_t(m_Current)].selection = std::move(places);
}

void CDesignUndo::Restore(ICompositeDocument* page, const Snapshot& snapshot)
{
    if (!page)
        throw ComError(E_POINTER, ICompositeDocument::iid);
    if (!snapshot.page)
        throw ComError(E_POINTER, ICompositeDocument::iid);
    // Everything is read and copied before the page is touched, so that a
    // failure there leaves the page as it was.
    struct Item
    {
        Variant key;
        Bstr name;
        TMzrFrame frame;
        PlacementRecord placement;
        ComPtr<IImage> object;
    };
    const ComPtr<IItemKey> keys = snapshot.page.query<IItemKey>();
    const std::int32_t count = snapshot.page->GetCount();
    std::vector<Item> items;
    items.reserve(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const Variant index = IndexKey(i);
        Item item;
        if (keys)
            item.key = keys->GetItemKey(index);
        item.name = snapshot.page->GetItemName(index);
        item.frame = snapshot.page->GetItemFrame(index);
        item.placement = snapshot.page->GetItemPlacement(index);
        const ComPtr<IImage> object = snapshot.page->GetItemObject(index);
        if (!object)
            throw ComError(E_POINTER, ICompositeDocument::iid);
        item.object = object->Clone();
        items.push_back(std::move(item));
    }
    // Obtained before RemoveAll, so that a failed conversion cannot come after the page was
    // emptied.
    const ComPtr<IImage> image = ComPtr<ICompositeDocument>(page).as<IImage>();
    CheckHr(page->RemoveAll(), ICompositeDocument::iid);
    for (const Item& item : items)
        CheckHr(page->AddItem(item.key, item.name, &item.frame, &item.placement, item.object.get()),
                ICompositeDocument::iid);
    CheckHr(image->SetSize(snapshot.size), IImage::iid);
}

bool CDesignUndo::StepTo(int index, ICompositeDocument* page)
{
    // The index moves only after Restore has returned, so an exception leaves the ring where it
    // was.
    Restore(page, m_Snapshots[std::size_t(index)]);
    m_Current = index;
    return true;
}

bool CDesignUndo::Undo(ICompositeDocument* page)
{
    return CanUndo() && StepTo(Wrap(m_Current - 1), page);
}

bool CDesignUndo::Redo(ICompositeDocument* page)
{
    return CanRedo() && StepTo(Wrap(m_Current + 1), page);
}

ParseItemArray CDesignUndo::GetCurrentSelection(IPageItem* items) const
{
    ParseItemArray selection;
    if (m_Snapshots.empty() || !items || items->GetCount() == 0)
        return selection;
    const Snapshot& snapshot = m_Snapshots[std::size_t(m_Current)];
    if (!snapshot.selection)
        return selection;
    const ComPtr<IImageParseItem> root = items->GetItem(IndexKey(0));
    const std::int32_t count = items->GetCount();
    // An empty place yields the page itself. A level that is no composite, or an index past its
    // end, makes the object null; it then stays null for the deeper levels and the place is
    // skipped.
    for (const Place& place : *snapshot.selection) {
        // The object at the place, then its item in the list.
        ComPtr<IImage> object = root->GetImage();
        for (const int index : place) {
            const ComPtr<ICompositeDocument> composite =
                object ? object.query<ICompositeDocument>() : nullptr;
            object = composite && index < composite->GetCount()
                         ? composite->GetItemObject(IndexKey(index))
                         : nullptr;
        }
        if (!object)
            continue;
        // An item already selected is passed over, so two places that lead to one object pick two
        // different items if the list has them.
        for (std::int32_t i = 0; i < count; ++i) {
            const ComPtr<IImageParseItem> item = items->GetItem(IndexKey(i));
            if (SameObject(item->GetImage(), object) && !selection.Contains(item.get())) {
                selection.Add(item.get());
                break;
            }
        }
    }
    return selection;
}
