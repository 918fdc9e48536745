#pragma once
// Barcodes as bars: libzint's vector output laid out at the device's
// resolution, so that every bar is a whole number of device pixels wide.
#include "engine/DesignKinds.h"
#include "engine/Renderer.h"

namespace mzrImage {

// The bars of a barcode in its device frame's own coordinates (brushes left
// for the caller). The module width comes from the characters per inch at
// pixelsPerInch (0 when unknown: the frame's width decides), rounded to whole
// pixels and narrowed when the symbol would not fit the frame; the bars fill
// the frame's height and are centred across it. An empty text gives no bars.
// Throws ComError naming IBarcode: E_INVALIDARG for an unknown symbology or
// a text the symbology cannot encode.
RenderShapes BarcodeShapes(IBarcode* barcode, const TMzrFrame& frame, double pixelsPerInch);

} // namespace mzrImage
