/*
 * Walks a design object tree depth first and appends lines to a single string, which Dump starts
 * and DumpObject fills, calling itself for the content of holders and the items of composites.
 * What is written about an object depends on the interfaces it answers to, not on its class, so
 * one object can give several sections, in the fixed order of the tests in DumpObject. The small
 * helpers turn numbers, colours, texts and values into fixed text. Since the result is compared
 * with a stored fixture, the order, wording and spacing of the lines are a format: changing them
 * changes what the fixture must hold.
 */
#pragma once
// A text dump of a design object tree, for fixtures: each object's kind and
// size, its attributes and what its kind holds (texts with their format
// runs, holders with their content, render objects' pictures and settings,
// fills (colours as COLORREF, 0xBBGGRR), barcodes, rows of names), each composite item with its
// name and frame, nested objects indented. Numbers are written as the C locale writes them,
// whatever the user's locale.
#include "engine/Composite.h"
#include "engine/DesignKinds.h"
#include "engine/GroupNames.h"
#include "engine/Text.h"

#include <charconv>
#include <cstdio>
#include <string>

namespace rendertest {

inline std::string Number(double v)
{
    char buf[40];
    // Without a precision, to_chars gives the shortest digits that read back as the same double,
    // so 0.1 comes out as 0.1 and 40 characters are ample. It writes no closing zero; the text
    // ends at r.ptr.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

inline std::string Hex(std::uint32_t v)
{
    char buf[16];
    // Pads to six digits: RGB(200, 0, 0) is 0x0000C8 and gives 0000C8. A value with its top byte
    // set takes up to eight.
    std::snprintf(buf, sizeof buf, "%06X", v);
    return buf;
}

inline std::string Quoted(std::u16string_view text)
{
    std::string out = "\"";
    // The return is spelt out so that a text of several paragraphs stays on one line of the dump.
    for (char16_t c : text)
        out += c == 13 ? std::string("\\r") : Utf16ToUtf8(std::u16string_view(&c, 1));
    return out + "\"";
}

inline std::string ValueText(const Variant& v)
{
    switch (v.vt()) {
    case VT_EMPTY:
        return "empty";
    case VT_BSTR:
        return Quoted(v.bstrVal().Text());
    case VT_I4:
        return "i4 " + std::to_string(v.lVal());
    default:
        // For a type not listed above only its number is given, so two different values of such a
        // type look alike in the dump.
        return "vt " + std::to_string(v.vt());
    }
}

inline std::string KindName(mzrImage::IImage* object)
{
    using namespace mzrImage;
    const DesignObject* o = DesignObjectOf(object);
    // "foreign" is an object that DesignObjectOf gives nothing for; "other", at the end, is a
    // design object whose class id is not in the table.
    if (!o)
        return "foreign";
    const std::pair<CLSID, const char*> kinds[] = {
        {CLSID_Composite, "composite"},
        {CLSID_ImageHole, "hole"},
        {CLSID_LabeledHolder, "labeled holder"},
        {CLSID_BitmapRender, "bitmap render"},
        {CLSID_Fill, "fill"},
        {CLSID_Barcode, "barcode"},
        {CLSID_TextObject, "text"},
        {CLSID_CurvedText, "curved text"},
        {CLSID_GroupNamesRows, "names in rows"},
        {CLSID_GroupNamesColumns, "names in columns"},
    };
    for (const auto& [clsid, name] : kinds)
        if (o->ClassId() == clsid)
            return name;
    return "other";
}

inline std::string BitmapText(const ComPtr<mzrImage::IBitmap>& b)
{
    if (!b)
        return "none";
    // Pictures of equal size but different pixels dump alike.
    return std::to_string(b->GetWidth()) + "x" + std::to_string(b->GetHeight());
}

// The object must not be null, as its size is read at once; that is why a holder's content is
// tested before the recursion.
inline void DumpObject(const ComPtr<mzrImage::IImage>& o, int depth, std::string& out)
{
    using namespace mzrImage;
    const auto line = [&](int d, const std::string& text) {
        out += std::string(std::size_t(d) * 2, ' ') + text + "\n";
    };
    const FrameSize size = o->GetSize();
    line(depth, KindName(o.get()) + " size " + std::to_string(size.unit) + " " +
                    Number(size.width) + " x " + Number(size.height) + " fit " +
                    std::to_string(o->GetFitMode()));
    const int in = depth + 1;
    auto names = o->EnumAttributeNames();
    for (Bstr name; names->Next(&name) == S_OK;) {
        Variant value;
        o->GetAttribute(name, &value);
        line(in, "attribute " + name.ToUtf8() + " = " + ValueText(value));
    }
    // Here and below, query picks the sections, giving null for an interface the object lacks,
    // while as fetches interfaces that such an object is taken to have as well.
    if (auto text = o.query<ITextMerge>()) {
        Bstr all;
        text->Range(0, -1, &all);
        line(in, "text " + Quoted(all.Text()));
        auto runs = text->Runs(0, -1, -1);
        for (TextRange r; runs->Next(1, &r, nullptr) == S_OK;) {
            CharFormat f;
            text->RangeFormat(r.start, r.count, &f);
            line(in, "run " + std::to_string(r.start) + "+" + std::to_string(r.count) + " colour " +
                         Hex(f.color) + " effects " + std::to_string(f.effects) + " face " +
                         Utf16ToUtf8(f.Face()) + " code page " + std::to_string(f.codePage) +
                         " marks " + std::to_string(f.marks));
        }
    }
    if (auto paragraphs = o.query<ITextParagraphs>()) {
        Bstr all;
        o.as<ITextMerge>()->Range(0, -1, &all);
        for (std::size_t at = 0; at < all.Length(); ++at) {
            // A paragraph starts at 0 and after each return: "ab", a return and "cd" give
            // positions 0 and 3. An empty text gives no line, nor does an empty paragraph after a
            // closing return.
            if (at > 0 && all.Text()[at - 1] != 13)
                continue;
            ParaFormat f;
            paragraphs->ParagraphFormat(std::int32_t(at), 1, &f);
            line(in, "paragraph at " + std::to_string(at) + " alignment " +
                         std::to_string(f.alignment));
        }
    }
    if (auto labeled = o.query<ILabeledHolder>()) {
        Variant label;
        labeled->GetLabel(&label);
        line(in, "label " + ValueText(label));
    }
    if (auto holder = o.query<IHolder>()) {
        if (auto content = holder->GetContent()) {
            line(in, "content");
            DumpObject(content, in + 1, out);
        } else {
            line(in, "no content");
        }
    }
    if (auto render = o.query<IBitmapRender>()) {
        auto crop = o.as<IBitmapCrop>();
        auto aspect = o.as<IBitmapAspect>();
        line(in, "bitmap " + BitmapText(render->GetBitmap()) + " mask " +
                     BitmapText(o.as<IMaskable>()->GetMask()) + " background " +
                     BitmapText(o.as<IBitmapBackground>()->GetBackground()));
        line(in, "crop " + Number(crop->GetCropX()) + " " + Number(crop->GetCropY()) + " scale " +
                     Number(crop->GetScale()) + " aspect " +
                     std::to_string(aspect->GetFixedAspect()) + " " +
                     std::to_string(aspect->GetAspectWidth()) + ":" +
                     std::to_string(aspect->GetAspectHeight()));
    }
    if (auto fill = o.query<IFill>())
        line(in, "colours " + Hex(fill->GetFromColor()) + " to " + Hex(fill->GetToColor()));
    if (auto barcode = o.query<IBarcode>())
        line(in, "barcode " + Quoted(barcode->GetText().Text()) + " symbology " +
                     std::to_string(barcode->GetSymbology()));
    if (auto names = o.query<IGroupNames>()) {
        for (std::int16_t r = 0; r < names->GetRowCount(); ++r) {
            Bstr caption;
            std::vector<Bstr> row;
            names->GetRow(r, &caption, &row);
            std::string text = "row " + Quoted(caption.Text()) + ":";
            for (const Bstr& name : row)
                text += " " + Quoted(name.Text());
            line(in, text);
        }
    }
    if (auto composite = o.query<ICompositeDocument>()) {
        for (int i = 0; i < composite->GetCount(); ++i) {
            // Items are addressed by a 16-bit number, so the index must stay within 32767.
            const Variant index = Variant::FromI2(std::int16_t(i));
            const TMzrFrame f = composite->GetItemFrame(index);
            line(in, "item " + std::to_string(i) + " " +
                         Quoted(composite->GetItemName(index).Text()) + " frame " +
                         std::to_string(f.unit) + " " + Number(f.cx) + " " + Number(f.cy) + " " +
                         Number(f.width) + " x " + Number(f.height) + " turn " +
                         Number(f.rotation));
            DumpObject(composite->GetItemObject(index), in + 1, out);
        }
    }
}

inline std::string Dump(const ComPtr<mzrImage::IImage>& o)
{
    // Each line ends with a line break, the last one too, so the fixture must end with one as
    // well.
    std::string out;
    DumpObject(o, 0, out);
    return out;
}

} // namespace rendertest
