// The composite document of class CLSID_Composite.
#include "engine/Composite.h"

#include "engine/Connections.h"
#include "engine/DesignStore.h"
#include "engine/EngineClasses.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace mzrImage {

namespace {

// Copying an Item copies the pointer to its object, not the object: MakeClone has to put a clone
// in its place.
struct Item
{
    std::uint32_t key = 0;
    Bstr name;
    TMzrFrame frame;
    PlacementRecord placement;
    ComPtr<IImage> object;
};

// Throws E_INVALIDARG for a unit outside the known range or for a NaN or infinite number. Zero and
// negative sizes pass.
void CheckFrame(const TMzrFrame& frame)
{
    if (frame.unit < UnitDevice || frame.unit > UnitTwip)
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "Unknown length unit");
    for (double v : {frame.cx, frame.cy, frame.width, frame.height, frame.rotation})
        if (!std::isfinite(v))
            ThrowEngineError(E_INVALIDARG, GUID_NULL, "A frame is made of finite numbers");
}

// Checks the frame and zeroes its reserved field, so that a stray value given by a caller is not
// kept with an item's frame.
TMzrFrame Cleaned(TMzrFrame frame)
{
    CheckFrame(frame);
    frame.reserved = 0;
    return frame;
}

// The frame of a child of a composite, given in the composite's own units,
// in the space where the composite occupies `absolute`.
TMzrFrame PlaceChild(const FrameSize& page, const TMzrFrame& absolute, const TMzrFrame& child)
{
    // Without a page size in real units no fractions can be formed, and a zero width or height
    // would divide by zero below, so the child is mapped straight into the absolute frame.
    if (page.unit == UnitRelative || page.width == 0 || page.height == 0)
        return absolute.MapChildFrame(child);
    // The child in the page's own space, as fractions of the page, then in
    // the frame the page fills: a group drawn larger than its own page
    // scales its members with it.
    const TMzrFrame pageFrame(page.unit, page.width / 2, page.height / 2, page.width, page.height);
    // The page frame is centred at half its size, which puts the page's corner at the origin. On a
    // page of 200 x 100, a child centred at 50, 50 and sized 100 x 40 becomes 0.25, 0.5, 0.5 and
    // 0.4. The rotation is an angle and is not divided.
    const TMzrFrame inPage = pageFrame.MapChildFrame(child);
    const TMzrFrame relative(UnitRelative, inPage.cx / page.width, inPage.cy / page.height,
                             inPage.width / page.width, inPage.height / page.height,
                             inPage.rotation);
    return absolute.MapChildFrame(relative);
}

