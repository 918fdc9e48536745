#pragma once
// What the designer's object dialogs read and write besides the engine's own
// calls: the fill's angle and opacity as the dialog shows them, the named
// attributes every design object carries, and the label and barcode text
// calls that raise a COM error naming their interface when refused.
#include "engine/DesignKinds.h"
#include "platform/com/Variant.h"

#include <cstdint>
#include <string>
#include <string_view>

// The attributes that name the detail fields giving a fill's colours.
inline constexpr std::string_view kColor1FieldAttribute = "color1field";
inline constexpr std::string_view kColor2FieldAttribute = "color2field";

// A fraction of a turn as whole degrees from -180 to 179: the product with
// 360 truncated, its remainder by 360 (towards zero), 180 and above less 360.
std::int32_t AngleFromTurns(float turns);
// Whole degrees as a fraction of a turn: ((degrees + 360) rem 360) / 360 in
// single precision.
float TurnsFromAngle(std::int32_t degrees);
// Opacity 0 to 1 as a truncated per cent, and back; every per cent written
// reads back as itself.
std::int32_t OpacityPercent(float opacity);
float OpacityFromPercent(std::int32_t percent);

// Methods 13, 14 and 15 of IImage; a failure raises a ComError naming IImage.
// GetImageAttribute gives VT_EMPTY for a name the object does not have.
void SetImageAttribute(mzrImage::IImage* object, std::string_view name, const Variant& value);
Variant GetImageAttribute(mzrImage::IImage* object, std::string_view name);
void RemoveImageAttribute(mzrImage::IImage* object, std::string_view name);

// The holder's label; a failure raises a ComError naming ILabeledHolder.
Variant GetLabeledImageLabel(mzrImage::ILabeledHolder* holder);
// The barcode's text pattern, as typed; failures name IBarcode.
void PutBarcodeText(mzrImage::IBarcode* barcode, const std::string& text);
std::string GetBarcodeText(mzrImage::IBarcode* barcode);
