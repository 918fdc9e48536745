#pragma once
// Design objects: what every kind on a page shares (size, fit mode, named
// attributes, deep clone, identity), the change notices of composites, and
// parsing an object into page items (the flat list of the object and of
// everything nested in it, each with its frame and its display frame).
//
// Design objects are used on the thread that made them; they take no locks.
#include "engine/Effects.h"
#include "engine/EngineObject.h"
#include "engine/FrameMapping.h"
#include "engine/RenderTarget.h"
#include "platform/com/Variant.h"

#include <QRectF>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mzrImage {

struct IPageItem;
struct IImageParseItem;
struct ICompositeDocument;

// The names of an object's attributes, from a snapshot taken when the
// enumerator was made.
struct IEnumNames : IUnknown
{
    static constexpr IID iid = Guid("6E1C3D22-8F7A-4E59-9C1B-52A7D40B9E31");
    enum Method
    {
        MethodNext = 3,
        MethodReset,
    };
    // The next name: S_OK, or S_FALSE (name left as it was) past the last.
    virtual HRESULT Next(Bstr* name) = 0;
    virtual HRESULT Reset() = 0;
};

// The interface of every design object, composite and render object.
struct IImage : IUnknown
{
    static constexpr IID iid = Guid("305D0C51-B6B2-11D0-B5D8-A0332E90214F");

    // Method numbers, IUnknown's three counted as 0 to 2 (for ForcedResult).
    enum Method
    {
        MethodGetSize = 4,
        MethodSetSize = 5,
        MethodGetFitMode = 8,
        MethodSetFitMode = 9,
        MethodParse = 10,
        MethodClone = 12,
        MethodSetAttribute = 13,
        MethodGetAttribute = 14,
        MethodRemoveAttribute = 15,
        MethodEnumAttributeNames = 17,
    };

    // How content is placed in the object's frame.
    enum FitMode : std::int32_t
    {
        FitInside = 1, // whole content, proportions kept
        FitFill = 2,   // the frame covered, proportions kept
        FitStretch = 3,
    };

    // The object's size (for a composite: the page size). A new object is
    // 1 x 1 in relative units.
    virtual FrameSize GetSize() = 0;
    // E_INVALIDARG for an unknown unit or a negative or non-finite length.
    virtual HRESULT SetSize(const FrameSize& size) = 0;
    virtual std::int32_t GetFitMode() = 0;
    // 1, 2 or 3; E_INVALIDARG for any other mode.
    virtual HRESULT SetFitMode(std::int32_t mode) = 0;
    // Appends the object's items to the page item: first the object itself,
    // whose item has the given parent (null for the root) and the frame
    // `frame` in the mapping's space, then, for a composite, every object
    // inside it, depth first in drawing order. Display frames are in device
    // pixels of the mapping. The visible frames and the flags are the
    // caller's and pass through unchanged.
    virtual HRESULT Parse(IPageItem* pageItem, IImageParseItem* parent, const FrameMapping* mapping,
                          const TMzrFrame& frame, const FrameList* visible, std::int32_t flags) = 0;
    // A deep and independent copy: nothing done to the copy or to anything
    // inside it changes the original, and the reverse.
    virtual ComPtr<IImage> Clone() = 0;
    // Named values. Names are compared exactly; an empty name is refused
    // (E_INVALIDARG). A value held by reference is stored as the value it
    // refers to; values that the image store cannot keep (interfaces) are
    // refused with DISP_E_BADVARTYPE.
    virtual HRESULT SetAttribute(const Bstr& name, const Variant& value) = 0;
    // S_FALSE and VT_EMPTY for a name the object does not have.
    virtual HRESULT GetAttribute(const Bstr& name, Variant* value) = 0;
    // S_FALSE for a name the object does not have.
    virtual HRESULT RemoveAttribute(const Bstr& name) = 0;
    // The names in the order of their UTF-16 code units.
    virtual ComPtr<IEnumNames> EnumAttributeNames() = 0;
};

// The sink of a composite's change notices, implemented by the program and
// advised through the composite's connection point for this id. The engine
// calls OnChanged once, synchronously, after each change of the composite's
// items, their frames and placements, or its size; the two others are part
// of the interface and are not called.
struct IImageEvents : IUnknown
{
    static constexpr IID iid = Guid("305D0C55-B6B2-11D0-B5D8-A0332E90214F");
    enum Method
    {
        MethodOnChanged = 3,
        MethodOnViewChange,
        MethodOnClose,
    };
    // source: the composite that changed. The answer is not looked at.
    virtual HRESULT OnChanged(IUnknown* source) = 0;
    virtual HRESULT OnViewChange(IUnknown* source) = 0;
    virtual HRESULT OnClose(IUnknown* source) = 0;
};

