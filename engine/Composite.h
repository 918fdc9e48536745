#pragma once
// The composite document: the page of a design, and any group of objects in
// it. It holds items in the order they were added, the last on top; an item
// has a key, a name, a frame in the composite's units, a placement record and
// its object. Composites nest: a composite is itself a design object.
//
// Keys. Every item has a key, a VT_UI4 number that the composite gives it
// when it is added without one and that stays with it (clones and the store
// keep it). Wherever an item is named, these VARIANT forms are accepted:
//   - VT_UNKNOWN (or VT_DISPATCH) holding the item's object (by identity);
//   - VT_I2, VT_I4 or VT_INT holding the item's index, 0 at the bottom;
//   - VT_UI4 holding the item's key (what IItemKey::GetItemKey gives).
// A key naming no item fails with E_INVALIDARG, a VARIANT of another type
// with DISP_E_TYPEMISMATCH.
//
// An object of this engine sits in one composite at most. Adding (or putting by Replace) an
// object that already sits in a composite, this one included, adds a deep
// clone of it instead, so that an edit of a page never reaches an undo
// snapshot, the page it was copied from or a cached template. Adding a
// composite into itself or into a composite inside it is refused
// (E_INVALIDARG).
//
// Change notices (IImageEvents::OnChanged) go to every advised sink once per
// change, synchronously, after the change: adding, removing, removing all,
// each z-order step, replacing, setting an item's frame or placement, and
// setting the composite's size. An operation that changes nothing (a step
// beyond the end, the same frame again, removing all from an empty
// composite) sends none; reading never does.
#include "engine/DesignObject.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace mzrImage {

constexpr CLSID CLSID_Composite = Guid("305D0C8E-B6B2-11D0-B5D8-A0332E90214F");

// How an item is placed (448 bytes): a mode (1 normal, 0 for a new text),
// the frame, and bytes the engine keeps as given.
struct PlacementRecord
{
    std::int32_t mode = 1;
    std::int32_t reserved = 0;
    TMzrFrame frame;
    std::array<std::uint8_t, 392> rest{};

    PlacementRecord() = default;
    explicit PlacementRecord(const TMzrFrame& frame_, std::int32_t mode_ = 1)
        : mode(mode_), frame(frame_)
    {
    }
    friend bool operator==(const PlacementRecord&, const PlacementRecord&) = default;
};
static_assert(sizeof(PlacementRecord) == 448 && offsetof(PlacementRecord, frame) == 8);

struct ICompositeDocument : IUnknown
{
    static constexpr IID iid = Guid("305D0C53-B6B2-11D0-B5D8-A0332E90214F");

    // Method numbers, IUnknown's three counted as 0 to 2 (for ForcedResult).
    enum Method
    {
        MethodAddItem = 3,
        MethodRemoveItem = 5,
        MethodRemoveAll = 7,
        MethodStepDown = 8,
        MethodStepUp = 9,
        MethodToBottom = 10,
        MethodToTop = 11,
        MethodGetCount = 12,
        MethodGetItemObject = 13,
        MethodReplaceItem = 14,
        MethodGetItemName = 15,
        MethodSetItemName = 16,
        MethodGetItemFrame = 17,
        MethodSetItemFrame = 18,
        MethodGetItemPlacement = 19,
        MethodSetItemPlacement = 20,
    };

    // Adds an item on top. key: VT_EMPTY for a new key, or a VT_UI4 key that
    // no item of this composite has (E_INVALIDARG otherwise). name may be
    // null; placement null gives mode 1 with the frame.
    virtual HRESULT AddItem(const Variant& key, const Bstr& name, const TMzrFrame* frame,
                            const PlacementRecord* placement, IImage* object) = 0;
    virtual HRESULT RemoveItem(const Variant& key) = 0;
    virtual HRESULT RemoveAll() = 0;
    // One step towards the bottom, one towards the top, to the bottom, to
    // the top.
    virtual HRESULT StepDown(const Variant& key) = 0;
    virtual HRESULT StepUp(const Variant& key) = 0;
    virtual HRESULT ToBottom(const Variant& key) = 0;
    virtual HRESULT ToTop(const Variant& key) = 0;
    virtual std::int32_t GetCount() = 0;
    virtual ComPtr<IImage> GetItemObject(const Variant& key) = 0;
    // Puts object in the item's place; key, name, frame and placement stay.
    virtual HRESULT ReplaceItem(const Variant& key, IImage* object) = 0;
    // The name as given (the null string when none was).
    virtual Bstr GetItemName(const Variant& key) = 0;
    virtual HRESULT SetItemName(const Variant& key, const Bstr& name) = 0;
    virtual TMzrFrame GetItemFrame(const Variant& key) = 0;
    virtual HRESULT SetItemFrame(const Variant& key, const TMzrFrame& frame) = 0;
    virtual PlacementRecord GetItemPlacement(const Variant& key) = 0;
    virtual HRESULT SetItemPlacement(const Variant& key, const PlacementRecord& placement) = 0;
};

// The keys of a composite's items.
struct IItemKey : IUnknown
{
    static constexpr IID iid = Guid("305D0C70-B6B2-11D0-B5D8-A0332E90214F");
    enum Method
    {
        MethodGetItemKey = 29,
    };
    // The item's key (VT_UI4), which AddItem accepts.
    virtual Variant GetItemKey(const Variant& key) = 0;
};

} // namespace mzrImage
