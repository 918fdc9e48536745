#pragma once
// An image's settings applied to a bitmap in place: fine rotation, chroma key
// and colour correction, the steps the display and the output pictures share.
#include "General.h"
#include "Velmor/images/ImageRecord.h"
#include "engine/Bitmap.h"

// The classic key of an image: hue around 120 or 240 degrees by key colour
// (-1 for any other colour), the ranges, and the two limits, as fractions of
// a turn.
mzrImage::ColorKeyValues ClassicKeyValues(const ChromaKey& key);

// Whether the key changes a picture: active, and of the settings kind or with
// a key colour.
bool ChromaKeyApplies(const ChromaKey& key);

// Turns the bitmap by rotation tenths of a degree counter-clockwise; false
// when the engine refused. Nothing for 0.
bool ApplyFineRotation(mzrImage::IBitmap* bitmap, std::int32_t rotation);

// Keys the bitmap when the key applies. The settings kind goes through the
// bitmap's keying interfaces (the region lists with the picture's turn), the
// classic kind through its colour key. False when the engine refused.
bool ApplyChromaKey(mzrImage::IBitmap* bitmap, const ChromaKey& key, std::int32_t rotation);

// The correction tables and, with a saturation, the correction factor;
// nothing when every value is 0. A refusal throws ComError.
void ApplyColorCorrection(mzrImage::IBitmap* bitmap, const ColorCorrectionValues& correction);
