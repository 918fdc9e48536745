/*
 * Fills a page's layout objects with texts, pictures and colours from an information source, and
 * sets up the renderer for a single bitmap. FillPageObjects starts a PageFiller, which recognises
 * an object by the interfaces it offers. An object of no known kind is taken as a composite: it is
 * parsed into items, and each fillable item is replaced in its document by a clone, which is then
 * filled. The renderer set-up in CreatePageRenderer stands apart from this walk.
 */
#include "Velmor/render/PageFill.h"

#include "MyException.h"
#include "Velmor/render/TextMerge.h"
#include "Velmor/render/TextStyleSpec.h"
#include "Velmor/subjects/InfoSource.h"
#include "TextNoCase.h"
#include "engine/FrameMapping.h"
#include "engine/RenderTarget.h"
#include "engine/Text.h"
#include "platform/com/VariantChangeType.h"

#include <algorithm>
#include <optional>

using namespace mzrImage;

namespace {

constexpr const char* Source = "Render";

// The engine image a value holds, or null.
ComPtr<IImage> ImageOfValue(const Variant& value)
{
    // The type is tested first because punkVal has a meaning only for the two interface types.
    if ((value.vt() != VT_UNKNOWN && value.vt() != VT_DISPATCH) || !value.punkVal())
        return nullptr;
    return value.punkVal().query<IImage>();
}

// The value as text; nothing when it has no text form.
std::optional<std::string> TextOfValue(const Variant& value)
{
    Variant text;
    if (FAILED(VariantChangeType(text, value, 0, VT_BSTR)))
        return std::nullopt;
    return text.bstrVal().ToUtf8();
}

// Whether the walk fills an object of this kind.
bool IsFillable(IImage* object)
{
    ComPtr<IImage> o(object);
    // Keep this list in step with the branches of FillObject. A kind missing here would be passed
    // over inside composites, and one missing there would be cloned but left unfilled.
    return o.query<ITextMerge>() || o.query<IBarcode>() || o.query<ILabeledHolder>() ||
           o.query<IHolder>() || o.query<IFill>();
}

// Lives for one FillPageObjects call, so label images are looked up afresh on the next call. It
// holds the source by reference.
class PageFiller
{
public:
    PageFiller(CInfoSource& source, int kind) : m_Source(source), m_Kind(kind) {}

    // Fills one object; a composite (anything that is none of the filled
    // kinds) has its objects filled, each through a copy in its place.
    void FillDesignObject(IImage* object)
    {
        // The object passed in is itself filled in place when its kind is known; only the parts of
        // a composite are cloned.
        if (!FillObject(object))
            FillComposite(object);
    }

private:
    // The first matching interface decides, so the order counts. A labelled holder may also offer
    // IHolder, which FillLabeled asks it for; testing IHolder first would give it the page's own
    // image instead of the one its label names.
    bool FillObject(IImage* object)
    {
        ComPtr<IImage> o(object);
        if (auto text = o.query<ITextMerge>()) {
            MergeTextObject(text.get(), m_Source);
        } else if (auto barcode = o.query<IBarcode>()) {
            // The expanded text overwrites the template in the object, so filling the same object
            // again would expand the result, not the template.
            barcode->PutText(Bstr::FromUtf8(m_Source.Expand(barcode->GetText().ToUtf8())));
        } else if (auto labeled = o.query<ILabeledHolder>()) {
            FillLabeled(object, labeled.get());
        } else if (auto hole = o.query<IHolder>()) {
            const ObjectPropertyMap properties = ReadObjectProperties(object);
            // When the source has no image, the holder keeps the content it had.
            if (auto image = ImageOfValue(m_Source.Evaluate({}, m_Kind, &properties)))
                hole->SetContent(image.get());
        } else if (auto fill = o.query<IFill>()) {
            FillColors(object, fill.get());
        } else {
            return false;
        }
        return true;
    }

