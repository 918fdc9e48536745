/*
 * Turns a barcode's text into one path of filled bars, placed relative to the centre of its frame.
 * The symbology code selects zint's symbology and an approximate character width, zint encodes the
 * text, and its vector rectangles are reduced to whole module counts. Those counts are then scaled
 * by a module width chosen from the wanted density and the frame's width. An unknown symbology
 * throws even when the text is empty, because it is looked up first.
 */
#include "engine/BarcodeRender.h"

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace mzrImage {

namespace {

struct SymbolDeleter
{
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

struct Symbology
{
    int zint;
    // Modules one character takes (with its gap), for characters per inch.
    int modulesPerCharacter;
};

Symbology SymbologyOf(std::int32_t code)
{
    switch (code) {
    case IBarcode::Code39:
        return {BARCODE_CODE39, 13};
    case IBarcode::Code39Extended:
        return {BARCODE_EXCODE39, 13};
    case IBarcode::Code128:
        return {BARCODE_CODE128, 11};
    case IBarcode::Interleaved2of5:
        return {BARCODE_C25INTER, 9};
    case IBarcode::Codabar:
        return {BARCODE_CODABAR, 10};
    default:
        ThrowEngineError(E_INVALIDARG, IBarcode::iid,
                         "The barcode's symbology is none of the five known");
    }
}

bool IsCodabarGuard(char c)
{
    return (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd');
}

} // namespace

RenderShapes BarcodeShapes(IBarcode* barcode, const TMzrFrame& frame, double pixelsPerInch)
{
    RenderShapes out;
    out.frame = frame;
    const Symbology symbology = SymbologyOf(barcode->GetSymbology());
    std::string text = barcode->GetText().ToUtf8();
    if (text.empty() || frame.width <= 0 || frame.height <= 0)
        return out;
    // Codabar needs its start and stop characters: a text without them gets
    // A and B.
    if (symbology.zint == BARCODE_CODABAR && !IsCodabarGuard(text.front()))
        text = "A" + text + "B";

    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol)
        ThrowEngineError(E_OUTOFMEMORY, IBarcode::iid);
    symbol->symbology = symbology.zint;
    symbol->input_mode = UNICODE_MODE;
    // No printed text and no margins, so the symbol's width counts only the modules of the bars
    // and their gaps.
    symbol->show_hrt = 0;
    symbol->whitespace_width = 0;
    symbol->border_width = 0;
    // Encoding must come before the vector drawing, which works from the encoded symbol. Results
    // below ZINT_ERROR are warnings and pass.
    if (ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(text.data()),
                        int(text.size())) >= ZINT_ERROR ||
        ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector ||
        symbol->width <= 0)
        ThrowEngineError(E_INVALIDARG, IBarcode::iid,
                         std::string("The barcode's text cannot be encoded: ") + symbol->errtxt);

    // zint's vector units: the module is vector width / symbol width.
    const double unit = symbol->vector->width / symbol->width;
    const int modules = symbol->width;
    double module = frame.width / modules;
    if (pixelsPerInch > 0) {
        // Code 39 at 10 characters per inch and 300 pixels per inch: 300 / (10 * 13) = 2.3,
        // rounded to 2 pixels a module.
        const double wanted =
            pixelsPerInch / (double(barcode->GetCharsPerInch()) * symbology.modulesPerCharacter);
        module = std::min(module, std::max(1.0, std::round(wanted)));
        if (module * modules > frame.width)
            module = frame.width / modules;
    }
    // A module below one pixel stays fractional, since flooring it to 0 would make the bars
    // vanish.
    if (module >= 1)
        module = std::floor(module);
    const double width = module * modules;
    double left = -width / 2;
    // With a whole-number rotation the left edge moves to a whole device coordinate: cx 50.5 and
    // width 40 give 31, not 30.5.
    if (frame.rotation - std::trunc(frame.rotation) == 0)
        left = std::round(frame.cx + left) - frame.cx;
    const double top = -frame.height / 2;

    RenderShape bars;
    for (const zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next) {
        // Rounding to whole modules removes floating-point error from zint's units.
        const double x = std::round(r->x / unit), w = std::round(r->width / unit);
        bars.path.addRect(QRectF(left + x * module, top, w * module, frame.height));
    }
    bars.path.setFillRule(Qt::WindingFill);
    out.shapes.push_back(std::move(bars));
    return out;
}

} // namespace mzrImage