// One item of a parsed object. An item keeps its parent alive, so an item
// stays valid while it or any item below it is referenced.
struct IImageParseItem : IUnknown
{
    static constexpr IID iid = Guid("305D0C9B-B6B2-11D0-B5D8-A0332E90214F");
    enum Method
    {
        MethodGetParent = 3,
        MethodGetDocument = 4,
        MethodGetImage = 5,
        MethodGetFrame = 7,
        MethodGetDisplayFrame = 11,
    };
    // Null for the root item.
    virtual ComPtr<IImageParseItem> GetParent() = 0;
    // The composite that holds the object; null for the root item.
    virtual ComPtr<ICompositeDocument> GetDocument() = 0;
    // The object the item stands for.
    virtual ComPtr<IImage> GetImage() = 0;
    // The object's frame in its parent's units (the item frame the composite
    // holds); for the root item, the frame it was parsed with.
    virtual TMzrFrame GetFrame() = 0;
    // The frame in device pixels of the mapping the object was parsed with.
    virtual TMzrFrame GetDisplayFrame() = 0;
};

constexpr CLSID CLSID_PageItem = Guid("305D0C96-B6B2-11D0-B5D8-A0332E90214F");

// The list that parsing fills.
struct IPageItem : IUnknown
{
    static constexpr IID iid = DefaultInterfaceId(CLSID_PageItem);
    enum Method
    {
        MethodGetCount = 3,
        MethodAdd,
        MethodRemoveAll,
        MethodRemove,
        MethodGetItem,
    };
    virtual std::int32_t GetCount() = 0;
    virtual HRESULT Add(IImageParseItem* item) = 0;
    virtual HRESULT RemoveAll() = 0;
    // Indexes are VARIANTs of type VT_I4 (as callers give them), VT_I2 or
    // VT_INT; E_INVALIDARG for an index out of range, DISP_E_TYPEMISMATCH for
    // another type.
    virtual HRESULT Remove(const Variant& index) = 0;
    virtual ComPtr<IImageParseItem> GetItem(const Variant& index) = 0;
};

// --- implementing design objects ---------------------------------------------

class DesignObject;

// The category of the classes that the image store may make from stored
// data: every design object kind's ClassInfo lists it (see ImageStore.h).
constexpr CATID CATID_DesignObjectKinds = Guid("6E1C3D20-8F7A-4E59-9C1B-52A7D40B9E31");

// The registry entry of a design object kind: Impl made with new, handed
// out through Primary, in the category of design object kinds.
template <class Impl, class Primary>
ClassInfo DesignKindClass(const CLSID& clsid, std::string progId, std::string name)
{
    ClassInfo info = EngineClass<Impl, Primary>(clsid, std::move(progId), std::move(name));
    info.categories.push_back(CATID_DesignObjectKinds);
    return info;
}

// The way from an interface of one of our design objects to its
// implementation. Objects of other implementations do not offer it.
struct IDesignObjectAccess : IUnknown
{
    static constexpr IID iid = Guid("6E1C3D21-8F7A-4E59-9C1B-52A7D40B9E31");
    virtual DesignObject& Object() = 0;
};

class StoreWriter;
class StoreReader;

// What every kind shares, and the hooks a kind fills in. A kind derives from
// DesignObjectBase<its interfaces...>, which implements IImage over this.
class DesignObject
{
public:
    virtual ~DesignObject() = default;

    // --- the kind's part
    virtual CLSID ClassId() const = 0;
    // A deep copy: a new object of the kind whose shared part is a copy of
    // this one's (CopySharedState) and whose own part is copied deeply.
    virtual ComPtr<IImage> MakeClone() const = 0;
    // The kind's own data in the store, after the shared part.
    virtual void WriteKindData(StoreWriter& out) const;
    // Reads what WriteKindData wrote; throws ComError for damaged data.
    virtual void ReadKindData(StoreReader& in);
    // Adds the items of the objects inside this one (composites).
    virtual void ParseChildren(IPageItem* pageItem, IImageParseItem* self,
                               const FrameMapping& mapping, const TMzrFrame& absolute,
                               std::int32_t flags);
    // After the object's size changed.
    virtual void OnSizeChanged() {}

    // --- the shared part
    const FrameSize& Size() const { return m_Size; }
    void SetSizeValue(const FrameSize& size);
    std::int32_t FitMode() const { return m_FitMode; }
    void SetFitModeValue(std::int32_t mode);
    const std::map<std::u16string, Variant>& Attributes() const { return m_Attributes; }
    // Throws ComError (naming no interface) for an empty name and for a
    // value the store cannot keep (interfaces), which is not taken.
    void SetAttributeValue(const Bstr& name, const Variant& value);
    bool RemoveAttributeValue(const Bstr& name) { return m_Attributes.erase(name.Text()) > 0; }
    EffectList& Effects() { return m_Effects; }
    const EffectList& Effects() const { return m_Effects; }

    // The composite the object sits in, null when none (not referenced).
    DesignObject* Container() const { return m_Container; }
    void SetContainer(DesignObject* container) { m_Container = container; }
    // The object itself as IImage (no reference added).
    virtual IImage* Image() = 0;