    // Looks the label up as written, then with its tokens expanded, and remembers the outcome. A
    // label that leads to no image leaves the holder's content alone.
    void FillLabeled(IImage* object, ILabeledHolder* labeled)
    {
        Variant label;
        labeled->GetLabel(&label);
        const std::optional<std::string> text = TextOfValue(label);
        // An empty label names nothing: asking for it would give the page's
        // own image.
        if (!text || text->empty())
            return;
        // Labels that differ only in case share one entry, so "Logo" and "LOGO" cause one lookup.
        const std::string key = FoldCase(*text);
        auto it = m_Labels.find(key);
        if (it == m_Labels.end()) {
            // The properties of the first object with a label go into the lookup; later objects
            // with that label take the stored result.
            const ObjectPropertyMap properties = ReadObjectProperties(object);
            ComPtr<IImage> image = ImageOfValue(m_Source.Evaluate(*text, m_Kind, &properties));
            if (!image) {
                // A label without tokens expands to itself, already asked.
                const std::string expanded = m_Source.Expand(*text);
                if (!expanded.empty() && expanded != *text)
                    image = ImageOfValue(m_Source.Evaluate(expanded, m_Kind, &properties));
            }
            // A null result is stored too, so a label without an image is not searched for again.
            it = m_Labels.emplace(key, image).first;
        }
        if (it->second)
            if (auto holder = ComPtr<IImage>(object).query<IHolder>())
                holder->SetContent(it->second.get());
    }

    // The colour a colour field's value gives, if any: "field" or
    // "field:parameter", the value read as a text style.
    std::optional<COLORREF> FieldColor(IImage* object, const char* attribute)
    {
        Variant field;
        object->GetAttribute(Bstr::FromUtf8(attribute), &field);
        if (field.vt() != VT_BSTR)
            return std::nullopt;
        const std::string text = field.bstrVal().ToUtf8();
        std::string_view rest = text;
        // "Style:Title" gives the name "Style" and the parameter "Title". Plain "Style" has no
        // parameter and is looked up with a null name. Only the first colon divides, so "a:b:c"
        // gives the parameter "b:c".
        const std::string name = TakeSpanExcluding(rest, ":");
        const bool hasParameter = TakeChar(rest, ':');
        const std::string parameter(rest);
        Variant value;
        const bool found =
            hasParameter
                ? m_Source.LookupValue(&name, parameter, false, value, kLookupText, kLookupDraft)
                : m_Source.LookupValue(nullptr, name, false, value, kLookupText, kLookupDraft);
        if (!found || value.IsEmpty())
            return std::nullopt;
        const std::optional<std::string> spec = TextOfValue(value);
        if (!spec)
            return std::nullopt;
        TextStyleSpec style;
        style.Parse(*spec);
        // A style text that sets no colour counts as no colour, not as black.
        return style.hasColor ? std::optional<COLORREF>(style.color) : std::nullopt;
    }

    void FillColors(IImage* object, IFill* fill)
    {
        const auto from = FieldColor(object, "color1field");
        const auto to = FieldColor(object, "color2field");
        // When just one field gives a colour, the other end keeps its present one; when neither
        // does, the fill is not touched.
        if (from || to)
            fill->PutColors(from.value_or(fill->GetFromColor()), to.value_or(fill->GetToColor()));
    }

    void FillComposite(IImage* composite)
    {
        const ComPtr<IPageItem> items = ParsePageItems(composite);
        if (!items)
            THROW_MY_EXCEPTION_AT(E_NOINTERFACE, Source, 1477);
        const std::int32_t count = items->GetCount();
        for (std::int32_t i = 0; i < count; ++i) {
            const ComPtr<IImageParseItem> item = items->GetItem(Variant::FromI4(i));
            const ComPtr<IImage> object = item->GetImage();
            // Items of other kinds stay as they are; the walk does not parse them in turn.
            if (!object || !IsFillable(object.get()))
                continue;
            // The clone takes its place in the document before it is filled, and filling goes to
            // the clone, so the parsed object keeps its template texts and empty holes.
            const ComPtr<IImage> copy =
                AttachObjectToDocument(item->GetDocument().get(), object.get());
            FillObject(copy.get());
        }
    }

    CInfoSource& m_Source;
    int m_Kind;
    // The images found for labels, by folded label text (null: none found).
    std::map<std::string, ComPtr<IImage>> m_Labels;
};

} // namespace

