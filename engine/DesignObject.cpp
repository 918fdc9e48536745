// What every design object shares, parse items and the page item.
#include "engine/DesignObject.h"

#include "engine/Composite.h"
#include "engine/DesignStore.h"
#include "engine/EngineClasses.h"

#include <cmath>
#include <utility>
#include <vector>

namespace mzrImage {

namespace {

// Walks its own copy of the names, so attributes set or removed meanwhile neither disturb the walk
// nor show up in it.
class NameEnumerator : public ComObject<IEnumNames>
{
public:
    explicit NameEnumerator(std::vector<Bstr> names) : m_Names(std::move(names)) {}

    HRESULT Next(Bstr* name) override
    {
        return EngineCall(IEnumNames::iid, MethodNext, [&] {
            if (!name)
                return E_POINTER;
            // At the end the caller's string is left untouched; S_FALSE passes a SUCCEEDED test,
            // so a loop has to compare with S_OK.
            if (m_Next >= m_Names.size())
                return S_FALSE;
            *name = m_Names[m_Next++];
            return S_OK;
        });
    }
    HRESULT Reset() override
    {
        return EngineCall(IEnumNames::iid, MethodReset, [&] {
            m_Next = 0;
            return S_OK;
        });
    }

private:
    std::vector<Bstr> m_Names;
    std::size_t m_Next = 0;
};

// One placed object of a parsed page, fixed once constructed. It references its parent but the
// parent knows nothing of its children, so the chain upwards stays alive without forming a
// reference cycle.
class ParseItem : public ComObject<IImageParseItem>
{
public:
    ParseItem(ComPtr<IImageParseItem> parent, ComPtr<ICompositeDocument> document,
              ComPtr<IImage> image, const TMzrFrame& frame, const TMzrFrame& display)
        : m_Parent(std::move(parent)), m_Document(std::move(document)), m_Image(std::move(image)),
          m_Frame(frame), m_Display(display)
    {
    }

    ComPtr<IImageParseItem> GetParent() override
    {
        return EngineValue(iid, MethodGetParent, [&] { return m_Parent; });
    }
    ComPtr<ICompositeDocument> GetDocument() override
    {
        return EngineValue(iid, MethodGetDocument, [&] { return m_Document; });
    }
    ComPtr<IImage> GetImage() override
    {
        return EngineValue(iid, MethodGetImage, [&] { return m_Image; });
    }
    TMzrFrame GetFrame() override
    {
        return EngineValue(iid, MethodGetFrame, [&] { return m_Frame; });
    }
    TMzrFrame GetDisplayFrame() override
    {
        return EngineValue(iid, MethodGetDisplayFrame, [&] { return m_Display; });
    }

private:
    ComPtr<IImageParseItem> m_Parent;
    ComPtr<ICompositeDocument> m_Document;
    ComPtr<IImage> m_Image;
    TMzrFrame m_Frame;
    TMzrFrame m_Display;
};

// The flat list of parse items for a page, in the order they were added. The tree exists only
// through each item's parent.
class PageItemObject : public ComObject<IPageItem>
{
public:
    std::int32_t GetCount() override
    {
        return EngineValue(iid, MethodGetCount, [&] { return std::int32_t(m_Items.size()); });
    }
    HRESULT Add(IImageParseItem* item) override
    {
        return EngineCall(iid, MethodAdd, [&] {
            if (!item)
                return E_POINTER;
            m_Items.emplace_back(item);
            return S_OK;
        });
    }
    HRESULT RemoveAll() override
    {
        return EngineCall(iid, MethodRemoveAll, [&] {
            m_Items.clear();
            return S_OK;
        });
    }
    HRESULT Remove(const Variant& index) override
    {
        return EngineCall(iid, MethodRemove, [&] {
            // IndexOf throws for a bad index before anything is erased. A successful removal
            // shifts the later items down by one, so indexes held by a caller change.
            m_Items.erase(m_Items.begin() + std::ptrdiff_t(IndexOf(index)));
            return S_OK;
        });
    }
    ComPtr<IImageParseItem> GetItem(const Variant& index) override
    {
        return EngineValue(iid, MethodGetItem, [&] { return m_Items[IndexOf(index)]; });
    }

private:
    std::size_t IndexOf(const Variant& index) const
    {
        // Indexes count from zero: with three items 0 to 2 are accepted, while -1 and 3 are
        // refused. A value that is no integer gets its own error, distinct from one out of range.
        const std::optional<std::int64_t> i = IndexOfVariant(index);
        if (!i)
            ThrowEngineError(DISP_E_TYPEMISMATCH, GUID_NULL, "An item index is an integer");
        if (*i < 0 || std::uint64_t(*i) >= m_Items.size())
            ThrowEngineError(E_INVALIDARG, GUID_NULL, "No item has this index");
        return std::size_t(*i);
    }