// The order of m_Items is the z-order, and an item's index is its place in it. Operations that
// alter what is drawn run through Change, which tells the sinks; Find turns the accepted key forms
// into an index. Adopt and Disown keep the objects' container in step with the list, and
// Insertable relies on that to decide between taking an object and cloning it.
class CompositeObject
    : public DesignObjectBase<ICompositeDocument, IItemKey, IConnectionPointContainer>
{
public:
    CompositeObject() = default;
    ~CompositeObject() override
    {
        // A caller may still hold an item's object when the composite goes. Its container must be
        // cleared, or a later Insertable would follow it to a destroyed composite.
        for (Item& item : m_Items)
            Disown(item.object.get());
    }

    // --- DesignObject
    CLSID ClassId() const override { return CLSID_Composite; }

    ComPtr<IImage> MakeClone() const override
    {
        ComPtr<CompositeObject> copy(new CompositeObject);
        copy->CopySharedState(*this);
        // The copy goes on numbering where this composite stands, and its items keep their keys.
        // The sinks are not copied: they stay with the original.
        copy->m_NextKey = m_NextKey;
        copy->m_Items.reserve(m_Items.size());
        for (const Item& item : m_Items) {
            Item c = item;
            c.object = item.object->Clone();
            copy->Adopt(c.object.get());
            copy->m_Items.push_back(std::move(c));
        }
        return ComPtr<IImage>(copy.get());
    }

    // The order of the fields is the stored form, and ReadKindData must read them in the same
    // order.
    void WriteKindData(StoreWriter& out) const override
    {
        out.U32(m_NextKey);
        out.U32(std::uint32_t(m_Items.size()));
        for (const Item& item : m_Items) {
            out.U32(item.key);
            out.String(item.name);
            out.Frame(item.frame);
            // The record is stored as it lies in memory, so its layout is part of the stored form:
            // a moved or resized member would make stored composites unreadable.
            out.Bytes(
                {reinterpret_cast<const std::uint8_t*>(&item.placement), sizeof(PlacementRecord)});
            out.Object(item.object.get());
        }
    }

    void ReadKindData(StoreReader& in) override
    {
        const std::uint32_t nextKey = in.U32();
        // Items are gathered here and put into m_Items after the last one is read, so an exception
        // on the way leaves the composite's list and next key as they were.
        std::vector<Item> items;
        std::set<std::uint32_t> keys;
        // The stored count reserves no memory; the list grows with the items actually read.
        for (std::uint32_t n = in.U32(); n > 0; --n) {
            Item item;
            item.key = in.U32();
            // Key 0 is never handed out, and Find stops at the first match, so a second item with
            // the same key could not be reached by it.
            if (item.key == 0 || !keys.insert(item.key).second)
                StoreReader::Damaged("an item's key is 0 or used twice");
            item.name = in.String();
            item.frame = in.Frame();
            const auto placement = in.Bytes(sizeof(PlacementRecord));
            std::memcpy(&item.placement, placement.data(), sizeof(PlacementRecord));
            // CheckFrame blames the caller's argument; here the numbers come from the store, so
            // its error is reported as damaged data instead.
            try {
                CheckFrame(item.frame);
                CheckFrame(item.placement.frame);
            } catch (const ComError& e) {
                StoreReader::Damaged(e.what());
            }
            item.object = in.Object();
            items.push_back(std::move(item));
        }
        for (Item& item : items)
            Adopt(item.object.get());
        m_Items = std::move(items);
        m_NextKey = nextKey;
        // Raises the next key above the keys read if the stored one lags behind: a next key of 3
        // with an item of key 7 becomes 8.
        for (const Item& item : m_Items)
            KeyTaken(item.key);
    }

    void ParseChildren(IPageItem* pageItem, IImageParseItem* self, const FrameMapping& mapping,
                       const TMzrFrame& absolute, std::int32_t flags) override
    {
        // A sink may change the composite while items are made: walk a copy.
        const std::vector<Item> items = m_Items;
        for (const Item& item : items) {
            // The placed frame is passed on below as the absolute frame of the nested object, so
            // placements add up level by level. Items are visited from the bottom up, an object's
            // own children before the item above it.
            const TMzrFrame placed = PlaceChild(Size(), absolute, item.frame);
            ComPtr<IImageParseItem> child = AddParseItem(pageItem, self, this, item.object.get(),
                                                         item.frame, mapping.FrameToDevice(placed));
            if (DesignObject* o = DesignObjectOf(item.object.get()))
                o->ParseChildren(pageItem, child.get(), mapping, placed, flags);
        }
    }

    void OnSizeChanged() override { Notify(); }

    // --- ICompositeDocument
    HRESULT AddItem(const Variant& key, const Bstr& name, const TMzrFrame* frame,
                    const PlacementRecord* placement, IImage* object) override
    {
        // The checks and Insertable come before Adopt, so a refused object is not marked as
        // sitting here. The key is read back from the list at the end because the item has been
        // moved from.
        return Change(MethodAddItem, [&] {
            if (!frame || !object)
                return E_POINTER;
            Item item;
            item.key = NewKey(key);
            item.name = name;
            item.frame = Cleaned(*frame);
            item.placement = placement ? *placement : PlacementRecord(item.frame);
            CheckFrame(item.placement.frame);
            item.object = Insertable(object);
            Adopt(item.object.get());
            m_Items.push_back(std::move(item));
            KeyTaken(m_Items.back().key);
            return S_OK;
        });
    }
    HRESULT RemoveItem(const Variant& key) override
    {
        return Change(MethodRemoveItem, [&] {
            const std::size_t i = Find(key);
            // This reference keeps the object alive past the erase, so that Disown can clear its
            // container before it may be released.
            ComPtr<IImage> object = std::move(m_Items[i].object);
            m_Items.erase(m_Items.begin() + std::ptrdiff_t(i));
            Disown(object.get());
            return S_OK;
        });
    }
    HRESULT RemoveAll() override
    {
        return Change(MethodRemoveAll, [&] {
            if (m_Items.empty())
                return S_FALSE;
            // The list is emptied before the objects are released at the end of the body, so
            // anything that runs then finds an empty composite. The clear is needed because a
            // moved-from vector has no promised content.
            std::vector<Item> items = std::move(m_Items);
            m_Items.clear();
            for (Item& item : items)
                Disown(item.object.get());
            return S_OK;
        });
    }
    HRESULT StepDown(const Variant& key) override
    {
        // The bottom item gets its own index 0 back, which Move takes as no change.
        return Move(MethodStepDown, key, [](std::size_t i, std::size_t) { return i ? i - 1 : 0; });
    }
    HRESULT StepUp(const Variant& key) override
    {
        // With three items, index 1 goes to 2 and index 2 stays.
        return Move(MethodStepUp, key,
                    [](std::size_t i, std::size_t n) { return i + 1 < n ? i + 1 : i; });
    }
    HRESULT ToBottom(const Variant& key) override
    {
        return Move(MethodToBottom, key, [](std::size_t, std::size_t) { return std::size_t(0); });
    }
    HRESULT ToTop(const Variant& key) override
    {
        // Find has thrown already if there are no items, so n is at least 1 here.
        return Move(MethodToTop, key, [](std::size_t, std::size_t n) { return n - 1; });
    }
    std::int32_t GetCount() override
    {
        return EngineValue(ICompositeDocument::iid, MethodGetCount,
                           [&] { return std::int32_t(m_Items.size()); });
    }
    ComPtr<IImage> GetItemObject(const Variant& key) override
    {
        // Gives the item's own object, not a clone: editing it edits what the composite holds.
        return EngineValue(ICompositeDocument::iid, MethodGetItemObject,
                           [&] { return m_Items[Find(key)].object; });
    }
    HRESULT ReplaceItem(const Variant& key, IImage* object) override
    {
        return Change(MethodReplaceItem, [&] {
            if (!object)
                return E_POINTER;
            const std::size_t i = Find(key);
            // Without this test the object would be found to sit in a composite already, and
            // Insertable would put a clone in place of the very same object.
            if (SameObject(static_cast<IUnknown*>(object),
                           static_cast<IUnknown*>(m_Items[i].object.get())))
                return S_FALSE;
            ComPtr<IImage> put = Insertable(object);
            Adopt(put.get());
            // After the swap, put holds the old object, which is disowned and then released at the
            // end of the body.
            std::swap(m_Items[i].object, put);
            Disown(put.get());
            return S_OK;
        });
    }
    Bstr GetItemName(const Variant& key) override
    {
        return EngineValue(ICompositeDocument::iid, MethodGetItemName,
                           [&] { return m_Items[Find(key)].name; });
    }
    HRESULT SetItemName(const Variant& key, const Bstr& name) override
    {
        // Calls EngineCall directly and not Change, so a new name sends no change notice.
        return EngineCall(ICompositeDocument::iid, MethodSetItemName, [&] {
            m_Items[Find(key)].name = name;
            return S_OK;
        });
    }
    TMzrFrame GetItemFrame(const Variant& key) override
    {
        return EngineValue(ICompositeDocument::iid, MethodGetItemFrame,
                           [&] { return m_Items[Find(key)].frame; });
    }
    HRESULT SetItemFrame(const Variant& key, const TMzrFrame& frame) override
    {
        return Change(MethodSetItemFrame, [&] {
            Item& item = m_Items[Find(key)];
            // The frame is compared in its cleaned form, the form in which it would be kept. The
            // frame inside the item's placement is left alone.
            const TMzrFrame f = Cleaned(frame);
            if (f == item.frame)
                return S_FALSE;
            item.frame = f;
            return S_OK;
        });
    }
    PlacementRecord GetItemPlacement(const Variant& key) override
    {
        return EngineValue(ICompositeDocument::iid, MethodGetItemPlacement,
                           [&] { return m_Items[Find(key)].placement; });
    }
    HRESULT SetItemPlacement(const Variant& key, const PlacementRecord& placement) override
    {
        return Change(MethodSetItemPlacement, [&] {
            Item& item = m_Items[Find(key)];
            CheckFrame(placement.frame);
            // The comparison covers the whole record, the opaque bytes included. Setting a
            // placement does not move the item: ParseChildren places it by item.frame.
            if (placement == item.placement)
                return S_FALSE;
            item.placement = placement;
            return S_OK;
        });
    }

    // --- IItemKey
    Variant GetItemKey(const Variant& key) override
    {
        // Turns an index or an object into the key, which still names the item after z-order steps
        // have changed its index.
        return EngineValue(IItemKey::iid, MethodGetItemKey,
                           [&] { return Variant::FromUI4(m_Items[Find(key)].key); });
    }

    // --- IConnectionPointContainer
    HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) override
    {
        if (!point)
            return E_POINTER;
        *point = nullptr;
        if (iid != IImageEvents::iid)
            return CONNECT_E_NOCONNECTION;
        *point = m_Sinks.MakeConnectionPoint().Detach();
        return S_OK;
    }