// Only a renderer that cannot be created throws. Crop, aspect, mask and background are each set if
// the renderer offers the matching interface and are otherwise passed over silently.
ComPtr<IBitmapRender> CreatePageRenderer(IBitmap* image, IBitmap* mask, IBitmap* background,
                                         const CropScale& cropScale)
{
    const ComPtr<IBitmapRender> render = TryCreateObject<IBitmapRender>(CLSID_BitmapRender);
    if (!render)
        THROW_MY_EXCEPTION_AT(E_NOINTERFACE, Source, 298);
    render->SetBitmap(image);
    if (auto crop = render.query<IBitmapCrop>()) {
        crop->PutCropX(cropScale.x);
        crop->PutCropY(cropScale.y);
        crop->PutScale(cropScale.scale);
    }
    if (cropScale.fixedAspect && image) {
        // A square image counts as portrait.
        const bool landscape = image->GetWidth() > image->GetHeight();
        if (auto aspect = render.query<IBitmapAspect>()) {
            const auto w = std::uint32_t(cropScale.aspectWidth);
            const auto h = std::uint32_t(cropScale.aspectHeight);
            // The aspect is turned to suit the image: 4 by 6 becomes 6 by 4 for a landscape image
            // and stays 4 by 6 for a portrait one, in whichever order the two numbers were given.
            const std::uint32_t longSide = std::max(w, h), shortSide = std::min(w, h);
            aspect->PutAspectWidth(landscape ? longSide : shortSide);
            aspect->PutAspectHeight(landscape ? shortSide : longSide);
            aspect->PutFixedAspect(1);
        }
    }
    if (mask)
        if (auto maskable = render.query<IMaskable>())
            maskable->SetMask(mask);
    if (background)
        if (auto withBackground = render.query<IBitmapBackground>())
            withBackground->SetBackground(background);
    return render;
}

void FillPageObjects(IImage* composite, CInfoSource& source, int kind, int /*reserved*/)
{
    PageFiller(source, kind).FillDesignObject(composite);
}

ComPtr<IPageItem> ParsePageItems(IImage* composite)
{
    const FrameSize size = composite->GetSize();
    // The centre lies at half the size, so an 8 by 10 page is centred on 4, 5 and its corner falls
    // on the origin.
    const TMzrFrame frame(size.unit, size.width / 2, size.height / 2, size.width, size.height,
                          size.rotation);
    // FillComposite takes only objects and their documents from the items, not device sizes, so a
    // device of one pixel is enough.
    const Rect unitRect{0, 0, 1, 1};
    FrameMapping mapping(unitRect);
    mapping.FitFrame(frame, unitRect);
    ComPtr<IPageItem> items = TryCreateObject<IPageItem>(CLSID_PageItem);
    if (!items)
        return nullptr;
    const FrameList visible(frame);
    composite->Parse(items.get(), nullptr, &mapping, frame, &visible, 1);
    return items;
}

// Reads the attributes into a map by name. Unnamed ones are skipped, and if a name comes twice the
// later value stays.
ObjectPropertyMap ReadObjectProperties(IImage* object)
{
    ObjectPropertyMap properties;
    const ComPtr<IEnumNames> names = object->EnumAttributeNames();
    for (Bstr name; names->Next(&name) == S_OK;) {
        if (name.IsEmpty())
            continue;
        Variant value;
        object->GetAttribute(name, &value);
        properties[name.ToUtf8()] = std::move(value);
    }
    return properties;
}

// Puts a clone in the object's place and returns it. Callers must go on with the returned clone,
// since the document no longer holds the object they passed.
ComPtr<IImage> AttachObjectToDocument(ICompositeDocument* document, IImage* object)
{
    if (!document)
        THROW_MY_EXCEPTION_AT(E_UNEXPECTED, Source, 1806);
    const ComPtr<IImage> copy = object->Clone();
    // The object itself serves as the key that tells the document which item to replace.
    document->ReplaceItem(Variant::FromUnknown(ComPtr<IUnknown>(object)), copy.get());
    return copy;
}