    std::vector<ComPtr<IImageParseItem>> m_Items;
};

bool IsUnit(std::int32_t unit)
{
    // Relies on the unit constants running without gaps from UnitDevice to UnitTwip; a unit added
    // outside that range would be refused by CheckSize.
    return unit >= UnitDevice && unit <= UnitTwip;
}

} // namespace

// --- DesignObject --------------------------------------------------------------

void DesignObject::WriteKindData(StoreWriter&) const {}

void DesignObject::ReadKindData(StoreReader&) {}

// By default an object has no children, and Parse then adds just the object's own item. A kind
// with content overrides this to add items below the given parent.
void DesignObject::ParseChildren(IPageItem*, IImageParseItem*, const FrameMapping&,
                                 const TMzrFrame&, std::int32_t)
{
}

void DesignObject::CheckSize(const FrameSize& size)
{
    if (!IsUnit(size.unit))
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "Unknown length unit");
    // Finiteness has to be tested before the sign, because NaN < 0 is false and NaN would pass the
    // check below. Rotation may be negative; only width and height may not.
    for (double v : {size.width, size.height, size.rotation})
        if (!std::isfinite(v))
            ThrowEngineError(E_INVALIDARG, GUID_NULL, "A size is a finite number");
    if (size.width < 0 || size.height < 0)
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "A size is not negative");
}

void DesignObject::CheckFitMode(std::int32_t mode)
{
    if (mode < IImage::FitInside || mode > IImage::FitStretch)
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "The fit mode is 1, 2 or 3");
}

// Centres the content in the frame at its own aspect ratio. Content of 200 x 100 in a 100 x 100
// frame becomes 100 x 50 with FitInside, leaving 25 free above and below. With FitFill it stays
// 200 x 100 and overhangs by 50 left and right, so whoever draws it has to clip to the frame.
QRectF FitRect(QSizeF content, const QRectF& frame, std::int32_t mode)
{
    // Content without a positive width and height has no ratio to keep and takes the whole frame,
    // as does an unknown mode. The negated form of the test catches NaN as well.
    if (mode == IImage::FitStretch || !(content.width() > 0 && content.height() > 0) ||
        (mode != IImage::FitInside && mode != IImage::FitFill))
        return frame;
    content.scale(frame.size(),
                  mode == IImage::FitInside ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    QRectF placed(QPointF(), content);
    placed.moveCenter(frame.center());
    return placed;
}

// Checks before storing, so a refused size leaves the old one in place. It does not call
// OnSizeChanged; that is done by ImageOperations::SetSize.
void DesignObject::SetSizeValue(const FrameSize& size)
{
    CheckSize(size);
    m_Size = size;
    m_Size.reserved = 0;
}

void DesignObject::SetFitModeValue(std::int32_t mode)
{
    CheckFitMode(mode);
    m_FitMode = mode;
}

void DesignObject::SetAttributeValue(const Bstr& name, const Variant& value)
{
    if (name.IsEmpty())
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "An attribute has a name");
    Variant stored;
    // CopyInd follows a by-reference variant to its value, so the attribute does not point into
    // the caller's memory.
    CheckHr(stored.CopyInd(value));
    // Only what the store can keep is taken, so that a page never holds a
    // value that would make its saving fail later.
    StoreWriter probe;
    probe.Value(stored);
    // Reached only when the copy and the trial write have succeeded; after a failure the attribute
    // keeps its former value. An existing name is overwritten.
    m_Attributes[name.Text()] = std::move(stored);
}

// Replaces the attributes rather than merging them. Data particular to a kind is not copied here.
// The other object must not be this one, as the attributes are cleared before they are read.
void DesignObject::CopySharedState(const DesignObject& other)
{
    m_Size = other.m_Size;
    m_FitMode = other.m_FitMode;
    m_Attributes.clear();
    for (const auto& [name, value] : other.m_Attributes)
        m_Attributes.emplace(name, value);
    m_Effects.CopyFrom(other.m_Effects);
}

// --- IImage over DesignObject -----------------------------------------------------

FrameSize ImageOperations::GetSize(DesignObject& o)
{
    return EngineValue(IImage::iid, IImage::MethodGetSize, [&] { return o.Size(); });
}

HRESULT ImageOperations::SetSize(DesignObject& o, const FrameSize& size)
{
    bool changed = false;
    const HRESULT hr = EngineCall(IImage::iid, IImage::MethodSetSize, [&] {
        FrameSize s = size;
        // Cleared before the comparison, so stray contents of the reserved field do not count as a
        // change of size.
        s.reserved = 0;
        DesignObject::CheckSize(s);
        changed = !(s == o.Size());
        o.SetSizeValue(s);
        return S_OK;
    });
    // Called once the new size is stored, so the object sees it. A refused size or one equal to
    // the current leaves the flag false and calls nothing.
    if (changed)
        o.OnSizeChanged();
    return hr;
}

std::int32_t ImageOperations::GetFitMode(DesignObject& o)
{
    return EngineValue(IImage::iid, IImage::MethodGetFitMode, [&] { return o.FitMode(); });
}

