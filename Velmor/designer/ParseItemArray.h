#pragma once
// The selected objects of a page as engine parse items. A parse item is only
// valid while its tree is alive, so the array holds a reference on each item
// and on every one of its ancestors; after the page was replaced (undo, a
// version switch) Remap carries the selection over to the new tree.
#include "engine/DesignObject.h"

#include <cstddef>
#include <vector>

class ParseItemArray
{
public:
    ParseItemArray() = default;
    ParseItemArray(const ParseItemArray& other);
    ParseItemArray& operator=(const ParseItemArray& other);
    ~ParseItemArray();

    // Appends the item (duplicates are the caller's care).
    void Add(mzrImage::IImageParseItem* item);
    // Removes the first element that is this pointer; false when absent.
    bool Remove(mzrImage::IImageParseItem* item);
    // False, changing nothing, for an index past the end.
    bool RemoveAt(std::size_t index);
    void RemoveAll();
    bool Contains(mzrImage::IImageParseItem* item) const;

    // Each element becomes the item of the new tree that stands for the same
    // objects (compared by identity at every level up to the root, the
    // chains of equal length); an element without one is dropped. The items
    // are those of a page item list filled by parsing. False for an empty
    // array; a null list empties the array.
    bool Remap(mzrImage::IPageItem* items);

    std::size_t GetSize() const { return m_Items.size(); }
    bool IsEmpty() const { return m_Items.empty(); }
    mzrImage::IImageParseItem* GetAt(std::size_t index) const { return m_Items.at(index); }

private:
    std::vector<mzrImage::IImageParseItem*> m_Items;
};

// Engine images listed without references: the holder keeps them alive.
using ImageArray = std::vector<mzrImage::IImage*>;