    // Validation of the shared values; throw ComError naming no interface.
    static void CheckSize(const FrameSize& size);
    static void CheckFitMode(std::int32_t mode);

protected:
    // Copies size, fit mode, attributes (values are plain data, so the copy
    // is deep) and effects (copied too) from another object.
    void CopySharedState(const DesignObject& other);

private:
    FrameSize m_Size{UnitRelative, 1.0, 1.0, 0};
    std::int32_t m_FitMode = IImage::FitInside;
    std::map<std::u16string, Variant> m_Attributes;
    EffectList m_Effects;
    DesignObject* m_Container = nullptr;
};

// The implementation of an object that offers IImage and a design object's
// other interfaces.
class ImageOperations
{
public:
    static FrameSize GetSize(DesignObject& o);
    static HRESULT SetSize(DesignObject& o, const FrameSize& size);
    static std::int32_t GetFitMode(DesignObject& o);
    static HRESULT SetFitMode(DesignObject& o, std::int32_t mode);
    static HRESULT Parse(DesignObject& o, IPageItem* pageItem, IImageParseItem* parent,
                         const FrameMapping* mapping, const TMzrFrame& frame, std::int32_t flags);
    static ComPtr<IImage> Clone(DesignObject& o);
    static HRESULT SetAttribute(DesignObject& o, const Bstr& name, const Variant& value);
    static HRESULT GetAttribute(DesignObject& o, const Bstr& name, Variant* value);
    static HRESULT RemoveAttribute(DesignObject& o, const Bstr& name);
    static ComPtr<IEnumNames> EnumAttributeNames(DesignObject& o);
};

template <class... Interfaces>
class DesignObjectBase : public ComObject<IImage, IDesignObjectAccess, IEffects, Interfaces...>,
                         public DesignObject
{
public:
    HRESULT AddEffect(IUnknown* effect) override
    {
        return EffectOperations::Add(Effects(), effect);
    }
    HRESULT RemoveAllEffects() override { return EffectOperations::RemoveAll(Effects()); }
    std::int32_t GetEffectCount() override { return EffectOperations::GetCount(Effects()); }
    ComPtr<IEffect> GetEffect(std::int32_t index) override
    {
        return EffectOperations::GetItem(Effects(), index);
    }

    FrameSize GetSize() override { return ImageOperations::GetSize(*this); }
    HRESULT SetSize(const FrameSize& size) override
    {
        return ImageOperations::SetSize(*this, size);
    }
    std::int32_t GetFitMode() override { return ImageOperations::GetFitMode(*this); }
    HRESULT SetFitMode(std::int32_t mode) override
    {
        return ImageOperations::SetFitMode(*this, mode);
    }
    HRESULT Parse(IPageItem* pageItem, IImageParseItem* parent, const FrameMapping* mapping,
                  const TMzrFrame& frame, const FrameList*, std::int32_t flags) override
    {
        return ImageOperations::Parse(*this, pageItem, parent, mapping, frame, flags);
    }
    ComPtr<IImage> Clone() override { return ImageOperations::Clone(*this); }
    HRESULT SetAttribute(const Bstr& name, const Variant& value) override
    {
        return ImageOperations::SetAttribute(*this, name, value);
    }
    HRESULT GetAttribute(const Bstr& name, Variant* value) override
    {
        return ImageOperations::GetAttribute(*this, name, value);
    }
    HRESULT RemoveAttribute(const Bstr& name) override
    {
        return ImageOperations::RemoveAttribute(*this, name);
    }
    ComPtr<IEnumNames> EnumAttributeNames() override
    {
        return ImageOperations::EnumAttributeNames(*this);
    }

    DesignObject& Object() override { return *this; }
    IImage* Image() override { return this; }
};

// Where content of a size goes in a frame by a fit mode: inside the frame,
// covering it (reaching past two of its sides) or stretched to it;
// proportions are kept but when stretched, and the content is centred. Content
// without a size, and an unknown mode, stretch.
QRectF FitRect(QSizeF content, const QRectF& frame, std::int32_t mode);

// The index that a VARIANT of type VT_I2, VT_I4 or VT_INT holds (also by
// reference); nothing for any other type.
std::optional<std::int64_t> IndexOfVariant(const Variant& value);

// An enumerator over a snapshot of names.
ComPtr<IEnumNames> MakeNameEnumerator(std::vector<Bstr> names);

// The implementation behind an interface of one of our design objects; null
// for null and for objects of other implementations.
DesignObject* DesignObjectOf(IUnknown* object);

// Adds a parse item for an object to the page item (used by composites for
// objects of other implementations, which have no children to add).
ComPtr<IImageParseItem> AddParseItem(IPageItem* pageItem, IImageParseItem* parent,
                                     ICompositeDocument* document, IImage* object,
                                     const TMzrFrame& frame, const TMzrFrame& displayFrame);

} // namespace mzrImage
