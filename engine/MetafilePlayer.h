#pragma once
// The engine's player of Windows metafiles: reads WMF (with and without the
// placeable header) and EMF, checks every record against the bytes present,
// and draws the records graphics commonly use onto a QPainter. Records it
// does not draw are skipped and reported once per play in the debug log
// (category "velmor.engine.metafile").
#include "platform/types.h"

#include <QRectF>

#include <cstdint>
#include <span>

class QPainter;

namespace mzrImage {

struct MetafileInfo
{
    std::int32_t format = 0; // IVectorGraphic::Format
    // The picture's size in pixels at 96 per inch.
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// What the bytes hold: format 0 when they do not start as a WMF or EMF.
// Throws ComError E_FAIL (no interface named) "The vector file is damaged: ..."
// for a metafile whose header, records or object table do not fit the bytes.
MetafileInfo ReadMetafileInfo(std::span<const std::uint8_t> bytes);

// Plays the metafile's records scaled into target. The bytes must have passed
// ReadMetafileInfo; a damaged record found while playing ends the play.
void PlayMetafile(std::span<const std::uint8_t> bytes, QPainter& painter, const QRectF& target);

} // namespace mzrImage