HRESULT ImageOperations::SetFitMode(DesignObject& o, std::int32_t mode)
{
    return EngineCall(IImage::iid, IImage::MethodSetFitMode, [&] {
        o.SetFitModeValue(mode);
        return S_OK;
    });
}

HRESULT ImageOperations::Parse(DesignObject& o, IPageItem* pageItem, IImageParseItem* parent,
                               const FrameMapping* mapping, const TMzrFrame& frame,
                               std::int32_t flags)
{
    return EngineCall(IImage::iid, IImage::MethodParse, [&] {
        if (!pageItem || !mapping)
            return E_POINTER;
        // The object's own item goes in before its children's, so a parent precedes its
        // descendants in the page item, and the children need it as their parent. Items already
        // added stay there if a later child fails.
        ComPtr<IImageParseItem> self = AddParseItem(pageItem, parent, nullptr, o.Image(), frame,
                                                    mapping->FrameToDevice(frame));
        o.ParseChildren(pageItem, self.get(), *mapping, frame, flags);
        return S_OK;
    });
}

ComPtr<IImage> ImageOperations::Clone(DesignObject& o)
{
    return EngineValue(IImage::iid, IImage::MethodClone, [&] { return o.MakeClone(); });
}

HRESULT ImageOperations::SetAttribute(DesignObject& o, const Bstr& name, const Variant& value)
{
    return EngineCall(IImage::iid, IImage::MethodSetAttribute, [&] {
        o.SetAttributeValue(name, value);
        return S_OK;
    });
}

HRESULT ImageOperations::GetAttribute(DesignObject& o, const Bstr& name, Variant* value)
{
    return EngineCall(IImage::iid, IImage::MethodGetAttribute, [&] {
        if (!value)
            return E_POINTER;
        const auto it = o.Attributes().find(name.Text());
        // A missing attribute empties the caller's variant, so no earlier value is mistaken for
        // the answer. S_FALSE still counts as success and must be told apart from S_OK.
        if (it == o.Attributes().end()) {
            *value = Variant();
            return S_FALSE;
        }
        CheckHr(value->Copy(it->second));
        return S_OK;
    });
}

HRESULT ImageOperations::RemoveAttribute(DesignObject& o, const Bstr& name)
{
    return EngineCall(IImage::iid, IImage::MethodRemoveAttribute,
                      [&] { return o.RemoveAttributeValue(name) ? S_OK : S_FALSE; });
}

ComPtr<IEnumNames> ImageOperations::EnumAttributeNames(DesignObject& o)
{
    return EngineValue(IImage::iid, IImage::MethodEnumAttributeNames, [&] {
        std::vector<Bstr> names;
        for (const auto& [name, value] : o.Attributes())
            names.emplace_back(name);
        return MakeNameEnumerator(std::move(names));
    });
}

// --- helpers ------------------------------------------------------------------------

std::optional<std::int64_t> IndexOfVariant(const Variant& given)
{
    // Resolves a by-reference variant first, then takes only signed 16 and 32 bit integers.
    // Strings, floating point numbers and empty variants give nullopt, which the caller has to
    // handle as a wrong type.
    Variant value;
    if (FAILED(value.CopyInd(given)))
        return std::nullopt;
    switch (value.vt()) {
    case VT_I2:
        return value.iVal();
    case VT_I4:
    case VT_INT:
        return value.lVal();
    default:
        return std::nullopt;
    }
}

ComPtr<IEnumNames> MakeNameEnumerator(std::vector<Bstr> names)
{
    return ComPtr<IEnumNames>(new NameEnumerator(std::move(names)));
}

// The reference taken by QueryInterface is released on return, so the pointer is borrowed: it may
// be used only while the caller keeps the object alive. Null comes back for null and for objects
// that do not offer the access interface.
DesignObject* DesignObjectOf(IUnknown* object)
{
    if (!object)
        return nullptr;
    ComPtr<IDesignObjectAccess> access;
    if (FAILED(object->QueryInterface(IDesignObjectAccess::iid,
                                      reinterpret_cast<void**>(access.put()))))
        return nullptr;
    return &access->Object();
}

ComPtr<IImageParseItem> AddParseItem(IPageItem* pageItem, IImageParseItem* parent,
                                     ICompositeDocument* document, IImage* object,
                                     const TMzrFrame& frame, const TMzrFrame& displayFrame)
{
    ComPtr<IImageParseItem> item(new ParseItem(parent, document, object, frame, displayFrame));
    // A failed Add throws, and the local reference then frees the new item. On success the caller
    // gets a reference of its own, for use as the parent of further items.
    CheckHr(pageItem->Add(item.get()), IPageItem::iid);
    return item;
}

ClassInfo PageItemClass()
{
    return EngineClass<PageItemObject, IPageItem>(CLSID_PageItem, "mzrImage.PageItem.1",
                                                  "Page item");
}

} // namespace mzrImage
