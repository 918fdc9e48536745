#pragma once
// The designer's undo ring: a fixed ring of snapshots of the page that a
// designer view shows. A snapshot is an engine copy of the page that shares
// no object with the page or with another snapshot, the page's size, and
// the selection recorded with that state. Undo and Redo rebuild the live
// page from a snapshot, with copies of its objects again, so that nothing
// done to the page afterwards reaches the ring.
//
// The selection is kept as the places of the selected objects in the page
// (the index in the page, then in each nested composite), because a
// restored page holds new objects: the places name the same objects in it.
#include "Velmor/designer/ParseItemArray.h"
#include "engine/Composite.h"

#include <optional>
#include <vector>

class CDesignUndo
{
public:
    // capacity snapshots, so capacity - 1 undo steps at most.
    explicit CDesignUndo(int capacity = 32);

    // The ring holds only the page as it is now, with an empty selection;
    // no page empties it.
    void Reset(mzrImage::ICompositeDocument* page);
    // Records the page after a change: the redo steps are dropped, and the
    // oldest step when the ring is full. Nothing when the ring is empty.
    void Push(mzrImage::ICompositeDocument* page);
    // Records the selection in the current snapshot.
    void SetSelection(const ParseItemArray& selection);

    bool CanUndo() const { return !m_Snapshots.empty() && m_Current != m_Oldest; }
    bool CanRedo() const { return !m_Snapshots.empty() && m_Current != m_Newest; }
    // Rebuild the page from the previous or the next snapshot; false, doing
    // nothing, when there is none. A failure throws and leaves the ring at
    // the snapshot it was at.
    bool Undo(mzrImage::ICompositeDocument* page);
    bool Redo(mzrImage::ICompositeDocument* page);

    // The current snapshot's selection as items of a page item list filled
    // by parsing the page (the list's first item is the page): empty when
    // none was recorded or the ring is empty.
    ParseItemArray GetCurrentSelection(mzrImage::IPageItem* items) const;

    int GetCapacity() const { return m_Capacity; }

private:
    // Indexes from the page down to the object; empty for the page itself.
    using Place = std::vector<int>;
    struct Snapshot
    {
        mzrImage::FrameSize size{mzrImage::UnitRelative, 1.0, 1.0, 0.0};
        ComPtr<mzrImage::ICompositeDocument> page;
        std::optional<std::vector<Place>> selection;
    };

    int Wrap(int index) const;
    static Snapshot Take(mzrImage::ICompositeDocument* page);
    static void Restore(mzrImage::ICompositeDocument* page, const Snapshot& snapshot);
    bool StepTo(int index, mzrImage::ICompositeDocument* page);

    int m_Capacity;
    int m_Oldest = 0;
    int m_Newest = 0;
    int m_Current = 0;
    std::vector<Snapshot> m_Snapshots;
};
