#pragma once
// Pixel operations on a bitmap's data: flips, turns, cut-outs, sharpening,
// saturation and the colour key. Operations that change the geometry treat
// the alpha alike.
#include "engine/Bitmap.h"
#include "engine/BitmapData.h"

#include <cstdint>

namespace mzrImage {

void FlipHorizontal(BitmapData& data);
void FlipVertical(BitmapData& data);
// Exact turns by quarters, counter-clockwise.
void RotateQuarters(BitmapData& data, int quarters);
// Any angle (turns, counter-clockwise), bicubic; the canvas grows to hold the
// turned picture and the new corners are white (transparent with alpha).
void RotateFree(BitmapData& data, double turns);
// The part inside rect, clipped; E_INVALIDARG when nothing is left.
BitmapData CutOut(const BitmapData& data, const Rect& rect);
void Sharpen(QImage& rgb, int kernel, int strength);
void Saturate(QImage& rgb, float factor);
// Sets the alpha from the key (keeping the lower of an existing alpha).
void ApplyColorKey(BitmapData& data, const ColorKeyValues& key);
// The grey levels of an RGB888 picture (Rec. 601 weights).
QImage GreyLevels(const QImage& rgb);
// An RGB888 picture of a Grayscale8 one.
QImage RgbOfGrey(const QImage& grey);

} // namespace mzrImage