private:
    // Runs an operation that may change the composite: S_OK from the body
    // means it changed, and the sinks hear of it; S_FALSE means nothing
    // changed and is answered as S_OK.
    template <class Body>
    HRESULT Change(int method, Body&& body)
    {
        // Stays false when the body throws, since the assignment is then not reached, so a failed
        // operation sends no notice.
        bool changed = false;
        const HRESULT hr = EngineCall(ICompositeDocument::iid, method, [&] {
            const HRESULT r = body();
            changed = r == S_OK;
            return r == S_FALSE ? S_OK : r;
        });
        // Sent after the body has finished with m_Items, so a sink that calls back finds the list
        // complete and may change it.
        if (changed)
            Notify();
        return hr;
    }

    template <class Target>
    HRESULT Move(int method, const Variant& key, Target&& target)
    {
        // The target is the index the item has afterwards, so it needs no correction for the
        // erase. Moving A in A B C to index 2 leaves B C, and inserting at 2 gives B C A.
        return Change(method, [&] {
            const std::size_t i = Find(key);
            const std::size_t to = target(i, m_Items.size());
            if (to == i)
                return S_FALSE;
            Item item = std::move(m_Items[i]);
            m_Items.erase(m_Items.begin() + std::ptrdiff_t(i));
            m_Items.insert(m_Items.begin() + std::ptrdiff_t(to), std::move(item));
            return S_OK;
        });
    }

    void Notify()
    {
        // Several bases derive from IUnknown, so the cast has to name one of them.
        IUnknown* self = static_cast<IImage*>(this);
        // A sink may drop the last outside reference during the call; this one keeps the composite
        // alive until the loop ends.
        ComPtr<IUnknown> keepAlive(self);
        for (const ComPtr<IImageEvents>& sink : m_Sinks.Snapshot())
            sink->OnChanged(self);
    }

    // The index of the item a key names.
    std::size_t Find(const Variant& given) const
    {
        // Index forms are tried first; what remains must be an object or a VT_UI4 key. That is why
        // a signed 2 names the third item, but an unsigned 2 the item with key 2.
        if (const std::optional<std::int64_t> index = IndexOfVariant(given)) {
            if (*index < 0 || std::uint64_t(*index) >= m_Items.size())
                ThrowEngineError(E_INVALIDARG, GUID_NULL,
                                 "No item of the composite has this index");
            return std::size_t(*index);
        }
        Variant key;
        // Follows a VARIANT passed by reference, so that the switch sees the type of the value
        // itself.
        CheckHr(key.CopyInd(given));
        switch (key.vt()) {
        case VT_UNKNOWN:
        case VT_DISPATCH:
            for (std::size_t i = 0; i < m_Items.size(); ++i)
                if (SameObject(key.punkVal(), ComPtr<IUnknown>(m_Items[i].object.get())))
                    return i;
            ThrowEngineError(E_INVALIDARG, GUID_NULL, "The object is not an item of the composite");
        case VT_UI4:
            for (std::size_t i = 0; i < m_Items.size(); ++i)
                if (m_Items[i].key == key.ulVal())
                    return i;
            ThrowEngineError(E_INVALIDARG, GUID_NULL, "No item of the composite has this key");
        default:
            ThrowEngineError(DISP_E_TYPEMISMATCH, GUID_NULL,
                             "An item is named by its object, its index or its key");
        }
    }

    bool KeyInUse(std::uint32_t key) const
    {
        return std::any_of(m_Items.begin(), m_Items.end(),
                           [&](const Item& item) { return item.key == key; });
    }

    // Keys are handed out upwards from the next key; a key given or read
    // moves it past that key.
    void KeyTaken(std::uint32_t key)
    {
        // A next key of 5 becomes 10 after key 9 and stays 5 after key 3. The highest number is
        // left out because adding 1 would give 0. Removing an item does not lower the next key, so
        // its key is not soon handed out again.
        if (key >= m_NextKey && key != 0xFFFFFFFFu)
            m_NextKey = key + 1;
    }

    // Reserves nothing: AddItem calls KeyTaken once the item is in the list, so a refused add uses
    // up no key.
    std::uint32_t NewKey(const Variant& given) const
    {
        Variant key;
        CheckHr(key.CopyInd(given));
        if (key.IsEmpty()) {
            // Past the highest key the keys wrap to the lowest free one.
            std::uint32_t k = m_NextKey;
            // The unsigned counter wraps from 0xFFFFFFFF to 0, which is skipped, and goes on at 1.
            while (k == 0 || KeyInUse(k))
                ++k;
            return k;
        }
        // A given key need not have been handed out here before: any number but 0 that no item has
        // now will do.
        if (key.vt() != VT_UI4 || key.ulVal() == 0)
            ThrowEngineError(E_INVALIDARG, GUID_NULL,
                             "A new item's key is empty or a key that the composite gave");
        if (KeyInUse(key.ulVal()))
            ThrowEngineError(E_INVALIDARG, GUID_NULL, "Another item has this key");
        return key.ulVal();
    }

    // The object to put into this composite for `object`: a clone when it
    // already sits in a composite. Refuses this composite and the
    // composites it sits in.
    ComPtr<IImage> Insertable(IImage* object)
    {
        DesignObject* o = DesignObjectOf(object);
        // An object that is not a DesignObject has no container to look at, so it is taken as it
        // is, even if it sits elsewhere too.
        if (!o)
            return ComPtr<IImage>(object);
        // Walks from this composite up to the outermost. For a group G in a page P, adding P to G
        // meets G, then P, and is refused. The walk comes before the clone below, so a composite
        // that sits in another is refused too and not cloned into itself.
        for (const DesignObject* c = this; c; c = c->Container())
            if (c == o)
                ThrowEngineError(E_INVALIDARG, GUID_NULL,
                                 "A composite cannot hold itself or a composite it is in");
        if (o->Container())
            return object->Clone();
        return ComPtr<IImage>(object);
    }

    void Adopt(IImage* object)
    {
        if (DesignObject* o = DesignObjectOf(object))
            o->SetContainer(this);
    }

    void Disown(IImage* object)
    {
        // The container is cleared only if it is this composite, so an object that another one
        // holds keeps its tie.
        if (DesignObject* o = DesignObjectOf(object); o && o->Container() == this)
            o->SetContainer(nullptr);
    }

    std::vector<Item> m_Items;
    std::uint32_t m_NextKey = 1;
    SinkConnections<IImageEvents> m_Sinks;
};

} // namespace

ClassInfo CompositeClass()
{
    return DesignKindClass<CompositeObject, ICompositeDocument>(
        CLSID_Composite, "mzrImage.Composite.1", "Composite document");
}

} // namespace mzrImage
